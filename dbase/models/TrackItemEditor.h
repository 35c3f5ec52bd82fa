#pragma once

#include "dbase/models/TrackItemPainter.h"

#include <QModelIndex>
#include <QWidget>

namespace dj::dbase {

// The rating editor: shows the stars, follows the pointer, and a click ends the edit.
class TrackItemEditor : public QWidget
{
    Q_OBJECT

public:
    TrackItemEditor(QWidget* parent, QModelIndex index);

    QSize sizeHint() const override;
    // The star count for a pointer at x; -1 where a move is ignored.
    int starAtPosition(int x) const;

    void setTrackItemPainter(const TrackItemPainter& painter) { m_painter = painter; }
    const TrackItemPainter& trackItemPainter() const { return m_painter; }
    const QModelIndex& modelIndex() const { return m_index; }

signals:
    void editingFinished();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QModelIndex m_index;
    TrackItemPainter m_painter;
};

} // namespace dj::dbase
