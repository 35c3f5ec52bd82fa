/*
 * Draws a button from bitmaps prepared in advance and turns pointer events into states and
 * signals. Loading keeps the file's bytes, recolours copies of them, fetches the shared rendering
 * and fills eight state slots, each with a standard and a light bitmap. Event handlers only change
 * flags; painting then picks the slot those flags select. A palette change is noticed during
 * painting, which reloads from the kept bytes. With external state the owner, not the press,
 * decides when the button looks set.
 */
#include "view/widgets/SvgButton.h"

#include "core/global_settings.h"

#include <QApplication>
#include <QEvent>
#include <QFile>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <cmath>
#include <map>
#include <tuple>

using dj::global_settings;

namespace {

// Two passes catch the all-lower and all-upper spellings; a mixed-case spelling such as "#60B1d6"
// is left alone.
void replaceColour(QByteArray& bytes, const char* from, const char* to)
{
    bytes.replace(QByteArray(from), QByteArray(to));
    bytes.replace(QByteArray(from).toUpper(), QByteArray(to));
}

// An unreadable file and an empty one give the same empty result, which callers take as "nothing
// read".
QByteArray readWhole(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text) || file.atEnd())
        return {};
    return file.readAll();
}

// What one drawing at one scale renders to: the state elements with their bounds and
// bitmaps in the standard and the light colours.
struct Rendering
{
    bool valid = false;
    QSize viewBox;
    bool hasSelected = false;
    std::array<bool, SvgButton::kStates> present {};
    std::array<QRectF, SvgButton::kStates> rects;
    // Standard bitmaps fill indices 0 to 7 and light ones 8 to 15, so the light image of state 2
    // is at 10.
    std::array<QImage, 2 * SvgButton::kStates> images;
};

// The order must match dj::ButtonStates, because the enum value is the index into this table.
constexpr const char* kStateIds[SvgButton::kStates] = {"normal", "hover", "pressed", "disabled", "selected",
    "selected_hover", "selected_pressed", "selected_disabled"};

Rendering render(const QByteArray& standardBytes, const QByteArray& lightBytes, double imageScale)
{
    Rendering r;
    QSvgRenderer standard(standardBytes);
    r.valid = standard.isValid();
    if (!r.valid)
        return r;
    // Both renderers must hold the same elements: presence and bounds are asked of the standard
    // one only and reused for the light bitmaps.
    QSvgRenderer light(lightBytes);
    r.viewBox = standard.viewBox().size();
    r.hasSelected = standard.elementExists(QStringLiteral("selected"));
    for (int state = 0; state < SvgButton::kStates; ++state) {
        // Without a "selected" element the three states after it are not looked up, even if the
        // drawing has them.
        if (state > dj::BUTTON_SELECTED && !r.hasSelected)
            break;
        const QString id = QString::fromLatin1(kStateIds[state]);
        // The normal state is entered without asking whether it exists, as it is the fallback for
        // missing hover, pressed and disabled states.
        if (state != dj::BUTTON_NORMAL && !standard.elementExists(id))
            continue;
        r.present[size_t(state)] = true;
        r.rects[size_t(state)] = standard.boundsOnElement(id);
        r.images[size_t(state)] = SvgButton::getImage(id, r.rects[size_t(state)], imageScale, standard);
        r.images[size_t(state + SvgButton::kStates)] =
            SvgButton::getImage(id, r.rects[size_t(state)], imageScale, light);
    }
    return r;
}

// Many buttons show the same drawing (every deck has the same transport and pads): each
// drawing is parsed and rendered once per colour set and scale, and the bitmaps are shared.
const Rendering& sharedRendering(const QByteArray& standardBytes, const QByteArray& lightBytes, double imageScale)
{
    using Key = std::tuple<QByteArray, QByteArray, double>;
    // Keys hold the full recoloured bytes, so equal drawings share an entry whatever file they
    // came from. The returned reference is good only until a later call empties the map, so
    // callers must copy what they keep. There is no lock, so calls must not overlap between
    // threads.
    static std::map<Key, Rendering> renderings;
    // Drawings change only with the palette and the display ratio: a bound keeps stale
    // sets from piling up.
    if (renderings.size() > 1024)
        renderings.clear();
    Key key {standardBytes, lightBytes, imageScale};
    auto known = renderings.find(key);
    // Rendering happens only on a miss. The key may be moved here because the rendering reads the
    // function's own parameters, not the key.
    if (known == renderings.end())
        known = renderings.emplace(std::move(key), render(standardBytes, lightBytes, imageScale)).first;
    return known->second;
}

} // namespace

