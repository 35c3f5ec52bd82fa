/*
 * Plays one sampler slot of a deck: a whole file is decoded into memory, then time-stretched to
 * the deck's tempo as BASS pulls blocks. The engine side decodes into m_waiting and hands it over
 * through m_swapState, while BufferStreamProc claims that state for each block and renderPartial
 * decides about starts, swaps, restarts and stops, on the beat grid if quantised. Audio runs from
 * m_current through fillInput, the stretcher and a FIFO to produce, which applies fades. The
 * pipeline must exist before the slot is plugged into the deck mixer, and a sample must be decoded
 * before play succeeds.
 */
#include "audio/deck/BassSample3.h"

#include "audio/deck/BassCircularBuffer.h"
#include "audio/deck/ITrackLibrary.h"
#include "audio/effects/dsp/EngineHelpers.h"
#include "audio/engine/CreateBassStream.h"
#include "core/FileUtils.h"
#include "core/ProfileProbe.h"
#include "core/paths.h"
#include "core/sched.h"
#include "platform/bass/bass.h"
#include "platform/bass/bassenc.h"
#include "platform/bass/bassmix.h"
#include "platform/stretch/CElastiqueV3DirectIf.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <cstring>

namespace dj::audio {

using quvara::stretch::CElastiqueV3DirectIf;

namespace {
const QString kSource = QStringLiteral("BassSample3");
constexpr int kDisplayValue = 80;
// Ring size in stereo frames. Two full stretcher outputs fit, so a fresh block can be queued while
// part of the previous one is still unread.
constexpr int kFifoFrames = CElastiqueV3DirectIf::kMaxOutputFrames * 2;
constexpr DWORD kSlotStreamFlags = BASS_STREAM_DECODE | BASS_SAMPLE_FLOAT; // 0x200100
constexpr DWORD kDecodeFlags = BASS_UNICODE | BASS_STREAM_DECODE | BASS_STREAM_PRESCAN | BASS_SAMPLE_FLOAT;
constexpr DWORD kDecodeMixerFlags = BASS_STREAM_DECODE | BASS_SAMPLE_FLOAT | 0x10;
constexpr int64_t kBytesPerFrame = 8; // stereo float

bool isToggleType(int type)
{
    return type == SAMPLE_TOGGLE_LOOP || type == SAMPLE_TOGGLE;
}

bool isGateType(int type)
{
    return type == SAMPLE_GATE_LOOP || type == SAMPLE_GATE;
}
} // namespace

// The slot is its own QThread and also lives on it: after moveToThread(this), its timer and queued
// slots run in this thread's event loop. The timer is created as a child beforehand, so it moves
// along with the object.
BassSample3::BassSample3(int slotNumber, int deckNumber, dj::IBeatProgressSource* beatSource, ClockView clock,
    const float* keyRatio, std::atomic<unsigned>* playingMask)
    : m_deckNumber(deckNumber)
    , m_slotNumber(slotNumber)
    , m_keyRatio(keyRatio)
    , m_beatSource(beatSource)
    , m_clock(clock)
    , m_playingMask(playingMask)
{
    setObjectName(QStringLiteral("Sampler%1.%2").arg(deckNumber).arg(slotNumber));
    m_recordTimer = new QTimer(this);
    m_recordTimer->setSingleShot(true);
    connect(m_recordTimer, &QTimer::timeout, this, &BassSample3::onRecordTimeout);
    for (auto& bpm : m_sampleBpm)
        bpm = 0.0;
    quvara::sched::startThread(this, QThread::Priority(3));
    moveToThread(this);
}

BassSample3::~BassSample3()
{
    // The event loop must be over before anything is torn down, because queued slots could
    // otherwise still touch the members cleared below.
    quit();
    wait();
    if (!m_tempSamplePath.isEmpty())
        FileUtils::deleteFile(m_tempSamplePath, false);
    m_tempSamplePath.clear();
    m_sampleName.clear();
    m_recording = 0;
    // The thread has ended: the timer is inactive and goes with its parent.
    releaseAudioPipeLine();
    setPlaying(false);
}

void BassSample3::run()
{
    quvara::sched::setThreadRole(quvara::sched::ROLE_USER_INITIATED);
    exec();
    // An object can be handed to another thread only from the one it lives in, so this happens
    // here, as the last act of the slot's own thread. The destructor then runs on an object that
    // no longer belongs to a finished thread.
    if (QCoreApplication* app = QCoreApplication::instance())
        moveToThread(app->thread());
}

void BassSample3::report(dj::AUDIOEnum property, const QVariant& value)
{
    emit sample_property_changed(property, channel(), value);
}

void BassSample3::refuse(const QString& text)
{
    emit sample_error(DJERROR_FILE, channel(), QVariant::fromValue(dj::UIDJError(DJERROR_FILE, text, kDisplayValue, channel())));
}

void BassSample3::setPlaying(bool on)
{
    m_playing.store(on, std::memory_order_release);
    if (m_playingMask) {
        // Slots are numbered from 1, so slot 3 owns bit 2 (value 4). The mask is changed with
        // atomic or/and because it is written through a shared pointer from the engine and mixing
        // threads, and bits outside this slot's must survive.
        const unsigned bit = 1u << unsigned(m_slotNumber - 1);
        if (on)
            m_playingMask->fetch_or(bit);
        else
            m_playingMask->fetch_and(~bit);
    }
}

void BassSample3::stopRecordTimer()
{
    // The timer lives on the slot's thread: stop it there.
    QMetaObject::invokeMethod(m_recordTimer, &QTimer::stop, Qt::QueuedConnection);
}

int BassSample3::typeInUse() const
{
    // While a newly opened sample waits for its swap, m_currentIndex already names the new pad but
    // the old one still sounds. The outgoing index therefore wins, or a loop would take on the
    // mode of its successor before it has ended. Without a valid index the result is 0, one of the
    // values setLoop treats as looping.
    const int outgoing = m_outgoingIndex.load(std::memory_order_relaxed);
    const int index = outgoing >= 0 ? outgoing : m_currentIndex.load(std::memory_order_relaxed);
    return index >= 0 && index < 4 ? int(m_types[size_t(index)].load(std::memory_order_relaxed)) : 0;
}

// ---------------------------------------------------------------- pipeline

void BassSample3::SetAudioMixers(unsigned int mixer, int sampleRate)
{
    m_deckMixer = mixer;
    const int oldRate = m_sampleRate.exchange(sampleRate);
    releaseAudioPipeLine();
    // Decoded data is stored at the slot's rate, so a new rate makes it useless and the file is
    // decoded again. An unsaved temporary sample takes precedence over the listed one, and the
    // immediate flag makes open replace the data without the pad-press logic or reports.
    if (oldRate != sampleRate) {
        if (!m_tempSamplePath.isEmpty())
            open(m_tempSamplePath, 0, true, true);
        else if (m_currentIndex >= 0)
            open(m_sampleList.value(m_currentIndex), m_currentIndex, false, true);
    }
    const bool wasPlaying = isPlaying();
    initAudioPipeLine();
    if (wasPlaying)
        play();
}

bool BassSample3::initAudioPipeLine()
{
    releaseAudioPipeLine();
    BASS_SetDevice(0);
    // BASS gets no sample data here: the stream is a decoding channel whose content comes from
    // BufferStreamProc, with this slot passed as the user pointer.
    m_stream = BASS_StreamCreate(DWORD(m_sampleRate.load()), 2, kSlotStreamFlags, &BassSample3::BufferStreamProc, this);
    initElastique(2, m_sampleRate);
    return m_stream != 0;
}

void BassSample3::releaseAudioPipeLine()
{
    BASS_SetDevice(0);
    // The stream goes first, so that no further blocks are requested from it. The stretcher is
    // then destroyed under m_elastiqueLock, which BufferStreamProc tries to take before it uses
    // the instance.
    if (m_stream) {
        BASS_Mixer_ChannelRemove(m_stream);
        BASS_StreamFree(m_stream);
    }
    m_stream = 0;
    std::lock_guard lock(m_elastiqueLock);
    if (m_elastique)
        CElastiqueV3DirectIf::DestroyInstance(m_elastique);
    m_elastique = nullptr;
    m_primed = false;
}

bool BassSample3::initElastique(int channels, int rate)
{
    std::lock_guard lock(m_elastiqueLock);
    // An existing instance is kept and reported as false. Callers that want new settings have to
    // release the pipeline first, as initAudioPipeLine does.
    if (m_elastique)
        return false;
    m_channels = channels;
    m_fifoRead = m_fifoFrames = 0;
    CElastiqueV3DirectIf* instance = nullptr;
    if (CElastiqueV3DirectIf::CreateInstance(instance, channels, 0, float(rate), 0.1) != 0 || !instance)
        return false;
    m_blockSize = instance->maxFramesPerCall();
    if (m_blockSize <= 0)
        m_blockSize = 65536;
    instance->setOption(0);
    instance->reset();
    m_elastiquePosition = 0;
    m_outPlanes.assign(size_t(channels) * CElastiqueV3DirectIf::kMaxOutputFrames, 0.0f);
    m_inPlanes.assign(size_t(channels) * size_t(m_blockSize), 0.0f);
    m_fifo.assign(size_t(kFifoFrames) * 2, 0.0f);
    // Both pointer pairs are filled even for one channel: with channels = 1, index 1 is reduced to
    // 0 and left and right share a plane. With two channels the right plane starts m_blockSize
    // floats after the left one.
    for (int c = 0; c < 2; ++c) {
        m_inPtr[size_t(c)] = m_inPlanes.data() + size_t(std::min(c, channels - 1)) * size_t(m_blockSize);
        m_outPtr[size_t(c)] = m_outPlanes.data() + size_t(std::min(c, channels - 1)) * CElastiqueV3DirectIf::kMaxOutputFrames;
    }
    m_framesFed = m_outputBase = 0;
    m_primed = false;
    float pitch = 1.0f;
    const bool ok = instance->setStretchFactor(1.0, pitch, 0) == 0;
    // Stored last and still under the lock, so the mixing thread finds either no stretcher, and
    // outputs silence, or one whose buffers and pointers are complete.
    m_elastique = instance;
    return ok;
}

bool BassSample3::plugToMixer()
{
    if (!m_stream)
        return true;
    // The stream joins the mixer paused. It is play that lifts the pause, once there is decoded
    // data to deliver.
    if (!BASS_Mixer_StreamAddChannel(m_deckMixer, m_stream, BASS_MIXER_CHAN_MATRIX | BASS_MIXER_CHAN_PAUSE | 0x10)) {
        PrintBassError(QStringLiteral("plugToMixer"), kSource, 1100);
        return false;
    }
    // The volume is kept as 0 to 100 but passed on as 0 to 1. It is applied again here because a
    // newly created stream knows nothing of an earlier setting.
    setVolume(float(m_volume.value / 100.0));
    if (isPlaying())
        play();
    return true;
}

bool BassSample3::unplugFromMixer()
{
    if (m_stream && !BASS_Mixer_ChannelRemove(m_stream))
        PrintBassError(QStringLiteral("unplugFromMixer"), kSource, 1129);
    return true;
}

bool BassSample3::setVolume(float v)
{
    v = std::clamp(v, 0.0f, 1.0f);
    // Remembered before the stream is touched, so a volume set while no stream exists is picked up
    // later by plugToMixer.
    m_volume.value = double(v) * 100.0;
    if (m_stream && !BASS_ChannelSetAttribute(m_stream, BASS_ATTRIB_VOL, v)) {
        PrintBassError(QStringLiteral("setVolume"), kSource, 1510);
        return false;
    }
    return true;
}

// ---------------------------------------------------------------- samples

bool BassSample3::decodeFile(const QString& path, std::vector<float>& data, double& seconds)
{
    // These suffixes are turned down before BASS opens the file, compared in lower case so that
    // "MP4" is caught as well.
    static const QStringList refused {QStringLiteral("mpg"), QStringLiteral("mp4"), QStringLiteral("m4v"),
        QStringLiteral("asf"), QStringLiteral("wmv"), QStringLiteral("mov"), QStringLiteral("cda")};
    const QString couldNot = tr("Could not load sample: %1").arg(path);
    if (refused.contains(QFileInfo(path).suffix().toLower())) {
        refuse(couldNot);
        return false;
    }
    BASS_SetDevice(0);
    const DWORD decode = CreateBassStream(0, path, 0, 0, kDecodeFlags);
    if (!decode) {
        PrintBassError(QStringLiteral("open"), kSource, 1219);
        refuse(couldNot);
        return false;
    }
    const int64_t bytes = BassCircularBuffer::getLength(decode);
    // The duration is that of the source file. It feeds the length limit, the buffer size and the
    // length that open reports, whereas the byte count used for playback comes from the data
    // really decoded.
    seconds = bytes > 0 ? BASS_ChannelBytes2Seconds(decode, QWORD(bytes)) : 0.0;
    if (bytes <= 0) {
        BASS_StreamFree(decode);
        refuse(couldNot);
        return false;
    }
    // Checked before the buffer is allocated, since the whole sample is held in memory as floats.
    if (seconds > kMaxSampleSeconds || bytes > kMaxSampleBytes) {
        BASS_StreamFree(decode);
        refuse(tr("Audio sample too long!"));
        return false;
    }
    // A decoding mixer at the slot's rate down-mixes anything to stereo float.
    const int rate = m_sampleRate;
    const DWORD mixer = BASS_Mixer_StreamCreate(DWORD(rate), 2, kDecodeMixerFlags);
    if (!mixer || !BASS_Mixer_StreamAddChannel(mixer, decode, BASS_MIXER_CHAN_DOWNMIX | BASS_MIXER_CHAN_NORAMPIN)) {
        if (mixer)
            BASS_StreamFree(mixer);
        BASS_StreamFree(decode);
        refuse(couldNot);
        return false;
    }
    // Two floats per frame plus one second of headroom, for sources that give slightly more than
    // their stated length. A 2 s file at 44100 Hz gets 2 * 44100 * 3 = 264600 floats, and the
    // surplus is cut off by the resize at the end.
    const size_t capacity = size_t(2.0 * rate * (seconds + 1.0));
    data.assign(capacity, 0.0f);
    size_t filled = 0;
    while (filled < capacity) {
        const DWORD want = DWORD(std::min<size_t>(capacity - filled, 65536) * sizeof(float));
        const DWORD got = BASS_ChannelGetData(mixer, data.data() + filled, want);
        // DWORD(-1) is the error value of BASS and 0 means that no more data came. Both end the
        // loop, and what was decoded up to then is kept.
        if (got == DWORD(-1) || got == 0)
            break;
        filled += got / sizeof(float);
    }
    BASS_StreamFree(mixer);
    BASS_StreamFree(decode);
    // Playback steps through left/right pairs, so a lone trailing float is dropped.
    filled -= filled % 2;
    if (filled == 0) {
        refuse(couldNot);
        return false;
    }
    data.resize(filled);
    return true;
}

// Gives the engine thread sole use of m_current and m_waiting. It can take over from idle, or from
// a waiting sample that has not been swapped in and is thus replaced by a newer one. While a block
// is being rendered it sleeps and tries again, so it must not be called from the mixing thread.
// The caller has to leave the state at SwapIdle or SwapWaiting, because BufferStreamProc outputs
// silence for as long as it reads SwapWriting.
void BassSample3::claimForWriting()
{
    for (;;) {
        int expected = SwapIdle;
        if (m_swapState.compare_exchange_strong(expected, SwapWriting))
            return;
        // A failed exchange overwrites expected with the state it found, so it has to be set anew
        // before each attempt.
        expected = SwapWaiting;
        if (m_swapState.compare_exchange_strong(expected, SwapWriting))
            return;
        QThread::msleep(1);
    }
}

// Serves both as loader and as pad press. An empty path clears the cell, the sample already loaded
// is started, stopped or restarted, and anything else is decoded and handed to the mixing thread.
// True means that the sample was started, restarted or loaded; a toggle that stops returns false,
// as do a cleared cell and a failed load.
bool BassSample3::open(const QString& path, int index, bool temporary, bool immediate)
{
    if (index < 0 || index > 3)
        return false;
    if (path.isEmpty()) {
        m_sampleList[index] = path;
        m_media[size_t(index)] = dj::AUDIOTrackInfo {};
        m_sampleBpm[size_t(index)] = 0.0;
        if (!temporary && index == m_currentIndex)
            dropCurrent();
        return false;
    }
    // Cancels a quantised stop that is still waiting for the grid. Otherwise the restart requested
    // below would be carried out as that stop.
    m_stopAtRestart = false;

    // A set m_tempSamplePath means that the loaded data is the temporary sample. A listed sample
    // with the same index and path is then not the one in memory and must be decoded.
    const bool sameSource = temporary ? !m_tempSamplePath.isEmpty() : m_tempSamplePath.isEmpty();
    if (index == m_currentIndex && m_sampleList.value(index) == path && sameSource && m_currentLength > 0
        && !immediate) {
        if (!isPlaying())
            return play();
        // For toggle types a second press ends the sample. Other types only raise
        // m_restartRequest, which renderPartial carries out at the next block or at the grid.
        if (isToggleType(m_types[size_t(index)])) {
            stop();
            return false;
        }
        m_restartRequest = true;
        return true;
    }

    // The slow decoding goes into a local buffer before the swap state is claimed. The old sample
    // plays on meanwhile, and a file that fails leaves the loaded data and the current index as
    // they were.
    std::vector<float> decoded;
    double seconds = 0.0;
    if (!decodeFile(path, decoded, seconds))
        return false;

    // The library is asked only if the cell does not yet describe this file; after openSampleList
    // it usually does. Without an entry the info starts blank, and a tempo of 0 makes
    // compute_target_bpm estimate the beat from the length.
    if (m_media[size_t(index)].media.path != path) {
        dj::AUDIOTrackInfo info;
        if (!m_library || !m_library->GetMediaInfo(path, info))
            info = dj::AUDIOTrackInfo {};
        info.media.path = path;
        // A file without a title tag (a plain WAV) still names its pad.
        if (info.media.title.isEmpty())
            info.media.title = QFileInfo(path).completeBaseName();
        m_media[size_t(index)] = info;
        m_sampleBpm[size_t(index)] = double(info.media.bpm);
    }
    if (temporary)
        m_tempSamplePath.clear();
    m_sampleName.clear();
    m_recording = 0;
    stopRecordTimer();
    if (!temporary) {
        // Records which pad is still heard. If pad 0 sounds and pad 1 is opened, 0 becomes
        // outgoing. If pad 2 is opened while pad 1 still waits, 0 has to stay, since pad 1 was not
        // heard at all.
        if (m_swapState == SwapIdle)
            m_outgoingIndex = m_currentIndex.load();
        m_currentIndex = index;
    }
    if (temporary)
        m_tempSamplePath = path;
    else
        m_sampleList[index] = path;
    if (m_currentIndex >= 0 && !m_media[size_t(m_currentIndex.load())].analysed && m_library)
        m_library->requestAnalysis(path, m_deckNumber);
    updateName(path);

    const int64_t bytes = int64_t(decoded.size() * sizeof(float));
    claimForWriting();
    m_waiting = std::move(decoded); // frees the buffer the last swap left behind
    m_waitingLength = bytes;
    // With nothing audible to protect, or on an immediate reload, the new data takes its place
    // right here. Otherwise it is left in m_waiting, so that the mixing thread can swap it in at a
    // musically fitting moment with the old sample fading out.
    if (m_currentLength == 0 || immediate || !isPlaying()) {
        std::swap(m_current, m_waiting);
        m_currentLength = bytes;
        m_waiting.clear();
        m_waitingLength = 0;
        m_outgoingIndex = -1;
        // The mixing thread stays out while the state is "writing": its position is ours.
        m_readFrame = 0;
        m_loopCount = 0;
        // The stretcher belongs to the mixing thread, so its history is not cleared here but at
        // the start of the next renderPartial.
        m_resetPending = true;
        // Needs the new m_currentLength, from which the beat is estimated if the tempo is unknown.
        // For a waiting sample doSwap makes the same call after the swap.
        compute_target_bpm();
        // Ends the claim. From here on the mixing thread may read the buffers again, so every
        // change to them has to come before this store.
        m_swapState = SwapIdle;
    } else {
        m_swapState = SwapWaiting;
    }
    // An immediate open reloads what is already known, so there is no new path or length to
    // announce.
    if (!immediate) {
        report(AUDIO_PROPERTY_8, path);
        report(AUDIO_PROPERTY_1,
            QVariant::fromValue(dj::AUDIOLength {seconds, false, m_sampleList.value(m_currentIndex)}));
    }
    return true;
}

void BassSample3::dropCurrent()
{
    // The emptied cell was the one the slot holds: it falls silent at once and counts as
    // holding nothing. Its decoded data stays until the next open replaces it, so the
    // stream keeps running (an ended stream would not be pulled again).
    const bool wasPlaying = isPlaying();
    setPlaying(false);
    m_restartRequest = false;
    m_stopAtRestart = false;
    m_currentIndex = -1;
    if (wasPlaying)
        report(AUDIO_PROPERTY_42, 0);
}

bool BassSample3::open(int index)
{
    if (index < 0 || index >= m_sampleList.size())
        return false;
    return open(m_sampleList[index], index, false, false);
}

// Replaces all cells at once and leaves the slot silent. The held pad gets its new file first,
// through open, so that the data in memory matches the new list; the other cells receive their
// details now and are decoded when opened.
bool BassSample3::openSampleList(const QList<QString>& paths, const QList<QString>& titles)
{
    if (m_currentIndex >= 0) {
        const bool quantized = m_quantization;
        // With quantisation off, a swap that the mixing thread meets during the exchange can
        // happen at once instead of waiting for the grid.
        m_quantization = false;
        if (m_currentIndex < paths.size())
            open(paths[m_currentIndex], m_currentIndex, false, false);
        // Needed after open, because opening the file that is already loaded counts as a pad press
        // and starts a silent slot.
        setPlaying(false);
        report(AUDIO_PROPERTY_42, 0);
        m_quantization = quantized;
    }
    m_sampleList = paths;
    // Cells 0 to 3 are indexed directly elsewhere, so a shorter list is filled up with empty
    // paths.
    while (m_sampleList.size() < 4)
        m_sampleList.append(QString());
    for (int i = 0; i < 4; ++i) {
        dj::AUDIOTrackInfo info;
        const QString path = m_sampleList[i];
        if (!path.isEmpty() && m_library && m_library->GetMediaInfo(path, info))
            info.media.path = path;
        else
            info = dj::AUDIOTrackInfo {};
        if (!path.isEmpty()) {
            info.media.path = path;
            // The slot is named now, not when its file is first decoded: the report that
            // follows the load carries every name.
            if (info.media.title.isEmpty())
                info.media.title = titles.value(i);
            if (info.media.title.isEmpty())
                info.media.title = QFileInfo(path).completeBaseName();
        }
        m_media[size_t(i)] = info;
        m_sampleBpm[size_t(i)] = double(info.media.bpm);
    }
    return true;
}

bool BassSample3::clipFile(const QString& source, const QString& target, double startSeconds, double endSeconds)
{
    if (source.isEmpty() || target.isEmpty())
        return false;
    BASS_SetDevice(0);
    const DWORD channel = CreateBassStream(0, source, 0, 0, BASS_UNICODE | BASS_STREAM_DECODE | BASS_STREAM_PRESCAN);
    if (!channel)
        return false;
    BASS_CHANNELINFO info {};
    if (!BASS_ChannelGetInfo(channel, &info)) {
        BASS_StreamFree(channel);
        return false;
    }
    // The encoder hangs on the decoding channel and writes whatever is pulled from it. That is why
    // the loop below reads into a small buffer and ignores its content.
    const HENCODE encoder = BASS_Encode_Start(channel, QFile::encodeName(target).constData(), BASS_ENCODE_PCM, nullptr, nullptr);
    if (!encoder) {
        BASS_StreamFree(channel);
        return false;
    }
    const QWORD startByte = BASS_ChannelSeconds2Bytes(channel, startSeconds);
    const QWORD endByte = BASS_ChannelSeconds2Bytes(channel, endSeconds);
    BASS_ChannelSetPosition(channel, startByte, BASS_POS_BYTE);
    QWORD at = startByte;
    bool readFailed = false;
    char piece[1024];
    while (at < endByte) {
        // The last request is shortened so that the clip ends exactly at endByte: a range of 2500
        // bytes is read as 1024, 1024 and 452.
        const DWORD want = DWORD(std::min<QWORD>(sizeof piece, endByte - at));
        const DWORD got = BASS_ChannelGetData(channel, piece, want);
        if (got == DWORD(-1)) {
            // Either the file ended early or it could not be read: tell the two apart.
            readFailed = BASS_ErrorGetCode() != BASS_ERROR_ENDED;
            break;
        }
        if (got == 0)
            break;
        at += got;
    }
    const bool stopped = BASS_Encode_Stop(encoder);
    BASS_StreamFree(channel);
    if (readFailed || !stopped) {
        // A loop cut short by a read error is not a loop: nothing half-written stays.
        QFile::remove(target);
        return false;
    }
    QFile::setPermissions(target,
        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup | QFileDevice::WriteGroup);
    return true;
}

bool BassSample3::openLoop(const QString& trackPath, double start, double end, int index, dj::SampleType type)
{
    // Written as a negation so that a NaN in either time is refused too, as is an empty or
    // reversed range.
    if (index < 0 || index > 3 || !(end > start))
        return false;
    // The name holds start and length in milliseconds: a loop from 12.5 s to 14.5 s of "Song"
    // becomes Song_12500_2000.wav, so different loops of a track get separate files.
    const QString name = QStringLiteral("%1_%2").arg(qint64(1000.0 * start)).arg(qint64(1000.0 * (end - start)));
    const QString target = dj::toUniversalSeparators(dj::get_loop_samples_directory() + QLatin1Char('/')
        + QFileInfo(trackPath).completeBaseName() + QLatin1Char('_') + name + QStringLiteral(".wav"));
    if (!clipFile(trackPath, target, start, end))
        return false;
    // The unsaved recording goes only once its replacement exists.
    if (!m_tempSamplePath.isEmpty())
        FileUtils::deleteFile(m_tempSamplePath, false);
    m_tempSamplePath.clear();
    // Set before open, which looks at the type when the same loop is already loaded and sounding.
    m_types[size_t(index)] = type;
    return open(target, index, false, false);
}

void BassSample3::saveSample(const QString& path)
{
    if (!m_tempSamplePath.isEmpty()) {
        QString target = path;
        // Saving a recording under its own temporary path means keeping it in the same folder with
        // the first character of the file name removed, so "~take.wav" becomes "take.wav".
        if (path == m_tempSamplePath) {
            const QFileInfo fi(path);
            target = fi.path() + QLatin1Char('/') + fi.fileName().mid(1);
        }
        if (!FileUtils::moveFile(m_tempSamplePath, target))
            return;
        if (m_currentIndex >= 0)
            m_sampleList[m_currentIndex] = target;
        m_tempSamplePath.clear();
    } else {
        // Without a temporary sample the current listed file is moved, not copied. As above, the
        // list is changed only after the move has succeeded, so it keeps naming an existing file.
        if (m_currentIndex < 0 || m_sampleList.value(m_currentIndex).isEmpty())
            return;
        if (!FileUtils::moveFile(m_sampleList[m_currentIndex], path))
            return;
        m_sampleList[m_currentIndex] = path;
    }
    if (m_currentIndex >= 0)
        updateName(m_sampleList[m_currentIndex]);
}

bool BassSample3::isFileLoopable(double beatLength, double length) const
{
    // Tells whether the length is a whole number of beats, to within a hundredth of a beat. With
    // beats of 0.5 s, 8.0 s gives 16.0 and passes, while 8.2 s gives 16.4, which is 0.4 away from
    // 16, and fails.
    if (!(beatLength > 0.0))
        return false;
    const double x = length / beatLength;
    return std::abs(x - std::trunc(x + 0.5)) <= 0.01;
}

void BassSample3::updateName(const QString& path)
{
    m_sampleName = QFileInfo(path).completeBaseName();
}

bool BassSample3::fileTagsUpdated(const QString& path)
{
    bool matched = false;
    // The search goes on after a hit because the same file may sit in several cells. The result
    // says whether a cell uses the file, even if the library had no fresh data and the old details
    // stayed. A changed tempo takes effect at the next compute_target_bpm.
    for (size_t i = 0; i < m_media.size(); ++i) {
        if (m_media[i].media.path != path)
            continue;
        matched = true;
        dj::AUDIOTrackInfo info;
        if (m_library && m_library->GetMediaInfo(path, info)) {
            info.media.path = path;
            m_media[i] = info;
            m_sampleBpm[i] = double(info.media.bpm);
        }
    }
    return matched;
}

void BassSample3::changeSampleType(int index, dj::SampleType type)
{
    if (index >= 0 && index < 4)
        m_types[size_t(index)] = type;
}

dj::SampleType BassSample3::getSampleType(int index) const
{
    return index >= 0 && index < 4 ? m_types[size_t(index)].load() : SAMPLE_TRIGGER_LOOP;
}

void BassSample3::setSampleColor(int index, const QString& color)
{
    if (index >= 0 && index < 4)
        m_colors[size_t(index)] = color;
}

QString BassSample3::getSampleColor(int index) const
{
    return index >= 0 && index < 4 ? m_colors[size_t(index)] : QString();
}

bool BassSample3::getLoop(int index) const
{
    return index >= 0 && index < 4 && isLoopSampleType(m_types[size_t(index)]);
}

void BassSample3::setLoop(bool loop, int index)
{
    if (index < 0 || index > 3)
        return;
    const int t = m_types[size_t(index)];
    // Types come in pairs, the even one looping and the next odd one playing once. Switching the
    // loop on turns 3 into 2, switching it off turns 2 into 3, and a type already in the wanted
    // state is left alone.
    if (loop && (t == 1 || t == 3 || t == 5))
        m_types[size_t(index)] = dj::SampleType(t - 1);
    else if (!loop && (t == 0 || t == 2 || t == 4))
        m_types[size_t(index)] = dj::SampleType(t + 1);
}

// ---------------------------------------------------------------- transport

bool BassSample3::play()
{
    // Nothing decoded yet: the stream stays paused. Let run, it would end at once, and an
    // ended stream is not taken up again by the deck mixer.
    if (m_currentLength.load() == 0)
        return false;
    // Makes renderPartial go through its start stage, which waits for the grid or fades in a
    // resumed sample.
    m_firstBlock = true;
    // Set before the pause is lifted, so the first block pulled already finds the slot playing. It
    // is taken back if the mixer refuses.
    setPlaying(true);
    // Rewinds the BASS stream, not the sample: the place in the sample is m_readFrame, which stays
    // as it is, so play after pause goes on from there.
    BASS_ChannelSetPosition(m_stream, 0, BASS_POS_BYTE);
    if (BASS_Mixer_ChannelFlags(m_stream, 0, BASS_MIXER_CHAN_PAUSE) == DWORD(-1)) {
        PrintBassError(QStringLiteral("play"), kSource, 1420);
        setPlaying(false);
        return false;
    }
    m_stopAtRestart = false;
    return true;
}

bool BassSample3::pause()
{
    // Nothing is cut off here. With the flag cleared, produce ramps the gain down to zero, after
    // which renderPartial returns silence and the read position stands still.
    setPlaying(false);
    return true;
}

bool BassSample3::stop()
{
    if (m_quantization && isPlaying()) {
        // A quantised stop travels as a restart request with m_stopAtRestart set, and
        // renderPartial turns the pair into a stop on the next grid point. The report below goes
        // out at once, while the sample may still sound for a moment.
        m_stopAtRestart = true;
        m_restartRequest = true;
    } else {
        setPlaying(false);
        m_restartRequest = false;
    }
    report(AUDIO_PROPERTY_42, 0);
    return true;
}

void BassSample3::stopIfSampleHold()
{
    if (m_currentIndex >= 0 && isGateType(m_types[size_t(m_currentIndex.load())]))
        stop();
}

bool BassSample3::restartSample()
{
    if (!isPlaying())
        play();
    m_restartRequest = true;
    return true;
}

void BassSample3::close(bool alsoTemporary)
{
    // Only the path is forgotten; the file stays on disk, and the decoded data stays loaded.
    if (alsoTemporary)
        m_tempSamplePath.clear();
    m_sampleName.clear();
    m_recording = 0;
    stopRecordTimer();
}

void BassSample3::deliverAudioThreadReports()
{
    // The mixing thread merely sets a flag when a one-shot ends, and the signal is emitted here by
    // the caller's thread. The exchange clears the flag in the same step, so one end is not
    // reported twice.
    if (m_endedReport.exchange(false))
        report(AUDIO_PROPERTY_42, 0);
}

// ---------------------------------------------------------------- queries

int BassSample3::getCurrentTrackIndex() const
{
    if (!isPlaying())
        return -1;
    // During a pending swap the old pad is still the one heard, so it is returned ahead of the
    // newly opened one.
    if (m_outgoingIndex >= 0)
        return m_outgoingIndex;
    // In quantised mode a sample that is armed but has not reached the grid counts as no track,
    // since nothing of it can be heard yet.
    if (m_quantization && (m_swapState == SwapWaiting || m_swapState == SwapClaimed || m_waitingForStart))
        return -1;
    return m_currentIndex;
}

bool BassSample3::getCurrentLoopState() const
{
    return isLoopSampleType(typeInUse());
}

double BassSample3::getPosInSeconds()
{
    const int rate = m_sampleRate;
    // Counts frames of the sample, not of the output, and runs on across loop passes. Callers that
    // need the place within a beat or a loop fold it with fmod.
    return rate > 0 ? m_audibleFrames.load(std::memory_order_relaxed) / rate : 0.0;
}

int64_t BassSample3::getElastiquePosFix()
{
    return int64_t(m_audibleFrames.load(std::memory_order_relaxed));
}

double BassSample3::getBeatProgress()
{
    const double beat = m_beatLength;
    if (!isPlaying() || !(beat > 0.0) || !m_elastique)
        return 0.0;
    // Phase within the sample's own beat, from 0 to just below 1: at 1.3 s with beats of 0.5 s the
    // remainder is 0.3 s, which gives 0.6.
    return std::fmod(getPosInSeconds(), beat) / beat;
}

double BassSample3::getCurrentLengthInSeconds() const
{
    const int rate = m_sampleRate;
    // A frame takes 8 bytes, so 705600 bytes at 44100 Hz are 705600 / 352800 = 2 s.
    return rate > 0 ? double(m_currentLength) / (double(rate) * kBytesPerFrame) : 0.0;
}

double BassSample3::getPos01()
{
    const double length = getCurrentLengthInSeconds();
    // The result is in seconds into the current pass, not a fraction: 10 s into a 4 s loop gives
    // 2.0.
    return length > 0.0 ? std::fmod(getPosInSeconds(), length) : 0.0;
}

double BassSample3::getLengthOfLastOpenedSampleInSeconds() const
{
    const int rate = m_sampleRate;
    const int64_t bytes = m_swapState != SwapIdle ? m_waitingLength.load() : m_currentLength.load();
    return rate > 0 ? double(bytes) / (double(rate) * kBytesPerFrame) : 0.0;
}

void BassSample3::sendProperties()
{
    const int rate = m_sampleRate;
    const int64_t bytes = m_swapState != SwapIdle ? m_waitingLength.load() : m_currentLength.load();
    const double seconds = rate > 0 ? double(bytes) / (double(rate) * kBytesPerFrame) : 0.0;
    if (seconds > 0.0)
        report(AUDIO_PROPERTY_1,
            QVariant::fromValue(dj::AUDIOLength {seconds, true, m_sampleList.value(m_currentIndex)}));
}

// ---------------------------------------------------------------- tempo

void BassSample3::enableSync(bool on)
{
    if (!on)
        return;
    compute_target_bpm();
    m_resyncRequest = true;
}

// Sets the three values that tie the sample to the deck: m_stretchFactor changes duration alone,
// m_rateFactor changes speed and pitch together, and m_beatLength is one beat in seconds of the
// sample. produce combines the first two. It has to run again whenever the sample, its tempo or
// the deck's tempo changes, and it is called from the engine side as well as from doSwap on the
// mixing thread.
void BassSample3::compute_target_bpm()
{
    const int index = m_currentIndex;
    if (index < 0 || index > 3)
        return;
    const double bpm = m_sampleBpm[size_t(index)];
    const double deckBpm = m_beatSource ? m_beatSource->getBPM() : 0.0;
    const double ratio = m_deckStretchRatio;
    const bool keyLock = m_keyLock;
    if (bpm > 0.0 && deckBpm > 0.0) {
        if (keyLock) {
            // A 100 BPM sample on a 125 BPM deck gets 0.8, so it is played in 0.8 of its time at
            // unchanged pitch.
            m_stretchFactor = bpm / deckBpm;
            m_rateFactor = 1.0;
        } else {
            m_stretchFactor = 1.0;
            // Without key lock the same sample simply runs faster. With a deck ratio of 1.25,
            // deckBpm / ratio is 100, bpm over that is 1, and the rate becomes 1.25. A ratio of 0,
            // a deck at standstill, is caught because it would be divided by.
            m_rateFactor = ratio == 0.0 ? 0.0 : ratio / (bpm / (deckBpm / ratio));
        }
        m_beatLength = 60.0 / bpm;
        return;
    }
    // From here on the sample's tempo or the deck's is unknown. The rate just follows the deck,
    // and the beat is estimated by assuming that the sample spans a whole number of deck beats.
    m_rateFactor = keyLock ? 1.0 : ratio;
    m_stretchFactor = 1.0;
    const int64_t bytes = m_currentLength;
    const int rate = m_sampleRate;
    if (bytes <= 0 || rate <= 0 || !(deckBpm > 0.0))
        return;
    const double duration = double(bytes) / (double(m_channels) * rate * 4.0);
    const double b = duration / (60.0 / deckBpm);
    const double whole = std::trunc(b);
    const double fraction = b - whole;
    if (fraction > 0.5) {
        // Rounded up: 3.8 s at 120 BPM are 7.6 beats, taken as 8. With key lock the stretch is 8 /
        // 7.6, about 1.053, which brings the loop to 4.0 s, and a beat of the sample lasts 3.8 / 8
        // = 0.475 s.
        const double n = whole + 1.0;
        if (keyLock)
            m_stretchFactor = n / b;
        m_beatLength = duration / n;
    } else if (b < 1.0) {
        // Half a beat or less is fitted to a whole fraction of a beat. For 0.24 beats, 1 / 0.24 is
        // about 4.17 and rounds to 4, so a stretch of 1 / (4 * 0.24), about 1.042, makes it
        // exactly a quarter.
        if (keyLock)
            m_stretchFactor = 1.0 / (std::trunc(1.0 / b + 0.5) * b);
        m_beatLength = duration;
    } else {
        // Rounded down: 8.2 beats count as 8, and the stretch of 8 / 8.2 shortens the sample
        // slightly.
        if (keyLock)
            m_stretchFactor = whole / b;
        m_beatLength = duration / whole;
    }
}

// ---------------------------------------------------------------- Qt slots

void BassSample3::onRecordTimeout()
{
    report(AUDIO_PROPERTY_43, m_slotNumber);
}

void BassSample3::received_timer_start(int deck, int milliseconds)
{
    // The request names a deck, so slots of other decks ignore it. The timer lives on this slot's
    // thread and has to be started there.
    if (deck == m_deckNumber)
        m_recordTimer->start(milliseconds);
}

void BassSample3::received_timer_stop(int deck)
{
    if (deck == m_deckNumber)
        m_recordTimer->stop();
}

void BassSample3::receiveBeatFromTrack(long long beatId, double time)
{
    // Id and time are written under one lock, so that a reader holding it gets two values of the
    // same beat.
    QMutexLocker lock(&m_beatLock);
    m_lastBeatId = beatId;
    m_lastBeatTime = time;
}

// ---------------------------------------------------------------- rendering (mixing thread)

// audio thread
unsigned BassSample3::BufferStreamProc(unsigned handle, void* buffer, unsigned length, void* user)
{
    auto* self = static_cast<BassSample3*>(user);
    ProfileProbe probe(profileIds_enum::BufferStreamProc);
    auto* out = static_cast<float*>(buffer);
    const int frames = int(length / kBytesPerFrame);

    // Enter: claim waiting data, or mark the data as in use; the engine thread writing
    // (a pointer swap) costs one silent block.
    int state = self->m_swapState.load(std::memory_order_acquire);
    bool entered = false;
    // The weak exchange may fail without cause, or the engine may change the state in between.
    // Each failure loads the state found, and a few tries are enough; if the engine is writing,
    // the loop is left at once.
    for (int tries = 0; tries < 4 && !entered; ++tries) {
        if (state == SwapWaiting)
            entered = self->m_swapState.compare_exchange_weak(state, SwapClaimed, std::memory_order_acq_rel);
        else if (state == SwapIdle)
            entered = self->m_swapState.compare_exchange_weak(state, SwapRendering, std::memory_order_acq_rel);
        else
            break;
    }
    if (!entered) {
        std::memset(buffer, 0, length);
        return length;
    }
    // Only tried, not waited for: if the engine is building or destroying the stretcher, one
    // silent block is better than holding up the whole mix.
    std::unique_lock lock(self->m_elastiqueLock, std::try_to_lock);
    unsigned result = length;
    if (!lock.owns_lock() || !self->m_elastique) {
        std::memset(buffer, 0, length);
    } else {
        // Decided once per block. A pending stop holds the swap back, so the waiting sample does
        // not start up in the place where the user asked for silence.
        self->m_swapNow = self->m_swapState.load(std::memory_order_relaxed) == SwapClaimed && !self->m_stopAtRestart;
        int done = 0;
        // renderPartial returns short counts at grid points and 0 after it has carried out an
        // event, so a block may need several passes. The limit keeps the callback from looping on
        // without progress, and what is missing is filled with silence.
        for (int pass = 0; pass < 16 && done < frames; ++pass) {
            const int r = self->renderPartial(out + size_t(done) * 2, frames - done);
            // The slot holds no data: the stream is marked as ended after the frames already
            // written.
            if (r < 0) {
                result = unsigned(done * kBytesPerFrame) | kEndMark;
                break;
            }
            done += r;
        }
        if (!(result & kEndMark) && done < frames)
            std::memset(out + size_t(done) * 2, 0, size_t(frames - done) * kBytesPerFrame);
    }
    (void)handle;
    // Leave: waiting data not swapped in stays waiting.
    int claimed = SwapClaimed;
    // A state still at SwapClaimed means that the waiting data was not used, so it is offered
    // again. After a swap doSwap has set SwapRendering, and the exchange below turns that into
    // SwapIdle, which lets a writer in.
    if (!self->m_swapState.compare_exchange_strong(claimed, SwapWaiting, std::memory_order_acq_rel)) {
        int rendering = SwapRendering;
        self->m_swapState.compare_exchange_strong(rendering, SwapIdle, std::memory_order_acq_rel);
    }
    return result;
}

// audio thread
unsigned BassSample3::BufferStreamProcPartial(unsigned, void* buffer, unsigned length, void* user)
{
    auto* self = static_cast<BassSample3*>(user);
    const int r = self->renderPartial(static_cast<float*>(buffer), int(length / kBytesPerFrame));
    return r < 0 ? kEndMark : unsigned(r) * unsigned(kBytesPerFrame);
}

// audio thread: frames from now to the next point of the quantisation grid on the deck's
// sampler clock (0 when this block starts on it).
int64_t BassSample3::framesToGrid() const
{
    // With no clock or no tempo there is no grid, and 0 lets the event happen immediately.
    if (!m_clock.stepCounter || !m_clock.byteOffset || !m_clock.bpm)
        return 0;
    const double bpm = m_clock.bpm->load(std::memory_order_relaxed);
    if (!(bpm > 0.0))
        return 0;
    // Bytes in a sixteenth note. At 44100 Hz and 120 BPM a beat has 22050 frames or 176400 bytes,
    // a quarter of which is 44100, that is 2 * 22050.
    const int64_t step = 2 * int64_t(std::trunc(m_sampleRate * 60.0 / bpm));
    if (step <= 0)
        return 0;
    const int64_t sixteenths = std::max<int64_t>(1, std::llround(m_quantizationSize.load() * 4.0));
    // With a grid of one beat the period is 4 * 44100 = 176400 bytes. At step 5 with an offset of
    // 11100 the position is 231600, which lies 55200 into the period, so 121200 bytes or 15150
    // frames remain. The second modulo makes a position right on the grid give 0 and not a full
    // period.
    const int64_t period = sixteenths * step;
    const int64_t position = int64_t(*m_clock.stepCounter % 128) * step + *m_clock.byteOffset;
    int64_t wait = (period - position % period) % period;
    if (wait < 0)
        wait += period;
    // Rounded up to a whole frame, so that the event does not fall before the grid point.
    return (wait + kBytesPerFrame - 1) / kBytesPerFrame;
}

// audio thread
void BassSample3::resetStretcher()
{
    // Drops everything between the read position and the output: stretcher history, queued frames
    // and the end mark. m_readFrame is not touched, so callers that jump in the sample set it
    // themselves. An instance that has processed nothing since its last reset needs no new one.
    if (m_elastique && m_primed)
        m_elastique->reset();
    m_primed = false;
    m_inputEnded = false;
    m_framesFed = m_outputBase = m_elastiquePosition = 0;
    m_fifoRead = m_fifoFrames = 0;
}

// audio thread: the next frames of the sounding sample as heard, kept to fade out over
// the start of whatever replaces it.
void BassSample3::captureTail()
{
    m_tail.fill(0.0f);
    // Nothing is audible, so there is nothing to fade. A position of kTailFrames is the mark for
    // "no tail" that produce checks.
    if (!isPlaying() && m_fadeGain == 0) {
        m_tailPosition = kTailFrames;
        return;
    }
    // The tail is rendered by produce itself. The flag keeps it from moving the envelope and from
    // mixing an earlier tail into the new one.
    m_capturingTail = true;
    const int got = produce(m_tail.data(), kTailFrames);
    m_capturingTail = false;
    m_tailPosition = got > 0 ? 0 : kTailFrames;
}

// audio thread
void BassSample3::doSwap(bool withTail)
{
    // Has to come before the buffers change places, because the tail is rendered from the old
    // sample at its old position.
    if (withTail)
        captureTail();
    else
        m_tailPosition = kTailFrames;
    std::swap(m_current, m_waiting); // the old buffer is freed by the next open
    m_currentLength.store(m_waitingLength.load(std::memory_order_relaxed), std::memory_order_release);
    m_waitingLength = 0;
    m_outgoingIndex = -1;
    // Runs after the length and the index are in place, as it reads both for the new sample.
    compute_target_bpm();
    m_restartRequest = false;
    // The new sample begins at full gain so that its attack is not softened; the old one is
    // blended out through the tail.
    m_fadeGain = kFadeFrames;
    m_readFrame = 0;
    m_loopCount = 0;
    m_audibleFrames = 0.0;
    resetStretcher();
    // Tells BufferStreamProc that the claimed data has been used. If the state stayed at
    // SwapClaimed, it would offer the old buffer as waiting data on leaving.
    m_swapState.store(SwapRendering, std::memory_order_release);
    m_swapNow = false;
}

// audio thread: copies up to `frames` input frames into the planar input buffer. A loop
// wraps; a one-shot stops at its end and marks the input ended.
int BassSample3::fillInput(int frames)
{
    const int64_t length = int64_t(m_current.size() / 2);
    float* left = m_inPtr[0];
    float* right = m_inPtr[1];
    int copied = 0;
    const bool loops = isLoopSampleType(typeInUse());
    while (copied < frames && length > 0) {
        if (m_readFrame >= length) {
            // Checked inside the loop, so a loop shorter than the request wraps as often as
            // needed: 300 frames fill a request of 1000 with three wraps. A one-shot with 400
            // frames left hands over those 400 and sets m_inputEnded in the same call.
            if (!loops) {
                m_inputEnded = true;
                break;
            }
            m_readFrame = 0;
            ++m_loopCount;
        }
        const int n = int(std::min<int64_t>(frames - copied, length - m_readFrame));
        const float* from = m_current.data() + size_t(m_readFrame) * 2;
        for (int i = 0; i < n; ++i) {
            left[copied + i] = from[2 * i];
            right[copied + i] = from[2 * i + 1];
        }
        copied += n;
        m_readFrame += n;
    }
    for (int i = copied; i < frames; ++i)
        left[i] = right[i] = 0.0f;
    return copied;
}

// audio thread: up to `frames` output frames of the current sample through the stretcher,
// with the envelope and the tail of an outgoing sample. Fewer frames mean the one-shot ended.
int BassSample3::produce(float* out, int frames)
{
    CElastiqueV3DirectIf* e = m_elastique;
    // Output frames per sample frame. Playing at rate 1.25 without key lock gives 1 / 1.25 = 0.8,
    // and the pitch below rises by the same 1.25, so the result sounds like a faster turntable.
    const double stretch = m_rateFactor > 0.0 ? m_stretchFactor / m_rateFactor : 0.0;
    float pitch = float(std::clamp(m_rateFactor.load() * (m_keyRatio ? double(*m_keyRatio) : 1.0), 0.25, 4.0));
    if (stretch > 0.0)
        e->setStretchFactor(std::clamp(stretch, 0.1, 10.0), pitch, 1);
    while (m_fifoFrames < frames && !m_inputEnded && stretch > 0.0) {
        // Limited to m_blockSize, the size of the input planes that fillInput writes to.
        const int needed = std::min(m_primed ? e->framesNeeded() : e->framesNeededForFirstBlock(), m_blockSize);
        const int copied = fillInput(needed);
        int got = 0;
        if (!m_primed) {
            // The first block after a reset primes the stretcher through a call of its own. If the
            // sample had nothing to give, the zeros that fillInput left in the planes are fed.
            got = e->processFirstBlock(m_inPtr.data(), copied > 0 ? copied : needed, m_outPtr.data(), 0);
            m_primed = true;
        } else if (copied > 0) {
            e->processData(m_inPtr.data(), copied);
            for (int steps = e->processStepCount(); steps > 0; --steps)
                e->processStep();
            got = e->fetchProcessedData(m_outPtr.data());
        }
        m_framesFed += copied;
        // The output fetched so far is queued first, because flush writes into the same planes and
        // its limit depends on the room left in the FIFO.
        if (m_inputEnded && m_primed) {
            // The tail of a one-shot: what the stretcher still holds.
            pushFifo(got);
            got = e->flush(m_outPtr.data(), std::max(0, kFifoFrames - int(m_fifoFrames) - 1));
        }
        pushFifo(got);
        // Neither input nor output moved, so another round would change nothing and the loop would
        // not end.
        if (copied == 0 && got == 0)
            break;
    }
    const int k = int(std::min<int64_t>(m_fifoFrames, frames));
    const bool playing = isPlaying();
    const bool fadeForEvent = m_event == EventRestart || m_event == EventStop;
    for (int i = 0; i < k; ++i) {
        const int64_t at = (m_fifoRead + i) % kFifoFrames;
        if (m_capturingTail) {
            // leave the envelope as it is
        } else if (fadeForEvent && m_eventCountdown - i <= m_fadeGain) {
            m_fadeGain = std::max(0, m_fadeGain - 1);
        } else if (playing) {
            m_fadeGain = std::min(kFadeFrames, m_fadeGain + 1);
        } else {
            m_fadeGain = std::max(0, m_fadeGain - 1);
        }
        const float gain = float(m_fadeGain) / float(kFadeFrames);
        float l = m_fifo[size_t(at) * 2] * gain;
        float r = m_fifo[size_t(at) * 2 + 1] * gain;
        // The outgoing sample runs out linearly on top of the new one, starting at its full
        // captured level.
        if (!m_capturingTail && m_tailPosition < kTailFrames) {
            const float fade = 1.0f - float(m_tailPosition) / float(kTailFrames);
            l += m_tail[size_t(m_tailPosition) * 2] * fade;
            r += m_tail[size_t(m_tailPosition) * 2 + 1] * fade;
            ++m_tailPosition;
        }
        out[2 * i] = l;
        out[2 * i + 1] = r;
    }
    m_fifoRead = (m_fifoRead + k) % kFifoFrames;
    m_fifoFrames -= k;
    // Converts output frames back to sample frames: 512 frames at a stretch of 0.8 move the
    // position by 640.
    if (stretch > 0.0)
        m_audibleFrames = m_audibleFrames.load(std::memory_order_relaxed) + double(k) / stretch;
    return k;
}

// audio thread
void BassSample3::pushFifo(int frames)
{
    // A negative count from the stretcher becomes 0, and whatever exceeds the free room is
    // dropped, so unread frames are not overwritten.
    frames = std::clamp(frames, 0, int(kFifoFrames - m_fifoFrames));
    int64_t at = (m_fifoRead + m_fifoFrames) % kFifoFrames;
    for (int i = 0; i < frames; ++i) {
        m_fifo[size_t(at) * 2] = m_outPtr[0][i];
        m_fifo[size_t(at) * 2 + 1] = m_outPtr[1][i];
        at = (at + 1) % kFifoFrames;
    }
    m_fifoFrames += frames;
}

// audio thread: renders at most `frames`; returns the frames written (0 asks for another
// call) or -1 when the slot has no data.
int BassSample3::renderPartial(float* out, int frames)
{
    // open has put new data in place. The stretcher history and a pending event belong to the old
    // sample and are dropped here, on the thread that uses them. A start countdown of -1 stands
    // for "not worked out yet".
    if (m_resetPending.exchange(false)) {
        resetStretcher();
        m_audibleFrames = 0.0;
        m_event = EventNone;
        m_startCountdown = -1;
    }
    if (m_current.empty())
        return -1;
    const auto silence = [out](int n) { std::memset(out, 0, size_t(n) * kBytesPerFrame); };
    if (!m_enabled) {
        silence(frames);
        // A slot that was switched off has lost touch with the deck's beat, so it asks for a new
        // alignment when it comes back.
        if (m_quantization)
            m_resyncRequest = true;
        m_framePosition = m_readFrame;
        return frames;
    }
    const bool quantized = m_quantization;

    // Start stage, left once the sample may sound. A waiting sample is swapped in first and
    // without a tail, since nothing of this slot is being heard.
    if (m_firstBlock) {
        if (m_startCountdown < 0) {
            if (m_swapNow)
                doSwap(false);
            if (!isPlaying()) {
                silence(frames);
                return frames;
            }
            if (m_restartRequest && m_stopAtRestart) {
                // Stopped before it started.
                m_restartRequest = m_stopAtRestart = false;
                setPlaying(false);
                silence(frames);
                return frames;
            }
            m_restartRequest = false;
            // A sample resumed in the middle fades in from zero to avoid a click and, if
            // quantised, is aligned to the deck's phase. One that begins at frame 0 waits for the
            // grid in quantised mode.
            if (!quantized) {
                if (m_readFrame > 0)
                    m_fadeGain = 0;
            } else if (m_readFrame > 0) {
                m_resyncRequest = true;
                m_fadeGain = 0;
            } else {
                m_startCountdown = framesToGrid();
            }
        }
        if (m_startCountdown > 0) {
            m_waitingForStart = true;
            const int n = int(std::min<int64_t>(frames, m_startCountdown));
            silence(n);
            m_startCountdown -= n;
            // The start lands at the end of these frames: the next call begins on the grid.
            return n;
        }
        // The grid has been reached: start with a clean stretcher at full gain, and without a
        // resync, which would move the read position away from the beginning.
        if (m_startCountdown == 0) {
            m_fadeGain = kFadeFrames;
            m_resyncRequest = false;
            resetStretcher();
            m_audibleFrames = 0.0;
        }
        m_startCountdown = -1;
        m_waitingForStart = false;
        m_firstBlock = false;
    }

    const bool playing = isPlaying();
    // A paused sample is rendered until its gain has reached zero; from then on the stretcher is
    // no longer fed and the position holds.
    if (!playing && m_fadeGain == 0 && m_event == EventNone) {
        silence(frames);
        return frames;
    }

    // Resync: the sample's beat phase takes the deck's.
    if (m_resyncRequest && playing && quantized && m_beatLength > 0.0 && m_beatSource) {
        const double beat = m_beatLength;
        const int rate = m_sampleRate;
        double r = std::fmod(m_audibleFrames.load() / rate, beat) / beat;
        double m = m_beatSource->getBeatProgress();
        if (m >= 0.0) {
            // Both phases run from 0 to 1, so the shorter way round is taken. With the sample at
            // 0.9 and the deck at 0.1, m becomes 1.1 and the sample moves on by 0.2 beats, 4410
            // frames for a beat of 0.5 s at 44100 Hz, and not back by 0.8.
            if (r - m > 0.5)
                m += 1.0;
            else if (m - r > 0.5)
                r += 1.0;
            const int64_t shift = int64_t(std::trunc((m - r) * beat * rate + 0.5));
            const int64_t length = int64_t(m_current.size() / 2);
            const int64_t beatFrames = int64_t(std::trunc(beat * rate));
            // If the shift leaves the sample, going one beat the other way keeps the phase. The
            // clamp covers samples shorter than a beat.
            m_readFrame += shift;
            if (m_readFrame < 0)
                m_readFrame += beatFrames;
            if (m_readFrame >= length)
                m_readFrame = std::max<int64_t>(0, m_readFrame - beatFrames);
            m_readFrame = std::clamp<int64_t>(m_readFrame, 0, std::max<int64_t>(0, length - 1));
            m_audibleFrames = double(m_readFrame);
            const int64_t keep = m_readFrame;
            resetStretcher();
            m_readFrame = keep;
        }
        m_resyncRequest = false;
    }

    // Requests that wait for the grid, or happen at once without quantisation.
    if (m_event == EventNone && m_restartRequest) {
        // Quantised requests become an event with a countdown. If the block starts on the grid the
        // countdown is 0 and the event is handled further down in this same call.
        if (quantized) {
            m_event = m_stopAtRestart ? EventStop : EventRestart;
            m_eventCountdown = framesToGrid();
        } else {
            m_restartRequest = false;
            if (m_stopAtRestart) {
                m_stopAtRestart = false;
                setPlaying(false);
            } else {
                // Captured before the read position jumps, so the old passage fades out under the
                // new beginning.
                captureTail();
                m_readFrame = 0;
                m_loopCount = 0;
                m_audibleFrames = 0.0;
                resetStretcher();
                m_fadeGain = kFadeFrames;
            }
        }
    }
    // A restart or stop already under way goes first; the swap is considered again in a later
    // call, as long as m_swapNow holds.
    if (m_event == EventNone && m_swapNow && playing) {
        if (quantized) {
            m_event = EventSwap;
            m_eventCountdown = framesToGrid();
        } else {
            doSwap(true);
        }
    }

    if (m_event != EventNone && m_eventCountdown <= 0) {
        const PendingEvent event = m_event;
        m_event = EventNone;
        switch (event) {
        case EventSwap:
            // The countdown may have lasted several blocks, and m_swapNow is set anew for each. If
            // a stop was requested meanwhile, the swap is left out.
            if (m_swapNow)
                doSwap(true);
            break;
        // No tail is needed here, as produce has already faded the old pass towards zero in the
        // frames before the grid.
        case EventRestart:
            m_restartRequest = false;
            m_readFrame = 0;
            m_loopCount = 0;
            m_audibleFrames = 0.0;
            resetStretcher();
            m_fadeGain = kFadeFrames;
            break;
        case EventStop:
            m_restartRequest = false;
            m_stopAtRestart = false;
            setPlaying(false);
            m_fadeGain = 0;
            m_readFrame = 0;
            m_loopCount = 0;
            m_audibleFrames = 0.0;
            resetStretcher();
            silence(frames);
            return frames;
        default:
            break;
        }
        // No frames written, but the state has changed: BufferStreamProc calls again and the
        // sample goes on from the grid point.
        return 0;
    }

    // Rendering stops exactly at the event. With 300 frames to go and 512 wanted, the first call
    // gives 300, the second carries out the event and returns 0, and the third fills the remaining
    // 212.
    const int n = m_event != EventNone ? int(std::min<int64_t>(frames, m_eventCountdown)) : frames;
    const int k = produce(out, n);
    if (m_event != EventNone)
        m_eventCountdown -= k;
    if (k < n) {
        // The one-shot ended: a waiting sample takes over, otherwise the slot stops.
        if (m_swapNow) {
            // There is no tail to capture from a sample that has run out. The next pass fills the
            // rest of the block from the new one, so the two join without a gap.
            doSwap(false);
            return k;
        }
        if (playing) {
            setPlaying(false);
            // Picked up by deliverAudioThreadReports. A slot that was already stopped is not
            // reported again.
            m_endedReport = true;
        }
        // Leaves the slot at the beginning, so the next play starts the sample afresh.
        m_event = EventNone;
        m_fadeGain = 0;
        m_readFrame = 0;
        m_loopCount = 0;
        m_audibleFrames = 0.0;
        resetStretcher();
        std::memset(out + size_t(k) * 2, 0, size_t(frames - k) * kBytesPerFrame);
        return frames;
    }
    return k;
}

void BassSample3::loadNewData(BassSample3* slot)
{
    // Swaps without a tail, so the old sample ends abruptly. doSwap leaves the state at
    // SwapRendering, which BufferStreamProc resolves to SwapIdle when it leaves, so the call
    // belongs inside a block being rendered.
    if (slot)
        slot->doSwap(false);
}

} // namespace dj::audio
