/*
 * Draws skin indicators such as meters, progress bars, the turning wheel, cue and sampler lamps
 * and album art. The constructor turns a descriptor into a type (how to draw) and a kind (what to
 * show), and loads the images. After initConnections, hub and engine messages are reduced to a few
 * numbers, chiefly m_level, m_value and m_loadProgress. Most fast-changing values request no paint
 * themselves: repaint_if_new_level runs on the hub's vsync signal and calls update() when the
 * change would be visible. paintEvent then draws by type. Covers come through two functions shared
 * by all elements and are announced by CoverNotices.
 */
#include "view/skin/visual_view.h"

#include "core/global_settings.h"
#include "view/skin/EngineFeed.h"
#include "view/skin/GUIView.h"
#include "view/skin/SkinImages.h"
#include "view/skin/SkinLog.h"
#include "view/skin/VariantValue.h"
#include "view/widgets/SvgButton.h"

#include <QFile>
#include <QHash>
#include <QMouseEvent>
#include <QPainter>
#include <QSvgRenderer>
#include <QTouchEvent>
#include <cmath>

namespace dj::view {

namespace {

using K = VisualKindEnum;
using Ty = VisualTypeEnum;

// One lookup function serves all elements. It is empty until setCoverSource is called, so callers
// test it before calling it.
visual_view::CoverSource& coverLookup()
{
    static visual_view::CoverSource source;
    return source;
}

visual_view::CoverLibrary& coverLibrary()
{
    static visual_view::CoverLibrary library;
    return library;
}

// Length of one wheel turn, about 1.82, in the unit of the deck position. A position of 2.0 is one
// full turn plus 0.18, which gives a level of 0.1.
constexpr double kPlatterTurn = 60.0 / 33.0;

// These kinds get no background fill in paintEvent, so what lies behind the element stays visible
// around the lamp.
bool isOnOffKind(K kind)
{
    switch (kind) {
    case K::equalizer_onoff:
    case K::loop_onoff:
    case K::cue_onoff:
    case K::cue_loop_onoff:
    case K::sampler_onoff:
    case K::sequencer_onoff:
    case K::fx_onoff:
        return true;
    default:
        return false;
    }
}

// Keep this list in step with the switch in received_audio_visual_changed. A kind handled there
// but absent here is never connected to the feed and its level would stand still.
bool isVisualsKind(K kind)
{
    return kind == K::beat || kind == K::level || kind == K::level_left || kind == K::level_right || kind == K::cpu
        || kind == K::battery;
}

bool isPositionKind(K kind)
{
    return kind == K::rotation || kind == K::position || kind == K::sample_position;
}

// An invalid colour passes through unchanged, so the isValid() tests in paintLinear can still tell
// that the descriptor gave none.
QColor themed(QColor colour, bool light)
{
    if (light && colour.isValid())
        global_settings.convertColorToLightTheme(colour);
    return colour;
}

} // namespace

// One object for the whole program, created on first use. Album art elements connect to it in
// their constructor, so a single notice reaches them all and each picks out its own path and size.
CoverNotices* CoverNotices::instance()
{
    static CoverNotices notices;
    return &notices;
}

// Replaces the lookup for existing elements as well, since they fetch it at the moment of use.
// Covers already appended to an element stay until its next cover message.
void visual_view::setCoverSource(CoverSource source)
{
    coverLookup() = std::move(source);
}

void visual_view::setCoverLibrary(CoverLibrary library)
{
    coverLibrary() = std::move(library);
}

// The descriptor's fields, split at semicolons, are: file name, direction, channel, type, kind,
// start value, shape, unfilled colour and filled colour. For the rotation type the ninth field is
// the background colour instead.
visual_view::visual_view(QWidget* parent, const QString& descriptor)
    : DJWidget(parent)
{
    setAttribute(Qt::WA_AcceptTouchEvents, false);
    const QStringList fields = descriptor.split(QLatin1Char(';'), Qt::KeepEmptyParts);
    // Fields are counted from 1. value() returns an empty string past the end, so a short
    // descriptor is read as one with blank trailing fields.
    const auto field = [&fields](int n) { return fields.value(n - 1); };
    m_svgPath = QString::fromLatin1(kSvgRoot) + field(1) + QStringLiteral(".svg");
    m_pngBase = QString::fromLatin1(kImageRoot) + field(1);
    const bool light = global_settings.isLightTheme();
    m_backgroundColor = themed(QColor(QStringLiteral("#000000")), light);
    m_channel = get_channel_id_by_name(field(3));
    const qreal ratio = skinPixelRatio();
    m_type = visualTypeByName(field(4));
    m_kind = visualKindByName(field(5));
    if (m_type == Ty::none && !field(4).isEmpty())
        qCWarning(lcSkin) << "unknown visual type" << field(4);
    bool ok = false;
    // A blank or non-numeric field counts as 0. The number has two uses: the on/off state of the
    // crossfader toggles through m_value, and the starting frame of custom elements.
    const int value = field(6).toInt(&ok, 10);
    m_value = ok ? float(value) : 0.0f;

    if (m_type == Ty::custom) {
        setAttribute(Qt::WA_OpaquePaintEvent, false);
        // The frames of a file at a pixel ratio are rendered once and shared (implicitly
        // shared images): every pad of every deck shows the same cue-loop frames.
        struct Frames
        {
            QList<QImage> frames;
            QList<QImage> inverted;
        };
        static QHash<QString, Frames> rendered;
        // The key holds all that changes the rendering: file, pixel ratio, and whether the drawing
        // is taken whole (album art) or as numbered elements. Without the last part, album art and
        // another kind using the same file would receive each other's frames.
        const QString framesKey = m_svgPath + QLatin1Char('@') + QString::number(ratio) + QLatin1Char('/')
            + QString::number(m_kind == K::album_art ? 1 : 0);
        // Copying the lists is cheap because they are implicitly shared. When an element later
        // adds a cover or a PNG frame, its own list detaches and the cached one keeps its content.
        if (const auto known = rendered.constFind(framesKey); known != rendered.cend()) {
            m_frames = known->frames;
            m_invertedFrames = known->inverted;
        } else {
            QSvgRenderer renderer(m_svgPath);
            if (renderer.isValid()) {
                // Frames are rendered in device pixels so they stay sharp on dense screens. A view
                // box 33 wide at ratio 1.5 gives 49.5, rounded to 50 pixels.
                const QSize pixels(int(std::round(renderer.viewBox().width() * ratio)),
                    int(std::round(renderer.viewBox().height() * ratio)));
                if (m_kind == K::album_art) {
                    const QImage whole = renderSvgElement(renderer, QString(), pixels);
                    m_frames << whole;
                    m_invertedFrames << invertedCopy(whole);
                } else {
                    // Frames are the SVG elements with ids "0", "1", "2" and so on, and the first
                    // gap ends the list. With ids 0, 1 and 3, two frames are loaded.
                    for (int n = 0; renderer.elementExists(QString::number(n)); ++n) {
                        const QImage frame = renderSvgElement(renderer, QString::number(n), pixels);
                        m_frames << frame;
                        m_invertedFrames << invertedCopy(frame);
                    }
                }
            } else {
                // When the SVG can't be loaded, a single PNG serves as the one frame. If that is
                // missing too, the frame is a null image, which paintCustom skips.
                const QImage frame(m_pngBase + QStringLiteral(".png"));
                m_frames << frame;
                m_invertedFrames << invertedCopy(frame);
            }
            // The result is stored whichever way it was obtained, so a file that yielded no usable
            // frame is not tried again for the next element.
            rendered.insert(framesKey, {m_frames, m_invertedFrames});
        }
    }
    if (m_type == Ty::linear) {
        const VisualShapeEnum shape = visualShapeByName(field(7));
        // A missing or unknown shape falls back to a progress bar. The turning directions cw and
        // ccw have no meaning for a bar, so they leave m_direction at its default.
        m_shape = shape == VisualShapeEnum::none ? VisualShapeEnum::progress : shape;
        const VisualDirectionEnum direction = visualDirectionByName(field(2));
        if (direction != VisualDirectionEnum::none && direction != VisualDirectionEnum::cw
            && direction != VisualDirectionEnum::ccw)
            m_direction = direction;
    }
    switch (m_type) {
    case Ty::linear:
        // Bars let mouse events through to the widget beneath them, so a bar laid over a control
        // doesn't block it.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        // Sources are tried in order: the SVG, then the "_normal" and "_selected" PNG pair, then
        // plain colours from the descriptor. m_imageMode records whether the PNG pair is in use,
        // which paintLinear checks before it considers the SVG.
        if (QFile::exists(m_svgPath)) {
            m_normalRenderer = std::make_shared<QSvgRenderer>();
            m_lightRenderer = std::make_shared<QSvgRenderer>();
            SvgButton::loadSvg(m_svgPath, m_normalRenderer.get(), m_lightRenderer.get());
            const QSize box = m_normalRenderer->viewBox().size();
            if (m_normalRenderer->isValid()) {
                setMinimumSize(box);
                setMaximumSize(box);
            }
            m_imageMode = false;
        } else {
            m_normalImage = QImage(m_pngBase + QStringLiteral("_normal.png"));
            m_selectedImage = QImage(m_pngBase + QStringLiteral("_selected.png"));
            if (m_normalImage.isNull() && m_selectedImage.isNull()) {
                // With no picture to give a size, the bar is held to at most 15 pixels high and
                // the two colours are read. A colour left blank stays invalid and that part of the
                // bar shows the background.
                m_imageMode = false;
                setMaximumHeight(15);
                if (!field(8).isEmpty())
                    m_unfilledColor = themed(QColor(field(8)), light);
                if (!field(9).isEmpty())
                    m_filledColor = themed(QColor(field(9)), light);
            } else {
                m_imageMode = true;
                setMinimumSize(m_normalImage.size());
                setMaximumSize(m_normalImage.size());
            }
        }
        break;
    case Ty::rotation:
        m_backgroundColor = themed(QColor(field(9)), light);
        break;
    case Ty::custom:
        m_imageMode = true;
        if (m_kind == K::album_art) {
            connect(CoverNotices::instance(), &CoverNotices::updateCoverForTrack, this, &visual_view::updateCoverForTrack);
        } else if (m_kind == K::position) {
            // A custom position element takes its fixed size from the PNG, which is also appended
            // as its last frame. Both lists grow together because paintCustom uses one index for
            // either.
            const QImage frame(m_pngBase + QStringLiteral(".png"));
            m_frames << frame;
            m_invertedFrames << invertedCopy(frame);
            setMinimumSize(frame.size());
            setMaximumSize(frame.size());
        }
        break;
    case Ty::length_in_circles:
        m_imageMode = true;
        break;
    default:
        break;
    }
    // Premultiplied ARGB is the format Qt's raster painter handles fastest, and these images are
    // drawn on each repaint of the bar.
    if (!m_normalImage.isNull())
        m_normalImage = m_normalImage.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (!m_selectedImage.isNull())
        m_selectedImage = m_selectedImage.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    // The display images are what gets painted. The originals are kept beside them so that
    // resize_received can scale from full quality every time.
    m_normalDisplay = m_normalImage;
    m_selectedDisplay = m_selectedImage;
    // A custom element starts on the frame its descriptor names.
    if (m_type == Ty::custom && m_frames.size() > 1 && m_kind != K::album_art && value > 0)
        m_level = double(value) / (m_frames.size() - 1);
    // A level of 0 never matches -1, so a custom element is painted at the first vsync check even
    // when it starts on frame 0.
    m_lastPaintedLevel = -1;
    connect(&global_settings, &app_settings::settings_changed, this, &visual_view::app_settings_changed);
    const bool opaqueKind = m_kind == K::beat || m_kind == K::rotation || m_kind == K::level
        || m_kind == K::level_left || m_kind == K::level_right || m_kind == K::cpu || m_kind == K::position
        || m_kind == K::sample_position || m_kind == K::progress || m_kind == K::battery;
    // This attribute tells Qt not to clear the area before painting, which is right only if
    // paintEvent covers it all. Custom frames may have transparent parts, so that type is left
    // out.
    if (opaqueKind && m_type != Ty::custom)
        setAttribute(Qt::WA_OpaquePaintEvent);
    setCursor(Qt::ArrowCursor);
    // Remembered for refreshAccent, which repaints only when the accent differs from this one.
    m_accentColor = accentInForce();
    m_lightTheme = light;
}

visual_view::~visual_view() = default;

// Call this once per element: a second call would connect the hub signals again and run each slot
// twice. The hub is stored first because setKind uses it to tell whether the feeds are connected
// yet.
void visual_view::initConnections(GUIView* hub)
{
    m_hub = hub;
    connect(hub, &GUIView::updateColors, this, &visual_view::refreshAccent, Qt::DirectConnection);
    connect(hub, &GUIView::updateTheme, this, &visual_view::refreshTheme, Qt::DirectConnection);
    connect(hub, &GUIView::send_audio_property_changed, this, &visual_view::received_audio_property_changed);
    connect(hub, &GUIView::vsyncUpdate, this, &visual_view::repaint_if_new_level, Qt::DirectConnection);
    connect(this, &visual_view::do_action, hub, &GUIView::receive_action);
    connectEngine();
}

// Drops the three feed connections and makes those the current type and kind need, so it can be
// run again after a change of kind without doubling any. Disconnecting a handle that was never
// connected does nothing.
void visual_view::connectEngine()
{
    EngineFeed* feed = EngineFeed::instance();
    disconnect(m_downloadConnection);
    disconnect(m_visualsConnection);
    disconnect(m_positionConnection);
    if (m_type == Ty::rotation)
        m_downloadConnection = connect(
            feed, &EngineFeed::reportDownloadProgress, this, &visual_view::received_download_progress);
    if (isVisualsKind(m_kind))
        m_visualsConnection = connect(
            feed, &EngineFeed::send_audio_visuals_changed, this, &visual_view::received_audio_visual_changed);
    if (isPositionKind(m_kind))
        m_positionConnection = connect(
            feed, &EngineFeed::send_audio_position_changed, this, &visual_view::received_audio_position_changed);
}

void visual_view::setChannel(int channel)
{
    // No reconnecting is needed, as the slots compare the deck with m_channel when a message
    // arrives. The level of the former channel stays until a message for the new one replaces it.
    m_channel = channel;
}

void visual_view::setKind(VisualKindEnum kind)
{
    // Before initConnections there is no hub, and the feeds are connected there instead. The
    // images, size and paint attributes chosen in the constructor are not changed by a new kind.
    m_kind = kind;
    // Property messages reach every element; the engine's high-rate feeds follow the kind.
    if (m_hub)
        connectEngine();
}

void visual_view::setKind(const QString& name)
{
    setKind(visualKindByName(name));
}

void visual_view::setKind(int index)
{
    // The index is the enum's numeric value. Anything outside the name table, negative numbers
    // included, becomes none rather than an invalid enum value.
    setKind(index >= 0 && index < int(visualKindNames.size()) ? VisualKindEnum(index) : VisualKindEnum::none);
}

// ---- messages -------------------------------------------------------------------------

void visual_view::setLevel(double level)
{
    // Requests no paint; the next vsync check compares the new level with the last painted one and
    // decides.
    m_level = level;
}

void visual_view::received_audio_position_changed(AUDIOEnum, int, QVariant value)
{
    // Deck positions exist for channels 1 to 4. The length types draw from the track length and
    // loop, not from the position.
    if (m_channel < 1 || m_channel > 4 || m_type == Ty::length_in_circles || m_type == Ty::length_in_segments)
        return;
    const auto pos = variantValue<AudioSongPos>(value);
    if (!pos)
        return;
    const double p = pos->deckPosition(m_channel);
    // Written as negations so that NaN is refused along with negative values. A length of 0, set
    // when a track is loaded or the deck closed, stops the update here and so prevents a division
    // by zero below.
    if (!(p >= 0.0) || !(m_trackLength > 0.0))
        return;
    // Position is a fraction of the track: 90 of 180 gives 0.5. It is capped at 1 for a deck that
    // runs past the end. Rotation keeps just the fraction of the current turn.
    if (m_kind == K::position)
        m_level = std::min(1.0, p / m_trackLength);
    else if (m_kind == K::rotation)
        m_level = std::fmod(p, kPlatterTurn) / kPlatterTurn;
}

void visual_view::received_audio_visual_changed(AUDIOEnum, int, QVariant value)
{
    const auto source = variantValue<VisualsSource>(value);
    if (!source)
        return;
    const int c = m_channel;
    // The level arrays are indexed by channel directly, with 0 allowed beside the four decks. An
    // element on any other channel, such as a sampler slot number in the thousands, must not reach
    // them.
    const bool levelChannel = c >= 0 && c <= 4;
    switch (m_kind) {
    case K::beat:
        m_level = source->beatIntensityOf(c);
        break;
    case K::level:
        if (levelChannel)
            m_level = (source->left[size_t(c)] + source->right[size_t(c)]) * 0.5;
        break;
    case K::level_left:
        if (levelChannel)
            m_level = source->left[size_t(c)];
        break;
    case K::level_right:
        if (levelChannel)
            m_level = source->right[size_t(c)];
        break;
    case K::cpu:
        m_level = source->engineLoad;
        break;
    case K::battery:
        m_level = source->battery;
        break;
    default:
        break;
    }
}

void visual_view::received_audio_property_changed(AUDIOEnum property, int deck, QVariant value)
{
    // The two removal messages carry their whole meaning in the property and their handlers never
    // read the value. For the others, an invalid value has nothing to apply.
    if (!value.isValid() && property != AUDIO_ALL_CUES_REMOVED && property != AUDIO_DECK_CLOSED)
        return;
    const bool own = deck == m_channel;
    const bool albumArt = m_type == Ty::custom && m_kind == K::album_art;
    const bool lengthType = m_type == Ty::length_in_circles || m_type == Ty::length_in_segments;

    // Messages for any deck.
    switch (property) {
    case AUDIO_SAMPLES:
        if (const auto info = variantValue<AUDIODeckSamplersInfo>(value))
            samplesMessage(deck, *info);
        break;
    case AUDIO_ANALYZE_MESSAGE:
        if (const auto data = variantValue<AudioAnalyzeData>(value)) {
            // A wheel takes the progress of its track whichever deck reports the analysis, as long
            // as the path matches. Kind 2 sets the progress to full; other kinds give a
            // percentage, so 45 becomes 0.45.
            if ((own || (m_type == Ty::rotation && m_kind == K::rotation)) && data->path == m_trackPath)
                m_loadProgress = data->kind == 2 ? 1.0 : data->progress / 100.0;
            if (m_kind == K::progress && (data->kind == 2 || data->kind == 3)) {
                // The level and its last painted value are cleared together, so the vsync check
                // sees no difference. That is why the emptied bar asks for its own repaint.
                m_level = 0;
                m_lastPaintedLevel = 0;
                update();
            }
        }
        break;
    case AUDIO_PROPERTY_120:
        if (m_kind == K::progress)
            if (const auto data = variantValue<AudioEncodeData>(value)) {
                if (data->state == 2 || data->state == 3) {
                    m_level = 0;
                    m_lastPaintedLevel = 0;
                    update();
                } else if (data->state == 1) {
                    m_level = data->percent / 100.0;
                }
            }
        break;
    default:
        break;
    }
    // From here on a message concerns the element's own deck. The cases above come first because
    // they must also see other decks, or channel numbers that encode a slot.
    if (!own)
        return;

    switch (property) {
    case AUDIO_PROPERTY_1:
        if (const auto length = variantValue<AUDIOLength>(value)) {
            m_trackLength = length->length;
            if (lengthType)
                update();
            if (albumArt && length->fullStateReport) {
                // A full state report describes a track that is already loaded, so the cover has
                // to be fetched anew. The path is stored as well, because updateCoverForTrack
                // ignores notices for any other path.
                resetCoverCaches();
                m_trackPath = length->path;
                dropCover();
                requestCover(m_trackPath);
            }
        }
        break;
    case AUDIO_CUE:
        if (const auto cue = variantValue<AudioCue>(value)) {
            if (cue->number != cueIndex)
                break;
            if (m_kind == K::cue_onoff) {
                m_level = 1;
            } else if (m_kind == K::cue_loop_onoff) {
                // The element may have been hidden when its cue was removed, so setting the cue
                // again must bring it back.
                show();
                int f = cue->color;
                // The frames form three groups of nine: plain cues, cues with a loop, and saved
                // loops. Colour 3 gives frame 3, 12 or 21.
                if (cue->loopLength != 0)
                    f += cue->savedLoop ? 18 : 9;
                // Turns the frame number into a level for a set of 27 frames. The extra 0.01 keeps
                // truncation in paintCustom from landing one frame short: 21 gives about 0.818,
                // and 26 times that is 21.26, so frame 21.
                m_level = f / 26.0 + 0.01;
            }
        }
        break;
    case AUDIO_PROPERTY_5:
        if (m_kind == K::cue_onoff || m_kind == K::cue_loop_onoff)
            if (const auto cue = variantValue<AudioCue>(value))
                if (cue->number == cueIndex) {
                    m_level = 0;
                    hide();
                }
        break;
    case AUDIO_ALL_CUES_REMOVED:
        if (m_kind == K::cue_onoff || m_kind == K::cue_loop_onoff) {
            m_level = 0;
            hide();
        }
        break;
    case AUDIO_PROPERTY_8:
        // Painted progress 0 against a load progress of 1 forces the wheel to repaint at the next
        // vsync check, even if its angle hasn't moved. The length is cleared until the new track's
        // length message arrives, which holds off position updates.
        m_lastPaintedProgress = 0;
        m_loadProgress = 1;
        m_trackPath = value.metaType() == QMetaType::fromType<QString>() ? value.toString() : QString();
        m_downloading = false;
        m_trackLength = 0;
        m_level = 0;
        if (lengthType)
            m_loopInfo = AUDIOLoop();
        if (albumArt) {
            resetCoverCaches();
            dropCover();
            if (coverLibrary().contains && coverLibrary().contains(m_trackPath)) {
                // The cover is asked for directly first, so one that is at hand appears without
                // waiting. Otherwise it is requested and arrives later through
                // updateCoverForTrack; meanwhile level 0 shows the placeholder frame.
                const QImage cover = coverLookup() ? coverLookup()(m_trackPath, size()) : QImage();
                if (cover.isNull())
                    requestCover(m_trackPath);
                else
                    appendCover(cover);
            }
        }
        break;
    case AUDIO_PROPERTY_9:
        m_trackPath = value.metaType() == QMetaType::fromType<QString>() ? value.toString() : QString();
        // This flag lets received_download_progress through and switches the wheel to its download
        // look. It is cleared when the track is loaded or the deck is closed.
        m_downloading = true;
        m_loadProgress = 0;
        break;
    case AUDIO_TRACK_INFO:
        if (albumArt)
            if (const auto media = variantValue<AudioMediaInfo>(value))
                if (coverLibrary().contains && coverLibrary().contains(media->path)) {
                    requestCover(media->path);
                    resetCoverCaches();
                    m_trackPath = media->path;
                    dropCover();
                }
        break;
    case AUDIO_GAIN:
    case AUDIO_BASS:
    case AUDIO_MID:
    case AUDIO_TREBLE:
        if (m_kind == K::equalizer_onoff)
            if (const auto prop = variantValue<AudioProp>(value)) {
                // Each control has a fixed place in m_eqAtNeutral: gain 0, treble 1, mid 2, bass
                // 3. A message carries one control, so the states of the other three must be
                // remembered between messages.
                const size_t band = property == AUDIO_GAIN ? 0 : (property == AUDIO_TREBLE ? 1 : (property == AUDIO_MID ? 2 : 3));
                m_eqAtNeutral[band] = prop->value == prop->defaultValue;
                // The lamp is off when all four controls stand at their default. Moving the bass
                // alone makes the last entry false and lights it.
                m_level = std::all_of(m_eqAtNeutral.begin(), m_eqAtNeutral.end(), [](bool b) { return b; }) ? 0 : 1;
                update();
            }
        break;
    case AUDIO_PROPERTY_39:
        if (m_kind == K::fx_onoff)
            if (const auto effects = variantValue<AUDIOEffects>(value)) {
                m_level = std::any_of(effects->effects.begin(), effects->effects.end(),
                              [](const AUDIOEffectSlot& slot) { return slot.active; })
                    ? 1
                    : 0;
                update();
            }
        break;
    case AUDIO_LOOP_INFO:
        if (const auto loop = variantValue<AUDIOLoop>(value)) {
            if (lengthType) {
                m_loopInfo = *loop;
                update();
            } else if (m_kind == K::loop_onoff) {
                // A start of -1 marks the absence of a loop. A loop starting at 0 is a real one
                // and lights the lamp.
                m_level = loop->start == -1 ? 0 : 1;
                update();
            }
        }
        break;
    case AUDIO_DECK_CLOSED:
        m_lastPaintedProgress = 1;
        m_loadProgress = 1;
        m_trackPath.clear();
        m_downloading = false;
        m_trackLength = 0;
        m_level = 0;
        if (m_type == Ty::length_in_circles)
            m_loopInfo = AUDIOLoop();
        if (albumArt) {
            resetCoverCaches();
            dropCover();
        }
        // The painted and current progress were both set to 1 above, so the pacing would not
        // notice that change. The repaint is requested here.
        update();
        break;
    case AUDIO_RECORDING_BUFFER_LEVEL:
        if (m_kind == K::recording_buffer)
            if (const auto status = variantValue<AUDIOCircularBufferStatus>(value))
                m_level = status->fillLevel;
        break;
    case AUDIO_PROPERTY_64:
    case AUDIO_PROPERTY_65: {
        const K wanted = property == AUDIO_PROPERTY_64 ? K::crossfader_toggle_source_left : K::crossfader_toggle_source_right;
        if (m_kind == wanted)
            if (const auto on = variantValue<bool>(value)) {
                // The toggles are drawn from m_value, which repaint_if_new_level doesn't look at,
                // so the update() below is what brings the change to the screen.
                m_value = *on ? 1.0f : 0.0f;
                update();
            }
        break;
    }
    default:
        break;
    }
}

void visual_view::samplesMessage(int deck, const AUDIODeckSamplersInfo& info)
{
    if (m_kind >= K::sample_mode1 && m_kind <= K::sample_mode4) {
        // For these kinds the channel holds both deck and slot, as deck times 1000 plus slot: 2003
        // is slot 3 of deck 2.
        if (deck != m_channel / 1000)
            return;
        m_samplersInfo = info;
        m_level = 0;
        const int s = m_channel - deck * 1000;
        // Gives 1 to 4 by subtracting enum values, so sample_mode1 to sample_mode4 must stay
        // consecutive and in this order.
        const int k = int(m_kind) - int(K::sample_mode1) + 1;
        // Slot and mode are checked against the lists before indexing. A channel such as 2000
        // gives slot 0 and is refused. A slot without a title for this mode hides the element.
        if (s >= 1 && s <= info.entries.size() && info.entries[s - 1].types.size() > k - 1
            && !info.entries[s - 1].titles.value(k - 1).isEmpty()) {
            // Maps the type number to a frame of a six-frame set: type 3 gives 0.6, and five times
            // that selects frame 3.
            m_level = int(info.entries[s - 1].types[k - 1]) / 5.0;
            show();
        } else {
            hide();
        }
    } else if (m_kind == K::sampler_onoff) {
        if (deck != m_channel)
            return;
        m_samplersInfo = info;
        // One lamp stands for the whole deck: it lights while at least one slot plays. Here the
        // channel is the plain deck number, not the deck and slot code used above.
        m_level = std::any_of(info.entries.begin(), info.entries.end(), [](const AUDIOSamplerSlotInfo& slot) {
            return slot.playing;
        }) ? 1 : 0;
        update();
    } else if (m_kind == K::sample_position && deck == m_channel) {
        m_samplersInfo = info;
    }
}

void visual_view::received_download_progress(int percent, int deck)
{
    // A report that arrives after the track has loaded is ignored, so it can't pull the finished
    // progress back. The wheel picks up the new value at the next vsync check, which compares
    // progress as well as angle.
    if (deck == m_channel && m_downloading)
        m_loadProgress = percent / 100.0;
}

void visual_view::app_settings_changed(SettingsCategory_enum)
{ }

// ---- album art --------------------------------------------------------------------------

void visual_view::dropCover()
{
    // Frame 0 is the placeholder and must survive, so a frame is removed only while there are two
    // or more. Both lists shrink together to keep their indexes matched.
    if (m_frames.size() >= 2 && m_invertedFrames.size() >= 2) {
        m_frames.removeLast();
        m_invertedFrames.removeLast();
    }
}

void visual_view::resetCoverCaches()
{
    // A null cover image is the sign for paintCustom to compose the picture again from the current
    // frames.
    m_coverCanvas = QImage();
    m_coverImage = QImage();
}

void visual_view::requestCover(const QString& path)
{
    // Nothing is requested for paths the library doesn't hold. The element's own size goes along,
    // and updateCoverForTrack accepts an answer only if its size still matches.
    if (coverLibrary().contains && coverLibrary().contains(path) && coverLibrary().request)
        coverLibrary().request(path, size());
}

void visual_view::appendCover(const QImage& cover)
{
    // The same picture goes into both lists, so a cover keeps its true colours in the light theme
    // while the placeholder is inverted. Level 1 selects the last frame, which is the one just
    // added.
    m_frames << cover;
    m_invertedFrames << cover;
    m_level = 1;
}

void visual_view::updateCoverForTrack(QString path, QSize size, QVariant)
{
    // Trims both lists down to the placeholder however many covers were added. This keeps repeated
    // notices for one track from piling up frames.
    const auto dropAll = [this] {
        while (m_frames.size() >= 2)
            m_frames.removeLast();
        while (m_invertedFrames.size() >= 2)
            m_invertedFrames.removeLast();
        resetCoverCaches();
    };
    // An empty size is the notice that the track has no cover any more, so the element returns to
    // its placeholder.
    if (size == QSize(0, 0) && path == m_trackPath) {
        dropAll();
        m_level = 0;
        update();
    } else if (size == this->size() && !path.isEmpty() && path == m_trackPath) {
        dropAll();
        const QImage cover = coverLookup() ? coverLookup()(path, size) : QImage();
        // If the lookup returns nothing, one frame remains and paintCustom picks index 0 whatever
        // the level is, so the placeholder shows.
        if (!cover.isNull())
            appendCover(cover);
        update();
    }
}

// ---- repaint pacing and themes ----------------------------------------------------------

void visual_view::repaint_if_new_level()
{
    const int W = width();
    const int H = height();
    switch (m_type) {
    case Ty::transparent: {
        // Compares in 255 steps, so smaller changes cost no repaint: 0.5 and 0.501 both give 127.
        const int m = int(m_level * 255);
        if (m != int(m_lastPaintedLevel)) {
            update();
            m_lastPaintedLevel = m;
        }
        return;
    }
    case Ty::linear: {
        if (m_shape == VisualShapeEnum::horizontal || m_shape == VisualShapeEnum::vertical) {
            // A bar repaints when its edge moves by a whole pixel. At a width of 100, levels 0.502
            // and 0.508 both end at pixel 50.
            const int m = int(m_level * (m_shape == VisualShapeEnum::horizontal ? W : H));
            if (m != int(m_lastPaintedLevel)) {
                update();
                m_lastPaintedLevel = m;
            }
        } else if (m_shape == VisualShapeEnum::progress) {
            const double x = m_level * W;
            if (x > m_lastPaintedLevel) {
                m_lastPaintedLevel = x;
                // A full progress bar empties itself: both values go back to 0 and the empty bar
                // is painted.
                if (m_level >= 1.0) {
                    m_level = 0;
                    m_lastPaintedLevel = 0;
                    update();
                }
            } else if (int(x) != int(m_lastPaintedLevel)) {
                update();
                m_lastPaintedLevel = int(x);
            }
        } else if (m_lastPaintedLevel != 0) {
            update();
            m_lastPaintedLevel = 0;
        }
        return;
    }
    case Ty::rotation: {
        const int r = std::max(W, H) / 2;
        const double a = 2 * M_PI * m_level;
        // For the wheel, m_lastPaintedLevel holds an angle in radians, not a level. A repaint is
        // due when a point on the rim moves to another pixel. With radius 50, going from 0.6 to
        // 0.605 leaves it at 41, 28 and nothing is drawn.
        const double b = m_lastPaintedLevel;
        if (int(std::cos(a) * r) != int(std::cos(b) * r) || int(std::sin(a) * r) != int(std::sin(b) * r)
            || m_loadProgress != m_lastPaintedProgress) {
            update();
            m_lastPaintedLevel = a;
            m_lastPaintedProgress = m_loadProgress;
        }
        return;
    }
    case Ty::custom: {
        // This must stay the same formula as the index in paintCustom, so that a repaint happens
        // exactly when another frame is due.
        const int m = int(float(m_frames.size() - 1) * m_level);
        if (m != int(m_lastPaintedLevel)) {
            update();
            m_lastPaintedLevel = m;
        }
        return;
    }
    default:
        if (m_level != m_lastPaintedLevel)
            update();
        m_lastPaintedLevel = m_level;
        return;
    }
}

void visual_view::refreshAccent()
{
    const QString accent = accentInForce();
    // The colour signal goes out to all elements, so the comparison spares a repaint when the
    // accent is still the same.
    if (accent != m_accentColor) {
        m_accentColor = accent;
        update();
    }
}

void visual_view::refreshTheme()
{
    // SVG bars need no conversion, since paintLinear picks its renderer from this flag at each
    // paint.
    m_lightTheme = global_settings.isLightTheme();
    m_coverImage = QImage();
    for (QColor* colour : {&m_backgroundColor, &m_unfilledColor, &m_filledColor})
        if (colour->isValid())
            global_settings.convertColorToLightTheme(*colour);
    // Inverting twice restores the picture, so this must run once per theme change. Originals and
    // display copies are both inverted; otherwise the next resize would bring back the colours of
    // the former theme.
    for (QImage* image : {&m_selectedDisplay, &m_normalDisplay, &m_selectedImage, &m_normalImage})
        if (!image->isNull())
            image->invertPixels(QImage::InvertRgb);
    update();
}

// ---- painting ---------------------------------------------------------------------------

std::pair<QRect, QRect> visual_view::fillRects(int a, int b) const
{
    // Returns the filled part first and the rest second, with a and b as the filled width and
    // height in pixels. The corners are inclusive: 30 of 100 growing right gives columns 0 to 29
    // and 30 to 99, growing left 70 to 99 and 0 to 69. At 0 the filled part has no width and
    // isValid() is false, as is the rest when the bar is full.
    const int W = width();
    const int H = height();
    const bool grows = m_direction == VisualDirectionEnum::up || m_direction == VisualDirectionEnum::right;
    if (m_shape == VisualShapeEnum::horizontal || m_shape == VisualShapeEnum::progress) {
        if (grows)
            return {QRect(QPoint(0, 0), QPoint(a - 1, H - 1)), QRect(QPoint(a, 0), QPoint(W - 1, H - 1))};
        return {QRect(QPoint(W - a, 0), QPoint(W - 1, H - 1)), QRect(QPoint(0, 0), QPoint(W - 1 - a, H - 1))};
    }
    if (grows)
        return {QRect(QPoint(0, H - b), QPoint(W - 1, H - 1)), QRect(QPoint(0, 0), QPoint(W - 1, H - 1 - b))};
    return {QRect(QPoint(0, 0), QPoint(W - 1, b - 1)), QRect(QPoint(0, b), QPoint(W - 1, H - 1))};
}

QRect visual_view::calculateClipRect(double level) const
{
    return fillRects(int(width() * level), int(height() * level)).first;
}

void visual_view::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // These types are drawn over whatever lies behind them, so they get no background. For the
    // other types the fill also erases the previous paint, which the opaque-paint attribute relies
    // on.
    const bool framed = m_type == Ty::custom || m_type == Ty::length_in_circles || m_type == Ty::length_in_segments;
    if (!framed && !isOnOffKind(m_kind))
        painter.fillRect(rect(), m_backgroundColor);
    switch (m_type) {
    case Ty::transparent:
    case Ty::length_in_circles:
    case Ty::length_in_segments:
        break;
    case Ty::linear:
        paintLinear(painter);
        break;
    case Ty::rotation:
        paintRotation(painter);
        break;
    case Ty::custom:
        paintCustom(painter);
        break;
    default:
        paintNotImplemented(painter);
        break;
    }
}

