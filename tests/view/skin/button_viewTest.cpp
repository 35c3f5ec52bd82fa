/*
 * Builds button_views from semicolon-separated descriptors and checks what they send, how they
 * look and how they follow the engine. User input comes from QTest and is observed through spies
 * on do_action; engine state is fed by calling the received_audio_... methods directly. Looks are
 * checked as single pixels of a render. Menus and file dialogs are answered by a ScriptedPrompt,
 * which has to exist before the click that opens them. Settings, prompt and service hooks are
 * shared by the whole process, so changes to them must be undone.
 */
#include "view/skin/button_view.h"

#include "SkinTestSupport.h"
#include "core/MetaTypes.h"
#include "core/global_settings.h"
#include "view/skin/SkinServices.h"
#include "view/skin/textzone_view.h"
#include "view/widgets/ButtonViewComboBox.h"
#include "view/widgets/SuperBox.h"
#include "view/widgets/SuperPopup.h"

#include <QPainter>
#include <QPointingDevice>
#include <QSignalSpy>
#include <QTest>
#include <cmath>
#include <gtest/gtest.h>

using dj::control_value;
using dj::global_settings;
using dj::UIActionEnum;
using dj::view::button_view;

namespace {

// The fields of the font are split by commas, so the whole font fills just one field of a
// descriptor.
const QString kFont = "Roboto,-1,10,5,75,0,0,0,0,0";

class ButtonTest : public skintest::SkinTest
{
protected:
    void TearDown() override
    {
        // The override replaces the base version, so it is called by hand to put the theme,
        // palette and learn flags back.
        SkinTest::TearDown();
        // The learn wash test stores a lambda here that captures its loop variable by reference.
        // Left in place, it would refer to a dead variable when a later test calls it.
        dj::view::SkinServices::instance().isMappable = nullptr;
    }
    // do_action carries the action, the channel and the value in that order. The index must name a
    // recorded emission, so check the spy's count before calling this.
    static control_value sentValue(const QSignalSpy& spy, int i) { return spy[i][2].value<control_value>(); }
    static UIActionEnum sentAction(const QSignalSpy& spy, int i) { return spy[i][0].value<UIActionEnum>(); }
};

} // namespace

// The first field picks the look: a name stands for an image or drawing, a run of #rrggbb values
// for a plain coloured button. Deck, action and value follow, then the optional caption with its
// colour, font, size, place and alignment.
TEST_F(ButtonTest, DescriptorsBuildTheirLooksAndRecords)
{
    button_view image(nullptr, "test/pad;1;play_pause;0;;;;;;;;");
    EXPECT_EQ(image.getDefaultAction(), UIActionEnum::play_pause);
    EXPECT_EQ(image.record(button_view::RightRecord).channel, 1);
    EXPECT_FALSE(image.isColourMode());
    EXPECT_TRUE(image.isSelectable());
    // Nothing has resized the button, so it takes these 10 by 6 pixels while it is built.
    EXPECT_EQ(image.size(), QSize(10, 6));
    EXPECT_EQ(image.stateImage(button_view::SelectedHover).pixelColor(0, 0).name(), "#ffffff");
    EXPECT_EQ(image.label(), nullptr);

    // The plus sign makes the value an increment and the word after the number marks it temporary,
    // which later makes the button send its release too.
    button_view bend(nullptr, "test/pad;1;pitch_bend;+64 temporary;;;;;;;;");
    EXPECT_TRUE(bend.record(button_view::LeftRecord).value.temporary);
    EXPECT_EQ(bend.record(button_view::LeftRecord).value.kind, dj::CONTROL_INCREMENT);

    // The label gets a descriptor of its own with the fields in another order: text, colour and
    // font come first, then the alignment, then 37;10;0;0 as width, height and position. The 125
    // is carried over, the closing 4 is not.
    const QString kill = "mixer/none;1;kill_high;0;high;#b3b3b3;" + kFont + ";37;10;0;0;center;125;4";
    EXPECT_EQ(
        button_view::labelDescriptor(kill), "0;1;1;high;#b3b3b3;Roboto,-1,10,5,75,0,0,0,0,0;0;1;center;37;10;0;0;125");
    button_view labelled(nullptr, kill);
    ASSERT_NE(labelled.label(), nullptr);
    // Only the displayed text is upper case; the label's descriptor above keeps "high" as written.
    EXPECT_EQ(labelled.label()->displayText(), "HIGH");
    EXPECT_EQ(labelled.label()->geometry(), QRect(0, 0, 37, 10));
    // The label descriptor above has 14 fields and so 13 semicolons. This button's descriptor
    // stops at the alignment, and its label has 12: the absent last field is left out, not added
    // as an empty one.
    EXPECT_EQ(button_view::labelDescriptor("a;1;play;0;x;#fff;" + kFont + ";1;2;3;4;left").count(';'), 12);

    // Both colours are the same, yet the button is selectable: what counts is that a second colour
    // is given, not that it differs.
    button_view colour(nullptr, "#000000#000000;0;toggle_fx_panel;auto;FX;#b3b3b3;" + kFont + ";53;10;0;0;center;125");
    EXPECT_TRUE(colour.isColourMode());
    EXPECT_TRUE(colour.isSelectable());
    EXPECT_EQ(colour.record(button_view::DefaultRecord).value.kind, dj::CONTROL_AUTO);

    // With two colours the first serves the unselected states and the second the selected ones, so
    // hover and pressed fall back to the colour of their side. With one colour there is no
    // selected side, and the button is not selectable.
    button_view two(nullptr, "#aaaaaa#bbbbbb;1;play;0");
    EXPECT_TRUE(two.isSelectable());
    EXPECT_EQ(two.stateColour(button_view::Hover), two.stateColour(button_view::Normal));
    EXPECT_EQ(two.stateColour(button_view::Pressed).name(), "#aaaaaa");
    EXPECT_EQ(two.stateColour(button_view::SelectedPressed).name(), "#bbbbbb");
    button_view one(nullptr, "#aaaaaa;1;play;0");
    EXPECT_FALSE(one.isSelectable());

    // Drawings fall back in the same way: hover and pressed use the "normal" group here, and the
    // pressed selected state of the toggle uses "selected".
    button_view svg(nullptr, "test/plain;1;play;0");
    EXPECT_FALSE(svg.isSelectable());
    EXPECT_EQ(svg.svgElement(button_view::Hover), "normal");
    EXPECT_EQ(svg.svgElement(button_view::Pressed), "normal");
    button_view toggle(nullptr, "test/toggle;1;play;0");
    EXPECT_TRUE(toggle.isSelectable());
    EXPECT_EQ(toggle.svgElement(button_view::SelectedPressed), "selected");
}

