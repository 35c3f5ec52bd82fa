/*
 * Edits a curve as points on a chequered field and hands it back when OK is pressed. The dialog
 * takes points with y from 0 to 1; the renderer keeps them in m_values, stretched to the row's
 * minimum and maximum, and they are mapped back before pointsSaved. m_pixels mirrors m_values
 * index for index for hit tests and drawing, so a change of the points or of the size has to run
 * initializePoints. Mouse, touch and the number fields change the same list, which is sorted again
 * when a point passes a neighbour and takes no second point at an x already used.
 */
#include "settings/effects/IntermediatePointsWidget.h"

#include "audio/effects/zpeffects/ZPFilterBase.h"
#include "core/global_settings.h"
#include "settings/effects/EffectsStyle.h"

#include <QApplication>
#include <QDoubleSpinBox>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QTouchEvent>
#include <QVBoxLayout>
#include <QWindow>
#include <algorithm>
#include <cmath>

namespace {

// The sort is stable, so points with equal x keep their order.
void sortByX(QList<QPointF>& points)
{
    std::stable_sort(points.begin(), points.end(), [](const QPointF& a, const QPointF& b) { return a.x() < b.x(); });
}

} // namespace

// ---- ArthurFrame ----------------------------------------------------------------------------

ArthurFrame::ArthurFrame(QWidget* parent)
    : QWidget(parent)
{
    m_darkTile = true;
    updateMode(); // builds the light tile, the state after construction
}

// Flips the tile on each call and takes no target, so a caller has to compare the state first; two
// calls in a row cancel out.
void ArthurFrame::updateMode()
{
    m_darkTile = !m_darkTile;
    m_tile = QPixmap(128, 128);
    m_tile.fill(m_darkTile ? Qt::black : Qt::white);
    QPainter pt(&m_tile);
    const QColor square = m_darkTile ? QColor(0x19, 0x19, 0x19) : QColor(0xe6, 0xe6, 0xe6);
    // Two squares on the tile's diagonal repeat as a chequered pattern with fields of 64 pixels.
    pt.fillRect(0, 0, 64, 64, square);
    pt.fillRect(64, 64, 64, 64, square);
}

void ArthurFrame::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
}

