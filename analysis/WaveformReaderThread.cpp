/*
 * A worker thread that decodes a window of the deck's track through BASS and keeps it as two
 * images, an envelope and a three-band colouring, plus the same pair per stem. run() waits for a
 * path, opens it and passes the stream to showTrack, which loops until the path changes or a stop
 * is asked for, redrawing when the zoom changes or the play position nears the window's edge.
 * Setters change state under m_mutex, count up m_wakeups and wake the thread. Pixels and the
 * changed-row range are guarded by m_imageLock, and textureUpdated announces new content.
 */
#include "analysis/WaveformReaderThread.h"
#include "analysis/WaveformReaderPass.h"

#include "analysis/AnalysisStream.h"

#include "audio/deck/BassCircularBuffer.h"
#include "audio/effects/dsp/FFT.h"
#include "audio/engine/FileInUseGuard.h"
#include "core/sched.h"

#include <QCoreApplication>
#include <QDebug>
#include <QSet>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

constexpr int kUserRole = 2;
constexpr int kFftSize = 1024;
// Number of columns in the moving windows that smooth both envelope and colours. The first columns
// of a pass have fewer predecessors and use what is there.
constexpr int kSmoothing = 5;
// Float output is required, as samples are read straight into float buffers. BASS mixes down to
// mono only for some formats, so the channel count is still taken from the stream.
constexpr DWORD kReaderFlags = BASS_STREAM_DECODE | BASS_STREAM_PRESCAN | BASS_SAMPLE_FLOAT | BASS_SAMPLE_MONO | BASS_UNICODE;

float frameValue(const float* samples, int64_t frame, int channels)
{
    float sum = 0.0f;
    for (int c = 0; c < channels; ++c)
        sum += samples[frame * channels + c];
    const float v = sum / float(channels);
    // A NaN or infinity in the decoded data counts as silence, otherwise it would spread through
    // the extremes and the whole FFT block.
    return std::isfinite(v) ? v : 0.0f;
}

unsigned short envelopeValue(float v)
{
    if (v < -1.0f)
        return 0;
    // Maps -1 to 0, 0 to 32767 and 1 to 65535; louder samples are capped at the ends.
    return static_cast<unsigned short>(std::min(double(v) + 1.0, 2.0) * 65535.0 * 0.5);
}

void putTexel16(unsigned char* at, unsigned short high, unsigned short low)
{
    // Low byte first, the maximum before the minimum: 0x7FFF is stored as FF 7F.
    at[0] = uint8_t(high & 0xFF);
    at[1] = uint8_t(high >> 8);
    at[2] = uint8_t(low & 0xFF);
    at[3] = uint8_t(low >> 8);
}

} // namespace

namespace {

// Retired readers delete themselves once their thread ends, which needs a running event
// loop. Whatever is still alive when the application object goes is stopped and joined
// then, before the process tears down what a reader's thread still uses.
QMutex g_liveMutex;
QSet<WaveformReaderThread*>& liveReaders()
{
    // Use only with g_liveMutex held.
    static QSet<WaveformReaderThread*> readers;
    return readers;
}

void deleteLiveReaders()
{
    QList<WaveformReaderThread*> readers;
    {
        QMutexLocker lock(&g_liveMutex);
        // Work on a copy with the lock released: deleting a reader calls unregisterReader, which
        // takes the same mutex.
        readers = liveReaders().values();
    }
    for (WaveformReaderThread* reader : readers) {
        reader->requestStop();
        // A reader with a parent is only joined here; deleting it is the parent's job.
        if (!reader->parent())
            delete reader;
        else
            reader->wait();
    }
}

void registerReader(WaveformReaderThread* reader)
{
    // The static initialiser runs once, so the cleanup routine is added a single time however many
    // readers are created.
    static const bool routineAdded = [] {
        qAddPostRoutine(deleteLiveReaders);
        return true;
    }();
    (void)routineAdded;
    QMutexLocker lock(&g_liveMutex);
    liveReaders().insert(reader);
}

void unregisterReader(WaveformReaderThread* reader)
{
    QMutexLocker lock(&g_liveMutex);
    liveReaders().remove(reader);
}

} // namespace

