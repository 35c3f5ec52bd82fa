/*
 * Drives the effects page through its own widgets and compares what it shows with the effect list
 * behind it. Each test builds an EffectsPage from kThree, selects an entry by name and then
 * clicks, types or drags. Most expectations come in pairs: one on the tree, tabs or buttons, one
 * on the list or the effect object. Menu answers are queued with chooseInMenus before the click
 * that opens the menu, and dialog answers with a zero timer, because the checks right after the
 * click need the menu or dialog to be finished.
 */
#include "settings/effects/settings_effects.h"

#include "EffectsPageFixture.h"
#include "audio/effects/zpeffects/CAudioDoubleEffect.h"
#include "audio/effects/zpeffects/CAudioEffectZPEffect.h"
#include "audio/effects/zpeffects/ZPFilterBase.h"
#include "core/global_settings.h"
#include "settings/effects/DeckEffectWidget.h"
#include "settings/effects/FilterTabWidget.h"
#include "settings/effects/SelectEffectParamText.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QSlider>
#include <QSpinBox>
#include <QTabBar>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

using namespace dj::audio;
using quvara::test::EffectsPage;

namespace {

// The values are picked for the tests below. Number 2 is left free between the two custom effects,
// the smooth factor has one digit more than the slider can show, and Custom effect 3 has exactly
// two filters, of which only BitCrush carries mapped parameters. Sweep supplies the double effect
// with its two halves.
const QByteArray kThree = R"(<effects>
  <effect name="Custom effect 1" smooth-factor="0.12345"><filter name="BitCrush" enabled="1"/>
    <filter name="Delay" enabled="1"/><filter name="Phaser" enabled="1"/></effect>
  <effect name="Custom effect 3"><filter name="BitCrush" enabled="1"><param1 value="8" min="1" max="16" mappings="1"/>
    <param3 value="-10" min="-96" max="0" mappings="1"/></filter><filter name="AGC" enabled="1"/></effect>
  <double-effect name="Sweep"><effect name="Left effect"/><effect name="Right effect"/></double-effect>
</effects>)";

// Looks the name up at each call, so it follows renames and deletions. The cast gives null for an
// entry that is not a CAudioEffectZPEffect, such as Sweep, and the callers use the result
// unchecked: pass only names of single effects that are in the list.
CAudioEffectZPEffect* chain(EffectsPage& p, const QString& name)
{
    return qobject_cast<CAudioEffectZPEffect*>(p.list->getEffect(p.list->getEffectIndex(name)));
}

} // namespace

// Numbering takes the lowest free number: with 1 and 3 in use the new effect becomes 2. Double
// effects are counted by their own name pattern, so the first one is number 1 although Sweep
// already exists.
TEST(settings_effects, CreateNumbersSelectsAndFillsTheDetailView)
{
    EffectsPage p(kThree);
    QSignalSpy added(p.list.get(), &EffectConfig::customEffectListElementAdded);
    quvara::test::chooseInMenus(QStringLiteral("Create effect"));
    p.page->createButton()->click();
    ASSERT_EQ(added.size(), 1);
    EXPECT_EQ(p.page->tree()->currentItem()->text(0), QStringLiteral("Custom effect 2"));
    // A new effect starts with 1000 for both times and no knob text. Reading them from the widgets
    // shows that creation also selected the entry and filled the detail view.
    EXPECT_EQ(p.page->onTimeSpinBox()->value(), 1000);
    EXPECT_EQ(p.page->offTimeSpinBox()->value(), 1000);
    EXPECT_EQ(p.page->param1TextButton()->text(), QStringLiteral("none"));
    EXPECT_TRUE(p.page->effectConfigWidget()->isVisible());

    quvara::test::chooseInMenus(QStringLiteral("Create double effect"));
    p.page->createButton()->click();
    QTreeWidgetItem* twin = p.page->tree()->currentItem();
    EXPECT_EQ(twin->text(0), QStringLiteral("Custom double effect 1"));
    ASSERT_EQ(twin->childCount(), 2);
    EXPECT_EQ(twin->child(0)->text(0), QStringLiteral("Left effect"));
    EXPECT_TRUE(p.page->doubleEffectConfigWidget()->isVisible());
    EXPECT_FALSE(p.page->effectConfigWidget()->isVisible());

    // A dismissed menu creates nothing.
    quvara::test::chooseInMenus(QString());
    p.page->createButton()->click();
    // The spy has been counting since the start: one signal for the single effect and one for the
    // double effect, so the two halves are not announced on their own.
    EXPECT_EQ(added.size(), 2);
    EXPECT_TRUE(p.page->hasUnsavedChanges());
}