void ArthurFrame::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    painter.setClipRegion(event->region());
    painter.setRenderHint(QPainter::Antialiasing);
    const int right = width() - 1;
    const int bottom = height() - 1;
    QPainterPath frame;
    // The arcs lie in boxes of 16 pixels, which gives corners with a radius of 8. Negative sweeps
    // run clockwise from the top right, and arcTo adds the straight edges between the corners.
    frame.moveTo(right - 16, 1);
    frame.arcTo(right - 16, 1, 16, 16, 90, -90);
    frame.arcTo(right - 16, bottom - 16, 16, 16, 0, -90);
    frame.arcTo(1, bottom - 16, 16, 16, -90, -90);
    frame.arcTo(1, 1, 16, 16, 180, -90);
    frame.closeSubpath();
    // The rounded clip is for the tile alone; after the restore, paint() is held just by the
    // region being updated.
    painter.save();
    painter.setClipPath(frame, Qt::IntersectClip);
    painter.drawTiledPixmap(rect(), m_tile);
    painter.restore();
    paint(&painter);
    painter.setClipping(false);
    painter.setPen(
        QPen(m_darkTile ? QColor(75, 75, 75) : QColor(180, 180, 180), 2, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(frame);
}

// ---- FineAdjustWindow -----------------------------------------------------------------------

FineAdjustWindow::FineAdjustWindow(QWidget* parent, PathStrokeRenderer* renderer)
    : QFrame(parent)
{
    setFrameStyle(QFrame::Box | QFrame::Raised);
    setAttribute(Qt::WA_OpaquePaintEvent);
    resize(210, 55);
    setStyleSheet(
        dj::audio::lightThemed(QStringLiteral("background-color:#595959;") + dj::audio::effectsWidgetStyleSheet()));
    const QString spinSheet = dj::audio::lightThemed(QStringLiteral(
        "background-color:#595959; up-arrow: {image: url(:/browser/scroll_top_arrow.svg); width: 7px; height: 7px;}"
        "down-arrow:vertical {image: url(:/browser/scroll_bottom_arrow.svg); width: 7px; height: 7px;}"));
    auto makeSpin = [&](int y, const QString& text) {
        auto* label = new QLabel(text, this);
        label->setGeometry(5, y, 80, 20);
        auto* spin = new QDoubleSpinBox(this);
        spin->setDecimals(6);
        spin->setAlignment(Qt::AlignRight);
        spin->setGeometry(85, y, 120, 20);
        spin->setStyleSheet(spinSheet);
        label->setBuddy(spin);
        connect(spin, &QDoubleSpinBox::valueChanged, this, &FineAdjustWindow::valueChanged);
        return spin;
    };
    m_position = makeSpin(5, QStringLiteral("position(%):"));
    m_value = makeSpin(30, QStringLiteral("value:"));
    connect(this, &FineAdjustWindow::sendNewValues, renderer, &PathStrokeRenderer::getAdjustedValues);
    hide();
    // Listens to the whole application, because the press that should close this window lands on
    // some other widget.
    qApp->installEventFilter(this);
}

FineAdjustWindow::~FineAdjustWindow()
{
    // The application object may already be gone when this runs at shutdown.
    if (qApp)
        qApp->removeEventFilter(this);
}

// Loads one point into the two fields and shows the window. Positions come in as fractions and are
// shown in percent, so 0.25 appears as 25. The value's limits may come in reversed and are ordered
// for the spin box.
void FineAdjustWindow::showPopUp(int point, double x, double y, double positionMin, double positionMax, double minimum,
    double maximum, bool fixedPosition)
{
    m_active = point;
    // Setting a range or a value makes the spin boxes signal. Without this guard the renderer
    // would get the new point's index together with a number left from the point before.
    m_filling = true;
    // A range of a single number keeps an end point where it is while its value can still be
    // edited.
    if (fixedPosition)
        m_position->setRange(x * 100.0, x * 100.0);
    else
        m_position->setRange(positionMin * 100.0, positionMax * 100.0);
    m_position->setSingleStep(positionMax / 100.0);
    m_value->setRange(std::min(minimum, maximum), std::max(minimum, maximum));
    // A span's hundredth, whatever its sign; a zero span keeps the previous step.
    const double step = std::abs(maximum - minimum) / 100.0;
    if (step > 0.0)
        m_value->setSingleStep(step);
    m_position->setValue(x * 100.0);
    m_value->setValue(y);
    m_filling = false;
    // Sends the complete pair once, now that both fields belong to the same point. The argument is
    // not used.
    valueChanged(0.0);
    show();
}

void FineAdjustWindow::valueChanged(double)
{
    if (m_filling)
        return;
    emit sendNewValues(m_active, m_position->value() / 100.0, m_value->value());
}

// Hides the window on a press outside it, on Return, Enter or Escape, and when a window loses
// activation. The press itself is passed on, so the same click can still pick another point.
bool FineAdjustWindow::eventFilter(QObject* watched, QEvent* event)
{
    // Input reaches the native window object before the widget; acting on the widget's event alone
    // avoids handling it twice.
    if (qobject_cast<QWindow*>(watched) || !isVisible())
        return false;
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        const auto* press = static_cast<QMouseEvent*>(event);
        if (!QRect(mapToGlobal(QPoint(0, 0)), size()).contains(press->globalPosition().toPoint()))
            hide();
        return false;
    }
    case QEvent::WindowDeactivate:
        hide();
        return false;
    case QEvent::KeyPress: {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Escape) {
            hide();
            // The key is swallowed here, because the dialog behind would otherwise take Escape or
            // Return as its own and could close.
            return true;
        }
        return false;
    }
    default:
        return false;
    }
}

// ---- PathStrokeRenderer ---------------------------------------------------------------------