WaveformReaderThread::WaveformReaderThread(QObject* parent, int deck, bool noStems)
    : QThread(parent)
    , m_mainWaveform(kImageBytes)
    , m_mainBands(kImageBytes)
    , m_noStems(noStems)
    , m_deck(deck)
{
    setObjectName(QStringLiteral("WaveformReaderThread"));
    // Buffers get their full size here and are later filled in place, which keeps the pointers
    // returned by getStemsData and getStemsFft valid.
    for (auto& buffer : m_stemWaveforms)
        buffer.resize(kImageBytes);
    for (auto& buffer : m_stemBands)
        buffer.resize(kImageBytes);
    registerReader(this);
}

WaveformReaderThread::~WaveformReaderThread()
{
    unregisterReader(this);
    m_stop = true;
    // The thread uses this object's members, so it must have ended before they go. The wake is
    // repeated every 200 ms until run() has returned.
    while (isRunning()) {
        {
            QMutexLocker lock(&m_mutex);
            m_wake.wakeAll();
        }
        wait(200);
    }
}

void WaveformReaderThread::loadTrack(const QString& path, bool reset)
{
    QMutexLocker lock(&m_mutex);
    if (reset && isRunning())
        quit();
    if (isRunning()) {
        ++m_wakeups;
        m_wake.wakeAll();
    } else {
        start(QThread::InheritPriority);
        quvara::sched::setThreadPriority(this, QThread::Priority(3));
    }
    // Set after the wake or start, yet in time: the thread needs m_mutex to read the path, and it
    // is held until this method returns.
    m_path = path;
    // A new generation lets run() retry a path that failed before. If the path is the one already
    // shown, showTrack just makes another pass, since it compares paths only.
    ++m_generation;
    if (reset) {
        m_completedStemRows = 0;
        m_stemsRequested = m_stemsSuspended = m_stemMode = false;
    }
}

void WaveformReaderThread::unloadTrack()
{
    QMutexLocker lock(&m_mutex);
    // showTrack sees a path other than its own and leaves; run() then sleeps on the empty path.
    m_path.clear();
    ++m_wakeups;
    m_wake.wakeAll();
}

void WaveformReaderThread::setPosition(double position)
{
    QMutexLocker lock(&m_mutex);
    // A fraction of the track, stored as given; playPosition() clamps it to 0..1 and reads NaN as
    // 0.
    m_position = position;
    ++m_wakeups;
    m_wake.wakeAll();
}

void WaveformReaderThread::setZoomLevel(double secondsPerColumn)
{
    // The work buffers hold one row at the widest zoom.
    if (!std::isfinite(secondsPerColumn) || secondsPerColumn <= 0.0)
        return;
    QMutexLocker lock(&m_mutex);
    // Finished stem rows were drawn at the old scale and no longer count.
    m_completedStemRows = 0;
    m_zoom = std::clamp(secondsPerColumn, kMinZoom, kMaxZoom);
    ++m_wakeups;
    m_wake.wakeAll();
}

const unsigned char* WaveformReaderThread::getStemsData(dj::StemOutputType stem)
{
    QMutexLocker lock(&m_mutex);
    lock.unlock();
    // Values outside 0 to 3 select the full mix. The pixels can change after the return;
    // withImages and withAllImages hold them still while they are read.
    if (stem >= 0 && stem < 4)
        return m_stemWaveforms[size_t(stem)].data();
    return m_mainWaveform.data();
}

const unsigned char* WaveformReaderThread::getStemsFft(dj::StemOutputType stem)
{
    QMutexLocker lock(&m_mutex);
    lock.unlock();
    if (stem >= 0 && stem < 4)
        return m_stemBands[size_t(stem)].data();
    return m_mainBands.data();
}

QString WaveformReaderThread::getTrack() const
{
    QMutexLocker lock(&m_mutex);
    return m_path;
}