// A mistake in a skin must still give a button that can be built, drawn and clicked. Unreadable
// parts fall back to the action nothing and channel 0.
TEST_F(ButtonTest, BadDescriptorsStillGiveWorkingButtons)
{
    // Two fields are too few for an action. The deck 2 is then not taken over either, but the
    // colours are.
    button_view shortOne(nullptr, "#123456#654321;2");
    EXPECT_EQ(shortOne.getDefaultAction(), UIActionEnum::nothing);
    EXPECT_EQ(shortOne.record(button_view::DefaultRecord).channel, 0);
    EXPECT_TRUE(shortOne.isColourMode());

    button_view unknown(nullptr, "test/pad;nowhere;no_such_action;0");
    EXPECT_EQ(unknown.getDefaultAction(), UIActionEnum::nothing);
    EXPECT_EQ(unknown.record(button_view::DefaultRecord).channel, 0);

    button_view missing(nullptr, "test/none;1;play;0");
    EXPECT_FALSE(missing.isSelectable());

    // The render comes before the click so that the drawing code has run on the broken look. The
    // click must still send its action.
    button_view broken(nullptr, "test/broken;1;play;0");
    broken.resize(20, 10);
    QSignalSpy sent(&broken, &button_view::do_action);
    (void)skintest::render(broken, 1);
    QTest::mouseClick(&broken, Qt::LeftButton);
    EXPECT_EQ(sent.count(), 1);

    // The right record of a hot cue has no action, so a right click sends nothing to the engine.
    // The plain clicked signal still fires for whoever listens to it.
    button_view cue(nullptr, "#111111;1;hot_cue;1");
    EXPECT_EQ(cue.record(button_view::RightRecord).action, UIActionEnum::nothing);
    QSignalSpy cueSent(&cue, &button_view::do_action);
    QSignalSpy clicked(&cue, &button_view::clicked);
    cue.resize(10, 10);
    QTest::mouseClick(&cue, Qt::RightButton);
    EXPECT_EQ(cueSent.count(), 0);
    EXPECT_EQ(clicked.count(), 1);
}

TEST_F(ButtonTest, PressAndReleaseHalvesAndRepeats)
{
    // A temporary value holds only while the button is down, so one click sends twice: pressed
    // first, then released. The release repeats the number 64 and the temporary flag, so the
    // receiver can tell what ends.
    button_view bend(nullptr, "#111111;1;pitch_bend;+64 temporary");
    bend.resize(10, 10);
    QSignalSpy sent(&bend, &button_view::do_action);
    QTest::mouseClick(&bend, Qt::LeftButton);
    ASSERT_EQ(sent.count(), 2);
    EXPECT_TRUE(sentValue(sent, 0).pressed);
    EXPECT_FALSE(sentValue(sent, 1).pressed);
    EXPECT_TRUE(sentValue(sent, 1).temporary);
    EXPECT_EQ(sentValue(sent, 1).number, 64);

    // A pitch button sends on the press and again at each timer tick while it is held. The tick
    // handler is called directly, which spares the test the real waiting time.
    button_view pitch(nullptr, "#111111;2;pitch;+1");
    pitch.resize(10, 10);
    QSignalSpy pitchSent(&pitch, &button_view::do_action);
    QTest::mousePress(&pitch, Qt::LeftButton);
    for (int tick = 0; tick < 3; ++tick) // 350 ms of the 100 ms repeat
        pitch.pitch_timer_timedout();
    QTest::mouseRelease(&pitch, Qt::LeftButton);
    pitch.pitch_timer_timedout(); // after the release: nothing
    // One send from the press and three from the ticks make 4; the tick after the release adds
    // none.
    EXPECT_EQ(pitchSent.count(), 4);
    EXPECT_EQ(pitchSent[3][1].toInt(), 2);
}

