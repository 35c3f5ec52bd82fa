/*
 * Records the master mix and single decks, controlled from the engine thread. For a mix,
 * encodeStart starts the encoder thread and then hooks EncodingDSP into the mixer; the callback
 * scales each block by the gain and puts it into the thread's FIFO. encodeStop unhooks the
 * callback, closes the track log and asks the thread to end without waiting; the thread's finished
 * signal then leads to the save question. Deck recordings bypass that thread: a BASS encoder on
 * the deck's mixer writes the file directly.
 */
#include "audio/record/BassRecordStream.h"

#include "audio/deck/BassSample3.h"
#include "audio/deck/ITrackLibrary.h"
#include "audio/effects/dsp/EngineHelpers.h"
#include "audio/engine/AudioMixer.h"
#include "core/FileUtils.h"
#include "core/ProfileProbe.h"
#include "core/paths.h"
#include "platform/bass/bass.h"
#include "platform/bass/bassenc.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <algorithm>

Q_LOGGING_CATEGORY(lcRecorder, "quvara.record.recorder")

namespace dj::audio {

namespace {

// BASS runs DSPs in descending priority, so the capture comes after those above -1000 and records
// their result.
constexpr int kCapturePriority = -1000;
constexpr uint32_t kChunkSamples = 1024;
// How often the engine thread looks for an overflow the stalled encoder thread cannot report.
constexpr int kOverflowWatchMs = 100;

} // namespace

BassRecordStream::BassRecordStream(QObject* parent)
    : QObject(parent)
    , m_thread(new BassRecordThread(this))
    , m_overflowWatch(new QTimer(this))
{
    m_overflowWatch->setInterval(kOverflowWatchMs);
    connect(m_overflowWatch, &QTimer::timeout, this, [this] { m_thread->reportOverflowOnce(); });
    connect(m_thread, &BassRecordThread::recorder_property_changed, this, &BassRecordStream::recorder_property_changed);
    connect(m_thread, &BassRecordThread::send_audio_property_changed, this,
        &BassRecordStream::send_audio_property_changed);
    // finished is emitted on the ending thread; queueing brings the slot to this object's thread,
    // where the timer and the capture handles are used.
    connect(m_thread, &QThread::finished, this, &BassRecordStream::received_recorder_thread_finished,
        Qt::QueuedConnection);
}

BassRecordStream::~BassRecordStream()
{
    // The callback uses m_thread, so it goes before the thread does.
    removeCapture();
    m_thread->stopThread();
}

void BassRecordStream::SetMixer(AudioMixer* mixer)
{
    m_mixer = mixer;
    m_mixerHandle = mixer ? mixer->handle() : 0;
}

// Can be called repeatedly, as the handles are zeroed. The flag falls first, so a block arriving
// during the removal is ignored. The DSP is taken off m_captureMixer, the mixer it was set on,
// since SetMixer may have changed m_mixerHandle meanwhile.
void BassRecordStream::removeCapture()
{
    m_capturing.store(false);
    if (m_dsp != 0 && m_captureMixer != 0)
        BASS_ChannelRemoveDSP(m_captureMixer, m_dsp);
    m_dsp = 0;
    m_captureMixer = 0;
    m_overflowWatch->stop();
}

void BassRecordStream::reportDropped()
{
    // Counted in the mixer's float format: 384000 bytes are one second of 48 kHz stereo.
    const uint64_t dropped = m_droppedBytes.load();
    if (dropped > 0)
        qCWarning(lcRecorder) << "the encoder thread fell behind: the recording ends" << dropped
                              << "bytes of audio before its stop";
}

bool BassRecordStream::encodeStart()
{
    if (m_saveQuestion->load()) {
        emit send_audio_property_changed(AUDIO_PROPERTY_118, 0, QVariant::fromValue(m_saveQuestion));
        return false;
    }
    // isRunning() holds until the last recording's files are closed and renamed, so a new start is
    // refused until then.
    if (m_thread->isRunning() || !m_mixer)
        return false;
    removeCapture();
    m_thread->stopThread();
    if (!m_thread->startThread(m_mixer))
        return false;
    // The track log starts before the capture delivers, so its times begin with the file.
    m_thread->recordingInfo().startRecording();
    m_captureMixer = m_mixerHandle;
    // Reset before m_capturing is raised and the DSP is set, so the first block can't meet the
    // previous recording's drop state.
    m_dropping.store(false);
    m_droppedBytes.store(0);
    m_capturing.store(true);
    m_overflowWatch->start();
    m_dsp = BASS_ChannelSetDSP(m_captureMixer, &BassRecordStream::EncodingDSP, this, kCapturePriority);
    if (m_dsp == 0)
        PrintBassError(QStringLiteral("encodeStart"), QStringLiteral("BassRecordStream"), __LINE__);
    return true;
}

bool BassRecordStream::encodeStop()
{
    if (isRecording()) {
        // No more blocks reach the FIFO; the log ends here, however long the files take to
        // close. The thread closes and renames them itself, so a hung disk never holds the
        // engine thread; its end brings the save question.
        removeCapture();
        RecordingInfo& log = m_thread->recordingInfo();
        for (int d = 0; d < RecordingInfo::kDecks; ++d)
            log.updateRecordingEvent(d, {}, {}, false);
        log.stopRecording();
        // Comes after the log is closed, because the thread saves the log once its drain has
        // ended.
        m_thread->requestStop();
        reportDropped();
    }
    return true;
}

void BassRecordStream::received_recorder_thread_finished()
{
    removeCapture();
    // Waits if the thread still counts as running, so the state sent below is 0; the encoder
    // thread sent 1 with the first file.
    m_thread->stopThread();
    emit send_audio_property_changed(
        AUDIO_PROPERTY_45, 0, QVariant::fromValue(AudioRecord {QString(), m_thread->isRunning() ? 1 : 0}));
    emit send_audio_property_changed(AUDIO_PROPERTY_118, 0, QVariant::fromValue(m_saveQuestion));
}

void BassRecordStream::uploadRecord()
{
    emit send_audio_property_changed(AUDIO_PROPERTY_122, 0, m_thread->getPath());
}

// True when at least one audio file was deleted; the track log beside it doesn't count.
bool BassRecordStream::removeRecordedFiles()
{
    bool removed = false;
    for (const QString& path : m_thread->getRecordedFiles()) {
        if (QFile::exists(path) && QFile::remove(path))
            removed = true;
        QFile::remove(RecordingInfo::getRecordingInfoFilenameFromMediaFilename(path));
    }
    return removed;
}

// Unlike encodeStop, this waits until the files are closed. encodeStart then fails until SetMixer
// gives a mixer again.
void BassRecordStream::close()
{
    removeCapture();
    m_thread->stopThread();
    m_mixer = nullptr;
    m_mixerHandle = 0;
}

// audio thread
void BassRecordStream::EncodingDSP(uint32_t, uint32_t, void* buffer, uint32_t length, void* user)
{
    ProfileProbe probe(RecorderCaptureProc);
    auto* self = static_cast<BassRecordStream*>(user);
    if (length == 0 || !self || !buffer || !self->m_capturing.load(std::memory_order_relaxed))
        return;
    // A block goes in whole or not at all, and once one did not fit nothing more does: the
    // file stays a gapless stretch of the mix, ending where the encoder thread fell behind.
    const auto drop = [self, length] {
        self->m_dropping.store(true, std::memory_order_relaxed);
        self->m_droppedBytes.fetch_add(length, std::memory_order_relaxed);
        self->m_thread->noteOverflow();
    };
    // put() needs more room than the bytes it stores, so a 4096-byte block needs 4097 free bytes.
    if (self->m_dropping.load(std::memory_order_relaxed) || self->m_thread->fifoFreeBytes() <= length) {
        drop();
        return;
    }
    const float gain = self->m_gain.load(std::memory_order_relaxed);
    const auto* in = static_cast<const float*>(buffer);
    const uint32_t samples = length / sizeof(float);
    // The gain is applied to a copy, leaving the mixer's buffer as it is. A block of 10000 bytes
    // is 2500 samples and goes in as 1024, 1024 and 452.
    float chunk[kChunkSamples];
    for (uint32_t done = 0; done < samples;) {
        const uint32_t n = std::min(kChunkSamples, samples - done);
        for (uint32_t i = 0; i < n; ++i)
            chunk[i] = in[done + i] * gain;
        // The room was there for the whole block; only the producer fills the FIFO.
        if (BassRecordThread::insert_item(chunk, n * sizeof(float), self->m_thread) == -3) {
            drop();
            return;
        }
        done += n;
    }
}

// ---------------------------------------------------------------- sample recording

QString BassRecordStream::freeSamplePath() const
{
    // Two slots started in the same second get files of their own.
    const QString folder = get_loop_samples_directory();
    const QString stem = QStringLiteral("rec_%1").arg(QDateTime::currentSecsSinceEpoch());
    QString path = folder + QLatin1Char('/') + stem + QStringLiteral(".wav");
    // If rec_1700000000.wav exists, rec_1700000000-2.wav is tried next, then -3.
    for (int n = 2; QFileInfo::exists(path); ++n)
        path = folder + QLatin1Char('/') + stem + QLatin1Char('-') + QString::number(n) + QStringLiteral(".wav");
    return path;
}

bool BassRecordStream::recordSampleStart(BassSample3* slot, unsigned int deckMixer)
{
    if (!slot || slot->isRecording())
        return false;
    slot->stop();
    // recordSampleStop clears this path, so one still set belongs to a recording that was not
    // taken over. It is deleted before its path is overwritten.
    if (!slot->temporarySamplePath().isEmpty())
        FileUtils::deleteFile(slot->temporarySamplePath(), false);
    const QString path = freeSamplePath();
    slot->setTemporarySamplePath(path);
    m_lastRecordingPath = path;
    // The queue flag has BASS feed the encoder asynchronously, so the disk doesn't hold up the
    // deck's mixing.
    const HENCODE encoder =
        BASS_Encode_Start(deckMixer, path.toUtf8().constData(), BASS_ENCODE_PCM | BASS_ENCODE_QUEUE, nullptr, nullptr);
    if (!encoder) {
        PrintBassError(QStringLiteral("recordSampleStart"), QStringLiteral("BassRecordStream"), __LINE__);
        return false;
    }
    slot->setRecording(encoder);
    // Only this slot's timer: the slot compares its deck, so the connection is made for it alone.
    const auto started = connect(this, &BassRecordStream::send_timer_start, slot, &BassSample3::received_timer_start);
    emit send_timer_start(slot->deckNumber(), m_sampleTimeoutMs);
    disconnect(started);
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::WriteGroup);
    return true;
}

void BassRecordStream::recordSampleStop(BassSample3* slot, bool abandon)
{
    if (!slot || !slot->isRecording())
        return;
    const auto stopped = connect(this, &BassRecordStream::send_timer_stop, slot, &BassSample3::received_timer_stop);
    emit send_timer_stop(slot->deckNumber());
    disconnect(stopped);
    BASS_Encode_Stop(slot->recordingEncoder());
    slot->setRecording(0);
    const QString path = slot->temporarySamplePath();
    if (abandon) {
        if (!path.isEmpty())
            FileUtils::deleteFile(path, false);
        slot->setTemporarySamplePath(QString());
        m_lastRecordingPath.clear();
        return;
    }
    if (ITrackLibrary* library = slot->trackLibrary())
        library->registerRecordedSample(path);
    slot->open(path, 0, false, true);
    m_lastRecordingPath = path;
    // Cleared so that the next recordSampleStart doesn't delete the file now kept.
    slot->setTemporarySamplePath(QString());
}

} // namespace dj::audio
