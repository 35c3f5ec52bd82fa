#include "view/skin/button_view.h"

#include "SkinTestSupport.h"
#include "core/MetaTypes.h"
#include "core/global_settings.h"
#include "view/skin/SkinServices.h"
#include "view/skin/textzone_view.h"

#include <QPainter>
#include <cmath>
#include <QPointingDevice>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

using dj::control_value;
using dj::global_settings;
using dj::UIActionEnum;
using dj::view::button_view;

namespace {

const QString kFont = "Roboto,-1,10,5,75,0,0,0,0,0";

class ButtonTest : public ::testing::Test
{
protected:
    void SetUp() override { dj::registerCoreMetaTypes(); }
    void TearDown() override
    {
        global_settings.lightTheme = false;
        global_settings.alternatePalette = true;
        global_settings.learnMode = 0;
        dj::view::SkinServices::instance().isMappable = nullptr;
    }
    static control_value sentValue(const QSignalSpy& spy, int i) { return spy[i][2].value<control_value>(); }
    static UIActionEnum sentAction(const QSignalSpy& spy, int i) { return spy[i][0].value<UIActionEnum>(); }
};

} // namespace

TEST_F(ButtonTest, DescriptorsBuildTheirLooksAndRecords)
{
    button_view image(nullptr, "test/pad;1;play_pause;0;;;;;;;;");
    EXPECT_EQ(image.getDefaultAction(), UIActionEnum::play_pause);
    EXPECT_EQ(image.record(button_view::RightRecord).channel, 1);
    EXPECT_FALSE(image.isColourMode());
    EXPECT_TRUE(image.isSelectable());
    EXPECT_EQ(image.size(), QSize(10, 6));
    EXPECT_EQ(image.stateImage(button_view::SelectedHover).pixelColor(0, 0).name(), "#ffffff");
    EXPECT_EQ(image.label(), nullptr);

    button_view bend(nullptr, "test/pad;1;pitch_bend;+64 temporary;;;;;;;;");
    EXPECT_TRUE(bend.record(button_view::LeftRecord).value.temporary);
    EXPECT_EQ(bend.record(button_view::LeftRecord).value.kind, dj::CONTROL_INCREMENT);

    const QString kill =
        "mixer/none;1;kill_high;0;high;#b3b3b3;" + kFont + ";37;10;0;0;center;125;4";
    EXPECT_EQ(button_view::labelDescriptor(kill),
        "0;1;1;high;#b3b3b3;Roboto,-1,10,5,75,0,0,0,0,0;0;1;center;37;10;0;0;125");
    button_view labelled(nullptr, kill);
    ASSERT_NE(labelled.label(), nullptr);
    EXPECT_EQ(labelled.label()->displayText(), "HIGH");
    EXPECT_EQ(labelled.label()->geometry(), QRect(0, 0, 37, 10));
    EXPECT_EQ(button_view::labelDescriptor("a;1;play;0;x;#fff;" + kFont + ";1;2;3;4;left").count(';'), 12);

    button_view colour(nullptr, "#000000#000000;0;toggle_fx_panel;auto;FX;#b3b3b3;" + kFont + ";53;10;0;0;center;125");
    EXPECT_TRUE(colour.isColourMode());
    EXPECT_TRUE(colour.isSelectable());
    EXPECT_EQ(colour.record(button_view::DefaultRecord).value.kind, dj::CONTROL_AUTO);

    button_view two(nullptr, "#aaaaaa#bbbbbb;1;play;0");
    EXPECT_TRUE(two.isSelectable());
    EXPECT_EQ(two.stateColour(button_view::Hover), two.stateColour(button_view::Normal));
    EXPECT_EQ(two.stateColour(button_view::Pressed).name(), "#aaaaaa");
    EXPECT_EQ(two.stateColour(button_view::SelectedPressed).name(), "#bbbbbb");
    button_view one(nullptr, "#aaaaaa;1;play;0");
    EXPECT_FALSE(one.isSelectable());

    button_view svg(nullptr, "test/plain;1;play;0");
    EXPECT_FALSE(svg.isSelectable());
    EXPECT_EQ(svg.svgElement(button_view::Hover), "normal");
    EXPECT_EQ(svg.svgElement(button_view::Pressed), "normal");
    button_view toggle(nullptr, "test/toggle;1;play;0");
    EXPECT_TRUE(toggle.isSelectable());
    EXPECT_EQ(toggle.svgElement(button_view::SelectedPressed), "selected");
}

