/*
 * Tests a combo box whose list is a separate popup that has to mirror the box's items, and two
 * related controls. Opening takes two steps: showPopup records a request, and showPopupIfNeeded
 * makes the list visible. An open list is then driven either by poll calls that carry the pointer
 * position and pressed buttons, or by real mouse events; both can choose a row or close the list.
 * Results are read from the box's index, the popup's rows and signal spies.
 */
#include "view/widgets/SuperBox.h"

#include "core/global_settings.h"
#include "view/widgets/ButtonViewComboBox.h"
#include "view/widgets/CustomPopupBox.h"
#include "view/widgets/SuperPopup.h"

#include <QApplication>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

namespace {

QStringList popupTexts(SuperBox& box)
{
    QStringList texts;
    for (int i = 0; i < box.popup()->count(); ++i)
        texts << box.popup()->item(i)->text();
    return texts;
}

QStringList boxTexts(SuperBox& box)
{
    QStringList texts;
    for (int i = 0; i < box.count(); ++i)
        texts << box.itemText(i);
    return texts;
}

} // namespace

TEST(SuperBox, PopupListStaysAlignedWithTheBox)
{
    QWidget parent;
    auto* sibling = new QWidget(&parent);
    // Starts out focusable, so that the NoFocus check at the end has something to detect.
    sibling->setFocusPolicy(Qt::StrongFocus);
    SuperBox box(&parent, dj::UIActionEnum::nothing, {10, 0}, true);
    for (int i = 0; i < 4; ++i)
        box.addItem(QString::number(i), i);
    box.insertItem(4, "STEMS", 99);
    // Removes by index: from 0, 1, 2, 3, STEMS the entry "1" goes, and the list must drop the same
    // row.
    box.removeItem(1);
    EXPECT_EQ(boxTexts(box), (QStringList {"0", "2", "3", "STEMS"}));
    EXPECT_EQ(popupTexts(box), boxTexts(box));

    // The last argument is an item's value, not its row. After the removal, value 3 sits in row 2.
    box.setFlags(Qt::ItemIsEnabled, false, 3);
    EXPECT_FALSE(box.popup()->item(2)->flags() & Qt::ItemIsEnabled);
    EXPECT_EQ(box.popup()->count(), 4);
    box.setFlags(Qt::ItemIsEnabled, false, 42); // no such value: nothing happens

    box.clear();
    EXPECT_EQ(box.popup()->count(), 0);
    EXPECT_EQ(sibling->focusPolicy(), Qt::NoFocus);
    EXPECT_EQ(box.focusPolicy(), Qt::NoFocus);
}

TEST(SuperBox, PopupOpensOnTheTickAndClosesOnAnOutsidePress)
{
    QWidget window;
    window.resize(200, 100);
    SuperBox box(&window, dj::UIActionEnum::nothing, {10, 0}, true);
    box.setGeometry(10, 10, 80, 20);
    // Asking an empty box to open records no request, so a later tick has nothing to show.
    box.showPopup(); // empty: nothing
    EXPECT_FALSE(box.isPopupRequested());
    for (const char* text : {"A", "B", "C"})
        box.addItem(text);
    window.show();
    box.showPopup();
    EXPECT_TRUE(box.isPopupRequested());
    EXPECT_FALSE(box.popup()->isVisible());
    box.showPopupIfNeeded();
    SuperPopup* popup = box.popup();
    ASSERT_TRUE(popup->isVisible());
    // The first item added to an empty combo box becomes current, so row 0 carries the check mark.
    EXPECT_EQ(popup->item(0)->checkState(), Qt::Checked);
    // The box is 20 high, so y 21 leaves one pixel between it and the list.
    EXPECT_EQ(popup->pos(), box.mapToGlobal(QPoint(0, 21)));

    QSignalSpy changed(&box, &QComboBox::currentIndexChanged);
    const QPoint outside = popup->mapToGlobal(QPoint(popup->width() + 50, 5));
    // The click that opened the list may still be held down. A poll with no button pressed arms
    // the list, and only then does a press count.
    popup->poll(outside, Qt::NoButton); // the opening click was released: armed
    EXPECT_TRUE(popup->isArmed());
    EXPECT_TRUE(popup->isVisible());
    popup->poll(outside, Qt::LeftButton);
    EXPECT_FALSE(popup->isVisible());
    // A press outside closes the list without touching the box's index.
    EXPECT_EQ(changed.count(), 0);

    // Choosing an entry: press and release inside on row 1.
    box.showPopup();
    box.showPopupIfNeeded();
    const QPoint row1 = popup->viewport()->mapToGlobal(popup->visualItemRect(popup->item(1)).center());
    popup->poll(row1, Qt::NoButton);
    // The press only marks the list as pressed. The choice is made when the next poll finds the
    // button released on the row.
    popup->poll(row1, Qt::LeftButton);
    EXPECT_TRUE(popup->isPressed());
    popup->poll(row1, Qt::NoButton);
    EXPECT_FALSE(popup->isVisible());
    EXPECT_EQ(box.currentIndex(), 1);
    EXPECT_EQ(changed.count(), 1);
}

