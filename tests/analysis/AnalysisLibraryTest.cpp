// End to end with real components: encoded tracks queued through the library, analysed by
// the real workers and kits, stored by the library's receivers and its save thread, and
// read back from the reopened database.

#include "analysis/BassDetectBPMService.h"
#include "analysis/BassDetectBPMThread.h"

#include "../dbase/LibraryFixture.h"
#include "../platform/analysis/AnalysisSignals.h"
#include "../platform/codec/CodecFixtures.h"
#include "audio/engine/CreateBassStream.h"
#include "core/MetaTypes.h"
#include "core/control_value.h"
#include "dbase/LibraryServices.h"
#include "dbase/import/ImportWorkers.h"
#include "platform/bass/bass.h"

#include <QElapsedTimer>
#include <QSignalSpy>

#include <cmath>
#include <functional>
#include <limits>

using namespace quvara::test;
using namespace dj::dbase;

namespace {

// Where the first click lies in the decoded stream (an MP3 starts later by its encoder delay).
double firstClickAsDecoded(const QString& path)
{
    const unsigned stream = dj::audio::CreateBassStream(0, path, 0, 0, 0x80220100);
    if (!stream)
        return -1.0;
    std::vector<float> block(4096 * 2);
    int64_t frame = 0;
    double found = -1.0;
    for (DWORD got; found < 0.0 && (got = BASS_ChannelGetData(stream, block.data(), DWORD(block.size() * 4) | BASS_DATA_FLOAT)) != DWORD(-1);) {
        const int frames = int(got / 8);
        for (int i = 0; i < frames; ++i)
            if (std::abs(block[size_t(i) * 2]) > 0.05f) {
                found = double(frame + i) / 44100.0;
                break;
            }
        frame += frames;
    }
    BASS_StreamFree(stream);
    return found;
}

// Waits on the spy's signals until done answers true, at most timeoutMs; answers done().
bool waitUntil(QSignalSpy& spy, const std::function<bool()>& done, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < timeoutMs)
        spy.wait(100);
    return done();
}

class AnalysisLibraryTest : public LibraryFixture
{
protected:
    void SetUp() override
    {
        LibraryFixture::SetUp();
        dj::registerCoreMetaTypes();
        dj::audio::BassDetectBPMThread::deleteStaticParam();
        ImportWorkers::install();
        dj::audio::BassDetectBPMService::install();
    }
    void TearDown() override
    {
        LibraryFixture::TearDown();
        LibraryServices::setAnalysisService(nullptr);
        LibraryServices::setWorkers(nullptr);
        LibraryServices::setTagReader(nullptr);
        dj::audio::BassDetectBPMThread::deleteStaticParam();
    }
};

} // namespace