PathStrokeRenderer::PathStrokeRenderer(QWidget* parent, QList<QPointF> points, float minimum, float maximum)
    : ArthurFrame(parent)
    , m_min(std::isfinite(minimum) ? minimum : 0.0f)
    , m_max(std::isfinite(maximum) ? maximum : m_min)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    setAttribute(Qt::WA_AcceptTouchEvents);
    QList<QPointF> curve = dj::audio::ZPFilterBase::sanitizedCurve(points);
    // The code that moves an inner point reads both its neighbours, so the curve needs at least
    // its two ends.
    if (curve.size() < 2)
        curve = {QPointF(0.0, 0.0), QPointF(1.0, 1.0)};
    m_values = bringYValueToInterval(curve, 0.0, 1.0, m_min, m_max);
    m_fine = new FineAdjustWindow(this, this);
}

// Maps y linearly from the interval a to b onto c to d and leaves x alone. From 0..1 to 20..60 a y
// of 0.25 becomes 30, and with the intervals swapped 30 becomes 0.25 again. Either interval may
// run backwards; if the source has zero width, y becomes c, which avoids a division by zero.
QList<QPointF> PathStrokeRenderer::bringYValueToInterval(
    const QList<QPointF>& points, double a, double b, double c, double d)
{
    QList<QPointF> out;
    out.reserve(points.size());
    for (const QPointF& p : points)
        out.append(QPointF(p.x(), a == b ? c : (p.y() - a) / (b - a) * (d - c) + c));
    return out;
}

// Pixel y grows downwards, so the value is subtracted from the bottom edge. With h at 200 and a
// span of 0 to 100 the scale is 0.5, and a value of 25 lies 150 pixels below the top margin.
QPointF PathStrokeRenderer::valueToGrafic(const QPointF& value) const
{
    const double w = width() - 2 * kMargin;
    const double h = height() - 2 * kMargin;
    const double px = value.x() * w + kMargin;
    // A span of zero width has no vertical scale: its points sit at mid height.
    if (m_max == m_min)
        return QPointF(px, kMargin + h / 2.0);
    const double scale = (double(m_max) - m_min) / h;
    return QPointF(px, kMargin + h - (value.y() - m_min) / scale);
}

// Inverse of valueToGrafic. A widget no larger than its margins gives x 0 and the minimum instead
// of a division by zero; with a span of zero width the scale is 0 and y is the minimum as well.
QPointF PathStrokeRenderer::graficToValue(const QPointF& pixel) const
{
    const double w = width() - 2 * kMargin;
    const double h = height() - 2 * kMargin;
    const double x = w > 0 ? (pixel.x() - kMargin) / w : 0.0;
    const double scale = h > 0 ? (double(m_max) - m_min) / h : 0.0;
    return QPointF(x, (h - pixel.y() + kMargin) * scale + m_min);
}

// Rounds to whole pixels first, then holds the point inside the field, so a drag beyond the edge
// leaves it on the border.
QPointF PathStrokeRenderer::clampedValueAt(const QPointF& pixel) const
{
    const QPointF rounded(std::round(pixel.x()), std::round(pixel.y()));
    const QPointF v = graficToValue(rounded);
    return QPointF(std::clamp(v.x(), 0.0, 1.0), std::clamp(v.y(), spanLow(), spanHigh()));
}

// Refills the pixel copy from the values. Hit tests and drawing use one index for both lists, so
// this has to follow each change of m_values.
void PathStrokeRenderer::initializePoints()
{
    m_pixels.clear();
    for (const QPointF& p : std::as_const(m_values))
        m_pixels.append(valueToGrafic(p));
}

// Compares x exactly and skips the point at index, which would otherwise match itself. An index of
// -1 skips none, as a new point needs.
bool PathStrokeRenderer::alreadyContainsXValue(int index, const QPointF& point) const
{
    for (int i = 0; i < m_values.size(); ++i) {
        if (i != index && m_values[i].x() == point.x())
            return true;
    }
    return false;
}

void PathStrokeRenderer::insertPointFroomCoord(const QPoint& position)
{
    const QPointF v = clampedValueAt(position);
    if (alreadyContainsXValue(-1, v))
        return;
    // Goes past the points at or left of the new one to keep the order by x: among 0, 0.5 and 1, a
    // point at 0.3 is inserted at index 1.
    int at = 0;
    while (at < m_values.size() && m_values[at].x() <= v.x())
        ++at;
    m_values.insert(at, v);
    initializePoints();
    update();
}

