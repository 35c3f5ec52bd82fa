#pragma once

// Paints the in-app mapping editor's command table: selection, highlight of the rows that
// send the last touched message, the control type as an icon, the texts and the grid.
#include <QImage>
#include <QStyledItemDelegate>
#include <array>

namespace dj {

class MIDIMappingItemDelegate2 : public QStyledItemDelegate
{
    Q_OBJECT

public:
    explicit MIDIMappingItemDelegate2(QObject* parent = nullptr);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool editorEvent(QEvent*, QAbstractItemModel*, const QStyleOptionViewItem&, const QModelIndex&) override
    {
        return false;
    }
    QWidget* createEditor(QWidget*, const QStyleOptionViewItem&, const QModelIndex&) const override
    {
        return nullptr;
    }

    static constexpr int kIconSize = 24;

private:
    // The icons of types 0-3 at one device-pixel ratio and theme, rendered on first use.
    const QImage& icon(int type, qreal ratio, bool light) const;

    mutable std::array<QImage, 4> m_icons;
    mutable qreal m_ratio = 0;
    mutable bool m_inverted = false;
};

} // namespace dj