void visual_view::paintNotImplemented(QPainter& painter)
{
    painter.fillRect(rect(), Qt::black);
    painter.setPen(m_lightTheme ? Qt::magenta : Qt::green);
    painter.drawText(rect(), Qt::AlignCenter | Qt::TextWordWrap, tr("Visual element not yet implemented"));
}

void visual_view::paintLinear(QPainter& painter)
{
    const int W = width();
    const int H = height();
    // Both dimensions are scaled and fillRects uses the one its shape needs. The parts are not
    // const because segmented meters replace the filled one below.
    auto [r1, r2] = fillRects(int(W * m_level), int(H * m_level));
    QSvgRenderer* renderer = m_lightTheme ? m_lightRenderer.get() : m_normalRenderer.get();
    // Elements without an SVG file have null renderers, so the pointer is tested before its
    // validity.
    const bool svg = renderer && renderer->isValid();
    const QRectF whole(rect());
    if (m_kind == K::crossfader_toggle_source_left || m_kind == K::crossfader_toggle_source_right) {
        if (svg) {
            // Exact comparison works because the message handler stores exactly 0 or 1. A
            // descriptor value other than these draws neither state until the first message.
            if (m_value == 1.0f)
                renderer->render(&painter, QStringLiteral("selected"), whole);
            else if (m_value == 0.0f)
                renderer->render(&painter, QStringLiteral("normal"), whole);
        } else if (m_value == 1.0f && !m_selectedDisplay.isNull()) {
            painter.drawImage(whole, m_selectedDisplay);
        } else if (m_value == 0.0f && !m_normalDisplay.isNull()) {
            painter.drawImage(whole, m_normalDisplay);
        }
        return;
    }
    if (m_imageMode) {
        if (!m_selectedDisplay.isNull() && r1.isValid())
            painter.drawImage(r1.topLeft(), m_selectedDisplay, r1);
        if (!m_normalDisplay.isNull() && r2.isValid())
            painter.drawImage(r2.topLeft(), m_normalDisplay, r2);
        return;
    }
    if (m_kind == K::recording_buffer) {
        // Cyan is red inverted, in keeping with the inverted look of the light theme. The wheel
        // uses the same pair.
        const QColor colour = m_lightTheme ? QColor(0, 255, 255) : QColor(255, 0, 0);
        painter.fillRect(r1, colour);
        painter.setPen(QPen(colour, 1));
        painter.drawLine(QPoint(r2.left(), H / 2), QPoint(r2.right() + 1, H / 2));
        return;
    }
    if (svg) {
        const bool meter = m_kind == K::level || m_kind == K::level_left || m_kind == K::level_right;
        if (meter) {
            QString normal = QStringLiteral("normal");
            QString pressed = QStringLiteral("pressed");
            QString selected = QStringLiteral("selected");
            if (global_settings.general.get().segmentedVumeter) {
                // Segmented meters move in fifteenths, rounded up: level 0.5 gives 7.5, so 8
                // steps, or 80 pixels of a 150 pixel wide meter. Below 0.05 no step is lit, so
                // faint noise doesn't light the first one.
                const int n = int(std::ceil(m_level * 15));
                double a = 0;
                double b = 0;
                if (m_level >= 0.05) {
                    a = double(W) / 15 * n;
                    b = double(H) / 15 * n - 0.1;
                }
                r1 = fillRects(int(a), int(b)).first;
                // The segmented pictures are used if the file has both of them. Otherwise the
                // plain ones are drawn, still cut off at whole steps.
                if (renderer->elementExists(QStringLiteral("normal_segmented"))
                    && renderer->elementExists(QStringLiteral("selected_segmented"))) {
                    for (QString* name : {&normal, &pressed, &selected})
                        *name += QStringLiteral("_segmented");
                }
            }
            // The pictures are rendered at full size and the clip uncovers the filled part. It
            // must be set after the segmented code has replaced r1.
            painter.setClipRect(r1);
            if (m_level < 1)
                renderer->render(&painter, normal, whole);
            // A level above 1 means overload and shows the "pressed" picture in place of
            // "selected", provided the file contains one.
            if (m_level > 1 && renderer->elementExists(pressed))
                renderer->render(&painter, pressed, whole);
            else
                renderer->render(&painter, selected, whole);
        } else {
            painter.setClipRect(r1);
            if (m_level < 1)
                renderer->render(&painter, QStringLiteral("normal"), whole);
            renderer->render(&painter, QStringLiteral("selected"), whole);
        }
        // The painter is shared with the rest of paintEvent, so the clip is lifted before
        // returning.
        painter.setClipping(false);
        return;
    }
    if (m_unfilledColor.isValid() && r2.isValid())
        painter.fillRect(r2, m_unfilledColor);
    if (m_filledColor.isValid() && r1.isValid())
        painter.fillRect(r1, m_filledColor);
}