TEST(settings_effects, RenameOnlyToAFreeNameAndDeleteAnnounces)
{
    EffectsPage p(kThree);
    p.select(QStringLiteral("Custom effect 3"));
    QSignalSpy edits(p.list.get(), &EffectConfig::customEffectEdit);
    // The name belongs to another effect, so neither the list nor the tree may change, yet the
    // field keeps the text. setText leaves the cursor at the end, so the key press below turns it
    // into "Custom effect 1x", which is free and is taken at once.
    p.page->nameEdit()->setText(QStringLiteral("Custom effect 1"));
    EXPECT_EQ(edits.size(), 0);
    EXPECT_EQ(p.page->tree()->currentItem()->text(0), QStringLiteral("Custom effect 3"));
    QTest::keyClick(p.page->nameEdit(), Qt::Key_X);
    ASSERT_EQ(edits.size(), 1);
    EXPECT_EQ(p.page->tree()->currentItem()->text(0), QStringLiteral("Custom effect 1x"));
    EXPECT_GE(p.list->getEffectIndex(QStringLiteral("Custom effect 1x")), 0);

    // From here the entry is known only by its new name. Deleting it has to announce the removal
    // once, make the index lookup return -1 and take the item out of the tree.
    QSignalSpy removed(p.list.get(), &EffectConfig::customEffectListElementAboutToBeRemoved);
    p.page->deleteButton()->click();
    EXPECT_EQ(removed.size(), 1);
    EXPECT_EQ(p.list->getEffectIndex(QStringLiteral("Custom effect 1x")), -1);
    EXPECT_EQ(p.item(QStringLiteral("Custom effect 1x")), nullptr);
    // A half cannot be deleted.
    p.select(QStringLiteral("Left effect"));
    p.page->deleteButton()->click();
    EXPECT_EQ(removed.size(), 1);
    // A half is edited like a single effect, so it gets the single effect's detail view, but it
    // has no deck commands of its own.
    EXPECT_TRUE(p.page->effectConfigWidget()->isVisible());
    EXPECT_TRUE(p.page->deckEffectWidgets().isEmpty());
}

// Guards against the loop in which filling a control fires its change signal and the rounded value
// is written into the effect that was merely selected.
TEST(settings_effects, SelectingWritesNothingBackAndControlsReachTheEffect)
{
    EffectsPage p(kThree);
    CAudioEffectZPEffect* first = chain(p, QStringLiteral("Custom effect 1"));
    p.select(QStringLiteral("Custom effect 1"));
    // The slider works in steps of 1/10000: 0.12345 gives 1234.5 and shows as 1234. Had selecting
    // written that back, the factor would now be 0.1234 and the exact comparison after the next
    // selection would fail.
    EXPECT_EQ(p.page->smoothingSlider()->value(), 1234);
    p.select(QStringLiteral("Custom effect 3"));
    EXPECT_FLOAT_EQ(first->getSmoothFactor(), 0.12345f);
    EXPECT_FALSE(p.page->hasUnsavedChanges());

    CAudioEffectZPEffect* third = chain(p, QStringLiteral("Custom effect 3"));
    // The same scale the other way round: 2500 / 10000 = 0.25.
    p.page->smoothingSlider()->setValue(2500);
    EXPECT_FLOAT_EQ(third->getSmoothFactor(), 0.25f);
    p.page->onTimeSpinBox()->setValue(-250);
    EXPECT_EQ(third->getOnTransitionTime(), -250);
    p.page->priorityComboBox()->setCurrentIndex(0);
    EXPECT_EQ(third->GetCurrentPriorityLevel(), 0);
    // Setting the opposite of the current state guarantees a real change; a check box that already
    // has the requested state sends no signal, and the test would prove nothing.
    p.page->alwaysEnabledCheckBox()->setChecked(!third->getAllwayEnabled());
    EXPECT_EQ(third->getAllwayEnabled(), p.page->alwaysEnabledCheckBox()->isChecked());
    EXPECT_TRUE(p.page->hasUnsavedChanges());
}

