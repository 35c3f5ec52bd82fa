// Panels, layout, browser relays and console conditions through the engine's dispatcher.
#include "EngineFixture.h"
#include "audio/control/BassControl.h"
#include "audio/deck/BassStream.h"
#include "core/ConsoleConditions.h"
#include "core/UIActionEnum.h"

#include <gtest/gtest.h>

namespace quvara::control::test {
namespace {

using namespace dj;
using namespace dj::audio;
using UA = dj::UIActionEnum;

// Drives a BassControl through received_ui_action and checks what it reports back. act() runs an
// action through invokeAndWait, the slot connected in SetUp appends each property report to a
// list, and last() searches that list for the newest value of a property on a channel. The list is
// not cleared within a test, so later checks build on the state and reports left by earlier
// actions.
class PanelActionsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        engine = engineWithOwnDecks(cfg_mixer {});
        // A direct connection runs the slot in the thread that emits, without waiting for an event
        // loop, so the list needs the mutex.
        QObject::connect(
            engine.get(), &BassControl::send_audio_property_changed, engine.get(),
            [this](AUDIOEnum p, int c, const QVariant& v) {
                QMutexLocker l(&lock);
                reports.append({p, c, v});
            },
            Qt::DirectConnection);
    }
    // The engine is declared before the mutex and the list, so by default it would be destroyed
    // after them. Resetting it here ends it while the slot's targets still exist.
    void TearDown() override { engine.reset(); }
    void act(UA action, int channel, control_value value)
    {
        engine->invokeAndWait([&] { engine->received_ui_action(action, channel, value); });
    }
    QVariant last(AUDIOEnum property, int channel)
    {
        QMutexLocker l(&lock);
        for (auto it = reports.crbegin(); it != reports.crend(); ++it)
            if (it->property == property && it->channel == channel)
                return it->value;
        // No match gives an invalid QVariant, which canConvert tells apart from a real report.
        return {};
    }
    static control_value pressed(ControlValueType_enum kind, double n)
    {
        control_value v(kind, n);
        v.pressed = true;
        return v;
    }

    std::unique_ptr<BassControl> engine;
    QMutex lock;
    QList<AudioPropCacheMessage> reports;
};

TEST_F(PanelActionsTest, PanelsLayoutRelaysAndConditions)
{
    // Condition slot 1: set 2, set 2 again, reset, release.
    struct Step
    {
        control_value value;
        int slot;
    };
    control_value release = control_value::set(2);
    release.temporary = true;
    // Order matters, as each step starts from the slot the last one left: set 2 gives 2, the same
    // set again gives -1, reset gives 1, and the temporary set without a press gives -1.
    const Step steps[] = {{pressed(CONTROL_SET, 2), 2}, {pressed(CONTROL_SET, 2), -1}, {pressed(CONTROL_RESET, 0), 1},
        {release, -1}};
    for (const Step& step : steps) {
        act(UA::condition_one, 0, step.value);
        QMutexLocker l(&consoleConditions().mutex);
        EXPECT_EQ(consoleConditions().values[0], step.slot);
    }
    EXPECT_EQ(last(AUDIO_PROPERTY_74, 0).toBool(), false);

    // The panels start shown.
    act(UA::toggle_fx_panel, 0, control_value(CONTROL_AUTO));
    EXPECT_EQ(last(AUDIO_PROPERTY_138, 0).toBool(), false);
    act(UA::toggle_fx_panel, 0, control_value(CONTROL_AUTO));
    EXPECT_EQ(last(AUDIO_PROPERTY_138, 0).toBool(), true);

    // The layout id travels as the value's kind, not its number, hence the cast.
    act(UA::show_layout_id, 0, control_value(ControlValueType_enum(6)));
    EXPECT_EQ(last(AUDIO_PROPERTY_141, 0).toInt(), 6);
    EXPECT_EQ(engine->layoutMode(), 6);
    act(UA::show_layout_id, 0, control_value(ControlValueType_enum(0)));
    EXPECT_EQ(last(AUDIO_PROPERTY_141, 0).toInt(), 0);

    control_value up(CONTROL_INCREMENT, 3);
    act(UA::browser_up_down, 2, up);
    const QVariant relayed = last(AUDIO_PROPERTY_71, 2);
    ASSERT_TRUE(relayed.canConvert<control_value>());
    EXPECT_EQ(relayed.value<control_value>().number, 3.0);
    // A controller's or the keyboard's browsing comes on channel 0, the browser's own.
    act(UA::browser_up_down, 0, control_value(CONTROL_DECREMENT, 1));
    EXPECT_EQ(last(AUDIO_PROPERTY_71, 0).value<control_value>().kind, CONTROL_DECREMENT);

    act(UA::extend_browser, 1, control_value(CONTROL_AUTO));
    EXPECT_EQ(last(AUDIO_PROPERTY_92, 1).toInt(), 0);
}

// The zoom buttons beside the waveforms send on channel 0: every deck zooms; a deck's own
// channel zooms that deck alone.
TEST_F(PanelActionsTest, ZoomOnChannelZeroZoomsEveryDeck)
{
    // Gives -1 when the deck has no zoom report, which matches no expected level.
    const auto level = [&](int deck) {
        const QVariant v = last(AUDIO_WAVEFORM_ZOOM_LEVEL, deck);
        return v.canConvert<AUDIOWaveformZoomLevel>() ? v.value<AUDIOWaveformZoomLevel>().level : -1;
    };
    act(UA::zoom, 0, control_value(CONTROL_INCREMENT, 1));
    for (int deck = 1; deck <= 4; ++deck)
        EXPECT_EQ(level(deck), 4) << "deck " << deck;
    // Reset reports 3 where the increment had reported 4. The other decks must still have 4 as
    // their newest report.
    act(UA::zoom, 2, control_value(CONTROL_RESET, 0));
    EXPECT_EQ(level(2), 3);
    for (int deck : {1, 3, 4})
        EXPECT_EQ(level(deck), 4) << "deck " << deck << " followed deck 2's own zoom";
}

} // namespace
} // namespace quvara::control::test