void visual_view::paintRotation(QPainter& painter)
{
    const int W = width();
    const int H = height();
    if (m_kind != K::rotation) {
        const QPoint c(int(W * 0.5 + 0.5), int(H * 0.5 + 0.5));
        const double angle = 2 * M_PI * m_level;
        // Other kinds get a plain hand from the centre, a third of the size long. As y grows
        // downwards it turns clockwise: level 0.25 points straight down.
        painter.drawLine(c, QPoint(int(c.x() + std::cos(angle) * W / 3), int(c.y() + std::sin(angle) * H / 3)));
        return;
    }
    // The wheel is drawn again only when something it shows changed; otherwise the last
    // drawing is blitted (antialiased arcs are the dearest part of a window repaint).
    const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : devicePixelRatioF();
    // The key must list all that drawRotation reads. A new value used there but missing here would
    // leave an outdated wheel on screen.
    const RotationKey key {W, H, ratio, m_lightTheme, m_backgroundColor.rgba(), m_accentColor, m_level, m_loadProgress, m_downloading};
    painter.drawPixmap(0, 0, m_rotation.get(key, QSize(W, H), ratio, [this](QPainter& onImage) { drawRotation(onImage); }));
}

void visual_view::drawRotation(QPainter& painter)
{
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor ink = m_lightTheme ? Qt::white : Qt::black;
    const QColor warn = m_lightTheme ? QColor(0, 255, 255) : QColor(255, 0, 0);
    const auto inset = [this](int d) { return QRectF(rect()).adjusted(d, d, -d, -d); };
    painter.setPen(QPen(ink, 3));
    painter.setBrush(ink);
    painter.drawEllipse(inset(3));
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(m_backgroundColor, 3));
    painter.drawEllipse(inset(6));
    const QRectF arcs = inset(13);
    const double p = m_loadProgress;
    // Qt measures arcs in sixteenths of a degree, counter-clockwise. So 5760 is a full circle, the
    // minus sign turns clockwise, and level 0.25 starts at -1440, a quarter turn on. The arc spans
    // 5000, or 312.5 degrees, and the gap left over makes the turning visible.
    const int fullStart = int(m_level * -5760);
    // The partial arc ends where the full one ends and its start moves back as progress grows. At
    // level 0 and progress 0.4 it starts at 3000 and spans 2000, ending at 5000.
    const int partialStart = int(float(m_level * -5760 + (5000 - 5000 * p)));
    const int partialSpan = int(5000 * p);
    const bool loading = p > 0 && p < 1;
    if (loading) {
        // The wide warning arc goes down first. The accent arc drawn over it later is narrower, 6
        // against 10, so the loaded part keeps a warning-coloured edge.
        painter.setPen(QPen(warn, 10));
        painter.drawArc(arcs, fullStart, 5000);
    }
    if (m_downloading) {
        painter.setPen(QPen(warn, 10));
        painter.drawArc(arcs, fullStart, 5000);
        // The narrower ink stroke hollows out the warning arc, leaving an outline. The downloaded
        // part is then filled in at full width.
        painter.setPen(QPen(ink, 6));
        painter.drawArc(arcs, fullStart, 5000);
        painter.setPen(QPen(warn, 10));
        painter.drawArc(arcs, partialStart, partialSpan);
    } else {
        painter.setPen(QPen(QColor(m_accentColor), loading ? 6 : 10));
        if (loading)
            painter.drawArc(arcs, partialStart, partialSpan);
        else
            painter.drawArc(arcs, fullStart, 5000);
    }
    painter.setPen(QPen(m_backgroundColor, 3));
    painter.drawEllipse(inset(20));
}

