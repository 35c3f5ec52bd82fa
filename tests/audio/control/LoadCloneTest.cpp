// The load action's completion: cloning a deck that plays the same track, the loop and stems
// a temporary load gives back, and the report of a load that fails.
#include "EngineFixture.h"
#include "audio/control/BassControl.h"
#include "audio/deck/BassStream.h"
#include "audio/deck/ITrackLibrary.h"
#include "core/UIActionEnum.h"
#include "core/global_settings.h"
#include "support/WavFixture.h"

#include <QDir>
#include <QSignalSpy>
#include <gtest/gtest.h>

namespace quvara::control::test {
namespace {

using namespace dj;
using namespace dj::audio;
using UA = dj::UIActionEnum;

// Answers for every path, whether or not a file exists there, with an analysed 120 BPM track. The
// grid has a beat each 0.5 s below 30 s, so 60 beats, matching the length of the sine files.
class GridOnly : public ITrackLibrary
{
public:
    bool GetMediaInfo(const QString& path, AUDIOTrackInfo& info) override
    {
        info = steadyGridInfo(path, 120.0, 30.0);
        return true;
    }
};

// Runs loads on the engine's own players with two real 30 second files. The players are handed a
// pointer to library, which is declared after engine and so would be destroyed before it; TearDown
// therefore resets the engine first.
class LoadCloneTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        engine = engineWithOwnDecks(cfg_mixer {});
        path = QDir::home().filePath("song.wav");
        other = QDir::home().filePath("other.wav");
        ASSERT_TRUE(quvara::test::writeSine(path, 440.0, 30.0, 0.5));
        ASSERT_TRUE(quvara::test::writeSine(other, 330.0, 30.0, 0.5));
        // Done before any load, so that each track the tests open gets its grid from GridOnly.
        engine->invokeAndWait([&] {
            for (int d = 1; d <= 4; ++d) {
                engine->stream(d)->setTrackLibrary(&library);
                engine->stream(d)->setTrackLoadManager(nullptr);
            }
        });
    }
    void TearDown() override { engine.reset(); }
    void act(UA action, int channel, control_value value)
    {
        engine->invokeAndWait([&] { engine->received_ui_action(action, channel, value); });
    }

    std::unique_ptr<BassControl> engine;
    GridOnly library;
    QString path;
    QString other;
};

// Deck 1 is given a key, gain, pitch, loop and position that a fresh load would not have, then
// started. Loading the same path on deck 2 must bring these over, and the monitor tick must finish
// the job by starting deck 2 near deck 1's position.
TEST_F(LoadCloneTest, LoadingThePlayingTrackClonesTheDeck)
{
    act(UA::load, 1, control_value::string(path));
    BassStream* one = engine->stream(1);
    BassStream* two = engine->stream(2);
    engine->invokeAndWait([&] {
        ASSERT_TRUE(one->isTrackLoaded());
        one->setKey(2.0f);
        one->setGain(-3.0f);
        one->setPitch(4.0, true);
        one->SetLoopStart(10.0, false);
        one->SetLoopEnd(12.0, false, true, LoopTypeEnum(0));
        // 10.5 s lies inside the 10 to 12 s loop, so deck 1 is already looping when it is cloned.
        one->setSecPosition(10.5, true, false);
        one->play();
    });
    act(UA::load, 2, control_value::string(path));
    engine->invokeAndWait([&] {
        // The key is compared deck against deck, so the check holds whatever deck 1 reports once
        // its pitch has been changed as well.
        EXPECT_FLOAT_EQ(two->getKey(), one->getKey());
        EXPECT_FLOAT_EQ(two->getGain(), -3.0f);
        EXPECT_NEAR(two->getPitch(), 4.0, 1e-4);
        EXPECT_TRUE(two->isLooping());
        EXPECT_NEAR(two->GetLoopStartInSeconds(), 10.0, 1e-3);
        EXPECT_NEAR(two->GetLoopEndInSeconds(), 12.0, 1e-3);
        engine->onMonitorTimer(); // the monitor tick moves and starts the clone (if its timer has not)
        EXPECT_FALSE(engine->isClonePending());
        EXPECT_TRUE(two->isTrackPlaying());
        // Both decks are playing and each position is read by its own call, so they are compared
        // within 34 ms and not for equality.
        EXPECT_NEAR(two->getSecPosition(), one->getSecPosition(), 0.034);
    });
}

