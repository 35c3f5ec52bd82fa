#pragma once

// A plain area that moves its top-level window when dragged with the left button (the
// settings window's free area). The window's top never rises above the top of the
// screen's available area, so it can't slide under the desktop's panels.
#include "view/widgets/WindowDrag.h"

#include <QWidget>
#include <functional>

namespace dj::view {

class resizable_drag_zone : public QWidget
{
    Q_OBJECT

public:
    explicit resizable_drag_zone(QWidget* parent);

    // The highest y a dragged window's top may take on the given window's screen; by
    // default the top of its screen's available geometry. Replaceable for tests.
    using TopLimit = std::function<int(QWidget* window)>;
    static void setTopLimit(TopLimit limit);
    static int topLimit(QWidget* window);

    bool isDragging() const { return m_drag.isDragging(); }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    WindowDrag m_drag;
};

} // namespace dj::view