// Moves one point and returns the index it has afterwards, which a caller must go on with. An end
// point changes its y alone. A move onto another point's x is refused whole, so y stays as it was
// too.
int PathStrokeRenderer::movePoint(int index, QPointF value)
{
    if (index < 0 || index >= m_values.size())
        return index;
    const bool end = index == 0 || index == m_values.size() - 1;
    if (end) {
        m_values[index].setY(value.y());
    } else {
        if (alreadyContainsXValue(index, value))
            return index;
        // The order breaks only when the point passes a neighbour. With x at 0, 0.3, 0.6 and 1,
        // moving index 1 to 0.8 sorts the list again and returns 2.
        const bool passed = value.x() < m_values[index - 1].x() || value.x() > m_values[index + 1].x();
        m_values[index] = value;
        if (passed) {
            // The moved point is told apart by its identity, not its value: it may equal no other.
            const QPointF moved = value;
            sortByX(m_values);
            index = int(m_values.indexOf(moved));
        }
    }
    initializePoints();
    update();
    return index;
}

// Applies what was typed in the fine adjust window, by the same rules as movePoint: end points
// keep their x, and an x already taken is refused.
void PathStrokeRenderer::getAdjustedValues(int selectedPoint, double x, double y)
{
    if (selectedPoint < 0 || selectedPoint >= m_values.size())
        return;
    if (alreadyContainsXValue(selectedPoint, QPointF(x, y)))
        return;
    const bool end = selectedPoint == 0 || selectedPoint == m_values.size() - 1;
    // A span of zero width has one value: a typed value cannot leave it.
    const double newY = m_max == m_min ? double(m_min) : y;
    int index = selectedPoint;
    if (end) {
        m_values[index].setY(newY);
    } else {
        const bool passed = x < m_values[index - 1].x() || x > m_values[index + 1].x();
        m_values[index] = QPointF(x, newY);
        if (passed) {
            const QPointF moved = m_values[index];
            sortByX(m_values);
            index = int(m_values.indexOf(moved));
        }
    }
    // The point may have a new index after sorting; the window has to know it, or the next edit
    // would change a different point.
    m_fine->setActivePoint(index);
    initializePoints();
    update();
}

// Returns the index of the closest point strictly nearer than reach, or -1 if there is none.
// Points in excluded are passed over, and of two equally near points the first one wins.
int PathStrokeRenderer::nearestPoint(const QPointF& position, double reach, const QList<int>& excluded) const
{
    int best = -1;
    double bestDistance = reach;
    for (int i = 0; i < m_pixels.size(); ++i) {
        if (excluded.contains(i))
            continue;
        const QPointF d = m_pixels[i] - position;
        const double distance = std::hypot(d.x(), d.y());
        if (distance < bestDistance) {
            bestDistance = distance;
            best = i;
        }
    }
    return best;
}

void PathStrokeRenderer::mousePressEvent(QMouseEvent* event)
{
    // While fingers hold points, mouse events are ignored, so that one gesture is not applied
    // twice.
    if (!m_fingers.isEmpty())
        return;
    if (m_pixels.isEmpty())
        initializePoints();
    m_moved = false;
    m_pressPosition = event->position().toPoint();
    // Remembers the point under the press, or -1 for the empty field; move and release decide what
    // becomes of it.
    m_active = nearestPoint(event->position(), 1.5 * kPointSize, {});
}

void PathStrokeRenderer::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_fingers.isEmpty())
        return;
    const QPoint at = event->position().toPoint();
    // Up to kPointSize of travel, counted as horizontal plus vertical distance, the gesture still
    // counts as a click. Once past that it stays a drag, even if the pointer comes back.
    if (!m_moved && (at - m_pressPosition).manhattanLength() > kPointSize)
        m_moved = true;
    if (!m_moved || m_active < 0)
        return;
    // The returned index is kept, because a drag past a neighbour changes the point's place in the
    // list.
    m_active = movePoint(m_active, clampedValueAt(event->position()));
}