TEST_F(ButtonTest, BadDescriptorsStillGiveWorkingButtons)
{
    button_view shortOne(nullptr, "#123456#654321;2");
    EXPECT_EQ(shortOne.getDefaultAction(), UIActionEnum::nothing);
    EXPECT_EQ(shortOne.record(button_view::DefaultRecord).channel, 0);
    EXPECT_TRUE(shortOne.isColourMode());

    button_view unknown(nullptr, "test/pad;nowhere;no_such_action;0");
    EXPECT_EQ(unknown.getDefaultAction(), UIActionEnum::nothing);
    EXPECT_EQ(unknown.record(button_view::DefaultRecord).channel, 0);

    button_view missing(nullptr, "test/none;1;play;0");
    EXPECT_FALSE(missing.isSelectable());

    button_view broken(nullptr, "test/broken;1;play;0");
    broken.resize(20, 10);
    QSignalSpy sent(&broken, &button_view::do_action);
    (void)skintest::render(broken, 1);
    QTest::mouseClick(&broken, Qt::LeftButton);
    EXPECT_EQ(sent.count(), 1);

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
    button_view bend(nullptr, "#111111;1;pitch_bend;+64 temporary");
    bend.resize(10, 10);
    QSignalSpy sent(&bend, &button_view::do_action);
    QTest::mouseClick(&bend, Qt::LeftButton);
    ASSERT_EQ(sent.count(), 2);
    EXPECT_TRUE(sentValue(sent, 0).pressed);
    EXPECT_FALSE(sentValue(sent, 1).pressed);
    EXPECT_TRUE(sentValue(sent, 1).temporary);
    EXPECT_EQ(sentValue(sent, 1).number, 64);

    button_view pitch(nullptr, "#111111;2;pitch;+1");
    pitch.resize(10, 10);
    QSignalSpy pitchSent(&pitch, &button_view::do_action);
    QTest::mousePress(&pitch, Qt::LeftButton);
    for (int tick = 0; tick < 3; ++tick) // 350 ms of the 100 ms repeat
        pitch.pitch_timer_timedout();
    QTest::mouseRelease(&pitch, Qt::LeftButton);
    pitch.pitch_timer_timedout(); // after the release: nothing
    EXPECT_EQ(pitchSent.count(), 4);
    EXPECT_EQ(pitchSent[3][1].toInt(), 2);
}

TEST_F(ButtonTest, MenusAndRefusalsDecideWhatIsSent)
{
    skintest::ScriptedPrompt prompt;
    button_view snap(nullptr, "#111111;2;snap_size;0");
    snap.resize(10, 10);
    QSignalSpy sent(&snap, &button_view::do_action);
    prompt.menuChoice = "1/ 4";
    QTest::mouseClick(&snap, Qt::LeftButton);
    ASSERT_EQ(sent.count(), 1);
    EXPECT_EQ(sent[0][1].toInt(), 0);
    EXPECT_EQ(sentValue(sent, 0).number, 0.25);
    EXPECT_EQ(prompt.menuTexts.size(), 7);
    prompt.menuChoice.clear();
    QTest::mouseClick(&snap, Qt::LeftButton);
    EXPECT_EQ(sent.count(), 1);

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
    prompt.fileAnswer = "/samples/kick.wav";
    QTest::mouseClick(&load, Qt::LeftButton);
    ASSERT_EQ(loadSent.count(), 1);
    EXPECT_EQ(sentValue(loadSent, 0).extra.toString(), "/samples/kick.wav");
    EXPECT_EQ(prompt.lastTitle, "Load sample");
}

