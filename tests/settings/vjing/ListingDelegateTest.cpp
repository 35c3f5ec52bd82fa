/*
 * Checks the listing's delegate by painting single rows into an image instead of running a view. A
 * click only hands over a position, and its effect is expected after the next paint of a row, so
 * the order is click, paint, then check. Rows supplies a two-row model, a collection header and
 * one video, together with the delegate under test.
 */
#include "settings/vjing/ListingDelegate.h"
#include "settings/vjing/VjingItem.h"
#include "support/Gallery.h"

#include <QPainter>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <gtest/gtest.h>

namespace {

using Pair = std::pair<QString, bool>;

struct Rows
{
    Rows()
    {
        // The shown text and the key differ in case on purpose: the row reads "NEON" while its
        // data holds "Neon". A header is told from a video by being disabled.
        auto* header = new QStandardItem("NEON");
        header->setEnabled(false);
        header->setData(QVariant::fromValue(Pair("Neon", true)), ListingDelegate::kPairRole);
        model.appendRow(header);
        auto* video = new QStandardItem("Disco");
        // A video row carries its id as text, here "10", in the place where a header carries its
        // name.
        video->setData(QVariant::fromValue(Pair("10", true)), ListingDelegate::kPairRole);
        model.appendRow(video);
    }
    QStyleOptionViewItem option(int row, double dpr = 1.0) const
    {
        QStyleOptionViewItem o;
        // Both rows are given the same rectangle at the origin, so the click positions in the
        // tests mean the same place whichever row is painted.
        o.rect = QRect(0, 0, 200, 26);
        o.state = row == 0 ? QStyle::State_None : QStyle::State_Enabled;
        o.text = model.item(row)->text();
        o.features = QStyleOptionViewItem::HasDisplay;
        (void)dpr;
        return o;
    }
    QImage paint(int row, double dpr = 1.0)
    {
        // The image grows with the ratio while painting stays in the 200 by 26 coordinates of the
        // option.
        QImage image(QSize(200, 26) * dpr, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(dpr);
        image.fill(Qt::black);
        QPainter painter(&image);
        delegate.paint(&painter, option(row), model.index(row, 0));
        return image;
    }
    QStandardItemModel model;
    ListingDelegate delegate;
};

} // namespace

TEST(ListingDelegate, HeaderButtonsActOnceOnTheReleaseUnderThem)
{
    Rows rows;
    QSignalSpy visible(&rows.delegate, &ListingDelegate::setVisible);
    QSignalSpy download(&rows.delegate, &ListingDelegate::download);
    rows.delegate.click(QPointF(10, 13)); // the arrow's square
    // The second paint must find the click already used up, otherwise a plain repaint would toggle
    // the header again.
    rows.paint(0);
    rows.paint(0);
    ASSERT_EQ(visible.size(), 1);
    EXPECT_TRUE(visible.at(0).at(1).toBool());
    EXPECT_TRUE(rows.delegate.isVisible("neon")) << "keys ignore the case of the collection";
    rows.delegate.click(QPointF(190, 13)); // the download button
    rows.paint(0);
    rows.delegate.click(QPointF(190, 13));
    rows.paint(0);
    EXPECT_EQ(download.size(), 1) << "a downloading header ignores the button";
    EXPECT_EQ(rows.delegate.stateIcon("Neon"), dj::VjingItem::kDownloadingIcon);
    // An empty id list means that nothing is left to download, so the icon goes straight to
    // downloaded.
    rows.delegate.setIds(rows.model.index(0, 0), {});
    EXPECT_EQ(rows.delegate.stateIcon("Neon"), dj::VjingItem::kDownloadedIcon);

    QSignalSpy remove(&rows.delegate, &ListingDelegate::remove);
    rows.delegate.click(QPointF(60, 13)); // on the text: nothing
    rows.paint(1);
    EXPECT_EQ(remove.size(), 0);
    rows.delegate.click(QPointF(180, 13));
    rows.paint(1);
    EXPECT_EQ(remove.size(), 1);
}

TEST(ListingDelegate, RenderHeaderProgressFillsTheMeanShare)
{
    for (double dpr : {1.0, 2.0}) {
        SCOPED_TRACE(dpr);
        Rows rows;
        rows.delegate.setSvg(rows.model.index(0, 0), true);
        // The ids come before the progress, because progress for an id that is in no list is
        // dropped.
        rows.delegate.setIds(rows.model.index(0, 0), {10, 11});
        rows.delegate.setProgress(10, 50);
        rows.delegate.setProgress(11, 100);
        rows.delegate.setProgress(12, 30); // in no list: nothing
        const QImage image = rows.paint(0, dpr);
        quvara::test::saveRenderToGallery(image);
        // The share is (50 + 100) / 2 = 75 percent, so the edge is at 150 and the samples at 140
        // and 160 lie on either side. At ratio 2 they are read at 280 and 320.
        const int y = int(20 * dpr);
        // 75 % of 200 pixels: filled up to 150, the original row beyond.
        const QColor inside = image.pixelColor(int(140 * dpr), y);
        const QColor outside = image.pixelColor(int(160 * dpr), y);
        std::cout << "fill " << inside.name().toStdString() << " beyond " << outside.name().toStdString() << '\n';
        EXPECT_GT(inside.blue(), outside.blue() + 40);
        // Now both ids stand at 100, and the state is checked after another paint.
        rows.delegate.setProgress(10, 100);
        rows.paint(0, dpr);
        EXPECT_EQ(rows.delegate.stateIcon("Neon"), dj::VjingItem::kDownloadedIcon);
    }
}
