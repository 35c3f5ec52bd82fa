/*
 * Draws a track's play position as a plain strip, a coloured waveform or a ring, and turns clicks
 * and drags on it into seek and cue actions. Engine messages mostly just store length, cues, loops
 * and position and set m_dirty; the hub's vsync tick then calls repaint_if_needed, which compares
 * a snapshot of the visible state with the last one drawn. The ring also repaints straight from a
 * position message when its step changes. A length above zero is the precondition for cues, loops,
 * alerts and mouse input, and reset() withdraws it when the track goes away.
 */
#include "view/skin/songpos_view.h"

#include "core/ConstantsTables.h"
#include "core/DragAndDrop.h"
#include "core/global_settings.h"
#include "core/system_info.h"
#include "view/skin/EngineFeed.h"
#include "view/skin/GUIView.h"
#include "view/skin/SkinImages.h"
#include "view/skin/SkinLog.h"
#include "view/skin/SkinPrompt.h"
#include "view/skin/CueList.h"
#include "view/skin/VariantValue.h"
#include "view/widgets/rename_cue_window.h"

#include <QContextMenuEvent>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDrag>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <cmath>

namespace dj::view {

namespace {

constexpr const char* kSongPosRoot = ":/ResSkin/res/res_skin/";
// The index of the matching word becomes m_kind, so the order here must agree with the kind
// constants. Whole strings are compared, so "waveform" doesn't catch "waveform_color".
constexpr std::array<const char*, 3> kKindWords {"waveform", "circular", "waveform_color"};

// One renderer shared by all the views. As a function-local static it is built on first use, so it
// doesn't depend on initialisation order between source files, and the returned reference lets
// setWaveformRenderer replace it.
songpos_view::WaveformRenderer& waveformRenderer()
{
    static songpos_view::WaveformRenderer renderer;
    return renderer;
}

// Takes the colour by value because the conversion rewrites its argument; the caller's colour
// stays as it was.
QColor lightMappedIf(QColor colour, bool light)
{
    if (light)
        global_settings.convertColorToLightTheme(colour);
    return colour;
}

QImage transparentWorkImage(const QSize& size)
{
    // Negative sizes are raised to 0, and a zero width or height then gives a null image, on which
    // fill() does nothing.
    QImage image(size.expandedTo(QSize(0, 0)), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    return image;
}

// Angle in degrees, counter-clockwise on screen, from 12 o'clock to the point, 0..360.
double ringAngle(const QPoint& centre, const QPoint& p)
{
    // Screen y grows downwards, so dy is flipped to make the angle run counter-clockwise. atan2
    // counts from 3 o'clock, and subtracting 90 moves zero to 12 o'clock. A point straight right
    // of the centre gives 0 - 90 = -90, then 270 after wrapping; callers that need a clockwise
    // angle take 360 - 270 = 90.
    const double dx = p.x() - centre.x();
    const double dy = centre.y() - p.y();
    double a = std::atan2(dy, dx) * 180.0 / M_PI - 90.0;
    while (a < 0)
        a += 360.0;
    while (a >= 360.0)
        a -= 360.0;
    return a;
}

} // namespace

// Replaces the renderer for all views, but draws nothing itself: a view keeps the images it has
// cached until update_imag next finds them cleared.
void songpos_view::setWaveformRenderer(WaveformRenderer renderer)
{
    waveformRenderer() = std::move(renderer);
}

// The descriptor is split at semicolons: image base name, kind word, channel name and, for the
// coloured strip, width and height. Missing fields read as empty strings, and so as 0 where a
// number is wanted. An unknown kind is logged and leaves NoKind, which paintEvent answers with a
// message instead of a drawing.
songpos_view::songpos_view(QWidget* parent, const QString& descriptor)
    : DJWidget(parent)
{
    // With touch events refused, Qt turns a touch into mouse events, so the mouse handlers below
    // serve both.
    setAttribute(Qt::WA_AcceptTouchEvents, false);
    updateColors();
    const QStringList fields = descriptor.split(QLatin1Char(';'), Qt::KeepEmptyParts);
    const QString base = QString::fromLatin1(kSongPosRoot) + fields.value(0);
    for (int k = 0; k < int(kKindWords.size()); ++k)
        if (fields.value(1) == QLatin1String(kKindWords[size_t(k)]))
            m_kind = k;
    if (m_kind == NoKind)
        qCWarning(lcSkin) << "unknown song position kind" << fields.value(1);

    const int channel = get_channel_id_by_name(fields.value(2));
    // A name that gives no valid channel falls back to channel 1 and stays interactive. Ids from
    // 1000 to 99999 address slots, and those views only display: the mouse handlers stop at
    // m_interactive.
    if (channel < 1) {
        m_channel = 1;
        m_interactive = true;
    } else {
        m_channel = channel;
        m_interactive = !(channel >= 1000 && channel <= 99999);
    }
    // The strips fill their whole rectangle before drawing, so Qt needn't clear it first. The ring
    // leaves parts transparent and needs the background painted behind it.
    if (m_kind != Circular)
        setAttribute(Qt::WA_OpaquePaintEvent);

    if (m_kind == WaveformColor) {
        const QSize size(fields.value(3).toInt(), fields.value(4).toInt());
        m_indicator = QImage(base + QStringLiteral("_indicator.png"));
        m_indicatorLight = invertedCopy(m_indicator);
        // The work images are, in order, dark, dark veiled, light and light veiled. The
        // descriptor's size holds until the first resize event, which recreates them at the view's
        // real size.
        for (QImage& image : m_work)
            image = transparentWorkImage(size);
        // The index is the cue colour, 0 to 8; paintWaveformColor checks the same range before
        // reading this array.
        for (int i = 0; i < 9; ++i)
            m_cueHot[size_t(i)] = QImage(
                QStringLiteral("%1misc/cue_hot_%2.png").arg(QLatin1String(kSongPosRoot), padColorToString(i)));
        m_cueMark = QImage(QString::fromLatin1(kSongPosRoot) + QStringLiteral("misc/cue_mark.png"));
        m_cueMarkLight = invertedCopy(m_cueMark);
    } else if (m_kind == Circular) {
        m_ringNormal = QImage(base + QStringLiteral("_normal.png"));
        m_ringSelected = QImage(base + QStringLiteral("_selected.png"));
        m_ringHotcue = QImage(base + QStringLiteral("_hotcue.png"));
        m_ringNormalLight = invertedCopy(m_ringNormal);
        m_ringSelectedLight = invertedCopy(m_ringSelected);
        m_ringHotcueLight = invertedCopy(m_ringHotcue);
        // Without the normal or the selected ring the view can't be drawn and shows the
        // missing-skin text. A missing hotcue image is tolerated, because paintCircular then draws
        // plain circles.
        m_skinMissing = m_ringNormal.isNull() || m_ringSelected.isNull();
        if (!m_ringNormal.isNull()) {
            setMinimumSize(m_ringNormal.size());
            setMaximumSize(m_ringNormal.size());
            resize(m_ringNormal.size());
            if (!m_ringHotcue.isNull()) {
                // Kept as a share of the ring so that markers scale with the view: a 24 pixel
                // marker on a 120 pixel ring gives 0.2, and is drawn 36 wide once the ring is 180.
                m_hotcueRatioX = double(m_ringHotcue.width()) / m_ringNormal.width();
                m_hotcueRatioY = double(m_ringHotcue.height()) / m_ringNormal.height();
            }
        }
    }
    connect(&global_settings, &app_settings::settings_changed, this, &songpos_view::app_settings_changed);
    // Adding 0.5 before the cast rounds to the nearest size: at a ratio of 1, 11.2 becomes 11; at
    // 1.5, 16.8 becomes 17.
    m_font = QFont(QStringLiteral("Roboto Medium"), int(getDpiYRatio() * 8 * 1.4 + 0.5), 500);
    // Moves must arrive with no button held, or hovering a cue and the open-hand cursor over a
    // loop would not work.
    setMouseTracking(true);
    m_loopColor = lightMappedIf(QColor(0x7f, 0x14, 0x60), global_settings.isLightTheme());
    // The two timers make the blink: this one repeats every 1500 ms and switches the flash on, and
    // the single-shot one switches it off 750 ms later.
    m_alertTimer.setSingleShot(false);
    m_alertTimer.setInterval(1500);
    connect(&m_alertTimer, &QTimer::timeout, this, &songpos_view::song_end_alert_time_timedout);
    m_flashTimer.setSingleShot(true);
    m_flashTimer.setInterval(750);
    connect(&m_flashTimer, &QTimer::timeout, this, &songpos_view::song_end_duration_timedout);
    const int alert = global_settings.general.get().songEndAlert;
    m_alertSeconds = alert >= 0 && alert <= 120 ? alert : 30;
    m_alertSuspended = false;
    m_steps = 0;
    // Counted in sixteenths of a degree per step: 60 / 16 is 3.75 degrees, and 96 steps close the
    // circle.
    m_stepSpan = m_kind == Circular ? 60.0 : 0.0;
    rebuildLayers();
    m_light = global_settings.isLightTheme();
}

songpos_view::~songpos_view() = default;

// Call once for each hub, since a second call would double the connections and send each action
// twice. Positions come from EngineFeed, the rest through the hub. The direct vsync connection
// runs the repaint check inside the tick itself, so the tick has to be emitted on the GUI thread,
// where update() is allowed.
void songpos_view::initConnections(GUIView* hub)
{
    connect(this, &songpos_view::do_action, hub, &GUIView::receive_action);
    connect(hub, &GUIView::send_audio_property_changed, this, &songpos_view::received_audio_property_changed);
    connect(hub, &GUIView::vsyncUpdate, this, &songpos_view::repaint_if_needed, Qt::DirectConnection);
    connect(EngineFeed::instance(), &EngineFeed::send_audio_position_changed, this,
        &songpos_view::received_audio_position_changed);
    connect(hub, &GUIView::updateColors, this, &songpos_view::updateColors);
    connect(hub, &GUIView::updateTheme, this, &songpos_view::refreshTheme);
}

void songpos_view::refreshTheme()
{
    m_dirty = true;
    m_light = global_settings.isLightTheme();
    // The cached markers were drawn in the old theme's colours; a null overlay makes paintCircular
    // build them again.
    m_cueOverlay = QImage();
    global_settings.convertColorToLightTheme(m_loopColor);
    rebuildLayers();
}

void songpos_view::setChannel(int channel)
{
    m_channel = channel;
}

// Takes effect at the next waveform render, where update_imag passes a repetition of 2 instead of
// 1.
void songpos_view::setPrepare()
{
    m_prepare = true;
}

void songpos_view::updateColors()
{
    m_accent = QColor(accentInForce());
    m_dirty = true;
}

// Reduces the view to what a viewer could tell apart. The play position is floored to whole
// pixels, so a 200 second track on a 400 pixel strip changes about twice a second, not on each
// tick. A position that isn't finite becomes -1, because converting it to int would be undefined.
songpos_view::Shown songpos_view::shown() const
{
    const double x = m_kind == Circular ? -1.0 : playX();
    return {std::isfinite(x) ? int(std::floor(x)) : -1, m_kind == Circular ? circularSteps() : 0, alertDue(), m_flashOn,
        m_hoveredCue, m_pressed};
}

void songpos_view::repaint_if_needed()
{
    // A paused deck's view stays as it was drawn: with OpenGL waveforms in the window any
    // repaint recomposes the whole window.
    const Shown now = shown();
    // The snapshot covers position, alert, hover and press; m_dirty covers what it leaves out,
    // such as cues, loops and colours. Both are brought up to date before update(), so one change
    // asks for one repaint.
    if (!m_dirty && now == m_shown)
        return;
    m_dirty = false;
    m_shown = now;
    update();
}

void songpos_view::app_settings_changed(SettingsCategory_enum category)
{
    m_dirty = true;
    switch (int(category)) {
    case 19:
        // update_imag keeps any render that isn't null, so both must be dropped first or the old
        // picture would simply be copied again.
        m_rendered = QImage();
        m_renderedLight = QImage();
        update_imag();
        break;
    case 11:
        m_alertSeconds = global_settings.general.get().songEndAlert;
        break;
    case 4:
        rebuildLayers();
        break;
    default:
        break;
    }
}

int songpos_view::positionIndexChannel() const
{
    return m_channel;
}

// Slot ids pack two numbers: 3012 is read as slotPosition(3, 12). Outside both ranges the result
// is -1, which callers treat as "no position".
double songpos_view::currentPosition() const
{
    if (m_channel >= 1 && m_channel <= 999)
        return m_pos.deckPosition(m_channel);
    if (m_channel >= 1000 && m_channel <= 99999)
        return m_pos.slotPosition(m_channel / 1000, m_channel % 1000);
    return -1.0;
}

// The message isn't filtered by channel; the view picks its own position out of the payload. A
// position that is missing, negative or NaN is ignored and the previous one stays. The strips just
// store it and leave drawing to the vsync check.
void songpos_view::received_audio_position_changed(AUDIOEnum, int, QVariant value)
{
    const auto pos = variantValue<AudioSongPos>(value);
    if (!pos)
        return;
    if (m_kind == Circular) {
        if (m_channel < 1 || m_channel > 999)
            return;
        const double p = pos->deckPosition(m_channel);
        // Written as a negated comparison so that NaN is rejected along with negative values.
        if (!(p >= 0.0))
            return;
        m_pos = *pos;
        const int steps = m_length > 0 ? int(p * kRingSteps / m_length) : 0;
        // Position messages come far more often than the ring can show a difference, so it
        // repaints just when the step number changes. A position at or past the end leaves the
        // last step standing.
        if (steps != m_steps && p < m_length) {
            m_steps = steps;
            repaint();
        }
        return;
    }
    double p = -1.0;
    if (m_channel >= 1 && m_channel <= 999)
        p = pos->deckPosition(m_channel);
    else if (m_channel >= 1000 && m_channel <= 99999)
        p = pos->slotPosition(m_channel / 1000, m_channel % 1000);
    else
        return;
    if (!(p >= 0.0))
        return;
    m_pos = *pos;
}

// Forgets the track but not m_pos or m_media. Zeroing m_length is the important part: it switches
// off mouse input, cue drawing and the alert, and lets the next length message be accepted.
// m_hoveredCue isn't touched, which is why mousePressEvent checks it against the list size. The
// alert stays suspended until a play state message releases it.
void songpos_view::reset()
{
    m_steps = 0;
    m_length = 0.0;
    m_cues.clear();
    m_loop = AUDIOLoop();
    m_savedLoop = AUDIOLoop();
    m_loopBand = QRect();
    m_alertRect = QRect();
    m_alertSuspended = true;
}

// With all false just the unveiled images, 0 and 2, are cleared; the veiled copies at 1 and 3 keep
// their content.
void songpos_view::clearWork(bool all)
{
    for (size_t i = 0; i < m_work.size(); ++i)
        if (all || i == 0 || i == 2)
            m_work[i].fill(Qt::transparent);
}

// Handles messages for this view's own channel. Each payload is unpacked by type, and one that
// doesn't hold the expected type changes no stored value. Properties without a case return before
// m_dirty is set, so they cause no repaint.
void songpos_view::received_audio_property_changed(AUDIOEnum property, int channel, QVariant value)
{
    if (channel != m_channel)
        return;
    switch (property) {
    case AUDIO_PROPERTY_1:
        if (const auto length = variantValue<AUDIOLength>(value)) {
            // The first finite length wins: later reports are ignored until reset() has put
            // m_length back to 0.
            if (m_length <= 0 && std::isfinite(length->length))
                m_length = length->length;
            if (length->fullStateReport && m_kind == Waveform)
                m_deckPath = length->path;
        }
        break;
    case AUDIO_CUE:
        if (const auto cue = variantValue<AudioCue>(value)) {
            storeCue(m_cues, *cue);
            // paintCircular reuses the overlay as long as it isn't null, so each change to the cue
            // list has to drop it.
            m_cueOverlay = QImage();
        }
        break;
    case AUDIO_CUE_REMOVED:
        if (const auto number = variantValue<int>(value)) {
            removeCue(m_cues, *number);
            m_cueOverlay = QImage();
        }
        break;
    case AUDIO_ALL_CUES_REMOVED:
        m_cues.clear();
        m_cueOverlay = QImage();
        break;
    case AUDIO_PROPERTY_8:
    case AUDIO_PROPERTY_9:
    case AUDIO_DECK_CLOSED:
        m_deckPath.clear();
        if (m_kind != Waveform)
            m_cueOverlay = QImage();
        if (m_kind == WaveformColor)
            clearWork(true);
        reset();
        break;
    case AUDIO_PLAY_STATE:
        if (const auto state = variantValue<int>(value)) {
            // The end-of-track alert may run in states 0 and 3 alone; state 2 also discards the
            // stored positions.
            m_alertSuspended = !(*state == 0 || *state == 3);
            if (*state == 2)
                m_pos = AudioSongPos();
        }
        break;
    case AUDIO_TRACK_INFO:
        if (const auto media = variantValue<AudioMediaInfo>(value)) {
            m_media = *media;
            // Both renders belong to the previous track and would otherwise be reused by
            // update_imag.
            m_rendered = QImage();
            m_renderedLight = QImage();
            update_imag();
        }
        break;
    case AUDIO_PROPERTY_44:
        if (m_channel >= 1001) {
            if (m_kind == Waveform)
                m_cueOverlay = QImage();
            if (m_kind == WaveformColor)
                clearWork(false);
            reset();
        }
        break;
    case AUDIO_LOOP_INFO:
        if (const auto loop = variantValue<AUDIOLoop>(value))
            m_loop = *loop;
        break;
    case AUDIO_SAVED_CUE_LOOP:
        if (const auto loop = variantValue<AUDIOLoop>(value))
            m_savedLoop = *loop;
        break;
    case AUDIO_STEM_POSITION:
        if (const auto seconds = variantValue<qint64>(value))
            m_stemProgress = *seconds;
        break;
    default:
        return;
    }
    m_dirty = true;
}

// Fills the four work images from two renders, one per theme. The renders are cached, so after a
// resize the existing picture is stretched to the new size, not computed again; whoever changes
// the waveform data or its colours must clear them first. Other kinds, and tracks without waveform
// data, leave at once.
void songpos_view::update_imag()
{
    if (m_kind != WaveformColor || m_media.waveform.isEmpty())
        return;
    const QList<unsigned char> bytes(m_media.waveform.cbegin(), m_media.waveform.cend());
    const QMatrix4x4 colours = global_settings.general.get().waveformColors;
    const int repetition = m_prepare ? 2 : 1;
    const auto render = [&](bool background) {
        // With no renderer installed the result is a null image: the work images come out empty
        // under their veil, and the next call tries again.
        return waveformRenderer() ? waveformRenderer()(bytes, height(), colours, repetition, background) : QImage();
    };
    const auto fillFrom = [](QImage& target, const QImage& source, const QColor& veil) {
        // The target still holds the previous picture, which would show through wherever the new
        // one is transparent.
        target.fill(Qt::transparent);
        QPainter painter(&target);
        if (!source.isNull())
            painter.drawImage(QRect(QPoint(0, 0), target.size()), source);
        // An invalid colour stands for "no veil". The veils have alpha 128, about half, so the
        // played part fades towards black in the dark theme and white in the light one.
        if (veil.isValid())
            painter.fillRect(QRect(QPoint(0, 0), target.size()), veil);
    };
    if (m_rendered.isNull())
        m_rendered = render(false);
    fillFrom(m_work[0], m_rendered, QColor());
    fillFrom(m_work[1], m_rendered, QColor(0, 0, 0, 128));
    if (m_renderedLight.isNull())
        m_renderedLight = render(true);
    fillFrom(m_work[2], m_renderedLight, QColor());
    fillFrom(m_work[3], m_renderedLight, QColor(255, 255, 255, 128));
}

void songpos_view::resizeEvent(QResizeEvent* event)
{
    if (m_kind == WaveformColor) {
        // The images must have the new size before update_imag runs, because it draws to whatever
        // size they have.
        for (QImage& image : m_work)
            image = transparentWorkImage(size());
        update_imag();
    }
    rebuildLayers(); // the ring's layers follow the view's size
    m_cueOverlay = QImage();
    m_dirty = true;
    DJWidget::resizeEvent(event);
}

// Prepares the two ring pictures for the current size and theme. It must run again when either
// changes, as paintCircular copies these layers without looking at the source images.
void songpos_view::rebuildLayers()
{
    if (m_kind != Circular)
        return;
    const bool light = global_settings.isLightTheme();
    // Layers hold device pixels, so painting copies them without scaling.
    const qreal ratio = skinPixelRatio();
    const auto layer = [this, ratio](const QImage& ring) {
        // At a ratio of 2, a 100 by 100 view gets a 200 by 200 pixmap, while the painter still
        // works in 100 by 100 coordinates. The minimum of 1 by 1 avoids a null pixmap, which can't
        // be painted on.
        QPixmap pixmap(size().expandedTo(QSize(1, 1)) * ratio);
        pixmap.setDevicePixelRatio(ratio);
        pixmap.fill(Qt::transparent);
        if (!ring.isNull()) {
            QPainter painter(&pixmap);
            painter.setRenderHint(QPainter::SmoothPixmapTransform);
            painter.drawImage(QRect(QPoint(0, 0), size().expandedTo(QSize(1, 1))), ring);
        }
        return pixmap;
    };
    m_layerBack = layer(light ? m_ringNormalLight : m_ringNormal);
    m_layerFront = layer(light ? m_ringSelectedLight : m_ringSelected);
}

// ---- painting ---------------------------------------------------------------------------

double songpos_view::playX() const
{
    // During a drag the line follows the pointer, not the engine, so it doesn't jump back while
    // the user is still choosing a spot.
    if (m_dragging)
        return m_dragPoint.x();
    const int w = width();
    if (m_channel >= 1 && m_channel <= 999) {
        const double p = m_pos.deckPosition(m_channel);
        // Position 50 in a 200 second track on a 400 pixel strip gives 100.5. The length check
        // prevents a division by zero, and -1 tells the painters that there is no line to draw.
        return m_length > 0 && p >= 0 ? w * p / m_length + 0.5 : -1.0;
    }
    if (m_channel >= 1001 && m_channel <= 99999) {
        const double p = m_pos.slotPosition(m_channel / 1000, m_channel % 1000);
        return m_length > 0 && p >= 0 ? w * p / m_length : -1.0;
    }
    return m_dragPoint.x();
}

void songpos_view::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // The ring handles deck channels, so an id above 999 gets the message just as a missing image
    // does.
    if (m_kind == NoKind || (m_kind == Circular && (m_skinMissing || m_channel > 999))) {
        paintMissing(painter);
        return;
    }
    if (m_kind == WaveformColor)
        paintWaveformColor(painter);
    else if (m_kind == Waveform)
        paintWaveform(painter);
    else
        paintCircular(painter);
}

void songpos_view::paintMissing(QPainter& painter)
{
    painter.fillRect(rect(), Qt::black);
    painter.setPen(m_light ? Qt::magenta : Qt::green);
    painter.drawText(rect(), Qt::AlignCenter | Qt::TextWordWrap, tr("No skin found for this songpos element"));
}

// Paints the loop and records its rectangle, which the mouse handlers use as the grab area. An
// active loop takes precedence over a saved one.
void songpos_view::paintLoopBand(QPainter& painter, int top, int bottom)
{
    // Cleared before the early returns, so a loop that has gone can't still be grabbed.
    m_loopBand = QRect();
    const AUDIOLoop* loop = m_loop.length > 0 ? &m_loop : (m_savedLoop.length > 0 ? &m_savedLoop : nullptr);
    if (!loop || !(m_length > 0))
        return;
    const int w = width();
    const double x = loop->start / m_length * w + 0.5;
    // Short loops are widened to 8 pixels so they stay visible and can be grabbed. On a 400 pixel
    // strip and a 200 second track, a loop from 50 lasting 2 gives x = 100.5 and a width of 4.5,
    // raised to 8, so it covers columns 100 to 107.
    const double band = std::max(8.0, loop->length / m_length * w + 0.5);
    // Checked before the casts, because converting a huge or non-finite double to int is
    // undefined.
    if (!std::isfinite(x) || !std::isfinite(band) || std::abs(x) > 1e6 || band > 1e6)
        return;
    m_loopBand = QRect(QPoint(int(x), top), QPoint(int(x) + int(band) - 1, bottom));
    painter.fillRect(m_loopBand, m_loopColor);
}

// Paints back to front: background, waveform, veiled played part, cues, play line, loop band and
// the one-pixel row at the bottom. Changing the order changes what covers what.
void songpos_view::paintWaveformColor(QPainter& painter)
{
    const int w = width();
    const int h = height();
    const bool light = global_settings.isLightTheme();
    painter.fillRect(rect(), light ? Qt::white : Qt::black);
    const double p = playX();
    painter.drawImage(0, 0, light ? m_work[2] : m_work[0]);
    // The veiled copy is laid over columns 0 to played - 1: for p = 100.5, played is 102 and
    // columns 0 to 101 are dimmed.
    const int played = int(p + 2);
    if (played > 0) {
        const QImage& dim = light ? m_work[3] : m_work[1];
        painter.drawImage(QRect(0, 0, played, h), dim, QRect(0, 0, played, h));
    }
    if (m_length > 0) {
        painter.setFont(m_font);
        for (const AudioCue& cue : m_cues) {
            if (cue.number > 999)
                continue;
            const double xd = w * cue.position / m_length;
            if (!std::isfinite(xd) || xd < 0 || xd > 1e6)
                continue;
            const int x = int(xd);
            // Numbered cues start at their position and carry their number; cue 0 gets the mark
            // image, centred on its position.
            if (cue.number != 0) {
                // The range check protects the array index. A colour outside 0 to 8, or an image
                // that failed to load, falls back to the bare number.
                if (cue.color >= 0 && cue.color <= 8 && !m_cueHot[size_t(cue.color)].isNull()) {
                    const QImage& image = m_cueHot[size_t(cue.color)];
                    painter.drawImage(x, h - image.height(), image);
                    painter.setPen(light ? Qt::white : Qt::black);
                    // The number sits in the top 11/24 of the image: 22 pixels for an image 48
                    // high.
                    painter.drawText(QRect(x + 1, -1, image.width(), image.height() * 11 / 24),
                        Qt::AlignLeft | Qt::AlignTop, QString::number(cue.number));
                } else {
                    painter.setPen(light ? Qt::black : Qt::white);
                    painter.drawText(QRect(x + 1, -1, 14, 16), Qt::AlignLeft | Qt::AlignTop, QString::number(cue.number));
                }
            } else {
                const QImage& mark = light ? m_cueMarkLight : m_cueMark;
                painter.drawImage(x - mark.width() / 2, h - mark.height(), mark);
            }
        }
    }
    if (p >= 0) {
        const QImage& indicator = light ? m_indicatorLight : m_indicator;
        painter.drawImage(int(p - indicator.width() * 0.5), 0, indicator);
    }
    paintLoopBand(painter, 0, h - 1);
    // The tempo is a divisor below, so a track without one gets neither the stem line nor the
    // automix marks.
    if (m_length > 0 && m_media.bpm != 0) {
        if (m_stemProgress > 0)
            painter.fillRect(QRect(0, h - 1, int(m_stemProgress / m_length * w), 1), m_accent);
        if (global_settings.general.get().useIntroOutro) {
            const int beats = global_settings.mixer.get().automix_fader_duration;
            // Width of the fade in pixels. The inner cast cuts it to whole seconds: 16 beats at
            // 125 bpm are 7.68 seconds, taken as 7, which is 14 pixels on a 512 pixel strip for a
            // 256 second track.
            const int span = int(int(60.0 / m_media.bpm * beats) / m_length * w);
            const QColor white = lightMappedIf(Qt::white, light);
            AUDIOTrackInfo info;
            info.media = m_media;
            const double in = info.getAutomixInPoint();
            const double out = info.getAutomixOutPoint();
            if (in >= 0)
                painter.fillRect(QRect(int(w * in / m_length), h - 1, span, 1), white);
            if (out > 0) {
                // The fade-out mark is pushed left when it would run past the edge. Without an out
                // point it takes the last span pixels of the strip.
                int x = int(w * out / m_length);
                if (x + span > w)
                    x = w - span;
                painter.fillRect(QRect(x, h - 1, span, 1), white);
            } else {
                painter.fillRect(QRect(w - span, h - 1, span, 1), white);
            }
        }
    }
}

void songpos_view::paintWaveform(QPainter& painter)
{
    const int w = width();
    const int h = height();
    const bool light = global_settings.isLightTheme();
    painter.fillRect(rect(), light ? Qt::white : Qt::black);
    if (m_length > 0) {
        for (qsizetype i = 0; i < m_cues.size(); ++i) {
            // The mark is three pixels wide and starts one pixel early, so a cue at x = 100 covers
            // 99 to 101. updateOverCue uses the same geometry; change them together.
            const double xd = w * m_cues[i].position / m_length - 1;
            if (!std::isfinite(xd) || std::abs(xd) > 1e6)
                continue;
            const int x = int(xd);
            QColor colour(200, 200, 200);
            if (i == m_hoveredCue)
                colour = m_pressed ? QColor(90, 90, 255) : QColor(90, 90, 128);
            painter.fillRect(QRect(QPoint(x, 0), QPoint(x + 2, h - 1)), lightMappedIf(colour, light));
        }
    }
    // The band leaves a fifth free above and below: with a height of 40 it runs from row 8 to row
    // 31.
    paintLoopBand(painter, h / 5, h - 1 - h / 5);
    paintAlert(painter);
}

double songpos_view::alertThreshold() const
{
    // Adding the fraction of the length makes the alert begin on a whole second of play time: with
    // a length of 200.4 and a setting of 30, the threshold is 30.4 and the alert starts at
    // position 170.
    return m_alertSeconds == 0 ? 0.0 : (m_length - std::floor(m_length)) + m_alertSeconds;
}

// Tests the same conditions as paintAlert, but without side effects, so shown() can call it on
// each tick. A change of its result triggers the paint in which paintAlert starts or stops the
// timers.
bool songpos_view::alertDue() const
{
    if (m_channel > 4 || m_alertSuspended || !(m_length > 0))
        return false;
    const double position = currentPosition();
    return position > 0 && alertThreshold() >= m_length - position;
}

// Drives the blink as well as drawing it. Entering the alert zone starts both timers, and leaving
// it, for instance by seeking back, stops the repeating one.
void songpos_view::paintAlert(QPainter& painter)
{
    if (m_channel > 4 || m_alertSuspended || !(m_length > 0))
        return;
    const double position = currentPosition();
    const double remaining = m_length - position;
    const double threshold = alertThreshold();
    // The isActive test matters: restarting the timer on each paint could keep it from ever
    // running out.
    if (position > 0 && threshold >= remaining && !m_alertTimer.isActive()) {
        m_alertTimer.start();
        m_flashTimer.start();
        m_flashOn = true;
    }
    if (position > 0 && remaining > threshold && m_alertTimer.isActive()) {
        m_alertTimer.stop();
        m_flashOn = false;
    }
    if (m_flashOn && position > 0 && threshold >= remaining) {
        // The corners are inclusive, hence the -1: halfway through the track on a 400 pixel strip
        // the red area covers columns 0 to 199.
        m_alertRect = QRect(QPoint(0, 0), QPoint(int(width() * position / m_length + 0.5) - 1, height() - 1));
        QColor colour(230, 80, 80, 200);
        painter.fillRect(m_alertRect, lightMappedIf(colour, global_settings.isLightTheme()));
    }
}

void songpos_view::song_end_alert_time_timedout()
{
    // Just the flag changes here. It is part of the snapshot, so the next vsync tick notices it
    // and repaints.
    m_flashOn = true;
    m_flashTimer.start();
}

void songpos_view::song_end_duration_timedout()
{
    m_flashOn = false;
}

// During a drag the step comes from the pointer, otherwise from the stored position, and outside
// the track the last step is kept. ringAngle runs counter-clockwise, so it is subtracted from 360:
// a pointer at 3 o'clock gives 360 - 270 = 90 degrees, or 24 of 96 steps. Exactly 12 o'clock gives
// 360 degrees, the full ring.
int songpos_view::circularSteps() const
{
    const double position = currentPosition();
    const bool inTrack = m_channel >= 0 && position >= 0 && position < m_length;
    if (m_dragging && inTrack) {
        const QPoint centre(width() / 2, height() / 2);
        const float a = float(360.0 - ringAngle(centre, m_dragPoint));
        return int(a * 96.0f / 360.0f);
    }
    if (inTrack)
        return m_length > 0 ? int(position * kRingSteps / m_length) : 0;
    return m_steps;
}

// Places a marker's top-left corner on the edge of the ring and turns it so that it points
// inwards. Painting and hit testing both use it, so they agree on where a cue is. It divides by
// m_length, so callers first make sure that is above zero.
QTransform songpos_view::markerTransform(double position) const
{
    const int w = width();
    const int h = height();
    const double a = (position < 0 ? 0.0 : position * 360.0) / m_length;
    // 270 degrees would be 12 o'clock with y pointing down; 265 puts the corner five degrees
    // before the cue's angle.
    const double r = (a + 265.0) * M_PI / 180.0;
    QTransform transform;
    transform.translate(std::cos(r) * (w / 2) + w / 2, std::sin(r) * (h / 2) + h / 2);
    transform.rotate(a);
    return transform;
}

void songpos_view::paintCircular(QPainter& painter)
{
    const int w = width();
    const int h = height();
    const int s = circularSteps();
    painter.drawPixmap(rect(), m_layerBack);
    if (s > 0) {
        // The lit sector runs clockwise from 12 o'clock over s steps; the rest of the
        // selected layer stays hidden.
        const QRectF whole(rect());
        QPainterPath sector(whole.center());
        // arcTo counts counter-clockwise, so the negative sweep makes the sector grow clockwise:
        // 24 steps give 60 * 24 / 16 = 90 degrees.
        sector.arcTo(whole, 90.0, -(m_stepSpan * std::clamp(s, 0, 96)) / 16.0);
        sector.closeSubpath();
        painter.save();
        // At 96 steps the whole layer is lit and no clip is needed. save and restore keep the
        // sector's clip from cutting off the cues drawn later.
        if (s < 96)
            painter.setClipPath(sector);
        painter.drawPixmap(rect(), m_layerFront);
        painter.restore();
    }
    if (m_cues.isEmpty() || !(m_length > 0))
        return;
    // The markers are expensive to draw and rarely change, so they are kept as one image. Anything
    // that alters the cues, the size or the theme has to null it.
    if (!m_cueOverlay.isNull()) {
        painter.drawImage(0, 0, m_cueOverlay);
        return;
    }
    const bool light = global_settings.isLightTheme();
    if (m_ringHotcue.isNull()) {
        painter.setRenderHint(QPainter::Antialiasing);
        for (qsizetype i = 0; i < m_cues.size(); ++i) {
            // The circle is placed one 96th of the track, 3.75 degrees, before the cue; near the
            // start, where that would be negative, the cue's own position is used.
            double t = m_cues[i].position - m_length / 96;
            if (t < 0)
                t = m_cues[i].position;
            const double angle = (t * 360 / m_length + 270) * M_PI / 180.0;
            const QPointF point(std::cos(angle) * (w / 2 - 12) + w / 2, std::sin(angle) * (h / 2 - 12) + h / 2);
            QColor colour(255, 10, 10);
            if (i == m_hoveredCue)
                colour = m_pressed ? QColor(90, 90, 255) : QColor(90, 90, 128);
            painter.setPen(QPen());
            painter.setBrush(lightMappedIf(colour, light));
            // Qt counts pie angles in sixteenths of a degree, so 5760 is a full circle.
            painter.drawPie(QRect(int(point.x()), int(point.y()), 12, 12), 0, 5760);
        }
        return;
    }
    const qreal ratio = skinPixelRatio();
    QImage overlay(size() * ratio, QImage::Format_ARGB32_Premultiplied);
    overlay.setDevicePixelRatio(ratio);
    overlay.fill(Qt::transparent);
    {
        // Lives in its own block so that painting on the overlay has ended before the image is
        // copied and drawn.
        QPainter p(&overlay);
        p.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
        const QSizeF marker(m_hotcueRatioX * w, m_hotcueRatioY * h);
        QFont font(QStringLiteral("times new roman,utopia"));
        // At least 1, since Qt rejects a point size of zero or less.
        font.setPointSize(std::max(1, int(0.5 * marker.width())));
        font.setStyleHint(QFont::Serif);
        font.setItalic(true);
        const QFontMetricsF metrics(font);
        for (const AudioCue& cue : m_cues) {
            const QTransform transform = markerTransform(cue.position);
            p.setTransform(transform);
            p.drawImage(QRectF(QPointF(0, 0), marker), light ? m_ringHotcueLight : m_ringHotcue);
            // The marker image turns with the ring but its number stays upright: the rotation is
            // dropped, and just the marker's centre is mapped to place the text.
            p.resetTransform();
            const QString number = QString::number(cue.number);
            QPainterPath path;
            path.addText(QPointF(0, 0), font, number);
            const QPointF centre = transform.map(QRectF(QPointF(0, 0), marker).center());
            const QRectF box = metrics.boundingRect(number);
            // The text path starts at its baseline origin, so it is shifted by the centre of its
            // own bounding box to sit in the middle of the marker.
            path.translate(centre - box.center());
            p.fillPath(path, light ? Qt::black : Qt::white);
        }
    }
    m_cueOverlay = overlay;
    painter.drawImage(0, 0, m_cueOverlay);
}

// ---- interaction ------------------------------------------------------------------------

bool songpos_view::event(QEvent* event)
{
    return DJWidget::event(event);
}

// The first match wins: a hovered cue, then the loop band, then a seek. A cue press jumps at once
// and leaves m_pressed false, so the release that follows does nothing.
void songpos_view::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !m_interactive || !(m_length > 0))
        return;
    const QPoint p = event->position().toPoint();
    // The list may have shrunk since the pointer last moved, so the index is checked again.
    if (m_hoveredCue >= 0 && m_hoveredCue < m_cues.size()) {
        emit do_action(UIActionEnum::goto_cue, m_channel, control_value(CONTROL_AUTO, m_cues[m_hoveredCue].number));
        return;
    }
    if (m_loopBand.contains(p)) {
        m_pressPoint = p;
        // This only arms the drag. If the button comes up without a move, mouseReleaseEvent treats
        // it as an ordinary click and seeks to that point.
        m_loopDragArmed = true;
        m_pressed = true;
        return;
    }
    // The ring reacts within a band 15 pixels wide along its edge; presses in the middle are
    // ignored.
    if (m_kind == Circular) {
        QPainterPath band;
        band.addEllipse(QRectF(QPointF(0, 0), QPointF(width() - 1, height() - 1)));
        QPainterPath inner;
        inner.addEllipse(QRectF(QPointF(15, 15), QPointF(width() - 16, height() - 16)));
        if (!band.subtracted(inner).contains(QPointF(p)))
            return;
    }
    m_pressed = true;
    m_dragPoint = p;
}

