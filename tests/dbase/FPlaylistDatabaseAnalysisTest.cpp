// Track information and analysis through scripted workers and a recording save queue.
#include "LibraryDoubles.h"
#include "LibraryFixture.h"
#include "dbase/import/TaggedWav.h"

#include <QSignalSpy>
#include <cmath>
#include <limits>

using namespace dj::dbase;
using namespace quvara::test;

namespace {

// Fixture whose doubles record tag requests, saves, analysis requests and worker starts. The tests
// play the workers' part by calling the library's result slots by hand, so each step happens in a
// fixed order. The fixture keeps its own pointers to the doubles to read their records.
class AnalysisTest : public LibraryFixture
{
protected:
    // The doubles are set before db() is called here. The watch on database handles begins after
    // that call; handles taken during start-up would otherwise count as failures in TearDown.
    void SetUp() override
    {
        LibraryFixture::SetUp();
        m_workers = std::make_shared<RecordingWorkers>();
        m_analysis = std::make_shared<ScriptedAnalysis>();
        LibraryServices::setWorkers(m_workers);
        LibraryServices::setAnalysisService(m_analysis);
        LibraryServices::setTagReader(std::make_shared<RiffTagReader>());
        // Everything here runs on the GUI thread after start-up: memory only, no SQL.
        db();
        SqlConnections::watchThread(QThread::currentThread());
    }
    // Order matters: the handle count is read while the watch still runs, and the watch ends
    // before the base TearDown, which may then use SQL on this thread. The doubles go last, so the
    // base still meets them.
    void TearDown() override
    {
        EXPECT_EQ(SqlConnections::watchedThreadHandles(), 0) << "database handles taken on the GUI thread";
        SqlConnections::watchThread(nullptr);
        LibraryFixture::TearDown();
        LibraryServices::setWorkers(nullptr);
        LibraryServices::setAnalysisService(nullptr);
        LibraryServices::setTagReader(nullptr);
    }

    // A stored, fully analysed track: 300 beats at 120 BPM, key, gain, energy, waveform, cues.
    TrackPtr analysedTrack(const QString& name)
    {
        const QString path = makeFile(musicFolder() + "/" + name);
        auto track = TrackPtr::create(QFileInfo(path), false, false);
        track->setTag(ColBpm, "120");
        track->setTag(ColKey, "4");
        track->setTag(ColSampleRate, "44100");
        // At 120 BPM beats lie 60 / 120 = 0.5 s apart: the first at 0.5 s, the last (i = 299) at
        // 150 s. Tempo tag and grid agree, so a test can break the match by changing one of them.
        QList<std::pair<double, double>> grid;
        for (int i = 0; i < 300; ++i)
            grid.append({0.5 + i * 0.5, 120.0});
        track->setBeats(grid, dj::cfg_gen::BPM_LINEAR);
        track->m_maxValGain = -3.0f;
        track->setDanceability(1.2f);
        track->m_waveform = QList<unsigned char>(8192, 7);
        dj::AudioCue cue;
        cue.path = path;
        cue.number = 1;
        cue.position = 2.0;
        track->setTrackCuePoint(1, cue);
        // Without this mark an analysis request would be held back until the tags arrive, as
        // AnalysisWaitsForTheTagsOfATrack shows.
        track->m_tagsRead = true;
        track->m_modified = true;
        db()->m_allTracksInsert(path, track);
        return track;
    }
    static QVariant bpmResults(const QString& path, double bpm, bool replace, QList<dj::BeatInfo> beats = {})
    {
        dj::AUDIOBPMResults results;
        results.path = path;
        results.bpm = bpm;
        results.replace = replace;
        results.beats = beats;
        results.smoothing = false;
        results.downbeat = 2;
        results.timeSignature = 4;
        return QVariant::fromValue(results);
    }
    void openOnDeck(int deck, const QString& path)
    {
        db()->received_audio_property_changed(dj::AUDIO_PROPERTY_8, deck, QVariant(path));
    }

    std::shared_ptr<RecordingWorkers> m_workers;
    std::shared_ptr<ScriptedAnalysis> m_analysis;
};

// Second argument of GetMediaInfo: reading returns what is known and asks for missing tags,
// analysing also requests missing measurements.
constexpr auto kRead = false;
constexpr auto kAnalyse = true;

} // namespace