// The rule under test is that tab i stands for filter i of the selected effect, whichever side is
// changed: adding appends to both, moving reorders both, closing removes from both.
TEST(settings_effects, TabsFollowTheChain)
{
    EffectsPage p(kThree);
    p.select(QStringLiteral("Custom effect 3"));
    CAudioEffectZPEffect* e = chain(p, QStringLiteral("Custom effect 3"));
    FilterTabWidget* tabs = p.page->tabWidget();
    ASSERT_EQ(tabs->count(), 2);
    quvara::test::chooseInMenus(QStringLiteral("Reverb Fast"));
    p.page->addFilterButton()->click();
    ASSERT_EQ(tabs->count(), 3);
    EXPECT_EQ(tabs->tabText(2), QStringLiteral("Reverb Fast"));
    EXPECT_EQ(tabs->currentIndex(), 2);
    ASSERT_EQ(e->getFilterList().size(), 3);
    EXPECT_EQ(e->getFilterList()[2]->GetFilterType(), ZPFilterType_ReverbFast);

    // Dragging the first tab to the second place swaps the first two filters.
    ZPFilterBase* a = e->getFilterList()[0];
    ZPFilterBase* b = e->getFilterList()[1];
    // moveTab reorders the bar in code just as a drag would. The list order is b, a, Reverb Fast
    // afterwards, and the steps below build on it.
    tabs->tabBar()->moveTab(0, 1);
    EXPECT_EQ(e->getFilterList()[0], b);
    EXPECT_EQ(e->getFilterList()[1], a);

    // Closing the middle tab removes the middle filter; the others keep their pages.
    QWidget* firstPage = tabs->widget(0);
    // Keeping the page pointers lets the test tell removal of one tab from a rebuild of all of
    // them, which would show the same count and order but lose the state of the open pages.
    QWidget* lastPage = tabs->widget(2);
    emit tabs->tabCloseRequested(1);
    ASSERT_EQ(e->getFilterList().size(), 2);
    EXPECT_EQ(e->getFilterList()[0], b);
    EXPECT_EQ(e->getFilterList()[1]->GetFilterType(), ZPFilterType_ReverbFast);
    ASSERT_EQ(tabs->count(), 2);
    EXPECT_EQ(tabs->widget(0), firstPage);
    EXPECT_EQ(tabs->widget(1), lastPage);

    // A type chosen while a double effect is selected does nothing.
    p.select(QStringLiteral("Sweep"));
    quvara::test::chooseInMenus(QStringLiteral("Delay"));
    p.page->addFilterButton()->click();
    // A double effect has no filter tabs of its own, and the effect selected before must not
    // receive the filter either, so its list still holds two.
    EXPECT_EQ(tabs->count(), 0);
    EXPECT_EQ(e->getFilterList().size(), 2);
}

