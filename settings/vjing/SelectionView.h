#pragma once

// The loop selection: a drag moves a row inside the view without the platform's drag and
// drop; the release reports the dragged row and the delegate's drop row says where it goes.
#include <QListView>
#include <QPersistentModelIndex>

class SelectionView : public QListView
{
    Q_OBJECT

public:
    explicit SelectionView(QWidget* parent = nullptr);
    ~SelectionView() override;

    QModelIndex getDrag() const { return m_drag; }
    QPoint getPos() const { return m_pos; }

signals:
    void released(QModelIndex index);

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void startDrag(Qt::DropActions supportedActions) override;

private:
    QPersistentModelIndex m_drag;
    QPoint m_pos;
};