// Acts on clicks, as a drag has already been applied while moving. A left click on the empty field
// adds a point, and one on a point opens the fine adjust window. A right click removes an inner
// point; the two ends stay, so the curve does not fall below two points.
void PathStrokeRenderer::mouseReleaseEvent(QMouseEvent* event)
{
    if (!m_fingers.isEmpty())
        return;
    if (!m_moved) {
        if (event->button() == Qt::LeftButton) {
            if (m_active < 0) {
                insertPointFroomCoord(event->position().toPoint());
            } else {
                const QPointF p = m_values[m_active];
                const bool end = m_active == 0 || m_active == m_values.size() - 1;
                m_fine->move(kMargin, kMargin);
                m_fine->showPopUp(m_active, p.x(), p.y(), 0.0, 1.0, m_min, m_max, end);
                m_fine->raise();
            }
        } else if (event->button() == Qt::RightButton && m_active > 0 && m_active < m_values.size() - 1) {
            m_values.removeAt(m_active);
            initializePoints();
            update();
        }
    }
    m_active = -1;
}

// Lets several fingers drag points at once. m_fingers maps a touch id to the index of the point it
// holds, and those indices have to follow each sort of the list.
bool PathStrokeRenderer::event(QEvent* event)
{
    switch (event->type()) {
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd: {
        auto* touch = static_cast<QTouchEvent*>(event);
        if (m_pixels.isEmpty())
            initializePoints();
        for (const QEventPoint& tp : touch->points()) {
            const int id = tp.id();
            switch (tp.state()) {
            case QEventPoint::Pressed: {
                // The reach is eight times that of the mouse, since a finger is less exact. Points
                // already held are left out, so two fingers do not take the same one.
                const int index = nearestPoint(tp.position(), 12.0 * kPointSize, m_fingers.values());
                if (index >= 0)
                    m_fingers.insert(id, index);
                break;
            }
            case QEventPoint::Updated:
            case QEventPoint::Released: {
                const auto it = m_fingers.find(id);
                // This finger came down too far from a free point and holds none.
                if (it == m_fingers.end())
                    break;
                const int before = *it;
                const int after = movePoint(before, clampedValueAt(tp.position()));
                // A re-sort shifts the other fingers' points too.
                if (after != before) {
                    for (auto f = m_fingers.begin(); f != m_fingers.end(); ++f) {
                        if (f.key() == id)
                            continue;
                        // Sorting moves the points in between by one place. If this finger's point
                        // goes from 1 to 3, those held at 2 and 3 become 1 and 2; if it goes from
                        // 3 to 1, those at 1 and 2 become 2 and 3.
                        if (before<after&& * f> before && *f <= after)
                            --*f;
                        else if (after < before && *f >= after && *f < before)
                            ++*f;
                    }
                }
                // The release was applied as a last move above, so the point ends where the finger
                // left it.
                if (tp.state() == QEventPoint::Released)
                    m_fingers.remove(id);
                else
                    *it = after;
                break;
            }
            default:
                break;
            }
        }
        if (event->type() == QEvent::TouchEnd)
            m_fingers.clear();
        const bool held = !m_fingers.isEmpty();
        update();
        // Accepted just while a finger holds a point. Qt can turn a touch that is not accepted
        // into mouse events, so a tap on the empty field can still add a point.
        event->setAccepted(held);
        return true;
    }
    default:
        return ArthurFrame::event(event);
    }
}

void PathStrokeRenderer::resizeEvent(QResizeEvent* event)
{
    // Pixel places depend on the size while the values do not, so the copy is made anew.
    initializePoints();
    ArthurFrame::resizeEvent(event);
}

