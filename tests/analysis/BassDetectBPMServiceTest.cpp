// The library's way in: queue two encoded tracks through the installed service and take the
// results as the library does, queued, through connections by name.

#include "analysis/BassDetectBPMService.h"
#include "analysis/BassDetectBPMThread.h"

#include "../platform/analysis/AnalysisSignals.h"
#include "../platform/codec/CodecFixtures.h"
#include "support/TestHome.h"

#include <QDir>
#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace quvara::test;

TEST(BassDetectBPMServiceTest, EncodedTracksAnalysedThroughTheService)
{
    dj::audio::BassDetectBPMService::install();
    const auto service = dj::dbase::LibraryServices::analysisService();
    ASSERT_TRUE(service);
    EXPECT_FALSE(dj::dbase::LibraryServices::beatTrackerVersion().isEmpty());

    const QString folder = QDir(testHome()).filePath("music");
    QDir().mkpath(folder);
    const QString mp3 = folder + "/clicks.mp3";
    const QString ogg = folder + "/cadence.ogg";
    ClickTrack clicks;
    clicks.seconds = 30.0;
    ASSERT_TRUE(encodeFile(mp3.toStdString(), clickTrack(clicks), 44100, 2, {"mp3", "libmp3lame", 192000}));
    ASSERT_TRUE(encodeFile(ogg.toStdString(), cadence(0, false, 4.0, 32.0, 44100), 44100, 2, {"ogg", "libvorbis"}));

    std::unique_ptr<QThread> worker(service->createWorker());
    dj::audio::BassDetectBPMThread relay; // receives on this thread
    // By-name connections match on the text of the signature, with AUDIOEnum written without its
    // namespace. A mismatch shows only at run time, as a failed connect, which is why the result
    // is asserted.
    for (const char* signal : {SIGNAL(bpm_results(AUDIOEnum,int,QVariant)), SIGNAL(key_results(AUDIOEnum,int,QVariant)),
             SIGNAL(analyze_message(AUDIOEnum,int,QVariant))})
        ASSERT_TRUE(QObject::connect(worker.get(), signal, &relay, signal, Qt::QueuedConnection));
    // The spies sit on the relay and not on the worker, so they see a result once it has crossed
    // threads inside a queued event, as the library would.
    QSignalSpy bpm(&relay, &dj::audio::BassDetectBPMThread::bpm_results);
    QSignalSpy keys(&relay, &dj::audio::BassDetectBPMThread::key_results);
    QSignalSpy messages(&relay, &dj::audio::BassDetectBPMThread::analyze_message);
    QSignalSpy finished(worker.get(), &QThread::finished);

    // Set before the start because isAnalyzing() follows the batch: it is true here before any
    // pass runs and false once both files are done. The total of 2 checked below is the size of
    // this batch.
    service->setBatch({mp3, ogg});
    for (const QString& path : {mp3, ogg}) {
        dj::stAnalyzeTracksPriority entry;
        entry.path = path;
        entry.types = {dj::ANALYZE_BEATS, dj::ANALYZE_KEY, dj::ANALYZE_SECTIONS, dj::ANALYZE_DANCEABILITY,
            dj::ANALYZE_LOUDNESS, dj::ANALYZE_WAVEFORM};
        entry.replaceResults = true;
        service->updateTracksToAnalyze(worker.get(), entry);
    }
    EXPECT_TRUE(service->isAnalyzing());
    service->start(worker.get());
    ASSERT_TRUE(finished.wait(120000));
    // The finished signal can end the wait while queued results for the relay are still posted.
    // Without this call the last messages could be missing from the spies.
    QCoreApplication::processEvents();
    EXPECT_FALSE(service->isAnalyzing());

    QMap<QString, dj::AUDIOBPMResults> tempo;
    for (const auto& args : bpm) {
        const auto r = args.at(2).value<dj::AUDIOBPMResults>();
        tempo[r.path] = r;
    }
    QMap<QString, dj::AUDIOKeyResults> key;
    for (const auto& args : keys) {
        const auto r = args.at(2).value<dj::AUDIOKeyResults>();
        key[r.path] = r;
    }
    QMap<QString, dj::AudioAnalyzeData> final;
    for (const auto& args : messages) {
        const auto m = args.at(2).value<dj::AudioAnalyzeData>();
        // Kind 1 reports progress inside a pass. The others close a track, as done (2) or failed
        // (3), so the map ends up with the closing message of each path.
        if (m.kind != 1)
            final[m.path] = m;
    }
    ASSERT_TRUE(tempo.contains(mp3));
    std::printf("mp3 through the service: tempo %.3f, first beat %.4f s (first click 0.1 s), key of the cadence %d\n",
        tempo[mp3].bpm, tempo[mp3].firstBeat, key.value(ogg).key);
    // Compared exactly because the pass stores a tempo close to a whole number as that number. The
    // first beat has no such snapping and gets 10 ms of tolerance.
    EXPECT_EQ(tempo[mp3].bpm, 120.0);
    EXPECT_NEAR(tempo[mp3].firstBeat, 0.1, 0.010);
    EXPECT_EQ(key.value(ogg).key, 3);
    for (const QString& path : {mp3, ogg}) {
        SCOPED_TRACE(path.toStdString());
        ASSERT_TRUE(final.contains(path));
        EXPECT_EQ(final[path].kind, 2);
        EXPECT_EQ(final[path].waveform.size(), 8192);
        EXPECT_EQ(final[path].done, path == mp3 ? 1 : 2); // batch files count from their first message
        EXPECT_EQ(final[path].total, 2);
        EXPECT_LT(final[path].loudness, 0.0f);
        for (const auto& cue : tempo[path].sections)
            EXPECT_GE(cue.number, 1000);
    }
    EXPECT_GT(final[mp3].danceability, 0.0f);
    EXPECT_EQ(final[ogg].key, 3);

    // The service registration and the analysis queue are static and outlive this test, so both
    // are cleared for tests that follow in the same process, after the worker that uses them is
    // gone.
    service->stop(worker.get());
    worker.reset();
    service->deleteStaticParam();
    dj::dbase::LibraryServices::setAnalysisService(nullptr);
}
