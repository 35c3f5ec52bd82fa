/*
 * Draws the rows and, during a drag, works out where the dragged one would land. The view supplies
 * the dragged index and the pointer position; each other row compares that position with its own
 * rectangle, and the one that matches draws the line and stores the target in m_row for getRow.
 * The target is therefore only as fresh as the last paint.
 */
#include "settings/vjing/SelectionDelegate.h"

#include "core/global_settings.h"
#include "settings/vjing/ListingDelegate.h"
#include "settings/vjing/SelectionView.h"

#include <QPainter>

SelectionDelegate::SelectionDelegate(QObject* parent)
    : QStyledItemDelegate(parent)
    , m_view(qobject_cast<SelectionView*>(parent))
{
    ListingDelegate::loadSvg(m_mark, m_markInv, QStringLiteral(":/browser/icon_folder.svg"), false);
}

SelectionDelegate::~SelectionDelegate() = default;

void SelectionDelegate::setFiles(const QList<QList<QString>>& folders)
{
    m_imported.clear();
    // Starts at 1, so the first entry of each folder list is left out: {a, b, c} marks b and c.
    for (const QList<QString>& folder : folders)
        for (qsizetype i = 1; i < folder.size(); ++i)
            m_imported.append(folder.at(i));
}

void SelectionDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const QRect& r = option.rect;
    // Without a SelectionView as parent there is never a drag, and rows are painted plainly.
    const QModelIndex dragged = m_view ? m_view->getDrag() : QModelIndex();
    if (dragged.isValid()) {
        QStyleOptionViewItem copy(option);
        const bool isDragged = index == dragged;
        copy.state.setFlag(QStyle::State_Selected, isDragged);
        QStyledItemDelegate::paint(painter, copy, index);
        if (!isDragged) {
            const int y = m_view->getPos().y();
            const int row = index.row();
            const int h = r.height();
            const int half = h / 2;
            const int top = r.top();
            const int bottom = top + h;
            QString colour = QStringLiteral("#808080");
            if (dj::global_settings.isLightTheme())
                dj::global_settings.convertStyleSheetToLightTheme(colour);
            auto line = [&](int v) {
                painter->save();
                painter->setRenderHint(QPainter::Antialiasing, true);
                painter->setPen(QPen(QColor(colour), 2));
                painter->drawLine(QPoint(r.left(), v), QPoint(r.left() + r.width(), v));
                painter->restore();
            };
            // With rows 30 high, row 2 starts at 60 and takes y from 45 to 74, giving target 2.
            if (top - half <= y && y < top + half) {
                // Dropping just below the dragged row would leave it in place, so there is no line
                // and the target is -1.
                if (dragged.row() == row - 1) {
                    m_row = -1;
                } else {
                    line(top);
                    m_row = row;
                }
            } else if (y >= top + half) {
                const int below = top + (3 * h) / 2;
                // From y = 75 to 104, row 2 gives target 3 with its line at 90, the same answer as
                // row 3's upper range. The last row has nothing below it and accepts any larger y,
                // so a drop in the empty space goes to the end.
                if (y < below || !m_view->indexAt(QPoint(r.left(), below)).isValid()) {
                    if (dragged.row() == row + 1) {
                        m_row = -1;
                    } else {
                        line(bottom);
                        m_row = row + 1;
                    }
                }
            }
        }
    } else {
        QStyledItemDelegate::paint(painter, option, index);
    }
    if (m_imported.contains(index.data(ListingDelegate::kPairRole).toString()))
        painter->drawPixmap(QRectF(r.left(), r.top(), r.height(), r.height()),
            dj::global_settings.isLightTheme() ? m_markInv : m_mark, QRectF());
}