TEST_F(AnalysisTest, ReadingModeCreatesUnknownTracksAndReadsTheAcidTempo)
{
    const QString fresh = musicFolder() + "/fresh.wav";
    ASSERT_TRUE(writeTaggedWav(fresh, WavTags {"A", "T", "G", 0.0f}));
    // An unknown path is answered at once with a new record holding its path and file name. The
    // file's title is T, yet the answer has none, because the tags are merely requested from the
    // workers, as urgent.
    const dj::AUDIOTrackInfo info = db()->GetMediaInfo(fresh, kRead, -1, dj::ANALYZE_PRIORITY_LOW, {});
    EXPECT_EQ(info.media.path, fresh);
    EXPECT_EQ(info.media.fileName, "fresh.wav");
    EXPECT_TRUE(info.media.title.isEmpty());
    EXPECT_EQ(info.media.bpm, 0.0f);
    EXPECT_TRUE(db()->m_allTracksContains(fresh));
    ASSERT_EQ(m_workers->tagRequests.size(), 1);
    EXPECT_EQ(m_workers->tagRequests[0].paths, QList<QString> {fresh});
    EXPECT_TRUE(m_workers->tagRequests[0].urgent);
    EXPECT_TRUE(m_analysis->requests.isEmpty());

    const QString acid = musicFolder() + "/acid.wav";
    ASSERT_TRUE(writeTaggedWav(acid, WavTags {"A", "T", "G", 128.0f}));
    // This record is known but its tags are unread. GetMediaInfo takes the tempo of 128 from the
    // file itself and writes it to the tag, without waiting for a tag worker.
    auto track = TrackPtr::create(QFileInfo(acid), false, false);
    track->m_modified = true;
    db()->m_allTracksInsert(acid, track);
    const dj::AUDIOTrackInfo read = db()->GetMediaInfo(acid, kRead, -1, dj::ANALYZE_PRIORITY_LOW, {});
    EXPECT_EQ(read.media.bpm, 128.0f);
    EXPECT_EQ(read.bpmResults.bpm, 128.0);
    EXPECT_EQ(track->getTag(ColBpm), "128");

    EXPECT_EQ(db()->GetMediaInfo(QString(), kRead, -1, dj::ANALYZE_PRIORITY_LOW, {}), dj::AUDIOTrackInfo());
}

// Once the library has stopped its analysis workers, a request that arrives while it is
// being stored (a track whose tags come back with an analysis waiting) starts none: the stop
// has passed, and a worker started then would still be reading audio as the process ends.
TEST_F(AnalysisTest, ARequestWhileTheLibraryIsStoredStartsNoWorker)
{
    const TrackPtr full = analysedTrack("full.mp3");
    const QString path = full->getTag(ColAbsolutePath);
    db()->GetMediaInfo(path, kAnalyse, 1, dj::ANALYZE_PRIORITY_HIGH, {});
    ASSERT_EQ(m_analysis->requests.size(), 1);
    const qsizetype workers = m_analysis->workers.size();
    const int starts = m_analysis->starts;
    FPlaylistDatabase* library = db();
    // Runs from inside Cleanup, after the analysis has stopped and before the library is done. If
    // the request were accepted there, the recorded requests would grow from one to two.
    m_workers->whileStopping = [&] { library->GetMediaInfo(path, kAnalyse, 2, dj::ANALYZE_PRIORITY_HIGH, {}); };
    library->Cleanup(nullptr, nullptr);
    m_db = nullptr;
    EXPECT_EQ(m_analysis->workers.size(), workers);
    EXPECT_EQ(m_analysis->starts, starts);
    EXPECT_EQ(m_analysis->requests.size(), 1);
}

