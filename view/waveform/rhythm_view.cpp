/*
 * Joins engine messages, a shared poll timer and mouse drags to the state of one waveform widget.
 * Messages come in through received_audio_property_changed, which keeps them in m_decks in seconds
 * and pushes derived values to WaveformState, mostly as fractions of the track length. Positions
 * are read on each timer tick by received_anim_position_changed, which also uses up the
 * m_repaintNeeded flag that messages set. A new track length makes beats, loops and cues be
 * converted again, because their fractions depend on it. The elements share the timer and its
 * plain global counters, so all of this belongs on the GUI thread.
 */
#include "view/waveform/rhythm_view.h"

#include "analysis/OverviewWaveform.h"
#include "core/RepaintHints.h"
#include "core/global_settings.h"
#include "view/skin/EngineFeed.h"
#include "view/skin/GUIView.h"
#include "view/skin/VariantValue.h"
#include "view/skin/logo_view.h"
#include "view/waveform/DeckPositionSource.h"
#include "view/waveform/WaveformDisplay.h"
#include "view/waveform/WaveformState.h"

#include <QCoreApplication>
#include <QGridLayout>
#include <QPointer>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QStringList>

#include <algorithm>
#include <cmath>

namespace dj::view {

namespace {

// Scratch distance per pixel: seconds per column in the engine's scratch units.
constexpr double kScratchUnits = 32766.0 / 1.8181818181818181;

// One 8 ms poll for every element: four decks wake the GUI thread 125 times a second, not
// 500. It runs while any element exists and something moves: after kQuietPolls polls in
// which no element saw a change it stops, and the next message or changed position report
// starts it again.
int g_pollUsers = 0;
// At 8 ms a poll, eight quiet polls mean the timer stops after about 64 ms without change.
constexpr int kQuietPolls = 8;
int g_quietPolls = 0;
// Raised by whichever element sees movement. Elements don't lower it themselves, since a still
// deck must not hide a moving one; the timer's first slot clears it.
bool g_pollBusy = false;
AudioSongPos g_lastReport;

// Creates the timer on first use but leaves starting it to wakePoll. The application owns it, so
// it outlives single elements, and the QPointer turns null once the application has deleted it.
QTimer* sharedPoll()
{
    static QPointer<QTimer> timer;
    if (!timer) {
        timer = new QTimer(QCoreApplication::instance());
        timer->setInterval(rhythm_view::kPollMs);
        timer->setProperty(dj::kPacingTimerProperty, true);
        // Connected before any element: judges the poll before this one.
        QObject::connect(timer, &QTimer::timeout, timer, [t = timer.data()] {
            // Qt runs slots in the order they were connected, so the flag read here is what the
            // elements left on the previous tick. It is cleared before they run again on this one.
            if (g_pollBusy)
                g_quietPolls = 0;
            else if (++g_quietPolls >= kQuietPolls)
                t->stop();
            g_pollBusy = false;
        });
    }
    return timer;
}

// Marks the poll busy as well as starting it, so the next tick is not counted as quiet before an
// element has had a chance to look.
void wakePoll()
{
    g_pollBusy = true;
    g_quietPolls = 0;
    // start() on a running QTimer restarts its interval, so messages arriving faster than every 8
    // ms would keep pushing the tick away; hence the isActive() test. Without users the timer
    // stays off.
    if (g_pollUsers > 0 && !sharedPoll()->isActive())
        sharedPoll()->start();
}

control_value scratchValue(ControlValueType_enum kind, double number, bool touch)
{
    control_value value(kind, number);
    value.pressed = touch;
    return value;
}

} // namespace

// A channel above 4 returns early and leaves the display, badges and timer null, which is why the
// other methods test those pointers. Channel 0 is set up in full and follows the master deck.
rhythm_view::rhythm_view(QWidget* parent, const QString& descriptor, void*)
    : dropzone_view(parent, QStringLiteral("1;0"))
{
    // Empty parts are kept so that the field indexes hold: with "image;2;;" the channel is still
    // field 1 and the font field 2 is empty. value() gives an empty string for a field that is
    // absent.
    const QStringList fields = descriptor.split(QLatin1Char(';'), Qt::KeepEmptyParts);
    const int channel = get_channel_id_by_name(fields.value(1));
    // Tracks dropped on the waveform load on its own deck.
    setChannel(channel);
    if (!fields.value(2).isEmpty())
        m_font.fromString(fields.value(2));
    setAttribute(Qt::WA_MouseTracking);
    // Promises Qt that paintEvent covers every pixel, so Qt does not erase the background first.
    // paintEvent therefore has to fill the whole rect.
    setAttribute(Qt::WA_OpaquePaintEvent);
    connect(&global_settings, &app_settings::settings_changed, this, &rhythm_view::app_settings_changed);
    if (channel > 4)
        return;
    // Channel 0 has no deck number of its own and is clamped to the badge of deck 1.
    const int badgeDeck = std::clamp(channel, 1, 4);
    m_topBadge = new logo_view(this);
    m_leftBadge = new logo_view(this);
    for (logo_view* badge : {m_topBadge, m_leftBadge}) {
        badge->load_logo(QStringLiteral("waveform/%1").arg(badgeDeck), false);
        badge->setFixedSize(19, 28);
    }
    // The display takes a zero-based deck, so channel 0 hands it -1.
    m_display = WaveformDisplay::create(m_font, channel - 1, this);
    m_layout = new QGridLayout(this);
    m_layout->setSpacing(0);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->addWidget(m_topBadge, 0, 1, Qt::AlignCenter);
    m_layout->addWidget(m_leftBadge, 1, 0, Qt::AlignCenter);
    m_layout->addWidget(m_display->widget(), 1, 1);
    m_layout->setColumnStretch(1, 1);
    m_layout->setRowStretch(1, 1);
    // Lets presses and moves over the waveform fall through to this element, whose mouse handlers
    // do the scratching.
    m_display->widget()->setAttribute(Qt::WA_TransparentForMouseEvents);
    setVerticalWaveform(false);
    readSlipSettings();
    updateColors();
    m_timer = sharedPoll();
    connect(m_timer, &QTimer::timeout, this, &rhythm_view::received_anim_position_changed);
    // Has to come before wakePoll, which starts the timer only when the user count is above zero.
    ++g_pollUsers;
    wakePoll();
    // The deck number is ignored: a new report from any deck wakes the timer, as it serves all
    // elements. Using this as context ends the connection together with the element.
    connect(EngineFeed::instance(), &EngineFeed::send_audio_position_changed, this,
        [](AUDIOEnum, int, const QVariant& value) {
            if (EngineFeed::isNewPositionReport(value, g_lastReport))
                wakePoll();
        });
}

rhythm_view::~rhythm_view()
{
    // Null for channels above 4, which were not counted in g_pollUsers and so must not lower it.
    // Only this element's connections are cut, because others may still use the timer.
    if (m_timer) {
        disconnect(m_timer, nullptr, this, nullptr);
        if (--g_pollUsers == 0)
            m_timer->stop();
        m_timer = nullptr;
    }
    if (m_display) {
        // Deleted here, while m_decks and m_font still exist. Left to QWidget's own clean-up of
        // children, it would go after those members were destroyed.
        delete m_display->widget();
        m_display = nullptr;
    }
}

bool rhythm_view::isPollRunning()
{
    // Testing the count first avoids creating the timer just to answer the question.
    return g_pollUsers > 0 && sharedPoll()->isActive();
}

WaveformState* rhythm_view::waveformState() const
{
    return m_display ? &m_display->state() : nullptr;
}

// For channel 0 the answer changes with each master deck message. A channel above 4 is returned as
// it is, so callers check for 1 to 4 before indexing m_decks.
int rhythm_view::ownDeck() const
{
    return channel() >= 1 ? channel() : m_masterDeck;
}

// Deck that user actions are sent to. Mixer numbers are brought back to their deck: 300000 becomes
// 3.
int rhythm_view::actionDeck() const
{
    int deck = channel() == 0 ? m_masterDeck : channel();
    if (deck >= 100000)
        deck /= 100000;
    return deck;
}

// Turns seconds into a share of the own deck's track: 30 s of a 240 s track gives 0.125. While the
// length is unknown the result is 0, which avoids a division by zero.
double rhythm_view::fraction(double seconds) const
{
    const int d = ownDeck();
    if (d < 1 || d > 4)
        return 0.0;
    const double length = m_decks[size_t(d - 1)].length;
    return length > 0.0 ? seconds / length : 0.0;
}

void rhythm_view::initConnections(GUIView* hub)
{
    connect(hub, &GUIView::updateColors, this, &rhythm_view::updateColors);
    dropzone_view::initConnections(hub);
    connect(hub, &GUIView::send_audio_property_changed, this, &rhythm_view::received_audio_property_changed);
    // A direct connection runs updateCueTexture inside the emit, so the new labels are already set
    // when the state carries on.
    if (m_display)
        connect(&m_display->state(), &WaveformState::updateCueTexture, this, &rhythm_view::updateCueTexture,
            Qt::DirectConnection);
}

void rhythm_view::setVerticalWaveform(bool vertical)
{
    m_vertical = vertical;
    if (m_display)
        m_display->state().setVertical(vertical);
    if (m_leftBadge)
        m_leftBadge->setVisible(!vertical);
    if (m_topBadge)
        m_topBadge->setVisible(vertical);
    // Upright waveforms are held between 48 and 96 pixels wide; QWIDGETSIZE_MAX lifts Qt's limit
    // again for the horizontal layout.
    setMinimumSize(vertical ? QSize(48, 0) : QSize(0, 0));
    setMaximumSize(vertical ? QSize(96, QWIDGETSIZE_MAX) : QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX));
}