void songpos_view::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_interactive || !(m_length > 0))
        return;
    const QPoint p = event->position().toPoint();
    if (m_loop.length > 0 && m_loopBand.contains(p))
        setCursor(Qt::OpenHandCursor);
    else
        unsetCursor();
    // A press becomes a seek drag on the first move outside the loop band, even when it began on
    // the band. Once begun, the drag continues across the band.
    if (m_pressed && !m_dragging && !m_loopBand.contains(p))
        m_dragging = true;
    if (m_dragging) {
        m_dragPoint = p;
    } else if (m_loopDragArmed && m_loopBand.contains(p) && p != m_pressPoint) {
        startLoopDrag();
    } else {
        updateOverCue(p);
    }
}

// exec() blocks until the drop, and the button release goes to the drag operation, not to
// mouseReleaseEvent. The press flags are therefore cleared here; otherwise the next plain move
// would look like a drag. Qt disposes of the QDrag itself.
void songpos_view::startLoopDrag()
{
    auto* drag = new QDrag(this);
    drag->setMimeData(loopDragMime());
    drag->exec(Qt::MoveAction);
    m_pressed = false;
    m_loopDragArmed = false;
}

QMimeData* songpos_view::loopDragMime() const
{
    return getMimeDataForDeck(m_channel, m_deckPath);
}