TEST_F(AnalysisTest, AnalysingModeRequestsWhatIsMissing)
{
    const TrackPtr full = analysedTrack("full.mp3");
    const QString path = full->getTag(ColAbsolutePath);
    QSignalSpy stopShown(db(), &FPlaylistDatabase::show_stop_analyze);
    db()->GetMediaInfo(path, kAnalyse, 2, dj::ANALYZE_PRIORITY_HIGH, {});
    ASSERT_EQ(m_analysis->requests.size(), 1);
    EXPECT_TRUE(m_analysis->requests[0].types.isEmpty());
    EXPECT_EQ(m_analysis->requests[0].deck, 2);
    EXPECT_FALSE(m_analysis->requests[0].replaceResults);
    EXPECT_EQ(stopShown.size(), 1);

    // Each case takes one result away from a fully analysed track. The set of kinds is compared
    // whole, so an extra kind fails as well as a wrong one.
    struct Case
    {
        const char* name;
        std::function<void(Track&)> change;
        dj::AnalyzeType kind;
    };
    // Missing values have their own marks: -1 for the key, 0 for energy, GAIN_NOT_MEASURED for the
    // gain. The tempo case keeps a value but makes it disagree: a beat at 90 BPM lasts 0.667 s
    // while the grid still has steps of 0.5 s.
    const Case cases[] = {
        {"tempo 90", [](Track& t) { t.setTag(ColBpm, "90"); }, dj::ANALYZE_BEATS},
        {"no key", [](Track& t) { t.setTag(ColKey, "-1"); }, dj::ANALYZE_KEY},
        {"no cues", [](Track& t) { t.setTrackCuePoints({}); }, dj::ANALYZE_SECTIONS},
        {"no energy", [](Track& t) { t.setDanceability(0.0f); }, dj::ANALYZE_DANCEABILITY},
        {"no gain", [](Track& t) { t.m_maxValGain = dj::GAIN_NOT_MEASURED; }, dj::ANALYZE_LOUDNESS},
        {"no waveform", [](Track& t) { t.m_waveform.clear(); }, dj::ANALYZE_WAVEFORM},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TrackPtr track = analysedTrack(QString(c.name) + ".mp3");
        c.change(*track);
        db()->GetMediaInfo(track->getTag(ColAbsolutePath), kAnalyse, -1, dj::ANALYZE_PRIORITY_HIGH, {});
        EXPECT_EQ(m_analysis->requests.last().types, QSet<dj::AnalyzeType> {c.kind});
    }

    // A normal request for a queued path only shows the stop control.
    const qsizetype before = m_analysis->requests.size();
    const int startsBefore = m_analysis->starts;
    db()->GetMediaInfo(path, kAnalyse, -1, dj::ANALYZE_PRIORITY_LOW, {dj::ANALYZE_KEY});
    EXPECT_EQ(m_analysis->requests.size(), before);
    EXPECT_EQ(m_analysis->starts, startsBefore);
    EXPECT_EQ(stopShown.last()[0].toBool(), true);
    // Stopping must also drop the marks of queued paths, or a later request for this path would be
    // swallowed as already queued.
    db()->StopAnalyze();
    EXPECT_FALSE(db()->isAnalysisRequested(path));
}

