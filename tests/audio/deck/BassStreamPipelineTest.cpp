// The deck mixer's life cycle, its input chain, the sampler clock, the per-deck settings,
// the listening report and the full state report.
#include "DeckFixture.h"
#include "audio/deck/BassStream.h"
#include "audio/engine/TempoClock.h"
#include "core/AUDIOEnum.h"
#include "core/global_settings.h"
#include "core/settings_manager.h"
#include "platform/bass/bass.h"
#include "platform/bass/bassmix.h"

#include <QSignalSpy>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <cmath>
#include <memory>
#include <vector>

using namespace dj::audio;

namespace quvara::deck::test {
namespace {

// A ring buffer that only counts what the deck asks of it.
class FakeRing : public IRecordingCircularBuffer
{
public:
    using IRecordingCircularBuffer::IRecordingCircularBuffer;
    void setBufferSize(int mb) override { sizeMb = mb; }
    int getBufferSizeInMB() const override { return sizeMb; }
    void resetBuffer() override { ++resets; }
    // The audio itself is dropped; the byte total is enough to tell whether the deck passed its
    // input on.
    void queueRecordingBuffer(const char*, int64_t bytes) override { queuedBytes += bytes; }
    bool isRecording() const override { return recording; }
    void setRecording(bool on) override { recording = on; }
    // The reading side is stubbed out: lengths, positions and reads give 0, and seeking is
    // refused.
    int64_t getPseudoLength() override { return 0; }
    int64_t getPseudoPosition() override { return 0; }
    bool setPseudoPosition(int64_t) override { return false; }
    int64_t getPseudoPlaybackPosition(double) override { return 0; }
    int getRecordingBuffer(char*, int64_t) override { return 0; }
    int64_t getFastBuffer(char*, int64_t, int64_t) override { return 0; }
    int64_t getDataAvailableUntilTheEndOfBuffer() override { return 0; }

    int sizeMb = 0;
    int resets = 0;
    // Atomic, so the test can read the total and set the flag even when the deck's audio runs on
    // another thread.
    std::atomic<qsizetype> queuedBytes {0};
    std::atomic<bool> recording {false};
};

// Returns argument 2 of the matching reports in the order they were sent. A negative channel, the
// default, matches reports from any channel.
QList<QVariant> valuesOf(const QSignalSpy& spy, dj::AUDIOEnum property, int channel = -1)
{
    QList<QVariant> values;
    for (const auto& args : spy)
        if (args.at(0).value<dj::AUDIOEnum>() == property && (channel < 0 || args.at(1).toInt() == channel))
            values << args.at(2);
    return values;
}

QString setting(dj::SettingsCategory_enum category, const QString& key)
{
    return dj::settings_manager::instance()->get_property(category, key);
}

void setSetting(dj::SettingsCategory_enum category, const QString& key, const QString& value)
{
    dj::settings_manager::instance()->set_property(category, key, value);
}

class BassStreamPipelineTest : public DeckTest
{
protected:
    void SetUp() override
    {
        DeckTest::SetUp();
        m_clock.setSampleRate(kRate);
    }
    // The factory is static and outlives the test. One test installs a lambda that captures its
    // locals by reference, so it must not stay behind for a later test to call.
    void TearDown() override { IRecordingCircularBuffer::setFactory({}); }

    // The deck gets plain pointers to the clock and the library. Both are members of the fixture,
    // so they outlive a deck held in a local of the test body.
    std::unique_ptr<BassStream> makeDeck(int number = 1)
    {
        auto deck = std::make_unique<BassStream>(number, &m_clock, m_noRamp);
        deck->setTrackLibrary(&m_library);
        return deck;
    }

