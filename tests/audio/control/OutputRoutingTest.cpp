// Every routing the audio page can store, opened by the engine on running device clocks with
// two decks playing, and each changed for the next while they play: the outputs keep
// rendering, the decks keep playing, the master is silent for at most a device period at the
// change, and the engine keeps answering. A new buffer size re-opens the cards: a longer gap.
#include "../engine/EngineTestSupport.h"
#include "EngineFixture.h"
#include "EngineReports.h"
#include "audio/deck/BassStream.h"
#include "core/global_settings.h"
#include "platform/bass/bass_ext.h"
#include "support/ChildTest.h"
#include "support/WavFixture.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QThread>
#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <initializer_list>
#include <map>

using namespace dj;
using UA = dj::UIActionEnum;
using namespace dj::audio;
using namespace quvara::control::test;
namespace et = quvara::engine::test;

namespace {

// The child's null outputs: 1 and 3 stereo, 2 with four channels.
constexpr const char* kDevices = "outputs:3,inputs:1,channels:2/4/2,silent";
constexpr int kChannels[] = {0, 2, 4, 2};
// The null cards' period at the default buffer size.
constexpr int64_t kPeriodFrames = 44100 / 200;

// What one null output played, written by its clock thread through the layer's tap.
struct Capture
{
    static constexpr int64_t kFrames = 48000 * 120;
    std::vector<float> samples = std::vector<float>(size_t(kFrames) * 4, 0.0f);
    std::atomic<int64_t> frames {0};
    int channels = 2;