// A track whose own pass has ended (finished or failed) may be asked for again while other
// tracks are still being analysed; and a request left in the queue by workers on their way
// out starts them again instead of ending the analysis.
TEST_F(AnalysisTest, ATrackAskedForAgainAfterItsOwnPassEndedIsQueuedAgain)
{
    const QString done = analysedTrack("done.mp3")->getTag(ColAbsolutePath);
    const QString failed = analysedTrack("failed.mp3")->getTag(ColAbsolutePath);
    const QString running = analysedTrack("running.mp3")->getTag(ColAbsolutePath);
    // Naming a kind asks for it even though these tracks already have a key, so a call here
    // reaches the queue unless the path is already in it.
    const auto ask = [&](const QString& path) {
        db()->GetMediaInfo(path, kAnalyse, -1, dj::ANALYZE_PRIORITY_LOW, {dj::ANALYZE_KEY});
    };
    const auto requestsFor = [&](const QString& path) {
        return std::count_if(m_analysis->requests.cbegin(), m_analysis->requests.cend(),
            [&](const dj::stAnalyzeTracksPriority& r) { return r.path == path; });
    };
    for (const QString& path : {done, failed, running})
        ask(path);
    // Plays a worker's message about one track. Kind 2 reports success and 3 failure, both of
    // which end the track's pass; kind 1 leaves it running.
    const auto end = [&](const QString& path, int kind) {
        dj::AudioAnalyzeData data;
        data.kind = kind;
        data.path = path;
        db()->analyze_track_finished(dj::AUDIO_ANALYZE_MESSAGE, 0, QVariant::fromValue(data));
    };
    end(done, 2);
    end(failed, 3);
    end(running, 1); // progress only
    for (const QString& path : {done, failed, running})
        ask(path);
    EXPECT_EQ(requestsFor(done), 2);
    EXPECT_EQ(requestsFor(failed), 2);
    EXPECT_EQ(requestsFor(running), 1);
    EXPECT_TRUE(db()->isAnalysisRequested(done));

    QSignalSpy stopShown(db(), &FPlaylistDatabase::show_stop_analyze);
    const int starts = m_analysis->starts;
    // With work still in the queue, the end of the workers starts each of them once more; no stop
    // signal is sent and the requested paths keep their marks.
    m_analysis->queued = true;
    db()->scan_bpm_thread_finished();
    EXPECT_EQ(m_analysis->starts, starts + int(m_analysis->workers.size()));
    EXPECT_TRUE(stopShown.isEmpty());
    EXPECT_TRUE(db()->isAnalysisRequested(running));

    // An empty queue is the real end: nothing starts, the stop control is told false, and
    // running.mp3 loses its mark although it reported no end.
    m_analysis->queued = false;
    db()->scan_bpm_thread_finished();
    EXPECT_EQ(m_analysis->starts, starts + int(m_analysis->workers.size()));
    ASSERT_EQ(stopShown.size(), 1);
    EXPECT_FALSE(stopShown[0][0].toBool());
    EXPECT_FALSE(db()->isAnalysisRequested(running));
}

TEST_F(AnalysisTest, AnalysisWaitsForTheTagsOfATrack)
{
    const QString path = makeFile(musicFolder() + "/untagged.mp3");
    auto track = TrackPtr::create(QFileInfo(path), false, false);
    track->m_modified = true;
    db()->m_allTracksInsert(path, track);
    // m_tagsRead is left unset, so the request is parked on the track as 2, the high priority, and
    // a tag request goes out in its place.
    db()->GetMediaInfo(path, kAnalyse, -1, dj::ANALYZE_PRIORITY_HIGH, {});
    EXPECT_EQ(track->m_analyzeRequest.load(), 2);
    EXPECT_TRUE(m_analysis->requests.isEmpty());
    ASSERT_EQ(m_workers->tagRequests.size(), 1);

    // The tag result is a separate object for the same path. The library copies its values into
    // the stored record, sets the parked value back to 0 and sends the request at the priority it
    // had.
    auto result = TrackPtr::create(QFileInfo(path), false, false);
    result->setTag(ColArtist, "Read");
    db()->updateTracksSlot({result}, false);
    EXPECT_EQ(track->getArtist(), "Read");
    EXPECT_EQ(track->m_analyzeRequest.load(), 0);
    ASSERT_EQ(m_analysis->requests.size(), 1);
    EXPECT_EQ(m_analysis->requests[0].types.size(), 6);
    EXPECT_EQ(m_analysis->requests[0].priority, dj::ANALYZE_PRIORITY_HIGH);
    EXPECT_TRUE(m_workers->saved.contains(track));
}

TEST_F(AnalysisTest, ResettingClearsTheAnalysisAndARequestMayComeBackFromAReceiver)
{
    const TrackPtr track = analysedTrack("reset.mp3");
    const QString path = track->getTag(ColAbsolutePath);
    // A receiver connected directly that asks the library again must not deadlock.
    int nested = 0;
    // Qt runs a direct connection inside the emit, on the caller's stack. If the library held a
    // non-recursive lock while emitting, the inner GetMediaInfo would wait for ever. It uses
    // reading mode, and nested staying at 1 shows that this sends no further message for the path.
    QObject::connect(db(), &FPlaylistDatabase::send_ui_action, db(),
        [&](dj::UIActionEnum action, int, dj::control_value value) {
            if (action == dj::UIActionEnum::database && value.text == path) {
                ++nested;
                db()->GetMediaInfo(path, kRead, -1, dj::ANALYZE_PRIORITY_LOW, {});
            }
        },
        Qt::DirectConnection);
    // ANALYZE_CLEAR sets gain, waveform, energy and cues back to missing and queues the record for
    // saving; it requests no new analysis by itself.
    db()->GetMediaInfo(path, kAnalyse, -1, dj::ANALYZE_PRIORITY_HIGH, {dj::ANALYZE_CLEAR});
    EXPECT_EQ(nested, 1);
    EXPECT_EQ(track->m_maxValGain.load(), dj::GAIN_NOT_MEASURED);
    EXPECT_TRUE(track->m_waveform.isEmpty());
    EXPECT_EQ(track->getDanceability(), 0.0f);
    EXPECT_TRUE(track->getTrackCuePoints().isEmpty());
    EXPECT_TRUE(m_analysis->requests.isEmpty());
    EXPECT_TRUE(m_workers->saved.contains(track));
}

