/*
 * Turns pointer, touch and wheel input on a slider, knob or two-thumb range into actions for the
 * hub, and paints the position the engine reports back. Input runs through handleClick and
 * update_value, which compute a new m_value, to receive_value_changed, which fills the action
 * record of the current button and emits it. Engine messages come in through
 * received_audio_property_changed and end in handle_audio_prop, which sets m_displayValue with
 * emission held back. Painting reads m_displayValue rather than m_value, and changes set
 * m_repaintNeeded, which the hub's vsync signal turns into an update.
 */
#include "view/skin/slider_view.h"

#include "core/ConstantsTables.h"
#include "core/global_settings.h"
#include "view/skin/GUIView.h"
#include "view/skin/SkinImages.h"
#include "view/skin/SkinLog.h"
#include "view/skin/SkinServices.h"
#include "view/skin/VariantValue.h"

#include <QApplication>
#include <QCursor>
#include <QFile>
#include <QMouseEvent>
#include <QPainter>
#include <QSvgRenderer>
#include <QTouchEvent>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

namespace dj::view {

namespace {

using A = UIActionEnum;

// The image with every pixel's alpha replaced (set) or divided.
QImage sliderAlphaCopy(const QImage& image, int alpha, bool divide)
{
    // A null image goes back as it came, so a look without a picture stays without one.
    if (image.isNull())
        return image;
    // Straight alpha is needed while alpha changes, since premultiplied colours would have to be
    // rescaled with it. Dividing by 3 turns an alpha of 255 into 85. In divide mode the alpha
    // argument must not be zero.
    QImage copy = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < copy.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(copy.scanLine(y));
        for (int x = 0; x < copy.width(); ++x)
            line[x] = qRgba(qRed(line[x]), qGreen(line[x]), qBlue(line[x]), divide ? qAlpha(line[x]) / alpha : alpha);
    }
    return copy.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

QByteArray recolouredForPalette(QByteArray bytes)
{
    // Replaces the lower-case and the fully upper-case spelling of a colour. toUpper leaves the
    // hash sign and the digits alone, so "#60b1d6" is also found as "#60B1D6".
    const auto swap = [&bytes](const char* from, const char* to) {
        bytes.replace(from, to);
        bytes.replace(QByteArray(from).toUpper(), to);
    };
    if (global_settings.isAlternatePalette()) {
        swap("#60b1d6", "#5632ed");
        swap("#66e2ff", "#6380ff");
        swap("#408096", "#374a9e");
    } else {
        swap("#60b1d6", "#00a4ff");
    }
    return bytes;
}

// Relies on the enum keeping the actions from set_effect_param1 to set_limits_param2 in one
// unbroken run. An unrelated action inserted between them would be treated as an effect parameter.
bool isEffectParamAction(A action)
{
    return int(action) >= int(A::set_effect_param1) && int(action) <= int(A::set_limits_param2);
}

} // namespace

slider_view::slider_view(QWidget* parent, const QString& descriptor)
    : DJWidget(parent)
{
    setAttribute(Qt::WA_AcceptTouchEvents, false);
    // Field positions are fixed: 0 and 1 are images (or frame base and count), 2 sensitivity, 3
    // direction, 4 action, 5 channel, 6 idle value, 7 encoder flag, 8 shape, 9 to 11 values per
    // gesture. Reading through value(n) gives an empty string for a field the descriptor leaves
    // out.
    const QStringList fields = descriptor.split(QLatin1Char(';'), Qt::KeepEmptyParts);
    const auto field = [&fields](int n) { return fields.value(n); };

    const VisualShapeEnum shape = visualShapeByName(field(8));
    if (shape != VisualShapeEnum::none)
        m_shape = shape;
    else if (!field(8).isEmpty())
        qCWarning(lcSkin) << "unknown slider shape" << field(8);
    const VisualDirectionEnum direction = visualDirectionByName(field(3));
    if (direction != VisualDirectionEnum::none)
        m_direction = direction;

    // The shape has to be known by now, because it decides whether field 1 is a frame count or a
    // thumb image. A round slider without a readable count stops here, before its action records
    // are filled and its settings signals are connected.
    if (m_shape == VisualShapeEnum::round) {
        bool ok = false;
        const int count = field(1).toInt(&ok, 10);
        if (!ok) {
            qCWarning(lcSkin) << "round slider without a frame count:" << descriptor;
            return;
        }
        loadFrames(field(0), count);
    } else if (m_shape != VisualShapeEnum::circle) {
        loadImages(m_track, field(0), false);
        loadImages(m_thumb, field(1), true);
        m_thumbRect = QRect(QPoint(0, 0), m_thumbSize);
    }
    m_repaintNeeded = true;

    bool ok = false;
    const double sensitivity = field(2).toDouble(&ok);
    // Sensitivity is a percentage added to 100: 50 gives a factor of 1.5, and -50 gives 0.5. A
    // larger factor lengthens the drag needed for the full range. Unreadable text means 1.0, and
    // so does a result of zero or less, which is caught further down.
    m_dragFactor = ok ? float((sensitivity + 100.0) / 100.0) : 1.0f;

    const int channel = get_channel_id_by_name(field(5));
    const A action = get_action_id_by_name(field(4));
    const control_value idle = get_value_by_string_value(field(6));
    m_records[DefaultRecord] = {action, channel, idle};
    const std::array<int, 3> valueFields {9, 10, 11};
    // Records 1 to 3 share the action and channel but may carry their own value; an empty field
    // falls back to the idle value.
    for (int r = 1; r <= 3; ++r) {
        const QString text = field(valueFields[size_t(r - 1)]);
        m_records[size_t(r)] = {action, channel, text.isEmpty() ? idle : get_value_by_string_value(text)};
    }
    // The starting reference is the idle number, so that the first comparison in
    // receive_value_changed has something to measure from.
    m_reference = int(idle.number);
    const int encoder = field(7).toInt(&ok, 10);
    m_encoder = ok && encoder != 0;
    if (!(m_dragFactor > 0.0f))
        m_dragFactor = 1.0f;
    m_inverted = isInvertedDirection(m_direction);
    // For these actions the idle number moves into extra, because number is overwritten with the
    // slider's position as soon as it changes. For effect parameters, extra is later read back as
    // the effect slot.
    if (action == A::sample_volume || isEffectParamAction(action)) {
        for (ActionRecord& record : m_records)
            record.value.extra = double(record.value.number);
    }
    setMouseTracking(true);
    connect(&global_settings, &app_settings::settings_changed, this, &slider_view::app_settings_changed);
    connect(&global_settings, &app_settings::mapping_mode_changed, this, &slider_view::received_mapping_mode_changed);
    // The service is an optional callback, so it is tested before the call; without it the slider
    // counts as not mappable.
    m_mappable = SkinServices::instance().isMappable && SkinServices::instance().isMappable(action);
    m_accent = accentInForce();
    m_light = global_settings.isLightTheme();
    m_configured = true;
}

slider_view::~slider_view() = default;

// Prefers an SVG of the given name and falls back to PNG files. An empty name leaves the images
// null, and the painting code skips null images.
void slider_view::loadImages(Images& images, const QString& name, bool thumb)
{
    images.base = name;
    if (name.isEmpty())
        return;
    const QString svgPath = QString::fromLatin1(kSvgRoot) + name + QStringLiteral(".svg");
    if (QFile::exists(svgPath)) {
        // Both renderers must exist before load runs, since it returns without rendering when
        // either pointer is null.
        images.svg = std::make_shared<QSvgRenderer>();
        images.svgLight = std::make_shared<QSvgRenderer>();
        load(svgPath, thumb);
        return;
    }
    const QString base = QString::fromLatin1(kImageRoot) + name;
    const auto raster = [&base](const char* suffix) {
        return QImage(base + QLatin1String(suffix)).convertToFormat(QImage::Format_ARGB32_Premultiplied);
    };
    if (!thumb) {
        images.dark[Normal] = raster("_normal.png");
        images.dark[Selected] = raster("_selected.png");
    } else {
        images.dark[Normal] = raster("_normal.png");
        // The shadow thumb is the normal picture at alpha 160 of 255.
        images.dark[Shadow] = sliderAlphaCopy(images.dark[Normal], 160, false);
        images.dark[Hover] = raster("_hover.png");
        // Hover and pressed pictures are optional and fall back to the normal one, so the thumb
        // does not vanish during a gesture.
        if (images.dark[Hover].isNull())
            images.dark[Hover] = images.dark[Normal];
        images.dark[Pressed] = raster("_pressed.png");
        if (images.dark[Pressed].isNull())
            images.dark[Pressed] = images.dark[Normal];
        // The invalid size of -1 by -1 marks a thumb without a picture.
        m_thumbSize = images.dark[Normal].isNull() ? QSize(-1, -1) : images.dark[Normal].size();
    }
    // PNG skins come in dark colours, so their light looks are computed here once rather than at
    // paint time.
    for (int look = 0; look < LookCount; ++look)
        images.light[size_t(look)] = invertedCopy(images.dark[size_t(look)]);
}

void slider_view::loadFrames(const QString& base, int count)
{
    // Frames are numbered from 1 with two digits, as in "_01", "_09" and "_10". A frame that
    // cannot be read is skipped and later ones move up, so m_frames can be shorter than count.
    for (int k = 1; k <= count; ++k) {
        const QString name = QString::fromLatin1(kImageRoot) + base
            + (k < 10 ? QStringLiteral("_0%1").arg(k) : QStringLiteral("_%1").arg(k));
        QImage frame(name);
        if (frame.isNull() && QFile::exists(name + QStringLiteral(".png")))
            frame = QImage(name + QStringLiteral(".png"));
        if (frame.isNull())
            continue;
        frame = frame.convertToFormat(QImage::Format_ARGB32_Premultiplied);
        // The four lists grow together, which keeps one index valid in all of them. paintRound
        // depends on that.
        m_frames.append(frame);
        m_lightFrames.append(invertedCopy(frame));
        const QImage shadow = sliderAlphaCopy(frame, 3, true);
        m_shadowFrames.append(shadow);
        m_lightShadowFrames.append(invertedCopy(shadow));
    }
    if (!m_frames.isEmpty()) {
        // Dividing by the device pixel ratio gives logical units. The first frame that loads fixes
        // the widget's size.
        const QSize size = m_frames.first().size() / m_frames.first().devicePixelRatio();
        setMinimumSize(size);
        setMaximumSize(size);
    }
}

// With a path, this reads the file and keeps its bytes; with an empty path, it renders the kept
// bytes again, as refreshColors does after a palette change. PNG images have no kept document, so
// for them the second form only asks for a repaint.
void slider_view::load(const QString& path, bool thumb)
{
    Images& images = thumb ? m_thumb : m_track;
    if (!path.isEmpty()) {
        QFile file(path);
        if (file.open(QIODevice::ReadOnly)) {
            const QByteArray bytes = file.readAll();
            // An empty read leaves the earlier document in place.
            if (!bytes.isEmpty())
                images.document = bytes;
        }
        m_repaintNeeded = false;
    } else {
        m_repaintNeeded = true;
    }
    if (images.document.isEmpty() || !images.svg || !images.svgLight)
        return;
    renderImages(images, thumb);
}

void slider_view::renderImages(Images& images, bool thumb)
{
    // Works on a recoloured copy, so the stored document keeps its original colours and can be
    // recoloured for another palette later.
    QByteArray bytes = recolouredForPalette(images.document);
    images.svg->load(bytes);
    // The conversion changes bytes in place, so the dark renderer has to be loaded first. The
    // light look is built on the palette colours already swapped in.
    global_settings.convertHexColorsToLightTheme(bytes);
    images.svgLight->load(bytes);
    const qreal ratio = skinPixelRatio();
    const QRect box = images.svg->viewBox();
    const QSize pixels(int(std::round(box.width() * ratio)), int(std::round(box.height() * ratio)));
    const auto renderBoth = [&](int look, const QString& element) {
        images.dark[size_t(look)] = renderSvgElement(*images.svg, element, pixels);
        images.light[size_t(look)] = renderSvgElement(*images.svgLight, element, pixels);
    };
    if (!thumb) {
        // Old looks are cleared first, because the fallback below recognises an absent element by
        // its null image.
        for (int look : {int(Normal), int(Selected)}) {
            images.dark[size_t(look)] = QImage();
            images.light[size_t(look)] = QImage();
        }
        const QString normal = QStringLiteral("normal");
        const QString selected = QStringLiteral("selected");
        if (images.svg->elementExists(normal))
            renderBoth(Normal, normal);
        if (images.svg->elementExists(selected))
            renderBoth(Selected, selected);
        // A track with just one of the two elements uses it for both looks.
        if (images.dark[Normal].isNull()) {
            images.dark[Normal] = images.dark[Selected];
            images.light[Normal] = images.light[Selected];
        } else if (images.dark[Selected].isNull()) {
            images.dark[Selected] = images.dark[Normal];
            images.light[Selected] = images.light[Normal];
        }
        return;
    }
    // The view box gives the thumb's size in logical units, which the geometry code compares with
    // width() and height(); the pixel size above serves the rendered images alone.
    m_thumbSize = box.size();
    const auto has = [&images](const char* name) { return images.svg->elementExists(QLatin1String(name)); };
    images.elements[Normal] = QStringLiteral("normal");
    // Fallbacks chain from pressed to hover to normal, so a document with a hover but no pressed
    // element shows the hover look while pressed. The names are kept because drawThumb renders
    // straight from the document.
    images.elements[Hover] = has("hover") ? QStringLiteral("hover") : images.elements[Normal];
    images.elements[Pressed] = has("pressed") ? QStringLiteral("pressed") : images.elements[Hover];
    images.elements[Shadow] = has("shadow") ? QStringLiteral("shadow") : QStringLiteral("normal");
    for (int look : {int(Normal), int(Hover), int(Pressed), int(Shadow)})
        renderBoth(look, images.elements[size_t(look)]);
}

// Connects the slider to the hub in both directions. The direct connections run their slots inside
// the emit, so colours, theme and repaint requests are dealt with before the hub carries on.
void slider_view::initConnections(GUIView* hub)
{
    connect(hub, &GUIView::updateColors, this, &slider_view::refreshColors, Qt::DirectConnection);
    connect(hub, &GUIView::updateTheme, this, &slider_view::refreshTheme, Qt::DirectConnection);
    connect(this, &slider_view::do_action, hub, &GUIView::receive_action);
    connect(hub, &GUIView::send_audio_property_changed, this, &slider_view::received_audio_property_changed);
    connect(hub, &GUIView::vsyncUpdate, this, &slider_view::repaint_if_needed, Qt::DirectConnection);
    m_repaintNeeded = true;
}

// The stored accent matters to the circle knob, which draws its arcs with it; the SVG images get
// the new palette from the two load calls.
void slider_view::refreshColors()
{
    const QString accent = accentInForce();
    if (accent != m_accent) {
        m_accent = accent;
        m_repaintNeeded = true;
    }
    load(QString(), false);
    load(QString(), true);
}

// Looks for both themes are kept ready, so switching theme only changes which set is painted.
void slider_view::refreshTheme()
{
    m_light = global_settings.isLightTheme();
    m_repaintNeeded = true;
}

void slider_view::setChannel(int channel)
{
    for (ActionRecord& record : m_records)
        record.channel = channel;
}

// Writes the same extra into the default record and the gesture records, so the left, right and
// double-click actions address the same target.
void slider_view::setPrivateValue(int v)
{
    for (ActionRecord& record : m_records)
        record.value.extra = v;
}

// Acts like a move by the user: a changed value goes through receive_value_changed and is emitted.
// The painted position does not follow here, since that is m_displayValue, which handle_audio_prop
// sets when the engine reports.
void slider_view::setValue(int v)
{
    if (m_disabled)
        return;
    v = std::clamp(v, 0, kMaximum);
    if (v != m_value) {
        m_value = v;
        receive_value_changed(v);
        m_repaintNeeded = true;
    }
}

const QImage& slider_view::trackImage(ImageLook look, bool light) const
{
    return light ? m_track.light[look] : m_track.dark[look];
}

const QImage& slider_view::thumbImage(ImageLook look, bool light) const
{
    return light ? m_thumb.light[look] : m_thumb.dark[look];
}

namespace {

// Left or top edge of a thumb showing fraction f along a horizontal or vertical track.
int sliderThumbEdge(double f, int extent, int thumb, bool vertical, bool inverted)
{
    // c is the thumb's centre, and the travel is the track length less one thumb. With extent 100,
    // thumb 20 and f 0.25, c is 30, so the edge is 20 from the near side, or 60 when counted from
    // the far side.
    const int c = int(f * (extent - thumb) + thumb / 2);
    // Widget y grows downwards, so a vertical track counts from the far end unless inverted, which
    // puts the maximum at the top.
    const bool fromFar = vertical ? !inverted : inverted;
    return fromFar ? extent - thumb + thumb / 2 - c : c - thumb / 2;
}

} // namespace

// Derives the thumb rectangles from the displayed values and the current size. Hit tests and
// painting call it first, because neither a resize nor an engine message updates the rectangles.
void slider_view::update_thumb_rect()
{
    const int W = width();
    const int H = height();
    const int tw = m_thumbSize.width();
    const int th = m_thumbSize.height();
    const double f = double(m_displayValue) / kMaximum;
    switch (m_shape) {
    case VisualShapeEnum::horizontal:
        m_thumbRect = QRect(sliderThumbEdge(f, W, tw, false, m_inverted), 0, tw, H);
        break;
    case VisualShapeEnum::vertical:
    case VisualShapeEnum::vertical_hidden:
        m_thumbRect = QRect(0, sliderThumbEdge(f, H, th, true, m_inverted), W, th);
        break;
    case VisualShapeEnum::horizontal_double: {
        // Two thumb widths come off the travel so that the thumbs never overlap for ordered
        // limits. With width 200 and thumbs of 20, low and high both at half give left edges of 80
        // and 100, side by side.
        const int span = W - 2 * tw;
        const int g1 = int(std::floor(span * double(m_low) / kMaximum + 0.5));
        const int g2 = int(tw + std::floor(span * double(m_high) / kMaximum + 0.5));
        m_thumbRect = QRect(m_inverted ? W - tw - g1 : g1, 0, tw, H);
        m_secondThumbRect = QRect(m_inverted ? W - tw - g2 : g2, 0, tw, H);
        break;
    }
    default:
        // Knobs and the remaining shapes have no separate thumb, so the whole widget counts as one
        // for hovering.
        m_thumbRect = rect();
        break;
    }
}

void slider_view::update_shadow_thumb_rect()
{
    // A negative shadow value means that no takeover is pending and there is nothing to place.
    if (m_shadowValue < 0)
        return;
    const double f = double(m_shadowValue) / kMaximum;
    if (m_shape == VisualShapeEnum::horizontal)
        m_shadowThumbRect = QRect(sliderThumbEdge(f, width(), m_thumbSize.width(), false, m_inverted), 0,
            m_thumbSize.width(), height());
    else if (m_shape == VisualShapeEnum::vertical || m_shape == VisualShapeEnum::vertical_hidden)
        m_shadowThumbRect = QRect(0, sliderThumbEdge(f, height(), m_thumbSize.height(), true, m_inverted), width(),
            m_thumbSize.height());
}

void slider_view::resize_received(float zoomX, float zoomY)
{
    // Scales from the base rectangle rather than the current geometry, so rounding losses do not
    // add up over repeated resizes.
    setGeometry(int(m_baseRect.x() * zoomX), int(m_baseRect.y() * zoomY), int(m_baseRect.width() * zoomX),
        int(m_baseRect.height() * zoomY));
}

void slider_view::app_settings_changed(SettingsCategory_enum)
{ }

// Gathers any number of changes between two vsync signals into one update. A vertical_hidden
// slider paints nothing, so its flag is just cleared.
void slider_view::repaint_if_needed()
{
    if (!m_repaintNeeded)
        return;
    if (m_shape != VisualShapeEnum::vertical_hidden)
        update();
    m_repaintNeeded = false;
}

// Asks the service again, because the answer kept from construction may no longer hold in the new
// mode.
void slider_view::received_mapping_mode_changed(MappingData*)
{
    m_mappable = SkinServices::instance().isMappable
        && SkinServices::instance().isMappable(m_records[DefaultRecord].action);
}

// ---- input ----------------------------------------------------------------------------

QPoint slider_view::pointerPosition(const QMouseEvent* event) const
{
    // Relative drags (the cursor is never moved under them) take where the pointer was when
    // the event happened, not where it is when a busy GUI thread gets to it: a press handled
    // late would otherwise start the drag from a point the hand has already left, and the
    // distance moved in between would be lost. The two-thumb slider and the encoders put the
    // cursor back where they want it and read it from there.
    const bool movesCursor = m_encoder || m_shape == VisualShapeEnum::horizontal_double;
    // Touch reads the event too, since moveCursor does nothing under touch and the mouse cursor
    // may be somewhere else.
    return event && (m_touch || !movesCursor) ? event->globalPosition().toPoint() : QCursor::pos();
}

void slider_view::moveCursor(const QPoint& global)
{
    if (!m_touch)
        QCursor::setPos(global);
}

// Picks the record from m_button and m_doubleClicked. Press, drag and release of one gesture must
// find the same record, so neither field may change before the release has been sent.
slider_view::ActionRecord& slider_view::pressRecord()
{
    if (m_button == 2)
        return m_records[RightRecord];
    return m_records[m_doubleClicked ? DoubleClickRecord : LeftRecord];
}

void slider_view::mousePressEvent(QMouseEvent* event)
{
    if (m_touch)
        return;
    // Noted even when the press is turned away below, because event() uses it to keep touch
    // handling out while a mouse button is down.
    m_realMouseDown = true;
    // A second button pressed during a gesture is ignored, so the first one keeps its record.
    if (m_pressed)
        return;
    m_pressed = true;
    m_dragging = false;
    // The cursor is hidden during the drag; the release handler shows it again.
    setCursor(Qt::BlankCursor);
    handleClick(event, false);
    event->accept();
}

void slider_view::mouseDoubleClickEvent(QMouseEvent* event)
{
    // The two-thumb slider has no double-click action, so the event stops here.
    if (m_shape == VisualShapeEnum::horizontal_double)
        return;
    m_touch = false;
    m_realMouseDown = true;
    m_pressed = true;
    m_doubleClicked = true;
    setCursor(Qt::BlankCursor);
    handleClick(event, true);
    event->accept();
}

// Starts a gesture for mouse and touch alike: it grabs a thumb, notes the starting point, chooses
// the record and sends the first value.
void slider_view::handleClick(QMouseEvent* event, bool doubleClick)
{
    QPoint pointer = pointerPosition(event);
    if (m_shape == VisualShapeEnum::horizontal_double) {
        // The hit test below needs rectangles that match the latest engine values.
        update_thumb_rect();
        const QPoint at = event->position().toPoint();
        // A grabbed thumb gets the cursor on its inner edge, the right one for the low thumb and
        // the left one for the high thumb. update_value measures from those edges.
        if (m_thumbRect.contains(at)) {
            m_highActive = false;
            m_secondThumbGrabbed = false;
            moveCursor(mapToGlobal(m_thumbRect.topRight()));
        } else if (m_secondThumbRect.contains(at)) {
            m_highActive = true;
            m_secondThumbGrabbed = true;
            moveCursor(mapToGlobal(m_secondThumbRect.topLeft()));
        } else {
            // A press beside both thumbs leaves m_pressedLook unset, so the moves that follow only
            // update hovering.
            return;
        }
        // The cursor may just have been moved, so its position is read again; otherwise the jump
        // would count as dragging.
        pointer = pointerPosition(event);
    }
    m_pressPoint = event->globalPosition().toPoint();
    m_lastPointer = pointer;
    if (event->button() == Qt::LeftButton)
        m_button = 1;
    else if (event->button() == Qt::RightButton)
        m_button = 2;
    else {
        // Other buttons have no record, and zero makes update_value refuse to act.
        m_button = 0;
        return;
    }
    m_doubleClicked = m_button == 1 && doubleClick;
    pressRecord().value.pressed = true;
    // This flag makes mouseMoveEvent treat later moves as a drag.
    m_pressedLook = true;
    // modify_bpm on channel 0 sends nothing on the press itself; its value goes out from the
    // moves. For other relative sliders a press gives a distance of zero, and update_value still
    // reports the unchanged value with pressed set.
    if (!(m_records[DefaultRecord].action == A::modify_bpm && m_records[DefaultRecord].channel == 0))
        update_value(event, true);
}

void slider_view::mouseMoveEvent(QMouseEvent* event)
{
    if (m_touch)
        return;
    if (m_pressedLook) {
        // A move without the gesture's own button held belongs to no drag and is left to the
        // parent widget.
        const Qt::MouseButton held = m_button == 2 ? Qt::RightButton : Qt::LeftButton;
        if (!(event->buttons() & held)) {
            event->ignore();
            return;
        }
        // The press recorded where the pointer was, so the first step of a drag counts.
        if (!m_dragging && m_shape != VisualShapeEnum::horizontal_double)
            m_dragging = true;
        update_value(event, false);
    } else {
        update_thumb_rect();
        const QPoint at = event->position().toPoint();
        const bool over = m_thumbRect.contains(at)
            || (m_shape == VisualShapeEnum::horizontal_double && m_secondThumbRect.contains(at));
        // The repaint flag is set when the hover state changes, not on each move.
        if (over != m_hovered) {
            m_hovered = over;
            m_repaintNeeded = true;
        }
    }
    event->accept();
}

// Computes the new value from the pointer. Ordinary sliders add the distance moved since the last
// event, linear encoders read the position on the track, and the two-thumb slider reads the
// grabbed thumb's place. The outcome goes to receive_value_changed.
void slider_view::update_value(QMouseEvent* event, bool fromPress)
{
    if (m_button == 1 || m_button == 2) {
        if (m_records[DefaultRecord].action == A::nothing)
            return;
    } else {
        m_button = 0;
        return;
    }
    const int W = width();
    const int H = height();
    const int tw = m_thumbSize.width();
    const int th = m_thumbSize.height();
    const float F = m_dragFactor;
    QPoint pointer = pointerPosition(event);

    // A progress shape only displays, so input ends here.
    if (m_shape == VisualShapeEnum::progress)
        return;
    if (m_shape == VisualShapeEnum::horizontal_double) {
        // An encoder with two thumbs passes on a fixed zero instead of a position.
        if (m_encoder) {
            receive_value_changed(0);
            return;
        }
        const int span = W - 2 * tw;
        if (span <= 0)
            return;
        // The low thumb is held at its last pixel column, one short of the thumb's full width, so
        // one pixel is added back. With a thumb of 20 at left edge 80, the cursor sits at 99 and p
        // becomes 99 - 20 + 1 = 80.
        const int a = m_highActive ? 0 : 1;
        const int g = mapToGlobal(QPoint(0, 0)).x();
        int p = pointer.x() - (g + tw) + a;
        // Past either end the value stays at that end, and the cursor is brought back so that a
        // long drag does not leave the slider.
        if (p > span) {
            p = span;
            moveCursor(mapToGlobal(QPoint(tw + span + a, 0)));
            pointer = pointerPosition(event);
        }
        if (p < 0) {
            p = 0;
            moveCursor(mapToGlobal(QPoint(tw - a, 0)));
            pointer = pointerPosition(event);
        }
        m_lastPointer = pointer;
        // Mirrors the distance for an inverted slider, to match the mirrored rectangles from
        // update_thumb_rect.
        if (m_inverted)
            p = span - p;
        // span was checked to be above zero, so the division is defined; p equal to span gives
        // exactly kMaximum.
        receive_value_changed(int(double(p) / span * kMaximum));
        return;
    }

    int v = m_value;
    if (!m_encoder) {
        switch (m_shape) {
        case VisualShapeEnum::horizontal: {
            if (W <= 0)
                return;
            int d = pointer.x() - m_lastPointer.x();
            if (m_inverted)
                d = -d;
            m_lastPointer = pointer;
            // Dragging over the whole width covers the whole range: 50 pixels on a width of 200
            // add a quarter of kMaximum. Overshoot is clamped at the end of the method.
            v = int(double(d) / W * kMaximum + m_value);
            break;
        }
        case VisualShapeEnum::vertical:
        case VisualShapeEnum::vertical_hidden: {
            // The drag factor applies to the hidden variant alone; the visible vertical slider
            // follows its own height. At height 200 and factor 1.5 the full range takes 300
            // pixels, so 30 pixels move it by a tenth.
            const int span = m_shape == VisualShapeEnum::vertical_hidden ? int(H * F) : H;
            if (span <= 0)
                return;
            // Subtracting in this order makes an upward drag positive, as y grows downwards.
            int d = m_lastPointer.y() - pointer.y();
            if (m_inverted)
                d = -d;
            m_lastPointer = pointer;
            v = int(double(d) / span * kMaximum + m_value);
            break;
        }
        default: { // circle, round
            // Knobs turn by vertical movement, with the width times the drag factor as the
            // distance for the full range.
            const double span = W * double(F);
            if (!(span > 0.0))
                return;
            const int d = m_lastPointer.y() - pointer.y();
            m_lastPointer = pointer;
            v = int(d / span * kMaximum + m_value);
            if (v > kMaximum || v < 0) {
                v = v > kMaximum ? kMaximum : 0;
                m_reference = v;
            }
            break;
        }
        }
    } else {
        const QPoint origin = mapToGlobal(QPoint(0, 0));
        switch (m_shape) {
        case VisualShapeEnum::horizontal: {
            if (W - tw <= 0)
                return;
            const int p = int(std::round(event->position().x()));
            // Measures from where the thumb's centre stands at the zero end. With width 220 and
            // thumb 20, a pointer at 110 gives 100 of 200, half the range.
            const int q = m_inverted ? W - p - tw / 2 : p - tw / 2;
            v = int(double(kMaximum) * q / (W - tw));
            const int gy = event->globalPosition().toPoint().y();
            // An encoder has no end stop. On a track that is not inverted, running off the right
            // end puts value and reference back to zero and the cursor at the left end, so the
            // hand can keep moving the same way.
            if (v > kMaximum) {
                v = m_reference = 0;
                moveCursor(QPoint(origin.x() + tw / 2 + 1, gy));
            } else if (v < 0) {
                v = m_reference = kMaximum;
                moveCursor(QPoint(int(origin.x() + W - tw / 2 - 1), gy));
            }
            break;
        }
        case VisualShapeEnum::vertical:
        case VisualShapeEnum::vertical_hidden: {
            if (H - th <= 0)
                return;
            const int span = m_shape == VisualShapeEnum::vertical_hidden ? int(H * F) : H;
            const int p = int(std::round(event->position().y()));
            // Distances run from the thumb's centre as on the horizontal track, counted from the
            // bottom unless inverted.
            const int q = m_inverted ? p - th / 2 : H - th / 2 - p;
            v = int(double(kMaximum) * q / (H - th));
            const int gx = event->globalPosition().toPoint().x();
            if (v > kMaximum) {
                v = m_reference = 0;
                moveCursor(QPoint(gx, origin.y() + th / 2 + 1));
            } else if (v < 0) {
                v = m_reference = kMaximum;
                moveCursor(QPoint(gx, int(origin.y() + span - th / 2 - 1)));
            }
            break;
        }
        default: {
            const double span = W * double(F);
            if (!(span > 0.0))
                return;
            const int d = m_lastPointer.y() - pointer.y();
            v = int(kMaximum * d / span + m_value);
            // The knob encoder wraps as well. m_lastPointer is set to the point the cursor is sent
            // to, so the jump is not counted as movement in the next step.
            if (v > kMaximum) {
                v = m_reference = 0;
                m_lastPointer = mapToGlobal(QPoint(0, int(span)));
                moveCursor(m_lastPointer);
            } else if (v < 0) {
                v = m_reference = kMaximum;
                m_lastPointer = mapToGlobal(QPoint(0, 0));
                moveCursor(m_lastPointer);
            } else {
                m_lastPointer = pointer;
            }
            break;
        }
        }
        // A press sets the reference to the pressed position, so it reports a step of zero and the
        // first step is measured from there.
        if (fromPress)
            m_reference = v;
    }

    // An unchanged value is passed on as well; without this a plain press would send no action.
    if (v == m_value) {
        receive_value_changed(v);
        return;
    }
    if (m_disabled)
        return;
    // Linear drags can overshoot. Once the value rests at an end, pushing further clamps to the
    // same number and sends nothing.
    const int c = std::clamp(v, 0, kMaximum);
    if (c != m_value) {
        m_value = c;
        receive_value_changed(c);
        m_repaintNeeded = true;
    }
}

// Writes the new value into the right record and decides whether it is emitted, offered to learn
// mode or kept quiet because it came from the engine.
void slider_view::receive_value_changed(int v)
{
    if (m_disabled)
        return;
    // Without a button, as with setValue or an engine message, the default record is used.
    ActionRecord& record = m_button == 0 ? m_records[DefaultRecord] : pressRecord();
    if (m_shape == VisualShapeEnum::horizontal_double) {
        const int x = record.value.extra.toInt();
        // The sign of extra tells which limit moves, positive for high and negative for low, while
        // its magnitude is kept: 3 becomes -3 for the low thumb. Zero has no sign, so 1 or -1
        // takes its place.
        record.value.extra = m_highActive ? (x == 0 ? 1 : std::abs(x)) : (x == 0 ? -1 : -std::abs(x));
    }
    if (m_encoder) {
        // Encoders send a step instead of a position. With reference 40, a value of 47 becomes an
        // increment of 7, and 30 becomes a decrement of 10. The reference then moves on, so the
        // next step starts there.
        const int d = v - m_reference;
        record.value.kind = d > 0 ? CONTROL_INCREMENT : CONTROL_DECREMENT;
        record.value.number = std::abs(d);
        m_reference = v;
    } else {
        // For an ordinary slider the reference takes the previous number, which gives learn mode
        // below the direction of the move.
        m_reference = int(record.value.number);
        record.value.number = v;
    }
    // The record is updated by now, but a value reported by the engine must not be sent back to it
    // as a new action.
    if (m_engineUpdating)
        return;
    if (global_settings.isLearnMode(LEARN_MODE_CONTROL)) {
        control_value learned = record.value;
        const int d = v - m_reference;
        learned.kind = d > 0 ? CONTROL_INCREMENT : CONTROL_DECREMENT;
        bool isInt = false;
        const int extra = record.value.extra.toInt(&isInt);
        // An extra that reads as an integer is reported in place of the distance, so the learned
        // control keeps its slot or parameter.
        learned.number = isInt ? extra : std::abs(d);
        emit global_settings.control_learned(record.action, record.channel, learned);
        return;
    }
    emit do_action(record.action, record.channel, record.value);
}

void slider_view::mouseReleaseEvent(QMouseEvent* event)
{
    event->accept();
    // Turns away a release without a press, and a release under touch unless it ends a double
    // click.
    if (!m_pressed || (m_touch && !m_doubleClicked))
        return;
    m_realMouseDown = false;
    const int W = width();
    const int H = height();
    // The two-thumb slider ends its gesture without sending a release action. The cursor is set on
    // the centre of the thumb it is over.
    if (m_shape == VisualShapeEnum::horizontal_double) {
        m_pressedLook = false;
        m_pressed = false;
        const QPoint at = event->position().toPoint();
        if (m_thumbRect.contains(at))
            moveCursor(mapToGlobal(m_thumbRect.center()));
        else if (m_secondThumbRect.contains(at))
            moveCursor(mapToGlobal(m_secondThumbRect.center()));
        setCursor(Qt::ArrowCursor);
        m_button = 0;
        m_repaintNeeded = true;
        return;
    }
    // The thumb has moved during the drag, so its rectangle is refreshed before the cursor is
    // placed on it.
    update_thumb_rect();
    const QPointF at = event->position();
    if (m_shape == VisualShapeEnum::horizontal) {
        // The cursor returns to the thumb's centre along the track and keeps its height across it,
        // or takes the middle when the release was outside the widget. Shapes other than the plain
        // horizontal and vertical ones go back to the press point.
        const int y = at.y() < 0 || at.y() > H ? H / 2 : int(at.y());
        m_pressPoint = mapToGlobal(QPoint(m_thumbRect.left() + m_thumbSize.width() / 2, y));
    } else if (m_shape == VisualShapeEnum::vertical) {
        const int x = at.x() < 0 || at.x() > W ? W / 2 : int(at.x());
        m_pressPoint = mapToGlobal(QPoint(x, m_thumbRect.top() + m_thumbSize.height() / 2));
    }
    // Only a mouse drag moves the cursor; after a plain click it stays where it is.
    if (m_pressPoint.x() >= -100000 && m_pressPoint.y() >= -100000 && !m_touch && m_dragging)
        QCursor::setPos(m_pressPoint);
    setCursor(Qt::ArrowCursor);
    m_pressed = false;
    const Qt::MouseButton gesture = m_button == 2 ? Qt::RightButton : Qt::LeftButton;
    if (m_button != 0 && event->button() == gesture) {
        // The record must be fetched while m_button and m_doubleClicked still describe the
        // gesture; both are cleared further down.
        ActionRecord& record = pressRecord();
        record.value.pressed = false;
        m_pressedLook = false;
        // The default record takes over the final number, as the wheel and the engine messages
        // work with that record.
        m_records[DefaultRecord].value.number = record.value.number;
        const bool learn = global_settings.isLearnMode(LEARN_MODE_CONTROL);
        // The counterpart of the test in handleClick: modify_bpm on channel 0 sends nothing on the
        // release either.
        const bool tempoHold = record.action == A::modify_bpm && record.channel == 0;
        if (!learn && !tempoHold && !m_disabled)
            emit do_action(record.action, record.channel, record.value);
        if (m_button == 1)
            m_doubleClicked = false;
        m_button = 0;
    }
    m_dragging = false;
    m_repaintNeeded = true;
}

void slider_view::wheelEvent(QWheelEvent* event)
{
    // Qt gives the angle in eighths of a degree, so a common wheel notch is 120. A slider with
    // direction up adds it, and the others subtract it.
    const int d = event->angleDelta().y();
    const ActionRecord& record = m_records[DefaultRecord];
    // Works on a copy, so neither the default record nor m_value changes here.
    control_value value = record.value;
    value.number = m_direction == VisualDirectionEnum::up ? m_value + d : m_value - d;
    if (m_disabled) {
        // Accepting the event keeps a disabled slider's wheel turn from scrolling a parent.
        event->accept();
        return;
    }
    if (global_settings.isLearnMode(LEARN_MODE_CONTROL)) {
        // Learning reports the turn instead of sending it.
        control_value learned = value;
        learned.kind = value.number > m_value ? CONTROL_INCREMENT : CONTROL_DECREMENT;
        learned.number = std::abs(value.number - m_value);
        emit global_settings.control_learned(record.action, record.channel, learned);
    } else {
        emit do_action(record.action, record.channel, value);
    }
    event->accept();
}

void slider_view::enterEvent(QEnterEvent* event)
{
    setCursor(Qt::ArrowCursor);
    DJWidget::enterEvent(event);
    m_repaintNeeded = true;
}

void slider_view::leaveEvent(QEvent* event)
{
    // No further moves arrive once the pointer has left, so hovering has to end here.
    m_hovered = false;
    DJWidget::leaveEvent(event);
    m_repaintNeeded = true;
}

// Translates touches into the mouse events that handleClick and update_value expect, so both kinds
// of input share one calculation.
bool slider_view::event(QEvent* event)
{
    // While a real mouse button is down, touch and gesture events go to the base class and cannot
    // disturb the running drag.
    if (m_realMouseDown)
        return DJWidget::event(event);
    switch (event->type()) {
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate: {
        auto* touch = static_cast<QTouchEvent*>(event);
        // Set before handleClick runs, so positions are read from the event and the mouse cursor
        // is left alone.
        m_touch = true;
        if (touch->points().isEmpty())
            return true;
        const QEventPoint& point = touch->points().first();
        if (event->type() == QEvent::TouchBegin) {
            // A further touch during a gesture is swallowed without starting a new one.
            if (m_pressed)
                return true;
            m_pressed = true;
            QMouseEvent press(QEvent::MouseButtonPress, point.position(), point.globalPosition(), Qt::LeftButton,
                Qt::LeftButton, touch->modifiers(), QPointingDevice::primaryPointingDevice());
            handleClick(&press, false);
        } else if (point.state() != QEventPoint::Released) {
            QMouseEvent move(QEvent::MouseMove, point.position(), point.globalPosition(), Qt::NoButton,
                Qt::LeftButton, touch->modifiers(), QPointingDevice::primaryPointingDevice());
            // The synthetic move names no button; update_value goes by m_button, which the press
            // set to left.
            update_value(&move, false);
        }
        event->accept();
        return true;
    }
    case QEvent::TouchEnd:
        if (m_touch) {
            // The gesture state is cleared here directly, because mouseReleaseEvent turns away
            // ordinary releases under touch.
            m_touch = false;
            m_pressed = false;
            m_pressedLook = false;
            m_button = 0;
            event->accept();
        }
        return true;
    case QEvent::Gesture:
        m_touch = true;
        return DJWidget::event(event);
    default:
        return DJWidget::event(event);
    }
}

bool slider_view::eventFilter(QObject* watched, QEvent* event)
{
    return DJWidget::eventFilter(watched, event);
}

void slider_view::resizeEvent(QResizeEvent*)
{ }

// ---- engine messages --------------------------------------------------------------------

void slider_view::received_audio_property_changed(AUDIOEnum property, int c, QVariant value)
{
    // Messages are matched against the default record's action and channel, whichever button is in
    // use.
    const A action = m_records[DefaultRecord].action;
    const int ch = m_records[DefaultRecord].channel;
    const auto pitchThumb = [this, ch] {
        // A synced deck's pitch thumb is hidden unless the deck is the master or the link is on.
        // With sync on, master deck 1 and no link, the slider of deck 2 hides its thumb.
        m_thumbHidden = m_syncEnabled && ch != m_masterDeck && !m_linkState;
        m_repaintNeeded = true;
    };
    // These properties come before the general channel test because several concern other decks: a
    // new master deck affects the pitch sliders of the rest.
    switch (property) {
    case AUDIO_MASTER_DECK:
        if (action == A::pitch) {
            m_masterDeck = c;
            pitchThumb();
        }
        return;
    case AUDIO_SYNC_ENABLED:
        if (action == A::pitch && c == ch) {
            // The payload may be a pair with the flag first or a plain bool; other types change
            // nothing.
            if (value.metaType() == QMetaType::fromType<std::pair<bool, int>>())
                m_syncEnabled = value.value<std::pair<bool, int>>().first;
            else if (value.metaType() == QMetaType::fromType<bool>())
                m_syncEnabled = value.toBool();
            else
                return;
            pitchThumb();
        }
        return;
    case AUDIO_ABLETON_LINK_STATE:
        if (action == A::pitch) {
            if (auto state = variantValue<int>(value)) {
                // Zero or more counts as linked, a negative state as not linked.
                m_linkState = *state >= 0;
                pitchThumb();
            }
        }
        return;
    case AUDIO_PROPERTY_159:
        if (action == A::crossfader) {
            if (auto on = variantValue<bool>(value)) {
                m_thumbHidden = !*on;
                m_repaintNeeded = true;
            }
        }
        return;
    default:
        break;
    }

    if (property == AUDIO_PITCH) {
        // The block array is indexed by deck, so channels outside 1 to 4 are refused before the
        // lookup.
        if (action != A::pitch || ch < 1 || ch > 4)
            return;
        if (auto info = variantValue<FullPitchInfo>(value)) {
            const FullPitchInfo::Block& block = info->blocks[size_t(ch)];
            // Kept as the base to which AUDIO_PROPERTY_87 adds its offset.
            m_pitchUi = block.pitchUI;
            handle_audio_prop(int(block.pitchUI), block.takeoverPending);
        }
        return;
    }
    if (property == AUDIO_PITCH_RANGE) {
        if (action == A::pitch)
            if (auto index = variantValue<int>(value))
                m_pitchRange = std::clamp(*index, 0, 9);
        return;
    }
    if (property == AUDIO_SAMPLES) {
        // A sampler channel holds deck and slot in one number, deck times 1000 plus slot. Channel
        // 2003 is deck 2, slot 3, and reads entries[2]; the slot is checked against the list
        // first.
        if (action != A::sample_volume || c != ch / 1000)
            return;
        if (auto info = variantValue<AUDIODeckSamplersInfo>(value)) {
            const int slot = ch % 1000;
            if (slot >= 1 && slot <= info->entries.size()) {
                const AudioProp& volume = info->entries[slot - 1].volume;
                handle_audio_prop(int(volume.uiValue), volume.uiValueSet);
            }
        }
        return;
    }
    // From here on, a message for another channel is ignored.
    if (c != ch)
        return;

    // Pairs a property with the action it feeds. A new control that carries a plain AudioProp
    // needs only another row in the table.
    struct Plain
    {
        AUDIOEnum property;
        A action;
    };
    static constexpr Plain kPlain[] = {{AUDIO_MASTER_VOLUME, A::master_volume}, {AUDIO_DECK_VOLUME, A::level},
        {AUDIO_CROSSFADER, A::crossfader}, {AUDIO_BASS_FADER, A::bassfader}, {AUDIO_MEDIUM_FADER, A::mediumfader},
        {AUDIO_HIGH_FADER, A::highfader}, {AUDIO_KEY, A::key}, {AUDIO_GAIN, A::gain}, {AUDIO_BASS, A::bass},
        {AUDIO_MID, A::medium}, {AUDIO_TREBLE, A::high}, {AUDIO_PROPERTY_52, A::headphone_volume},
        {AUDIO_PROPERTY_53, A::headphone_mix}, {AUDIO_MIC_VOLUME, A::mic_volume},
        {AUDIO_PROPERTY_94, A::set_recording_volume}, {AUDIO_PASS_FILTER_AMOUNT, A::set_pass_filter_amount}};
    for (const Plain& row : kPlain) {
        if (row.property == property && row.action == action) {
            if (auto prop = variantValue<AudioProp>(value)) {
                // The flag tells paintRound to keep the middle frame for the exact centre.
                if (property == AUDIO_PASS_FILTER_AMOUNT)
                    m_centreDetent = prop->flag;
                handle_audio_prop(int(prop->uiValue), prop->uiValueSet);
            }
            return;
        }
    }

    const bool limitKnob = action == A::set_limits_param1 || action == A::set_limits_param2;
    switch (property) {
    case AUDIO_PROPERTY_39: {
        // Turns the action into a parameter number from 1 to 5, assuming the enum values are
        // consecutive; other actions give a number outside that range and leave.
        const int q = int(action) - int(A::set_effect_param1) + 1;
        if (q < 1 || q > 5)
            return;
        auto effects = variantValue<AUDIOEffects>(value);
        if (!effects || effects->effects.isEmpty())
            return;
        bool isInt = false;
        int n = m_records[DefaultRecord].value.extra.toInt(&isInt);
        if (!isInt)
            n = effects->current;
        // Slots in extra count from 1, so 2 reads order[1]. order then gives the position in the
        // effects list. Both indexes are checked before use.
        const int slot = n >= 1 && n <= effects->effects.size() ? n - 1 : effects->current;
        if (slot < 0 || slot >= effects->order.size())
            return;
        const int position = effects->order[slot];
        if (position < 0 || position >= effects->effects.size())
            return;
        const AUDIOEffectParam& param = effects->effects[position].params[size_t(q - 1)];
        handle_audio_prop(int(param.uiValue), param.takeoverPending);
        return;
    }
    case AUDIO_PROPERTY_67:
    case AUDIO_PROPERTY_68: {
        const A wanted = property == AUDIO_PROPERTY_67 ? A::loop_shift : A::loop_length;
        // Ignored during a press, so the message does not work against the hand.
        if (action != wanted || m_pressedLook)
            return;
        if (auto prop = variantValue<AudioProp>(value)) {
            // The message holds a change, not a position, and the sum wraps round. Reaching
            // kMaximum restarts at 1, and falling to 0 or below jumps to kMaximum.
            const int s = int(m_value + prop->uiValue);
            handle_audio_prop(s >= kMaximum ? 1 : (s <= 0 ? kMaximum : s), false);
        }
        return;
    }
    case AUDIO_PROPERTY_87:
        if (action == A::pitch) {
            if (auto offset = variantValue<double>(value)) {
                m_pitchOffset = *offset;
                const double range = pitchRanges[size_t(m_pitchRange)];
                // Half the travel stands for the full pitch range. An offset of 0.04 with range 8
                // gives 4 / 8 = 0.5, which adds a quarter of kMaximum to the base position.
                const double v = m_pitchOffset * 100.0 / range * kMaximum * 0.5 + m_pitchUi;
                handle_audio_prop(int(std::clamp(v, 0.0, double(kMaximum))), false);
            }
        }
        return;
    case AUDIO_WAVEFORM_ZOOM_LEVEL:
        if (action == A::zoom)
            if (auto zoom = variantValue<AUDIOWaveformZoomLevel>(value))
                handle_audio_prop(int(zoom->uiValue), false);
        return;
    case AUDIO_EFFECT_BANK_WETNESS:
        if (action == A::bank_wetness && (c == 1 || c == 2))
            if (auto status = variantValue<AUDIOEffectBankActivationStatus>(value))
                handle_audio_prop(int((c == 1 ? status->wetness0 : status->wetness1) * kMaximum), false);
        return;
    case AUDIO_PROPERTY_95: {
        if (!limitKnob)
            return;
        bool isInt = false;
        const int n = m_records[DefaultRecord].value.extra.toInt(&isInt);
        auto limit = variantValue<AUDIOEffectLimitInfo>(value);
        // The index counts from 0 and the channel from 1. The parameter is compared without its
        // sign, because receive_value_changed uses the sign of extra to mark the limit.
        if (!isInt || !limit || limit->index != c - 1 || limit->parameter != std::abs(n))
            return;
        // m_highActive decides which thumb handle_audio_prop moves. It stays put during a press,
        // or the drag would switch to the other thumb.
        if (!m_pressed)
            m_highActive = !limit->low;
        handle_audio_prop(limit->limit, false);
        return;
    }
    case AUDIO_PROPERTY_96:
    case AUDIO_PROPERTY_97:
        if (action == A::set_wetness_lmits) {
            auto limit = variantValue<AUDIOEffectLimitInfo>(value);
            if (!limit || limit->index != c - 1)
                return;
            m_highActive = !limit->low;
            handle_audio_prop(limit->limit, false);
        } else if (property == AUDIO_PROPERTY_97 && action == A::set_macro_fx_amount) {
            if (auto on = variantValue<bool>(value)) {
                // A false flag disables the slider, which stops input and dims nothing by itself;
                // the circle knob alone drops its value arc when disabled.
                m_disabled = !*on;
                m_repaintNeeded = true;
            }
        }
        return;
    case AUDIO_PROPERTY_98:
        if (action == A::set_macro_fx_amount)
            if (auto v = variantValue<int>(value))
                handle_audio_prop(*v, false);
        return;
    case AUDIO_PROPERTY_137:
        if (action == A::set_limits_param1) {
            if (auto on = variantValue<bool>(value)) {
                m_shown = *on;
                // paintEvent also reads m_shown, so the field and the widget's visibility are
                // changed together.
                setVisible(m_shown);
                m_repaintNeeded = true;
            }
        }
        return;
    case AUDIO_PROPERTY_154:
    case AUDIO_PROPERTY_155:
    case AUDIO_PROPERTY_156: {
        const A wanted = property == AUDIO_PROPERTY_154
            ? A::master_volume
            : (property == AUDIO_PROPERTY_155 ? A::headphone_volume : A::headphone_mix);
        if (action == wanted) {
            if (auto on = variantValue<bool>(value)) {
                m_disabled = !*on;
                m_repaintNeeded = true;
            }
        }
        return;
    }
    default:
        return;
    }
}

// Takes a value from the engine and shows it without sending an action. While a takeover is
// pending the new value appears as a shadow and the thumb stays where it was.
void slider_view::handle_audio_prop(int v, bool pending)
{
    if (pending) {
        m_shadowValue = v;
        // The thumb keeps its displayed value, so the lines below run with the old position.
        v = m_displayValue;
        update_shadow_thumb_rect();
    } else if (!m_thumbHidden) {
        m_shadowValue = -1;
    }
    m_records[DefaultRecord].value.number = v;
    // Must be set before receive_value_changed and cleared afterwards. Left on, it would silence
    // the user's own moves as well.
    m_engineUpdating = true;
    if (m_shape == VisualShapeEnum::horizontal_double) {
        (m_highActive ? m_high : m_low) = v;
        receive_value_changed(v);
    } else if (!m_pressed && !m_disabled) {
        // During a press m_value belongs to the drag and is not overwritten, though the displayed
        // value still follows the engine.
        const int c = std::clamp(v, 0, kMaximum);
        if (c != m_value) {
            m_value = c;
            receive_value_changed(c);
        }
    }
    m_displayValue = v;
    m_repaintNeeded = true;
    m_engineUpdating = false;
}

// ---- painting ---------------------------------------------------------------------------

void slider_view::drawThumb(QPainter& painter, const QRect& target, ImageLook look)
{
    // A vector thumb is drawn from its document at the target size, so it stays sharp at any zoom.
    // PNG thumbs are scaled from the stored image.
    if (m_thumb.svg && m_thumb.svg->isValid()) {
        QSvgRenderer& renderer = m_light ? *m_thumb.svgLight : *m_thumb.svg;
        renderer.render(&painter, m_thumb.elements[size_t(look)], QRectF(target));
        return;
    }
    const QImage& image = thumbImage(look, m_light);
    if (!image.isNull())
        painter.drawImage(QRectF(target), image);
}

slider_view::ImageLook slider_view::thumbLook() const
{
    return m_pressedLook ? Pressed : (m_hovered ? Hover : Normal);
}

void slider_view::paintEvent(QPaintEvent* event)
{
    if (!m_shown) {
        DJWidget::paintEvent(event);
        return;
    }
    // Done before the hidden shape returns, so its rectangle is current too.
    update_thumb_rect();
    if (m_shape == VisualShapeEnum::vertical_hidden)
        return;
    QPainter painter(this);
    switch (m_shape) {
    case VisualShapeEnum::horizontal:
    case VisualShapeEnum::vertical:
        paintLinear(painter);
        break;
    case VisualShapeEnum::circle:
        paintCircle(painter);
        break;
    case VisualShapeEnum::round:
        paintRound(painter);
        break;
    case VisualShapeEnum::horizontal_double:
        paintDouble(painter);
        break;
    default:
        break;
    }
    // Drawn last, so the learn tint lies over the whole slider.
    paintLearnOverlay(painter);
}

void slider_view::paintLinear(QPainter& painter)
{
    const int W = width();
    const int H = height();
    const QImage& normal = trackImage(Normal, m_light);
    const QImage& selected = trackImage(Selected, m_light);
    if (!normal.isNull())
        painter.drawImage(QRectF(rect()), normal);
    const double f = double(m_displayValue) / kMaximum;
    const bool vertical = m_shape == VisualShapeEnum::vertical;
    // A vertical pitch slider shows no filled part.
    if (!selected.isNull() && !(vertical && m_records[DefaultRecord].action == A::pitch)) {
        if (!vertical) {
            // The selected picture shows from the thumb's centre to the right edge. With width
            // 200, thumb 20 and a quarter of the range, t is 55, so columns 55 to 199 are drawn
            // with it.
            const int t = int(f * (W - m_thumbSize.width()) + m_thumbSize.width() / 2);
            const int from = m_inverted ? W - t : t;
            painter.setClipRect(QRect(from, 0, W - from, H));
        } else {
            const int t = int(f * (H - m_thumbSize.height()) + m_thumbSize.height() / 2);
            // The vertical fill runs from the thumb's centre down to the bottom edge, for either
            // orientation.
            const int from = m_inverted ? t : H - t;
            painter.setClipRect(QRect(0, from, W, H - from));
        }
        painter.drawImage(QRectF(rect()), selected);
        painter.setClipping(false);
    }
    if (m_shadowValue >= 0) {
        // The shadow goes first, so the real thumb lies on top where they overlap.
        update_shadow_thumb_rect();
        drawThumb(painter, m_shadowThumbRect, Shadow);
    }
    if (!m_thumbHidden)
        drawThumb(painter, m_thumbRect, thumbLook());
}

void slider_view::paintCircle(QPainter& painter)
{
    // Antialiased arcs are dear: the knob is drawn again only when what it shows changed.
    const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : devicePixelRatioF();
    // The key has to hold whatever drawCircle reads. A new input to the drawing that is left out
    // of it would keep showing the old picture.
    const CircleKey key {width(), height(), ratio, m_light, m_disabled, int(m_direction), m_displayValue, m_shadowValue, m_accent};
    painter.drawPixmap(0, 0, m_circle.get(key, size(), ratio, [this](QPainter& onImage) { drawCircle(onImage); }));
}

void slider_view::drawCircle(QPainter& painter)
{
    painter.setRenderHint(QPainter::Antialiasing);
    const int W = width();
    const int H = height();
    const double d = 0.8 * std::min(W, H);
    const QPointF centre((W - 1) / 2, (H - 1) / 2 + 3);
    const QRectF square(centre.x() - d / 2, centre.y() - d / 2, d, d);
    painter.setPen(QPen(m_light ? QColor(179, 179, 179) : QColor(76, 76, 76), 2));
    // Qt counts arcs in sixteenths of a degree, anticlockwise from three o'clock. The scale starts
    // at -60 degrees and spans 300, which leaves a gap of 60 degrees at the bottom.
    painter.drawArc(square, -960, 4800);
    if (m_disabled)
        return;
    const auto drawValue = [&](double b, QColor colour) {
        painter.setPen(QPen(colour, 2));
        // Direction up fills from the top to either side: 0.75 gives -1200, or 75 degrees
        // clockwise, and 0.5 gives no arc. Otherwise the arc fills from the lower left end to the
        // value.
        if (m_direction == VisualDirectionEnum::up)
            painter.drawArc(square, 1440, int((b - 0.5) * -4800));
        else
            painter.drawArc(square, int((1 - b) * 4800 - 960), int(4800 * b));
        // The same angles in radians, 300 degrees of travel less 240. Widget y grows downwards, so
        // the angle runs clockwise, and 0.5 gives -90 degrees, straight up.
        const double theta = b * 5.2359877 - 4.1887902;
        const QPointF end(float(centre.x() + d / 2 * std::cos(theta)), float(centre.y() + d / 2 * std::sin(theta)));
        painter.drawLine(centre, end);
    };
    const QColor accent(m_accent);
    drawValue(double(m_displayValue) / kMaximum, accent);
    if (m_shadowValue >= 0) {
        QColor shadow = accent;
        shadow.setAlpha(128);
        drawValue(double(m_shadowValue) / kMaximum, shadow);
    }
}

void slider_view::paintRound(QPainter& painter)
{
    const QList<QImage>& frames = m_light ? m_lightFrames : m_frames;
    const QList<QImage>& shadows = m_light ? m_lightShadowFrames : m_shadowFrames;
    const int n = int(frames.size());
    // Spreads the range over the frames and rounds down: 31 frames at half of kMaximum give index
    // 15, and the last frame appears at kMaximum.
    int k = int((n - 1) * double(m_displayValue) / kMaximum);
    // With the detent the middle frame stands for the exact centre alone. Of 31 frames, a value
    // just above half also gives 15 and is moved on to 16.
    if (m_centreDetent && k == (int(m_frames.size()) - 1) / 2) {
        if (m_displayValue * 2 < kMaximum)
            --k;
        else if (m_displayValue * 2 > kMaximum)
            ++k;
    }
    // The index is checked against both themes' lists. With no frames loaded it fails, and the
    // placeholder below is painted.
    if (n > 0 && k >= 0 && k < m_frames.size() && k < m_lightFrames.size()) {
        painter.drawImage(QRectF(rect()), frames[k]);
        if (m_shadowValue >= 0) {
            const int j = int((int(shadows.size()) - 1) * double(m_shadowValue) / kMaximum);
            if (j >= 0 && j < m_shadowFrames.size() && j < m_lightShadowFrames.size())
                painter.drawImage(QRectF(rect()), shadows[j]);
        }
        return;
    }
    painter.fillRect(rect(), Qt::black);
    painter.setPen(m_light ? Qt::magenta : Qt::green);
    painter.drawText(rect(), Qt::AlignCenter | Qt::TextWordWrap, tr("No skin found for this ROUND slider"));
}

void slider_view::paintDouble(QPainter& painter)
{
    const int W = width();
    const int H = height();
    const QImage& normal = trackImage(Normal, m_light);
    const QImage& selected = trackImage(Selected, m_light);
    if (!normal.isNull())
        painter.drawImage(QRectF(rect()), normal);
    // Marks the stretch between the limits, measured on the full width. At width 200, limits of 10
    // and 50 percent cover 20 to 100; inverted, they cover 100 to 180.
    const int a = int(double(m_low) / kMaximum * W);
    const int b = int(double(m_high) / kMaximum * W);
    if (!selected.isNull()) {
        painter.setClipRect(m_inverted ? QRect(W - b, 0, b - a, H) : QRect(a, 0, b - a, H));
        painter.drawImage(QRectF(rect()), selected);
        painter.setClipping(false);
    }
    const ImageLook look = m_pressed ? Pressed : (m_hovered ? Hover : Normal);
    // Both thumbs share one look, and the high one is drawn over the low one.
    drawThumb(painter, m_thumbRect, look);
    drawThumb(painter, m_secondThumbRect, look);
}

void slider_view::paintLearnOverlay(QPainter& painter)
{
    if (!global_settings.isLearnMode(LEARN_MODE_CONTROL))
        return;
    // One colour marks controls that can be mapped and another those that cannot, with a separate
    // pair for the light theme. The alpha of 100 leaves the slider visible underneath.
    QColor colour = m_mappable ? (m_light ? QColor(255, 0, 255) : QColor(0, 255, 0))
                               : (m_light ? QColor(0, 0, 255) : QColor(255, 255, 0));
    colour.setAlpha(100);
    painter.fillRect(rect(), colour);
}

} // namespace dj::view