void rhythm_view::updateStems(bool stemsOn, bool stemsOff)
{
    if (m_display)
        m_display->state().updateStems(stemsOn, stemsOff);
}

void rhythm_view::updateMode()
{
    if (m_display)
        m_display->state().updateMode();
    updateCueTexture();
    update();
}

void rhythm_view::hideIDs()
{
    if (m_topBadge)
        m_topBadge->hide();
    if (m_leftBadge)
        m_leftBadge->hide();
}

void rhythm_view::updateColors()
{
    if (m_display)
        m_display->state().setColor(
            global_settings.isAlternatePalette() ? QStringLiteral("#5632ed") : QStringLiteral("#00a4ff"));
}

void rhythm_view::readSlipSettings()
{
    const cfg_gen general = global_settings.general.get();
    m_slipDisplay = general.slipDisplay;
    // Seconds before the end of the track. A stored value outside 0 to 120 falls back to 30.
    m_songEndAlert = general.songEndAlert >= 0 && general.songEndAlert <= 120 ? general.songEndAlert : 30;
}

void rhythm_view::app_settings_changed(SettingsCategory_enum category)
{
    if (category == SETTINGS_WAVEFORM_COLORS_CHANGED) {
        if (m_display)
            m_display->state().setWaveformColorMatrix(global_settings.general.get().waveformColors);
    } else if (category == SETTINGS_GENERAL) {
        readSlipSettings();
    }
}