TEST_F(AnalysisTest, TempoResultsKeepKnownDataUnlessTheyCarryBetter)
{
    const TrackPtr track = analysedTrack("tempo.mp3");
    const QString path = track->getTag(ColAbsolutePath);
    // Two decks hold the track, so one result must send updateBeats twice. Decks count from 1 here
    // and from 0 in the signal: 1 and 3 arrive as 0 and 2.
    openOnDeck(1, path);
    openOnDeck(3, path);
    QSignalSpy beats(db(), &FPlaylistDatabase::updateBeats);
    // At 128 BPM the step is 60 / 128 = 0.46875 s, so 0.1 is followed by 0.56875. Though replace
    // is false, this grid takes the place of the 300 beats at 120 BPM.
    const QList<dj::BeatInfo> grid {{0.0, 0.1, 128.0, 0.0f}, {0.0, 0.56875, 128.0, 0.0f}};
    db()->bpm_results_received(dj::AUDIO_BPM_RESULTS, 1, bpmResults(path, 128.0, false, grid));
    EXPECT_EQ(track->getTag(ColBpm), "128");
    EXPECT_EQ(track->getBeats(), (QList<std::pair<double, double>> {{0.1, 128.0}, {0.56875, 128.0}}));
    EXPECT_EQ(track->getDownbeat(), 2);
    ASSERT_EQ(beats.size(), 2);
    EXPECT_EQ(beats[0][0].toInt(), 0);
    EXPECT_EQ(beats[1][0].toInt(), 2);

    struct Case
    {
        const char* name;
        double bpm;
        bool replace;
        QList<dj::BeatInfo> beats;
    };
    // Without a usable tempo both tempo and grid are passed over, even when replace is true.
    // Not-a-number needs a case of its own, as it would slip through a plain bpm <= 0.
    const Case ignored[] = {
        {"zero", 0.0, false, grid},
        {"zero, overwrite", 0.0, true, grid},
        {"none", -1.0, true, grid},
        {"not a number", std::numeric_limits<double>::quiet_NaN(), true, grid},
        {"infinite", std::numeric_limits<double>::infinity(), true, grid},
    };
    for (const Case& c : ignored) {
        SCOPED_TRACE(c.name);
        db()->bpm_results_received(dj::AUDIO_BPM_RESULTS, 1, bpmResults(path, c.bpm, c.replace, c.beats));
        EXPECT_EQ(track->getTag(ColBpm), "128");
        EXPECT_EQ(track->beatCount(), 2);
    }
    // An empty beat list sets the tempo but keeps the grid.
    db()->bpm_results_received(dj::AUDIO_BPM_RESULTS, 1, bpmResults(path, 126.0, true));
    EXPECT_EQ(track->getTag(ColBpm), "126");
    EXPECT_EQ(track->beatCount(), 2);

    // -1 still applies its section cues.
    dj::AUDIOBPMResults sections = bpmResults(path, -1.0, true).value<dj::AUDIOBPMResults>();
    dj::AudioCue section;
    section.path = path;
    section.number = 1000;
    section.position = 30.0;
    sections.sections = {section};
    db()->bpm_results_received(dj::AUDIO_BPM_RESULTS, 1, QVariant::fromValue(sections));
    EXPECT_TRUE(track->getTrackCuePoints().contains(1000));
    EXPECT_EQ(track->getTag(ColBpm), "126");

    // Wrong payloads and unknown paths are ignored.
    db()->bpm_results_received(dj::AUDIO_BPM_RESULTS, 1, QVariant(QStringLiteral("garbage")));
    db()->bpm_results_received(dj::AUDIO_BPM_RESULTS, 1, bpmResults(musicFolder() + "/gone.mp3", 100.0, true));
}