    dj::TempoClock m_clock;
    TestLibrary m_library;
};

TEST_F(BassStreamPipelineTest, CloseTearsDownOnlyWhatWasBuilt)
{
    auto deck = makeDeck(2);
    QSignalSpy spy(deck.get(), &BassStream::stream_property_changed);
    deck->closeDeckMixer(); // never built: nothing happens
    EXPECT_TRUE(valuesOf(spy, dj::AUDIO_DECK_CLOSED).isEmpty());

    ASSERT_TRUE(deck->init(kRate));
    EXPECT_NE(deck->deckMixer(), 0u);
    EXPECT_NE(deck->inputMixer(), 0u);
    // The input mixer must be plugged into the deck mixer, otherwise nothing fed to the input
    // would reach the deck's output.
    EXPECT_EQ(BASS_Mixer_ChannelGetMixer(deck->inputMixer()), deck->deckMixer());
    deck->closeDeckMixer();
    EXPECT_EQ(deck->deckMixer(), 0u);
    EXPECT_EQ(deck->inputMixer(), 0u);
    // The close is reported on the deck number times 100000, so deck 2 uses channel 200000 and
    // sends the same number as the value. One entry in the list also proves that the earlier
    // close, before init, stayed silent.
    EXPECT_EQ(valuesOf(spy, dj::AUDIO_DECK_CLOSED, 200000), (QList<QVariant> {200000}));
}

TEST_F(BassStreamPipelineTest, TimersMoveWithTheDeckToTheEngineThread)
{
    auto deck = makeDeck();
    QThread engine;
    engine.start();
    deck->moveToThread(&engine);
    // Moving a QObject takes its children along, so a timer has to be a child of the deck to
    // follow it. findChildren sees children alone, and the check for an empty list keeps the loop
    // from passing without testing anything.
    const QList<QTimer*> timers = deck->findChildren<QTimer*>();
    EXPECT_FALSE(timers.isEmpty());
    for (const QTimer* timer : timers)
        EXPECT_EQ(timer->thread(), &engine);
    QThread* home = QThread::currentThread();
    // A QObject can be moved away only from the thread it lives in, so the move back has to run on
    // the engine thread. The blocking call makes sure it has finished before that thread is
    // stopped, and the deck is then destroyed on the test's own thread.
    QMetaObject::invokeMethod(
        deck.get(), [&] { deck->moveToThread(home); }, Qt::BlockingQueuedConnection);
    engine.quit();
    // Destroying a QThread that is still running is fatal, so the test waits for it to end.
    engine.wait();
}

TEST_F(BassStreamPipelineTest, InputChainFollowsTheDirectModeSetting)
{
    // A tone on the deck's input.
    const auto feedInput = [&](BassStream& deck) {
        // A push stream lets the test supply the samples itself. The input gets 8192 stereo frames
        // and the mixer is asked for 4096, so the tone does not run out during the pull.
        const HSTREAM input
            = BASS_StreamCreate(kRate, 2, BASS_STREAM_DECODE | BASS_SAMPLE_FLOAT, STREAMPROC_PUSH, nullptr);
        std::vector<float> tone(8192 * 2);
        for (size_t i = 0; i < tone.size(); ++i)
            tone[i] = float(0.5 * std::sin(double(i / 2) * 0.05));
        BASS_StreamPutData(input, tone.data(), DWORD(tone.size() * 4));
        EXPECT_TRUE(BASS_Mixer_StreamAddChannel(deck.inputMixer(), input, 0));
        std::vector<float> out(4096 * 2);
        BASS_ChannelGetData(deck.deckMixer(), out.data(), DWORD(out.size() * 4));
        // Freeing the stream also takes it out of the mixer, so no input is left behind on the
        // deck.
        BASS_StreamFree(input);
        float peak = 0;
        for (float s : out)
            peak = std::max(peak, std::fabs(s));
        return peak;
    };
    struct Case
    {
        bool directMode;
        bool recorder;
        bool recording;
        bool heard;
    };
    // The tone is heard in the deck mix in the first case, where direct mode is off. With direct
    // mode on it stays out of the mix, whether a recorder is present or not and whether it is
    // recording or not.
    for (const Case c : {Case {false, true, true, true}, Case {true, false, false, false},
             Case {true, true, false, false}, Case {true, true, true, false}}) {
        SCOPED_TRACE(testing::Message() << c.directMode << c.recorder << c.recording);
        // The setting has to be in place before init, which is where the deck builds its input
        // chain.
        dj::global_settings.record.update([&](dj::cfg_record& r) {
            r.directMode = c.directMode;
            r.bufferSizeMb = 64;
        });
        FakeRing* ring = nullptr;
        // Clears the factory of the previous round, whose lambda refers to variables of that
        // round. Cases without a recorder then really run without one.
        IRecordingCircularBuffer::setFactory({});
        if (c.recorder) {
            IRecordingCircularBuffer::setFactory([&](const QString& name, auto, void*, QObject* parent) {
                EXPECT_EQ(name, "CircularRecordingDeck1");
                ring = new FakeRing(parent);
                // Set inside the factory so that the deck already finds the right state when it
                // reports recording during init.
                ring->recording = c.recording;
                return ring;
            });
        }
        auto deck = makeDeck();
        QSignalSpy spy(deck.get(), &BassStream::stream_property_changed);
        ASSERT_TRUE(deck->init(kRate));
        // The chain needs both direct mode and a recorder. The pointer to the ring is used under
        // this condition alone, since it may still be null otherwise.
        const bool chain = c.directMode && c.recorder;
        EXPECT_EQ(deck->recordingBuffer() != nullptr, chain);
        EXPECT_EQ(deck->recordedInputStream() != 0, chain);
        if (chain) {
            EXPECT_EQ(ring->sizeMb, 64);
            EXPECT_GE(ring->resets, 2);
        }
        // There is one recording report in each case, even without a chain. Its value is true only
        // when a chain exists and its buffer is recording.
        EXPECT_EQ(valuesOf(spy, dj::AUDIO_DECK_RECORDING), (QList<QVariant> {chain && c.recording}));
        EXPECT_EQ(valuesOf(spy, dj::AUDIO_PROPERTY_8, 100000), (QList<QVariant> {QString()}));
        const float peak = feedInput(*deck);
        EXPECT_EQ(peak > 0.1f, c.heard);
        if (chain) {
            // An existing chain is not enough for data to be queued: with recording off the byte
            // count has to stay at 0.
            EXPECT_EQ(ring->queuedBytes > 0, c.recording);
        }
    }
    // The settings are global to the process, so the defaults are restored for the tests that
    // follow.
    dj::global_settings.record.update([](dj::cfg_record& r) { r = dj::cfg_record {}; });
}

TEST_F(BassStreamPipelineTest, ZoomLevelSteps)
{
    auto deck = makeDeck();
    QSignalSpy spy(deck.get(), &BassStream::stream_property_changed);
    using dj::control_value;
    struct Case
    {
        control_value value;
        int before;
        int after;
    };
    // A set value is scaled from 0..32766 to eight steps and held within 0..7: half of the range
    // gives 4, the full range would give 8 and ends at 7, and -100 ends at 0. Increment and
    // decrement stop at the ends, reset returns to 3, and text changes nothing. The rows form a
    // chain, each starting at the level the one before it left, so they can't be reordered freely.
    const Case cases[] = {
        {control_value::set(32766), 3, 7},
        {control_value(dj::CONTROL_INCREMENT, 1), 7, 7},
        {control_value::set(-100), 7, 0},
        {control_value(dj::CONTROL_DECREMENT, 1), 0, 0},
        {control_value(dj::CONTROL_INCREMENT, 1), 0, 1},
        {control_value::set(32766 * 0.5), 1, 4},
        {control_value(dj::CONTROL_RESET), 4, 3},
        {control_value::string("x"), 3, 3},
    };
    EXPECT_EQ(deck->waveformZoomLevel(), 3);
    for (const Case& c : cases) {
        SCOPED_TRACE(dj::get_string_value_by_value(c.value).toStdString());
        ASSERT_EQ(deck->waveformZoomLevel(), c.before);
        spy.clear();
        deck->setWaveformZoomLevel(c.value);
        EXPECT_EQ(deck->waveformZoomLevel(), c.after);
        const QList<QVariant> reports = valuesOf(spy, dj::AUDIO_WAVEFORM_ZOOM_LEVEL);
        // A call that leaves the level as it was must not send a report, such as an increment at
        // 7.
        ASSERT_EQ(reports.size(), c.before == c.after ? 0 : 1);
        if (!reports.isEmpty()) {
            const auto z = reports.first().value<dj::AUDIOWaveformZoomLevel>();
            EXPECT_EQ(z.level, c.after);
            // The value for the interface is the lower edge of the step: level 4 gives 4 * 0.125 *
            // 32766 = 16383.
            EXPECT_DOUBLE_EQ(z.uiValue, c.after * 0.125 * 32766);
        }
    }
    spy.clear();
    // An explicit request reports even though nothing changed. The chain above ended at level 3,
    // which is the level this scale belongs to.
    deck->sendWaveformZoomLevel();
    EXPECT_DOUBLE_EQ(
        valuesOf(spy, dj::AUDIO_WAVEFORM_ZOOM_LEVEL).first().value<dj::AUDIOWaveformZoomLevel>().scale, 0.00420131);
}

TEST_F(BassStreamPipelineTest, ZoomLevelAndGainPersistPerDeck)
{
    struct Stored
    {
        QString text;
        int level;
    };
    // The setting holds 4 minus the level, so "1" gives 3 and "0" gives 4. The text "6" is still
    // accepted and gives 2, while "-2", "9" and "abc" fall back to the default of 3.
    for (const Stored& s :
        {Stored {"1", 3}, Stored {"6", 2}, Stored {"-2", 3}, Stored {"9", 3}, Stored {"0", 4}, Stored {"abc", 3}}) {
        SCOPED_TRACE(s.text.toStdString());
        setSetting(dj::SETTINGS_GENERAL, "zoom_level1", s.text);
        EXPECT_EQ(makeDeck()->waveformZoomLevel(), s.level);
    }
    for (int level = 0; level <= 7; ++level) {
        SCOPED_TRACE(level);
        {
            auto deck = makeDeck();
            // The inverse of the scaling in the deck: level 5 is sent as 5 / 8 * 32766 = 20478.75.
            deck->setWaveformZoomLevel(dj::control_value::set(level / 8.0 * 32766));
            ASSERT_EQ(deck->waveformZoomLevel(), level);
        }
        EXPECT_EQ(setting(dj::SETTINGS_GENERAL, "zoom_level1"), QString::number(4 - level));
        // Levels 0 to 4 are stored as 4 to 0 and come back. Levels 5 to 7 are stored as -1 to -3,
        // and a new deck answers these with the default of 3.
        EXPECT_EQ(makeDeck()->waveformZoomLevel(), level <= 4 ? level : 3);
    }

    // The gain comes back with the mixer; text that is not a number leaves the default.
    {
        auto deck = makeDeck(3);
        ASSERT_TRUE(deck->init(kRate));
        deck->setGain(4.5f);
        deck->closeDeckMixer();
        EXPECT_EQ(setting(dj::SETTINGS_AUDIO, "gain-deck3"), "4.5");
        // The same deck object is opened again, so the gain has to survive closing and rebuilding
        // the mixer.
        ASSERT_TRUE(deck->init(kRate));
        EXPECT_FLOAT_EQ(deck->getGain(), 4.5f);
        // No close follows here: the deck goes out of scope with the gain set, and the check after
        // the block shows that its destruction stores the value too.
        deck->setGain(-7.25f);
    }
    EXPECT_EQ(setting(dj::SETTINGS_AUDIO, "gain-deck3"), "-7.25");
    setSetting(dj::SETTINGS_AUDIO, "gain-deck3", "loud");
    auto deck = makeDeck(3);
    ASSERT_TRUE(deck->init(kRate));
    EXPECT_FLOAT_EQ(deck->getGain(), 0.0f);
}

TEST_F(BassStreamPipelineTest, SamplerClockParksThreeQuartersOfABeatIn)
{
    auto deck = makeDeck();
    ASSERT_TRUE(deck->init(kRate));
    bool opened = false;
    deck->OpenStream(writeTrack("t.wav", kRate, 2, rampSample), [&](bool ok) { opened = ok; });
    ASSERT_TRUE(opened);
    // Calls the DSP callback directly with a byte count and no buffer, so the clock can be stepped
    // without rendering audio. A block of 4096 bytes is 512 stereo float frames.
    const auto block = [&](unsigned bytes) { BassStream::SamplerTempoClockDSP(0, 0, nullptr, bytes, deck.get()); };

    // Track mode: the clock does not run.
    block(4096);
    EXPECT_EQ(deck->samplerStepCounter(), 0);
    EXPECT_EQ(deck->samplerBeatPhase(), 0.0);

    deck->setDeckMode(1);
    EXPECT_DOUBLE_EQ(deck->getBPM(), 120.0);
    block(4096);
    EXPECT_EQ(deck->samplerStepCounter(), 127);
    // At 120 BPM a beat lasts 22050 frames. The clock stops one frame short of three quarters of a
    // beat, in the last quarter before the counter would go from 127 to 128.
    EXPECT_NEAR(deck->samplerBeatPhase(), 0.75 - 1.0 / 22050.0, 1e-12);
    block(4096); // still parked
    EXPECT_NEAR(deck->samplerBeatPhase(), 0.75 - 1.0 / 22050.0, 1e-12);

    // The clock runs (another deck plays) and the deck follows it: it moves on from there.
    m_clock.setRunning(true);
    // With the clock running and the deck synced to it, the next block is no longer held at the
    // parking point.
    deck->setSyncEnabled(true);
    block(4096);
    const double step = 44100.0; // bytes in a quarter beat
    // The first 8 bytes, one stereo float frame, bring the clock from its parking point to exactly
    // 0.75. The remaining 4088 bytes add 4088 / 44100 * 0.25, about 0.0232, and crossing the mark
    // takes the counter to 128.
    EXPECT_NEAR(deck->samplerBeatPhase(), 0.75 + (4096.0 - 8.0) / step * 0.25, 1e-12);
    EXPECT_EQ(deck->samplerStepCounter(), 128);
    double previous = deck->samplerBeatPhase();
    for (int i = 0; i < 40; ++i) {
        block(4096);
        // Adding 1 before fmod handles the wrap at the end of a beat: from 0.99 to 0.01 the
        // difference is -0.98, which becomes 0.02.
        const double advance = std::fmod(deck->samplerBeatPhase() - previous + 1.0, 1.0);
        EXPECT_NEAR(advance, 4096.0 / step * 0.25, 1e-9);
        previous = deck->samplerBeatPhase();
    }
    m_clock.setRunning(false);
}

TEST_F(BassStreamPipelineTest, ListeningReportComesOnceAfterThirtySecondsOfPlay)
{
    constexpr int kTrackRate = 8000; // keeps the pull short
    m_noRamp = {1}; // starts and stops without ramps, so a pause is silent at once
    auto deck = makeDeck();
    ASSERT_TRUE(deck->init(kRate));
    bool opened = false;
    // The pulls below add up to about 73 seconds, so a track of 75 seconds can't run out before
    // the last check.
    const QString path = writeTrack("long.wav", 75 * kTrackRate, 2, rampSample, kTrackRate);
    deck->OpenStream(path, [&](bool ok) { opened = ok; });
    ASSERT_TRUE(opened);
    QSignalSpy spy(deck.get(), &BassStream::stream_property_changed);
    std::vector<char> buffer(8192);
    const auto pull = [&](double seconds) {
        // A second is 8000 frames of 8 bytes, and a buffer holds 1024 frames or 0.128 seconds.
        // Rounding down makes a pull slightly short: 10 seconds become 78 blocks, or 9.984
        // seconds.
        const int blocks = int(seconds * kTrackRate * 8 / double(buffer.size()));
        for (int i = 0; i < blocks; ++i) {
            // The test pulls far faster than real time, so it waits for the decoder before each
            // block instead of overtaking it.
            waitDecoded(deck->playBuffer());
            BassStream::TrackFileStreamProc(deck->trackStream(), buffer.data(), unsigned(buffer.size()), deck.get());
        }
    };
    const auto reports = [&] {
        QTest::qWait(50); // the deck hands the report over on its own thread
        return valuesOf(spy, dj::AUDIO_PROPERTY_84);
    };

    pull(10); // loaded but not started: nothing counts
    ASSERT_TRUE(deck->play());
    pull(20);
    ASSERT_TRUE(deck->pause());
    pull(20); // paused: nothing counts
    EXPECT_TRUE(reports().isEmpty());
    ASSERT_TRUE(deck->play());
    // Play time adds up across the pause: 19.968 + 8.96 = 28.928 seconds, still under 30. The next
    // pull adds 1.92 and crosses the limit at 30.848.
    pull(9);
    EXPECT_TRUE(reports().isEmpty());
    pull(2);
    EXPECT_EQ(reports(), (QList<QVariant> {path}));
    pull(12);
    // Another 12 seconds of the same track must not bring a second report.
    EXPECT_EQ(reports().size(), 1);
}

TEST_F(BassStreamPipelineTest, FullStateReportOfAnEmptyDeck)
{
    auto deck = makeDeck();
    ASSERT_TRUE(deck->init(kRate));
    QSignalSpy spy(deck.get(), &BassStream::stream_property_changed);
    deck->sendProperties();
    // Gathers property numbers in the order sent, from channels 0 and 1. Repeats are kept on
    // purpose, as 90, 100 and 129 each occur twice in the expected list, so moving, adding or
    // dropping a report breaks the comparison.
    QList<int> order;
    for (const auto& args : spy)
        if ((args.at(1).toInt() == 1 || args.at(1).toInt() == 0)
            && args.at(0).value<dj::AUDIOEnum>() != dj::AUDIO_PROPERTY_39) // the banks' own slot reports
            order << int(args.at(0).value<dj::AUDIOEnum>());
    // No length and no play state without a track; everything else in its order.
    const QList<int> expected = {13, 27, 28, 29, 30, 31, 32, 33, 20, 21, 24, 83, 113, 99, 100, 123, 128, 114, 26, 46,
        103, 90, 90, 22, 35, 19, 91, 115, 86, 129, 130, 131, 89, 136, 101, 142, 129, 143, 144, 105, 40, 100};
    EXPECT_EQ(order, expected);
    EXPECT_EQ(valuesOf(spy, dj::AUDIO_EFFECT_BANK, 0).size(), 1);
    // Even without a track the info report carries a tempo, 90 BPM, rather than 0.
    EXPECT_EQ(valuesOf(spy, dj::AUDIO_TRACK_INFO).first().value<dj::AudioMediaInfo>().bpm, 90.0f);
}

} // namespace
} // namespace quvara::deck::test
