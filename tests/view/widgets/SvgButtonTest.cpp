/*
 * Drives SVG-drawn buttons and a check box with synthetic mouse events and offscreen renders, and
 * compares signal counts, element names and single pixels with what small test graphics should
 * give. Whether a button is plain, toggling or driven by its owner follows from the graphic and
 * the flags it is loaded with; the first three tests take these kinds in turn. The palette flags
 * live in one global object, so tests that look at colours set them first and the fixture puts
 * them back. The last test swaps Qt's message handler to catch what is reported during a repaint.
 */
#include "view/widgets/SvgButton.h"

#include "core/global_settings.h"
#include "support/Gallery.h"
#include "view/widgets/SvgCheckBox.h"

#include <QApplication>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

using dj::global_settings;

namespace {

const QString kStates = ":/widgets-test/states.svg";
const QString kNormalOnly = ":/widgets-test/normal_only.svg";

class SvgButtonTest : public ::testing::Test
{
protected:
    // Runs after a failed ASSERT too, so a test that stops with alternatePalette at false does not
    // pass that on to the next one.
    void TearDown() override
    {
        global_settings.lightTheme = false;
        global_settings.alternatePalette = true;
    }
    static QImage render(QWidget& widget)
    {
        // The image is sized in device pixels: a 20 × 10 widget at ratio 2 gives 40 × 20. The
        // ratio has to be on the image before rendering, so that the painter scales the widget's
        // own units to it.
        const qreal ratio = qApp->devicePixelRatio();
        QImage image(widget.size() * ratio, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(ratio);
        image.fill(Qt::transparent);
        widget.render(&image);
        quvara::test::saveRenderToGallery(image);
        return image;
    }
    // Samples in image pixels, so it works at any ratio. name() gives lower-case "#rrggbb" without
    // the alpha.
    static QString centre(QWidget& widget)
    {
        const QImage image = render(widget);
        return image.pixelColor(image.width() / 2, image.height() / 2).name();
    }
};

} // namespace

TEST_F(SvgButtonTest, NormalOnlyIsAPlainButton)
{
    SvgButton button(kNormalOnly, nullptr, true, false);
    button.resize(12, 8);
    EXPECT_FALSE(button.isCheckable());
    // With a normal group alone, the other states fall back to it.
    for (auto state : {dj::BUTTON_HOVER, dj::BUTTON_PRESSED, dj::BUTTON_DISABLED})
        EXPECT_EQ(button.elementName(state), "normal");
    EXPECT_EQ(button.getGraphicBounds(dj::BUTTON_NORMAL), QRectF(2, 1, 8, 6));
    EXPECT_EQ(button.getGraphicBounds(dj::ButtonStates(9)), QRectF());
    // The whole graphic is larger than its normal element: 8 × 6 at (2, 1) leaves 2 at the sides
    // and 1 above and below.
    EXPECT_EQ(button.getVectorGraphicBounds(), QSize(12, 8));

    QSignalSpy clicked(&button, &SvgButton::clicked);
    QSignalSpy clickedSvg(&button, &SvgButton::clickedSvg);
    QTest::mouseClick(&button, Qt::LeftButton, {}, QPoint(5, 4));
    QTest::mouseClick(&button, Qt::LeftButton, {}, QPoint(5, 4));
    EXPECT_EQ(clicked.count(), 2);
    EXPECT_EQ(clickedSvg.count(), 2);

    SvgButton empty;
    // An invalid size stands for "nothing loaded", and a failed load leaves it that way.
    EXPECT_EQ(empty.getVectorGraphicBounds(), QSize(-1, -1));
    empty.load(":/widgets-test/missing.svg", true, false, 1.0f, true, false, false);
    EXPECT_EQ(empty.getVectorGraphicBounds(), QSize(-1, -1));
}

TEST_F(SvgButtonTest, SelectedMakesAToggleAndADragOutCancels)
{
    SvgButton button(kStates, nullptr, true, false);
    button.resize(20, 10);
    ASSERT_TRUE(button.isCheckable());
    QSignalSpy toggled(&button, &SvgButton::toggled);
    QSignalSpy clicked(&button, &SvgButton::clicked);
    QTest::mouseClick(&button, Qt::LeftButton, {}, QPoint(5, 5));
    // Must stop here on failure: toggled[0][0] below would index an empty spy.
    ASSERT_EQ(toggled.count(), 1);
    EXPECT_TRUE(toggled[0][0].toBool());
    // A toggling button reports through toggled alone; clicked stays silent.
    EXPECT_EQ(clicked.count(), 0);

    // Press, leave the button, release outside: nothing happens.
    QTest::mousePress(&button, Qt::LeftButton, {}, QPoint(5, 5));
    // A drag move has no changed button but lists the left one as held. sendEvent delivers it
    // before returning, so the checks need no event loop.
    QMouseEvent hovered(QEvent::MouseMove, QPointF(5, 5), QPointF(5, 5), Qt::NoButton, Qt::LeftButton, {});
    QApplication::sendEvent(&button, &hovered);
    QMouseEvent out(QEvent::MouseMove, QPointF(40, 5), QPointF(40, 5), Qt::NoButton, Qt::LeftButton, {});
    QApplication::sendEvent(&button, &out);
    QTest::mouseRelease(&button, Qt::LeftButton, {}, QPoint(40, 5));
    EXPECT_EQ(toggled.count(), 1);
    EXPECT_TRUE(button.isChecked());
    // Back in before the release: pressed again, and the release counts.
    QTest::mousePress(&button, Qt::LeftButton, {}, QPoint(5, 5));
    // sendEvent does not take ownership, so the same stack event can be sent a second time.
    QApplication::sendEvent(&button, &out);
    QMouseEvent back(QEvent::MouseMove, QPointF(6, 5), QPointF(6, 5), Qt::NoButton, Qt::LeftButton, {});
    QApplication::sendEvent(&button, &back);
    EXPECT_TRUE(button.isPressedDown());
    QTest::mouseRelease(&button, Qt::LeftButton, {}, QPoint(6, 5));
    EXPECT_EQ(toggled.count(), 2);
    EXPECT_FALSE(button.isChecked());
}

TEST_F(SvgButtonTest, ExternalStateIsDrivenByTheOwner)
{
    QWidget parent;
    // Owned by the parent widget, which deletes it at the end of the test.
    auto* button = new SvgButton(&parent);
    button->load(kStates, true, true, 1.0f, true, false, false);
    EXPECT_EQ(button->size(), QSize(20, 10));
    // Equal limits mean that loading fixed the size to the graphic's own 20 × 10.
    EXPECT_EQ(button->minimumSize(), button->maximumSize());
    EXPECT_TRUE(button->isStateSet());
    EXPECT_EQ(button->currentState(), dj::BUTTON_PRESSED);

    QSignalSpy clicked(button, &SvgButton::clicked);
    QSignalSpy toggled(button, &SvgButton::toggled);
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(5, 5));
    // The same graphic toggled in the test before; here the click is only reported and the state
    // waits for the owner.
    EXPECT_EQ(clicked.count(), 1);
    EXPECT_EQ(toggled.count(), 0);