TEST_F(ButtonTest, LearnModeReportsAndSkipsWhatCantBeLearned)
{
    skintest::ScriptedPrompt prompt;
    prompt.fileAnswer = "/samples/kick.wav";
    global_settings.learnMode = dj::LEARN_MODE_CONTROL;
    QSignalSpy learned(&global_settings, &dj::app_settings::control_learned);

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
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&play));
    QSignalSpy sent(&play, &button_view::do_action);
    QPointingDevice device("touch", 1, QInputDevice::DeviceType::TouchScreen, QPointingDevice::PointerType::Finger,
        QInputDevice::Capability::Position, 1, 0);
    QTest::touchEvent(&play, &device).press(0, QPoint(5, 5));
    QTest::touchEvent(&play, &device).release(0, QPoint(5, 5));
    EXPECT_EQ(sent.count(), 1);
    EXPECT_TRUE(global_settings.touchInput.load());
    global_settings.touchInput = false;
}

TEST_F(ButtonTest, RenderColourStatesOfALitButton)
{
    button_view button(nullptr, "#212121#333333#282828#373737#141414;1;play;0");
    button.resize(20, 10);
    button.setLit(true);
    const qreal ratio = qApp->devicePixelRatio();
    auto centre = [&] { return skintest::pixelAt(skintest::render(button, ratio), 10, 5).name(); };
    EXPECT_EQ(centre(), "#333333");
    button.setAttribute(Qt::WA_UnderMouse, true);
    EXPECT_EQ(centre(), "#373737");
    QTest::mousePress(&button, Qt::LeftButton);
    EXPECT_EQ(centre(), "#333333");
    QTest::mouseRelease(&button, Qt::LeftButton);

    // A hook on the state leaves a one-pixel frame.
    button.setAttribute(Qt::WA_UnderMouse, false);
    button.setPaintHook(6, [](button_view*, QPainter* painter) { painter->fillRect(0, 0, 100, 100, Qt::red); });
    const QImage image = skintest::render(button, ratio);
    EXPECT_EQ(skintest::pixelAt(image, 0, 0).name(), "#ff0000");
    EXPECT_EQ(skintest::pixelAt(image, 10, 5).name(), "#333333");
}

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
        global_settings.lightTheme = c.light;
        button_view button(nullptr, c.descriptor);
        button.resize(10, 10);
        const QColor got = skintest::pixelAt(skintest::render(button, qApp->devicePixelRatio()), 5, 5);
        QColor background("#000000");
        if (c.light)
            global_settings.convertColorToLightTheme(background);
        const bool washed = c.wash != QColor(0, 0, 0);
        auto blend = [&](int under, int wash) {
            return washed ? int(std::lround(under * (155.0 / 255.0) + wash * (100.0 / 255.0))) : under;
        };
        EXPECT_NEAR(got.red(), blend(background.red(), c.wash.red()), 1);
        EXPECT_NEAR(got.green(), blend(background.green(), c.wash.green()), 1);
        EXPECT_NEAR(got.blue(), blend(background.blue(), c.wash.blue()), 1);
    }
    global_settings.learnMode = 0;
    global_settings.lightTheme = false;

    // A partner that is lit shows this button pressed; a destroyed partner counts as absent.
    button_view button(nullptr, "#101010#202020#303030#404040#505050;1;play;0");
    button.resize(10, 10);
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

    global_settings.alternatePalette = false;
    button_view toggle(nullptr, "test/toggle;1;play;0");
    toggle.resize(20, 10);
    EXPECT_EQ(skintest::pixelAt(skintest::render(toggle, ratio), 10, 5).name(), "#202020");
    toggle.setLit(true);
    EXPECT_EQ(skintest::pixelAt(skintest::render(toggle, ratio), 10, 5).name(), "#00a4ff");
}