TEST_F(ButtonTest, MenusAndRefusalsDecideWhatIsSent)
{
    // Installed as the prompt for as long as it lives. Without it the clicks below would depend on
    // someone answering real menus and dialogs.
    skintest::ScriptedPrompt prompt;
    button_view snap(nullptr, "#111111;2;snap_size;0");
    snap.resize(10, 10);
    QSignalSpy sent(&snap, &button_view::do_action);
    // The prompt compares whole texts, so the choice must match the menu entry exactly, space
    // included. Otherwise it returns null, as for a dismissed menu.
    prompt.menuChoice = "1/ 4";
    QTest::mouseClick(&snap, Qt::LeftButton);
    ASSERT_EQ(sent.count(), 1);
    // The descriptor says deck 2, but the snap size is sent on channel 0.
    EXPECT_EQ(sent[0][1].toInt(), 0);
    EXPECT_EQ(sentValue(sent, 0).number, 0.25);
    EXPECT_EQ(prompt.menuTexts.size(), 7);
    // No entry matches any more, so this click stands for a menu closed without a choice, and the
    // count must stay at 1.
    prompt.menuChoice.clear();
    QTest::mouseClick(&snap, Qt::LeftButton);
    EXPECT_EQ(sent.count(), 1);

    // This action is refused while its deck plays. The refusal replaces the send: do_action stays
    // silent and send_error carries a UIDJError as its third argument, with the deck named in both
    // text and field.
    button_view grid(nullptr, "#111111;1;reset_first_beat_notPlaying;0");
    grid.resize(10, 10);
    grid.setDeckPlaying(1, true);
    QSignalSpy gridSent(&grid, &button_view::do_action);
    QSignalSpy errors(&grid, &button_view::send_error);
    QTest::mouseClick(&grid, Qt::LeftButton);
    EXPECT_EQ(gridSent.count(), 0);
    ASSERT_EQ(errors.count(), 1);
    const auto refusal = errors[0][2].value<dj::UIDJError>();
    EXPECT_EQ(refusal.code, 8);
    EXPECT_EQ(refusal.text, "Playing Deck 1, Stop deck to set First Beat position!");
    EXPECT_EQ(refusal.priority, 95);
    EXPECT_EQ(refusal.deck, 1);

    button_view load(nullptr, "#111111;1;sample_load;0");
    load.resize(10, 10);
    QSignalSpy loadSent(&load, &button_view::do_action);
    QTest::mouseClick(&load, Qt::LeftButton); // cancelled dialog
    EXPECT_EQ(loadSent.count(), 0);
    // The chosen path travels in the value's extra, since number cannot hold it.
    prompt.fileAnswer = "/samples/kick.wav";
    QTest::mouseClick(&load, Qt::LeftButton);
    ASSERT_EQ(loadSent.count(), 1);
    EXPECT_EQ(sentValue(loadSent, 0).extra.toString(), "/samples/kick.wav");
    EXPECT_EQ(prompt.lastTitle, "Load sample");
}

