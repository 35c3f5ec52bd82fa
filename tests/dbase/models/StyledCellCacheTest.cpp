/*
 * Compares, pixel by pixel, cells and texts drawn by StyledCellCache with the same drawn directly
 * by the style or by QPainter. Each case is rendered once directly and twice through the cache,
 * since the first cached drawing may record a layout and the second replay it. The growth of
 * keptLayouts() between them tells whether a layout was kept or the drawing was passed on. One
 * cache serves all cases of a test, so an entry wrongly reused for another case shows as a
 * difference.
 */
#include "dbase/models/StyledCellCache.h"

#include <QImage>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QTableView>
#include <functional>
#include <gtest/gtest.h>

using dj::dbase::StyledCellCache;

namespace {

// The cell as the style draws it, and as the cache draws it the first (recorded) and the
// second (replayed) time: all three must be the same pixels.
TEST(StyledCellCache, DrawsWhatTheStyleDraws)
{
    QTableView view;
    view.setStyleSheet("QTableView {background: #111111;} QTableView::item:selected{background:#00a4ff;}");
    // The view is never shown, so its style sheet has to be applied by hand before the font is
    // read and the style draws.
    view.ensurePolished();
    QFont font = view.font();
    font.setPixelSize(13);

    struct Case
    {
        const char* name;
        QString text;
        int width;
        bool selected;
        qreal ratio;
        bool kept; // drawn from a kept layout after the first time
    };
    // "Track 1234" comes back selected at the same width: nothing new is kept, and the highlighted
    // drawing must still match, so the plain layout can't stand in for it. At pixel ratio 2 and
    // width 120 it needs a layout of its own.
    const Case cases[] = {
        {"plain", "Track 1234", 200, false, 1.0, true},
        {"elided", "A title far too long for the narrow column it is shown in", 90, false, 1.0, true},
        {"empty", "", 120, false, 1.0, false},
        // A tab splits the line into runs: the style keeps drawing it.
        {"tabs and ligatures", "Stra\u00dfe\tfi ffl \u00e9t\u00e9", 200, false, 1.0, false},
        {"right to left", "\u05e9\u05dc\u05d5\u05dd abc", 200, false, 1.0, false},
        {"selected", "Track 1234", 200, true, 1.0, false},
        {"device pixel ratio 2", "Track 1234", 120, false, 2.0, true},
    };
    StyledCellCache cache;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QStyleOptionViewItem option;
        option.initFrom(&view);
        option.rect = QRect(3, 2, c.width, 24);
        option.text = c.text;
        option.font = font;
        option.features = QStyleOptionViewItem::HasDisplay;
        option.displayAlignment = Qt::AlignLeft | Qt::AlignVCenter;
        option.textElideMode = Qt::ElideRight;
        option.widget = &view;
        option.palette.setColor(QPalette::Text, QColor(0xb3, 0xb3, 0xb3));
        if (c.selected)
            option.state |= QStyle::State_Selected;
        // The image is larger than the cell by 3 pixels at each side and 2 above and below, so
        // drawing outside the cell is compared too. At ratio 2 a 126 x 28 area becomes 252 x 56
        // pixels, while the painter keeps its logical coordinates.
        const auto render = [&](const std::function<void(QPainter*)>& draw) {
            QImage image(QSize(c.width + 6, 28) * c.ratio, QImage::Format_ARGB32_Premultiplied);
            image.setDevicePixelRatio(c.ratio);
            image.fill(QColor(0x11, 0x11, 0x11));
            QPainter painter(&image);
            painter.save();
            draw(&painter);
            painter.restore();
            return image;
        };
        const QImage expected = render([&](QPainter* p) { view.style()->drawControl(QStyle::CE_ItemViewItem, &option, p, &view); });
        const int kept = cache.keptLayouts();
        const QImage recorded = render([&](QPainter* p) { cache.paint(p, option, &view); });
        // The count runs on over the cases, so the growth is checked and not the value.
        EXPECT_EQ(cache.keptLayouts() - kept, c.kept ? 1 : 0);
        const QImage replayed = render([&](QPainter* p) { cache.paint(p, option, &view); });
        EXPECT_EQ(recorded, expected);
        EXPECT_EQ(replayed, expected);
        // Blank images would be equal as well; a case with text must differ from the bare
        // background to prove anything.
        if (!c.text.isEmpty()) {
            EXPECT_NE(expected, render([](QPainter*) {})) << "the case draws no text";
        }
    }
}

// Texts drawn by the cell painters: the first and the replayed drawing equal QPainter's.
TEST(StyledCellCache, DrawsTextAsThePainterDoes)
{
    struct Case
    {
        const char* name;
        QString text;
        int flags;
        int width;
        QColor pen;
        bool kept;
    };
    // A text wider than its cell and a centred one are expected to match without a layout being
    // kept.
    const Case cases[] = {
        {"left", "House", Qt::AlignLeft | Qt::AlignVCenter, 120, QColor(0xb3, 0xb3, 0xb3), true},
        {"coloured", "10m", Qt::AlignLeft | Qt::AlignVCenter, 120, QColor("#ff8140"), true},
        {"overflowing", "Very long genre name that is longer than the cell", Qt::AlignLeft | Qt::AlignVCenter, 60, Qt::white, false},
        {"centred", "1 3", Qt::AlignCenter, 40, Qt::white, false},
        {"empty", "", Qt::AlignLeft | Qt::AlignVCenter, 40, Qt::white, false},
    };
    QFont font;
    font.setPixelSize(13);
    StyledCellCache cache;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QRect rect(4, 3, c.width, 20);
        const auto render = [&](const std::function<void(QPainter*)>& draw) {
            QImage image(c.width + 8, 26, QImage::Format_ARGB32_Premultiplied);
            image.fill(QColor(0x11, 0x11, 0x11));
            QPainter painter(&image);
            // Font, pen and clip are set on the painter and not passed to drawText, so the cache
            // has to take them from there. The clip cuts the overflowing text alike in each
            // rendering.
            painter.setFont(font);
            painter.setPen(c.pen);
            painter.setClipRect(rect);
            draw(&painter);
            return image;
        };
        const QImage expected = render([&](QPainter* p) { p->drawText(rect, c.flags, c.text); });
        const int kept = cache.keptLayouts();
        EXPECT_EQ(render([&](QPainter* p) { cache.drawText(p, rect, c.flags, c.text); }), expected);
        // Checked between the two cached drawings, so the growth belongs to the first.
        EXPECT_EQ(cache.keptLayouts() - kept, c.kept ? 1 : 0);
        EXPECT_EQ(render([&](QPainter* p) { cache.drawText(p, rect, c.flags, c.text); }), expected);
    }
}

} // namespace