void visual_view::paintCustom(QPainter& painter)
{
    const int n = int(m_frames.size());
    const int index = int(float(n - 1) * m_level);
    // An empty list gives index 0 of 0 and stops here, as does a level above 1 that points past
    // the last frame.
    if (index < 0 || index >= n)
        return;
    if (m_kind == K::album_art) {
        if (m_coverImage.isNull()) {
            m_coverCanvas = QImage(256, 256, QImage::Format_ARGB32_Premultiplied);
            m_coverCanvas.fill(Qt::transparent);
            QPixmap pixmap(256, 256);
            // White lies beneath the cover, so transparent parts of a picture, or a missing frame,
            // show white.
            pixmap.fill(Qt::white);
            {
                // The inner block ends this painter before the pixmap is drawn onto the canvas
                // below.
                QPainter p(&pixmap);
                p.setRenderHint(QPainter::SmoothPixmapTransform);
                if (index < m_invertedFrames.size() && !m_frames[index].isNull() && !m_invertedFrames[index].isNull())
                    p.drawImage(QRect(0, 0, 256, 256), m_lightTheme ? m_invertedFrames[index] : m_frames[index]);
            }
            {
                QPainter p(&m_coverCanvas);
                p.drawPixmap(0, 0, pixmap);
            }
            const qreal ratio = skinPixelRatio();
            // The final picture is made in device pixels: an element 60 wide at ratio 2 gets 120.
            // The 256 pixel canvas is kept as the source for resize_received.
            m_coverImage = QImage(int(std::round(width() * ratio)), int(std::round(height() * ratio)),
                QImage::Format_ARGB32_Premultiplied);
            m_coverImage.fill(Qt::transparent);
            QPainter p(&m_coverImage);
            p.setRenderHint(QPainter::SmoothPixmapTransform);
            p.drawImage(QRect(QPoint(0, 0), m_coverImage.size()), m_coverCanvas);
        }
        painter.drawImage(QRectF(rect()), m_coverImage);
        return;
    }
    // Cue and loop frames keep their colours in the light theme, since the colour tells the cue.
    // Other kinds use the inverted frame if there is one at this index.
    const QImage& frame
        = m_kind != K::cue_loop_onoff && m_lightTheme && index < m_invertedFrames.size() ? m_invertedFrames[index] : m_frames[index];
    if (!frame.isNull())
        painter.drawImage(QRectF(rect()), frame);
}

