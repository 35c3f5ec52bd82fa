/*
 * Runs analysis passes over small WAV files with scripted kits in place of the real analysers,
 * then checks which signals come out and with what values. A test sets kits->script to decide what
 * the kits return or where they fail, runs the pass, and reads the kit calls and the collected
 * tempo, key and progress signals. Message kind 1 is progress, 2 closes a track and 3 closes it
 * with an error. Simple cases call the pass directly; the ones about queueing, removal and decks
 * start the worker thread. Callbacks given to collect() act in the middle of a pass, which is how
 * stops, removals and new requests are timed.
 */
#include "AnalysisPassFixture.h"

#include "core/global_settings.h"
#include "support/WavFixture.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cmath>

using namespace quvara::test;
using quvara::analysis::BeatTracker;

namespace {

// Frames per round of kit calls. It has to equal the block size of the pass itself, since the
// tests read the number of beat.process calls as blocks: a file of 10 * 4096 frames must give 10.
constexpr int kBlock = 4096;

// Interleaved sine of peak 0.3 with the same value in each channel; 0.05 radians per frame is
// about 351 Hz at 44100. The scripted kits decide the results, so what matters to most tests is
// the length.
std::vector<float> tone(int frames, int channels = 2)
{
    std::vector<float> out(size_t(frames) * size_t(channels));
    for (int i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c)
            out[size_t(i) * size_t(channels) + size_t(c)] = float(0.3 * std::sin(i * 0.05));
    return out;
}

int count(const std::vector<std::string>& calls, const std::string& name)
{
    return int(std::count(calls.begin(), calls.end(), name));
}

} // namespace

TEST_F(AnalysisPassTest, ReadsWholeBlocksAndPadsTheShortOne)
{
    struct Case
    {
        int frames;
        int blocks;
    };
    // 40960 frames give ten full blocks. 3000 frames do not fill one block, yet still cause one
    // beat.process call, and the frame total stays 3000 and not 4096, so the padding is not
    // counted as audio.
    for (const Case c : {Case {10 * kBlock, 10}, Case {3000, 1}}) {
        SCOPED_TRACE(c.frames);
        const QString path = file(QString("blocks%1.wav").arg(c.frames));
        ASSERT_TRUE(writeWav(path, tone(c.frames), {44100, 2, WavFormat::Float32}));
        // Both cases share the same kits, so the call log and the frame total have to start afresh
        // or the second case would include the first.
        kits->clearCalls();
        kits->processedFrames = 0;
        const PassOutput out = analyse(entry(path, allKinds()));
        const auto calls = kits->calls();
        EXPECT_EQ(count(calls, "beat.process"), c.blocks);
        EXPECT_EQ(kits->processedFrames, c.frames);
        ASSERT_FALSE(out.messages.isEmpty());
        const auto& final = out.last();
        EXPECT_EQ(final.kind, 2);
        EXPECT_EQ(final.progress, 100.0f);
        EXPECT_EQ(final.types, allKinds());
        EXPECT_EQ(final.sampleRate, 44100);
        EXPECT_EQ(final.waveform.size(), 8192);
        EXPECT_EQ(final.loudness, kits->script.loudness);
        EXPECT_EQ(out.kinds().count(2), 1);
        EXPECT_EQ(out.bpm.size(), 1);
        EXPECT_EQ(out.keys.size(), 1);
        // Per block: loudness, beats, sections, key.
        const auto first = std::find(calls.begin(), calls.end(), "loudness.process");
        ASSERT_NE(first, calls.end());
        EXPECT_EQ(std::vector<std::string>(first, first + 4),
            (std::vector<std::string> {"loudness.process", "beat.process", "section.process", "key.process"}));
    }
}