TEST_F(AnalysisLibraryTest, EncodedTracksAreAnalysedStoredAndReadBack)
{
    const QString mp3 = musicFolder() + "/clicks.mp3";
    const QString ogg = musicFolder() + "/cadence.ogg";
    ClickTrack clicks;
    clicks.seconds = 30.0;
    ASSERT_TRUE(encodeFile(mp3.toStdString(), clickTrack(clicks), 44100, 2, {"mp3", "libmp3lame", 192000}));
    ASSERT_TRUE(encodeFile(ogg.toStdString(), cadence(0, false, 4.0, 32.0, 44100), 44100, 2, {"ogg", "libvorbis"}));
    const double firstClick = firstClickAsDecoded(mp3);
    ASSERT_GT(firstClick, 0.0);

    // A real library file in the private HOME, holding the two tracks.
    db()->CheckDatabase(db()->GetDatabasePath());
    for (const QString& path : {mp3, ogg}) {
        auto track = TrackPtr::create(QFileInfo(path), false, false);
        // As the tag reader leaves an untagged file: titled by its name.
        track->setTag(ColTitle, QFileInfo(path).completeBaseName());
        track->m_tagsRead = true;
        track->m_modified = true;
        db()->m_allTracksInsert(path, track);
        db()->SaveTrackToDB(track);
        ASSERT_TRUE(track->IsTrackInDB());
    }
    LibraryServices::workers()->startSaveThread();
    QSignalSpy actions(db(), &FPlaylistDatabase::send_ui_action);
    QSignalSpy stopControl(db(), &FPlaylistDatabase::show_stop_analyze);
    for (const QString& path : {mp3, ogg})
        db()->AnalyzeTrack(path, 0.0f, -1, dj::ANALYZE_PRIORITY_LOW, FPlaylistDatabase::allAnalysisKinds());
    const auto hidden = [&] {
        for (const auto& args : stopControl)
            if (!args.at(0).toBool())
                return true;
        return false;
    };
    ASSERT_TRUE(waitUntil(stopControl, hidden, 180000)) << "the analysis never ended";
    // Both records hold their results before the library is closed.
    const auto applied = [&] {
        for (const QString& path : {mp3, ogg}) {
            const TrackPtr track = db()->m_allTracksValue(path);
            if (!track || track->getTag(ColKey).isEmpty() || track->m_waveform.size() != 8192)
                return false;
        }
        return true;
    };
    ASSERT_TRUE(waitUntil(stopControl, applied, 120000)) << "results missing in the library's records";

    QMap<QString, float> loudness;
    for (const auto& args : actions) {
        const auto value = args.at(2).value<dj::control_value>();
        const auto data = value.extra.value<dj::AudioAnalyzeData>();
        if (data.kind == 2)
            loudness[data.path] = data.loudness;
    }
    ASSERT_TRUE(loudness.contains(mp3) && loudness.contains(ogg));

    // Closed as the program closes it: the save thread writes what is queued before it ends.
    db()->Cleanup([](int, void*) { return true; }, nullptr);
    m_db = nullptr;
    SqlConnections::forgetFileStates();
    db()->LoadTracksFromDb(nullptr, nullptr);
    const TrackPtr clicksTrack = db()->m_allTracksValue(mp3);
    const TrackPtr cadenceTrack = db()->m_allTracksValue(ogg);
    ASSERT_TRUE(clicksTrack && cadenceTrack);

    EXPECT_EQ(clicksTrack->getTag(ColBpm), "120");
    const auto grid = clicksTrack->getBeats();
    ASSERT_FALSE(grid.isEmpty());
    const double gridError = grid.first().first - firstClick;
    std::printf("first grid beat %.4f s, first click as decoded %.4f s: error %.2f ms (bound 10)\n",
        grid.first().first, firstClick, gridError * 1000.0);
    EXPECT_NEAR(gridError, 0.0, 0.010);
    EXPECT_EQ(cadenceTrack->getTag(ColKey), "3");

    int sections = 0;
    for (const TrackPtr& track : {clicksTrack, cadenceTrack}) {
        SCOPED_TRACE(track->getTag(ColAbsolutePath).toStdString());
        const QString path = track->getTag(ColAbsolutePath);
        EXPECT_EQ(track->m_waveform.size(), 8192);
        const float gain = track->m_maxValGain.load();
        std::printf("%s: gain %.2f, measured loudness %.2f, danceability %.3f\n", qPrintable(QFileInfo(path).fileName()),
            gain, loudness[path], track->getDanceability());
        EXPECT_FLOAT_EQ(gain, loudness[path]);
        EXPECT_LT(gain, 0.0f);
        EXPECT_GT(track->getDanceability(), 0.0f);
        const auto cues = track->getTrackCuePoints();
        for (auto it = cues.cbegin(); it != cues.cend(); ++it) {
            if (it.key() >= dj::CUE_FIRST_SECTION)
                ++sections;
        }
    }
    EXPECT_GT(sections, 0) << "no section cues stored";
}

