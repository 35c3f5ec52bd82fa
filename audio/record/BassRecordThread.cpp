/*
 * Moves captured audio from the FIFO through BASS into WAV or MP3 files on a thread of its own.
 * startThread builds the chain on the caller's thread: a push stream takes the blocks, a split
 * stream picks the recorded channels, and the encoder sits on the split. run() then repeats
 * drainPass, which reports errors and lets remove_item move the waiting audio, closing a part that
 * would pass the size limit and opening the next. After a stop, one more pass takes what is left
 * and finishRecording closes, logs and renames the parts. m_filesLock guards the path and the file
 * list, which other threads read.
 */
#include "audio/record/BassRecordThread.h"

#include "audio/record/RecordingRecovery.h"
#include "audio/effects/dsp/EngineHelpers.h"
#include "audio/engine/AudioMixer.h"
#include "core/AudioRecords.h"
#include "core/global_settings.h"
#include "core/sched.h"
#include "core/settings_manager.h"
#include "platform/bass/bass.h"
#include "platform/bass/bassenc.h"
#include "platform/bass/bassenc_mp3.h"
#include "platform/bass/bassmix.h"

#include <QDir>
#include <QFileInfo>
#include <cmath>
#include <limits>

namespace dj::audio {

namespace {

// Ten seconds of 48 kHz stereo float: the slack the encoder thread has at the usual rates.
constexpr uint32_t kFifoBytes = std::max<uint32_t>(BassRecordThread::kMinFifoBytes, 10u * 48000u * 2u * 4u);
// The split is pulled in large pieces: each pull runs the whole chain down to the encoder.
constexpr uint32_t kScratchBytes = 65536;
constexpr int kDrainMs = 2;
constexpr double kRf64AboveBytes = 4294967296.0;

void EncodeProc(HENCODE, DWORD, const void* buffer, DWORD length, QWORD, void* user)
{
    static_cast<BassRecordThread*>(user)->writeMp3(buffer, length);
}

// 21:05:09 becomes 21h05m09s, free of the colons Windows forbids in file names.
QString timeOfDay(const QDateTime& t)
{
    return t.toString(QStringLiteral("HH'h'mm'm'ss's'"));
}

} // namespace

BassRecordThread::BassRecordThread(QObject* parent)
    : QThread(parent)
    , m_fifo(kFifoBytes)
    , m_transfer(size_t(kFifoBytes) * 2)
    , m_scratch(kScratchBytes)
    , m_wallClock([] { return QDateTime::currentDateTime(); })
{
}

BassRecordThread::~BassRecordThread()
{
    if (isRunning())
        stop();
    closeEncoder(false);
}

void BassRecordThread::setWallClock(std::function<QDateTime()> clock)
{
    m_wallClock = clock ? std::move(clock) : std::function<QDateTime()>([] { return QDateTime::currentDateTime(); });
}

QDateTime BassRecordThread::wallNow() const
{
    return m_wallClock();
}

bool BassRecordThread::startThread(AudioMixer* mixer)
{
    if (!mixer)
        return false;
    return startThread(mixer->handle(), mixer->element().channel, mixer->element().mono);
}

bool BassRecordThread::startThread(unsigned int mixerHandle, int firstChannel, bool mono)
{
    if (isRunning() || mixerHandle == 0)
        return false;
    m_mixerHandle = mixerHandle;
    m_encoder = 0;
    m_part = 0;
    m_splitFailed = false;
    const double splitKb = global_settings.record.get().splitSizeKb;
    m_splitLimitBytes = std::isfinite(splitKb) ? splitKb * 1024.0 : std::numeric_limits<double>::infinity();

    // Device 0 is BASS's no-sound device; the streams below are decoded, not played.
    BASS_SetDevice(0);
    BASS_CHANNELINFO info {};
    if (!BASS_ChannelGetInfo(mixerHandle, &info) || info.chans == 0) {
        PrintBassError(QStringLiteral("startThread"), QStringLiteral("BassRecordThread"), __LINE__);
        return false;
    }
    m_push = BASS_StreamCreate(info.freq, info.chans, BASS_SAMPLE_FLOAT | BASS_STREAM_DECODE, STREAMPROC_PUSH, nullptr);
    if (!m_push) {
        PrintBassError(QStringLiteral("startThread"), QStringLiteral("BassRecordThread"), __LINE__);
        return false;
    }
    // The map lists the mixer channels to record and ends with -1. With 4 channels, first channel
    // 2 gives {2, 3, -1}; first channel 3 has no right neighbour and gives {3, -1}.
    const int channel = std::clamp(firstChannel, 0, int(info.chans) - 1);
    std::vector<int> map;
    map.push_back(channel);
    if (!mono && channel + 1 < int(info.chans))
        map.push_back(channel + 1);
    map.push_back(-1);
    m_split = BASS_Split_StreamCreate(m_push, BASS_STREAM_DECODE, map.data());
    if (!m_split) {
        PrintBassError(QStringLiteral("startThread"), QStringLiteral("BassRecordThread"), __LINE__);
        BASS_StreamFree(m_push);
        m_push = 0;
        return false;
    }

    m_stop.store(false);
    m_endTime = QDateTime();
    m_overflow.store(false);
    m_overflowReported.store(false);
    m_mp3WriteFailed.store(false);
    m_writeErrorReported = false;
    // Leftovers of an earlier run would otherwise open the new file. Done before the drain runs,
    // as clear() moves the same tail that take() moves.
    m_fifo.clear();
    m_activeItem.store(this);
    {
        QMutexLocker lock(&m_filesLock);
        m_recordedFiles.clear();
    }
    switchToNewFile();
    quvara::sched::startThread(this, QThread::TimeCriticalPriority);
    return true;
}

bool BassRecordThread::stopThread()
{
    if (!isRunning())
        return true;
    stop();
    return false;
}

void BassRecordThread::requestStop()
{
    if (!isRunning() || m_stop.load())
        return;
    // Written before m_stop is raised: the thread goes on to read m_endTime once it has seen the
    // flag, so the other order could give it an unset time.
    m_endTime = wallNow();
    m_stop.store(true);
}

void BassRecordThread::stop()
{
    requestStop();
    wait();
}

// The recording thread, once the drain has ended.
void BassRecordThread::finishRecording()
{
    // Taken down from the end of the chain: the encoder reads the split, and the split reads the
    // push stream.
    closeEncoder(true);
    m_fifo.clear();
    if (m_split)
        BASS_StreamFree(m_split);
    if (m_push)
        BASS_StreamFree(m_push);
    m_split = 0;
    m_push = 0;

    QStringList files;
    {
        QMutexLocker lock(&m_filesLock);
        files = m_recordedFiles;
    }
    if (!files.isEmpty()) {
        // After a part failed to open, the last part's log was written at the split; the
        // events since then describe audio that was never written.
        if (!m_splitFailed)
            m_info.saveRecordingInfoFile(files.last());
        renameParts();
    }
    m_activeItem.store(nullptr);
    m_part = 0;
}

void BassRecordThread::renameParts()
{
    // One end time for every part of the recording: the stop's.
    const QDateTime end = m_endTime.isValid() ? m_endTime : wallNow();
    QMutexLocker lock(&m_filesLock);
    for (QString& entry : m_recordedFiles) {
        if (!QFileInfo(entry).fileName().contains(QLatin1Char('#')))
            continue;
        const QString target = finishedRecordingName(entry, end);
        // A part whose move fails keeps its old name in the list, so the entry still matches the
        // file.
        if (!moveRecordingPart(entry, target))
            continue;
        if (m_path == entry)
            m_path = target;
        entry = target;
    }
}

// The encoder goes before the MP3 file is closed, because its callback writes into that file.
void BassRecordThread::closeEncoder(bool letQueueFinish)
{
    if (m_encoder) {
        if (letQueueFinish)
            BASS_Encode_Stop(m_encoder);
        else
            BASS_Encode_StopEx(m_encoder, FALSE);
    }
    m_encoder = 0;
    if (m_mp3File.isOpen())
        m_mp3File.close();
}

// audio thread
int BassRecordThread::insert_item(const void* data, unsigned int length, BassRecordThread* item)
{
    // Answers 0 when stored, -1 when there is nothing to store and -3 when there is no room;
    // EncodingDSP looks for the -3.
    if (!item || !data || length == 0)
        return -1;
    const int result = item->m_fifo.put(data, length);
    if (result == 0)
        item->m_activeItem.store(item, std::memory_order_relaxed);
    return result;
}

void BassRecordThread::run()
{
    quvara::sched::setThreadRole(quvara::sched::ROLE_USER_INITIATED);
    while (!m_stop.load()) {
        QThread::msleep(kDrainMs);
        drainPass();
    }
    // What the capture delivered before the stop is still written.
    drainPass();
    finishRecording();
}

bool BassRecordThread::reportOverflowOnce()
{
    // The drain and the engine thread's timer may both get here; exchange lets one of them
    // through. m_overflow is tested first, so a call without an overflow doesn't use up the
    // report.
    if (!m_overflow.load() || m_overflowReported.exchange(true))
        return false;
    reportError(tr("Recording Error: recording speed too high! Recording stopped!"));
    return true;
}

bool BassRecordThread::drainPass()
{
    reportOverflowOnce();
    checkEncoderHealth();
    return remove_item(int(m_fifo.used()), m_activeItem.load()) == 0;
}

void BassRecordThread::checkEncoderHealth()
{
    if (m_writeErrorReported || !m_encoder)
        return;
    // BASS writes the WAV file itself, so trouble there has to be read from the encoder's state;
    // the MP3 file is written by writeMp3, which sets its own flag.
    if (BASS_Encode_IsActive(m_encoder) == BASS_ACTIVE_STOPPED || m_mp3WriteFailed.load()) {
        m_writeErrorReported = true;
        reportError(tr("Recording Error: the recording file could not be written (disk full?). Recording stopped!"));
    }
}

int BassRecordThread::remove_item(int length, BassRecordThread* item)
{
    if (!item)
        return -1;
    if (m_encoder && length > 0) {
        // Asked before anything is taken, so this pass's audio goes whole into the next part. With
        // a limit of 1048576000 bytes, 1048000000 given, 500000 queued and 100000 waiting make
        // 1048600000, and the part is closed. A count of -1 is an error and doesn't split.
        const QWORD given = BASS_Encode_GetCount(m_encoder, BASS_ENCODE_COUNT_IN);
        const QWORD queued = BASS_Encode_GetCount(m_encoder, BASS_ENCODE_COUNT_QUEUE);
        if (given != QWORD(-1) && queued != QWORD(-1)
            && double(length) + double(given) + double(queued) > m_splitLimitBytes) {
            BASS_Encode_StopEx(m_encoder, TRUE);
            m_encoder = 0;
            if (m_mp3File.isOpen())
                m_mp3File.close();
            ++m_part;
            QString finished;
            {
                QMutexLocker lock(&m_filesLock);
                finished = m_recordedFiles.isEmpty() ? QString() : m_recordedFiles.last();
            }
            if (!m_info.saveRecordingInfoFile(finished))
                m_info.restartTimeBase();
            m_splitFailed = !switchToNewFile();
            if (m_splitFailed) {
                // Draining into nothing would lose the rest of the set silently.
                reportError(tr("Recording Error: the recording file could not be created! Recording stopped!"));
            }
        }
    }
    // put() keeps at least one byte free, so the FIFO can't hold more than capacity() - 1. After a
    // failed split the audio stays in the FIFO, which fills up until the capture starts dropping.
    if (length <= 0 || uint32_t(length) > m_fifo.capacity() - 1 || m_splitFailed)
        return -1;
    const uint32_t taken = m_fifo.take(m_transfer.data(), uint32_t(length));
    if (taken == 0)
        return -1;
    if (!m_push)
        return 0;
    BASS_StreamPutData(m_push, m_transfer.data(), taken);
    // Reading the split is what runs the encoder attached to it; the scratch data is thrown away.
    // The loop goes on until no data or an error comes back, so audio doesn't pile up in the push
    // stream.
    for (;;) {
        const DWORD got = BASS_ChannelGetData(m_split, m_scratch.data(), DWORD(m_scratch.size()));
        if (got == 0 || got == DWORD(-1))
            break;
    }
    return 0;
}

// 320 gives a constant rate through -b 320 -B 320, an empty text counts as 128, and 0 or a text
// that is no number selects -V 0, a variable rate.
QString BassRecordThread::mp3Options(QString bitrate)
{
    if (bitrate.isEmpty())
        bitrate = QStringLiteral("128");
    bool ok = false;
    const int kbps = bitrate.toInt(&ok);
    return ok && kbps != 0 ? QStringLiteral("--freeformat -b %1 -B %1 --add-id3v2").arg(bitrate)
                           : QStringLiteral("--freeformat -V 0 --add-id3v2");
}

unsigned int BassRecordThread::wavFlags(double splitLimitBytes)
{
    DWORD flags = BASS_ENCODE_PCM | BASS_ENCODE_QUEUE;
    // A plain WAV header holds 32-bit sizes. A split size of 4194304 KB is exactly 4294967296
    // bytes and stays plain; one KB more, or no limit, gives RF64.
    if (splitLimitBytes > kRf64AboveBytes)
        flags |= BASS_ENCODE_RF64;
    return flags;
}

// Runs on the caller's thread for the first part and on the recording thread for later ones. On
// success the new name is last in the list; on failure the list is as it was before.
bool BassRecordThread::switchToNewFile()
{
    const cfg_record record = global_settings.record.get();
    if (record.directory.isEmpty() || !QFileInfo(record.directory).isDir()) {
        reportError(tr("Recording Error: destination folder not valid!"));
        return false;
    }
    // A first part is named like My Mix - 21h05m09s to #.wav, a second one like My Mix - 21h47m30s
    // to #_1.wav. renameParts finds unfinished names by the '#'.
    QString name = getMixPathPrefix() + timeOfDay(wallNow()) + QStringLiteral(" to #");
    if (m_part > 0)
        name += QLatin1Char('_') + QString::number(m_part);
    name += record.format == 1 ? QStringLiteral(".mp3") : QStringLiteral(".wav");
    {
        QMutexLocker lock(&m_filesLock);
        m_path = name;
        m_recordedFiles.append(name);
    }

    const QByteArray path = name.toUtf8();
    if (record.format == 1) {
        const QString options = mp3Options(
            settings_manager::instance()->get_property(SETTINGS_AUDIO, QStringLiteral("record-bitrate")));
        // QFile's name must not be changed while the file is open.
        if (m_mp3File.isOpen())
            m_mp3File.close();
        m_mp3File.setFileName(name);
        m_mp3WriteFailed.store(false);
        // Unbuffered, so a full disk shows in the result of the write itself and not at a later
        // flush.
        if (m_mp3File.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
            m_encoder = BASS_Encode_MP3_Start(
                m_split, options.toUtf8().constData(), BASS_ENCODE_AUTOFREE, &EncodeProc, this);
        else
            m_encoder = 0;
    } else {
        m_encoder = BASS_Encode_Start(m_split, path.constData(), wavFlags(m_splitLimitBytes), nullptr, nullptr);
    }

    if (m_part == 0)
        emit send_audio_property_changed(AUDIO_PROPERTY_45, 0, QVariant::fromValue(AudioRecord {name, 1}));

    if (m_encoder) {
        QFile::setPermissions(name, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::WriteGroup);
        return true;
    }
    PrintBassError(QStringLiteral("switchToNewFile"), QStringLiteral("BassRecordThread"), __LINE__);
    {
        // Whatever stands at that name is not ours: the end-time rename, the track log and
        // Cancel must leave it alone.
        QMutexLocker lock(&m_filesLock);
        m_recordedFiles.removeLast();
        m_path = m_recordedFiles.isEmpty() ? QString() : m_recordedFiles.last();
    }
    reportError(tr("Recording Error: the recording file could not be created! Recording stopped!"));
    return false;
}

void BassRecordThread::writeMp3(const void* buffer, unsigned int length)
{
    // After a failed write nothing more goes in: later audio after a gap would play as if
    // nothing were missing.
    if (!buffer || length == 0 || !m_mp3File.isOpen() || m_mp3WriteFailed.load())
        return;
    // A short write counts as a failure; checkEncoderHealth reports it on a later pass.
    if (m_mp3File.write(static_cast<const char*>(buffer), qint64(length)) != qint64(length))
        m_mp3WriteFailed.store(true);
}

void BassRecordThread::reportError(const QString& text)
{
    emit recorder_property_changed(
        DJERROR_RECORDING, 0, QVariant::fromValue(UIDJError(DJERROR_RECORDING, text, 92, 0)));
}

QString BassRecordThread::getMixPathPrefix() const
{
    return global_settings.record.get().directory + QStringLiteral("/My Mix - ");
}

QString BassRecordThread::getPath() const
{
    QMutexLocker lock(&m_filesLock);
    return m_path;
}

QStringList BassRecordThread::getRecordedFiles() const
{
    QMutexLocker lock(&m_filesLock);
    return m_recordedFiles;
}

} // namespace dj::audio