// The row under the pointer is marked while the pointer is on it; off the list the mark goes
// back to the box's own entry, also when that entry changed while the list was open.
TEST(SuperBox, OffTheListTheMarkGoesBackToTheBoxsEntry)
{
    QWidget window;
    window.resize(200, 100);
    SuperBox box(&window, dj::UIActionEnum::nothing, {10, 0}, true);
    box.setGeometry(10, 10, 80, 20);
    for (const char* text : {"A", "B", "C"})
        box.addItem(text);
    window.show();
    SuperPopup* popup = box.popup();
    box.showPopup();
    box.showPopupIfNeeded();
    ASSERT_TRUE(popup->isVisible());
    EXPECT_EQ(popup->currentRow(), 0);
    // The rectangle of an item is in viewport coordinates, so it has to be mapped through the
    // viewport and not the popup itself.
    const QPoint row1 = popup->viewport()->mapToGlobal(popup->visualItemRect(popup->item(1)).center());
    const QPoint outside = popup->mapToGlobal(QPoint(popup->width() + 50, 5));
    popup->poll(row1, Qt::NoButton);
    EXPECT_EQ(popup->currentRow(), 1);
    popup->poll(outside, Qt::NoButton);
    EXPECT_EQ(popup->currentRow(), 0);
    // The selection moves along with the current row, leaving just one row marked.
    EXPECT_EQ(popup->selectedItems(), QList<QListWidgetItem*> {popup->item(0)});
    // Changes the box's entry while the list is open. The next poll must read the index again; a
    // row remembered from the opening would give 0 here, not 2.
    box.setCurrentIndexNoSignal(2);
    popup->poll(outside, Qt::NoButton);
    EXPECT_EQ(popup->currentRow(), 2);
    popup->hide();
}