TEST_F(AnalysisTest, KeyResultsReplaceOnlyAMissingKeyUnlessTold)
{
    const TrackPtr track = analysedTrack("key.mp3");
    const QString path = track->getTag(ColAbsolutePath);
    const auto key = [&](int number, bool replace) {
        dj::AUDIOKeyResults results;
        results.path = path;
        results.key = number;
        results.replace = replace;
        db()->key_results_received(dj::AUDIO_PROPERTY_8, 0, QVariant::fromValue(results));
    };
    // The stored key is 4: 7 is refused without replace and taken with it. Once the tag is -1, the
    // mark for no key, 9 is taken without replace.
    key(7, false);
    EXPECT_EQ(track->getTag(ColKey), "4");
    key(7, true);
    EXPECT_EQ(track->getTag(ColKey), "7");
    track->setTag(ColKey, "-1");
    key(9, false);
    EXPECT_EQ(track->getTag(ColKey), "9");
}

TEST_F(AnalysisTest, ACompletedAnalysisStoresSoundResultsAndQueuesTheSave)
{
    const TrackPtr track = analysedTrack("done.mp3");
    const QString path = track->getTag(ColAbsolutePath);
    QSignalSpy actions(db(), &FPlaylistDatabase::send_ui_action);
    // Sends a success message whose three results are judged one by one. The waveform is filled
    // with 3, which the check on the first stored byte relies on.
    const auto finish = [&](float gain, qsizetype waveformBytes, float danceability) {
        dj::AudioAnalyzeData data;
        data.kind = 2;
        data.path = path;
        data.types = {dj::ANALYZE_LOUDNESS, dj::ANALYZE_WAVEFORM, dj::ANALYZE_DANCEABILITY};
        data.loudness = gain;
        data.waveform = QByteArray(waveformBytes, 3);
        data.danceability = danceability;
        data.sampleRate = 48000;
        db()->analyze_track_finished(dj::AUDIO_ANALYZE_MESSAGE, 2, QVariant::fromValue(data));
    };
    m_workers->saved.clear();
    finish(-6.5f, 8192, 1.4f);
    EXPECT_EQ(track->m_maxValGain.load(), -6.5f);
    EXPECT_EQ(track->m_waveform.size(), 8192);
    EXPECT_EQ(track->m_waveform[0], 3);
    EXPECT_EQ(track->getDanceability(), 1.4f);
    EXPECT_EQ(track->getTag(ColSampleRate), "48000");
    EXPECT_EQ(m_workers->saved, QList<TrackPtr> {track});
    ASSERT_EQ(actions.size(), 1);
    EXPECT_EQ(actions[0][0].value<dj::UIActionEnum>(), dj::UIActionEnum::database);
    EXPECT_EQ(actions[0][1].toInt(), 2);

    // Not-a-number, a waveform of 100 bytes and infinity are each unusable, so the values of the
    // first call must survive: -6.5, 8192 bytes and 1.4.
    finish(std::numeric_limits<float>::quiet_NaN(), 100, std::numeric_limits<float>::infinity());
    EXPECT_EQ(track->m_maxValGain.load(), -6.5f);
    EXPECT_EQ(track->m_waveform.size(), 8192);
    EXPECT_EQ(track->getDanceability(), 1.4f);
    finish(dj::GAIN_NOT_MEASURED, 8192, 1.4f); // -9999 is a valid "not measured"
    EXPECT_EQ(track->m_maxValGain.load(), dj::GAIN_NOT_MEASURED);

    // Results for a file deleted meanwhile leave its record alone.
    m_workers->saved.clear();
    // The gain would become -1 if the next result were applied, so finding the old mark shows that
    // it was dropped.
    ASSERT_TRUE(QFile::remove(path));
    finish(-1.0f, 8192, 0.5f);
    EXPECT_EQ(track->m_maxValGain.load(), dj::GAIN_NOT_MEASURED);
    EXPECT_TRUE(m_workers->saved.isEmpty());
}