// Paints nothing itself: the next tick sees the flag and sends the position to the display again.
// The wake is needed because the timer may have stopped on a still deck.
void rhythm_view::repaint_if_needed()
{
    m_repaintNeeded = true;
    wakePoll();
}

void rhythm_view::paintEvent(QPaintEvent*)
{
    if (!m_display)
        return;
    QPainter painter(this);
    painter.fillRect(rect(), global_settings.isLightTheme() ? Qt::white : Qt::black);
}

void rhythm_view::enterEvent(QEnterEvent*)
{
    setCursor(Qt::OpenHandCursor);
}

void rhythm_view::leaveEvent(QEvent*)
{
    unsetCursor();
}

void rhythm_view::received_audio_property_changed(AUDIOEnum property, int deck, QVariant value)
{
    // Done before any filtering, so messages that are dropped further down also wake the poll.
    wakePoll();
    // A deck's mixer reports on deck x 100000 when the outputs are rebuilt (an audio page
    // OK): the deck keeps its track, so its waveform stays.
    if (deck >= 100000 && (property == AUDIO_DECK_CLOSED || property == AUDIO_PROPERTY_8))
        return;
    if (deck >= 100000)
        deck /= 100000;
    // Handled ahead of the deck range check because one message carries the factors of all four
    // decks, at blocks 1 to 4.
    if (property == AUDIO_PITCH) {
        const auto pitch = variantValue<FullPitchInfo>(value);
        if (!pitch)
            return;
        for (int d = 1; d <= 4; ++d) {
            const double ratio = pitch->blocks[size_t(d)].pitchFactor;
            // A zero, negative or non-finite factor leaves the previous ratio in place, so
            // setStretch gets only positive, finite values.
            if (ratio > 0.0 && std::isfinite(ratio))
                m_decks[size_t(d - 1)].tempoRatio = ratio;
        }
        const int own = ownDeck();
        if (m_display && own >= 1 && own <= 4)
            m_display->state().setStretch(m_decks[size_t(own - 1)].tempoRatio);
        m_repaintNeeded = true;
        return;
    }
    if (deck < 1 || deck > 4 || channel() > 4)
        return;
    if (property == AUDIO_MASTER_DECK) {
        m_masterDeck = deck;
        m_repaintNeeded = true;
        return;
    }
    Deck& row = m_decks[size_t(deck - 1)];
    const bool own = deck == ownDeck();
    // Other decks matter just for whether they are loaded, which decides if the poll reads their
    // position, and for their beats. Everything else belongs to the own deck.
    if (!own && property != AUDIO_PROPERTY_8 && property != AUDIO_BPM_RESULTS && property != AUDIO_DECK_CLOSED)
        return;
    WaveformState* state = waveformState();

    switch (property) {
    case AUDIO_PROPERTY_1:
        if (const auto length = variantValue<AUDIOLength>(value)) {
            // An unusable length is stored as 0, which fraction() and the beat code read as
            // unknown.
            row.length = std::isfinite(length->length) && length->length > 0.0 ? length->length : 0.0;
            update_beat_info_for_all_beats(deck - 1);
            updateUpdateLoopSliceGLInfo();
            updateCueTexture();
        }
        break;
    case AUDIO_CUE:
        if (const auto cue = variantValue<AudioCue>(value); cue && cue->number >= 0 && cue->number <= 999) {
            // A known cue number is overwritten in place and so keeps its index, which is also its
            // cell in the label image. Numbers outside 0 to 999 are ignored.
            auto it = std::find_if(row.cues.begin(), row.cues.end(), [&](const AudioCue& c) { return c.number == cue->number; });
            if (it != row.cues.end())
                *it = *cue;
            else
                row.cues.append(*cue);
            updateCueTexture();
            m_repaintNeeded = true;
        }
        break;
    case AUDIO_CUE_REMOVED:
        if (const auto number = variantValue<int>(value)) {
            row.cues.removeIf([&](const AudioCue& c) { return c.number == *number; });
            updateCueTexture();
            m_repaintNeeded = true;
        }
        break;
    case AUDIO_ALL_CUES_REMOVED:
        row.cues.clear();
        updateCueTexture();
        m_repaintNeeded = true;
        break;
    case AUDIO_PROPERTY_8:
        if (const auto path = variantValue<QString>(value)) {
            const QString lower = path->toLower();
            // Paths with these endings count as not loaded, so loadPath clears the waveform
            // instead of loading one. The flag must be set before that call, which reads it.
            row.loaded = !path->isEmpty() && !lower.endsWith(QLatin1String("djs")) && !lower.endsWith(QLatin1String("xml"))
                && !lower.endsWith(QLatin1String("djz"));
            if (own) {
                // Holds back the slip display until the new track has reported a play state.
                m_playStateSeen = false;
                loadPath(deck, property, *path);
            }
        }
        break;
    case AUDIO_PROPERTY_9:
    case AUDIO_DECK_CLOSED:
        row.loaded = false;
        if (own)
            loadPath(deck, property, QString());
        break;
    case AUDIO_PLAY_STATE:
        if (const auto playState = variantValue<int>(value)) {
            m_playStateSeen = true;
            // States 0 and 3 count as playing, every other value as not playing.
            row.notPlaying = *playState != 0 && *playState != 3;
            m_repaintNeeded = true;
        }
        break;
    case AUDIO_TRACK_INFO:
        if (const auto info = variantValue<AudioMediaInfo>(value); info && state) {
            // Only the one overview layout is drawn; anything else means no overview.
            QList<unsigned char> bytes;
            if (info->waveform.size() == dj::audio::kOverviewBlobBytes)
                bytes = QList<unsigned char>(info->waveform.cbegin(), info->waveform.cend());
            state->setBlurTexture(bytes);
        }
        break;
    case AUDIO_GAIN:
        if (const auto gain = variantValue<AudioProp>(value); gain && state && std::isfinite(gain->value)) {
            const double g = gain->value;
            // Two slopes that meet at 1.0 for a gain of 0: -48 gives (96 - 48) / 96 = 0.5, +6
            // gives 1.5, and anything below -96 is held at 0.
            state->setGain(g < 0.0 ? std::max(0.0, (96.0 + g) / 96.0) : 1.0 + g / 12.0);
        }
        break;
    case AUDIO_BPM_RESULTS:
        if (const auto results = variantValue<AUDIOBPMResults>(value)) {
            row.beats = *results;
            if (!results->beats.isEmpty() && own) {
                update_beat_info_for_all_beats(deck - 1);
                update();
            }
        }
        break;
    case AUDIO_LOOP_INFO:
        if (const auto loop = variantValue<AUDIOLoop>(value)) {
            row.loop = *loop;
            // A roll counts only while the loop has a length. It makes the poll follow the slip
            // position even with slip mode off.
            m_loopRoll = loop->length > 0.0 && loop->loopRoll;
            updateUpdateLoopSliceGLInfo();
            m_repaintNeeded = true;
        }
        break;
    case AUDIO_PROPERTY_132:
        if (const auto slicer = variantValue<AUDIOLoop>(value)) {
            row.slicer = *slicer;
            updateUpdateLoopSliceGLInfo();
            m_repaintNeeded = true;
        }
        break;
    case AUDIO_LOOP_SLICER:
        if (const auto slices = variantValue<AUDIOSlicer>(value)) {
            row.slices = slices->slices;
            updateUpdateLoopSliceGLInfo();
            m_repaintNeeded = true;
        }
        break;
    case AUDIO_SAVED_CUE_LOOP:
        if (const auto loop = variantValue<AUDIOLoop>(value)) {
            row.savedCueLoop = *loop;
            updateUpdateLoopSliceGLInfo();
            m_repaintNeeded = true;
        }
        break;
    case AUDIO_LOOP_IN_MOVE:
    case AUDIO_LOOP_OUT_MOVE:
        if (const auto moving = variantValue<bool>(value)) {
            (property == AUDIO_LOOP_IN_MOVE ? row.loop.loopInMove : row.loop.loopOutMove) = *moving;
            if (state)
                state->setIsloopMove(row.loop.loopInMove || row.loop.loopOutMove);
        }
        break;
    case AUDIO_WAVEFORM_ZOOM_LEVEL:
        if (const auto zoom = variantValue<AUDIOWaveformZoomLevel>(value); zoom && state)
            state->setZoomLevel(zoom->scale);
        break;
    case AUDIO_SLIP_MODE:
        if (const auto on = variantValue<bool>(value)) {
            m_slipMode = *on;
            // Forgetting the shown state makes the next poll that finds a slip offset see a
            // difference and call setSlip(true). On switching off the old state is kept, so the
            // difference leads to setSlip(false).
            if (*on)
                m_slipShown = false;
        }
        break;
    default:
        break;
    }
}