// Loads a track, replaces it, then loads it again as temporary: its loop and stem state must
// return. The last part uses deck 4, so the failing load does not disturb deck 3.
TEST_F(LoadCloneTest, TemporaryLoadGivesBackTheLoopAndStemsAndFailuresReport)
{
    act(UA::load, 3, control_value::string(path));
    BassStream* deck = engine->stream(3);
    engine->invokeAndWait([&] {
        deck->SetLoopStart(10.0, false);
        deck->SetLoopEnd(12.0, false, true, LoopTypeEnum(0));
        deck->toggleStemMode(STEM_MODE_DRUMS); // drums off
    });
    act(UA::load, 3, control_value::string(other)); // saves loop and stems of the first track
    control_value back = control_value::string(path);
    // The flag is what sets this load apart from the first one of the same path.
    back.temporary = true;
    act(UA::load, 3, back);
    engine->invokeAndWait([&] {
        EXPECT_EQ(deck->loadedTrack().media.path, path);
        EXPECT_NEAR(deck->GetLoopStartInSeconds(), 10.0, 1e-3);
        EXPECT_NEAR(deck->GetLoopEndInSeconds(), 12.0, 1e-3);
        // Only the drums were toggled, so the voice stem must come back on; a restore that
        // switched every stem off would fail the next line.
        EXPECT_FALSE(deck->getStemsModeState(STEM_DRUMS));
        EXPECT_TRUE(deck->getStemsModeState(STEM_VOICE));
    });

    // The spy is created after the successful loads, so it counts only errors sent from here on.
    QSignalSpy errors(engine.get(), &BassControl::send_error);
    act(UA::load, 4, control_value::string(QDir::home().filePath("missing.wav")));
    // Stops the test when nothing was reported, because last() must not be called on an empty
    // list. In the signal's arguments, index 1 is the deck and index 2 the error.
    ASSERT_GE(errors.count(), 1);
    const auto error = errors.last().at(2).value<UIDJError>();
    EXPECT_EQ(errors.last().at(1).toInt(), 4);
    EXPECT_EQ(error.text, "missing.wav: Unsupported file format.");
    EXPECT_EQ(error.priority, 95);
}

} // namespace
} // namespace quvara::control::test

namespace quvara::control::test {
namespace {

// Covers which decks the assist serves, what a load or clone writes into a deck's record, and when
// a sync request is held back. The steps depend on each other: deck 1 must be playing before deck
// 2 loads the same track, and the sync checks use the record that clone started.
TEST_F(LoadCloneTest, ScratchAssistMarksLoadsClonesAndHoldsSync)
{
    dj::global_settings.scratchAssist = true;
    const QList<console_id> savedControllers = dj::global_settings.controllers.get();
    console_id midi;
    midi.portNames = {QStringLiteral("Assist MIDI")};
    console_id hid = midi;
    hid.portNames = {QStringLiteral("Assist HID")};
    hid.hid = true;
    dj::global_settings.controllers.set({midi, hid});
    dj::global_settings.setDeviceDecks(midi, 3, 0);
    dj::global_settings.setDeviceDecks(hid, 4, 4);
    // The engine takes up the controller list and deck assignments on this notice, so both are
    // stored first.
    engine->invokeAndWait([&] { engine->receive_settings_changed(SETTINGS_MIDI); });
    engine->invokeAndWait([&] {
        EXPECT_TRUE(engine->isScratchAssistDeck(3));
        EXPECT_TRUE(engine->isScratchAssistDeck(2)); // the controller's default second deck
        EXPECT_FALSE(engine->isScratchAssistDeck(4)); // HID controllers have no assist
        // Replaces the decks derived from the controllers, so the rest of the test runs with
        // exactly decks 1 and 2 served.
        engine->setScratchAssistDecks({1, 2});
    });

    // A load that does not play marks the assist stopped; a clone of a playing deck started.
    act(UA::load, 1, control_value::string(path));
    engine->invokeAndWait([&] {
        EXPECT_TRUE(engine->scratchAssistRecord(1).stopped);
        EXPECT_FALSE(engine->scratchAssistRecord(1).started);
        engine->stream(1)->play();
    });
    act(UA::load, 2, control_value::string(path));
    engine->invokeAndWait([&] {
        // A copy, so the SyncDeck calls further down do not change the values checked here.
        const auto clone = engine->scratchAssistRecord(2);
        EXPECT_TRUE(clone.started);
        EXPECT_EQ(clone.speed, 1000);
        EXPECT_GT(clone.wheelStartMs, 0);

        // A deck's own sync request long after the last assist event is the assist's.
        engine->SyncDeck(engine->stream(2), true, true);
        // The request was the deck's own (last argument true) on a served deck, so it goes into
        // the assist record and sync stays off.
        EXPECT_FALSE(engine->stream(2)->isSyncEnabled());
        EXPECT_EQ(engine->scratchAssistRecord(2).counter, -50);
        engine->SyncDeck(engine->stream(2), false, true);
        EXPECT_EQ(engine->scratchAssistRecord(2).speed, 0);
        // Requests that are not the deck's own, and decks the assist does not serve, sync.
        engine->SyncDeck(engine->stream(2), true, false);
        EXPECT_TRUE(engine->stream(2)->isSyncEnabled());
        // Takes deck 1 out of the served set, so the same kind of request that was held on deck 2
        // now enables sync.
        engine->setScratchAssistDecks({2});
        engine->SyncDeck(engine->stream(1), true, true);
        EXPECT_TRUE(engine->stream(1)->isSyncEnabled());
    });
    // global_settings outlives the test, so the flag is turned off and the controller list put
    // back for the tests that follow in this process.
    dj::global_settings.scratchAssist = false;
    dj::global_settings.controllers.set(savedControllers);
}

} // namespace
} // namespace quvara::control::test
