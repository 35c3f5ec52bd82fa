#pragma once

// Paints a row of the browser tree completely: background over the whole viewport width,
// the open or closed arrow just left of the row, the node icon, the elided name, the row's
// button (its rectangle is recorded on the node, where the tree tests presses) and the
// connector lines of nested rows. No focus frame.
#include "dbase/models/BrowserCategory.h"

#include <QFont>
#include <QImage>
#include <QStyledItemDelegate>

namespace dj::view {

class NoFocusDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    NoFocusDelegate(int height, int width, QImage openArrow, QImage closedArrow, QObject* parent = nullptr);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    int getHeight() const { return m_height; }
    void setHeight(int height) { m_height = height; }
    void setWidth(int width) { m_width = width; }
    int width() const { return m_width; }
    void setFont(const QFont& font) { m_font = font; }
    QFont font() const { return m_font; }
    void setCategory(dj::dbase::CATEGORY category) { m_category = category; }
    dj::dbase::CATEGORY category() const { return m_category; }

private:
    int m_height;
    int m_width;
    QImage m_openArrow;
    QImage m_closedArrow;
    QImage m_openArrowLight;
    QImage m_closedArrowLight;
    dj::dbase::CATEGORY m_category = dj::dbase::CAT_NONE;
    QFont m_font;
};

} // namespace dj::view
