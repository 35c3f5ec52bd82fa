// The load action's completion: cloning a deck that plays the same track, the loop and stems
// a temporary load gives back, and the report of a load that fails.
#include "EngineFixture.h"
#include "audio/control/BassControl.h"
#include "audio/deck/BassStream.h"
#include "audio/deck/ITrackLibrary.h"
#include "core/UIActionEnum.h"
#include "support/WavFixture.h"

#include <QDir>
#include <QSignalSpy>
#include <gtest/gtest.h>

namespace quvara::control::test {
namespace {

using namespace dj;
using namespace dj::audio;
using UA = dj::UIActionEnum;

class GridOnly : public ITrackLibrary
{
public:
    bool GetMediaInfo(const QString& path, AUDIOTrackInfo& info) override
    {
        info = steadyGridInfo(path, 120.0, 30.0);
        return true;
    }
};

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
        one->setSecPosition(10.5, true, false);
        one->play();
    });
    act(UA::load, 2, control_value::string(path));
    engine->invokeAndWait([&] {
        EXPECT_FLOAT_EQ(two->getKey(), one->getKey());
        EXPECT_FLOAT_EQ(two->getGain(), -3.0f);
        EXPECT_NEAR(two->getPitch(), 4.0, 1e-4);
        EXPECT_TRUE(two->isLooping());
        EXPECT_NEAR(two->GetLoopStartInSeconds(), 10.0, 1e-3);
        EXPECT_NEAR(two->GetLoopEndInSeconds(), 12.0, 1e-3);
        engine->onMonitorTimer(); // the monitor tick moves and starts the clone (if its timer has not)
        EXPECT_FALSE(engine->isClonePending());
        EXPECT_TRUE(two->isTrackPlaying());
        EXPECT_NEAR(two->getSecPosition(), one->getSecPosition(), 0.034);
    });
}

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
    back.temporary = true;
    act(UA::load, 3, back);
    engine->invokeAndWait([&] {
        EXPECT_EQ(deck->loadedTrack().media.path, path);
        EXPECT_NEAR(deck->GetLoopStartInSeconds(), 10.0, 1e-3);
        EXPECT_NEAR(deck->GetLoopEndInSeconds(), 12.0, 1e-3);
        EXPECT_FALSE(deck->getStemsModeState(STEM_DRUMS));
        EXPECT_TRUE(deck->getStemsModeState(STEM_VOICE));
    });

    QSignalSpy errors(engine.get(), &BassControl::send_error);
    act(UA::load, 4, control_value::string(QDir::home().filePath("missing.wav")));
    ASSERT_GE(errors.count(), 1);
    const auto error = errors.last().at(2).value<UIDJError>();
    EXPECT_EQ(errors.last().at(1).toInt(), 4);
    EXPECT_EQ(error.text, "Unsupported file format.");
    EXPECT_EQ(error.priority, 95);
}

} // namespace
} // namespace quvara::control::test