QRectF scaleRect(const QRectF& rect, float factor)
{
    // With factor 0.5 a width of 7 becomes 3 and an x of -3 becomes -1.
    return QRectF(std::trunc(rect.x() * factor), std::trunc(rect.y() * factor), std::trunc(rect.width() * factor),
        std::trunc(rect.height() * factor));
}

// The pixel ratio is read once, here, and used by every later load of this button.
SvgButton::SvgButton(QWidget* parent)
    : QWidget(parent)
    , m_ratio(qApp->devicePixelRatio())
{
    m_lightImages = global_settings.isLightTheme();
}

SvgButton::SvgButton(const QString& path, QWidget* parent, bool immediateRepaint, bool externalState)
    : SvgButton(parent)
{
    load(path, immediateRepaint, externalState, 1.0f, true, false, false);
}

SvgButton::~SvgButton()
{
    // The button owns the menu given to setMenu.
    delete m_menu;
}

// The rewrite is one-way: once "#60b1d6" has become "#00a4ff", the alternate palette no longer
// finds it. It must therefore start from the unmodified bytes each time, which is why load works
// on a copy of m_bytes.
QByteArray SvgButton::applyPalette(QByteArray bytes, bool alternate)
{
    if (alternate) {
        replaceColour(bytes, "#60b1d6", "#5632ed");
        replaceColour(bytes, "#66e2ff", "#6380ff");
        replaceColour(bytes, "#408096", "#374a9e");
    } else {
        replaceColour(bytes, "#60b1d6", "#00a4ff");
    }
    return bytes;
}

void SvgButton::loadSvg(const QString& path, QSvgRenderer* standard, QSvgRenderer* light)
{
    QByteArray bytes = readWhole(path);
    // If nothing could be read, both renderers get the path itself, and the light one then holds
    // unconverted colours.
    if (bytes.isEmpty()) {
        standard->load(path);
        light->load(path);
        return;
    }
    standard->load(bytes);
    // This changes the bytes in place, so the standard renderer has to be loaded first.
    global_settings.convertHexColorsToLightTheme(bytes);
    light->load(bytes);
}

QImage SvgButton::getImage(const QString& id, const QRectF& bounds, double scale, QSvgRenderer& renderer)
{
    const QSizeF size = bounds.size() * scale;
    // The pixel size is truncated: 20.5 units at scale 1.5 make 30.75 and so 30 pixels. Empty
    // bounds give a null image, which is returned before a painter is opened on it.
    QImage image(int(size.width()), int(size.height()), QImage::Format_ARGB32);
    // A new QImage has undefined contents, so it must be cleared before drawing.
    image.fill(Qt::transparent);
    if (image.isNull())
        return image;
    QPainter painter(&image);
    if (id.isEmpty())
        renderer.render(&painter, QRectF(QPointF(0, 0), size));
    else
        renderer.render(&painter, id, QRectF(QPointF(0, 0), size));
    return image;
}

// Name, bounds and both colour sets move together; copying only some would draw one state's bitmap
// in another's rectangle.
void SvgButton::copySlot(int to, int from)
{
    m_names[size_t(to)] = m_names[size_t(from)];
    m_rects[size_t(to)] = m_rects[size_t(from)];
    m_images[size_t(to)] = m_images[size_t(from)];
    m_images[size_t(to + kStates)] = m_images[size_t(from + kStates)];
}

