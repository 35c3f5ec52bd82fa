/*
 * Collects one deck's view state through setters, computes from it the marks and shader values of
 * a frame, and decides when that frame may be drawn. A change stores its value, marks the affected
 * texture dirty where needed and calls requestFrame, which queues the deck on a clock shared by
 * the decks. The clock's tick releases the deck through frameDue, and the drawing side then asks
 * for planPass, waveformUniforms and overlayUniforms. Those convert track fractions to pixels or
 * chunk fractions against the chunk last reported by the reader thread, so they need hasChunk() to
 * be true for meaningful results. The reader is reached by direct calls and by the signals
 * updateWaveform and updatePosition, and it can be swapped for a new one while the state lives on.
 */
#include "view/waveform/WaveformState.h"

#include "analysis/WaveformReaderThread.h"
#include "core/GetSeconds.h"
#include "core/RepaintHints.h"
#include "core/global_settings.h"
#include "view/waveform/DeckPositionSource.h"

#include <QCoreApplication>

#include <algorithm>
#include <ctime>
#include <vector>
#include <cmath>

namespace dj::view {

WaveformState::WaveformState(const QFont& font, int deck, QObject* parent)
    : QObject(parent)
    , m_deck(deck)
    , m_font(font)
    , m_clock(&dj::GetSeconds)
{
    // Theme and colour matrix are set before setColor asks for the first frame, so that frame
    // already has them.
    m_light = global_settings.isLightTheme();
    m_clearColour = m_light ? QColor(Qt::white) : QColor(Qt::black);
    m_colorMatrix = global_settings.general.get().waveformColors;
    createReader();
    setColor(global_settings.isAlternatePalette() ? QStringLiteral("#5632ed") : QStringLiteral("#00a4ff"));
}

// Retiring instead of deleting matters here too: destroying a QThread object while its thread
// still runs is fatal in Qt.
WaveformState::~WaveformState()
{
    retireReader();
}

// Precondition: m_reader is null or already retired, because the pointer is overwritten. The
// reader gets no parent, so destroying this state does not destroy a reader whose thread is still
// running.
void WaveformState::createReader()
{
    m_reader = new WaveformReaderThread(nullptr, m_deck, false);
    connect(m_reader, &WaveformReaderThread::textureUpdated, this, &WaveformState::textureUpdated);
    connect(this, &WaveformState::updateWaveform, m_reader, &WaveformReaderThread::updateStems);
    connect(this, &WaveformState::updatePosition, m_reader, &WaveformReaderThread::setPosition);
}

void WaveformState::retireReader()
{
    // The GUI thread never waits for a reader: it is asked to stop and deletes itself once
    // its thread has ended (a reader that never started goes at once).
    WaveformReaderThread* reader = m_reader;
    // Cleared first, so from here on the methods that check m_reader treat the state as having no
    // reader.
    m_reader = nullptr;
    if (!reader)
        return;
    // Both directions are cut: the old reader's textureUpdated must not overwrite the chunk of its
    // successor, and this state's stems and position signals must not go on driving it.
    reader->disconnect(this);
    disconnect(reader);
    // Connected before the stop request, since a thread that ended in between would otherwise emit
    // finished with nobody listening. If both this connection and the isRunning check below
    // schedule the deletion, Qt still deletes the object once.
    connect(reader, &QThread::finished, reader, &QObject::deleteLater);
    reader->requestStop();
    if (!reader->isRunning())
        reader->deleteLater();
}

// Goes on only when the reader's restart() returns true; otherwise the current reader stays.
void WaveformState::replaceStalledReader()
{
    if (!m_reader || !m_reader->restart())
        return;
    // Zoom and path live in the reader alone, so they are read out before retireReader clears the
    // pointer.
    const double zoom = m_reader->getPixelValueInSeconds();
    const QString path = m_reader->getTrack();
    retireReader();
    createReader();
    // Sent after createReader has connected the signal and before loadTrack, so the new reader
    // knows where to work when it gets the track. During a loop move it gets the moved position.
    emit updatePosition(m_loopMove ? m_loopMovePosition : m_position);
    m_reader->setZoomLevel(zoom);
    m_reader->loadTrack(path, true);
}

double WaveformState::zoom() const
{
    return m_reader ? m_reader->getPixelValueInSeconds() : WaveformReaderThread::kDefaultZoom;
}

void WaveformState::setZoomLevel(double secondsPerColumn)
{
    if (m_reader)
        m_reader->setZoomLevel(secondsPerColumn);
}

void WaveformState::setClock(std::function<double()> clock)
{
    // An empty function restores GetSeconds, so m_clock can be called without a check.
    m_clock = clock ? std::move(clock) : std::function<double()>(&dj::GetSeconds);
}

void WaveformState::textureUpdated(double start, double end)
{
    // NaN or infinite bounds would spread through each pixel and fraction computed from the chunk
    // length, so such an update is dropped and the previous chunk stays in use.
    if (!std::isfinite(start) || !std::isfinite(end))
        return;
    m_chunkStart = start;
    m_chunkEnd = end;
    chunkDirty = true;
    updateBeatGrid();
    requestFrame();
}

void WaveformState::loadTrack(const QString& path)
{
    if (m_reader)
        m_reader->loadTrack(path, true);
    refreshPosition();
}

// Feeds the stored values through setPositionForTrack again, which recomputes the counter and,
// outside a loop move, sends the position to the reader once more.
void WaveformState::refreshPosition()
{
    setPositionForTrack(m_loopMove ? m_loopMovePosition : m_position, m_songEnd, m_slipPosition);
}

void WaveformState::unloadTrack()
{
    if (m_reader)
        m_reader->unloadTrack();
    if (!m_overview.isEmpty()) {
        // Zeroed in place rather than cleared, so the overview keeps its length.
        std::fill(m_overview.begin(), m_overview.end(), 0);
        overviewDirty = true;
    }
    requestFrame();
}

// Chooses the beat source: true means beats are spaced by m_interval even if a beat list is held,
// false means the list is used where there is one. The engine's variable tempo overrides the
// deck's setting, and a deck outside 0 to 3 counts as steady, which also keeps the index into
// bpmType in range.
bool WaveformState::tempoSteady() const
{
    if (global_settings.engineVariableTempo.load())
        return false;
    if (m_deck < 0 || m_deck > 3)
        return true;
    return global_settings.general.get().bpmType[size_t(m_deck)] == 1;
}

QString WaveformState::computeText(double beat)
{
    // The bound keeps the conversion to long long defined; a NaN, infinite or huge beat gives an
    // empty text.
    if (!std::isfinite(beat) || std::abs(beat) > 1e9)
        return {};
    const long long a = (long long)std::floor(beat);
    if (beat >= 0)
        return QStringLiteral("%1.%2").arg(a / 4 + 1).arg(a % 4 + 1);
    // C++ division and remainder round toward zero, so negative beats are shifted by one first.
    // For -5, a + 1 is -4, which gives bar -4 / 4 - 1 = -2 and beat 0 + 4 = 4, so "-2.4"; for -4
    // it gives "-1.1". There is no bar 0.
    return QStringLiteral("%1.%2").arg((a + 1) / 4 - 1).arg((a + 1) % 4 + 4);
}

void WaveformState::setPositionForTrack(double position, double songEndThreshold, double slipPosition)
{
    // A frame only when what it shows can differ: a position, the counter, or the blink.
    const double shown = m_loopMove ? m_loopMovePosition : m_position;
    const QString counter = m_counter;
    // Compared before the members are overwritten below. Past the song end threshold each call
    // counts as a change, since the blink moves on even while the position stands still.
    const bool changed = position != shown || slipPosition != m_slipPosition || songEndThreshold != m_songEnd
        || position > songEndThreshold;
    m_slipPosition = slipPosition;
    const int n = int(m_beats.size());
    // The list is used only strictly inside its range. Before the first beat, from the last beat
    // on, or with a steady tempo, the counter comes from the interval instead.
    if (n > 0 && n > m_beatIndex && position >= m_firstBeat && m_beats.last() > position && !tempoSteady()) {
        int found = -1;
        // The search starts at the beat found last time, so normal playback needs few steps; this
        // branch walks back after a jump to an earlier position.
        if (m_beatIndex >= 0 && m_beats[m_beatIndex] > position) {
            for (int j = m_beatIndex - 1; j >= 0; --j) {
                if (m_beats[j] <= position) {
                    found = j;
                    break;
                }
            }
        } else {
            const double next = m_beatIndex >= 0 ? (m_beatIndex + 1 < n ? m_beats[m_beatIndex + 1] : m_beats.last())
                                                 : m_beats.first();
            if (position > next || m_beatIndex < 0) {
                // Looks for the last beat not after the position. It stops at n - 2 because it
                // reads beat j + 1.
                for (int j = m_beatIndex + 1; j <= n - 2; ++j) {
                    if (m_beats[j + 1] > position) {
                        found = j;
                        break;
                    }
                }
            }
        }
        // Nothing found means the position is still within the same beat, so index and counter
        // stay as they are.
        if (found >= 0) {
            m_beatIndex = found;
            m_counter = computeText(found - m_firstBeatIndex);
        }
    } else {
        m_beatIndex = -1;
        // With a first beat at 0.01, an interval of 0.002 and first beat index 1, position 0.0205
        // gives 5.25 - 1 = 4.25, shown as "2.1". Without a usable interval the counter is empty.
        if (m_interval > 0.0 && std::isfinite(m_interval))
            m_counter = computeText((position - m_firstBeat) / m_interval - m_firstBeatIndex);
        else
            m_counter.clear();
    }
    // While a loop is moved only the playhead travels: m_position, the centre of the main pass,
    // stays put and the reader is not told.
    if (m_loopMove) {
        m_loopMovePosition = position;
    } else {
        emit updatePosition(position);
        m_position = position;
    }
    m_songEnd = songEndThreshold;
    if (changed || counter != m_counter)
        requestFrame();
}

void WaveformState::setBeatInfo(double firstBeat, double interval)
{
    m_firstBeat = firstBeat;
    m_interval = interval;
    // An empty list makes both the counter and planPass fall back to the even grid of firstBeat
    // and interval.
    m_beats.clear();
    updateBeatGrid();
    requestFrame();
}

void WaveformState::setBeats(const QList<double>& beats, double interval, int firstBeatIndex)
{
    m_beats = beats;
    m_firstBeatIndex = firstBeatIndex;
    if (!beats.isEmpty())
        m_firstBeat = beats.first();
    m_interval = interval;
    updateBeatGrid();
    // The old index refers to the previous list and could lie beyond the new one, so it is reset
    // before refreshPosition searches again.
    m_beatIndex = -1;
    refreshPosition();
}

void WaveformState::setCueInfo(const QList<Cue01Info>& cues, const QImage& labels, double rowHeight)
{
    m_cues = cues;
    m_labels = labels;
    m_rowHeight = std::trunc(rowHeight);
    labelsDirty = true;
    updateBeatGrid();
    requestFrame();
}

void WaveformState::setLoopInfo(double loopStart, double loopLength, double slicerStart, double sliceLength)
{
    m_loopStart = loopStart;
    m_loopLength = loopLength;
    m_slicerStart = slicerStart;
    m_sliceLength = sliceLength;
    updateBeatGrid();
    requestFrame();
}

void WaveformState::setIntroOutro(double intro, double outro)
{
    m_intro = intro;
    m_outro = outro;
    requestFrame();
}

void WaveformState::updateBeatGrid()
{
    // The overlay values are derived per frame from the stored positions; before the first
    // chunk there is nothing to derive them against.
    if (hasChunk())
        requestFrame();
}

void WaveformState::setStretch(double tempoRatio)
{
    if (!std::isfinite(tempoRatio))
        return;
    // The result stays between 0.5 and 10: tempo 1.25 gives 0.8, ratios above 2 count as 2, and
    // ratios below 0.1, zero and negative ones included, give 10 without a division.
    m_stretch[0] = tempoRatio < 0.1 ? 10.0 : 1.0 / std::min(tempoRatio, 2.0);
    requestFrame();
}

void WaveformState::setIsloopMove(bool moving)
{
    m_loopMove = moving;
    if (moving) {
        // The stretch is frozen for the move, since stretch() returns this copy while m_loopMove
        // is set, and the moved playhead starts from the current position.
        m_stretch[1] = m_stretch[0];
        m_loopMovePosition = m_position;
    }
    requestFrame();
}

void WaveformState::setSlip(bool on)
{
    m_slip = on;
    requestFrame();
}

void WaveformState::setGain(double gain)
{
    if (std::isfinite(gain))
        m_gain = gain;
    requestFrame();
}

// The user setting can switch the gain off; the stored value is kept and applies again when the
// setting returns.
double WaveformState::gain() const
{
    return global_settings.general.get().waveformsGain ? m_gain : 1.0;
}

void WaveformState::setPositionIndicatorMainCueWillBeOverwritten(bool red)
{
    if (red != m_redPlayhead) {
        m_redPlayhead = red;
        requestFrame();
    }
}

void WaveformState::setColor(const QString& colour)
{
    m_colour = colour;
    // Reads the matrix from the settings again, so one given through setWaveformColorMatrix lasts
    // until the next setColor.
    m_colorMatrix = global_settings.general.get().waveformColors;
    requestFrame();
}

void WaveformState::setWaveformColorMatrix(const QMatrix4x4& matrix)
{
    m_colorMatrix = matrix;
    requestFrame();
}

void WaveformState::updateMode()
{
    m_light = global_settings.isLightTheme();
    m_clearColour = m_light ? QColor(Qt::white) : QColor(Qt::black);
    labelsDirty = true;
    requestFrame();
}

// Checks the target as well as the current weights: at the first moment of a mute the weights are
// still all 1, yet the stem images are already needed. The exact float comparison works because a
// finished fade copies the target.
bool WaveformState::stemsInPlay() const
{
    const std::array<float, 4> all {1, 1, 1, 1};
    return m_stems != all || m_stemsTarget != all;
}

void WaveformState::updateStems(bool stemsOn, bool stemsOff)
{
    const bool wasInPlay = stemsInPlay();
    std::array<float, 4> target {0, 0, 0, 0};
    if (!stemsOff) {
        // The position source counts decks from 1, m_deck from 0.
        const QList<dj::StemOutputType> active = DeckPositionSource::current()->activeStems(m_deck + 1);
        for (int k = 0; k < 4; ++k)
            target[size_t(k)] = active.contains(dj::StemOutputType(k)) ? 1.0f : 0.0f;
    }
    // The separation's progress reports ask again with the same stems: a fade under way goes
    // on rather than start over, which at a few frames a report would never reach its end.
    const bool newTarget = target != m_stemsTarget;
    m_stemsTarget = target;
    // Switching stems off or back on jumps straight to the target and ends any fade; only changes
    // between stems are faded.
    if (stemsOff != m_stemsOff) {
        m_stems = target;
        m_fadeCounter = kFadeFrames;
    } else if (m_stems != target && (newTarget || m_fadeCounter >= kFadeFrames)) {
        // Steps start from the current weights, so a fade redirected halfway continues without a
        // jump. From 1 to 0 each step is -0.01; from 0.4 to 1 it is 0.006.
        for (size_t k = 0; k < 4; ++k)
            m_stemsStep[k] = (target[k] - m_stems[k]) / float(kFadeFrames);
        m_fadeCounter = 0;
        m_fadeStepAt = m_clock();
    }
    m_stemsOff = stemsOff;
    // The images taken while every stem played hold no stems: take them again, or a fade
    // that starts after the reader's last update draws the stems it never took.
    if (stemsInPlay() != wasInPlay)
        chunkDirty = true;
    emit updateWaveform(stemsOn);
    requestFrame();
}

bool WaveformState::advanceStemsFade()
{
    if (m_fadeCounter >= kFadeFrames)
        return false;
    // One step per frame at the target frame rate. Frames drawn further apart (a drawing
    // paced by its cost) take the steps of the frames that did not come, so the fade lasts
    // as long on a slow drawing as on a fast one instead of 100 of its slow frames.
    const double now = m_clock();
    const double period = 1.0 / std::clamp(double(global_settings.targetFrameRate.load()), 1.0, 1000.0);
    const double missed = std::isfinite(now - m_fadeStepAt) ? (now - m_fadeStepAt) / period : 0.0;
    // At 60 frames a second a frame 60 ms after the last one is worth 3.6 periods and takes 3
    // steps. At least one step is taken, and no more than remain. The early return above
    // guarantees that at least one remains, which std::clamp needs for its bounds to be in order.
    const int steps = int(std::clamp(missed, 1.0, double(kFadeFrames - m_fadeCounter)));
    m_fadeStepAt = now;
    m_fadeCounter += steps;
    if (m_fadeCounter >= kFadeFrames) {
        // Copied rather than summed, so rounding in the steps cannot leave a weight slightly off
        // its target and stemsInPlay true for good.
        m_stems = m_stemsTarget;
    } else {
        for (size_t k = 0; k < 4; ++k)
            m_stems[k] += m_stemsStep[k] * float(steps);
    }
    // The fade keeps itself going: each frame that advances it asks for the next one.
    requestFrame();
    return true;
}

void WaveformState::setBlurTexture(const QList<unsigned char>& bytes)
{
    m_overview = bytes;
    overviewDirty = true;
    requestFrame();
}

void WaveformState::setVertical(bool vertical)
{
    m_vertical = vertical;
    requestFrame();
}

// With a chunk 0.5 of the track long, stretch 1 and an 800 pixel view, a point 0.001 after pos
// lies at 400 + 0.001 / 0.5 * 262144, about 924.
double WaveformState::deviceX(double p, double pos, double alongPixels) const
{
    const double length = m_chunkEnd - m_chunkStart;
    // One chunk column per device pixel at stretch 1; a faster tempo shows more columns.
    return alongPixels / 2.0 + (p - pos) / length * kColumns * stretch();
}

QRectF WaveformState::uprightLabelBox(double y, double widthLogical, QSizeF label)
{
    // The left edge moves right with the strip's width: 4.25 half labels in from the left at
    // 48 px, about 17 px short of the right edge at any width.
    const double a = widthLogical * 6.5 / 48.0 - 1.25;
    return {(a - 1.0) * label.width() / 2.0, y, label.width(), label.height()};
}

QRectF WaveformState::uprightDigitBox(double y, double widthLogical, double ratio, QSizeF digit)
{
    // 2.5 % of the width in from the left edge, a quarter of its height below the centre.
    return {0.025 * widthLogical * ratio - digit.width() / 4.0, y - digit.height() / 4.0, digit.width(), digit.height()};
}

WaveformState::Pass WaveformState::planPass(int pass, double alongPixels, double markMargin) const
{
    Pass out;
    const double pos = pass == 0 ? m_position : m_slipPosition;
    out.position = pos;
    // Normally the playhead sits in the middle and the track moves under it. During a loop move it
    // is drawn where the moved position falls.
    out.playheadX = m_loopMove ? deviceX(m_loopMovePosition, pos, alongPixels) : alongPixels / 2.0;
    if (!hasChunk() || alongPixels <= 0.0)
        return out;
    const double length = m_chunkEnd - m_chunkStart;
    // Track fractions at the view's edges, widened by one mark.
    const double perPixel = length / stretch() / kColumns;
    const double left = pos - (alongPixels / 2.0 + markMargin) * perPixel;
    const double right = pos + (alongPixels / 2.0 + markMargin) * perPixel;

    const bool halfGrid = global_settings.general.get().halfGrid;
    const bool useList = !m_beats.isEmpty() && !tempoSteady();
    // A damaged grid (no tempo, NaN) draws nothing, and the walk never takes more marks
    // than the view has pixels.
    if (m_interval > 0.0 && std::isfinite(m_interval) && std::isfinite(m_firstBeat)) {
        const int n = int(m_beats.size());
        double t = (left - m_firstBeat) / m_interval;
        // Past the last listed beat the index counts on from n at the plain interval, which also
        // keeps the list lookup below from running.
        if (useList && left > m_beats.last())
            t = n + (left - m_beats.last()) / m_interval;
        if (std::isfinite(t) && std::abs(t) < 1e12) {
            // Truncation can land one beat before the left edge; the check on x below drops marks
            // that fall outside.
            long long u = (long long)std::trunc(t);
            double p = double(u) * m_interval + m_firstBeat;
            if (useList && u >= 0 && u < n) {
                long long found = n;
                // The even grid is only an estimate for a list, so the walk starts at the first
                // listed beat not before the left edge.
                for (int i = 0; i < n; ++i) {
                    if (m_beats[i] >= left) {
                        found = i;
                        break;
                    }
                }
                u = found;
                if (found < n && m_beats[int(found)] <= right)
                    p = m_beats[int(found)];
            }
            const int limit = int(alongPixels + 2 * markMargin) + 2;
            for (int drawn = 0; p <= right && drawn < limit; ++drawn) {
                MarkKind kind = MarkKind::Measure;
                // The lowest two bits tell whether the beat is a multiple of four away from the
                // first. With first index 1, beat 5 gives 5 ^ 1 = 4, bits 00, a measure; beat 6
                // gives 7, bits 11, a lesser mark. This also holds for the negative indices before
                // the grid.
                if (u == m_firstBeatIndex)
                    kind = MarkKind::First;
                else if (((u ^ m_firstBeatIndex) & 3) != 0)
                    kind = halfGrid ? MarkKind::Half : MarkKind::Other;
                const double x = deviceX(p, pos, alongPixels);
                if (x >= -markMargin && x <= alongPixels + markMargin)
                    out.beats.push_back({x, kind});
                // Steps through the list while it lasts and by the interval before and after it,
                // so the grid continues beyond both ends.
                if (useList && u + 1 >= 0 && u + 1 < n)
                    p = m_beats[int(u + 1)];
                else
                    p += m_interval;
                ++u;
            }
        }
    }

    int row = 0;
    for (const Cue01Info& cue : m_cues) {
        const double x = deviceX(cue.position, pos, alongPixels);
        if (cue.mainCue)
            out.arrows.push_back(x);
        else
            out.flags.push_back({x, cue.color >= 0 && cue.color <= 8 ? cue.color : 4});
        // Rows count each cue in list order, main cues too, so the label image must have its rows
        // in the order of the list.
        out.labels.push_back({x, row++});
    }

    if (m_sliceLength > 0.0) {
        const double window = 8.0 * m_sliceLength;
        // The slicer window is eight slices long and moves on in whole windows. With a slice of
        // 0.01, a start of 0.1 and pos 0.27, 0.17 / 0.08 truncates to 2, so the window starts at
        // 0.26 and the first number is centred at 0.265.
        const double n = std::trunc((pos - m_slicerStart) / window);
        out.sliceWindowStart = n * window + m_slicerStart;
        for (int i = 0; i < 8; ++i)
            out.sliceNumbers.push_back(deviceX(out.sliceWindowStart + (i + 0.5) * m_sliceLength, pos, alongPixels));
    }
    return out;
}

shading::WaveformUniforms WaveformState::waveformUniforms() const
{
    shading::WaveformUniforms u;
    u.stemsModes = m_stems;
    u.gain = float(gain());
    u.light = m_light;
    u.colorMatrix = m_colorMatrix;
    return u;
}

// Not const because it keeps the blink's start time. The shader works in fractions of the chunk,
// hence the conversion from track fractions; a value below 0 or above 1 lies outside the chunk.
shading::OverlayUniforms WaveformState::overlayUniforms(double pos, double sliceNumberSize)
{
    shading::OverlayUniforms u;
    const double length = m_chunkEnd - m_chunkStart;
    auto chunk = [&](double p) { return float((p - m_chunkStart) / length); };
    QColor loop(20, 96, 255, 127);
    if (m_light)
        global_settings.convertColorToLightTheme(loop);
    u.loopColor = {float(loop.redF()), float(loop.greenF()), float(loop.blueF()), float(loop.alphaF())};
    u.loopLength = float(m_loopLength / length);
    if (m_loopLength > 0.0)
        u.loopStart = chunk(m_loopStart);
    u.slicerLength = float(m_sliceLength / length);
    if (m_sliceLength > 0.0) {
        u.sliceNumberSize = float(sliceNumberSize);
        const double window = 8.0 * m_sliceLength;
        const double n = std::trunc((pos - m_slicerStart) / window);
        u.slicerStart = chunk(n * window + m_slicerStart);
        // With the slicer on, the loop moves along with the slicer window, using the same n as
        // planPass so that the numbers and the shading agree.
        if (m_loopLength > 0.0)
            u.loopStart = chunk(n * window + m_loopStart);
    }
    u.introPos = chunk(m_intro);
    u.outroPos = chunk(m_outro);
    if (pos > m_songEnd) {
        const double now = m_clock();
        // The first frame past the threshold starts the blink, so it begins at full value. It then
        // falls to 0 after 0.375 s and is back at 1 after 0.75 s.
        if (m_blinkStart < 0.0)
            m_blinkStart = now;
        u.blink = float(std::abs(std::fmod(now - m_blinkStart, 0.75) / 0.75 * 2.0 - 1.0));
    } else {
        m_blinkStart = -1.0;
        u.blink = 1.0f;
    }
    return u;
}

namespace {

// One frame clock for every deck's waveform: the frames the decks ask for in one period
// are all released in the same tick, so the window composes them once, not once per deck.
class FrameClock : public QObject
{
public:
    FrameClock()
        : QObject(QCoreApplication::instance())
    {
        m_timer.setSingleShot(true);
        m_timer.setProperty(dj::kPacingTimerProperty, true);
        connect(&m_timer, &QTimer::timeout, this, &FrameClock::tick);
    }
    // A deck is queued once however often it asks. The delay is what is left of the period since
    // the last tick: at 60 frames a second the period is 16 ms, so a request 5 ms after a tick
    // waits 11 ms. The first request, or one after a longer pause, fires with no delay.
    void request(WaveformState* state)
    {
        if (std::find(m_pending.begin(), m_pending.end(), state) == m_pending.end())
            m_pending.push_back(state);
        if (!m_timer.isActive())
            m_timer.start(int(std::max<qint64>(0, periodMs() - (m_sinceTick.isValid() ? m_sinceTick.elapsed() : periodMs()))));
    }

private:
    static qint64 periodMs()
    {
        const double fps = std::clamp(double(global_settings.targetFrameRate.load()), 1.0, 1000.0);
        return qint64(1000.0 / fps);
    }
    void tick()
    {
        m_sinceTick.restart();
        std::vector<QPointer<WaveformState>> due;
        // The queue is emptied before any frame is released, because a handler of frameDue may
        // request again; that request goes into the new queue for a later tick and does not alter
        // the vector being walked.
        due.swap(m_pending);
        for (const QPointer<WaveformState>& state : due) {
            // A deck destroyed while waiting leaves a null QPointer behind.
            if (!state)
                continue;
            // A deck whose frames cost more than the period waits out its own budget.
            if (!state->frameBudgetSpent())
                m_pending.push_back(state);
            else
                state->releaseFrame();
        }
        // Starts the timer again for decks put back by the budget check, which would otherwise
        // wait for someone's next request.
        if (!m_pending.empty())
            m_timer.start(int(periodMs()));
    }

