/*
 * Exercises the settings page base, its group, the popup list and the vertical tab bar by sending
 * them Qt events directly and checking the signals, palettes and pixels that result. HoverPage
 * supplies a shown page with a label nested in a box, and its helpers send enter and leave events
 * that pass through the page's event filter. The cursor is placed before a leave, because the text
 * that follows depends on what lies under it. The tab tests share one static selected index across
 * bars, so they set a selection before reading it.
 */
#include "settings/settings_panel.h"

#include "SettingsTestPages.h"
#include "core/global_settings.h"
#include "settings/VerticalTabBar.h"
#include "settings/settings_panel_group.h"
#include "view/widgets/SvgButton.h"
#include "view/widgets/SvgCheckBox.h"

#include <QCursor>
#include <QEnterEvent>
#include <QGroupBox>
#include <QLabel>
#include <QLayout>
#include <QLinearGradient>
#include <QPushButton>
#include <QSignalSpy>
#include <QWheelEvent>
#include <iostream>
#include <gtest/gtest.h>

using dj::settings_panel;
using quvara::test::LoggingPage;

namespace {

// A page with a label (text A) inside a box (text B).
struct HoverPage
{
    HoverPage()
        : page(dj::SETTINGS_GENERAL)
    {
        // The object names are the keys that addInfo uses below, so a renamed widget would lose
        // its text. The filters must be installed as well, since the page only learns of the
        // children's enter and leave events through them.
        page.resize(400, 300);
        box = new QGroupBox(&page);
        box->setObjectName("box");
        box->setGeometry(10, 10, 300, 200);
        label = new QLabel("A", box);
        label->setObjectName("label");
        label->setGeometry(20, 20, 100, 40);
        page.addInfo("box", {"Box text"});
        page.addInfo("label", {"Label ", "text"});
        box->installEventFilter(&page);
        label->installEventFilter(&page);
        // Children count as visible only once the page itself is shown, and the hover tests depend
        // on the difference between a visible and a hidden box.
        page.show();
    }