void SvgButton::load(const QString& path, bool immediateRepaint, bool externalState, float scale, bool handCursor,
    bool boxed, bool keepColours)
{
    // A path, or a button that has no bytes yet, means a fresh load that resets flags and
    // interaction state. An empty path on a loaded button only renders the kept bytes again,
    // leaving checked, hovered and pressed as they are.
    const bool fresh = !path.isEmpty() || m_bytes.isEmpty();
    if (fresh) {
        m_borders = true;
        m_immediateRepaint = immediateRepaint;
        m_externalState = externalState;
        m_boxed = boxed;
        m_keepColours = keepColours;
        m_scale = scale;
        m_checkable = m_checked = m_dirty = m_hovered = m_pressed = false;
        if (!path.isEmpty()) {
            const QByteArray bytes = readWhole(path);
            // A failed read keeps the previous bytes, so the earlier drawing is rendered again.
            if (!bytes.isEmpty())
                m_bytes = bytes;
        }
    }

    const QByteArray copy = applyPalette(m_bytes, m_alternateApplied);
    m_accent = QString::fromLatin1(m_alternateApplied ? "#5632ed" : "#00a4ff");
    QByteArray lightCopy = copy;
    if (!keepColours)
        global_settings.convertHexColorsToLightTheme(lightCopy);
    // Bitmaps are made at ratio times scale, while the rectangles below are scaled by the scale
    // alone. At ratio 2 and scale 1.5 a 10-unit icon gets a 30-pixel bitmap drawn into 15 logical
    // units.
    const Rendering& drawn = sharedRendering(copy, lightCopy, m_ratio * scale);
    m_valid = drawn.valid;
    m_viewBox = drawn.viewBox;
    if (!m_valid)
        return;

    const bool hasSelected = drawn.hasSelected;
    for (int state = 0; state < kStates; ++state) {
        if (state > dj::BUTTON_SELECTED && !hasSelected)
            break;
        if (drawn.present[size_t(state)]) {
            m_names[size_t(state)] = QString::fromLatin1(kStateIds[state]);
            m_rects[size_t(state)] = drawn.rects[size_t(state)];
            m_images[size_t(state)] = drawn.images[size_t(state)];
            m_images[size_t(state + kStates)] = drawn.images[size_t(state + kStates)];
        } else if (state != dj::BUTTON_SELECTED) {
            // Missing states 1 to 3 borrow normal and missing states 5 to 7 borrow selected.
            // Ascending order matters, since slots 0 and 4 must be filled before they are copied.
            copySlot(state, state < dj::BUTTON_SELECTED ? dj::BUTTON_NORMAL : dj::BUTTON_SELECTED);
        }
    }
    if (fresh) {
        m_checkable = hasSelected;
        m_dirty = true;
    }
    // A button with a caption uses the standard bitmaps in both themes. Only a caption set before
    // the load has this effect.
    if (!m_text.isEmpty())
        for (int state = 0; state < kStates; ++state)
            m_images[size_t(state + kStates)] = m_images[size_t(state)];
    for (QRectF& rect : m_rects)
        rect = scaleRect(rect, scale);
    updateIfNeeded();

    // The rectangles were just rebuilt from the drawing, so a reload has to apply the accumulated
    // translation again.
    if (!fresh) {
        if (std::abs(m_translation.x()) > 1e-12 || std::abs(m_translation.y()) > 1e-12)
            for (QRectF& rect : m_rects)
                rect.translate(m_translation);
        return;
    }
    m_keptCursor = cursor();
    if (handCursor)
        m_keptCursor.setShape(Qt::PointingHandCursor);
    // Only an unboxed button with external state takes its size from the drawing; the others keep
    // the size their owner or layout gives them.
    if (m_externalState && !m_boxed) {
        const QRectF& normal = m_rects[dj::BUTTON_NORMAL];
        setFixedSize(int(std::round(normal.width())), int(std::round(normal.height())));
    }
}

QRectF SvgButton::getGraphicBounds(dj::ButtonStates state) const
{
    return state >= 0 && state < kStates ? m_rects[size_t(state)] : QRectF();
}

QSize SvgButton::getVectorGraphicBounds() const
{
    return m_valid ? m_viewBox : QSize(-1, -1);
}

void SvgButton::translate(const QPointF& offset)
{
    // The sum is kept besides moving the rectangles, so that a palette reload can restore the
    // position.
    m_translation += offset;
    for (QRectF& rect : m_rects)
        rect.translate(offset);
}

void SvgButton::setState()
{
    if (!m_externalState)
        return;
    m_stateSet = true;
    // A set button is painted from the pressed slot, so that slot is overwritten with the look
    // wanted: selected for a checkable drawing, hover otherwise. resetState puts normal there.
    copySlot(dj::BUTTON_PRESSED, m_checkable ? dj::BUTTON_SELECTED : dj::BUTTON_HOVER);
    updateIfNeeded();
}

void SvgButton::resetState()
{
    if (!m_externalState)
        return;
    // Always cleared, wherever the pointer is: a reset choice must lose its accent fill.
    m_stateSet = false;
    copySlot(dj::BUTTON_PRESSED, dj::BUTTON_NORMAL);
    updateIfNeeded();
}