namespace {

// A wide opaque polyline with bevel joins, drawn as its segments and the joins' wedges: the
// toolkit's stroke of the whole path costs tens of milliseconds for a zigzag of 50 points, the
// pieces well under one.
void drawWideBevelledLine(QPainter& painter, const QList<QPointF>& points, const QColor& colour, qreal width)
{
    painter.save();
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(colour, width, Qt::SolidLine, Qt::FlatCap, Qt::BevelJoin));
    // Flat caps end exactly at the points and leave a wedge open on the outer side of a bend,
    // which the triangles below fill.
    for (qsizetype i = 1; i < points.size(); ++i)
        painter.drawLine(points[i - 1], points[i]);
    // Gives the vector of half the line's width at right angles to a segment: for (0,0) to (10,0)
    // and a width of 5 it is (0, 2.5). Two equal points have no direction and give a null vector
    // instead of a division by zero.
    const auto normal = [width](QPointF from, QPointF to) {
        const QPointF d = to - from;
        const qreal length = std::hypot(d.x(), d.y());
        return length > 0.0 ? QPointF(-d.y(), d.x()) * (width / 2.0 / length) : QPointF();
    };
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour);
    // Runs over the inner points, as the two ends have no join; a line of two points skips the
    // loop.
    for (qsizetype i = 1; i + 1 < points.size(); ++i) {
        const QPointF at = points[i];
        const QPointF in = normal(points[i - 1], at);
        const QPointF out = normal(at, points[i + 1]);
        // One of the two triangles fills the gap and the other lies under the segments. Drawing
        // both saves finding out which way the line bends, and in an opaque colour the overlap
        // does not show.
        const QPointF outer[3] = {at, at + in, at + out};
        const QPointF inner[3] = {at, at - in, at - out};
        painter.drawConvexPolygon(outer, 3);
        painter.drawConvexPolygon(inner, 3);
    }
    painter.restore();
}

} // namespace

namespace {
QColor pointOutline(bool light)
{
    return light ? QColor(205, 155, 135, 200) : QColor(50, 100, 120, 200);
}
} // namespace

// Draws the disc once and returns the cached image until the theme or the device's pixel ratio
// changes.
const QImage& PathStrokeRenderer::pointSprite(const QPainter& painter, bool light)
{
    const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    if (m_sprite.isNull() || m_spriteLight != light || !qFuzzyCompare(m_sprite.devicePixelRatio(), ratio)) {
        const int side = 2 * kPointSize + 2; // the disc and its outline's half width on each side
        // The image has side times ratio pixels but is painted in logical units, so the disc stays
        // sharp on a dense screen without a change to the coordinates below.
        m_sprite = QImage(QSize(side, side) * ratio, QImage::Format_ARGB32_Premultiplied);
        m_sprite.setDevicePixelRatio(ratio);
        m_sprite.fill(Qt::transparent);
        QPainter p(&m_sprite);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(pointOutline(light));
        p.setBrush(light ? QColor(55, 55, 45, 120) : QColor(200, 200, 210, 120));
        p.drawEllipse(QPointF(side / 2.0, side / 2.0), kPointSize, kPointSize);
        m_spriteLight = light;
    }
    return m_sprite;
}

