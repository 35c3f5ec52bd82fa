/*
 * Drives NewsDialog through its label and close button and checks its size, signals and result.
 * The gallery test also switches the process-wide theme flag and puts it back at the end.
 */
#include "view/update/NewsDialog.h"

#include "core/global_settings.h"
#include "support/Gallery.h"

#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

namespace {

TEST(NewsDialogTest, SizeFollowsTheParent)
{
    QWidget parent;
    parent.resize(1280, 720);
    NewsDialog over(&parent);
    // Two thirds of the parent in whole pixels: 1280 * 2 / 3 = 853.3 becomes 853, and 720 * 2 / 3
    // = 480.
    EXPECT_EQ(over.size(), QSize(853, 480));
    EXPECT_EQ(over.contentsMargins(), QMargins(20, 20, 20, 20));
    NewsDialog alone;
    EXPECT_EQ(alone.size(), QSize(464, 450));
    EXPECT_EQ(alone.contentsMargins(), QMargins());
    EXPECT_EQ(alone.closeButton()->size(), QSize(105, 30));
}

TEST(NewsDialogTest, ALinkIsReportedOnceAndClosesCloseReportsNothing)
{
    NewsDialog dialog;
    dialog.setText("<p>New <a href=\"cmd://learning\">lessons</a></p>");
    QSignalSpy links(&dialog, &NewsDialog::linkAccesed);
    QSignalSpy done(&dialog, &QDialog::finished);
    dialog.show();
    // Emitting the label's own signal avoids having to find the link's pixel position in the laid
    // out text.
    emit dialog.label()->linkActivated("cmd://learning");
    ASSERT_EQ(links.count(), 1);
    EXPECT_EQ(links[0][0].toString(), "cmd://learning");
    EXPECT_EQ(done.count(), 1);
    EXPECT_FALSE(dialog.isVisible());

    NewsDialog other;
    QSignalSpy none(&other, &NewsDialog::linkAccesed);
    other.show();
    QTest::mouseClick(other.closeButton(), Qt::LeftButton);
    EXPECT_EQ(none.count(), 0);
    EXPECT_FALSE(other.isVisible());
    // Closing also ends as Accepted, so the result alone is no sign that a link was followed.
    EXPECT_EQ(other.result(), QDialog::Accepted);
}

TEST(NewsDialogTest, RenderForTheGallery)
{
    for (const bool light : {false, true}) {
        dj::global_settings.lightTheme = light;
        QWidget parent;
        parent.resize(1280, 720);
        NewsDialog dialog(&parent);
        dialog.setText("<h2>Quvara news</h2><p>Stems separation is faster now. <a href=\"https://example.org\">"
                       "Read more</a></p>");
        const QImage image = dialog.grab().toImage();
        // A grab is in device pixels: at a ratio of 2 it is 1706 x 960, which divides back to 853
        // x 480.
        EXPECT_EQ(image.size() / image.devicePixelRatio(), QSize(853, 480));
        quvara::test::saveToGallery(image, light ? "news_popup_light" : "news_popup_dark");
    }
    dj::global_settings.lightTheme = false;
}

} // namespace