    static void tap(DWORD, const float* buffer, DWORD count, void* user)
    {
        auto* self = static_cast<Capture*>(user);
        const int64_t at = self->frames.load(std::memory_order_relaxed);
        const int64_t n = std::min<int64_t>(count, kFrames - at);
        if (n > 0)
            std::copy(buffer, buffer + n * self->channels, self->samples.begin() + at * self->channels);
        self->frames.store(at + std::max<int64_t>(n, 0), std::memory_order_release);
    }
    // RMS of channel pair (first, first + 1) over frames [from, to).
    double rms(int first, int64_t from, int64_t to) const
    {
        double sum = 0.0;
        for (int64_t f = from; f < to; ++f)
            for (int c = first; c < first + 2; ++c) {
                const double x = samples[size_t(f * channels + c)];
                sum += x * x;
            }
        return to > from ? std::sqrt(sum / double(2 * (to - from))) : 0.0;
    }
    bool quiet(int64_t frame, int first) const
    {
        return std::abs(samples[size_t(frame * channels + first)]) < 1e-6f
            && std::abs(samples[size_t(frame * channels + first + 1)]) < 1e-6f;
    }
    // The longest run of frames in [from, to) silent on every pair (first, first + 1) of
    // `firsts`: with the old and the new master's pairs, the gap of a move on one card.
    int64_t longestSilence(std::initializer_list<int> firsts, int64_t from, int64_t to) const
    {
        int64_t longest = 0;
        int64_t run = 0;
        for (int64_t f = from; f < to; ++f) {
            const bool silent = std::all_of(firsts.begin(), firsts.end(), [&](int first) { return quiet(f, first); });
            run = silent ? run + 1 : 0;
            longest = std::max(longest, run);
        }
        return longest;
    }
    int64_t longestSilence(int first, int64_t from, int64_t to) const { return longestSilence({first}, from, to); }
    // The first frame in [from, to) with sound on (first, first + 1), or `to`.
    int64_t firstSound(int first, int64_t from, int64_t to) const
    {
        for (int64_t f = from; f < to; ++f)
            if (!quiet(f, first))
                return f;
        return to;
    }
};

struct Row
{
    AudioElementType type;
    int output;
    int channel;
    bool mono = false;
};

struct Routing
{
    const char* name;
    std::vector<Row> rows;
};

// The routings a person can store on the audio page with these cards.
const std::vector<Routing> kRoutings = {
    {"master alone", {{AUDIO_ELEMENT_MASTER, 1, 0}}},
    {"headphones on the master's outputs", {{AUDIO_ELEMENT_MASTER, 1, 0}, {AUDIO_ELEMENT_HEADPHONES, 1, 0}}},
    {"headphones first, on the master's outputs", {{AUDIO_ELEMENT_HEADPHONES, 1, 0}, {AUDIO_ELEMENT_MASTER, 1, 0}}},
    {"headphones on 3&4 of the master's card", {{AUDIO_ELEMENT_MASTER, 2, 0}, {AUDIO_ELEMENT_HEADPHONES, 2, 2}}},
    {"master and headphones swapped", {{AUDIO_ELEMENT_MASTER, 2, 2}, {AUDIO_ELEMENT_HEADPHONES, 2, 0}}},
    {"headphones on another card", {{AUDIO_ELEMENT_MASTER, 1, 0}, {AUDIO_ELEMENT_HEADPHONES, 3, 0}}},
    {"deck outputs beside the master",
        {{AUDIO_ELEMENT_MASTER, 2, 0}, {AUDIO_ELEMENT_DECK1, 2, 2}, {AUDIO_ELEMENT_HEADPHONES, 3, 0}}},
    {"mono rows on one card",
        {{AUDIO_ELEMENT_MASTER, 2, 0, true}, {AUDIO_ELEMENT_MASTER, 2, 1, true}, {AUDIO_ELEMENT_HEADPHONES, 2, 2, true},
            {AUDIO_ELEMENT_HEADPHONES, 2, 3, true}}},
    {"everything on the master's outputs",
        {{AUDIO_ELEMENT_MASTER, 1, 0}, {AUDIO_ELEMENT_HEADPHONES, 1, 0}, {AUDIO_ELEMENT_DECK1, 1, 0},
            {AUDIO_ELEMENT_DECK2, 1, 0}}},
};

class OutputRoutingTest : public et::OutputTest
{
protected:
    void SetUp() override
    {
        if (!quvara::test::inChildRun())
            return;
        et::OutputTest::SetUp();
        for (int n = 1; n <= 3; ++n) {
            m_devices[n] = nullOutput(n); // one object per card, as the page lists them
            m_captures[n].channels = kChannels[n];
            ASSERT_TRUE(BASS_NullSetTap(DWORD(n), &Capture::tap, &m_captures[n]));
        }
    }
    void TearDown() override
    {
        if (!quvara::test::inChildRun())
            return;
        engine.reset();
        for (int n = 1; n <= 3; ++n)
            BASS_NullSetTap(DWORD(n), nullptr, nullptr);
        et::OutputTest::TearDown();
    }
    // True in the parent once the child, with the four-channel card, has run the test.
    static bool ranInChild()
    {
        if (quvara::test::inChildRun())
            return false;
        const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
        EXPECT_EQ(quvara::test::runTestInChild(QStringLiteral("%1.%2").arg(test->test_suite_name(), test->name()),
                      {{"QUVARA_TEST_NULL_AUDIO", kDevices}}, 600000),
            0)
            << "the child failed or hung";
        return true;
    }