// Only stores the values; the caller has to trigger the repaint.
void SvgButton::setText(const QString& text, const bool& iconLeft)
{
    m_text = text;
    m_iconLeft = iconLeft;
}

void SvgButton::displayBorders(bool on)
{
    m_borders = on;
}

void SvgButton::setSignals()
{
    m_signals = true;
}

void SvgButton::setMenu(QMenu* menu)
{
    // Setting the same menu again must not delete it. A different one, or null, destroys the old
    // menu.
    if (menu != m_menu)
        delete m_menu;
    m_menu = menu;
}

void SvgButton::showMenu()
{
    // exec blocks in its own event loop until the menu closes; it opens at the button's bottom
    // right corner.
    if (m_menu)
        m_menu->exec(mapToGlobal(QPoint(width() - 1, height() - 1)));
}

// The bitmaps follow the theme only after this call, and it does not repaint by itself.
void SvgButton::updateMode()
{
    m_lightImages = global_settings.isLightTheme();
}

void SvgButton::updateIfNeeded()
{
    // A reload made while painting is drawn by the paint in progress.
    if (m_immediateRepaint && !m_painting)
        repaint();
    else
        m_dirty = true;
}

void SvgButton::repaint_if_needed()
{
    if (m_dirty) {
        repaint();
        // Cleared after painting, because a palette reload inside the paint marks the button dirty
        // again.
        m_dirty = false;
    }
}

// Disabled outranks pressed, and pressed outranks hover. A checked, enabled button under the
// pointer gives state 5; disabling it gives 7.
dj::ButtonStates SvgButton::currentState() const
{
    if (m_checked) {
        if (!isEnabled())
            return dj::BUTTON_SELECTED_DISABLED;
        if (m_pressed)
            return dj::BUTTON_SELECTED_PRESSED;
        return m_hovered ? dj::BUTTON_SELECTED_HOVER : dj::BUTTON_SELECTED;
    }
    if (!isEnabled())
        return dj::BUTTON_DISABLED;
    // An external button that is set stays in the pressed slot even while hovered.
    if (m_pressed || (m_externalState && m_stateSet))
        return dj::BUTTON_PRESSED;
    return m_hovered ? dj::BUTTON_HOVER : dj::BUTTON_NORMAL;
}

bool SvgButton::event(QEvent* event)
{
    if (m_immediateRepaint && event->type() == QEvent::WindowActivate)
        repaint();
    return QWidget::event(event);
}

void SvgButton::mousePressEvent(QMouseEvent* event)
{
    // With external state the press leaves the look alone, and the owner reacts through the
    // signals.
    if (!m_externalState) {
        m_pressed = true;
        updateIfNeeded();
    }
    event->accept();
    if (m_signals)
        emit pressedSvg(event);
}

void SvgButton::mouseReleaseEvent(QMouseEvent* event)
{
    // A press dragged off the button has already lost its flag in mouseMoveEvent, so releasing
    // outside is no click. External buttons accept every release.
    if (!m_pressed && !m_externalState)
        return;
    m_pressed = false;
    // Tracking delivers moves without a held button, so hover stays correct until leaveEvent turns
    // it off.
    setMouseTracking(true);
    if (!m_checkable || m_externalState) {
        updateIfNeeded();
        emit clicked();
    } else {
        m_checked = !m_checked;
        // The flag is flipped before the signal, so receivers already read the new value. A toggle
        // emits toggled instead of clicked; clickedSvg follows in both cases.
        emit toggled(m_checked);
        m_dirty = true;
        updateIfNeeded();
    }
    event->accept();
    emit clickedSvg(event);
}

void SvgButton::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (m_signals)
        emit doubleClicked(event);
    // The base class forwards a double click to mousePressEvent, so the second click of a quick
    // pair presses the button too.
    QWidget::mouseDoubleClickEvent(event);
}

void SvgButton::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint p = event->position().toPoint();
    const bool inside = rect().contains(p);
    // While a button is held Qt sends no leave event, so crossing the edge is detected here.
    // Dragging out drops hover and press; dragging back in restores both.
    if (m_hovered && !inside) {
        m_hovered = m_pressed = false;
        updateIfNeeded();
    } else if (!m_hovered && inside) {
        m_hovered = m_pressed = true;
        emit hoveredSvg();
        updateIfNeeded();
    }
    QWidget::mouseMoveEvent(event);
}