// Twenty tracks queued at once through the library, as Analyze on a selection queues them, so
// that every worker runs a pass beside the others and the last ones run alone on the helper
// lanes; three runs over the same files in one process must agree to the last digit.
TEST_F(AnalysisLibraryTest, BatchAnalysisGivesTheSameResultsEveryRun)
{
    constexpr int kTracks = 20;
    constexpr int kRuns = 3;
    struct Made
    {
        QString path;
        int key; // the program's key number of the cadence
        double bpm; // the clicks' tempo
    };
    std::vector<Made> made;
    for (int i = 0; i < kTracks; ++i) {
        ClickTrack clicks;
        clicks.bpm = 90.0 + 4.0 * i;
        clicks.seconds = 20.0;
        clicks.accentBars = true;
        std::vector<float> signal = clickTrack(clicks);
        const int tonic = (i * 7) % 12;
        const bool minor = i % 2 == 1;
        const std::vector<float> chords = cadence(tonic, minor, 2.0, clicks.seconds, clicks.sampleRate);
        for (size_t s = 0; s < signal.size() && s < chords.size(); ++s)
            signal[s] += chords[s];
        const QString path = musicFolder() + QStringLiteral("/track%1.mp3").arg(i, 2, 10, QLatin1Char('0'));
        ASSERT_TRUE(encodeFile(path.toStdString(), signal, 44100, 2, {"mp3", "libmp3lame", 192000}));
        constexpr int kMajorKeyOfTonic[12] = {3, 4, 5, 6, 7, 8, 9, 10, 11, 0, 1, 2};
        made.push_back({path, kMajorKeyOfTonic[tonic] + (minor ? 12 : 0), clicks.bpm});
    }
    db()->CheckDatabase(db()->GetDatabasePath());
    for (const Made& m : made) {
        auto track = TrackPtr::create(QFileInfo(m.path), false, false);
        track->setTag(ColTitle, QFileInfo(m.path).completeBaseName());
        track->m_tagsRead = true;
        track->m_modified = true;
        db()->m_allTracksInsert(m.path, track);
        db()->SaveTrackToDB(track);
    }

    // The results the analysis kinds store: tempo and grid, key, bars and downbeat,
    // danceability, gain and waveform. (Each run starts without sections too.)
    struct Result
    {
        QString key, bpm;
        qsizetype beats = 0;
        double firstBeat = 0.0;
        int downbeat = 0;
        float danceability = 0.0f;
        float gain = 0.0f;
        QList<unsigned char> waveform;
        bool operator==(const Result&) const = default;
    };
    // Not a downbeat the analysis gives (-1 when it finds none): the record was reset.
    constexpr int kNoDownbeat = std::numeric_limits<int>::min();
    QSignalSpy stopControl(db(), &FPlaylistDatabase::show_stop_analyze);
    std::vector<std::vector<Result>> runs;
    for (int run = 0; run < kRuns; ++run) {
        // Each run starts from records that know nothing, so that every result is this run's.
        for (const Made& m : made) {
            const TrackPtr track = db()->m_allTracksValue(m.path);
            track->setTag(ColKey, QString());
            track->setTag(ColBpm, QString());
            track->setBeats(QList<double> {}, track->getMode());
            track->setDownbeat(kNoDownbeat);
            track->setTrackCuePoints({});
            track->setDanceability(0.0f);
            track->m_maxValGain = dj::GAIN_NOT_MEASURED;
            QMutexLocker lock(&track->m_mutex);
            track->m_waveform.clear();
        }
        stopControl.clear();
        for (const Made& m : made)
            db()->AnalyzeTrack(m.path, 0.0f, -1, dj::ANALYZE_PRIORITY_LOW, FPlaylistDatabase::allAnalysisKinds());
        // What each unfinished track still lacks; the run has ended when nothing is missing.
        const auto missing = [&] {
            QStringList out;
            for (const Made& m : made) {
                const TrackPtr track = db()->m_allTracksValue(m.path);
                QStringList lacks;
                if (track->getTag(ColBpm).isEmpty())
                    lacks << "tempo";
                if (track->beatCount() < 2)
                    lacks << "grid";
                // The sections come with the downbeat, in one result.
                if (track->getDownbeat() == kNoDownbeat)
                    lacks << "downbeat";
                if (!(track->getDanceability() > 0.0f))
                    lacks << "danceability";
                if (track->getTag(ColKey).isEmpty())
                    lacks << "key";
                if (track->m_maxValGain.load() == dj::GAIN_NOT_MEASURED)
                    lacks << "gain";
                QMutexLocker lock(&track->m_mutex);
                if (track->m_waveform.size() != 8192)
                    lacks << "waveform";
                if (!lacks.isEmpty())
                    out << QFileInfo(m.path).fileName() + ": " + lacks.join('/');
            }
            return out.join(", ").toStdString();
        };
        const auto done = [&] { return missing().empty(); };
        // Once the analysis has stopped (its stop button hidden), what is still missing has a
        // short while to reach the records, not the whole bound of a run: none comes later.
        QElapsedTimer stoppedFor;
        const auto ended = [&] {
            if (done())
                return true;
            const bool stopped = !stopControl.isEmpty() && !stopControl.constLast().at(0).toBool();
            if (!stopped)
                stoppedFor.invalidate();
            else if (!stoppedFor.isValid())
                stoppedFor.start();
            return stoppedFor.isValid() && stoppedFor.elapsed() > 30000;
        };
        QElapsedTimer timer;
        timer.start();
        ASSERT_TRUE(waitUntil(stopControl, ended, 600000)) << "run " << run << " never ended; " << missing();
        ASSERT_TRUE(done()) << "run " << run << " stopped with results missing: " << missing();
        std::vector<Result> results;
        for (const Made& m : made) {
            const TrackPtr track = db()->m_allTracksValue(m.path);
            const auto grid = track->getBeats();
            Result r {track->getTag(ColKey), track->getTag(ColBpm), grid.size(), grid.isEmpty() ? -1.0 : grid.first().first,
                track->getDownbeat(), track->getDanceability(), track->m_maxValGain.load(), {}};
            QMutexLocker lock(&track->m_mutex);
            r.waveform = track->m_waveform;
            results.push_back(std::move(r));
        }
        std::printf("run %d took %.1f s\n", run, timer.elapsed() / 1000.0);
        runs.push_back(std::move(results));
    }
    for (size_t i = 0; i < made.size(); ++i) {
        SCOPED_TRACE(made[i].path.toStdString());
        const Result& first = runs[0][i];
        std::printf("%s: key %s (made %d), tempo %s (made %.0f, or half of it above 155; bound +-0.05), %lld beats "
                    "from %.4f s, downbeat %d, danceability %.3f, gain %.2f\n",
            qPrintable(QFileInfo(made[i].path).fileName()), qPrintable(first.key), made[i].key, qPrintable(first.bpm),
            made[i].bpm, static_cast<long long>(first.beats), first.firstBeat, first.downbeat, first.danceability,
            first.gain);
        for (int run = 1; run < kRuns; ++run) {
            const Result& r = runs[size_t(run)][i];
            EXPECT_EQ(r.key, first.key) << "run " << run;
            EXPECT_EQ(r.bpm, first.bpm) << "run " << run;
            EXPECT_EQ(r.beats, first.beats) << "run " << run;
            EXPECT_EQ(r.firstBeat, first.firstBeat) << "run " << run;
            EXPECT_EQ(r.downbeat, first.downbeat) << "run " << run;
            EXPECT_EQ(r.danceability, first.danceability) << "run " << run;
            EXPECT_EQ(r.gain, first.gain) << "run " << run;
            EXPECT_TRUE(r.waveform == first.waveform) << "run " << run << ": the waveforms differ";
        }
        EXPECT_EQ(first.key, QString::number(made[i].key));
        // The clicks' tempo as the program shows tempos, folded below 155 BPM.
        EXPECT_NEAR(first.bpm.toDouble(), made[i].bpm > 155.0 ? made[i].bpm / 2.0 : made[i].bpm, 0.05);
    }
}