// Converts a point to the seek scale of 0 to 32766. On a strip 400 wide, x = 100 gives 8191. The
// ring goes by m_dragPoint, the last press or move, and snaps to whole seconds.
int songpos_view::seekValue(const QPoint& point) const
{
    if (m_kind == Circular) {
        const double a = ringAngle(QPoint(width() / 2, height() / 2), m_dragPoint);
        // Holds time in 96ths of a second: 3 o'clock on a 200 second track gives 24 * 200 = 4800,
        // which is 50 seconds and a seek value of 8191.
        const double t = int((360.0 - a) * 96.0 / 360.0 * m_length);
        long long seconds = (long long)(t) / 96;
        if (seconds >= m_length)
            seconds = (long long)(m_length);
        if (seconds < 0)
            seconds = 0;
        return std::clamp(int(float(seconds) * 32766.0f / float(m_length)), 0, 32766);
    }
    const int v = int(float(point.x()) / float(width()) * 32766.0f);
    // The pointer can leave the view during a drag, so x may be negative or beyond the width.
    return std::clamp(v, 0, 32766);
}

void songpos_view::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !m_interactive || !(m_length > 0) || !m_pressed)
        return;
    // seekValue divides by the width, so a view without one sends nothing. The value is worked out
    // before the drag flags are cleared; after that playX follows the engine's position again.
    if (width() > 0)
        emit do_action(UIActionEnum::song_pos, m_channel, control_value(CONTROL_SET, seekValue(event->position().toPoint())));
    m_dragging = false;
    m_pressed = false;
    m_loopDragArmed = false;
}