// In learn mode a click reports its action through control_learned. The three buttons show the
// three outcomes: neither sent nor reported, sent and reported, and reported only.
TEST_F(ButtonTest, LearnModeReportsAndSkipsWhatCantBeLearned)
{
    skintest::ScriptedPrompt prompt;
    prompt.fileAnswer = "/samples/kick.wav";
    global_settings.learnMode = dj::LEARN_MODE_CONTROL;
    QSignalSpy learned(&global_settings, &dj::app_settings::control_learned);

    // The prompt already has a file to offer, so if the dialog were opened the click would lead to
    // a send. That gives the count of 0 its meaning.
    button_view load(nullptr, "#111111;1;sample_load;0");
    load.resize(10, 10);
    QSignalSpy loadSent(&load, &button_view::do_action);
    QTest::mouseClick(&load, Qt::LeftButton);
    EXPECT_EQ(loadSent.count(), 0);
    EXPECT_EQ(learned.count(), 0);

    button_view play(nullptr, "#111111;1;play;0");
    play.resize(10, 10);
    QSignalSpy playSent(&play, &button_view::do_action);
    QTest::mouseClick(&play, Qt::LeftButton);
    EXPECT_EQ(playSent.count(), 1);
    ASSERT_EQ(learned.count(), 1);
    EXPECT_EQ(learned[0][0].value<UIActionEnum>(), UIActionEnum::play);

    // Maximise acts on the release, so the press adds no report and the release takes the count
    // from 1 to 2. The action itself is held back while learning and sent again once the mode is
    // off, as the last click shows.
    button_view maximise(nullptr, "#111111;0;maximize;0");
    maximise.resize(10, 10);
    QSignalSpy maxSent(&maximise, &button_view::do_action);
    QTest::mousePress(&maximise, Qt::LeftButton);
    EXPECT_EQ(learned.count(), 1);
    QTest::mouseRelease(&maximise, Qt::LeftButton);
    EXPECT_EQ(learned.count(), 2);
    EXPECT_EQ(maxSent.count(), 0);

    global_settings.learnMode = 0;
    QTest::mouseClick(&maximise, Qt::LeftButton);
    EXPECT_EQ(maxSent.count(), 1);
}

TEST_F(ButtonTest, TouchBecomesAClick)
{
    button_view play(nullptr, "#111111;1;play;0");
    play.resize(10, 10);
    play.show();
    // The touch goes through the window, so the window has to be on screen before the events are
    // sent.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&play));
    QSignalSpy sent(&play, &button_view::do_action);
    QPointingDevice device("touch", 1, QInputDevice::DeviceType::TouchScreen, QPointingDevice::PointerType::Finger,
        QInputDevice::Capability::Position, 1, 0);
    // Each touchEvent sequence is sent when its temporary object is destroyed at the end of the
    // statement. Two statements therefore give two events, a press and then a release.
    QTest::touchEvent(&play, &device).press(0, QPoint(5, 5));
    QTest::touchEvent(&play, &device).release(0, QPoint(5, 5));
    EXPECT_EQ(sent.count(), 1);
    EXPECT_TRUE(global_settings.touchInput.load());
    // The touch leaves this flag set and the fixture does not reset it, so it is cleared here for
    // the tests that follow.
    global_settings.touchInput = false;
}

// Of the five colours, a lit button shows the second, a lit one under the mouse the fourth, and a
// lit one held down the second again.
TEST_F(ButtonTest, RenderColourStatesOfALitButton)
{
    button_view button(nullptr, "#212121#333333#282828#373737#141414;1;play;0");
    button.resize(20, 10);
    button.setLit(true);
    const qreal ratio = qApp->devicePixelRatio();
    // Renders anew on each call, so it reads the state the button has at that moment.
    auto centre = [&] { return skintest::pixelAt(skintest::render(button, ratio), 10, 5).name(); };
    EXPECT_EQ(centre(), "#333333");
    // Set by hand, so the hover look does not depend on where the real pointer is.
    button.setAttribute(Qt::WA_UnderMouse, true);
    EXPECT_EQ(centre(), "#373737");
    QTest::mousePress(&button, Qt::LeftButton);
    EXPECT_EQ(centre(), "#333333");
    QTest::mouseRelease(&button, Qt::LeftButton);

    // A hook on the state leaves a one-pixel frame.
    button.setAttribute(Qt::WA_UnderMouse, false);
    // The red rectangle is far larger than the 20 by 10 button, so it is the button, not the hook,
    // that limits the red to the frame.
    button.setPaintHook(6, [](button_view*, QPainter* painter) { painter->fillRect(0, 0, 100, 100, Qt::red); });
    const QImage image = skintest::render(button, ratio);
    EXPECT_EQ(skintest::pixelAt(image, 0, 0).name(), "#ff0000");
    EXPECT_EQ(skintest::pixelAt(image, 10, 5).name(), "#333333");
}

