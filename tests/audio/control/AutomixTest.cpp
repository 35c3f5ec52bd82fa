// Automix on the engine's own decks with a queue of click tracks and a glide clock the test
// moves by hand.
#include "EngineFixture.h"
#include "EngineReports.h"
#include "audio/control/BassControl.h"
#include "audio/deck/BassStream.h"
#include "audio/deck/ITrackLibrary.h"
#include "core/global_settings.h"
#include "support/WavFixture.h"

#include <QDir>
#include <gtest/gtest.h>

namespace quvara::control::test {
namespace {

using namespace dj;
using namespace dj::audio;

// A queue of paths; every track has a 120 BPM grid.
class QueueLibrary : public ITrackLibrary
{
public:
    bool GetMediaInfo(const QString& path, AUDIOTrackInfo& info) override
    {
        info = steadyGridInfo(path, 120.0, 20.0);
        return true;
    }
    // The list's queue starts on the start track, or on its first one.
    AUDIOTrackInfo StartMix(int channel, bool smart, const QString& startTrack) override
    {
        started = {channel, smart, startTrack};
        ++starts;
        AUDIOTrackInfo info;
        if (queue.isEmpty())
            return info;
        current = std::max(0, int(queue.indexOf(startTrack)));
        info.media.path = queue.at(current);
        info.analysed = true;
        return info;
    }
    AUDIOTrackInfo SetNextAutomixTrack() override
    {
        AUDIOTrackInfo info;
        if (queue.isEmpty())
            return info;
        current = (current + 1) % int(queue.size());
        info.media.path = queue.at(current);
        info.analysed = true;
        return info;
    }
    void RemoveTrackFromMix(const QString& path) override
    {
        const int at = int(queue.indexOf(path));
        if (at < 0)
            return;
        queue.removeAt(at);
        ++removed;
        if (current >= at)
            --current;
    }
    int GetCurrentAutomixTrack() override { return current; }
    int NumberOfAutomixTracks() override { return int(queue.size()); }

    QStringList queue;
    int current = -1;
    int removed = 0;
    struct Start
    {
        int channel = -1;
        bool smart = false;
        QString track;
    } started;
    int starts = 0;
};

class AutomixTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_mixer = global_settings.mixer.get();
        engine = engineWithOwnDecks(cfg_mixer {});
        for (const char* name : {"a.wav", "b.wav", "c.wav"}) {
            const QString path = QDir::home().filePath(name);
            ASSERT_TRUE(quvara::test::writeClicks(path, 120.0, 20.0));
            tracks << path;
        }
        engine->invokeAndWait([&] {
            for (int d = 1; d <= 4; ++d) {
                engine->stream(d)->setTrackLibrary(&library);
                engine->stream(d)->setTrackLoadManager(nullptr);
            }
            engine->setAutomixClock([this] { return now; });
        });
    }
    void TearDown() override
    {
        engine.reset();
        global_settings.mixer.set(m_mixer);
    }
    void setFaderBeats(int beats, bool pitchReset = false)
    {
        auto mixer = global_settings.mixer.get();
        mixer.automix_fader_duration = beats;
        mixer.magic_fade_pitch_reset = pitchReset;
        global_settings.mixer.set(mixer);
    }
    template<typename F> void onEngine(F&& f) { engine->invokeAndWait(std::forward<F>(f)); }

    // Outlive the engine, which TearDown ends: its reports reach them to the last.
    EngineReports reports;
    QStringList errors;
    std::unique_ptr<BassControl> engine;
    QueueLibrary library;
    QStringList tracks;
    qint64 now = 0;
    cfg_mixer m_mixer;
};

