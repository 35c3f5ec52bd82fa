/*
 * Draws the waveform and band rows of the four separated stems, as far as the separation has got.
 * A process-wide callback supplies a deck's stem audio; updateStems switches the display, and
 * computeStemRows, called from showTrack on the reader's thread, reads the audio and fills the
 * images row by row. m_completedStemRows records where the next call resumes. Mode flags and that
 * counter are guarded by m_mutex, the images by m_imageLock.
 */
#include "analysis/WaveformReaderPass.h"
#include "analysis/WaveformReaderThread.h"

#include <algorithm>
#include <cstring>

namespace {

QMutex g_sourceMutex;
WaveformReaderThread::StemsSource& stemsSource()
{
    // One source serves all readers; touch it only with g_sourceMutex held.
    static WaveformReaderThread::StemsSource source;
    return source;
}

} // namespace

void WaveformReaderThread::setStemsSource(StemsSource source)
{
    QMutexLocker lock(&g_sourceMutex);
    stemsSource() = std::move(source);
}

WaveformReaderThread::DeckStems WaveformReaderThread::queryStems() const
{
    StemsSource source;
    {
        // The source is copied under the lock and called outside it, so a slow source blocks
        // nobody and may itself call setStemsSource. A replaced source can therefore still be
        // running for a moment.
        QMutexLocker lock(&g_sourceMutex);
        source = stemsSource();
    }
    return source ? source(m_deck) : DeckStems {};
}

bool WaveformReaderThread::stemModeOf(const DeckStems& stems)
{
    if (!stems.audio)
        return false;
    // Stem rows are wanted only if at least one of the four stems is off: {0, 2} or an empty set
    // gives true, {0, 1, 2, 3} gives false.
    int active = 0;
    for (int stem = 0; stem < 4; ++stem)
        active += stems.activeStems.contains(stem) ? 1 : 0;
    return active < 4;
}

int WaveformReaderThread::completedStemRows() const
{
    QMutexLocker lock(&m_mutex);
    return m_completedStemRows;
}

void WaveformReaderThread::updateStems(bool on)
{
    if (m_noStems)
        return;
    // Asked before our own lock: the engine's answer may take locks of its own.
    const DeckStems stems = queryStems();
    QMutexLocker lock(&m_mutex);
    // While stem mode is on and not suspended it is kept as it is; otherwise it is judged afresh
    // from the deck's active stems.
    if (!(m_stemMode && !m_stemsSuspended))
        m_stemMode = stemModeOf(stems);
    const bool mode = m_stemMode;
    const bool suspended = on ? false : ((m_stemsRequested || m_stemsSuspended) ? mode : false);
    m_stemsRequested = on;
    if (!m_stemsSuspended && mode) {
        const QString path = m_path;
        // loadTrack takes m_mutex itself, and the mutex is not recursive. Passing false keeps the
        // stem flags that a real load would reset.
        lock.unlock();
        if (!path.isEmpty())
            loadTrack(path, false);
        lock.relock();
    }
    m_stemsSuspended = suspended;
}

void WaveformReaderThread::clearStemImages(int fromRow)
{
    // A row takes 2048 bytes, four per column, so fromRow 3 starts at byte 6144. Envelopes are
    // wiped only by a full clear; a partial one wipes just the colours.
    const size_t from = size_t(std::clamp(fromRow, 0, kImageSide)) * 2048;
    QMutexLocker images(&m_imageLock);
    if (from == 0) {
        for (auto& buffer : m_stemWaveforms)
            std::fill(buffer.begin(), buffer.end(), 0);
        m_stemsWholeTo = -1.0;
    }
    // Rows before `fromRow` keep their colours: they are complete and are not computed again.
    for (auto& buffer : m_stemBands)
        std::fill(buffer.begin() + std::ptrdiff_t(from), buffer.end(), 0);
}