TEST(settings_effects, PlusButtonStaysTopRightWithAndWithoutTabs)
{
    EffectsPage p(kThree);
    p.select(QStringLiteral("Custom effect 3"));
    FilterTabWidget* tabs = p.page->tabWidget();
    QPushButton* plus = p.page->addFilterButton();
    // The button's geometry is compared in the coordinates of the tab widget. QRect::right() is
    // left + width - 1, so a button flush with the edge is off by 1, which the tolerance of 3
    // covers.
    auto check = [&] {
        EXPECT_TRUE(plus->isVisible());
        EXPECT_GT(plus->height(), 0);
        EXPECT_LE(std::abs(plus->geometry().right() - tabs->width()), 3) << plus->geometry().right();
        EXPECT_LE(plus->geometry().top(), 2);
    };
    // Lets pending layout events run first; positions read before that could be stale.
    QTest::qWait(1);
    check();
    // Every tab stays visible and clear of the button.
    const QRect barRect = QRect(tabs->tabBar()->mapTo(tabs, QPoint(0, 0)), tabs->tabBar()->size());
    for (int i = 0; i < tabs->count(); ++i) {
        // tabRect is relative to the tab bar while the button is placed in the tab widget, so the
        // rectangle is shifted by the bar's offset before the two are compared.
        const QRect tab = tabs->tabBar()->tabRect(i).translated(barRect.topLeft());
        EXPECT_TRUE(tabs->tabBar()->isVisible());
        EXPECT_FALSE(tab.intersects(plus->geometry())) << i;
    }
    // ... and takes the mouse: a click makes a tab current, a drag moves it (and its filter),
    // its close button removes it.
    QTabBar* bar = tabs->tabBar();
    CAudioEffectZPEffect* e = chain(p, QStringLiteral("Custom effect 3"));
    ASSERT_EQ(tabs->count(), 2);
    ZPFilterBase* first = e->getFilterList()[0];
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(1).center());
    EXPECT_EQ(tabs->currentIndex(), 1);
    const QPoint from = bar->tabRect(0).center();
    // The drop point lies a third of a tab beyond the centre of the second tab, far enough for the
    // bar to swap the two. The ten small moves imitate a real drag, which has to pass the drag
    // start distance before the bar reacts.
    const QPoint to = bar->tabRect(1).center() + QPoint(bar->tabRect(1).width() / 3, 0);
    QTest::mousePress(bar, Qt::LeftButton, {}, from);
    for (int step = 1; step <= 10; ++step)
        QTest::mouseMove(bar, from + (to - from) * step / 10);
    QTest::mouseRelease(bar, Qt::LeftButton, {}, to);
    EXPECT_EQ(e->getFilterList()[1], first);
    QWidget* close = bar->tabButton(1, QTabBar::RightSide);
    ASSERT_NE(close, nullptr);
    EXPECT_FALSE(QRect(close->mapTo(tabs, QPoint(0, 0)), close->size()).intersects(plus->geometry()));
    QTest::mouseClick(close, Qt::LeftButton);
    ASSERT_EQ(e->getFilterList().size(), 1);
    EXPECT_NE(e->getFilterList()[0], first);
    // Index 0 is right each time because the remaining tabs move down after a removal. The
    // position is then checked again for a tab widget without tabs.
    while (tabs->count() > 0)
        emit tabs->tabCloseRequested(0);
    QTest::qWait(1);
    check();
}

TEST(settings_effects, DeckCommandsAreStoredAndSaved)
{
    EffectsPage p(kThree);
    p.select(QStringLiteral("Sweep"));
    auto* twin = qobject_cast<CAudioDoubleEffect*>(p.list->getEffect(p.list->getEffectIndex(QStringLiteral("Sweep"))));
    ASSERT_NE(twin, nullptr);
    p.page->addDeckCommandButton()->click();
    ASSERT_EQ(twin->GetDeckCommands().size(), 1);
    // A new command starts as 106 with the pairs 0 to 0 and 1 to 1. The file holds text instead:
    // 106 appears as "key" and the pairs as "0x0;1x1;", which is looked for after apply_settings
    // has written it.
    const dj::DeckEffectConfig expected {106, {{0, 0}, {1, 1}}, 0};
    EXPECT_EQ(twin->GetDeckCommands()[0], expected);
    ASSERT_TRUE(p.page->apply_settings());
    QFile saved(EffectConfig::userFilePath());
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_TRUE(saved.readAll().contains(R"(deck-effect1="key|0;0x0;1x1;")"));

    DeckEffectWidget* w = p.page->deckEffectWidgets().first();
    // Picking another command replaces the first member, 106 by 35, and leaves the pairs as they
    // were.
    w->commandComboBox()->setCurrentIndex(w->commandComboBox()->findText(QStringLiteral("crossfader")));
    EXPECT_EQ(twin->GetDeckCommands()[0], (dj::DeckEffectConfig {35, {{0, 0}, {1, 1}}, 0}));
    w->removeButton()->click();
    EXPECT_TRUE(twin->GetDeckCommands().isEmpty());
    // A single effect after it shows no deck commands.
    p.page->addDeckCommandButton()->click();
    // The command added just before puts a widget on the page, so the empty list below shows that
    // changing the selection clears it.
    p.select(QStringLiteral("Custom effect 1"));
    EXPECT_TRUE(p.page->deckEffectWidgets().isEmpty());
}