// Resets the own deck for a new, closed or unloaded track. The caller has checked that deck is 1
// to 4 and has set row.loaded. The lists are emptied before the update calls, so those push "no
// beats, loop or cues" to the display.
void rhythm_view::loadPath(int deck, AUDIOEnum property, const QString& path)
{
    Deck& row = m_decks[size_t(deck - 1)];
    if (WaveformState* state = waveformState()) {
        if (property == AUDIO_PROPERTY_8 && row.loaded)
            state->loadTrack(path);
        else
            state->unloadTrack();
    }
    row.cues.clear();
    row.beats.beats.clear();
    row.beats.firstBeat = 0.0;
    update_beat_info_for_all_beats(deck - 1);
    for (AUDIOLoop* loop : {&row.loop, &row.slicer}) {
        loop->start = -1.0;
        loop->length = 0.0;
        loop->loopRoll = loop->loopInMove = loop->loopOutMove = loop->loopInEdit = false;
    }
    m_loopRoll = false;
    row.slices.clear();
    updateUpdateLoopSliceGLInfo();
    updateCueTexture();
    row.notPlaying = true;
    m_repaintNeeded = true;
}

// Sends the beat grid as fractions of the track. Decks other than the own one return at once, so
// callers need not check.
void rhythm_view::update_beat_info_for_all_beats(int deckIndex)
{
    WaveformState* state = waveformState();
    if (!state || deckIndex + 1 != ownDeck())
        return;
    const Deck& row = m_decks[size_t(deckIndex)];
    const double length = row.length;
    // Written as a negation so that a NaN length is caught too. The pair of -1 values stands for
    // no grid.
    if (!(length > 0.0) || row.beats.beats.isEmpty()) {
        state->setBeatInfo(-1.0, -1.0);
        return;
    }
    QList<double> beats;
    beats.reserve(row.beats.beats.size());
    for (const BeatInfo& beat : row.beats.beats)
        if (std::isfinite(beat.position))
            beats.append(beat.position / length);
    // A damaged list is drawn in time order; the walk never runs backwards.
    std::sort(beats.begin(), beats.end());
    // Beat spacing as a fraction: 120 bpm is 0.5 s, which in a 200 s track gives 0.0025. Without a
    // tempo it is -1.
    const double interval = row.beats.bpm > 0.0 ? 60.0 / row.beats.bpm / length : -1.0;
    // Tested again because dropping non-finite positions may have emptied the list. A single beat
    // is sent as a start plus spacing, several as the list itself, with a downbeat index out of
    // range replaced by 0.
    if (beats.isEmpty())
        state->setBeatInfo(-1.0, -1.0);
    else if (beats.size() == 1)
        state->setBeatInfo(beats.first(), interval);
    else
        state->setBeats(beats, interval,
            row.beats.downbeat >= 0 && row.beats.downbeat < beats.size() ? row.beats.downbeat : 0);
}