void SvgButton::enterEvent(QEnterEvent* event)
{
    setCursor(Qt::ArrowCursor);
    m_hovered = true;
    emit hoveredSvg();
    // The cursor kept by load, including the pointing hand, is used only with external state;
    // other buttons show the arrow.
    if (m_externalState)
        setCursor(m_keptCursor);
    updateIfNeeded();
    QWidget::enterEvent(event);
}

void SvgButton::leaveEvent(QEvent* event)
{
    m_hovered = m_pressed = false;
    emit leftSvg();
    if (m_externalState)
        unsetCursor();
    updateIfNeeded();
    setMouseTracking(false);
    QWidget::leaveEvent(event);
}

void SvgButton::paintEvent(QPaintEvent*)
{
    const bool valid = m_valid;
    if (!valid && !m_boxed)
        return;
    if (m_alternateApplied != global_settings.isAlternatePalette()) {
        m_alternateApplied = global_settings.isAlternatePalette();
        // The flag stops the reload from calling repaint inside a paint event, which would
        // recurse. The empty path makes load reuse the kept bytes.
        m_painting = true;
        load(QString(), m_immediateRepaint, m_externalState, m_scale, false, m_boxed, m_keepColours);
        m_painting = false;
    }
    QPainter painter(this);
    const int w = width();
    const int h = height();
    if (m_boxed) {
        const bool l = m_lightImages;
        QColor fill;
        // The first match wins: no borders hides all interaction colours, and the accent of a set
        // button hides press and hover.
        if (!m_borders)
            fill = QColor(l ? "#e3e3e3" : "#1c1c1c");
        else if (m_externalState && m_stateSet)
            fill = QColor(m_accent);
        else if (m_pressed)
            fill = QColor(l ? "#ebebeb" : "#141414");
        else if (m_hovered && isEnabled())
            fill = QColor(l ? "#d4d4d4" : "#2B2B2B");
        else if (valid || !m_text.isEmpty())
            fill = QColor(l ? "#e6e6e6" : "#191919");
        else
            fill = QColor(l ? "#fdfdfd" : "#020202");
        painter.fillRect(rect(), fill);
    }
    QFont font(QStringLiteral("Roboto Bold"));
    font.setPixelSize(11);
    int bitmapWidth = 0;
    if (valid) {
        const int state = currentState();
        const QImage& image = m_images[size_t(state + (m_lightImages ? kStates : 0))];
        const QRectF& r = m_rects[size_t(state)];
        bitmapWidth = image.width();
        if (!m_boxed) {
            painter.drawImage(r, image);
        } else {
            painter.setPen(m_lightImages ? Qt::white : Qt::black);
            const double top = (h - 1) / 2 - r.height() / 2;
            double left = (w - 1) / 2 - r.width() / 2;
            if (!m_text.isEmpty()) {
                // Icon and caption are centred as a pair. With a = 40, a 16-wide icon and a
                // 16-pixel bitmap, k is (40 + 16 - 8 + 1) / 2 = 24. At w = 101 a left icon is
                // centred at 50 - 24 = 26 and starts at 18.
                const int a = QFontMetrics(font).horizontalAdvance(m_text + QLatin1Char(' '));
                const int k = (a + int(r.width()) - bitmapWidth / 2 + 1) / 2;
                left = (m_iconLeft ? ((w - 1) / 2 - k) : ((w - 1) / 2 + k)) - r.width() / 2;
            }
            painter.drawImage(QRectF(QPointF(left, top), r.size()), image);
            if (m_borders)
                painter.drawRect(0, 0, w - 2, h - 2);
        }
    } else if (m_boxed) {
        // A box without a valid drawing gets its outline whatever displayBorders was told.
        painter.setPen(m_lightImages ? Qt::white : Qt::black);
        painter.drawRect(0, 0, w - 2, h - 2);
    }
    if (!m_text.isEmpty()) {
        QColor colour("#b3b3b3");
        if (global_settings.isLightTheme())
            global_settings.convertColorToLightTheme(colour);
        painter.setPen(colour);
        painter.setFont(font);
        QRect textRect = rect();
        // The caption gives way to the icon by a quarter of the bitmap width, 4 for a 16-pixel
        // bitmap, away from the icon's side.
        if (m_boxed && valid)
            textRect.translate(m_iconLeft ? bitmapWidth / 4 : -bitmapWidth / 4, 0);
        painter.drawText(textRect, Qt::AlignCenter, m_text);
    }
}