TEST_F(AnalysisPassTest, BlobIsZeroWithoutTheWaveformKind)
{
    const QString path = file("nowave.wav");
    ASSERT_TRUE(writeWav(path, tone(2 * kBlock), {44100, 2, WavFormat::Float32}));
    const PassOutput out = analyse(entry(path, {dj::ANALYZE_LOUDNESS}));
    ASSERT_EQ(out.last().kind, 2);
    // A pass that succeeds without the waveform kind still sends a blob of full size, filled with
    // zeros. A failed or stopped pass sends an empty one, so the size tells the two apart.
    EXPECT_EQ(out.last().waveform, QByteArray(8192, '\0'));
    // 0 means the key was not asked for; a key that was asked for but not found is -1.
    EXPECT_EQ(out.last().key, 0);
}

TEST_F(AnalysisPassTest, FailuresSendWhatTheyShould)
{
    struct Case
    {
        const char* name;
        // Left empty in rows that keep the default script. It must be tested before use, because
        // calling an empty std::function throws.
        std::function<void(quvara::analysis::KitScript&)> script;
        QString path; // empty: the ten-block file
        int lastKind;
        int bpmSignals;
        int keySignals;
        int beatBlocks; // -1: not checked
    };
    const QString good = file("good.wav");
    ASSERT_TRUE(writeWav(good, tone(10 * kBlock), {44100, 2, WavFormat::Float32}));
    const QString text = file("text.mp3");
    {
        // The inner scope closes the file, and so flushes the text to disk, before a pass opens
        // it.
        QFile f(text);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("this is not audio at all\n");
    }
    const QString empty = file("empty.wav");
    // Opening the temporary for writing creates the file with no bytes, and its destructor closes
    // it at the end of the statement.
    QFile(empty).open(QIODevice::WriteOnly);
    // How far a pass gets decides what it sends. A failure before the first block sends no tempo
    // or key signal, while one during the blocks still sends both. The block counts include the
    // failing round: beats failing on block 2 give 2 calls, and sections failing give 1, as beats
    // run before sections. A key failure lets all 10 blocks run and turns the pass into an error
    // at the end. A failed beat analysis or a meter of size 0 is tolerated and closes with kind 2.
    const Case cases[] = {
        {"missing file", {}, file("missing.mp3"), 3, 0, 0, 0},
        {"text named mp3", {}, text, 3, 0, 0, 0},
        {"empty file", {}, empty, 3, 0, 0, 0},
        {"beat set-up", [](auto& s) { s.beatInit = 2; }, {}, 3, 0, 0, 0},
        {"key set-up", [](auto& s) { s.keyInit = 1; }, {}, 3, 0, 0, 0},
        {"section set-up", [](auto& s) { s.sectionInit = 1; }, {}, 3, 0, 0, 0},
        {"meter of size 0", [](auto& s) { s.loudnessInit = 5000003; }, {}, 2, 1, 1, 10},
        {"meter set-up", [](auto& s) { s.loudnessInit = 2; }, {}, 3, 0, 0, 0},
        {"beats fail on block 2", [](auto& s) { s.beatProcessFailAt = 2; }, {}, 3, 1, 1, 2},
        {"sections fail", [](auto& s) { s.sectionProcess = 1; }, {}, 3, 1, 1, 1},
        {"key fails", [](auto& s) { s.keyProcess = 1; }, {}, 3, 1, 1, 10},
        {"beat analysis fails", [](auto& s) { s.beatAnalyse = 4; }, {}, 2, 1, 1, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Back to defaults first, so that a failure scripted by one row does not carry over into
        // the next.
        kits->script = {};
        if (c.script)
            c.script(kits->script);
        kits->clearCalls();
        const PassOutput out = analyse(entry(c.path.isEmpty() ? good : c.path, allKinds()));
        ASSERT_FALSE(out.messages.isEmpty());
        EXPECT_EQ(out.last().kind, c.lastKind);
        // Whatever goes wrong, a track is closed exactly once, either as done or as failed.
        EXPECT_EQ(out.kinds().count(2) + out.kinds().count(3), 1);
        EXPECT_EQ(out.bpm.size(), c.bpmSignals);
        EXPECT_EQ(out.keys.size(), c.keySignals);
        // A failed pass's key fills an empty record but replaces no key the track has.
        if (!out.keys.isEmpty()) {
            EXPECT_EQ(out.keys[0].replace, c.lastKind == 2);
        }
        if (c.bpmSignals) {
            // Once results have been sent, the closing message is preceded by one at 99 percent.
            EXPECT_EQ(out.messages[out.messages.size() - 2].progress, 99.0f);
        }
        EXPECT_EQ(count(kits->calls(), "beat.process"), c.beatBlocks);
        if (c.lastKind == 3) {
            EXPECT_EQ(out.last().error.code, 4);
            EXPECT_EQ(out.last().error.priority, 50);
            EXPECT_TRUE(out.last().waveform.isEmpty());
        }
    }
    // A meter of size 0 leaves the loudness unmeasured; a failed beat analysis leaves the
    // tempo record at its start values.
    kits->script = {};
    // Two tolerated failures in one pass, to show that neither turns the other into an error and
    // that both leave start values behind: -10 for loudness and -1 for tempo.
    kits->script.loudnessInit = 5000003;
    kits->script.beatAnalyse = 4;
    const PassOutput out = analyse(entry(good, allKinds()));
    EXPECT_EQ(out.last().loudness, -10.0f);
    EXPECT_EQ(out.last().bpm, -1.0f);
    ASSERT_EQ(out.bpm.size(), 1);
    EXPECT_EQ(out.bpm[0].bpm, -1.0);
    EXPECT_TRUE(out.bpm[0].beats.isEmpty());
}

TEST_F(AnalysisPassTest, NoKeyFoundStaysMinusOne)
{
    const QString path = file("nokey.wav");
    ASSERT_TRUE(writeWav(path, tone(kBlock), {44100, 2, WavFormat::Float32}));
    // A non-zero result from the key kit at the end of the track is not an error. The key signal
    // is still sent, carrying -1.
    kits->script.keyResult = 4;
    PassOutput out = analyse(entry(path, {dj::ANALYZE_KEY}));
    ASSERT_EQ(out.keys.size(), 1);
    EXPECT_EQ(out.keys[0].key, -1);
    EXPECT_EQ(out.last().key, -1);

    // Key alone still reports the tempo record, empty.
    kits->script.keyResult = 0;
    // Root, minor flag, strength and confidence. The keys in this test fit root + 3, plus 12 for
    // minor: here 6 + 3 = 9, and for E flat minor below 3 + 3 + 12 = 18.
    kits->script.key = {6, 0, 0.5f, 0.25f}; // F sharp major
    out = analyse(entry(path, {dj::ANALYZE_KEY}));
    ASSERT_EQ(out.bpm.size(), 1);
    EXPECT_EQ(out.bpm[0].bpm, -1.0);
    EXPECT_TRUE(out.bpm[0].beats.isEmpty());
    ASSERT_EQ(out.keys.size(), 1);
    EXPECT_EQ(out.keys[0].key, 9);
    EXPECT_EQ(out.keys[0].strength, 0.5f);
    EXPECT_EQ(out.keys[0].confidence, 0.25f);
    EXPECT_EQ(out.last().key, 9);
    EXPECT_EQ(out.last().bpm, -1.0f);

    kits->script.key = {3, 1, 0.5f, 0.25f}; // E flat minor
    out = analyse(entry(path, {dj::ANALYZE_KEY}));
    EXPECT_EQ(out.keys[0].key, 18);
}

TEST_F(AnalysisPassTest, TempoRoundingAndBeatList)
{
    const QString path = file("tempo.wav");
    ASSERT_TRUE(writeWav(path, tone(2 * kBlock), {44100, 2, WavFormat::Float32}));
    struct Case
    {
        float tempo;
        int gridMode;
        double stored;
    };
    const std::vector<BeatTracker::Beat> beats = {{0.6f, 0, 0}, {1.1f, 1, 0}, {1.6f, 2, 0}, {2.0f, 3, 0}};
    // 127.95 lies 0.05 from a whole number and is stored as 128, in both grid modes; 127.8 lies
    // 0.2 away and is kept. The expected 127.8f is a float widened to double, because the
    // tracker's value is a float and a plain 127.8 would fail the exact comparison.
    for (const Case c : {Case {127.95f, 1, 128.0}, Case {127.8f, 1, 127.8f}, Case {127.95f, 0, 128.0}}) {
        SCOPED_TRACE(c.tempo);
        kits->script.tempo = c.tempo;
        kits->script.beats = beats;
        const PassOutput out = analyse(entry(path, {dj::ANALYZE_BEATS}, dj::ANALYZE_PRIORITY_LOW, 0, c.gridMode));
        ASSERT_EQ(out.bpm.size(), 1);
        const auto& r = out.bpm[0];
        EXPECT_DOUBLE_EQ(r.bpm, c.stored);
        EXPECT_EQ(kits->lastLinear, c.gridMode == 1);
        ASSERT_EQ(r.beats.size(), 4);
        EXPECT_EQ(r.timeSignature, 0); // the first beat's whole second
        EXPECT_EQ(r.downbeat, 1); // the first beat at bar position 1
        EXPECT_TRUE(r.replace);
        EXPECT_FLOAT_EQ(float(r.beats[0].position), 0.6f);
        EXPECT_EQ(r.beats[0].trackerValue, 4.0f);
        // In grid mode 1 the beats carry the tracker's own tempo, before rounding: the record says
        // 128 while its beats still say 127.95. Mode 0 marks the record as smoothed instead.
        if (c.gridMode == 1) {
            for (const auto& b : r.beats)
                EXPECT_DOUBLE_EQ(b.bpm, double(c.tempo));
            EXPECT_FALSE(r.smoothing);
        } else {
            EXPECT_TRUE(r.smoothing);
        }
        EXPECT_EQ(out.last().bpm, float(c.stored));
    }
}

// With the tempo free to move, a steady track still reads as one tempo: the tracker's beats
// sit on its hop (about 12 ms), which read gap by gap would make the tempo jump by several
// BPM from beat to beat. A track that really speeds up keeps its moving tempo, read over a
// few beats rather than one gap.
TEST_F(AnalysisPassTest, SteadyBeatsReadAsOneTempoAndMovingOnesFollow)
{
    const QString path = file("steady.wav");
    ASSERT_TRUE(writeWav(path, tone(2 * kBlock), {44100, 2, WavFormat::Float32}));
    constexpr double kHop = 512.0 / 44100.0;
    // Moves a time to the nearest multiple of the hop, 11.61 ms. At 124 BPM a gap is about 41.7
    // hops, so single gaps come out as 41 or 42 hops and read as about 126.0 or 123.0 BPM although
    // the track is steady.
    const auto onHop = [&](double t) { return float(std::round(t / kHop) * kHop); };
    std::vector<BeatTracker::Beat> steady;
    for (int i = 0; i < 200; ++i)
        steady.push_back({onHop(0.05 + i * 60.0 / 124.0), i % 4 + 1, 0});
    // The gap after beat i is set by a tempo that climbs in equal steps from 120 at the first beat
    // to 130 at the last, so the true tempo at a beat is known when the result is checked.
    std::vector<BeatTracker::Beat> rising;
    double t = 0.05;
    for (int i = 0; i < 200; ++i) {
        rising.push_back({onHop(t), i % 4 + 1, 0});
        t += 60.0 / (120.0 + 10.0 * i / 199.0);
    }
    // Differs from the 124 BPM of the beats on purpose: the 124.0 expected below shows that in
    // grid mode 2 the stored tempo is read from the beats and not taken from the tracker's figure.
    kits->script.tempo = 123.4f;
    kits->script.beats = steady;
    PassOutput out = analyse(entry(path, {dj::ANALYZE_BEATS}, dj::ANALYZE_PRIORITY_LOW, 0, 2));
    ASSERT_EQ(out.bpm.size(), 1);
    double worst = 0.0;
    for (const auto& b : out.bpm[0].beats)
        worst = std::max(worst, std::abs(b.bpm - 124.0));
    std::printf("steady 124 BPM on a 12 ms hop: tempo %.3f, worst beat tempo off by %.4f (bound 0.01)\n",
        out.bpm[0].bpm, worst);
    EXPECT_DOUBLE_EQ(out.bpm[0].bpm, 124.0);
    EXPECT_LE(worst, 0.01);

    kits->script.beats = rising;
    out = analyse(entry(path, {dj::ANALYZE_BEATS}, dj::ANALYZE_PRIORITY_LOW, 0, 2));
    ASSERT_EQ(out.bpm.size(), 1);
    const auto& beats = out.bpm[0].beats;
    ASSERT_EQ(beats.size(), 200);
    worst = 0.0;
    // The first and last four beats are left out, because near the ends there are fewer neighbours
    // to read the tempo over.
    for (int i = 4; i < 196; ++i)
        worst = std::max(worst, std::abs(beats[i].bpm - (120.0 + 10.0 * i / 199.0)));
    std::printf("tempo rising 120 -> 130: worst beat tempo off by %.3f BPM (bound 1; one gap alone reads about 3 off)\n", worst);
    EXPECT_LE(worst, 1.0);
    // The true tempos are about 120.5 at beat 10 and 129.5 at beat 190, a rise of 9. The bound of
    // 8 leaves room for small errors but fails a result flattened to one tempo.
    EXPECT_GT(beats[190].bpm - beats[10].bpm, 8.0);
}

TEST_F(AnalysisPassTest, TempoRangeComesFromTheSetting)
{
    const QString path = file("range.wav");
    ASSERT_TRUE(writeWav(path, tone(kBlock), {44100, 2, WavFormat::Float32}));
    // The settings are global to the process, so they are put back at the end. A mismatch in the
    // loop is reported by EXPECT, which does not leave the test, so the restore is still reached.
    const auto saved = dj::global_settings.general.get();
    struct Case
    {
        int row;
        float min, max;
    };
    for (const Case c : {Case {0, 60, 240}, Case {1, 50, 96}, Case {3, 78, 156}, Case {7, 128, 250}}) {
        SCOPED_TRACE(c.row);
        dj::global_settings.general.update([&](auto& g) { g.bpmRange = c.row; });
        analyse(entry(path, {dj::ANALYZE_BEATS}));
        EXPECT_EQ(kits->lastMinBpm, c.min);
        EXPECT_EQ(kits->lastMaxBpm, c.max);
    }
    dj::global_settings.general.set(saved);
}

TEST_F(AnalysisPassTest, ADecoderGivingOutBeforeTheEndIsAnError)
{
    // The file loses 60 % of its data while it is being read.
    const QString path = file("cut.wav");
    ASSERT_TRUE(writeWav(path, tone(20 * kBlock), {44100, 2, WavFormat::Pcm16}));
    // Counts the first 44 bytes as header and keeps 40 percent of the rest. 20 blocks of 16-bit
    // stereo are 327680 bytes, of which 131072 stay, enough for 8 blocks. The header is not
    // rewritten and still promises 20, which is how the pass can tell that the data ended early.
    const qint64 keep = 44 + (QFileInfo(path).size() - 44) * 4 / 10;
    bool cut = false;
    PassOutput* out = collect([&](const dj::AudioAnalyzeData& m) {
        // The cut waits for the first progress message, so the file has been opened at full length
        // by then. The flag keeps the outcome of the resize: a failed one is tried again at the
        // next message, and the test asserts that one worked.
        if (m.kind == 1 && !cut)
            cut = QFile::resize(path, keep);
    });
    worker->advancedAnalyze(entry(path, allKinds()));
    ASSERT_TRUE(cut);
    ASSERT_FALSE(out->messages.isEmpty());
    // A bound and not an exact count, as it depends on how much was already read ahead when the
    // file shrank.
    EXPECT_LT(count(kits->calls(), "beat.process"), 20);
    EXPECT_EQ(out->last().kind, 3);
    EXPECT_EQ(out->kinds().count(2), 0);
}

TEST_F(AnalysisPassTest, StopEndsThePassWithoutResults)
{
    const QString path = file("stop.wav");
    ASSERT_TRUE(writeWav(path, tone(10 * kBlock), {44100, 2, WavFormat::Float32}));
    PassOutput* out = collect([this](const dj::AudioAnalyzeData& m) {
        if (m.kind == 1)
            worker->stop();
    });
    worker->advancedAnalyze(entry(path, allKinds()));
    EXPECT_EQ(count(kits->calls(), "beat.process"), 1);
    EXPECT_EQ(count(kits->calls(), "beat.analyse"), 0);
    // A stopped pass still sends a tempo record at its start value, but no key.
    EXPECT_EQ(out->bpm.size(), 1);
    EXPECT_EQ(out->bpm[0].bpm, -1.0);
    EXPECT_TRUE(out->keys.isEmpty());
    ASSERT_EQ(out->kinds(), QList<int>({1, 2}));
    // A stop closes with kind 2 and not as an error. The empty set of types is what tells the
    // receiver that nothing was analysed.
    EXPECT_TRUE(out->last().types.isEmpty());
    EXPECT_EQ(out->last().progress, 100.0f);
    EXPECT_TRUE(out->last().waveform.isEmpty());
}

// A stop that arrives during the end-of-track work: the stages after it are skipped, and
// what the stages before it found is dropped as if the stop had come earlier.
TEST_F(AnalysisPassTest, StopDuringTheEndOfTrackStagesEndsThemAtOnce)
{
    struct Case
    {
        const char* stopAt; // the kit call during which the stop arrives
        const char* lastHeavy; // the last end-of-track analysis that is still called
    };
    const Case cases[] = {
        {"loudness.value", "loudness.value"},
        {"beat.analyse", "beat.analyse"},
        {"section.analyse", "section.analyse"},
    };
    const QString path = file("late-stop.wav");
    ASSERT_TRUE(writeWav(path, tone(4 * kBlock), {44100, 2, WavFormat::Float32}));
    // Beats and sections are scripted so that there is something to drop; otherwise the empty
    // lists checked at the end would prove nothing.
    kits->script.beats = {{0.1f, 1, 0}, {0.6f, 2, 0}, {1.1f, 3, 0}};
    kits->script.sections = {{0.0f, 1}, {2.0f, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stopAt);
        dj::audio::BassDetectBPMThread::deleteStaticParam();
        // A stop from the case before must not reach this one, so each case gets a fresh worker,
        // which also needs its kit factory set again.
        worker = std::make_unique<dj::audio::BassDetectBPMThread>();
        worker->setKitFactory(kits);
        kits->clearCalls();
        kits->onCall = [this, &c](const std::string& call) {
            if (call == c.stopAt)
                worker->stop();
        };
        PassOutput* out = collect();
        worker->advancedAnalyze(entry(path, allKinds()));
        // The hook holds a reference to the current case and calls into the current worker, so it
        // is removed before either goes away.
        kits->onCall = nullptr;

        const auto calls = kits->calls();
        const auto last = std::find(calls.begin(), calls.end(), c.lastHeavy);
        ASSERT_NE(last, calls.end());
        // The search begins at the stage where the stop arrived. Stages that ran earlier do not
        // count against the case: with the stop at section.analyse, beat.analyse is in the log but
        // before that point.
        for (const char* later : {"beat.analyse", "section.analyse", "section.result", "key.result"}) {
            if (std::string(later) != c.lastHeavy) {
                EXPECT_EQ(std::find(last, calls.end(), later), calls.end()) << later << " after the stop";
            }
        }
        ASSERT_EQ(out->bpm.size(), 1);
        EXPECT_EQ(out->bpm[0].bpm, -1.0);
        EXPECT_TRUE(out->bpm[0].beats.isEmpty());
        EXPECT_TRUE(out->bpm[0].sections.isEmpty());
        EXPECT_TRUE(out->keys.isEmpty());
        ASSERT_FALSE(out->messages.isEmpty());
        EXPECT_EQ(out->last().kind, 2);
        EXPECT_TRUE(out->last().types.isEmpty());
        EXPECT_EQ(out->finals(path).size(), 1);
    }
}

TEST_F(AnalysisPassTest, ATrackLeavingTheLibraryEndsItsPassWithoutResults)
{
    const QString path = file("leaving.wav");
    ASSERT_TRUE(writeWav(path, tone(10 * kBlock), {44100, 2, WavFormat::Float32}));
    PassOutput* out = collect([this, path](const dj::AudioAnalyzeData& m) {
        // Removal goes by path, not by worker, and ends the pass as a stop does: after one block,
        // with a closing message of kind 2 that names no types.
        if (m.kind == 1)
            worker->removeFile(path);
    });
    worker->UpdateTracksToAnalyze(entry(path, allKinds()));
    worker->start();
    ASSERT_TRUE(worker->wait(20000));
    EXPECT_EQ(count(kits->calls(), "beat.process"), 1);
    EXPECT_TRUE(out->keys.isEmpty());
    ASSERT_EQ(out->kinds(), QList<int>({1, 2}));
    EXPECT_TRUE(out->last().types.isEmpty());
}

TEST_F(AnalysisPassTest, DeckRequestIsServedInsideALibraryPass)
{
    const QString library = file("library.wav");
    const QString deck = file("deck.wav");
    ASSERT_TRUE(writeWav(library, tone(10 * kBlock), {44100, 2, WavFormat::Float32}));
    ASSERT_TRUE(writeWav(deck, tone(3 * kBlock), {44100, 2, WavFormat::Float32}));
    bool queued = false;
    PassOutput* out = collect([&](const dj::AudioAnalyzeData& m) {
        // The flag limits this to one request; the progress messages after the library pass
        // resumes would otherwise queue the deck track again.
        if (m.kind == 1 && m.path == library && !queued) {
            queued = true;
            worker->UpdateTracksToAnalyze(entry(deck, {dj::ANALYZE_BEATS}, dj::ANALYZE_PRIORITY_HIGH, 1));
        }
    });
    worker->UpdateTracksToAnalyze(entry(library, {dj::ANALYZE_BEATS}));
    worker->start();
    ASSERT_TRUE(worker->wait(20000));
    // First the library's first block, then the whole deck track, then the rest.
    QStringList order;
    for (const auto& m : out->messages)
        if (order.isEmpty() || order.last() != m.path)
            order << m.path;
    EXPECT_EQ(order, QStringList({library, deck, library}));
    ASSERT_EQ(out->finals(deck).size(), 1);
    EXPECT_EQ(out->finals(deck)[0].kind, 2);
    ASSERT_EQ(out->finals(library).size(), 1);
    EXPECT_EQ(out->finals(library)[0].kind, 2);
    // 10 library blocks plus 3 deck blocks. A library pass that began again after the interruption
    // would give more than 13, so this shows that it resumes where it paused.
    EXPECT_EQ(count(kits->calls(), "beat.process"), 13);
}

TEST_F(AnalysisPassTest, ADeckThatMovedOnAbandonsItsTrack)
{
    const QString first = file("first.wav");
    const QString second = file("second.wav");
    ASSERT_TRUE(writeWav(first, tone(10 * kBlock), {44100, 2, WavFormat::Float32}));
    ASSERT_TRUE(writeWav(second, tone(kBlock), {44100, 2, WavFormat::Float32}));
    dj::audio::BassDetectBPMThread::setWorkerSlots(1);
    PassOutput* out = collect([&](const dj::AudioAnalyzeData& m) {
        // Both requests name deck 2, so the second makes the first outdated while it is still
        // being analysed.
        if (m.kind == 1 && m.path == first)
            worker->UpdateTracksToAnalyze(entry(second, allKinds(), dj::ANALYZE_PRIORITY_HIGH, 2));
    });
    worker->UpdateTracksToAnalyze(entry(first, allKinds(), dj::ANALYZE_PRIORITY_HIGH, 2));
    worker->start();
    ASSERT_TRUE(worker->wait(20000));
    // The abandoned track still gets its one closing message, so a receiver is not left waiting,
    // but with no types and no waveform. Unlike a plain stop, it sends no tempo record either.
    const auto abandoned = out->finals(first);
    ASSERT_EQ(abandoned.size(), 1);
    EXPECT_EQ(abandoned[0].kind, 2);
    EXPECT_EQ(abandoned[0].progress, 100.0f);
    EXPECT_TRUE(abandoned[0].types.isEmpty());
    EXPECT_TRUE(abandoned[0].waveform.isEmpty());
    // Only the second track's results were sent.
    ASSERT_EQ(out->bpm.size(), 1);
    EXPECT_EQ(out->bpm[0].path, second);
    ASSERT_EQ(out->finals(second).size(), 1);
    EXPECT_EQ(out->finals(second)[0].types, allKinds());
}

// The library lets a track be asked for again as soon as its results are out. A request made
// then, from the very message that carries them, is analysed again: by the same worker once
// its pass is over, or by another worker started at that moment.
TEST_F(AnalysisPassTest, ATrackAskedForAgainFromItsResultsIsAnalysedAgain)
{
    const QString path = file("again.wav");
    ASSERT_TRUE(writeWav(path, tone(3 * kBlock), {44100, 2, WavFormat::Float32}));
    for (const bool otherWorker : {false, true}) {
        SCOPED_TRACE(otherWorker ? "another worker takes it" : "the same worker takes it");
        dj::audio::BassDetectBPMThread other;
        other.setKitFactory(kits);
        std::atomic<int> otherFinished {0};
        // The handler runs directly on the other worker's thread, since this thread blocks in
        // wait() and delivers no queued events. That is also why the counter is atomic.
        QObject::connect(
            &other, &dj::audio::BassDetectBPMThread::analyze_message, &other,
            [&](dj::AUDIOEnum, int, QVariant v) {
                if (v.value<dj::AudioAnalyzeData>().kind == 2)
                    ++otherFinished;
            },
            Qt::DirectConnection);
        bool askedAgain = false;
        PassOutput* out = collect([&](const dj::AudioAnalyzeData& m) {
            if (m.kind != 2 || askedAgain)
                return;
            // Set before the new request is made, so that the closing message of the second pass
            // does not ask for a third.
            askedAgain = true;
            worker->UpdateTracksToAnalyze(entry(path, allKinds()));
            if (otherWorker) {
                other.start();
                // Holds the first worker inside its closing message until the other one is done.
                // The path must therefore have left the in-progress set before that message is
                // sent, or the other worker would drop the request as a duplicate and the total
                // would be 1.
                other.wait(20000);
            }
        });
        worker->UpdateTracksToAnalyze(entry(path, allKinds()));
        worker->start();
        ASSERT_TRUE(worker->wait(20000));
        EXPECT_TRUE(askedAgain);
        // With one worker both passes are in its own list; with two, each worker contributes one.
        const int passes = int(out->finals(path).size()) + otherFinished.load();
        EXPECT_EQ(passes, 2);
        for (const auto& final : out->finals(path))
            EXPECT_EQ(final.kind, 2);
        EXPECT_FALSE(dj::audio::BassDetectBPMThread::hasQueuedTracks());
        EXPECT_TRUE(dj::audio::BassDetectBPMThread::params().inProgress.isEmpty());
        // The handlers refer to variables of this round, so they are cut off before the next round
        // connects its own to the same worker.
        QObject::disconnect(worker.get(), nullptr, worker.get(), nullptr);
    }
}