// Chooses the one region to draw: an active slicer wins over the loop, and the loop over the saved
// cue loop. With none of them, zeros are sent, which replaces the region set before.
void rhythm_view::updateUpdateLoopSliceGLInfo()
{
    WaveformState* state = waveformState();
    const int own = ownDeck();
    if (!state || own < 1 || own > 4)
        return;
    const Deck& row = m_decks[size_t(own - 1)];
    double loopStart = 0.0, loopLength = 0.0, slicerStart = 0.0, sliceLength = 0.0;
    if (row.slicer.length > 0.0) {
        slicerStart = row.slicer.start;
        sliceLength = row.slicer.length;
        if (!row.slices.isEmpty()) {
            const auto [low, high] = std::minmax_element(row.slices.begin(), row.slices.end());
            // Slices are numbered from 1 and drawn as one span from lowest to highest. With the
            // slicer at 10 s, slices of 0.5 s and numbers 3 and 5, the span starts at 10 + 2 * 0.5
            // = 11 s and lasts 3 * 0.5 = 1.5 s, slice 4 included.
            loopStart = slicerStart + (*low - 1) * sliceLength;
            loopLength = (*high - *low + 1) * sliceLength;
        }
    } else if (row.loop.length > 0.0) {
        loopStart = row.loop.start;
        loopLength = row.loop.length;
    } else if (row.savedCueLoop.length > 0.0) {
        loopStart = row.savedCueLoop.start;
        loopLength = row.savedCueLoop.length;
    }
    state->setLoopInfo(fraction(loopStart), fraction(loopLength), fraction(slicerStart), fraction(sliceLength));
}