// While learning, a half-transparent wash shows which buttons can be mapped. The light theme uses
// the inverse of each dark theme colour: green becomes magenta and yellow becomes blue. A black
// wash in the table means that none is expected, as for sample_load.
TEST_F(ButtonTest, RenderLearnWashAndPartner)
{
    struct Case
    {
        bool mappable;
        bool light;
        QString descriptor;
        QColor wash; // alpha 100 over black
    };
    const Case cases[] = {
        {true, false, "#000000;1;play;0", QColor(0, 255, 0)},
        {true, true, "#000000;1;play;0", QColor(255, 0, 255)},
        {false, false, "#000000;1;play;0", QColor(255, 255, 0)},
        {false, true, "#000000;1;play;0", QColor(0, 0, 255)},
        {false, false, "#000000;1;sample_load;0", QColor(0, 0, 0)},
    };
    global_settings.learnMode = dj::LEARN_MODE_CONTROL;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.descriptor.toStdString() + (c.light ? " light" : " dark"));
        dj::view::SkinServices::instance().isMappable = [&](UIActionEnum) { return c.mappable; };
        // The theme is set before the button is built, and the expected background goes through
        // the same conversion.
        global_settings.lightTheme = c.light;
        button_view button(nullptr, c.descriptor);
        button.resize(10, 10);
        const QColor got = skintest::pixelAt(skintest::render(button, qApp->devicePixelRatio()), 5, 5);
        QColor background("#000000");
        if (c.light)
            global_settings.convertColorToLightTheme(background);
        const bool washed = c.wash != QColor(0, 0, 0);
        // Alpha 100 of 255 leaves 155/255 of the colour below. Green over black gives 255 * 100 /
        // 255 = 100, so (0, 100, 0). The checks allow a difference of 1 for rounding.
        auto blend = [&](int under, int wash) {
            return washed ? int(std::lround(under * (155.0 / 255.0) + wash * (100.0 / 255.0))) : under;
        };
        EXPECT_NEAR(got.red(), blend(background.red(), c.wash.red()), 1);
        EXPECT_NEAR(got.green(), blend(background.green(), c.wash.green()), 1);
        EXPECT_NEAR(got.blue(), blend(background.blue(), c.wash.blue()), 1);
    }
    // Put back in mid-test, because the partner checks below expect plain colours without wash or
    // conversion.
    global_settings.learnMode = 0;
    global_settings.lightTheme = false;

    // A partner that is lit shows this button pressed; a destroyed partner counts as absent.
    button_view button(nullptr, "#101010#202020#303030#404040#505050;1;play;0");
    button.resize(10, 10);
    // Made on the heap so that it can be destroyed while the button linked to it lives on. The
    // calls after the delete would reach a dead object if the link did not notice.
    auto* partner = new button_view(nullptr, "#000000#ffffff;1;play;0");
    button.setLinkedPartner(partner);
    partner->setLit(true);
    EXPECT_EQ(button.paintState(), 2);
    EXPECT_EQ(skintest::pixelAt(skintest::render(button, qApp->devicePixelRatio()), 5, 5).name(), "#505050");
    delete partner;
    EXPECT_EQ(button.paintState(), 0);
    EXPECT_EQ(skintest::pixelAt(skintest::render(button, qApp->devicePixelRatio()), 5, 5).name(), "#101010");
}

TEST_F(ButtonTest, RenderImageAndSvgLooks)
{
    const qreal ratio = qApp->devicePixelRatio();
    button_view pad(nullptr, "test/pad;1;play;0");
    EXPECT_EQ(skintest::pixelAt(skintest::render(pad, ratio), 5, 3).name(), "#ff0000");
    pad.setLit(true); // selectable and lit: the selected-pressed image
    EXPECT_EQ(skintest::pixelAt(skintest::render(pad, ratio), 5, 3).name(), "#ffff00");

    // The #00a4ff expected for the lit drawing belongs to this palette setting, so it is chosen
    // before the toggle is built. The fixture sets it back to true.
    global_settings.alternatePalette = false;
    button_view toggle(nullptr, "test/toggle;1;play;0");
    toggle.resize(20, 10);
    EXPECT_EQ(skintest::pixelAt(skintest::render(toggle, ratio), 10, 5).name(), "#202020");
    toggle.setLit(true);
    EXPECT_EQ(skintest::pixelAt(skintest::render(toggle, ratio), 10, 5).name(), "#00a4ff");
}

