/*
 * Tests a single deck from opening a track to the synced start, with the mixer pulled by hand
 * instead of by an output device. The fixture connects clock and track library before init, and
 * each test then opens its own file and watches the completion callback and the signals. Gain is
 * judged by rendered samples, while transport is judged by reported play states and the proxy's
 * position. The synced start is counted down by calling the mixer callback directly with chosen
 * block lengths, so its timing is exact.
 */
#include "audio/deck/BassStream.h"

#include "DeckFixture.h"
#include "audio/engine/TempoClock.h"
#include "core/AUDIOEnum.h"
#include "platform/bass/bass.h"
#include "support/AudioFileFixture.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTest>
#include <cmath>
#include <vector>

using namespace dj::audio;

namespace quvara::deck::test {
namespace {

class BassStreamTest : public DeckTest
{
protected:
    void SetUp() override
    {
        DeckTest::SetUp();
        m_clock.setSampleRate(kRate);
        m_deck.setTrackLibrary(&m_library);
        ASSERT_TRUE(m_deck.init(kRate));
    }

    static QList<int> played(const QSignalSpy& spy, dj::AUDIOEnum property) { return propertyValues(spy, property); }

    std::vector<float> mix(int frames) { return mixDeck(m_deck, frames); }

    // The deck is handed pointers to the clock and the library, so both are declared ahead of it:
    // members are destroyed in reverse order, and the deck goes first.
    dj::TempoClock m_clock;
    TestLibrary m_library;
    BassStream m_deck {1, &m_clock, m_noRamp};
};

TEST_F(BassStreamTest, GainSnapsNearZeroAndSilencesAtTheFloor)
{
    // A constant input turns the output level into a direct reading of the gain.
    const QString path = writeTrack("dc.wav", 3 * kRate, 2, [](int64_t, int) { return 0.5f; });
    bool opened = false;
    m_deck.OpenStream(path, [&](bool ok) { opened = ok; });
    ASSERT_TRUE(opened);
    ASSERT_TRUE(m_deck.play());

    struct Case
    {
        float request;
        float stored;
        float level; // steady output for an input of 0.5
    };
    // -1.5 dB snaps to 0 while 0.3 dB is kept, and -120 is held at -96, where the output is
    // silent. 6 dB gives 0.5 * 10^0.3, about 0.998.
    for (const Case& c : {Case {-1.5f, 0.0f, 0.5f}, Case {0.3f, 0.3f, float(0.5 * std::pow(10.0, 0.3 / 20.0))},
             Case {-96.0f, -96.0f, 0.0f}, Case {-120.0f, -96.0f, 0.0f},
             Case {6.0f, 6.0f, float(0.5 * std::pow(10.0, 0.3))}}) {
        SCOPED_TRACE(c.request);
        m_deck.setGain(c.request);
        EXPECT_FLOAT_EQ(m_deck.getGain(), c.stored);
        const std::vector<float> out = mix(8192); // the 5 ms smoothing settles well inside this
        // Samples are interleaved stereo, so the one before the last is the left channel of the
        // final frame.
        EXPECT_NEAR(out[out.size() - 2], c.level, 1e-4);
    }
}

// A FLAC cut short (a copy that stopped) states its whole length in its header: the deck
// shows the length the file holds, so its clock ends where the sound does.
TEST_F(BassStreamTest, ACutFlacShowsTheLengthItHolds)
{
    if (!quvara::test::canEncode(quvara::test::AudioFileKind::Flac))
        GTEST_SKIP() << "no FLAC encoder in this FFmpeg build";
    const QString path = QDir::home().filePath("cut.flac");
    ASSERT_TRUE(quvara::test::writeAudioFile(path, quvara::test::AudioFileKind::Flac, 10.0));
    QFile file(path);
    // Keeps two fifths of the bytes, which is roughly 4 s of the 10; the bounds leave room because
    // compressed size does not follow time exactly.
    ASSERT_TRUE(file.resize(file.size() * 2 / 5));
    bool opened = false;
    m_deck.OpenStream(path, [&](bool ok) { opened = ok; });
    ASSERT_TRUE(opened);
    const double shown = m_deck.getCurrentLength();
    std::printf("cut FLAC of 10 s on a deck: %.2f s shown (bound 2-6 s)\n", shown);
    EXPECT_GT(shown, 2.0);
    EXPECT_LT(shown, 6.0);
}

TEST_F(BassStreamTest, OpeningCallsTheCompletionOnceOnEveryPath)
{
    const QString path = writeTrack("t.wav", kRate, 2, rampSample);
    QSignalSpy errors(&m_deck, &BassStream::stream_error);
    struct Case
    {
        QString path;
        bool expected;
        // A running total, as the spy is not cleared between cases.
        int errorsAfter;
    };
    const QString junk = QDir::home().filePath("junk.wav");
    QFile f(junk);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("nothing");
    f.close();
    // The good file is opened again at the end to show that three failures in a row leave the deck
    // usable.
    for (const Case& c : {Case {path, true, 0}, Case {"BEATPORT://not-a-number", false, 1},
             Case {"SOUNDCLOUD://123", false, 2}, Case {junk, false, 3}, Case {path, true, 3}}) {
        SCOPED_TRACE(c.path.toStdString());
        QList<bool> calls;
        m_deck.OpenStream(c.path, [&](bool ok) { calls << ok; });
        // Comparing a list catches a completion that is called twice as well as one that never
        // comes.
        EXPECT_EQ(calls, QList<bool> {c.expected});
        EXPECT_EQ(errors.size(), c.errorsAfter);
    }
    const auto last = errors.at(2).at(2).value<dj::UIDJError>();
    EXPECT_EQ(last.code, dj::DJERROR_NOTICE);
    // The message carries the file's name without its folder.
    EXPECT_EQ(last.text, "junk.wav: Unsupported file format.");
    EXPECT_EQ(last.priority, 95);

    // The same path again is not reloaded.
    const unsigned channel = m_deck.playBuffer().decodeChannel();
    QList<bool> again;
    m_deck.OpenStream(path, [&](bool ok) { again << ok; });
    EXPECT_EQ(again, QList<bool> {true});
    // An unchanged decode channel shows that the stream was not opened anew, although the
    // completion was still called with true.
    EXPECT_EQ(m_deck.playBuffer().decodeChannel(), channel);
}

TEST_F(BassStreamTest, ReportsOfAnEmptyDeckAndWithoutHeadphones)
{
    EXPECT_EQ(m_deck.headphoneStream(), 0u);
    QSignalSpy spy(&m_deck, &BassStream::stream_property_changed);
    m_deck.sendProperties();
    // An empty deck leaves out what belongs to a track or to playing, but still reports its own
    // gain and volume once each.
    EXPECT_TRUE(played(spy, dj::AUDIO_PROPERTY_1).isEmpty());
    EXPECT_TRUE(played(spy, dj::AUDIO_PLAY_STATE).isEmpty());
    EXPECT_EQ(played(spy, dj::AUDIO_GAIN).size(), 1);
    EXPECT_EQ(played(spy, dj::AUDIO_DECK_VOLUME).size(), 1);
    EXPECT_FALSE(m_deck.play());
    EXPECT_FALSE(m_deck.pause());
    EXPECT_FALSE(m_deck.stop());
}

TEST_F(BassStreamTest, TransportStatesAndSyncedStart)
{
    bool opened = false;
    m_deck.OpenStream(writeTrack("beats.wav", 10 * kRate, 2, rampSample), [&](bool ok) { opened = ok; });
    ASSERT_TRUE(opened);
    QSignalSpy spy(&m_deck, &BassStream::stream_property_changed);
    ASSERT_TRUE(m_deck.play());
    ASSERT_TRUE(m_deck.pause());
    spy.clear();
    ASSERT_TRUE(m_deck.stop());
    EXPECT_EQ(played(spy, dj::AUDIO_PLAY_STATE), (QList<int> {1, 2}));

    // Deck at beat phase 0.3, master at 0.1, 120 BPM: the start waits 0.2 beats.
    m_clock.setBPM(120.0);
    m_clock.setRunning(true); // some other deck plays
    const double phase = m_clock.getBeatProgress();
    // Moves the clock forward to phase 0.1. The target is written as 1.1 so that the step cannot
    // be negative: from phase 0.4 it is 0.7 beats, 15435 frames of the 22050 in a beat.
    m_clock.incrementSamplePosition(int(std::llround(std::fmod(1.1 - phase, 1.0) * 22050.0)));
    ASSERT_NEAR(m_clock.getBeatProgress(), 0.1, 1e-9);
    // 0.3 of a beat is 0.3 * 22050 = 6615 frames.
    m_deck.proxy().setPosition(6615, false);
    ASSERT_NEAR(m_deck.getBeatProgress(), 0.3, 1e-9);
    m_deck.setSyncEnabled(true);
    ASSERT_TRUE(m_deck.play(true, false, false));
    // The deck is 0.2 beats ahead of the master, and 0.2 * 22050 = 4410 frames.
    EXPECT_EQ(m_deck.pendingSyncedStart(), 4410);
    EXPECT_FALSE(m_deck.proxy().isPlaying());
    // The output blocks count it down; the block that ends it starts the deck.
    BassStream::EventTriggerDSP(0, 0, nullptr, 4000 * 8, &m_deck);
    EXPECT_EQ(m_deck.pendingSyncedStart(), 410);
    EXPECT_FALSE(m_deck.proxy().isPlaying());
    BassStream::EventTriggerDSP(0, 0, nullptr, 512 * 8, &m_deck);
    // 512 frames reach past the 410 that were left; -1 means that no start is waiting.
    EXPECT_EQ(m_deck.pendingSyncedStart(), -1);
    EXPECT_TRUE(m_deck.proxy().isPlaying());
    spy.clear();
    // The start from the mixing thread is reported on the deck's thread.
    for (int i = 0; i < 100 && played(spy, dj::AUDIO_PLAY_STATE).isEmpty(); ++i)
        QTest::qWait(10);
    EXPECT_EQ(played(spy, dj::AUDIO_PLAY_STATE), (QList<int> {0}));

    // An immediate synced start does not wait.
    ASSERT_TRUE(m_deck.pause());
    ASSERT_TRUE(m_deck.play(true, false, true));
    EXPECT_TRUE(m_deck.proxy().isPlaying());
}

} // namespace
} // namespace quvara::deck::test
