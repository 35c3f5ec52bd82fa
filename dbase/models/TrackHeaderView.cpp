/*
 * Draws a horizontal table header with its own column separators and sort arrows, and keeps
 * columns wide enough for their titles. The constructor loads two sets of arrows, plain and
 * inverted, and paintSection picks one by theme. setSortIndicator maintains an ordered list of
 * sorted columns whose first entry is the primary one, and paintSection reads it to choose the
 * arrow. Font and style changes lead through changeEvent to a new fitting of the widths.
 */
#include "dbase/models/TrackHeaderView.h"

#include "core/ConstantsTables.h"
#include "core/global_settings.h"
#include "dbase/FPlaylistDatabase.h"
#include "dbase/models/SvgImage.h"

#include <QEvent>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPainter>
#include <algorithm>

namespace dj::dbase {

namespace {
// The order must agree with Up, Down, DoubleUp and DoubleDown, which paintSection uses as indexes
// into the pixmaps loaded from this list.
const char* const kArrowFiles[] = {
    ":/browser/arrow_browser_up.svg",
    ":/browser/arrow_browser_down.svg",
    ":/browser/double_arrow_up.svg",
    ":/browser/double_arrow_down.svg",
};
} // namespace

TrackHeaderView::TrackHeaderView(QWidget* parent, bool style)
    : QHeaderView(Qt::Horizontal, parent)
    , m_style(style)
{
    for (int i = 0; i < kArrows; ++i)
        setPixmap(m_arrows[size_t(i)], QString::fromLatin1(kArrowFiles[i]), false);
    for (int i = 0; i < kArrows; ++i)
        setPixmap(m_lightArrows[size_t(i)], QString::fromLatin1(kArrowFiles[i]), true);
}

// Clears the pixmap first, so a missing or unreadable file leaves it null and paintSection draws
// no arrow.
void TrackHeaderView::setPixmap(QPixmap& pixmap, const QString& path, bool invert)
{
    pixmap = QPixmap();
    if (!QFileInfo::exists(path))
        return;
    const double ratio = qGuiApp ? qGuiApp->devicePixelRatio() : 1.0;
    QImage image = renderSvgImage(path, ratio, 1.0);
    if (image.isNull())
        return;
    // Inverts the colours but not the alpha, so the transparent background stays transparent.
    if (invert)
        image.invertPixels(QImage::InvertRgb);
    pixmap = QPixmap::fromImage(image);
}

// Gives -1 both when no column is visible and when the last visible one is not in m_columnOrder;
// paintSection then draws no separators.
int TrackHeaderView::lastVisiblePosition()
{
    auto* db = FPlaylistDatabase::getInstance();
    const QList<int> visible = db->GetVisibleColumnList();
    if (visible.isEmpty())
        return -1;
    return int(db->m_columnOrder.indexOf(visible.last()));
}

// Without add the column becomes the only one sorted; with add the others stay. Adding 5 to {3
// ascending} gives {3 ascending, 5 ascending}; adding 3 again flips it in place, so it remains
// primary; choosing 5 without add leaves {5 descending} if it was ascending.
void TrackHeaderView::setSortIndicator(int column, bool add)
{
    const auto it = std::find_if(m_indicators.begin(), m_indicators.end(), [&](const SortIndicator& s) { return s.first == column; });
    if (it != m_indicators.end()) {
        // Worked out before the list is replaced below, because that invalidates the iterator.
        const Qt::SortOrder flipped = it->second == Qt::AscendingOrder ? Qt::DescendingOrder : Qt::AscendingOrder;
        if (add) {
            it->second = flipped;
        } else {
            m_indicators = {{column, flipped}};
        }
        return;
    }
    if (add)
        m_indicators.append({column, Qt::AscendingOrder});
    else
        m_indicators = {{column, Qt::AscendingOrder}};
}

// pointSizeF() is -1 for a font sized in pixels; the lower bound then leaves just the 4 px margin.
int TrackHeaderView::arrowRoom() const
{
    // As paintSection places the arrow: a square of the font's point size, 4 px from the edge.
    return std::max(0, int(font().pointSizeF())) + 4;
}

// Zero for a section without a title, which keeps fitSectionsToText from widening a resizable
// column.
int TrackHeaderView::textFittingWidth(int logicalIndex) const
{
    if (!model() || model()->headerData(logicalIndex, orientation()).toString().isEmpty())
        return 0;
    // The style's size covers the title, the style sheet's padding and border.
    return sectionSizeFromContents(logicalIndex).width() + arrowRoom();
}

void TrackHeaderView::fitSectionsToText()
{
    for (int i = 0; i < count(); ++i) {
        if (isSectionHidden(i))
            continue;
        const int needed = textFittingWidth(i);
        // A column the user cannot resize follows its title both ways (the zoom shrinks it
        // too); the others only grow, keeping what the user chose beyond the title.
        const bool fixed = sectionResizeMode(i) == QHeaderView::Fixed && i < int(trackColumnSizing.size());
        // With a minimum of 40, a fixed column is 60 wide for a title needing 60 and goes back to
        // 40 when the title needs 30. A resizable column at 120 stays there in both cases.
        const int width = fixed ? std::max(needed, trackColumnSizing[size_t(i)].minimumWidth) : needed;
        if (fixed ? sectionSize(i) != width : sectionSize(i) < width)
            resizeSection(i, width);
    }
}

void TrackHeaderView::changeEvent(QEvent* event)
{
    QHeaderView::changeEvent(event);
    // The browser's zoom and its style sheet change the titles' size after the columns got
    // their widths.
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
        fitSectionsToText();
}

void TrackHeaderView::paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const
{
    const auto& settings = dj::app_settings::instance();
    const bool light = settings.isLightTheme();
    QColor grid(m_style ? QStringLiteral("#515E67") : QStringLiteral("#698198"));
    if (light)
        settings.convertColorToLightTheme(grid);
    const QPen previous = painter->pen();
    painter->setPen(QPen(grid, 1));
    const int last = lastVisiblePosition();
    if (last >= 0 && logicalIndex != last)
        painter->drawLine(rect.topRight(), rect.bottomRight());
    painter->setPen(previous);

    // Keeps the base class's painter changes away from the arrow, whose size comes from
    // painter->font() below.
    painter->save();
    QHeaderView::paintSection(painter, rect, logicalIndex);
    painter->restore();

    if (!m_indicatorsShown)
        return;
    const auto it = std::find_if(
        m_indicators.cbegin(), m_indicators.cend(), [&](const SortIndicator& s) { return s.first == logicalIndex; });
    if (it == m_indicators.cend())
        return;
    // The first sorted column gets the single arrow, later ones the double arrow.
    const bool primary = it == m_indicators.cbegin();
    const bool ascending = it->second == Qt::AscendingOrder;
    const int arrow = primary ? (ascending ? Up : Down) : (ascending ? DoubleUp : DoubleDown);
    const QPixmap& plain = m_arrows[size_t(arrow)];
    const QPixmap& inverted = m_lightArrows[size_t(arrow)];
    if (plain.isNull() || inverted.isNull())
        return;
    const int g = int(painter->font().pointSizeF());
    // In a section 200 wide and 24 high at the origin, with g = 9, the arrow covers x 186 to 194
    // and y 7 to 15.
    const QRect target(rect.right() - g - 4, (rect.top() + rect.bottom()) / 2 - (g - 1) / 2, g, g);
    painter->save();
    painter->setRenderHint(QPainter::SmoothPixmapTransform, true);
    painter->drawPixmap(target, light ? inverted : plain);
    painter->restore();
}

} // namespace dj::dbase