std::pair<double, double> WaveformReaderThread::window() const
{
    return {m_windowStartFraction.load(), m_windowEndFraction.load()};
}

void WaveformReaderThread::withImages(
    const std::function<void(const unsigned char* waveform, const unsigned char* bands)>& reader)
{
    QMutexLocker lock(&m_imageLock);
    // The reader thread cannot draw its next row until this callback returns, so it should be
    // short.
    reader(m_mainWaveform.data(), m_mainBands.data());
}

void WaveformReaderThread::withAllImages(const std::function<void(const Images& images)>& reader)
{
    QMutexLocker lock(&m_imageLock);
    Images images {m_mainWaveform.data(), m_mainBands.data(), {}, {}, m_firstChangedRow, m_lastChangedRow};
    for (size_t k = 0; k < 4; ++k) {
        images.stemWaveforms[k] = m_stemWaveforms[k].data();
        images.stemBands[k] = m_stemBands[k].data();
    }
    reader(images);
    // Resets the changed range to empty (first above last), so a change is reported to one call
    // only; a second consumer would miss it.
    m_firstChangedRow = kImageSide;
    m_lastChangedRow = -1;
    m_stemsTakenTo = m_stemsWholeTo;
}

void WaveformReaderThread::markRows(int first, int last)
{
    // Call with m_imageLock held. The range only widens: marking row 3 and then row 7 reports 3 to
    // 7, the untouched rows between included.
    m_firstChangedRow = std::min(m_firstChangedRow, first);
    m_lastChangedRow = std::max(m_lastChangedRow, last);
}

void WaveformReaderThread::requestStop()
{
    // Only asks for the stop and returns at once; the destructor or wait() does the joining.
    m_stop = true;
    QMutexLocker lock(&m_mutex);
    ++m_wakeups;
    m_wake.wakeAll();
}

double WaveformReaderThread::playPosition() const
{
    const double p = m_position.load();
    return std::isfinite(p) ? std::clamp(p, 0.0, 1.0) : 0.0;
}

void WaveformReaderThread::clearImages()
{
    QMutexLocker lock(&m_imageLock);
    std::fill(m_mainWaveform.begin(), m_mainWaveform.end(), 0);
    std::fill(m_mainBands.begin(), m_mainBands.end(), 0);
    for (auto& buffer : m_stemWaveforms)
        std::fill(buffer.begin(), buffer.end(), 0);
    for (auto& buffer : m_stemBands)
        std::fill(buffer.begin(), buffer.end(), 0);
    m_stemsWholeTo = -1.0;
    markRows(0, kImageSide - 1);
}

void WaveformReaderThread::run()
{
    quvara::sched::setThreadRole(kUserRole);
    while (!m_stop) {
        QString path;
        quint64 generation = 0;
        {
            QMutexLocker lock(&m_mutex);
            path = m_path;
            generation = m_generation;
            if (m_stop)
                break;
            // A path that failed is not tried again until loadTrack raises the generation. After a
            // wake everything is read anew, so a spurious one does no harm.
            if (path.isEmpty() || generation == m_failedGeneration) {
                m_wake.wait(&m_mutex);
                continue;
            }
        }
        // Opening may read a whole file: the callers never wait for it.
        HSTREAM stream = 0;
        {
            dj::audio::FileInUseGuard guard(path);
            // BASS keeps the current device per thread; 0 is its "no sound" device, which is
            // enough for decoding.
            BASS_SetDevice(0);
            stream = dj::audio::openAnalysisStream(path, kReaderFlags);
        }
        QMutexLocker lock(&m_mutex);
        if (!stream) {
            qCritical() << "could not decode trackwaveform" << path;
            m_failedGeneration = generation;
            continue;
        }
        // The deck may have moved on while the file was being opened; the stream is then freed
        // here, as showTrack never gets to own it.
        if (m_path != path) {
            lock.unlock();
            BASS_StreamFree(stream);
            continue;
        }
        lock.unlock();
        showTrack(stream, path);
        // The generation matters as well as the path: loading A, then B, then A again leaves the
        // path equal, but the track must be opened once more.
        QMutexLocker again(&m_mutex);
        // A track without a length has nothing to show until the next load.
        if (m_path == path && generation == m_generation && !m_stop && m_windowStart.load() < 0)
            m_failedGeneration = generation;
    }
}

