/*
 * Paints cells with TrackItemDelegate into images and reads back single pixels, then checks the
 * cell editors and the sorting header. The fixture supplies a model with one row, whose path links
 * it to the progress data. Most drawing checks follow one pattern: change a setting on the
 * delegate, header or view, paint again into a fresh image, and compare the pixels at places where
 * the change must or must not show.
 */
#include "ModelsFixture.h"

#include "dbase/models/TrackHeaderView.h"
#include "dbase/models/TrackItemDelegate.h"
#include "dbase/models/TrackItemEditor.h"

#include <QLineEdit>
#include <QPainter>
#include <QTableView>
#include <QValidator>

using namespace dj::dbase;
using quvara::test::ModelsFixture;

namespace {

class DelegateTest : public ModelsFixture
{
protected:
    // The base fixture and db() come first, because the model shows tracks held by the library.
    // The one track has an empty title, so no text covers the pixels that are read.
    void SetUp() override
    {
        ModelsFixture::SetUp();
        db();
        model = std::make_unique<SearchTableModel>();
        QList<TrackPtr> list {track("/m/a.mp3", {""})};
        model->ReplaceTracks(list, false);
    }
    void TearDown() override
    {
        // The model goes before the base fixture tears down what it was built on.
        model.reset();
        ModelsFixture::TearDown();
    }
    std::unique_ptr<SearchTableModel> model;
};

} // namespace