TEST_F(AutomixTest, GlideTakesTheBeatsLeftOfItsTravel)
{
    setFaderBeats(16);
    struct Case
    {
        float from;
        qint64 durationMs;
    };
    for (const Case c : {Case {0.0f, 8000}, Case {50.0f, 4000}}) {
        SCOPED_TRACE(c.from);
        onEngine([&] {
            engine->setAutomix(true);
            engine->InitAutomix(engine->stream(2)); // towards side B
            engine->setCrossfader(c.from);
            now = 1000;
            engine->startAutomixTimer(0.5);
            now = 1000 + c.durationMs / 2;
            engine->onAutomixCrossfadeTimer();
            EXPECT_NEAR(engine->getCrossfader(), c.from + (100.0f - c.from) / 2.0f, 0.01f);
            now = 1000 + c.durationMs - 33;
            engine->onAutomixCrossfadeTimer();
            EXPECT_LT(engine->getCrossfader(), 100.0f);
            EXPECT_TRUE(engine->isAutomixFading());
            now = 1000 + c.durationMs;
            engine->onAutomixCrossfadeTimer();
            EXPECT_FLOAT_EQ(engine->getCrossfader(), 100.0f);
            EXPECT_FALSE(engine->isAutomixFading());
        });
    }
    // No beats: the first tick jumps.
    setFaderBeats(0);
    onEngine([&] {
        engine->setCrossfader(0.0f);
        engine->startAutomixTimer(0.5);
        engine->onAutomixCrossfadeTimer();
        EXPECT_FLOAT_EQ(engine->getCrossfader(), 100.0f);
    });
}

TEST_F(AutomixTest, StepsGlidesAndTheQueue)
{
    setFaderBeats(16, true);
    library.queue = {tracks[0], tracks[1]};
    onEngine([&] {
        // In the Prepare layout every deck's other deck is deck 1.
        engine->setLayoutMode(6);
        EXPECT_EQ(engine->otherDeck(engine->stream(2)), engine->stream(1));
        engine->setLayoutMode(0);

        BassStream* one = engine->stream(1);
        BassStream* two = engine->stream(2);
        bool ok = false;
        one->OpenStream(tracks[0], [&](bool done) { ok = done; });
        ASSERT_TRUE(ok);
        two->OpenStream(tracks[1], [&](bool done) { ok = done; });
        ASSERT_TRUE(ok);
        one->play();
        engine->setAutomix(true);
        engine->InitAutomix(one);
        engine->setCrossfader(0.0f);

        // Deck 1's trigger: deck 2 comes in and the glide runs.
        now = 0;
        engine->automixStep();
        EXPECT_EQ(engine->automixDeck(), two);
        EXPECT_TRUE(two->isTrackPlaying());
        EXPECT_TRUE(engine->isAutomixFading());

        // At its end deck 1 stops and gets the next queued track; deck 2's pitch resets.
        library.current = 1;
        now = 8000;
        engine->onAutomixCrossfadeTimer();
        EXPECT_FALSE(one->isTrackPlaying());
        EXPECT_EQ(one->loadedTrack().media.path, tracks[0]);
        EXPECT_TRUE(two->isPitchReseting());

        // A trigger during a glide ends automix.
        engine->startAutomixTimer(0.5);
        engine->automixStep();
        EXPECT_FALSE(engine->isAutomix());
    });
}

TEST_F(AutomixTest, AQueueOfUnreadableTracksEndsEmptyWithTheDeckClosed)
{
    for (int i = 0; i < 3; ++i)
        library.queue << QDir::home().filePath(QString("missing%1.wav").arg(i));
    onEngine([&] {
        BassStream* one = engine->stream(1);
        bool ok = false;
        one->OpenStream(tracks[0], [&](bool done) { ok = done; });
        ASSERT_TRUE(ok);
        engine->setAutomix(true);
        engine->SetAutomixNextValidTrack(library.SetNextAutomixTrack(), one, false);
        EXPECT_TRUE(library.queue.isEmpty());
        EXPECT_EQ(library.removed, 3);
        EXPECT_FALSE(one->isTrackLoaded());
        EXPECT_FALSE(engine->isAutomix());
    });

    // Without a queue automix does not start.
    QueueLibrary empty;
    onEngine([&] {
        for (int d = 1; d <= 4; ++d)
            engine->stream(d)->setTrackLibrary(&empty);
        engine->received_ui_action(UIActionEnum::automix, 0, control_value(CONTROL_AUTO));
        EXPECT_FALSE(engine->isAutomix());
        for (int d = 1; d <= 4; ++d)
            engine->stream(d)->setTrackLibrary(&library);
    });
}