// Takes ownership of the stream: both exits go through leave(), which blanks the images, resets
// the window to -1 and frees it. Call without m_mutex, which is taken many times below.
void WaveformReaderThread::showTrack(HSTREAM stream, const QString& path)
{
    m_position = 0.0;
    m_windowStart = -1;
    m_windowStartFraction = -1.0;
    m_windowEndFraction = -1.0;
    BASS_CHANNELINFO info {};
    BASS_ChannelGetInfo(stream, &info);
    const int channels = std::max<int>(1, int(info.chans));
    const int rate = int(info.freq);
    const int bytesPerFrame = channels * int((info.flags & BASS_SAMPLE_8BITS) ? 1 : (info.flags & BASS_SAMPLE_FLOAT) ? 4 : 2);
    const int64_t length = dj::audio::BassCircularBuffer::getLength(stream);
    const int64_t totalFrames = length > 0 ? length / bytesPerFrame : 0;
    // Bytes of one row at kMaxZoom, the upper bound setZoomLevel enforces; raising the zoom beyond
    // it would overrun the buffers.
    const size_t workBytes = size_t((double(rate) * kMaxZoom + 0.5) * bytesPerFrame * kImageSide);
    std::vector<float> work;
    StemRun stems;
    const auto leave = [&] {
        clearImages();
        m_windowStart = -1;
        m_windowStartFraction = -1.0;
        m_windowEndFraction = -1.0;
        emit textureUpdated(0.0, 1.0);
        BASS_StreamFree(stream);
    };
    // BASS's error value for the length, an empty track and any sample format other than float all
    // end here.
    if (totalFrames <= 0 || rate <= 0 || bytesPerFrame != channels * 4) {
        leave();
        return;
    }
    work.assign(workBytes / sizeof(float) + size_t(channels), 0.0f);
    if (!m_noStems) {
        stems.path = path;
        stems.info = info;
        stems.channels = channels;
        stems.bytesPerFrame = bytesPerFrame;
        stems.totalFrames = totalFrames;
        for (auto& buffer : stems.work)
            buffer.assign(work.size(), 0.0f);
        // Two floats per frame whatever the track's channel count, because the stems are delivered
        // as stereo.
        stems.stereo.assign(workBytes / sizeof(float) / size_t(channels) * 2 + 2, 0.0f);
    }
    int refreshCounter = 0;
    // No real zoom is negative, so the first pass always positions and draws the window.
    double lastZoom = -1.0;
    bool lastSuspended = false;
    const double total = double(totalFrames);

    while (!m_stop) {
        const double zoom = m_zoom.load();
        // Frames per column, usually with a fraction: 44100 Hz at 0.01 s per column gives 441.
        const double S = rate * zoom;
        const int64_t windowStart = m_windowStart.load();
        double start = double(windowStart) / total;
        double end = start + S * kWindowColumns / total;
        const double span = S * kWindowColumns / total;
        const double tenth = span / 10.0;
        double p = playPosition();
        // Puts the play position two tenths into the window. With p 0.5 and a span of 0.2 the
        // window is 0.46 to 0.66; with p 0.95 it is pushed back to 0.8 to 1.0. Near the beginning,
        // or if the span exceeds the track, it starts at 0.
        double desired = p - 2.0 * tenth;
        if (desired + span > 1.0)
            desired -= desired + span - 1.0;
        desired = std::max(0.0, desired);

        bool suspended = false;
        bool stemMode = false;
        quint64 wakeups = 0;
        {
            QMutexLocker lock(&m_mutex);
            suspended = m_stemsSuspended;
            if (suspended && !lastSuspended) {
                // The stem display went off: redraw the window as it is.
                lock.unlock();
                emit textureUpdated(start, end);
                lock.relock();
                suspended = m_stemsSuspended;
            }
            stemMode = m_stemMode;
            wakeups = m_wakeups;
        }

        bool reposition = zoom != lastZoom;
        // If the wanted start is the current one, moving would change nothing. Otherwise the
        // window is kept while the position stays a tenth away from both edges: 0.46 to 0.66 holds
        // from 0.48 to 0.64. A window that reaches the track's end needs no margin there.
        if (!reposition && int64_t(desired * total) != windowStart) {
            if (p < start + tenth)
                reposition = true;
            if (!(windowStart != -1 && (p <= end - tenth || end >= 1.0)))
                reposition = true;
        }
        // A kept window only gets the stem rows the separation has delivered since.
        const bool stemsOnly = !reposition && stemMode && !suspended && !m_noStems;
        if (reposition)
            stemMode = false;
        double zoomUsed = lastZoom;
        bool leaveTrack = false;
        if (reposition || stemsOnly) {
            // Must be worked out before start and end are overwritten. If the old window still
            // shows the play position at the same zoom, signals may be paced; otherwise the first
            // new column is announced at once.
            bool refreshed = p > start && p < end && zoom == lastZoom;
            int64_t newStart = windowStart;
            if (reposition) {
                m_seeking = true;
                newStart = int64_t(desired * total);
                BASS_ChannelSetPosition(stream, QWORD(newStart) * QWORD(bytesPerFrame), BASS_POS_BYTE);
                m_seeking = false;
                m_windowStart = newStart;
            }
            zoomUsed = zoom;
            start = double(newStart) / total;
            end = start + S * kWindowColumns / total;
            m_windowStartFraction = start;
            m_windowEndFraction = end;
            const bool zoomChanged = zoomUsed != lastZoom;

            DeckStems deckStems;
            if (!m_noStems && ((stemMode && !suspended) || zoomChanged)) {
                // Asked without m_mutex, because the source may take locks of its own.
                deckStems = queryStems();
                if (!stemMode || suspended) {
                    QMutexLocker lock(&m_mutex);
                    m_stemMode = stemModeOf(deckStems);
                    stemMode = m_stemMode;
                }
            }
            // The stem rows line up with the window: a moved window starts them again.
            bool stemsMoved = false;
            if (!m_noStems && reposition && !zoomChanged && newStart != windowStart) {
                QMutexLocker lock(&m_mutex);
                stemsMoved = m_completedStemRows != 0 || m_stemMode;
                m_completedStemRows = 0;
            }
            if (stemsMoved) {
                clearStemImages(0);
                // -2 matches no progress value, so the next stem pass is not skipped as unchanged.
                stems.lastSeparated = -2;
            }
            stems.framesPerColumn = S;
            stems.windowStart = newStart;
            if (zoomChanged)
                stems.lastSeparated = -2;

            // After a move the old colours are wiped, while the old envelope stays until its rows
            // are overwritten.
            if (!stemMode && !zoomChanged) {
                QMutexLocker images(&m_imageLock);
                std::fill(m_mainBands.begin(), m_mainBands.end(), 0);
                markRows(0, kImageSide - 1);
            }
            bool stemRestart = false;
            if (zoomChanged) {
                QMutexLocker lock(&m_mutex);
                stemRestart = !m_noStems && (stemMode || suspended || m_completedStemRows != 0);
            }
            if (stemsOnly && !zoomChanged) {
                leaveTrack = computeStemRows(stems, deckStems, false, start, end);
            } else {
                // Smoothing and the last sample carry over from row to row but start afresh with
                // each drawn window.
                Pass pass;
                // The fraction is dropped: 512 columns of 100.3 frames are 51353.6, read as 51353.
                // The rows follow each other in the stream, so there is no seek between them.
                const unsigned rowFrames = unsigned(kImageSide * S);
                const size_t rowBytes = size_t(rowFrames) * size_t(bytesPerFrame);
                if (zoomChanged) {
                    QMutexLocker images(&m_imageLock);
                    std::fill(m_mainBands.begin(), m_mainBands.end(), 0);
                    std::fill(m_mainWaveform.begin(), m_mainWaveform.end(), 0);
                    markRows(0, kImageSide - 1);
                }
                for (unsigned row = 0; row < unsigned(kImageSide); ++row) {
                    // The reader is deleted or the deck loads another track: stop within a row.
                    if (m_stop)
                        break;
                    {
                        QMutexLocker lock(&m_mutex);
                        if (m_path != path) {
                            leaveTrack = true;
                            break;
                        }
                    }
                    std::memset(work.data(), 0, rowBytes);
                    const DWORD got = BASS_ChannelGetData(stream, work.data(), DWORD(rowBytes));
                    // BASS returns -1 on an error and at the end of the data; the rows after this
                    // one are not drawn.
                    if (got == DWORD(-1)) {
                        BASS_ErrorGetCode();
                        break;
                    }
                    const unsigned frames = unsigned(got / DWORD(bytesPerFrame));
                    {
                        // Locked per row rather than per pass, so a consumer of the images waits
                        // for one row at most.
                        QMutexLocker images(&m_imageLock);
                        computeFft(frames, S, row, info, bytesPerFrame, work.data(), pass.bandSums, pass.bandQueues,
                            m_mainBands.data());
                        computeWaveform(frames, S, m_mainWaveform.data(), row, info, pass.lastSample, work.data(),
                            refreshCounter, start, end, (unsigned long long)totalFrames, refreshed, true,
                            pass.minimumQueue, pass.maximumQueue);
                        markRows(int(row), int(row));
                    }
                    p = playPosition();
                    // Once the position has left the window or the zoom has changed, the next pass
                    // starts over and further rows would be wasted.
                    if (!(p >= start && p <= end) || m_windowStart.load() == -1 || m_zoom.load() != zoomUsed)
                        break;
                }
                // Stem rows come after the full mix, so that the main picture is not held up by
                // them.
                if (!leaveTrack && !m_stop && stemRestart) {
                    leaveTrack = computeStemRows(stems, deckStems, true, start, end);
                    emit textureUpdated(start, end);
                } else if (!leaveTrack && !m_stop && stemsMoved) {
                    // The stem colours follow the moved window at once.
                    bool mode = false;
                    {
                        QMutexLocker lock(&m_mutex);
                        mode = m_stemMode;
                    }
                    if (mode) {
                        // A plain move did not query the stems above, so they are fetched only now
                        // that they are needed.
                        if (!deckStems.audio)
                            deckStems = queryStems();
                        leaveTrack = computeStemRows(stems, deckStems, true, start, end);
                    }
                }
            }
        }
        if (leaveTrack)
            break;
        // Announces the columns drawn since the last paced signal.
        if (refreshCounter > 0) {
            emit textureUpdated(start, end);
            refreshCounter = 0;
        }
        p = playPosition();
        // Sleeps only if the window still fits. The wait has no timeout, so anything that calls
        // for a new pass must raise m_wakeups and wake the thread.
        if (p >= start && p <= end && m_windowStart.load() != -1 && m_zoom.load() == zoomUsed) {
            QMutexLocker lock(&m_mutex);
            // A setter called during the pass has woken nobody: the next pass looks at once.
            if (m_path == path && !m_stop && m_wakeups == wakeups)
                m_wake.wait(&m_mutex);
            if (m_path != path)
                break;
        }
        // The zoom this pass used, not the current one: a change made meanwhile then shows up as a
        // difference.
        lastZoom = zoomUsed;
        lastSuspended = suspended;
    }
    leave();
}