TEST_F(ButtonTest, EngineMessagesLightTheirButtons)
{
    button_view play(nullptr, "#000000#ffffff;1;play;0");
    QSignalSpy toggled(&play, &button_view::toggled);
    // State 0 counts as playing. The message is for deck 2, so the deck 1 button stays dark, but
    // it still notes the state, as deckPlaying(2) shows further down.
    play.received_audio_property_changed(dj::AUDIO_PLAY_STATE, 2, QVariant(0));
    EXPECT_FALSE(play.isLit());
    // QVariant turns such text into 0, which would mean playing, so the button has to check that
    // the conversion worked.
    play.received_audio_property_changed(dj::AUDIO_PLAY_STATE, 1, QVariant(QStringLiteral("junk"))); // not a number
    EXPECT_FALSE(play.isLit());
    EXPECT_TRUE(play.deckPlaying(2));
    play.received_audio_property_changed(dj::AUDIO_PLAY_STATE, 1, QVariant(0));
    EXPECT_TRUE(play.isLit());
    play.received_audio_property_changed(dj::AUDIO_PLAY_STATE, 1, QVariant(3));
    EXPECT_EQ(toggled.count(), 1); // the same state again changes nothing
    // This message puts the light out although no new play state has arrived.
    play.received_audio_property_changed(dj::AUDIO_PROPERTY_8, 1, QVariant(QStringLiteral("/a.wav")));
    EXPECT_FALSE(play.isLit());

    struct LoopCase
    {
        double beats;
        bool lit;
    };
    // The loop's beats are compared with the button's 4 within a small tolerance: off by 0.001
    // still matches, off by 0.01 does not.
    for (const LoopCase& c : {LoopCase {4.001, true}, LoopCase {4.01, false}}) {
        button_view loop(nullptr, "#000000#ffffff;1;loop;4");
        dj::AUDIOLoop info;
        info.start = 1;
        info.length = 2;
        info.beats = c.beats;
        loop.received_audio_property_changed(dj::AUDIO_LOOP_INFO, 1, QVariant::fromValue(info));
        EXPECT_EQ(loop.isLit(), c.lit) << c.beats;
    }

    // The value a left click sends follows the current loop: 32 after a loop of 4 beats, 1 once
    // beats is 0.
    button_view length(nullptr, "#000000;1;loop_length;1");
    dj::AUDIOLoop four;
    four.beats = 4;
    length.received_audio_property_changed(dj::AUDIO_LOOP_INFO, 1, QVariant::fromValue(four));
    EXPECT_EQ(length.record(button_view::LeftRecord).value.number, 32);
    four.beats = 0;
    length.received_audio_property_changed(dj::AUDIO_LOOP_INFO, 1, QVariant::fromValue(four));
    EXPECT_EQ(length.record(button_view::LeftRecord).value.number, 1.0);

    // A deck-1 select button goes dark when another deck becomes master.
    button_view select(nullptr, "#000000#ffffff;1;select;0");
    select.received_audio_property_changed(dj::AUDIO_MASTER_DECK, 1, QVariant(1));
    EXPECT_TRUE(select.isLit());
    select.received_audio_property_changed(dj::AUDIO_MASTER_DECK, 2, QVariant(2));
    EXPECT_FALSE(select.isLit());

    // Sync buttons take the sync flags of any deck; a plain bool still reads.
    button_view sync(nullptr, "#000000#ffffff;2;sync;0");
    sync.received_audio_property_changed(dj::AUDIO_PROPERTY_85, 3, QVariant(true));
    EXPECT_TRUE(sync.isLit());
    // The flag of the pair shows in entry 0 and its number, here 1, in entry 1. The plain bool
    // sent afterwards sets entry 0.
    sync.received_audio_property_changed(
        dj::AUDIO_SYNC_ENABLED, 2, QVariant::fromValue(std::pair<bool, int> {true, 1}));
    EXPECT_EQ(sync.syncDisplay()[0], true);
    EXPECT_EQ(sync.syncDisplay()[1], true);
    sync.received_audio_property_changed(dj::AUDIO_SYNC_ENABLED, 2, QVariant(false));
    EXPECT_EQ(sync.syncDisplay()[0], false);
}