// Returns true only if the deck's path changed, which tells showTrack to leave the track; having
// nothing to do also returns false. run.work and run.stereo must already hold a row at the current
// zoom.
bool WaveformReaderThread::computeStemRows(StemRun& run, const DeckStems& stems, bool restart, double start, double end)
{
    int first = 0;
    {
        QMutexLocker lock(&m_mutex);
        if (restart)
            m_completedStemRows = 0;
        first = m_completedStemRows;
    }
    if (first >= kImageSide)
        return false;
    const int64_t separated = stems.audio ? stems.audio->separatedFrames() : -1;
    // The same separation progress and the same row count would only reproduce the last result.
    // Without audio, separated is -1 and this shortcut is not taken.
    if (!restart && separated >= 0 && separated == run.lastSeparated && first == run.lastCompleted)
        return false;
    run.lastSeparated = separated;
    clearStemImages(restart ? 0 : first);
    const int remembered = first;
    int completed = first;

    const double S = run.framesPerColumn;
    const int64_t rowFrames = int64_t(kImageSide * S);
    const int bytesPerFrame = run.bytesPerFrame;
    const int64_t rowBytes = rowFrames * bytesPerFrame;
    if (rowFrames <= 0)
        return false;
    // Each stem keeps its own read position, since they can come up short by different amounts.
    std::array<int64_t, 4> readFrame {};
    readFrame.fill(run.windowStart + int64_t(first) * rowFrames);
    int64_t remaining = int64_t(bytesPerFrame) * std::max<int64_t>(0, run.totalFrames - readFrame[0]);
    bool noneActive = true;
    for (int stem = 0; stem < 4; ++stem)
        noneActive = noneActive && !stems.activeStems.contains(stem);
    auto* stereo = reinterpret_cast<float (*)[2]>(run.stereo.data());
    const int64_t stereoFrames = int64_t(run.stereo.size() / 2);
    // Smoothing starts empty on each call, also when it resumes at a later row.
    std::array<Pass, 4> passes;
    bool refreshed = true;
    int noRefresh = 0;
    bool pathChanged = false;

    for (int row = first; row < kImageSide && !m_stop; ++row) {
        {
            QMutexLocker lock(&m_mutex);
            if (m_path != run.path) {
                pathChanged = true;
                break;
            }
        }
        const int64_t chunk = std::min(remaining, rowBytes);
        const int64_t chunkFrames = std::min(chunk / bytesPerFrame, stereoFrames);
        int64_t frames = 0;
        // Done only when every stem of the row was separated: the separation goes on while
        // the stems are read, so a later stem can be whole where an earlier one fell short.
        bool rowComplete = !noneActive;
        for (int k = 0; k < 4; ++k) {
            float* work = run.work[size_t(k)].data();
            std::memset(work, 0, size_t(rowBytes));
            if (noneActive)
                continue;
            int64_t got = stems.audio ? stems.audio->read(stereo, readFrame[size_t(k)], chunkFrames, k) : 0;
            got = std::clamp<int64_t>(got, 0, chunkFrames);
            readFrame[size_t(k)] += got;
            for (int64_t i = 0; i < got; ++i) {
                if (run.channels == 2) {
                    work[2 * i] = stereo[i][0];
                    work[2 * i + 1] = stereo[i][1];
                } else {
                    // Other channel counts get the mean in every channel, so averaging them later
                    // gives it back: left 0.4 and right 0.2 put 0.3 in each.
                    const float mono = (stereo[i][0] + stereo[i][1]) * 0.5f;
                    for (int c = 0; c < run.channels; ++c)
                        work[i * run.channels + c] = mono;
                }
            }
            frames = std::max(frames, got);
            if (got < chunkFrames) {
                // Ends the loop after this row. The remaining stems still read their full
                // chunkFrames, and the partial row is drawn now and computed again next time.
                remaining = 0; // the separation has not got further yet
                rowComplete = false;
            }
        }
        // With all stems off the zeroed buffers are drawn as silence, but such rows never count as
        // completed.
        if (noneActive)
            frames = chunkFrames;
        if (rowComplete)
            completed = row + 1;
        if (remaining > 0)
            remaining = std::max<int64_t>(0, remaining - rowBytes);
        {
            QMutexLocker images(&m_imageLock);
            for (int k = 0; k < 4; ++k) {
                Pass& pass = passes[size_t(k)];
                float* work = run.work[size_t(k)].data();
                computeFft(unsigned(frames), S, unsigned(row), run.info, bytesPerFrame, work, pass.bandSums,
                    pass.bandQueues, m_stemBands[size_t(k)].data());
                computeWaveform(unsigned(frames), S, m_stemWaveforms[size_t(k)].data(), unsigned(row), run.info,
                    pass.lastSample, work, noRefresh, start, end, (unsigned long long)run.totalFrames, refreshed,
                    false, pass.minimumQueue, pass.maximumQueue);
            }
            // The track fraction up to which all stems are drawn: a window from 0.2 to 0.6 with a
            // quarter of its rows done gives 0.3.
            if (rowComplete)
                m_stemsWholeTo = start + (end - start) * (row + 1) / kImageSide;
        }
        {
            // A zoom change meanwhile restarts the rows in the next pass anyway.
            QMutexLocker lock(&m_mutex);
            m_completedStemRows = completed;
        }
        if (remaining == 0)
            break;
    }
    run.lastCompleted = completed;
    if (completed != remembered)
        emit textureUpdated(start, end);
    return pathChanged;
}