TEST(settings_effects, KnobTextChooserOffersTheFirstKnobsParameters)
{
    EffectsPage p(kThree);
    p.select(QStringLiteral("Custom effect 3"));
    CAudioEffectZPEffect* e = chain(p, QStringLiteral("Custom effect 3"));
    QStringList offered;
    // The timer has to be armed before the click: the click returns only once the dialog is
    // closed, and the timer fires inside the dialog's event loop. That is also why capturing
    // locals by reference works here.
    QTimer::singleShot(0, [&] {
        auto* dialog = p.page->findChild<SelectEffectParamText*>();
        ASSERT_NE(dialog, nullptr);
        for (QRadioButton* r : dialog->optionsBox()->findChildren<QRadioButton*>())
            offered.append(r->text());
        dialog->optionsBox()->findChildren<QRadioButton*>().at(2)->setChecked(true);
        QTest::mouseClick(dialog->okButton(), Qt::LeftButton);
    });
    p.page->param1TextButton()->click();
    // "No text" comes first, followed by the two parameters of BitCrush that kThree maps, param1
    // and param3. AGC has none mapped and adds no choice.
    ASSERT_EQ(offered.size(), 3);
    EXPECT_EQ(offered[0], QStringLiteral("No text"));
    EXPECT_TRUE(offered[2].startsWith(QStringLiteral("Text: \"")));
    EXPECT_TRUE(offered[2].endsWith(QStringLiteral("\" from filter BitCrush and parameter kBitCrushClippingThreshold")))
        << offered[2].toStdString();
    // The pair is filter index and parameter index, both from zero: BitCrush is filter 0 and
    // param3 is parameter 2. Choosing "No text" later stores -1 for both.
    EXPECT_EQ(e->getEffectText(0), (EffectText {0, 2}));
    EXPECT_EQ(p.page->param1TextButton()->text(), e->GetFriendlyParamValue(0));
    EXPECT_NE(p.page->param1TextButton()->text(), QStringLiteral("none"));

    QTimer::singleShot(0, [&] {
        auto* dialog = p.page->findChild<SelectEffectParamText*>();
        dialog->optionsBox()->findChildren<QRadioButton*>().at(0)->setChecked(true);
        QTest::mouseClick(dialog->okButton(), Qt::LeftButton);
    });
    p.page->param1TextButton()->click();
    EXPECT_EQ(e->getEffectText(0), (EffectText {-1, -1}));
    EXPECT_EQ(p.page->param1TextButton()->text(), QStringLiteral("none"));
}

TEST(settings_effects, ListDestroyedLeavesAnEmptyPage)
{
    EffectsPage p(kThree);
    p.select(QStringLiteral("Custom effect 3"));
    // Destroys the list while the page is alive and an effect is selected. The page has to drop
    // tabs, tree children and detail view by itself, and later calls must cope without a list;
    // applying then still reports success.
    p.list.reset();
    EXPECT_EQ(p.page->tabWidget()->count(), 0);
    EXPECT_EQ(p.page->tree()->topLevelItem(0)->childCount(), 0);
    EXPECT_FALSE(p.page->detailWidget()->isVisible());
    p.page->createButton()->click(); // nothing to create into
    EXPECT_TRUE(p.page->apply_settings());
}