    std::vector<AudioElement> elementsOf(const Routing& routing)
    {
        std::vector<AudioElement> elements;
        for (const Row& row : routing.rows) {
            AudioElement e;
            e.type = row.type;
            e.device = m_devices[row.output];
            e.channel = row.channel;
            e.mono = row.mono;
            e.monoType = row.mono ? 2 : 0;
            elements.push_back(e);
        }
        return elements;
    }
    // The engine's thread runs a queued call within the time: it is not stuck.
    bool engineAnswers(int timeoutMs = 20000)
    {
        std::atomic<bool> answered {false};
        QMetaObject::invokeMethod(engine.get(), [&answered] { answered.store(true); }, Qt::QueuedConnection);
        QElapsedTimer waited;
        waited.start();
        while (!answered.load() && waited.elapsed() < timeoutMs)
            QThread::msleep(5);
        return answered.load();
    }
    // Waits until output n has played `frames` more frames; false when it stalls.
    bool grows(int n, int64_t frames, int timeoutMs = 30000)
    {
        const int64_t until = m_captures[n].frames.load() + frames;
        QElapsedTimer waited;
        waited.start();
        while (m_captures[n].frames.load() < until && waited.elapsed() < timeoutMs)
            QThread::msleep(5);
        return m_captures[n].frames.load() >= until;
    }
    double seconds(int deck)
    {
        return onEngineThread(*engine, [this, deck] {
            ScratcherProxy& proxy = engine->stream(deck)->proxy();
            return proxy.samples2Seconds(proxy.getPosition().second);
        });
    }
    // The master's first output: where the crowd hears the decks.
    static Row masterOf(const Routing& routing)
    {
        for (const Row& row : routing.rows)
            if (row.type == AUDIO_ELEMENT_MASTER)
                return row;
        return routing.rows.front();
    }