// Runs on every tick of the shared timer. It reads the loaded decks, works out slip and end alert
// for the own one, and touches the display's position only when something differs from the
// previous tick.
void rhythm_view::received_anim_position_changed()
{
    WaveformState* state = waveformState();
    if (!state)
        return;
    const auto source = DeckPositionSource::current();
    const int own = ownDeck();
    double position = 0.0;
    bool ownLoaded = false;
    for (int d = 1; d <= 4; ++d) {
        if (!m_decks[size_t(d - 1)].loaded)
            continue;
        const double p = source->playPosition(d);
        if (d == own) {
            position = std::isfinite(p) ? p : 0.0;
            ownLoaded = true;
        } else {
            m_decks[size_t(d - 1)].lastPosition = p;
        }
    }
    if (!ownLoaded || own < 1 || own > 4)
        return;
    Deck& row = m_decks[size_t(own - 1)];
    if (row.loop.loopInEdit) {
        // While a loop is being set its end follows the play position: started at 40 s and now at
        // 43 s, it is 3 s long.
        row.loop.length = position - row.loop.start;
        updateUpdateLoopSliceGLInfo();
    }
    const double slip = source->slipPosition(own);
    const bool slipActive = (m_slipMode || m_loopRoll) && m_slipDisplay;
    const double m = fraction(position);
    // Without slip both positions are equal, so slipShown below comes out false.
    const double s = slipActive ? fraction(std::isfinite(slip) ? slip : 0.0) : m;
    // The tolerance is a share of the track, 0.03 s in a 300 s one, so tiny differences between
    // the two positions don't show as slip.
    const bool slipShown = slipActive && std::abs(s - m) > 0.0001;
    // Point where the end alert begins: 300 s with a 30 s alert gives 270 / 300 = 0.9. A track
    // shorter than the alert gets a negative value and is past it from the start. The 10.0 for a
    // deck that is not playing lies far beyond the end of the track at 1.0.
    const double threshold = row.notPlaying ? 10.0 : (row.length > 0.0 ? (row.length - m_songEndAlert) / row.length : 0.0);
    if (row.loop.loopInEdit || position != row.lastPosition || m > threshold || slipActive || m_repaintNeeded
        || slipShown != m_slipShown)
        g_pollBusy = true;
    if (position != row.lastPosition || m > threshold || slipActive || m_repaintNeeded || slipShown != m_slipShown) {
        // Until a play state has been seen, m_slipShown stays as it is, so the difference remains
        // and is tried again on the next tick.
        if (m_playStateSeen && slipShown != m_slipShown) {
            state->setSlip(slipShown);
            m_slipShown = slipShown;
        }
        state->setPositionForTrack(m, threshold, s);
        m_repaintNeeded = false;
    }
    // Sent on every tick, even without movement. The flag is off when the deck stands exactly on
    // the main cue, and otherwise follows notPlaying.
    state->setPositionIndicatorMainCueWillBeOverwritten(position == m_mainCue ? false : row.notPlaying);
    // Stored last, since the comparisons above need the position of the previous tick.
    row.lastPosition = position;
}