    button->setState();
    EXPECT_EQ(button->elementName(dj::BUTTON_PRESSED), "selected");
    // The pointer is elsewhere (the widget's cursor is not the kept hand): reset still clears.
    button->resetState();
    EXPECT_FALSE(button->isStateSet());
    EXPECT_EQ(button->elementName(dj::BUTTON_PRESSED), "normal");

    // Without the owner-driven flag, setState does not redirect the pressed state to the
    // "selected" group.
    SvgButton plain(kStates, nullptr, true, false);
    plain.setState();
    EXPECT_EQ(plain.elementName(dj::BUTTON_PRESSED), "pressed");
}

TEST_F(SvgButtonTest, RenderShowsEachStateInThePaletteInForce)
{
    global_settings.alternatePalette = false;
    SvgButton button(kStates, nullptr, true, false);
    button.resize(20, 10);
    EXPECT_EQ(centre(button), "#ff0000");
    button.setChecked(true, false);
    EXPECT_EQ(centre(button), "#00a4ff"); // upper-case accent in the file
    // Nothing tells the button that the flag changed: the next render has to pick it up, which is
    // why accentColour is read after it.
    global_settings.alternatePalette = true;
    EXPECT_EQ(centre(button), "#5632ed");
    EXPECT_EQ(button.accentColour(), "#5632ed");
    button.setChecked(false, false);
    button.setEnabled(false);
    EXPECT_EQ(centre(button), "#ff0000"); // no "disabled" group: normal
    // Bitmaps are made at the device-pixel ratio.
    EXPECT_EQ(button.stateImage(dj::BUTTON_NORMAL, false).size(), QSize(20, 10) * qApp->devicePixelRatio());

    // Scaled and translated graphics.
    SvgButton scaled;
    scaled.load(kNormalOnly, true, false, 2.0f, true, false, false);
    // The factor applies to position and size alike: (2, 1, 8, 6) doubled.
    EXPECT_EQ(scaled.getGraphicBounds(dj::BUTTON_NORMAL), QRectF(4, 2, 16, 12));
    scaled.translate(QPointF(75, 0));
    // The offset is added after scaling: 4 + 75 = 79, where scaling it too would give 154.
    EXPECT_EQ(scaled.getGraphicBounds(dj::BUTTON_NORMAL), QRectF(79, 2, 16, 12));
}