// Draws one row of the envelope, a maximum and a minimum per column. The caller holds m_imageLock,
// and passes the same lastSample and queues for successive rows so that the curve runs on without
// a seam.
void WaveformReaderThread::computeWaveform(const unsigned& frames, const double& framesPerColumn,
    unsigned char* image, const unsigned& row, const BASS_CHANNELINFO& info, float& lastSample, float* samples,
    int& refreshCounter, const double& windowStart, const double& windowEnd, unsigned long long totalFrames,
    bool& refreshed, bool pacedRefresh, QQueue<unsigned short>& minimumQueue, QQueue<unsigned short>& maximumQueue)
{
    const double S = framesPerColumn;
    if (!(S > 0.0) || row >= unsigned(kImageSide))
        return;
    const int channels = std::max<int>(1, int(info.chans));
    const int64_t wholeS = int64_t(S);
    int64_t lastTaken = -1;
    for (int c = 0; c < kImageSide && double(frames) / S > double(c); ++c) {
        // The envelope value rises with the sample, so the column's extremes are those of
        // its highest and lowest sample: two conversions per column, not two per frame.
        float highest = 0.0f, lowest = 0.0f;
        bool any = false;
        // Each column begins with the last frame of the one before, so none is skipped when S has
        // a fraction. With S = 2.5 the columns take frames -1 to 1, 1 to 3, 3 to 6 and 6 to 8,
        // where -1 stands for the previous row's last sample.
        const int64_t j0 = c == 0 ? -1 : -int64_t(double(c) * S - 1.0 - double(lastTaken)) - 1;
        for (int64_t j = j0; j <= wholeS - 1; ++j) {
            const int64_t f = int64_t(double(j) + double(c) * S);
            lastTaken = f;
            if (f >= int64_t(frames))
                continue;
            float v;
            if (f < 0) {
                v = lastSample;
            } else {
                v = frameValue(samples, f, channels);
                lastSample = v;
            }
            highest = any ? std::max(highest, v) : v;
            lowest = any ? std::min(lowest, v) : v;
            any = true;
        }
        // Without samples the column gets values that cannot widen the extremes of its neighbours.
        const unsigned short maximum = any ? envelopeValue(highest) : 0;
        const unsigned short minimum = any ? envelopeValue(lowest) : 65535;
        if (minimumQueue.size() >= kSmoothing && maximumQueue.size() >= kSmoothing) {
            minimumQueue.dequeue();
            maximumQueue.dequeue();
        }
        minimumQueue.enqueue(minimum);
        maximumQueue.enqueue(maximum);
        const unsigned widest = *std::max_element(maximumQueue.cbegin(), maximumQueue.cend());
        const unsigned narrowest = *std::min_element(minimumQueue.cbegin(), minimumQueue.cend());
        // One fifth is the column's own value, four fifths the extreme of the last five: a maximum
        // of 40000 beside a peak of 60000 gives 8000 + 48000 = 56000. The sum cannot exceed 65535.
        putTexel16(image + size_t(row) * 2048 + size_t(c) * 4, static_cast<unsigned short>(maximum / 5 + 4 * widest / 5),
            static_cast<unsigned short>(minimum / 5 + 4 * narrowest / 5));

        if (pacedRefresh) {
            // Counts frames drawn since the last signal, whole numbers only.
            refreshCounter = int(refreshCounter + S);
            const double columnPosition
                = windowStart + (double(row) * kImageSide + c) * S / double(std::max<unsigned long long>(1, totalFrames));
            const double p = playPosition();
            // Signals after two seconds' worth of audio, and only if the drawing is ahead of the
            // play position; a pass that began with refreshed false signals on its first column.
            // The caller still holds m_imageLock, so a receiver on another thread gets the images
            // once the row is finished.
            if ((refreshCounter >= 2 * int(info.freq) && p < columnPosition) || !refreshed) {
                refreshed = true;
                emit textureUpdated(windowStart, windowEnd);
                refreshCounter = 0;
            }
        }
    }
}

