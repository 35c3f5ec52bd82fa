/*
 * Lets the user pick a rating with the mouse: moving over the widget changes the star count of its
 * own TrackItemPainter, and a press emits editingFinished. The delegate supplies the painter
 * beforehand and reads the count back when it commits.
 */
#include "dbase/models/TrackItemEditor.h"

#include "core/global_settings.h"

#include <QMouseEvent>
#include <QPainter>
#include <QRadialGradient>

namespace dj::dbase {

TrackItemEditor::TrackItemEditor(QWidget* parent, QModelIndex index)
    : QWidget(parent)
    , m_index(index)
{
    // Moves must arrive without a button held, since a press already ends the edit.
    setMouseTracking(true);
    QColor inner(QStringLiteral("#40403f"));
    QColor outer(QStringLiteral("#2f565e"));
    const auto& settings = dj::app_settings::instance();
    if (settings.isLightTheme()) {
        settings.convertColorToLightTheme(inner);
        settings.convertColorToLightTheme(outer);
    }
    QRadialGradient gradient(QPointF(0, 0), 0.8);
    gradient.setColorAt(0.5, inner);
    gradient.setColorAt(1.0, outer);
    QPalette palette = this->palette();
    palette.setBrush(QPalette::Window, QBrush(gradient));
    setPalette(palette);
    setAutoFillBackground(true);
}

QSize TrackItemEditor::sizeHint() const
{
    return m_painter.sizeHint();
}

// With five stars the step is 80 / 5 = 16: x = 0 gives 0, 1 to 15 give 1, 16 gives 2, 79 gives 5,
// and 80 gives -1.
int TrackItemEditor::starAtPosition(int x) const
{
    if (x == 0)
        return 0;
    const int maxStars = m_painter.maxStarCount();
    const int step = maxStars > 0 ? sizeHint().width() / maxStars : 0;
    if (step <= 0)
        return -1;
    const int n = x / step;
    if (n < -1)
        return -1;
    const int count = n + 1;
    return count > maxStars ? -1 : count;
}

void TrackItemEditor::mousePressEvent(QMouseEvent*)
{
    emit editingFinished();
}

// The empty override keeps the release from passing on to the parent widget.
void TrackItemEditor::mouseReleaseEvent(QMouseEvent*) { }

void TrackItemEditor::mouseMoveEvent(QMouseEvent* event)
{
    const int count = starAtPosition(int(event->position().x()));
    // Repaints only when the count changes.
    if (count != -1 && count != m_painter.starCount()) {
        m_painter.setStarCount(count);
        update();
    }
}

void TrackItemEditor::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), palette().brush(QPalette::Window));
    m_painter.paint(&painter, rect(), palette(), TrackItemPainter::Stars);
}

} // namespace dj::dbase