// A click as a window manager delivers it: the press and the release arrive together, with no
// poll between them.
TEST(SuperBox, QuickClickChoosesARowAndAPressElsewhereCloses)
{
    QWidget window;
    window.resize(200, 100);
    auto* other = new QWidget(&window);
    // A widget of the same window, away from the box. The press goes to it and not to the list,
    // which still has to notice.
    other->setGeometry(100, 50, 50, 30);
    SuperBox box(&window, dj::UIActionEnum::nothing, {10, 0}, true);
    box.setGeometry(10, 10, 80, 20);
    for (const char* text : {"A", "B", "C"})
        box.addItem(text);
    window.show();
    SuperPopup* popup = box.popup();
    QSignalSpy changed(&box, &QComboBox::currentIndexChanged);

    box.showPopup();
    box.showPopupIfNeeded();
    ASSERT_TRUE(popup->isVisible());
    // Press and release reach the viewport back to back, so the choice has to come from the mouse
    // events themselves.
    QTest::mouseClick(popup->viewport(), Qt::LeftButton, {}, popup->visualItemRect(popup->item(2)).center());
    EXPECT_FALSE(popup->isVisible());
    EXPECT_EQ(box.currentIndex(), 2);
    EXPECT_EQ(changed.count(), 1);

    box.showPopup();
    box.showPopupIfNeeded();
    ASSERT_TRUE(popup->isVisible());
    QTest::mousePress(other, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_FALSE(popup->isVisible()) << "a press on the window beside the list closes it";
    QTest::mouseRelease(other, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(box.currentIndex(), 2);

    // Opened again, it waits for a new press: the last choice's press is not kept.
    box.showPopup();
    box.showPopupIfNeeded();
    const QPoint row0 = popup->viewport()->mapToGlobal(popup->visualItemRect(popup->item(0)).center());
    // If the press from the earlier choice were still remembered, this poll without a button would
    // look like its release and choose row 0.
    popup->poll(row0, Qt::NoButton);
    EXPECT_TRUE(popup->isVisible());
    EXPECT_FALSE(popup->isPressed());
    popup->hide();
}

TEST(SuperBox, RenderPaintsTheDarkBox)
{
    // Set explicitly, since the theme is a global that other tests also change.
    dj::global_settings.lightTheme = false;
    SuperBox box(nullptr, dj::UIActionEnum::nothing, {10, 0}, false);
    box.resize(80, 20);
    const qreal ratio = qApp->devicePixelRatio();
    QImage image(box.size() * ratio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    box.render(&image);
    EXPECT_EQ(image.pixelColor(0, 0).name(), "#000000");
    EXPECT_EQ(image.pixelColor(QPoint(3, 3) * ratio).name(), "#191919");
    // Column 79 is the last of 80, so the black frame is checked on the right side as well as in
    // the corner.
    EXPECT_EQ(image.pixelColor(QPoint(79, 10) * ratio).name(), "#000000");
}

TEST(ButtonViewComboBox, RelaysWhoChangedTheIndex)
{
    QWidget parent;
    ButtonViewComboBox combo(QString(), &parent, dj::UIActionEnum::set_number_of_sampler_pages, {5, 0}, true);
    // The cast is unchecked and relies on getComboBox returning a SuperBox.
    auto* box = static_cast<SuperBox*>(combo.getComboBox());
    for (const char* text : {"16", "8", "4"})
        box->addItem(text);
    // The signal has an index form and a text form, so each spy must name its overload. In both,
    // the second argument tells whether the user made the change.
    QSignalSpy byIndex(&combo, qOverload<int, bool>(&ButtonViewComboBox::currentIndexChanged));
    QSignalSpy byText(&combo, qOverload<const QString&, bool>(&ButtonViewComboBox::currentIndexChanged));

    combo.setCurrentIndex(0);
    // The first item added is already current, so setting index 0 changes nothing and emits
    // nothing.
    EXPECT_EQ(byIndex.count(), 0);
    combo.setCurrentIndex(2);
    ASSERT_EQ(byIndex.count(), 1);
    // A change made through the wrapper is reported as not the user's; one made on the inner box
    // is reported as the user's.
    EXPECT_FALSE(byIndex[0][1].toBool());
    EXPECT_EQ(byText[0][0].toString(), "4");
    EXPECT_FALSE(byText[0][1].toBool());
    box->setCurrentIndex(1); // the user's choice
    EXPECT_TRUE(byIndex[1][1].toBool());

    // A name no item has: the box announces it, but the user's next choice still counts.
    QSignalSpy activated(box, &QComboBox::textActivated);
    // No item matches, so the index stays at 1 and no index signal follows. The note that the
    // program is making a change must not outlast this call, or the next user choice would be
    // reported as the program's.
    combo.setCurrentText("Gone");
    EXPECT_EQ(activated.count(), 1);
    EXPECT_EQ(box->currentIndex(), 1);
    box->setCurrentIndex(0);
    // Three changes in all: to 2, to 1 and to 0. The unknown name added none.
    ASSERT_EQ(byIndex.count(), 3);
    EXPECT_TRUE(byIndex[2][1].toBool());
    combo.setCurrentText("4");
    EXPECT_FALSE(byIndex[3][1].toBool());
}

TEST(CustomPopupBox, LooksFallBackAndThePopupOpensBeside)
{
    QWidget window;
    window.resize(300, 200);
    CustomPopupBox box(":/widgets-test/box_icon.svg", &window, dj::UIActionEnum::set_deck_mode, true);
    box.setGeometry(20, 20, 30, 20);
    EXPECT_EQ(box.deckModeNames().value(1), "Edit beat grid");
    EXPECT_EQ(box.quantizationSizes().first(), "1 / 4");
    // No "selected": the pressed look stands in; hover has its own.
    EXPECT_EQ(box.lookImage(2, false).pixelColor(1, 1).name(), "#60b1d6");
    EXPECT_EQ(box.lookImage(1, false).pixelColor(1, 1).name(), "#555555");
    EXPECT_NE(box.lookImage(0, true), QImage());

    for (const char* text : {"Track Player", "Sampler"})
        box.addItem(text);
    window.show();
    box.showPopup();
    EXPECT_TRUE(box.isOpen());
    // Opens beside the box: x 30 is the box's width, and the tops are level.
    EXPECT_EQ(box.popup()->pos(), box.mapToGlobal(QPoint(30, 0)));
    const QSize first = box.popupSize();
    // Two rows at the box's height of 20, plus 2, make 42.
    EXPECT_EQ(first.height(), 20 * 2 + 2);
    box.hidePopup();
    box.addItem("External Source");
    box.showPopup();
    // The size from the first opening is kept, so a third entry doesn't make the popup taller.
    EXPECT_EQ(box.popupSize(), first);
    box.hidePopup();
    EXPECT_FALSE(box.isOpen());

    CustomPopupBox anchor(":/widgets-test/missing.svg", &window, dj::UIActionEnum::sampler_quantization_size, false);
    anchor.setGeometry(100, 100, 40, 20);
    anchor.addItem("1 / 4");
    anchor.showPopup();
    EXPECT_TRUE(anchor.isRightAligned());
    // Right edges line up: the popup starts its own width to the left of x 40, and y 21 is one
    // pixel below the 20-high box.
    EXPECT_EQ(anchor.popup()->pos(), anchor.mapToGlobal(QPoint(40 - anchor.popupSize().width(), 21)));
    // A missing icon only leaves the image null; the popup has opened all the same.
    EXPECT_TRUE(anchor.currentImage().isNull());
}