    std::unique_ptr<BassControl> engine;
    std::map<int, QSharedPointer<AudioDevice>> m_devices;
    std::array<Capture, 4> m_captures;
};

TEST_F(OutputRoutingTest, EveryStoredRoutingKeepsRenderingWhileTwoDecksPlayAndChange)
{
    if (ranInChild())
        return;
    const QString low = QDir::home().filePath("low.wav");
    const QString high = QDir::home().filePath("high.wav");
    ASSERT_TRUE(quvara::test::writeSine(low, 220.0, 120.0, 0.5));
    ASSERT_TRUE(quvara::test::writeSine(high, 660.0, 120.0, 0.5));
    for (size_t i = 0; i < kRoutings.size(); ++i) {
        const Routing& from = kRoutings[i];
        const Routing& to = kRoutings[(i + 1) % kRoutings.size()];
        SCOPED_TRACE(std::string(from.name) + " -> " + to.name);
        engine = std::make_unique<BassControl>();
        engine->invokeAndWait([&] { engine->setElements(elementsOf(from)); });
        engine->initAndWait(0);
        actOn(*engine, UA::load, 1, control_value::string(low));
        actOn(*engine, UA::load, 2, control_value::string(high));
        ASSERT_TRUE(waitLoaded(*engine, 1));
        ASSERT_TRUE(waitLoaded(*engine, 2));
        actOn(*engine, UA::play, 1, control_value(CONTROL_AUTO));
        actOn(*engine, UA::play, 2, control_value(CONTROL_AUTO));

        const Row master = masterOf(from);
        const int64_t rate = et::kRate;
        ASSERT_TRUE(grows(master.output, rate)) << "the master stalled";
        const int64_t end = m_captures[master.output].frames.load();
        const double level = m_captures[master.output].rms(master.mono ? master.channel : master.channel,
            end - rate / 2, end);
        std::printf("[routing] %s: master level %.3f (bound > 0.05)\n", from.name, level);
        EXPECT_GT(level, 0.05) << "the master is silent";
        ASSERT_TRUE(engineAnswers()) << "the engine thread is stuck";

        // The next routing while both decks play.
        const double before = seconds(1);
        const Row next = masterOf(to);
        const int64_t changeAt = m_captures[next.output].frames.load();
        engine->invokeAndWait([&] { engine->applyOutputsSettings(elementsOf(to)); });
        ASSERT_TRUE(engineAnswers()) << "the engine thread is stuck";
        ASSERT_TRUE(grows(next.output, rate)) << "the master stalled after the change";
        const int64_t after = m_captures[next.output].frames.load();
        const Capture& heard = m_captures[next.output];
        // On one card the old and the new master share a timeline: the gap is where both are
        // silent. A master moved to a card the change opens starts with that card's start (a
        // card opening is not a gap); from its first sound on it must not drop out.
        // One period of slack: the handover lands between two periods of a card whose clock
        // may just have been held by the swap's locks, or on a different card's period.
        const int64_t bound = 2 * kPeriodFrames;
        if (next.output == master.output) {
            const int64_t gap = heard.longestSilence({master.channel, next.channel}, changeAt, after);
            std::printf("[routing] %s -> %s: longest silence on the master %lld frames (bound <= %lld)\n", from.name,
                to.name, static_cast<long long>(gap), static_cast<long long>(bound));
            EXPECT_LE(gap, bound);
        } else {
            const int64_t start = heard.firstSound(next.channel, changeAt, after);
            const int64_t gap = heard.longestSilence(next.channel, start, after);
            std::printf("[routing] %s -> %s: the new card sounds after %lld frames (bound < %lld), then its longest "
                        "silence %lld frames (bound <= %lld)\n",
                from.name, to.name, static_cast<long long>(start - changeAt), static_cast<long long>(rate / 2),
                static_cast<long long>(gap), static_cast<long long>(bound));
            EXPECT_LT(start - changeAt, rate / 2);
            EXPECT_LE(gap, bound);
        }
        EXPECT_GT(m_captures[next.output].rms(next.channel, after - rate / 4, after), 0.05)
            << "the master is silent after the change";
        EXPECT_GT(seconds(1), before) << "deck 1 stopped";
        engine->invokeAndWait([&] {
            EXPECT_TRUE(engine->stream(1)->isTrackPlaying());
            EXPECT_TRUE(engine->stream(2)->isTrackPlaying());
        });
        EXPECT_EQ(BASS_GetReentryCount(), 0u) << "a stream was rendered from inside its own render";

        QElapsedTimer quit;
        quit.start();
        engine.reset();
        std::printf("[routing] %s: engine released in %lld ms (bound < 10000)\n", to.name,
            static_cast<long long>(quit.elapsed()));
        EXPECT_LT(quit.elapsed(), 10000);
    }
}

// A new buffer size cannot be had on a running card: the cards are closed and opened again
// and every deck's chain rebuilt for them, so this change may leave a longer gap.
TEST_F(OutputRoutingTest, ABufferSizeChangeReopensTheCardsAndTheDecksPlayOn)
{
    if (ranInChild())
        return;
    const QString tone = QDir::home().filePath("tone.wav");
    ASSERT_TRUE(quvara::test::writeSine(tone, 440.0, 120.0, 0.5));
    const Routing routing = kRoutings[3]; // headphones on 3&4 of the master's card
    engine = std::make_unique<BassControl>();
    engine->invokeAndWait([&] { engine->setElements(elementsOf(routing)); });
    engine->initAndWait(0);
    actOn(*engine, UA::load, 1, control_value::string(tone));
    ASSERT_TRUE(waitLoaded(*engine, 1));
    actOn(*engine, UA::play, 1, control_value(CONTROL_AUTO));
    const int64_t rate = et::kRate;
    ASSERT_TRUE(grows(2, rate / 2));
    const double before = seconds(1);
    const int64_t changeAt = m_captures[2].frames.load();
    global_settings.sound.update([](cfg_sound_params& p) { p.latency = 512; });
    engine->invokeAndWait([&] { engine->applyOutputsSettings(elementsOf(routing)); });
    ASSERT_TRUE(engineAnswers()) << "the engine thread is stuck";
    ASSERT_TRUE(grows(2, rate)) << "the master stalled after the change";
    const int64_t after = m_captures[2].frames.load();
    const int64_t gap = m_captures[2].longestSilence(0, changeAt, after);
    std::printf("[routing] buffer size 512: longest silence on the master %lld frames (bound < %lld)\n",
        static_cast<long long>(gap), static_cast<long long>(rate / 2));
    EXPECT_LT(gap, rate / 2);
    EXPECT_GT(m_captures[2].rms(0, after - rate / 4, after), 0.3) << "the master is silent after the change";
    EXPECT_GT(seconds(1), before) << "deck 1 stopped";
    engine->invokeAndWait([&] { EXPECT_TRUE(engine->stream(1)->isTrackPlaying()); });
}

// Pre-listen on a four-channel card with the master on 1&2 and the headphones on 3&4: a
// lit deck is heard in the phones before its fader, the cue/mix knob blends to the master
// and the volume knob sets the level; an unlit deck is not in the cue.
TEST_F(OutputRoutingTest, PreListenReachesTheHeadphonesOnTheMastersCard)
{
    if (ranInChild())
        return;
    const QString tone = QDir::home().filePath("tone.wav");
    ASSERT_TRUE(quvara::test::writeSine(tone, 440.0, 120.0, 0.5));
    engine = std::make_unique<BassControl>();
    engine->invokeAndWait([&] {
        engine->setElements(elementsOf({"", {{AUDIO_ELEMENT_MASTER, 2, 0}, {AUDIO_ELEMENT_HEADPHONES, 2, 2}}}));
    });
    engine->initAndWait(0);
    actOn(*engine, UA::load, 2, control_value::string(tone));
    ASSERT_TRUE(waitLoaded(*engine, 2));
    actOn(*engine, UA::play, 2, control_value(CONTROL_AUTO));
    actOn(*engine, UA::level, 2, control_value::set(0));
    actOn(*engine, UA::headphone_volume, 0, control_value::set(UI_MAX));
    actOn(*engine, UA::pfl_select, 2, control_value(CONTROL_AUTO));
    const Capture& card = m_captures[2];
    const int64_t rate = et::kRate;
    // The levels of master (1&2) and phones (3&4) over the half second that follows.
    const auto levels = [&] {
        grows(2, rate / 4); // what was set is heard from here on
        const int64_t from = card.frames.load();
        EXPECT_TRUE(grows(2, rate / 2));
        return std::pair {card.rms(0, from, from + rate / 2), card.rms(2, from, from + rate / 2)};
    };
    struct Case
    {
        const char* what;
        double mix; // of UI_MAX
        double volume;
        bool lit;
        double fader;
        double master, phones; // expected RMS (a sine of peak 0.5 has 0.354)
    };
    const Case cases[] = {
        {"full cue, fader closed", 0.0, 1.0, true, 0.0, 0.0, 0.354},
        {"half volume", 0.0, 0.5, true, 0.0, 0.0, 0.177},
        {"unlit: nothing to cue", 0.0, 1.0, false, 0.0, 0.0, 0.0},
        {"full master, fader closed", 1.0, 1.0, true, 0.0, 0.0, 0.0},
        {"full master, fader open: the phones carry the master", 1.0, 1.0, true, 1.0, -1.0, -1.0},
    };
    bool lit = true;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        actOn(*engine, UA::headphone_mix, 0, control_value::set(UI_MAX * c.mix));
        actOn(*engine, UA::headphone_volume, 0, control_value::set(UI_MAX * c.volume));
        actOn(*engine, UA::level, 2, control_value::set(UI_MAX * c.fader));
        if (lit != c.lit)
            actOn(*engine, UA::pfl_select, 2, control_value(CONTROL_AUTO));
        lit = c.lit;
        const auto [master, phones] = levels();
        std::printf("[prelisten] %s: master %.3f (expected %.3f), phones %.3f (expected %.3f, +- 0.03)\n", c.what,
            master, c.master, phones, c.phones);
        if (c.master < 0.0) {
            EXPECT_GT(master, 0.2);
            EXPECT_NEAR(phones, master, 0.02);
            continue;
        }
        EXPECT_NEAR(master, c.master, 0.03);
        EXPECT_NEAR(phones, c.phones, 0.03);
    }
}

} // namespace
