#pragma once

// The loop listing: reports every mouse release (viewport coordinates) so the page can hand
// it to the listing delegate, which owns the buttons drawn in the rows.
#include <QListView>

class ListingView : public QListView
{
    Q_OBJECT

public:
    explicit ListingView(QWidget* parent = nullptr);
    ~ListingView() override;

signals:
    void released(QPointF position);

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
};