void visual_view::resize_received(float fx, float fy)
{
    m_scaleX = fx;
    m_scaleY = fy;
    // The geometry is worked out from the design rectangle each time, not from the current one, so
    // rounding losses don't add up over many resizes.
    setGeometry(int(m_designRect.x() * m_scaleX), int(m_designRect.y() * m_scaleY),
        int(m_designRect.width() * m_scaleX), int(m_designRect.height() * m_scaleY));
    const auto scaled = [this](const QImage& source) {
        QImage image(size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter p(&image);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawImage(QRect(QPoint(0, 0), size()), source);
        return image;
    };
    if (!m_normalImage.isNull())
        m_normalDisplay = scaled(m_normalImage);
    if (!m_selectedImage.isNull())
        m_selectedDisplay = scaled(m_selectedImage);
    // A canvas exists once the cover has been painted. Before that there is nothing to scale, and
    // paintCustom builds the picture at the new size.
    if (!m_frames.isEmpty() && !m_coverCanvas.isNull())
        m_coverImage = scaled(m_coverCanvas);
}

// ---- pointer ----------------------------------------------------------------------------

void visual_view::mousePressEvent(QMouseEvent* event)
{
    // Mouse and touch exclude each other: presses are ignored during a touch, and event() leaves
    // touches to the base class while a button is held.
    if (!m_touchActive && event->button() == Qt::LeftButton)
        m_mouseDown = true;
}

void visual_view::mouseReleaseEvent(QMouseEvent*)
{
    if (!m_touchActive)
        m_mouseDown = false;
}

void visual_view::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (m_touchActive || event->button() != Qt::LeftButton)
        return;
    // Qt sends a double click in place of the second press, so the held state has to be set here
    // too; the release clears it.
    m_mouseDown = true;
    if (m_kind == K::rotation)
        emit do_action(UIActionEnum::round_bmp, m_channel, control_value(CONTROL_AUTO));
}

void visual_view::mouseMoveEvent(QMouseEvent*)
{ }

bool visual_view::event(QEvent* event)
{
    // While the mouse button is down, events skip the touch handling below, so m_touchActive can't
    // change in the middle of a mouse press.
    if (m_mouseDown)
        return DJWidget::event(event);
    switch (event->type()) {
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
        // Set until the touch ends, which makes the mouse handlers disregard any mouse events that
        // come with the touch.
        m_touchActive = true;
        event->accept();
        return true;
    case QEvent::TouchEnd:
        // An end without a begin seen here, for instance one that began while the mouse was held,
        // is left to the base class.
        if (m_touchActive) {
            m_touchActive = false;
            event->accept();
            return true;
        }
        return DJWidget::event(event);
    case QEvent::Gesture:
        m_touchActive = true;
        return DJWidget::event(event);
    default:
        return DJWidget::event(event);
    }
}

// Scaled pictures are made in resize_received, which sets the geometry itself, so there is nothing
// to do on the resize event.
void visual_view::resizeEvent(QResizeEvent*)
{ }

} // namespace dj::view
