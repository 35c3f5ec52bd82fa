#pragma once

#include "dbase/models/SearchTableModel.h"

#include <QHeaderView>
#include <QPixmap>
#include <array>

namespace dj::dbase {

// The track table's header: its own list of sort indicators (the first the primary one),
// a single arrow on the primary column and double arrows on the others, and the grid
// line between sections.
class TrackHeaderView : public QHeaderView
{
    Q_OBJECT

public:
    TrackHeaderView(QWidget* parent, bool style);

    // The SVG rendered at its view box and the screen's pixel ratio; null when it does not load.
    static void setPixmap(QPixmap& pixmap, const QString& path, bool invert);
    // The display position after which no separator is drawn (the last visible column), -1
    // when the library has no such column. Shared with the cell delegate.
    static int lastVisiblePosition();

    void setSortIndicatorShown(bool shown) { m_indicatorsShown = shown; }
    bool isSortIndicatorShown() const { return m_indicatorsShown; }
    // A plain click replaces the indicators by the column (flipped when it had one); with
    // add, the column's order flips in place or the column is appended ascending.
    void setSortIndicator(int column, bool add);
    void setSortIndicators(const SortIndicators& indicators) { m_indicators = indicators; }
    SortIndicators getSortIndicators() const { return m_indicators; }

    // The width a section needs to show its whole title beside the sort arrow.
    int textFittingWidth(int logicalIndex) const;
    // Widens each shown section narrower than its title; a fixed one takes its least width
    // or its title's, whichever is wider.
    void fitSectionsToText();

protected:
    void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override;
    void changeEvent(QEvent* event) override;

private:
    int arrowRoom() const;

    enum Arrow { Up, Down, DoubleUp, DoubleDown, kArrows };

    bool m_style = false;
    bool m_indicatorsShown = false;
    std::array<QPixmap, kArrows> m_arrows;
    std::array<QPixmap, kArrows> m_lightArrows;
    SortIndicators m_indicators;
};

} // namespace dj::dbase