TEST_F(DelegateTest, ProgressBarEndsAtItsPositionAcrossTheRow)
{
    TrackItemDelegate delegate(nullptr, -1, Qt::transparent, 0, false);
    ProgressRows rows;
    // Progress is found by the track's path. 50 percent of a row 1000 wide puts the end of the bar
    // at x = 500.
    rows.insert("/m/a.mp3", {0, 50.0f});
    delegate.updateProgressRows(&rows, 1000);
    QImage image(1000, 20, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    // Three cells: one ends before 500, one holds it, one starts after it.
    for (const QRect cell : {QRect(0, 0, 300, 20), QRect(300, 0, 300, 20), QRect(600, 0, 400, 20)}) {
        QStyleOptionViewItem option;
        option.rect = cell;
        option.state = QStyle::State_Enabled;
        delegate.paint(&painter, option, model->index(0, ColTitle));
    }
    painter.end();
    const QRgb bar = QColor(64, 89, 115).rgba();
    // 499 is the last pixel of the bar and 500 the first without it. The position counts from the
    // start of the row: were each cell filled by half, the first would end at 150 and x = 250
    // would fail.
    for (const int x : {5, 250, 310, 499})
        EXPECT_EQ(image.pixel(x, 8), bar) << x;
    for (const int x : {500, 550, 650, 990})
        EXPECT_NE(image.pixel(x, 8), bar) << x;
}

TEST_F(DelegateTest, DropMarkersAndAlternatingRows)
{
    TrackItemDelegate delegate(nullptr, -1, Qt::transparent, 0, true);
    delegate.setAlternatingRowColor("#202020");
    EXPECT_TRUE(delegate.alternatingRows());
    // Starts from a transparent image each time, so a marker from an earlier paint can't linger.
    const auto paintRow = [&] {
        QImage image(100, 20, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        QStyleOptionViewItem option;
        option.rect = image.rect();
        option.state = QStyle::State_Enabled;
        delegate.paint(&painter, option, model->index(0, ColTitle));
        return image;
    };
    QImage image = paintRow();
    EXPECT_EQ(image.pixel(50, 10), QColor("#202020").rgba());
    EXPECT_EQ(image.pixel(50, 0), QColor("#202020").rgba());
    // Under and above the same row: only the marker under it.
    EXPECT_TRUE(delegate.setRowUnderDrag(0));
    EXPECT_TRUE(delegate.setRowAboveDrag(0));
    EXPECT_FALSE(delegate.setRowAboveDrag(0));
    image = paintRow();
    // The marker under the row lies near its bottom edge, here y = 17 of 20; the one above would
    // touch y = 0 and gives way while both are set.
    EXPECT_EQ(image.pixel(50, 17), QColor(Qt::white).rgba());
    EXPECT_NE(image.pixel(50, 0), QColor(Qt::white).rgba());
    // Row -1 takes a marker away again.
    delegate.setRowUnderDrag(-1);
    delegate.setRowAboveDrag(-1);
    delegate.setAlternatingRows(false);
    image = paintRow();
    EXPECT_EQ(qAlpha(image.pixel(50, 10)), 0);
}

TEST_F(DelegateTest, EditorsValidateTheirColumns)
{
    TrackItemDelegate delegate(nullptr, -1, Qt::transparent, 0, false);
    QWidget parent;
    struct Case
    {
        int column;
        const char* text;
        bool accepted;
    };
    // Values just outside the limits are refused: 39.9 and 301 for BPM, 3001 for the year, 0 and 7
    // for energy. A BPM takes a point with three decimals but no comma, and a year may be
    // negative.
    const Case cases[] = {{ColBpm, "39.9", false}, {ColBpm, "301", false}, {ColBpm, "128.375", true},
        {ColBpm, "128,375", false}, {ColYear, "-44", true}, {ColYear, "3001", false}, {ColEnergy, "0", false},
        {ColEnergy, "7", false}, {ColEnergy, "6", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " in " + std::to_string(c.column));
        // The editor is a child of parent but is deleted first by the unique_ptr, which also takes
        // it off the parent's list, so it is not deleted twice.
        std::unique_ptr<QWidget> editor(delegate.createEditor(&parent, QStyleOptionViewItem(), model->index(0, c.column)));
        auto* line = qobject_cast<QLineEdit*>(editor.get());
        ASSERT_NE(line, nullptr);
        ASSERT_NE(line->validator(), nullptr);
        QString text = c.text;
        int position = 0;
        // An Intermediate result, which a line edit would let the user go on typing from, counts
        // as not accepted here.
        EXPECT_EQ(line->validator()->validate(text, position) == QValidator::Acceptable, c.accepted);
    }
    // No editor means the column can't be edited in place; the rating gets the star editor instead
    // of a line edit.
    EXPECT_EQ(delegate.createEditor(&parent, QStyleOptionViewItem(), model->index(0, ColFilePath)), nullptr);
    std::unique_ptr<QWidget> stars(delegate.createEditor(&parent, QStyleOptionViewItem(), model->index(0, ColRating)));
    EXPECT_NE(qobject_cast<TrackItemEditor*>(stars.get()), nullptr);
}

TEST_F(DelegateTest, HeaderClicksAndArrows)
{
    TrackHeaderView header(nullptr, false);
    header.setSortIndicators({{0, Qt::AscendingOrder}, {1, Qt::AscendingOrder}, {2, Qt::DescendingOrder}});
    // Without adding, the clicked column becomes the sole one, and its order flips if it was
    // sorted already: column 1 goes from ascending to descending.
    header.setSortIndicator(1, false);
    EXPECT_EQ(header.getSortIndicators(), SortIndicators({{1, Qt::DescendingOrder}}));
    // With adding, a new column joins at the end as ascending, and a second click flips it in
    // place, leaving column 1 alone.
    header.setSortIndicator(5, true);
    EXPECT_EQ(header.getSortIndicators(), SortIndicators({{1, Qt::DescendingOrder}, {5, Qt::AscendingOrder}}));
    header.setSortIndicator(5, true);
    EXPECT_EQ(header.getSortIndicators(), SortIndicators({{1, Qt::DescendingOrder}, {5, Qt::DescendingOrder}}));
    header.setSortIndicator(7, false);
    EXPECT_EQ(header.getSortIndicators(), SortIndicators({{7, Qt::AscendingOrder}}));

    // Drawn: an arrow at the right of a sorted section only while shown.
    QTableView view;
    // The view takes ownership of the header, so it is not deleted here.
    auto* shown = new TrackHeaderView(&view, false);
    view.setHorizontalHeader(shown);
    view.setModel(model.get());
    view.resize(800, 200);
    shown->resizeSection(0, 150);
    shown->setSortIndicators({{0, Qt::AscendingOrder}});
    // Counts pixels in the arrow's colour near the right end of section 0. With a width of 150
    // that is x from 125 to 146, clear of a title at the left.
    const auto arrowPixels = [&] {
        const QImage image = shown->grab().toImage();
        const QRect section(shown->sectionViewportPosition(0), 0, 150, image.height());
        int count = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = section.right() - 24; x < section.right() - 2; ++x)
                count += QColor(image.pixel(x, y)) == QColor("#b3b3b3");
        return count;
    };
    // The section is sorted already, yet no arrow may appear until indicators are switched on.
    EXPECT_EQ(arrowPixels(), 0);
    shown->setSortIndicatorShown(true);
    EXPECT_GT(arrowPixels(), 3);
}

// The delegate remembers how the view's style drew each text cell; a new style sheet (a
// theme or accent change) must show at the next paint.
TEST_F(DelegateTest, TextCellsFollowAStyleSheetChange)
{
    QList<TrackPtr> list {track("/m/b.mp3", {"Title text"})};
    model->ReplaceTracks(list, false);
    QTableView view;
    view.setStyleSheet("QTableView {background: #111111;}");
    view.setModel(model.get());
    // setItemDelegate does not take ownership; the view deletes the delegate as its parent.
    auto* delegate = new TrackItemDelegate(&view, -1, Qt::transparent, 0, false);
    view.setItemDelegate(delegate);
    // Counts clearly red pixels, with limits loose enough to include the softened edges of
    // letters.
    const auto redPixels = [&] {
        QImage image(200, 24, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::black);
        QPainter painter(&image);
        QStyleOptionViewItem option;
        option.initFrom(&view);
        option.rect = image.rect();
        option.widget = &view;
        delegate->paint(&painter, option, model->index(0, ColTitle));
        painter.end();
        int count = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                count += qRed(image.pixel(x, y)) > 150 && qGreen(image.pixel(x, y)) < 80;
        return count;
    };
    EXPECT_EQ(redPixels(), 0);
    // The second paint can come from what the delegate remembered of the first. The style sheet
    // then changes without the delegate being told, and the next paint has to be red.
    EXPECT_EQ(redPixels(), 0);
    view.setStyleSheet("QTableView {background: #111111;} QTableView::item { color: #ff0000; }");
    EXPECT_GT(redPixels(), 20);
}