// The browser's start reaches the library's queue: its first track plays on deck 1 and the
// next waits on deck 2; with a deck playing, the first track waits on the other deck. The
// running state reaches the views, and the stop ends the mix without stopping the music.
TEST_F(AutomixTest, StartsFromTheListsQueueAndStops)
{
    struct Case
    {
        const char* what;
        UIActionEnum action;
        int startAt; // index of the start track sent with smart mix, -1 for none
        bool deckOnePlays; // deck 1 already plays c.wav
        bool atItsEnd; // ... standing at its end
        int onDeckOne; // index of the track deck 1 then holds
        int onDeckTwo;
    };
    const Case cases[] = {
        {"automix, decks stopped", UIActionEnum::automix, -1, false, false, 0, 1},
        {"smart mix from the second row", UIActionEnum::smart_mix, 1, false, false, 1, 0},
        {"automix over a playing deck 1", UIActionEnum::automix, -1, true, false, 2, 0},
        {"automix over a deck 1 at its end", UIActionEnum::automix, -1, true, true, 0, 1},
    };
    setFaderBeats(16);
    reports.attach(*engine);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        library.queue = {tracks[0], tracks[1]};
        onEngine([&] {
            BassStream* one = engine->stream(1);
            BassStream* two = engine->stream(2);
            one->close();
            two->close();
            if (c.deckOnePlays) {
                bool ok = false;
                one->OpenStream(tracks[2], [&](bool done) { ok = done; });
                ASSERT_TRUE(ok);
                one->play();
                if (c.atItsEnd)
                    one->setSecPosition(one->getOriginalLength() - 0.1, false, false);
            }
            control_value value(CONTROL_AUTO);
            if (c.startAt >= 0)
                value.text = tracks[c.startAt];
            engine->received_ui_action(c.action, 0, value);
            EXPECT_EQ(library.started.smart, c.action == UIActionEnum::smart_mix);
            EXPECT_EQ(library.started.track, value.text);
            EXPECT_EQ(library.started.channel, 0);
            ASSERT_TRUE(engine->isAutomix());
            EXPECT_EQ(one->loadedTrack().media.path, tracks[c.onDeckOne]);
            EXPECT_EQ(two->loadedTrack().media.path, tracks[c.onDeckTwo]);
            EXPECT_TRUE(one->isTrackPlaying());
            EXPECT_FALSE(two->isTrackPlaying()) << "deck 2 waits for deck 1's trigger";
            EXPECT_EQ(engine->automixDeck(), one);
        });
        EXPECT_EQ(reports.last(AUDIO_PROPERTY_56, 0).toInt(), 1);
        const auto state = reports.last(AUDIO_AUTOMIX, 0).value<AutomixData>();
        EXPECT_EQ(state.trackCount, 2);

        // The same action stops it (smart mix with no track); deck 1 plays on.
        onEngine([&] {
            engine->received_ui_action(c.action, 0, control_value(CONTROL_AUTO));
            EXPECT_FALSE(engine->isAutomix());
            engine->stream(1)->stop();
        });
        EXPECT_EQ(reports.last(AUDIO_PROPERTY_56, 0).toInt(), 0);
        EXPECT_EQ(reports.last(AUDIO_AUTOMIX, 0).value<AutomixData>().trackCount, 0);
    }
}

// A list with nothing to mix is refused with the state the views show; a missing first track
// is named and the next one plays.
TEST_F(AutomixTest, RefusesAnEmptyListAndSkipsAMissingTrack)
{
    reports.attach(*engine);
    QObject::connect(engine.get(), &BassControl::send_error, engine.get(),
        [&](DJErrorEnum, int, const QVariant& v) { errors << v.value<UIDJError>().text; }, Qt::DirectConnection);
    onEngine([&] {
        engine->received_ui_action(UIActionEnum::automix, 0, control_value(CONTROL_AUTO));
        EXPECT_FALSE(engine->isAutomix());
        EXPECT_FALSE(engine->stream(1)->isTrackLoaded());
    });
    EXPECT_EQ(library.starts, 1);
    EXPECT_EQ(reports.last(AUDIO_PROPERTY_56, 0).toInt(), 0);

    const QString missing = QDir::home().filePath("gone.wav");
    library.queue = {missing, tracks[0], tracks[1]};
    onEngine([&] {
        engine->received_ui_action(UIActionEnum::smart_mix, 0, control_value::string(missing));
        EXPECT_TRUE(engine->isAutomix());
        EXPECT_EQ(engine->stream(1)->loadedTrack().media.path, tracks[0]);
        EXPECT_EQ(engine->stream(2)->loadedTrack().media.path, tracks[1]);
    });
    EXPECT_FALSE(library.queue.contains(missing));
    // The deck's own notice of the unreadable file comes beside the mix's.
    EXPECT_EQ(errors.filter("Automix skips gone.wav").size(), 1) << errors.join('\n').toStdString();
}

} // namespace
} // namespace quvara::control::test