    // sendEvent delivers the event before it returns, so the event can live on the stack and the
    // caller can check the emitted text straight away.
    void enter(QWidget* w)
    {
        QEnterEvent event(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
        QCoreApplication::sendEvent(w, &event);
    }
    // A leave event carries no position. Call cursorAt first when the expected text depends on
    // where the pointer went.
    void leave(QWidget* w)
    {
        QEvent event(QEvent::Leave);
        QCoreApplication::sendEvent(w, &event);
    }
    // The cursor over a point of the page.
    void cursorAt(QPoint p) { QCursor::setPos(page.mapToGlobal(p)); }

    // Owns the box and the label through Qt parenting, so the two raw pointers below must not be
    // deleted.
    settings_panel page;
    QGroupBox* box;
    QLabel* label;
};

TEST(SettingsPanelHover, NestedWidgetsShowTheInnermostTextAndFallBackOnLeave)
{
    // The parts given to addInfo are joined without a separator: "Label " and "text" become "Label
    // text", which is why the first part ends in a space.
    HoverPage h;
    QSignalSpy info(&h.page, &settings_panel::updateInfo);
    h.enter(h.box);
    h.enter(h.label);
    ASSERT_EQ(info.count(), 2);
    EXPECT_EQ(info.at(0).at(0).toString(), "Box text");
    EXPECT_EQ(info.at(1).at(0).toString(), "Label text");

    // Leaving the label with the cursor still over the box brings the box's text back.
    h.cursorAt(QPoint(250, 150));
    // In page coordinates the box covers x 10 to 309 and y 10 to 209, and the label x 30 to 129
    // and y 30 to 69. The point (250, 150) is therefore in the box but off the label.
    h.leave(h.label);
    EXPECT_EQ(info.last().at(0).toString(), "Box text");
    EXPECT_EQ(h.page.hoverStack(), QStringList({"box"}));

    // Leaving the box with the cursor outside clears the label.
    h.cursorAt(QPoint(390, 290));
    // The point (390, 290) is still on the 400 by 300 page but beyond the right and bottom edges
    // of the box, so no entered widget is left under the cursor.
    h.leave(h.box);
    EXPECT_EQ(info.last().at(0).toString(), "");
    EXPECT_TRUE(h.page.hoverStack().isEmpty());
}

TEST(SettingsPanelHover, HiddenWidgetsAndUnknownLeavesKeepNoText)
{
    HoverPage h;
    QSignalSpy info(&h.page, &settings_panel::updateInfo);
    h.enter(h.box);
    h.enter(h.label);
    // The cursor goes to a point inside the box's rectangle, so only the box being hidden can
    // explain the empty text after the leave.
    h.box->hide();
    h.cursorAt(QPoint(250, 150));
    h.leave(h.label);
    EXPECT_EQ(info.last().at(0).toString(), "");

    h.box->show();
    h.enter(h.box);
    h.leave(h.label); // never entered: the stack empties
    EXPECT_EQ(info.last().at(0).toString(), "");
    EXPECT_TRUE(h.page.hoverStack().isEmpty());

    // This widget has a filter but no addInfo text, and entering it must leave an empty text as
    // the last one emitted.
    auto* plain = new QWidget(&h.page);
    plain->installEventFilter(&h.page);
    h.enter(plain);
    EXPECT_EQ(info.last().at(0).toString(), "");
}

TEST(SettingsPanelIcons, ConnectedIndicatorsStayExclusiveWithOneAlwaysChecked)
{
    QWidget parent;
    QList<SvgCheckBox*> boxes;
    for (int i = 0; i < 2; ++i) {
        auto* box = new SvgCheckBox(&parent);
        box->load(":/settings/res/settings/check_box.svg", true, 0, 0);
        boxes << box;
    }
    // Each icon is connected with the whole list, its own box included, so that checking either
    // one can clear the other.
    for (SvgCheckBox* box : boxes)
        settings_panel::connectIconButon(box->getIcon(), boxes);
    SvgButton* first = boxes[0]->getIcon();
    SvgButton* second = boxes[1]->getIcon();
    first->setChecked(true);
    EXPECT_TRUE(first->isChecked());
    EXPECT_FALSE(second->isChecked());

    second->setChecked(true);
    EXPECT_FALSE(first->isChecked());
    EXPECT_TRUE(second->isChecked());

    // Unchecking the only checked indicator must not stick, otherwise the group would be left with
    // no choice at all.
    second->setChecked(false);
    EXPECT_TRUE(second->isChecked());
    EXPECT_FALSE(first->isChecked());
}

TEST(SettingsPanelColours, InvertColorLeavesSolidBrushesAndKeepsLinks)
{
    QWidget widget;
    QPalette palette = widget.palette();
    // The gradient makes the window brush non-solid beforehand, so the later check on that role
    // can fail if the brush is not replaced. The dense pattern on the link does the reverse: a
    // flattened or recoloured link would no longer compare equal.
    QLinearGradient gradient(0, 0, 10, 10);
    gradient.setColorAt(0, Qt::red);
    gradient.setColorAt(1, Qt::blue);
    palette.setBrush(QPalette::Active, QPalette::Window, QBrush(gradient));
    const QBrush link(QColor("#123456"), Qt::Dense4Pattern);
    palette.setBrush(QPalette::Active, QPalette::Link, link);
    widget.setPalette(palette);

    settings_panel::invertColor(&widget);
    // A null widget must be accepted without a crash.
    settings_panel::invertColor(nullptr);
    const QPalette after = widget.palette();
    // Three colour groups by seven roles give 21 brushes to check. The streamed numbers tell which
    // pair failed.
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        for (QPalette::ColorRole role : {QPalette::Highlight, QPalette::WindowText, QPalette::Text, QPalette::Button,
                 QPalette::Base, QPalette::Window, QPalette::ToolTipText})
            EXPECT_EQ(after.brush(group, role).style(), Qt::SolidPattern) << int(group) << " " << int(role);
    }
    EXPECT_EQ(after.brush(QPalette::Active, QPalette::Link), link);
}

TEST(SettingsPanelGroup, ApplyRunsEveryMemberAndDefaultOnlyResets)
{
    // Declared before the group so that it is destroyed after it, because the pages hold a pointer
    // to this log.
    QStringList log;
    dj::settings_panel_group group;
    auto* first = new LoggingPage("first", &log);
    auto* second = new LoggingPage("second", &log);
    group.add_element(first);
    group.add_element(second);
    // The first page refuses, yet the second must still be applied: the group reports false only
    // after asking both, with no early exit.
    first->accepts = false;
    EXPECT_FALSE(group.apply_settings());
    EXPECT_EQ(log, QStringList({"apply first", "apply second"}));

    log.clear();
    // The log must hold default entries alone, which shows that resetting does not apply anything.
    group.defaultButton()->click();
    EXPECT_EQ(log, QStringList({"default first", "default second"}));

    dj::settings_panel_group empty;
    // With no members nothing can refuse, so the result is true.
    EXPECT_TRUE(empty.apply_settings());

    QSignalSpy info(&group, &settings_panel::updateInfo);
    // The group passes a member's text on as its own signal, exactly once for each emission.
    emit second->updateInfo("hello");
    ASSERT_EQ(info.count(), 1);
    EXPECT_EQ(info.at(0).at(0).toString(), "hello");
    EXPECT_NE(group.findChild<QLayout*>("defaultHorizontalLayout"), nullptr);
}

TEST(SettingsPanelLists, APolishedListOpensInTheSettingsViewAndAnActivationClearsItsPressedLook)
{
    // Shown and polished first: the view comes with the first popup, after the style has
    // made a list view of its own.
    SuperViewComboBox list;
    list.addItems({"one", "two", "three"});
    list.show();
    list.ensurePolished();
    list.showPopup();
    // view() returns the general item view type, so the cast is what proves that the popup uses
    // the settings view and not the style's own list.
    auto* view = dynamic_cast<SuperView*>(list.view());
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(list.listView(), view);
    EXPECT_EQ(view->model()->rowCount(), 3);
    // This style sheet stands for the pressed look. The signal is emitted by hand, so the clearing
    // must come from a handler of activated and not from a mouse click.
    view->setStyleSheet("QAbstractItemView { color: red; }");
    emit list.activated(1);
    EXPECT_TRUE(view->styleSheet().isEmpty());
    list.hidePopup();
}

TEST(VerticalTabs, SelectionIsSharedByEveryBarAndWheelStopsAtTheEnds)
{
    dj::VerticalTabWidget one;
    dj::VerticalTabWidget two;
    for (dj::VerticalTabWidget* tabs : {&one, &two}) {
        for (const char* title : {"a", "b", "c"})
            tabs->addTab(new QWidget, title);
    }
    // The index is a static member, so the bar changed last decides its value: 2 after the first
    // widget, then 1 after the second.
    one.setCurrentIndex(2);
    EXPECT_EQ(dj::VerticalTabBar::index, 2);
    two.setCurrentIndex(1);
    EXPECT_EQ(dj::VerticalTabBar::index, 1);

    // Sends one wheel notch, 120 units of angle. A positive value steps to the previous tab and a
    // negative one to the next.
    auto wheel = [](QWidget* bar, int dy) {
        QWheelEvent event(QPointF(5, 5), QPointF(5, 5), QPoint(), QPoint(0, dy), Qt::NoButton, Qt::NoModifier,
            Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(bar, &event);
    };
    // At tab 0 a step back stays at 0 and a step forward gives 1. At tab 2, the last, a step
    // forward stays at 2, so the selection does not wrap round.
    one.setCurrentIndex(0);
    wheel(one.verticalTabBar(), 120);
    EXPECT_EQ(one.currentIndex(), 0);
    wheel(one.verticalTabBar(), -120);
    EXPECT_EQ(one.currentIndex(), 1);
    one.setCurrentIndex(2);
    wheel(one.verticalTabBar(), -120);
    EXPECT_EQ(one.currentIndex(), 2);
}

} // namespace

namespace {

// Pixels of the rectangle (in widget coordinates) close to the colour.
int pixelsNear(const QImage& image, const QRect& rect, QColor colour, double ratio)
{
    int count = 0;
    // Widget coordinates are scaled to image pixels: at ratio 2 a row from x 0 to 199 is scanned
    // from 0 to 398. The loops also stop at the image's right and bottom edges.
    const QRect area(QPoint(int(rect.left() * ratio), int(rect.top() * ratio)),
        QPoint(int(rect.right() * ratio), int(rect.bottom() * ratio)));
    for (int y = area.top(); y <= area.bottom() && y < image.height(); ++y) {
        for (int x = area.left(); x <= area.right() && x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            // Each channel must differ by less than 40. For #ff2020 that accepts red from 216 up
            // and green and blue up to 71, so blended edge pixels still count while black does
            // not.
            if (std::abs(c.red() - colour.red()) < 40 && std::abs(c.green() - colour.green()) < 40
                && std::abs(c.blue() - colour.blue()) < 40)
                ++count;
        }
    }
    return count;
}

TEST(VerticalTabs, TheSharedRowIsDrawnInTheAccentColourAtBothPixelRatios)
{
    for (double ratio : {1.0, 2.0}) {
        SCOPED_TRACE(ratio);
        dj::VerticalTabWidget tabs;
        tabs.setTabPosition(QTabWidget::West);
        // The window gives the tabs their size.
        tabs.setStyleSheet("dj--VerticalTabBar::tab {width: 200px; height: 40px;}");
        for (const char* title : {"general", "deck", "mixer"})
            tabs.addTab(new QWidget, title);
        tabs.resize(400, 300);
        tabs.show();
        tabs.setColor("#ff2020");
        tabs.setCurrentIndex(1);
        dj::VerticalTabBar* bar = tabs.verticalTabBar();
        // The image is sized in device pixels and told its ratio, so the bar renders in widget
        // coordinates at both ratios.
        QImage image(bar->size() * ratio, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(ratio);
        // A new QImage has undefined contents, and leftover pixels could be counted as accent.
        image.fill(Qt::black);
        bar->render(&image);
        const int selected = pixelsNear(image, bar->tabRect(1), QColor("#ff2020"), ratio);
        const int other = pixelsNear(image, bar->tabRect(0), QColor("#ff2020"), ratio);
        std::cout << "ratio " << ratio << ": accent pixels in the selected row " << selected << ", in row 0 " << other
                  << "\n";
        EXPECT_GT(selected, 0);
        EXPECT_EQ(other, 0);
    }
}

} // namespace