TEST_F(ButtonTest, SamplerPadsAndSlicerFollowTheirDeck)
{
    button_view pad(nullptr, "#000000#ffffff;1;sample_loop;2");
    // The new channel replaces deck 1 of the descriptor: the pad now follows the samplers of deck
    // 3 and ignores those of deck 2.
    pad.setChannel(3001);
    // A top-level widget counts as hidden until it is shown, so without this the first isHidden
    // check would prove nothing.
    pad.show();
    dj::AUDIODeckSamplersInfo info;
    info.entries.resize(1);
    info.entries[0].titles = {"kick", ""};
    info.entries[0].types = {dj::SampleType(0), dj::SampleType(0)};
    pad.received_audio_property_changed(dj::AUDIO_SAMPLES, 3, QVariant::fromValue(info));
    EXPECT_TRUE(pad.isHidden());
    EXPECT_FALSE(pad.isLit());
    // Only the second title changes, and the pad's value is 2: it appears and lights up once its
    // own sample has a title.
    info.entries[0].titles = {"kick", "snare"};
    pad.received_audio_property_changed(dj::AUDIO_SAMPLES, 3, QVariant::fromValue(info));
    EXPECT_FALSE(pad.isHidden());
    EXPECT_TRUE(pad.isLit());
    pad.received_audio_property_changed(dj::AUDIO_SAMPLES, 2, QVariant::fromValue(dj::AUDIODeckSamplersInfo {}));
    EXPECT_TRUE(pad.isLit()); // another deck's samplers

    // A slicer pad loops its slice while it is held: the press and the release are sent.
    button_view held(nullptr, "#000000#ffffff;1;loop_slice;1 temporary;3");
    // Deck 2 and slice 3 replace the 1 and 1 of the descriptor, while the temporary flag stays.
    // That is why both the press and the release are sent.
    held.setChannelAndValueForPerformanceSampler(2, 3, true);
    held.resize(10, 10);
    QSignalSpy heldSent(&held, &button_view::do_action);
    QTest::mousePress(&held, Qt::LeftButton);
    ASSERT_EQ(heldSent.count(), 1);
    EXPECT_EQ(heldSent[0][1].toInt(), 2);
    EXPECT_EQ(sentValue(heldSent, 0).number, 3);
    EXPECT_TRUE(sentValue(heldSent, 0).pressed);
    QTest::mouseRelease(&held, Qt::LeftButton);
    ASSERT_EQ(heldSent.count(), 2);
    EXPECT_FALSE(sentValue(heldSent, 1).pressed);
    EXPECT_TRUE(sentValue(heldSent, 1).temporary);

    button_view slice(nullptr, "#000000#ffffff;1;loop_slice;2");
    dj::AudioSongPos positions;
    // Entry 0 is the position of deck 1.
    positions.deckPositions = {10.3, -1, -1, -1};
    // No slicer loop yet (length 0): nothing to compute, only a highlight could go.
    slice.received_audio_position_changed(dj::AUDIO_POSITION, 1, QVariant::fromValue(positions));
    EXPECT_FALSE(slice.isHighlighted());
    dj::AUDIOLoop loop;
    // The loop gives the start of the segment and the length of one slice, so slice n begins at 10
    // + (n - 1) * 0.25. It has to arrive before a position can be placed in a slice.
    loop.start = 10;
    loop.length = 0.25;
    slice.received_audio_property_changed(dj::AUDIO_PROPERTY_132, 1, QVariant::fromValue(loop));
    dj::AUDIOSlicer slicer;
    // The list holds the button's own slice 2, which lights it. The highlight is separate and
    // comes from the play position.
    slicer.slices = {2, 5};
    slice.received_audio_property_changed(dj::AUDIO_LOOP_SLICER, 1, QVariant::fromValue(slicer));
    slice.received_audio_position_changed(dj::AUDIO_POSITION, 1, QVariant::fromValue(positions));
    EXPECT_TRUE(slice.isHighlighted()); // 10.3 lies in slice 2: [10.25, 10.5)
    EXPECT_TRUE(slice.isLit());
    positions.deckPositions[0] = 12.3; // one segment (2 s) later, same slice
    slice.received_audio_position_changed(dj::AUDIO_POSITION, 1, QVariant::fromValue(positions));
    EXPECT_TRUE(slice.isHighlighted());
    // 10.6 lies in slice 3, [10.5, 10.75), so the highlight moves off this button.
    positions.deckPositions[0] = 10.6;
    slice.received_audio_position_changed(dj::AUDIO_POSITION, 1, QVariant::fromValue(positions));
    EXPECT_FALSE(slice.isHighlighted());
}

TEST_F(ButtonTest, ChoiceBoxesSendChoicesAndFollowTheEngine)
{
    // Quantisation sizes on deck 3.
    button_view quant(nullptr, "test/none;3;sampler_quantization_size;0");
    ASSERT_NE(quant.comboBox(), nullptr);
    QComboBox* box = quant.comboBox()->getComboBox();
    QSignalSpy sent(&quant, &button_view::do_action);
    box->setCurrentIndex(0); // already current: nothing
    // Going to another entry and back gives two sends, the second with the 0.25 of the first
    // entry.
    box->setCurrentIndex(1);
    box->setCurrentIndex(0);
    ASSERT_EQ(sent.count(), 2);
    EXPECT_EQ(sent[1][1].toInt(), 3);
    EXPECT_EQ(sentValue(sent, 1).number, 0.25);
    // A size from the engine moves the box without being sent, or the two would answer each other.
    // The 3.0 that follows matches no entry and leaves the selection alone.
    quant.received_audio_property_changed(dj::AUDIO_SAMPLER_QUANTIZATION_SIZE, 3, QVariant(0.5));
    EXPECT_EQ(box->currentText(), "1 / 2");
    quant.received_audio_property_changed(dj::AUDIO_SAMPLER_QUANTIZATION_SIZE, 3, QVariant(3.0));
    EXPECT_EQ(box->currentText(), "1 / 2");
    EXPECT_EQ(sent.count(), 2);

    // Pages.
    button_view pages(nullptr, ";1;set_number_of_sampler_pages;0");
    QSignalSpy pageSent(&pages, &button_view::do_action);
    pages.comboBox()->getComboBox()->setCurrentIndex(1);
    ASSERT_EQ(pageSent.count(), 1);
    EXPECT_EQ(sentValue(pageSent, 0).number, 2);
    dj::SamplerPageInfo info;
    info.pages = 4;
    // The box belongs to deck 1 but follows a page message of deck 2.
    pages.received_audio_property_changed(dj::AUDIO_SAMPLER_PAGE, 2, QVariant::fromValue(info));
    EXPECT_EQ(pages.comboBox()->getComboBox()->currentText(), "4");
    // Unlike the quantisation box, this one does not stay put on a count of 3: it moves to 16.
    info.pages = 3;
    pages.received_audio_property_changed(dj::AUDIO_SAMPLER_PAGE, 2, QVariant::fromValue(info));
    EXPECT_EQ(pages.comboBox()->getComboBox()->currentText(), "16");
    EXPECT_EQ(pageSent.count(), 1);
}