    QTimer m_timer;
    QElapsedTimer m_sinceTick;
    std::vector<QPointer<WaveformState>> m_pending;
};

// Created on first use and owned by the application object. The QPointer turns null when that
// object deletes the clock, so a later call makes a new one instead of using a dangling pointer.
FrameClock* frameClock()
{
    static QPointer<FrameClock> clock;
    if (!clock)
        clock = new FrameClock;
    return clock;
}

} // namespace

void WaveformState::requestFrame()
{
    frameClock()->request(this);
}

// True when the deck may draw. A last frame of 4 ms allows the next one 32 ms after the previous
// release; a cost that truncates to 0 ms adds no wait.
bool WaveformState::frameBudgetSpent() const
{
    return !m_costPaced || !m_sinceFrame.isValid() || m_sinceFrame.elapsed() >= kFrameBudgetFactor * m_lastFrameCostMs;
}

void WaveformState::releaseFrame()
{
    // Restarted before the signal, so a drawing done directly in the handler counts as part of the
    // wait.
    m_sinceFrame.restart();
    emit frameDue();
}

namespace {

// CPU time of the calling thread, so frameStarted and frameFinished must run on the same thread
// for their difference to mean anything.
qint64 threadCpuNs()
{
    timespec t {};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return qint64(t.tv_sec) * 1000000000 + t.tv_nsec;
}

} // namespace

void WaveformState::frameStarted()
{
    ++m_frames;
    m_frameStartCpuNs = threadCpuNs();
}

void WaveformState::frameFinished()
{
    // The -1 from construction means no frame was started, so there is nothing to measure. The
    // division drops fractions of a millisecond.
    if (m_frameStartCpuNs >= 0)
        m_lastFrameCostMs = (threadCpuNs() - m_frameStartCpuNs) / 1000000;
}

} // namespace dj::view