// Draws the wide line first, then the discs with their labels, and the thin line over them.
void PathStrokeRenderer::paint(QPainter* painter)
{
    const bool light = dj::global_settings.isLightTheme();
    if (darkTile() != light)
        updateMode();
    if (m_pixels.isEmpty())
        initializePoints();
    painter->setRenderHint(QPainter::Antialiasing);

    QPainterPath path;
    if (!m_pixels.isEmpty()) {
        path.moveTo(m_pixels.first());
        for (int i = 1; i < m_pixels.size(); ++i)
            path.lineTo(m_pixels[i]);
    }
    drawWideBevelledLine(*painter, m_pixels, light ? QColor(0xff, 0x7f, 0xff) : QColor(0x00, 0x80, 0x00), 5.0);

    const QImage& sprite = pointSprite(*painter, light);
    // Half the sprite's logical size, which centres the disc on its point.
    const QPointF corner(sprite.width() / sprite.devicePixelRatio() / 2.0, sprite.height() / sprite.devicePixelRatio() / 2.0);
    // One cached label per point, by index; a label whose index now has another point is renewed
    // by the comparison below.
    m_labels.resize(std::size_t(m_pixels.size()));
    const qreal lineStep = QFontMetricsF(painter->font()).lineSpacing();
    painter->setPen(pointOutline(light)); // the labels take the discs' outline colour
    for (int i = 0; i < m_pixels.size(); ++i) {
        const QPointF& p = m_pixels[i];
        // Rounded to whole units so that the image is not smeared between pixels.
        painter->drawImage(QPointF(std::round(p.x() - corner.x()), std::round(p.y() - corner.y())), sprite);
        Label& label = m_labels[std::size_t(i)];
        const QPointF& v = m_values[i];
        // The text is laid out again just when the point's value has changed, which spares the
        // work on other repaints.
        if (label.value != v) {
            label.value = v;
            label.lines[0].setText(QString::number(v.y(), 'g', 6));
            label.lines[1].setText(QLatin1Char('@') + QString::number(v.x() * 100.0, 'g', 6) + QLatin1Char('%'));
            for (QStaticText& line : label.lines) {
                line.setTextFormat(Qt::PlainText);
                line.prepare(QTransform(), painter->font());
            }
        }
        // Keeps the label inside the field: at a width of 400 a point at 390 is held at 299, and
        // its text starts at 314. std::max keeps the upper bound from falling below 0 in a small
        // widget, which std::clamp does not allow.
        const int lx = std::clamp(int(p.x()), 0, std::max(0, width() - 101)) + 15;
        const int ly = std::clamp(int(p.y()), 0, std::max(0, height() - 31));
        painter->drawStaticText(QPointF(lx, ly), label.lines[0]);
        painter->drawStaticText(QPointF(lx, ly + lineStep), label.lines[1]);
    }
    // A cosmetic pen of width 0 draws one device pixel, whatever the scale.
    QPen thin(
        light ? QColor(0x3f, 0x3f, 0x3f) : QColor(0xc0, 0xc0, 0xc0), 0, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin);
    thin.setCosmetic(true);
    painter->setPen(thin);
    painter->setBrush(Qt::NoBrush);
    painter->drawPath(path);
}

// ---- IntermediatePointsWidget ---------------------------------------------------------------

IntermediatePointsWidget::IntermediatePointsWidget(
    QWidget* parent, const QList<QPointF>& points, float minimum, float maximum)
    : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Add intermediate points"));
    setStyleSheet(dj::audio::lightThemed(QStringLiteral("QWidget {background-color: #000000;}")));
    auto* layout = new QVBoxLayout(this);
    m_renderer = new PathStrokeRenderer(this, points, minimum, maximum);
    layout->addWidget(m_renderer);
    auto* buttons = new QHBoxLayout();
    const QString buttonSheet = dj::audio::themedButtonStyleSheet();
    auto makeButton = [&](const QString& text) {
        auto* b = new QPushButton(text, this);
        b->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        b->setMinimumSize(200, 25);
        b->setStyleSheet(buttonSheet);
        buttons->addWidget(b, 4);
        return b;
    };
    m_ok = makeButton(QStringLiteral("OK"));
    m_cancel = makeButton(QStringLiteral("Cancel"));
    layout->addLayout(buttons);
    // Connected to pressed and not to clicked, so the buttons act as soon as they go down.
    connect(m_ok, &QPushButton::pressed, this, &IntermediatePointsWidget::okBTn_pressed);
    connect(m_cancel, &QPushButton::pressed, this, &IntermediatePointsWidget::cancelBTn_pressed);
}

IntermediatePointsWidget::~IntermediatePointsWidget() = default;

// Takes the values back from the row's span to 0..1, the form in which the dialog received them.
// With a span of zero width each y becomes 0.
void IntermediatePointsWidget::SendIntermediatepoints()
{
    emit pointsSaved(PathStrokeRenderer::bringYValueToInterval(
        m_renderer->getValuePoints(), m_renderer->getMinValue(), m_renderer->getMaxValue(), 0.0, 1.0));
}

void IntermediatePointsWidget::okBTn_pressed()
{
    // The points are sent before the dialog closes, while the renderer that holds them surely
    // exists.
    SendIntermediatepoints();
    close();
}

// Closes without a signal, so the row keeps the points it had.
void IntermediatePointsWidget::cancelBTn_pressed()
{
    close();
}