// Draws one row of colours: three frequency bands and their largest value per column. The caller
// holds m_imageLock. Blocks of 1024 frames are transformed one after the other, and a block's band
// values apply until the next one.
void WaveformReaderThread::computeFft(const unsigned& frames, const double& framesPerColumn, const unsigned& row,
    const BASS_CHANNELINFO& info, const int& bytesPerFrame, float* samples, double* bandSums,
    QQueue<double>* bandQueues, unsigned char* image)
{
    const double S = framesPerColumn;
    if (!(S > 0.0) || row >= unsigned(kImageSide))
        return;
    const int channels = std::max<int>(1, int(info.chans));
    const int64_t rate = int64_t(info.freq);
    int64_t next = 0;
    double bands[3] = {0.0, 0.0, 0.0};
    Complex spectrum[kFftSize];
    for (int c = 0; c < kImageSide && double(frames) / S > double(c); ++c) {
        double sums[3] = {0.0, 0.0, 0.0};
        for (int k = 0; double(k) < S; ++k) {
            const int64_t t = int64_t(double(c) * S + k);
            if (t % kFftSize == 0) {
                // If no further block fits into the row, the last values stay in force, or zero if
                // there were none yet.
                if (next + kFftSize < int64_t(frames)) {
                    for (int i = 0; i < kFftSize; ++i)
                        spectrum[i] = {frameValue(samples, next + i, channels), 0.0f};
                    FFT(kFftSize, spectrum);
                    // Bins read through the bit reversal table in place of reordering them;
                    // the magnitude rises with the power, so each band takes one root, of
                    // its strongest bin.
                    double power[3] = {-1.0, -1.0, -1.0};
                    // Bin 0 is the constant offset, and for real input the upper half mirrors the
                    // lower.
                    for (int j = 1; j < kFftSize / 2; ++j) {
                        const Complex& bin = spectrum[BitRev[j]];
                        const double p = double(bin.re) * bin.re + double(bin.im) * bin.im;
                        const int64_t scaled = int64_t(j - 1) * rate;
                        // The limits are 100 Hz and 1200 Hz times 1024, which saves a division. At
                        // 44100 Hz, bins 1 to 3 are low, 4 to 28 middle and the rest high.
                        const int band = scaled < 102400 ? 0 : (scaled < 1228800 ? 1 : 2);
                        power[band] = std::max(power[band], p);
                    }
                    // A power still at -1 means that no bin fell into the band. The factor 2 /
                    // 1024 turns a bin's magnitude into the amplitude of its sine.
                    for (int b = 0; b < 3; ++b)
                        bands[b] = power[b] < 0.0 ? 0.0 : 2.0 * std::sqrt(power[b]) / kFftSize;
                }
                next += kFftSize;
            }
            for (int i = 0; i < 3; ++i)
                sums[i] += bands[i];
        }
        unsigned char texel[4];
        // The oldest column leaves the sums before the new one enters, so they cover at most five.
        if (bandQueues[0].size() >= kSmoothing && bandQueues[1].size() >= kSmoothing
            && bandQueues[2].size() >= kSmoothing)
            for (int i = 0; i < 3; ++i)
                bandSums[i] -= bandQueues[i].dequeue();
        for (int i = 0; i < 3; ++i) {
            const double mean = sums[i] / S;
            // Capped at 1 and cut to a whole number from 0 to 255. Whole numbers also keep the
            // running sum exact, however often values are added and subtracted.
            const double raw = double(int(std::min(std::isfinite(mean) ? mean : 0.0, 1.0) * 255.0));
            bandSums[i] += raw;
            bandQueues[i].enqueue(raw);
            // Divided by the columns really present: 100 followed by 50 gives 75 for the second
            // column.
            texel[i] = static_cast<unsigned char>(int(bandSums[i] / double(bandQueues[i].size())));
        }
        texel[3] = std::max({texel[0], texel[1], texel[2]});
        // A silent column gets 255, 0, 0, 255, which sets it apart from the all-zero texels of a
        // cleared row.
        if (texel[3] == 0)
            texel[0] = texel[3] = 255;
        std::memcpy(image + size_t(row) * 2048 + size_t(c) * 4, texel, 4);
    }
    (void)bytesPerFrame;
}