// Draws the cue numbers into one tall image of square cells and sends it along with the cue list.
// Cell i belongs to cues[i], so both must be built in the same order.
void rhythm_view::updateCueTexture()
{
    WaveformState* state = waveformState();
    const int own = ownDeck();
    if (!state || own < 1 || own > 4)
        return;
    const double r = devicePixelRatioF();
    const double appRatio = qGuiApp ? qGuiApp->devicePixelRatio() : 1.0;
    // Cell side in device pixels: 15 at ratio 1, 30 at ratio 2, where the third cue starts at y =
    // 60.
    const int b = std::max(1, int(15 * r));
    QImage labels(b, 1024, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels, so it has to be cleared before text is drawn on it.
    labels.fill(Qt::transparent);
    QPainter painter(&labels);
    QFont font = m_font;
    // pixelSize() is -1 for a font given in points; such a font is left unscaled.
    if (font.pixelSize() > 0)
        font.setPixelSize(std::max(1, int(font.pixelSize() * r)));
    painter.setFont(font);
    painter.setPen(QColor(0, 0, 0, 200));
    QList<Cue01Info> cues;
    const Deck& row = m_decks[size_t(own - 1)];
    // Reset first, so that a removed main cue does not live on in the comparison made by the poll.
    m_mainCue = -1.0;
    for (int i = 0; i < row.cues.size(); ++i) {
        const AudioCue& cue = row.cues[i];
        double y = i * b;
        double x = 0;
        if (appRatio > 1)
            y -= r;
        if (appRatio < r)
            x -= r;
        // Cue 0 is the main cue. It gets no number, but still takes a cell and an entry in the
        // list, which keeps the indexes aligned.
        if (cue.number != 0)
            painter.drawText(QRectF(x, y, b, b), Qt::AlignCenter, QString::number(cue.number));
        else
            m_mainCue = cue.position;
        cues.append({fraction(cue.position), cue.loopLength != 0.0f, cue.number == 0, int(cue.color)});
    }
    // Finishes drawing before the image is handed over; the painter would otherwise stay active on
    // it until the function returns.
    painter.end();
    state->setCueInfo(cues, labels, b);
}

// Starts a scratch by sending a zero CONTROL_SET with touch on. In learn mode the action goes to
// learn_control as CONTROL_AUTO instead of being emitted.
void rhythm_view::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    setCursor(Qt::ClosedHandCursor);
    m_dragging = true;
    m_dragPoint = event->position().toPoint();
    control_value value = scratchValue(CONTROL_SET, 0.0, true);
    value.extra = true;
    if (global_settings.isLearnMode(LEARN_MODE_CONTROL)) {
        value.kind = CONTROL_AUTO;
        global_settings.learn_control(UIActionEnum::scratch, actionDeck(), value);
        return;
    }
    emit do_action(UIActionEnum::scratch, actionDeck(), value);
}

