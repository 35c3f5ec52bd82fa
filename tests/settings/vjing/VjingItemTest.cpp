/*
 * Exercises single cards under a bare parent widget, without the page or a server. The first test
 * takes a video card, tied to a loop by its id, from idle through downloading to downloaded and
 * watches its icon, signal and progress bar. The second covers choice cards: a text card whose
 * second line comes and goes, and picture cards that exclude one another under a shared parent.
 */
#include "settings/vjing/VjingItem.h"

#include "core/paths.h"
#include "support/Gallery.h"
#include "view/widgets/SvgCheckBox.h"

#include <QDir>
#include <QLabel>
#include <QSignalSpy>
#include <gtest/gtest.h>

using dj::VjingItem;

TEST(VjingItem, AVideoCardShowsItsPreviewAndProgress)
{
    QDir().mkpath(VjingItem::loopsFolder());
    QImage preview(200, 113, QImage::Format_RGB32);
    preview.fill(Qt::darkCyan);
    // The preview is written before the card is built, so the card can find it by its id.
    ASSERT_TRUE(preview.save(VjingItem::loopsFolder() + "/12.png"));
    QWidget parent;
    // The id decides the file: 12 gives 12.mp4 in the loops folder, whatever name is passed.
    VjingItem card("anything.mov", QFont(), &parent, QString(), 12);
    EXPECT_EQ(card.getItem(), VjingItem::loopsFolder() + "/12.mp4");
    ASSERT_NE(card.thumbnail(), nullptr);
    card.thumbnail()->setFixedWidth(200);
    QSignalSpy download(&card, &VjingItem::download);
    card.load();
    card.load();
    EXPECT_EQ(download.size(), 1) << "a downloading card asks once";
    EXPECT_EQ(card.stateIcon(), VjingItem::kDownloadingIcon);
    // The bar takes a share of the thumbnail's width: 25 percent of 200 is 50.
    card.setProgress(25);
    EXPECT_EQ(card.progressBar()->width(), 50);
    EXPECT_FALSE(card.progressBar()->isHidden());
    card.loadSvg(VjingItem::kDownloadedIcon);
    EXPECT_TRUE(card.progressBar()->isHidden());
}

TEST(VjingItem, ChoiceCardsTextsAndPictureGroup)
{
    QWidget parent;
    VjingItem plain("Title", QFont(), &parent, "Second", 0);
    ASSERT_NE(plain.secondLine(), nullptr);
    // An empty text removes the second line, so secondLine() has to be asked again after each
    // setTexts.
    plain.setTexts("Title", QString());
    EXPECT_EQ(plain.secondLine(), nullptr);
    plain.setTexts("Title", "Again");
    ASSERT_NE(plain.secondLine(), nullptr);

    QWidget grid;
    VjingItem a("Black", QFont(), &grid, ":/settings/res/settings/Black.png", 0);
    VjingItem b("Default", QFont(), &grid, ":/settings/res/settings/Default.png", 0);
    VjingItem c("Vivid", QFont(), &grid, ":/settings/res/settings/Vivid.png", 0);
    EXPECT_EQ(a.secondLine(), nullptr) << "a picture card has no second line";
    ASSERT_NE(a.thumbnail(), nullptr);
    // Only the first card is watched, yet it reports both choices, its own and the one made on b.
    QSignalSpy notify(&a, &VjingItem::notify);
    a.setChecked();
    b.setChecked();
    EXPECT_FALSE(a.getChecked());
    EXPECT_TRUE(b.getChecked());
    EXPECT_EQ(notify.size(), 2) << "the card that made the group speaks for it";
    grid.resize(600, 200);
    // The parent has no layout, so the card needs a geometry by hand before it is drawn.
    a.setGeometry(0, 0, 200, 180);
    quvara::test::saveToGallery(a.grab().toImage(), "vjing_background_card");
}