TEST_F(ButtonTest, DeckModeBoxRefusesWhileTheDeckPlays)
{
    button_view mode(nullptr, "test/none;1;set_deck_mode;0");
    QComboBox* box = mode.comboBox()->getComboBox();
    ASSERT_EQ(box->count(), 4);
    QSignalSpy sent(&mode, &button_view::do_action);
    QSignalSpy errors(&mode, &button_view::send_error);
    mode.received_audio_property_changed(dj::AUDIO_PLAY_STATE, 1, QVariant(0));
    // Entries are looked up by text because the list changes with the deck mode. The refused
    // choice is undone in the box, so it keeps showing the mode the deck is really in.
    box->setCurrentIndex(box->findText("Sampler"));
    ASSERT_EQ(errors.count(), 1);
    EXPECT_EQ(errors[0][2].value<dj::UIDJError>().text, "Deck 1 playing. Stop deck to switch to sampler!");
    EXPECT_EQ(box->currentText(), "Track Player");
    EXPECT_EQ(sent.count(), 0);

    // This entry sends an action of its own in place of a deck mode, and it is allowed while the
    // deck plays.
    box->setCurrentIndex(box->findText("Edit beat grid"));
    ASSERT_EQ(sent.count(), 1);
    EXPECT_EQ(sentAction(sent, 0), UIActionEnum::show_grid_edit);
    box->setCurrentIndex(box->findText("Track Player")); // allowed after grid editing, even while playing
    ASSERT_EQ(sent.count(), 2);
    EXPECT_EQ(sentAction(sent, 1), UIActionEnum::set_deck_mode);
    EXPECT_EQ(sentValue(sent, 1).number, 0);

    mode.received_audio_property_changed(dj::AUDIO_PLAY_STATE, 1, QVariant(2));
    // Sampler mode has no beat grid, so the entry is taken out. Mode 0 puts it back at index 1,
    // which shifts the entries after it.
    mode.received_audio_property_changed(dj::AUDIO_DECK_MODE, 1, QVariant(1));
    EXPECT_EQ(box->findText("Edit beat grid"), -1);
    EXPECT_EQ(box->currentText(), "Sampler");
    EXPECT_EQ(sent.count(), 2); // moved by the engine: not sent
    mode.received_audio_property_changed(dj::AUDIO_DECK_MODE, 1, QVariant(0));
    EXPECT_EQ(box->findText("Edit beat grid"), 1);
    EXPECT_EQ(box->currentText(), "Track Player");

    mode.received_audio_property_changed(dj::AUDIO_PROPERTY_146, 0, QVariant(0));
    // The cast relies on the box being a SuperBox; its popup holds the items whose flags show
    // whether a mode can be chosen. The mode is found by its data, 2, not by its text.
    auto* popup = static_cast<SuperBox*>(box)->popup();
    EXPECT_FALSE(popup->item(box->findData(2))->flags() & Qt::ItemIsEnabled);
}

TEST_F(ButtonTest, EffectBoxFollowsItsSlotAndKeepsUserChoices)
{
    button_view effect(nullptr, ";1;effect_select;2");
    dj::AUDIOEffects effects;
    for (const char* name : {"Echo", "Flanger", "Reverb"}) {
        dj::AUDIOEffectSlot slot;
        // The size before the append numbers the effects 0, 1 and 2.
        slot.position = int(effects.effects.size());
        slot.name = name;
        effects.effects.append(slot);
    }
    // The order lists the effect in each slot. The button shows slot 2, the second entry, so 2
    // selects Reverb. Filling the box must not count as a user's choice, hence no send.
    effects.order = {0, 2};
    QSignalSpy sent(&effect, &button_view::do_action);
    effect.received_audio_property_changed(dj::AUDIO_PROPERTY_39, 1, QVariant::fromValue(effects));
    QComboBox* box = effect.comboBox()->getComboBox();
    EXPECT_EQ(box->count(), 3);
    EXPECT_EQ(box->currentText(), "Reverb");
    EXPECT_EQ(sent.count(), 0);

    // A refill that re-selects a vanished name must not swallow the next user choice.
    effects.effects.removeLast();
    // Slot 2 now points to effect 1, and the name selected so far is no longer in the list.
    effects.order = {0, 1};
    effect.received_audio_property_changed(dj::AUDIO_PROPERTY_39, 1, QVariant::fromValue(effects));
    effect.addAudioEffectItems();
    box->setCurrentIndex(0);
    // Only the last send is checked, so the test leaves open whether the refills sent anything.
    // The user's pick of the first entry must arrive with effect 0 in extra.
    ASSERT_GE(sent.count(), 1);
    EXPECT_EQ(sentValue(sent, sent.count() - 1).extra.toInt(), 0);
}