void songpos_view::leaveEvent(QEvent* event)
{
    if (m_interactive)
        updateOverCue(QPoint(-1, -1));
    DJWidget::leaveEvent(event);
}

// Finds the cue under the point and stores its index, the first match winning where marks overlap.
// The ring and the plain strip are tested; on the coloured strip the index stays -1, so cues there
// can't be clicked or opened in the menu.
void songpos_view::updateOverCue(const QPoint& p)
{
    m_hoveredCue = -1;
    if (m_cues.isEmpty() || !(m_length > 0))
        return;
    const QSize marker = m_ringHotcue.isNull() ? QSize(3, 3) : m_ringHotcue.size();
    const int w = width();
    for (qsizetype i = 0; i < m_cues.size(); ++i) {
        if (m_kind == Circular) {
            const QRect box = markerTransform(m_cues[i].position).mapRect(QRect(QPoint(0, 0), marker));
            if (box.contains(p)) {
                m_hoveredCue = int(i);
                return;
            }
        } else if (m_kind == Waveform) {
            // Integer division makes half of 3 equal 1, the same offset paintWaveform uses for its
            // marks.
            const double xd = w * m_cues[i].position / m_length - marker.width() / 2;
            if (!std::isfinite(xd))
                continue;
            const int x = int(xd);
            if (QRect(QPoint(x, 0), QPoint(x + marker.width() - 1, height() - 1)).contains(p)) {
                m_hoveredCue = int(i);
                return;
            }
        }
    }
}