TEST_F(SvgButtonTest, RenderBoxedButtonFillsByState)
{
    global_settings.alternatePalette = false;
    SvgButton button;
    button.load(kNormalOnly, true, true, 1.0f, true, true, false);
    button.resize(40, 20);
    // State set at construction: the accent fill.
    EXPECT_EQ(render(button).pixelColor(QPoint(3, 3) * qApp->devicePixelRatio()).name(), "#00a4ff");
    button.resetState();
    EXPECT_EQ(render(button).pixelColor(QPoint(3, 3) * qApp->devicePixelRatio()).name(), "#191919");
    button.displayBorders(false);
    EXPECT_EQ(render(button).pixelColor(QPoint(3, 3) * qApp->devicePixelRatio()).name(), "#1c1c1c");
}

TEST_F(SvgButtonTest, CheckBoxFollowsItsIndicator)
{
    SvgCheckBox box;
    box.resize(100, 20);
    // The returned indicator is the button inside the box; the steps below check that state passes
    // both ways between the two.
    SvgButton* indicator = box.load(kStates, false, 0, 0);
    box.setChecked(true);
    EXPECT_TRUE(indicator->isChecked());
    box.setCheckState(Qt::PartiallyChecked);
    // A partial check has no look of its own on the indicator: it stays checked.
    EXPECT_TRUE(indicator->isChecked());
    indicator->setChecked(false, true);
    EXPECT_FALSE(box.isChecked());
    QSignalSpy clicked(&box, &SvgCheckBox::clickedSvg);
    // The click goes to the indicator, not the box, yet the box changes state and emits its own
    // signal once.
    QTest::mouseClick(indicator, Qt::LeftButton, {}, QPoint(3, 3));
    EXPECT_TRUE(box.isChecked());
    EXPECT_EQ(clicked.count(), 1);
    box.setDefaultText("ON", "OFF", 40);
    EXPECT_EQ(box.captionChecked(), "ON");
    EXPECT_EQ(box.captionUnchecked(), "OFF");
}

namespace {

// Global because a Qt message handler is a plain function that cannot carry a pointer to the
// test's data.
QStringList g_warnings;
void keepWarning(QtMsgType, const QMessageLogContext&, const QString& text)
{
    g_warnings << text;
}

} // namespace

TEST_F(SvgButtonTest, PaletteChangeReloadsWithinOnePaint)
{
    global_settings.alternatePalette = false;
    SvgButton button(kStates, nullptr, true, false);
    button.resize(20, 10);
    button.show();
    // repaint() paints at once only when the widget is visible, so the window has to be on screen
    // first.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&button));
    // Changed between two paints, so that the reload falls inside the repaint below.
    global_settings.alternatePalette = true;
    g_warnings.clear();
    const QtMessageHandler previous = qInstallMessageHandler(keepWarning);
    button.repaint();
    // Put back before the checks, since keepWarning swallows messages of every type.
    qInstallMessageHandler(previous);
    EXPECT_TRUE(g_warnings.filter("Recursive repaint").isEmpty()) << g_warnings.join("\n").toStdString();
    EXPECT_EQ(button.accentColour(), "#5632ed");
}
