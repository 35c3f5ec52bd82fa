#pragma once

// How the Mapping page draws its two tables: the controllers in use (the active one in the
// accent colour) and the mapping files that fit the selected one (the file in use in the
// accent colour, a file the user may change with its path under the description).
#include "core/ConsoleMapping.h"
#include "core/console_id.h"

#include <QImage>
#include <QList>
#include <QStyledItemDelegate>

namespace dj {

// What both tables' cells share: the style's row background without its text, the pages'
// selection grey and the name column's separator line.
class mapping_page_cell_delegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    void paintBackground(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const;
};

class device_table_item_delegate : public mapping_page_cell_delegate
{
    Q_OBJECT

public:
    using mapping_page_cell_delegate::mapping_page_cell_delegate;

    void setConsoles(const QList<console_id>& consoles) { m_consoles = consoles; }
    void setPictures(const QList<QImage>& pictures) { m_pictures = pictures; }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    QList<console_id> m_consoles;
    QList<QImage> m_pictures;
};

class mapping_table_item_delegate : public mapping_page_cell_delegate
{
    Q_OBJECT

public:
    using mapping_page_cell_delegate::mapping_page_cell_delegate;

    // The listed headers, which of them the user may change, and the row in use (-1 none).
    void setMappings(const QList<ConsoleMapping>& mappings, const QList<bool>& writable, int currentIndex);
    int currentIndex() const { return m_currentIndex; }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    // Only a file the user may change can be edited in place.
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    bool writable(int row) const { return row >= 0 && row < m_writable.size() && m_writable.at(row); }

    QList<ConsoleMapping> m_mappings;
    QList<bool> m_writable;
    int m_currentIndex = -1;
};

// The accent colour of an active controller or the mapping in use, per theme, and the grey of
// a user file's path; both read on the tables' rows.
QColor mappingAccentColor();
QColor mappingPathColor();

} // namespace dj
