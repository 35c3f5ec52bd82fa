/*
 * Drives the debug window from both sides: audio properties go in through
 * received_audio_property_changed() and must show in its widgets, while widget changes must come
 * out as do_action signals. A signal spy made for each test records those actions, with the
 * action, the deck or channel and the control value as arguments 0, 1 and 2.
 */
#include "app/DebugWindow.h"

#include "core/AudioRecords.h"
#include "core/MetaTypes.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <gtest/gtest.h>

using dj::UIActionEnum;

namespace {

class DebugWindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The spy stores signal arguments as QVariant, so their types have to be registered before
        // it is made.
        dj::registerCoreMetaTypes();
        window = new DebugWindow;
        actions = std::make_unique<QSignalSpy>(window, &DebugWindow::do_action);
    }
    void TearDown() override
    {
        // The spy goes first, while the window it watches still exists. The window has no parent,
        // so the fixture deletes it.
        actions.reset();
        delete window;
    }
    DebugWindow* window = nullptr;
    std::unique_ptr<QSignalSpy> actions;
};

} // namespace

TEST_F(DebugWindowTest, BpmFieldShowsBaseTempoTimesPitch)
{
    dj::FullPitchInfo pitch;
    pitch.blocks[2].pitchFactor = 1.02;
    pitch.blocks[2].baseBpm = 100;
    // One pitch message carries the blocks of several decks; the deck argument is 0, yet field 2
    // changes, to 100 * 1.02 = 102.
    window->received_audio_property_changed(dj::AUDIO_PITCH, 0, QVariant::fromValue(pitch));
    EXPECT_EQ("102", window->bpmField(2)->text());

    dj::AUDIOBPMResults results;
    results.bpm = 128;
    window->received_audio_property_changed(dj::AUDIO_BPM_RESULTS, 2, QVariant::fromValue(results));
    // The pitch factor from the earlier message is kept and applied to the new tempo: 128 * 1.02 =
    // 130.56.
    EXPECT_EQ("130.56", window->bpmField(2)->text());
    window->received_audio_property_changed(dj::AUDIO_PROPERTY_127, 0, 124.5f);
    EXPECT_EQ("124.5", window->bpmField(0)->text());
}

TEST_F(DebugWindowTest, PropertiesTickBoxesWithoutEchoingActions)
{
    window->received_audio_property_changed(dj::AUDIO_DECK_QUANTIZATION, 0, true);
    window->received_audio_property_changed(dj::AUDIO_MASTER_DECK, 3, 1);
    dj::AUDIOSlicer slicer;
    slicer.slices = {2, 5};
    window->received_audio_property_changed(dj::AUDIO_LOOP_SLICER, 2, QVariant::fromValue(slicer));
    window->received_audio_property_changed(dj::AUDIO_LOOP_SLICER, 3, QVariant::fromValue(slicer)); // ignored
    EXPECT_TRUE(window->quantizationBox()->isChecked());
    EXPECT_TRUE(window->masterBox(3)->isChecked());
    EXPECT_FALSE(window->masterBox(0)->isChecked());
    EXPECT_TRUE(window->sliceButton(2, 5)->isChecked());
    EXPECT_FALSE(window->sliceButton(2, 4)->isChecked());
    // Ticking a box because of a report must not send an action, or the report would come back as
    // a command.
    EXPECT_EQ(0, actions->count());
}

TEST_F(DebugWindowTest, ControlsSendTheirActions)
{
    window->sliceButton(2, 5)->toggle();
    window->sliceButton(2, 5)->toggle();
    ASSERT_EQ(2, actions->count());
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(UIActionEnum::loop_slice, actions->at(i).at(0).value<UIActionEnum>());
        EXPECT_EQ(2, actions->at(i).at(1).toInt());
        const auto value = actions->at(i).at(2).value<dj::control_value>();
        EXPECT_EQ(5.0, value.number);
        EXPECT_TRUE(value.temporary);
        // The first toggle is the press, the second the release; both are marked temporary.
        EXPECT_EQ(i == 0, value.pressed);
    }

    actions->clear();
    QComboBox* box = window->sampleBox(4, 2);
    box->addItems({"a.wav", "b.wav", "c.wav"});
    // Filling an empty combo box selects its first entry, which can send an action of its own, so
    // the spy is cleared again.
    actions->clear();
    box->setCurrentIndex(2);
    ASSERT_EQ(1, actions->count());
    EXPECT_EQ(UIActionEnum::sample_load, actions->first().at(0).value<UIActionEnum>());
    // Box (4, 2) is addressed as 4002, and index 2 is sent as 3, one more than the index.
    EXPECT_EQ(4002, actions->first().at(1).toInt());
    EXPECT_EQ(3.0, actions->first().at(2).value<dj::control_value>().number);

    actions->clear();
    window->snapBox()->setCurrentIndex(window->snapBox()->count() - 1); // "disabled"
    ASSERT_EQ(1, actions->count());
    EXPECT_EQ(UIActionEnum::snap_size, actions->first().at(0).value<UIActionEnum>());
    // The last entry sends 0 and not a number taken from its position.
    EXPECT_EQ(0.0, actions->first().at(2).value<dj::control_value>().number);
}

TEST_F(DebugWindowTest, CloseButtonLeavesItOpen)
{
    window->show();
    // close() returns false when the window refuses the close event; TearDown's delete still
    // destroys it.
    EXPECT_FALSE(window->close());
    EXPECT_TRUE(window->isVisible());
}
