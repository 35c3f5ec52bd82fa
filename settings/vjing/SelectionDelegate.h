#pragma once

// Paints the loop selection: the drop line while a row is being moved (and the drop row it
// stands for), and the folder mark of imported videos.
#include <QPixmap>
#include <QStringList>
#include <QStyledItemDelegate>

class SelectionView;

class SelectionDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    explicit SelectionDelegate(QObject* parent = nullptr);
    ~SelectionDelegate() override;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    void setFiles(const QList<QList<QString>>& folders);
    int getRow() const { return m_row; }

private:
    SelectionView* m_view = nullptr;
    mutable int m_row = -1;
    QPixmap m_mark, m_markInv;
    QStringList m_imported;
};
