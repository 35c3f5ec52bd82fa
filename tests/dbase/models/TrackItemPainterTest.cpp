#include "ModelsFixture.h"

#include "dbase/models/TrackItemEditor.h"
#include "dbase/models/TrackItemPainter.h"

#include <QPainter>

using namespace dj::dbase;
using quvara::test::ModelsFixture;

namespace {

class PainterTest : public ModelsFixture
{
protected:
    void SetUp() override
    {
        ModelsFixture::SetUp();
        db(); // the star image comes from the library's skin images
    }

    static QImage render(const TrackItemPainter& painter, QSize size, int mode)
    {
        QImage image(size, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter p(&image);
        painter.paint(&p, image.rect(), QPalette(), mode);
        return image;
    }
};

} // namespace

TEST_F(PainterTest, RatingStarsAreSixteenPixelsApart)
{
    const TrackItemPainter rating(3, 5, 0, QString(), QString());
    EXPECT_EQ(rating.sizeHint(), QSize(80, 80));
    const QImage image = render(rating, {80, 16}, TrackItemPainter::Stars);
    // The centre of each star is drawn, nothing past the third.
    for (int star = 0; star < 5; ++star) {
        SCOPED_TRACE(star);
        EXPECT_EQ(qAlpha(image.pixel(star * 16 + 8, 8)) > 0, star < 3);
    }
    // A count far beyond the maximum stays inside the cell.
    const QImage many = render(TrackItemPainter(1000, 5, 0, QString(), QString()), {80, 16}, TrackItemPainter::Stars);
    EXPECT_GT(qAlpha(many.pixel(72, 8)), 0);
    // A painter read from plain text is the default: no star.
    const TrackItemPainter fromText = TrackItemPainter::fromVariant(QVariant(QString("3")));
    EXPECT_EQ(fromText.starCount(), 0);
    EXPECT_EQ(fromText.maxStarCount(), 5);
    EXPECT_EQ(TrackItemPainter(QImage(), QString()).sizeHint(), QSize(80, 80));
}

TEST_F(PainterTest, ImagesAndColouredText)
{
    QImage red(4, 4, QImage::Format_ARGB32_Premultiplied);
    red.fill(Qt::red);
    // Image modes draw at the top-left corner; nothing for a null image.
    const QImage corner = render(TrackItemPainter(red), {20, 20}, TrackItemPainter::Image);
    EXPECT_EQ(corner.pixel(1, 1), QColor(Qt::red).rgba());
    EXPECT_EQ(qAlpha(corner.pixel(10, 10)), 0);
    EXPECT_EQ(qAlpha(render(TrackItemPainter(QImage()), {20, 20}, TrackItemPainter::Image).pixel(1, 1)), 0);
    // Centred: the image in the middle, unless there is a text.
    const QImage centred = render(TrackItemPainter(red, QString()), {20, 20}, TrackItemPainter::Centred);
    EXPECT_EQ(centred.pixel(10, 10), QColor(Qt::red).rgba());
    EXPECT_EQ(qAlpha(centred.pixel(1, 1)), 0);
    const QImage text = render(TrackItemPainter(red, "x"), {20, 20}, TrackItemPainter::Centred);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 20; ++x)
            ASSERT_NE(text.pixel(x, y), QColor(Qt::red).rgba());
    // Unknown modes draw nothing.
    EXPECT_EQ(render(TrackItemPainter(red), {20, 20}, 42), render(TrackItemPainter(), {20, 20}, 42));
}

TEST_F(PainterTest, EditorFollowsThePointerAcrossTheStars)
{
    TrackItemEditor editor(nullptr, QModelIndex());
    editor.setTrackItemPainter(TrackItemPainter(2, 5, 0, QString(), QString()));
    struct Case
    {
        int x;
        int stars;
    };
    const Case cases[] = {{0, 0}, {1, 1}, {15, 1}, {16, 2}, {31, 2}, {64, 5}, {79, 5}, {80, -1}, {500, -1}, {-20, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.x);
        EXPECT_EQ(editor.starAtPosition(c.x), c.stars);
    }
    EXPECT_EQ(editor.sizeHint(), QSize(80, 80));
}