void songpos_view::contextMenuEvent(QContextMenuEvent* event)
{
    if (!m_interactive || !(m_length > 0))
        return;
    // Looked up afresh at the click position instead of relying on the last mouse move.
    updateOverCue(event->pos());
    if (m_hoveredCue < 0 || m_hoveredCue >= m_cues.size())
        return;
    const int index = m_hoveredCue;
    // Copied before the menu opens, because the menu runs its own event loop and engine messages
    // may change the cue list meanwhile. Delete then still names the cue that was clicked.
    const int number = m_cues[index].number;
    QMenu menu(this);
    QAction* rename = menu.addAction(tr("Rename"));
    QAction* remove = menu.addAction(tr("Delete"));
    QAction* chosen = SkinPrompt::instance().execMenu(menu, event->globalPos());
    if (chosen == remove) {
        emit do_action(UIActionEnum::delete_cue, m_channel, control_value(CONTROL_AUTO, number));
    } else if (chosen == rename) {
        rename_cue_window dialog(this, m_cues[index].name);
        dialog.activateWindow();
        // The list may also shrink while the dialog is open, so the index is tested again before
        // use. Cancelling sends nothing.
        if (SkinPrompt::instance().execDialog(dialog) == QDialog::Accepted && index < m_cues.size()) {
            control_value value(CONTROL_AUTO, m_cues[index].number);
            value.text = dialog.lineEdit()->text();
            emit do_action(UIActionEnum::set_cue_name, m_channel, value);
        }
    }
}

} // namespace dj::view