void rhythm_view::mouseMoveEvent(QMouseEvent* event)
{
    WaveformState* state = waveformState();
    if (!m_dragging || actionDeck() <= 0 || !state)
        return;
    const QPoint at = event->position().toPoint();
    // Old point minus new point, so dragging left or up is positive: from x = 100 to 90 gives 10
    // and an increment.
    const int d = m_vertical ? m_dragPoint.y() - at.y() : m_dragPoint.x() - at.x();
    // With a zoom of 0.01, 10 pixels and a stretch of 1, this is 0.1 * 18021.3, about 1802 units;
    // a stretch of 2 halves it. The sign then moves into the control kind and the number is sent
    // as a magnitude.
    const double amount = state->zoom() * d * kScratchUnits / state->stretch();
    emit do_action(UIActionEnum::scratch, actionDeck(),
        scratchValue(amount < 0 ? CONTROL_DECREMENT : CONTROL_INCREMENT, std::abs(amount), true));
    // Moves the reference point along, so each event sends just the step since the last one.
    m_dragPoint = at;
}

void rhythm_view::mouseReleaseEvent(QMouseEvent* event)
{
    if (!m_dragging || event->button() != Qt::LeftButton)
        return;
    // The release can land outside the element, because Qt keeps sending mouse events to the
    // widget that was pressed.
    if (rect().contains(event->position().toPoint()))
        setCursor(Qt::OpenHandCursor);
    else
        unsetCursor();
    m_dragging = false;
    // Touch off ends the scratch that the press began. The m_dragging test above ties it to an
    // earlier left press here.
    control_value value = scratchValue(CONTROL_SET, 0.0, false);
    value.extra = true;
    emit do_action(UIActionEnum::scratch, actionDeck(), value);
}

} // namespace dj::view
