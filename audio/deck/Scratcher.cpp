#include "audio/deck/Scratcher.h"

#include "audio/deck/BassCircularBuffer.h"
#include "core/GetSeconds.h"
#include "platform/stretch/CElastiqueV3DirectIf.h"

#include <QDateTime>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace dj::audio {

std::atomic<unsigned> SMOOTH_BUFFER_SIZE {2000};
std::atomic<double> SCRATCH_MAX_SPEED {16.0};
namespace stream_timer {
std::atomic<double> _max_delay {0.0};
}

using quvara::stretch::CElastiqueV3DirectIf;

namespace {
constexpr int kGainTableSize = 10001;
constexpr int kQueueLimitBytes = 800;
constexpr double kStopSpeed = 0.01;
constexpr float kDecay = 0.995f;
constexpr float kSilent = 0.0001f;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
// A source read is at most one stretcher call: the decode buffer ramps it in one pass.
static_assert(BassCircularBuffer::kMaxRampFrames >= quvara::stretch::CElastiqueV3DirectIf::kMaxFramesPerCall);

int64_t now()
{
    return QDateTime::currentMSecsSinceEpoch();
}

// Built on first use and kept for the life of the process: every deck's scratcher reads it
// on the audio thread, so no scratcher may free it.
const std::array<float, kGainTableSize>& gainTable()
{
    static const std::array<float, kGainTableSize> table = [] {
        std::array<float, kGainTableSize> t {};
        for (int i = 0; i < kGainTableSize; ++i)
            t[size_t(i)] = float(std::pow(10.0, 0.25 * double(i) / 10000.0));
        return t;
    }();
    return table;
}

int64_t wrapBelow(int64_t p, int64_t start, int64_t end)
{
    const int64_t length = end - start;
    return end - ((start - p) % length);
}
int64_t wrapAbove(int64_t p, int64_t start, int64_t end)
{
    const int64_t length = end - start;
    return start + ((p - end) % length);
}
} // namespace

Scratcher::Scratcher(PositionStruct* position)
    : m_position(position)
{
    init_pow_table();
    load();
}

Scratcher::~Scratcher()
{
    unload();
}

void Scratcher::init_pow_table()
{
    gainTable();
}

float Scratcher::scratchGain(double speed)
{
    const double s = std::fabs(speed);
    if (s > 1.0) {
        const int index = std::clamp(int((std::min(s, 4.0) - 1.0) / 3.0 * 10000.0), 0, kGainTableSize - 1);
        return gainTable()[size_t(index)];
    }
    return float(std::sqrt(std::clamp(s, 0.0, 1.0)));
}

void Scratcher::load()
{
    m_freshStart = true;
    {
        std::lock_guard lock(m_syncLock);
        m_syncSignalCount = 0;
        for (auto& record : m_syncSignals) {
            record.type = -1;
            record.fired = false;
            record.pendingDelivery = false;
        }
    }
    m_position->loop = nullptr;
    m_position->slipPosition = 0.0;
    m_position->slipStamp = now();
    m_endSignalSent = false;
    m_beatReceiver = nullptr;
    m_slipModeFlag = nullptr;
    m_sampleOut.clear();
    m_sampleOutPrevious.clear();
    m_sampleOutCapacity = 0;
    m_sampleOutRemaining = 0;
    m_varispeed = 1.0;
    m_tempo = 1.0;
    m_key = 1.0;
    m_speedTrim = 1.0;
    m_playing = 0.0;
    m_reverse = false;
    m_stretcherMaxFrames = 0;
    m_lastOutputFrame[0] = m_lastOutputFrame[1] = 0.0f;
    m_fadeFrom[0] = m_fadeFrom[1] = 0.0f;
    if (m_stretcher)
        CElastiqueV3DirectIf::DestroyInstance(m_stretcher);
    m_stretcher = nullptr;
    m_lastJumpPosition = 0.0;
    {
        std::lock_guard lock(m_beatLock);
        m_beatResults = dj::AUDIOBPMResults {};
        m_beatSampleRate = 44100.0;
        m_framesPerBeat = 29400.0;
        m_firstBeatFrame = -1.0;
    }
    m_lastBeatCheckPosition = -1.0;
    m_lastBeatTime = 0.0;
    m_stretchInput.clear();
    m_sourceStaging.clear();
    m_stretchOutput.clear();
    m_outputQueue.clear();
    m_slipCooldownActive = false;
    m_slipCooldownEnd = 0.0;
    m_quantizedOffsetPending = false;
    m_slipSavePending = true;
    m_pendingPositionOffset = 0.0;
    m_scratchStartPending = true;
    m_pendingSteps = 0;
    m_jumpLoopStart = m_jumpLoopEnd = 0;
    m_insideJumpLoop = false;
    m_loop = {};
}

void Scratcher::unload()
{
    if (m_stretcher)
        CElastiqueV3DirectIf::DestroyInstance(m_stretcher);
    m_stretcher = nullptr;
    {
        std::lock_guard lock(m_syncLock);
        m_syncSignalCount = 0;
    }
    freeBuffers();
    const int64_t stamp = now();
    m_position->playPosition = kNaN;
    for (auto* s : {&m_position->preWrapStamp, &m_position->playStamp, &m_position->scratchStamp,
             &m_position->audibleStamp, &m_position->slipStamp})
        s->store(stamp);
    m_position->audiblePosition = 0.0;
    m_position->preWrapPosition = 0.0;
    m_position->scratchPosition = 0.0;
    m_position->queuedFrames = 0.0;
    m_position->scratching = 0;
    m_position->sampleRate = 44100;
    m_position->realPositionPending = 0;
}

void Scratcher::freeBuffers()
{
    m_stretchInput = {};
    m_sourceStaging = {};
    m_stretchOutput = {};
    m_sampleOut = {};
    m_sampleOutPrevious = {};
    m_sampleOutCapacity = 0;
    m_sampleOutRemaining = 0;
}

bool Scratcher::initElastique(int channels, int sampleRate)
{
    // The scratch-speed ring and the output queue come with the first track: a deck's record
    // scratcher is only prepared when its time-shift input is used.
    if (m_scratchSpeedRing.empty())
        m_scratchSpeedRing.assign(kScratchRingSize, 0.0);
    if (m_stretcher || !m_outputQueue.reserve(kOutputQueueBytes))
        return false;
    CElastiqueV3DirectIf* stretcher = nullptr;
    if (CElastiqueV3DirectIf::CreateInstance(stretcher, channels, 0, float(sampleRate), 0.1) != 0 || !stretcher)
        return false;
    stretcher->setOption(0);
    const int maxFrames = stretcher->maxFramesPerCall();
    m_stretcherMaxFrames = maxFrames == -1 ? 65536 : maxFrames;
    m_stretchInput.assign(size_t(m_stretcherMaxFrames) * size_t(channels), 0.0f);
    m_sourceStaging.assign(size_t(m_stretcherMaxFrames) * size_t(channels), 0.0f);
    m_stretchOutput.assign(size_t(channels) * CElastiqueV3DirectIf::kMaxOutputFrames, 0.0f);
    stretcher->reset();
    m_position->queuedFrames = 0.0;
    m_pendingSteps = 0;
    m_stretcherInputPosition = 0;
    float pitch = 1.0f;
    if (stretcher->setStretchFactor(1.0, pitch) != 0) {
        CElastiqueV3DirectIf::DestroyInstance(stretcher);
        return false;
    }
    m_stretcher = stretcher;
    return true;
}

void Scratcher::setDefaultPlayBackRate(double rate)
{
    m_defaultRate = rate;
    m_scratchSpeedSum = rate;
    m_scratchSpeedIndex = 0;
}

void Scratcher::setBeatInfo(const dj::AUDIOBPMResults& results, double sampleRate)
{
    const int capacity = 200 * int(sampleRate / 44100.0 + 0.5);
    if (m_sampleOut.empty() || sampleRate != m_beatSampleRate || capacity != m_sampleOutCapacity) {
        m_sampleOutCapacity = std::max(capacity, 1);
        m_sampleOut.assign(size_t(m_sampleOutCapacity) * 2, 0.0f);
        m_sampleOutPrevious.assign(size_t(m_sampleOutCapacity) * 2, 0.0f);
        m_sampleOutRemaining = 0;
    }
    std::lock_guard lock(m_beatLock);
    if (!(results.bpm > 0.0)) {
        if (sampleRate != m_beatSampleRate && m_beatSampleRate > 0.0) {
            m_framesPerBeat *= sampleRate / m_beatSampleRate;
            m_beatSampleRate = sampleRate;
        }
        return;
    }
    m_beatSampleRate = sampleRate;
    m_beatResults = results;
    m_firstBeatFrame = sampleRate * results.firstBeat;
    m_framesPerBeat = sampleRate * 60.0 / results.bpm;
}

void Scratcher::setTimecode(const QPair<QList<float>, QList<float>>& timecode)
{
    if (timecode.first.size() == timecode.second.size())
        m_timecode = timecode;
}

// ---------------------------------------------------------------- transport (deck thread)

bool Scratcher::motorOn() const
{
    return m_playing > 0.0 && m_jogSpeed != 0.0 && m_jogTime == 0.0 && m_jogSensitivity == 0.0;
}

double Scratcher::timeRatio() const
{
    double ratio = 1.0 / (playedVarispeed() * playedTempo());
    if (m_jogSpeed != 0.0)
        ratio *= m_jogSpeed;
    return ratio;
}

void Scratcher::startSlipCooldown()
{
    m_slipCooldownEnd = double(m_slipCooldownValue) * m_framesPerBeat + currentPosition();
    m_slipCooldownActive = true;
}

void Scratcher::play()
{
    m_playing = 1.0;
    if (m_slipModeFlag && *m_slipModeFlag)
        startSlipCooldown();
}

void Scratcher::pause(bool immediate)
{
    m_playing = 0.0;
    m_pauseImmediate = immediate;
}

void Scratcher::setJogSpeed(double speed, double time, double sensitivity)
{
    m_jogSpeed = speed;
    m_jogTime = time;
    m_jogSensitivity = sensitivity;
}

double Scratcher::wrapIntoLoop(double p, const LoopSnapshot& loop) const
{
    if (!loop.active || loop.start == loop.end)
        return p;
    const auto ip = int64_t(p);
    if (ip < loop.start)
        return double(wrapBelow(ip, loop.start, loop.end));
    if (ip > loop.end)
        return double(wrapAbove(ip, loop.start, loop.end));
    return p;
}

double Scratcher::currentPosition() const
{
    if (m_position->scratching && m_position->queuedFrames == 0.0) {
        LoopSnapshot loop;
        if (LoopInterval* record = m_position->loop) {
            // Also read on the audio thread: a busy loop record leaves the position unwrapped.
            std::unique_lock lock(record->mutex, std::try_to_lock);
            if (lock.owns_lock()) {
                loop.active = true;
                loop.start = record->start;
                loop.end = record->end;
            }
        }
        return wrapIntoLoop(m_position->scratchPosition, loop);
    }
    const double play = m_position->playPosition;
    if (play >= 0.0)
        return play;
    return m_position->audiblePosition;
}

void Scratcher::requestPosition(int64_t frames)
{
    std::lock_guard lock(m_positionLock);
    m_endSignalSent = false;
    m_position->playPosition = double(frames);
    m_position->playStamp = now();
}

void Scratcher::requestPositionOffset(double frames, bool quantize)
{
    if (quantize)
        m_quantizedOffsetPending = true;
    m_pendingPositionOffset = frames;
}

void Scratcher::BeganScratching(BassCircularBuffer*)
{
    {
        std::lock_guard lock(m_positionLock);
        const double play = m_position->playPosition;
        if (!std::isnan(play)) {
            m_position->scratchPosition = play;
            m_position->scratchStamp = now();
        }
    }
    m_scratchStartPending = true;
    m_position->scratching = 1;
    if (m_slipCooldownActive.exchange(false))
        emit signalSlipCooldown(0);
}

void Scratcher::EndedScratching(BassCircularBuffer*)
{
    if (LoopInterval* record = m_position->loop) {
        LoopSnapshot loop;
        {
            std::lock_guard lock(record->mutex);
            loop.active = true;
            loop.start = record->start;
            loop.end = record->end;
        }
        m_position->scratchPosition = wrapIntoLoop(m_position->scratchPosition, loop);
        m_position->scratchStamp = now();
    }
    {
        std::lock_guard lock(m_positionLock);
        m_position->playPosition = m_position->scratchPosition.load();
        m_position->playStamp = now();
    }
    m_position->realPositionPending = 1;
    m_position->scratching = 0;
    restoreSlipPosition(false);
}

void Scratcher::restoreSlipPosition(bool force)
{
    if (!force && !(m_slipModeFlag && *m_slipModeFlag))
        return;
    startSlipCooldown();
    const int rate = m_position->sampleRate != 0 ? m_position->sampleRate.load() : 44100;
    emit signalSlipCooldown(int64_t(m_framesPerBeat / (m_tempo * m_varispeed * rate) * 1000.0));
}

void Scratcher::SetTimeOffset(double x)
{
    if (!m_position->scratching || m_lastTimeOffset == 0.0 || m_position->loop) {
        m_scratchTarget = m_defaultRate * x;
        m_timeOffsetRestart = true;
    } else {
        if (m_timeOffsetRestart) {
            m_timeOffsetLead = m_lastTimeOffset - m_jogTime;
            m_timeOffsetRestart = false;
        }
        const double d = x - m_lastTimeOffset;
        if (m_timeOffsetLead == 0.0) {
            m_scratchTarget = m_scratchTarget + d * m_defaultRate;
        } else {
            const bool sameWay = (d > 0.0) == (m_timeOffsetLead > 0.0);
            const double factor = sameWay ? 1.0 - m_jogSensitivity : 1.0 + m_jogSensitivity;
            m_scratchTarget = m_scratchTarget + factor * d * m_defaultRate;
            const double lead = m_scratchTarget / m_defaultRate - m_jogTime;
            m_timeOffsetLead = std::fabs(lead) < std::fabs(d) ? 0.0 : lead;
        }
    }
    m_lastTimeOffset = x;
}

double Scratcher::GetTimeOffset() const
{
    return currentPosition() / m_defaultRate;
}

double Scratcher::Update(float) const
{
    if (!m_position->scratching)
        return 0.0;
    return m_scratchSpeedSum * SCRATCH_MAX_SPEED / m_defaultRate * m_varispeed;
}

// ---------------------------------------------------------------- sync signals

int Scratcher::setSyncSignal(unsigned type, int64_t position)
{
    std::lock_guard lock(m_syncLock);
    const int count = m_syncSignalCount;
    if (count >= kMaxSyncSignals)
        return 0;
    SyncRecord& record = m_syncSignals[size_t(count)];
    record.position = position;
    record.fired = false;
    record.pendingDelivery = false;
    record.type = int32_t(type);
    m_syncSignalCount = count + 1;
    return count + 1;
}

bool Scratcher::removeSyncSignal(int id)
{
    std::lock_guard lock(m_syncLock);
    if (id < 1 || id > m_syncSignalCount)
        return false;
    m_syncSignals[size_t(id - 1)].type = -1;
    return true;
}

void Scratcher::deliverSyncSignals()
{
    const int count = m_syncSignalCount;
    for (int i = 0; i < count; ++i) {
        if (m_syncSignals[size_t(i)].pendingDelivery.exchange(false))
            emit syncSignal(i + 1);
    }
}

void Scratcher::fireSyncSignals(int64_t readPosition, int64_t length)
{
    std::unique_lock lock(m_syncLock, std::try_to_lock);
    if (!lock.owns_lock())
        return; // busy: they fire on a later block
    const int count = m_syncSignalCount;
    for (int i = 0; i < count; ++i) {
        SyncRecord& record = m_syncSignals[size_t(i)];
        const int type = record.type;
        if (type == 2 && readPosition >= length - 1 && !m_endSignalSent) {
            m_endSignalSent = true;
            record.pendingDelivery = true;
        } else if (type == 4 && !record.fired && readPosition >= record.position) {
            record.fired = true;
            record.pendingDelivery = true;
        }
    }
}

// ---------------------------------------------------------------- rendering (audio thread)

unsigned Scratcher::WriteScratchStream(BassCircularBuffer* buffer, void* out, unsigned bytes, void* user)
{
    auto* self = static_cast<Scratcher*>(user);
    const double start = dj::GetSeconds();
    unsigned result = 0;
    if (self && buffer)
        result = self->render(buffer, static_cast<float(*)[2]>(out), bytes);
    const double took = dj::GetSeconds() - start;
    double seen = stream_timer::_max_delay.load();
    while (took > seen && !stream_timer::_max_delay.compare_exchange_weak(seen, took)) { }
    return result;
}

void Scratcher::resetStretcher()
{
    if (m_stretcher)
        m_stretcher->reset();
    m_pendingSteps = 0;
    m_position->queuedFrames = 0.0;
    m_stretcherInputPosition = 0;
}

unsigned Scratcher::render(BassCircularBuffer* buffer, float (*out)[2], unsigned bytes)
{
    const int n = int(bytes / BassCircularBuffer::kFrameBytes);
    const bool scratching = m_position->scratching != 0;
    const double key = m_key, varispeed = playedVarispeed(), tempo = playedTempo();
    const bool motor = motorOn();
    double v = key * varispeed;
    if (!scratching) {
        // An immediate pause lets no brake run, whatever the stop time.
        const bool moving = motor || (buffer->getBreaking(false) && !m_pauseImmediate) || m_outputQueue.getUsed() > 0;
        v *= moving ? 1.0 : 0.0;
        if (m_reverse)
            v = -v;
    }
    if (m_jogTime != 0.0) {
        updateRealPosition(buffer, motor, false);
        m_jogTime = 0.0;
    }

    // This block's copy of the loop; a busy loop record keeps the last copy.
    if (LoopInterval* record = m_position->loop) {
        std::unique_lock lock(record->mutex, std::try_to_lock);
        if (lock.owns_lock()) {
            m_loop = {true, record->type, record->start, record->end, record->jumpPoint, record->overshoot != 0,
                record->earlyWrap != 0, record};
            if (m_loop.type == LOOP_TYPE_QUANTIZED_HOT_CUE_LOOP)
                std::swap(m_loop.end, m_loop.jumpPoint);
            if (m_loop.start == m_loop.end) {
                m_loop.active = false;
                if (m_loop.type == LOOP_TYPE_QUANTIZED_JUMP)
                    m_position->loop = nullptr;
            }
        } else if (m_loop.record != record) {
            m_loop = {};
        }
    } else {
        m_loop = {};
    }

    if (m_position->realPositionPending)
        updateRealPosition(buffer, motor, false);

    double requested = kNaN;
    std::unique_lock positionLock(m_positionLock, std::try_to_lock);
    const bool positionHeld = positionLock.owns_lock();
    if (positionHeld)
        requested = m_position->playPosition;

    if (m_slipSavePending && std::isnan(requested) && positionHeld && m_pendingPositionOffset == 0.0) {
        m_position->slipPosition = m_position->scratchPosition.load();
        m_position->slipStamp = now();
        m_slipSavePending = false;
    }

    const double nowSeconds = dj::GetSeconds();
    const int bufferRate = buffer->sampleRate() > 0 ? buffer->sampleRate() : 44100;
    if (((m_framesPerBeat > 0.0 && std::fabs(v) < kStopSpeed) || std::fabs(tempo / key) < kStopSpeed || scratching)) {
        const double beat = m_framesPerBeat / bufferRate;
        const double since = nowSeconds - m_lastBeatTime;
        if (beat > 0.0 && since >= beat) {
            if (m_beatReceiver)
                m_beatReceiver->receiveBeatFromTrack(-1, nowSeconds);
            const double e = since - beat;
            m_lastBeatTime = nowSeconds - (e < beat ? e : 0.0);
            m_quantizedOffsetPending = false;
        }
    }

    if (scratching) {
        positionLock = {};
        if (m_scratchStartPending)
            scratchStart(buffer, motor);
        return scratchRender(buffer, out, n, v, true);
    }

    // Seek hand-over.
    const double offset = m_pendingPositionOffset;
    if (positionHeld && !m_quantizedOffsetPending && (!std::isnan(requested) || offset != 0.0)) {
        updateRealPosition(buffer, motor, true);
        m_position->slipPosition = m_position->slipPosition + m_position->audiblePosition - m_position->scratchPosition;
        if (offset != 0.0) {
            const double base = m_position->playPosition >= 0.0 ? m_position->playPosition.load()
                                                                : m_position->audiblePosition.load();
            m_position->playPosition = double(int64_t(offset) + int64_t(base));
            m_position->playStamp = now();
            m_pendingPositionOffset = 0.0;
        }
        if (m_slipCooldownActive && currentPosition() >= m_slipCooldownEnd) {
            if (motor) {
                const double slip = m_position->slipPosition;
                if (m_loop.active && m_loop.end > m_loop.start)
                    m_position->playPosition
                        = double(m_loop.start + ((int64_t(slip) - m_loop.start) % (m_loop.end - m_loop.start)));
                else
                    m_position->playPosition = slip;
            }
            m_slipCooldownActive = false;
            m_slipCooldownEnd = 0.0;
        }
        const double target = m_position->playPosition;
        m_lastJumpPosition = target;
        m_position->audiblePosition = target;
        m_position->audibleStamp = now();
        m_position->playPosition = kNaN;
        m_position->playStamp = now();
        m_lastBeatCheckPosition = -1.0;
        buffer->setPosition(int64_t(target), m_position->queuedFrames > 0.0);
        if (m_freshStart && (std::fabs(v) < kStopSpeed || std::fabs(tempo / key) < kStopSpeed))
            buffer->clearLeftOverSamples();
        m_freshStart = false;
        m_position->scratchPosition = target;
        resetStretcher();
        m_outputQueue.clear();
        if (motor) {
            m_fadeInCounter = kFadeFrames;
            m_fadeFrom[0] = m_lastOutputFrame[0];
            m_fadeFrom[1] = m_lastOutputFrame[1];
        }
        buffer->cancelBreakingEffect(motor);
    }
    positionLock = {};

    // Stopped: the last frame decays to silence.
    if (std::fabs(v) < kStopSpeed || std::fabs(tempo / key) < kStopSpeed
        || (!motor && m_position->queuedFrames == 0.0 && m_outputQueue.getUsed() == 0)) {
        bool sounding = false;
        for (int i = 0; i < n; ++i) {
            for (int c = 0; c < 2; ++c) {
                float& x = m_lastOutputFrame[c];
                x = std::fabs(x) > kSilent ? x * kDecay : 0.0f;
                out[i][c] = x;
                sounding = sounding || std::fabs(x) > kSilent;
            }
        }
        if (!sounding) {
            m_freshStart = true;
            m_fadeInCounter = kFadeFrames;
            m_fadeFrom[0] = m_fadeFrom[1] = 0.0f;
        }
        m_position->slipPosition = m_position->slipPosition + n / timeRatio();
        return bytes;
    }

    if (!m_stretcher)
        return scratchRender(buffer, out, n, v, false);
    return stretchRender(buffer, out, bytes, v, motor);
}

void Scratcher::scratchStart(BassCircularBuffer* buffer, bool motor)
{
    m_scratchFrameCount = 0;
    if (m_position->queuedFrames > 0.0) {
        updateRealPosition(buffer, motor, false);
        m_position->slipPosition = m_position->slipPosition + m_position->audiblePosition - m_position->scratchPosition;
    }
    m_position->scratchPosition = m_position->audiblePosition.load();
    std::unique_lock lock(m_positionLock, std::try_to_lock);
    if (!lock.owns_lock())
        return; // the deck is handing over a seek: start on the next block
    if (m_position->queuedFrames > 0.0 && m_outputQueue.getUsed() <= 799 && m_stretcher)
        fetchIntoQueue();
    buffer->setPosition(int64_t(m_position->audiblePosition), false);
    m_position->scratchPosition = m_position->audiblePosition.load();
    resetStretcher();
    m_scratchSpeedIndex = 0;
    m_scratchSpeedSum = 0.0;
    lock.unlock();
    std::fill_n(m_scratchSpeedRing.begin(), std::min<size_t>(SMOOTH_BUFFER_SIZE, m_scratchSpeedRing.size()), 0.0);
    m_fadeInCounter = kFadeFrames;
    m_fadeFrom[0] = m_lastOutputFrame[0];
    m_fadeFrom[1] = m_lastOutputFrame[1];
    m_scratchStartPending = false;
}

unsigned Scratcher::scratchRender(BassCircularBuffer* buffer, float (*out)[2], int frames, double v, bool scratching)
{
    const unsigned smooth = std::clamp<unsigned>(SMOOTH_BUFFER_SIZE, 1u, unsigned(kScratchRingSize));
    const double maxSpeed = SCRATCH_MAX_SPEED;
    const bool motor = motorOn();
    double position = m_position->scratchPosition;
    int i = 0;
    for (; i < frames; ++i) {
        double u = 0.0;
        if (scratching) {
            if (motor && m_jogSpeed != 0.0 && m_jogSpeed != 1.0)
                u = m_beatSampleRate / maxSpeed / m_jogSpeed * m_tempo;
            else
                u = m_scratchTarget - position;
            ++m_scratchFrameCount;
        }
        if (m_scratchSpeedIndex >= int(smooth))
            m_scratchSpeedIndex = 0;
        double unprepared = m_scratchSpeedSum; // a scratcher never prepared has no ring: the sum restarts
        double& slot = m_scratchSpeedRing.empty() ? unprepared : m_scratchSpeedRing[size_t(m_scratchSpeedIndex)];
        m_scratchSpeedSum -= slot;
        slot = u / smooth;
        m_scratchSpeedSum += slot;
        double a = m_scratchSpeedSum;
        if (scratching && m_scratchFrameCount < int(smooth))
            a = m_scratchSpeedSum * smooth / m_scratchFrameCount;
        m_scratchSpeedIndex = (m_scratchSpeedIndex + 1) % int(smooth);

        const double step = a * maxSpeed / m_defaultRate * v;
        position = wrapIntoLoop(position + step, m_loop);
        m_position->scratchPosition = position;
        float frame[2];
        if (!buffer->do_interpolation(frame, position))
            break;
        const float gain = scratchGain(step);
        frame[0] *= gain;
        frame[1] *= gain;
        if (m_fadeInCounter >= 1) {
            float from[2] = {0.0f, 0.0f};
            m_outputQueue.getBlock(from, BassCircularBuffer::kFrameBytes);
            const float w = float(m_fadeInCounter) / kFadeFrames;
            frame[0] = from[0] * w + frame[0] * (1.0f - w);
            frame[1] = from[1] * w + frame[1] * (1.0f - w);
            if (--m_fadeInCounter == 0)
                m_outputQueue.clear();
        }
        out[i][0] = frame[0];
        out[i][1] = frame[1];
    }
    {
        std::unique_lock lock(m_positionLock, std::try_to_lock);
        if (lock.owns_lock() && scratching) {
            m_position->playPosition = position;
            m_position->playStamp = now();
        }
    }
    if (i > 0) {
        m_lastOutputFrame[0] = out[i - 1][0];
        m_lastOutputFrame[1] = out[i - 1][1];
    }
    m_position->slipPosition = m_position->slipPosition + frames * playedVarispeed() * playedTempo();
    return unsigned(i) * BassCircularBuffer::kFrameBytes;
}

void Scratcher::queueStretched(int frames)
{
    frames = std::clamp(frames, 0, CElastiqueV3DirectIf::kMaxOutputFrames);
    const float* left = m_stretchOutput.data();
    const float* right = left + CElastiqueV3DirectIf::kMaxOutputFrames;
    // Interleave through the input planes' storage in pieces that fit it.
    const int piece = int(m_stretchInput.size() / 2);
    for (int done = 0; done < frames;) {
        const int count = std::min(piece, frames - done);
        for (int k = 0; k < count; ++k) {
            m_stretchInput[size_t(2 * k)] = left[done + k];
            m_stretchInput[size_t(2 * k + 1)] = right[done + k];
        }
        m_outputQueue.putBlock(m_stretchInput.data(), unsigned(count) * BassCircularBuffer::kFrameBytes);
        done += count;
    }
}

void Scratcher::fetchIntoQueue()
{
    float* planes[2] = {m_stretchOutput.data(), m_stretchOutput.data() + CElastiqueV3DirectIf::kMaxOutputFrames};
    for (; m_pendingSteps > 0; --m_pendingSteps)
        m_stretcher->processStep();
    const int got = m_stretcher->fetchProcessedData(planes);
    m_stretcherInputPosition = m_stretcher->inputFramesConsumed();
    queueStretched(got);
}

void Scratcher::loopCallback()
{
    if (!m_loop.active || (m_loop.type != LOOP_TYPE_QUANTIZED_JUMP && m_loop.type != LOOP_TYPE_QUANTIZED_HOT_CUE_LOOP))
        return;
    m_jumpLoopStart = m_loop.start;
    m_jumpLoopEnd = m_loop.end;
    LoopInterval* record = m_loop.record;
    if (m_loop.type == LOOP_TYPE_QUANTIZED_HOT_CUE_LOOP) {
        if (record) {
            std::unique_lock lock(record->mutex, std::try_to_lock);
            if (lock.owns_lock() && record->type == LOOP_TYPE_QUANTIZED_HOT_CUE_LOOP)
                record->type = LOOP_TYPE_HOT_CUE_LOOP;
            if (lock.owns_lock())
                m_loop.end = record->end;
        }
        m_loop.type = LOOP_TYPE_HOT_CUE_LOOP;
    } else {
        if (record) {
            std::unique_lock lock(record->mutex, std::try_to_lock);
            if (lock.owns_lock()) {
                record->start = record->end = record->jumpPoint = -1;
                record->overshoot = record->earlyWrap = 0;
                record->type = LOOP_TYPE_NONE;
            }
        }
        m_position->loop = nullptr;
        m_loop.active = false;
    }
    m_insideJumpLoop = false;
}

int64_t Scratcher::readWithLeftover(BassCircularBuffer* buffer, float (*dst)[2], int frames, bool motor, bool completes)
{
    const int64_t got = buffer->getStrechedBuffer(dst, frames, motor);
    if (got > 0 && buffer->hasLeftOverSamples() && completes && got == frames) {
        saveSampleOutMix(buffer);
        buffer->clearLeftOverSamples();
    }
    if (got > 0)
        mixInTheSampleOutMix(dst, int(got));
    return got;
}

int64_t Scratcher::readSource(BassCircularBuffer* buffer, int f, double v)
{
    auto* staging = reinterpret_cast<float(*)[2]>(m_sourceStaging.data());
    std::fill_n(m_sourceStaging.begin(), size_t(f) * 2, 0.0f);
    const int64_t length = buffer->getFileLength();
    const bool motor = motorOn();
    if (v < 0.0) {
        const int64_t start = buffer->readPosition() - f;
        buffer->setPosition(start, true);
        buffer->getBuffer(staging, f);
        std::reverse(staging, staging + f);
        buffer->setPosition(start, false);
        m_position->scratchPosition = double(start);
        return f;
    }
    if (length < 1) {
        // An empty ring has not recorded yet: the deck waits in silence at its start.
        return buffer->playsRecording() ? f : -1;
    }
    if (f < 1)
        return 0;

    int64_t produced = 0;
    while (produced < f) {
        const int64_t p = buffer->readPosition();
        const int64_t r = f - produced;
        const LoopSnapshot& loop = m_loop;
        const bool jumpType = loop.type == LOOP_TYPE_QUANTIZED_JUMP || loop.type == LOOP_TYPE_QUANTIZED_HOT_CUE_LOOP;
        const int64_t span = jumpType ? loop.jumpPoint - loop.start : loop.end - loop.start;
        if (loop.active && p < loop.start && loop.start < length && !jumpType && loop.end > loop.start
            && (loop.earlyWrap || p + r >= loop.end)) {
            buffer->setPosition(wrapBelow(p, loop.start, loop.end), true);
            continue;
        }
        if (loop.active && p >= loop.end && loop.end < length) {
            int64_t target = loop.start;
            if (loop.overshoot && span > 0)
                target = loop.start + ((p - loop.end) % span);
            buffer->setPosition(target, true);
            loopCallback();
            continue;
        }
        if (loop.active && (p + r >= loop.end || (p >= loop.end && loop.end >= length))) {
            const int64_t count = std::max<int64_t>(0, std::min(r, loop.end - p));
            const int64_t got = count > 0 ? readWithLeftover(buffer, staging + produced, int(count), motor, true) : 0;
            if (got > 0 || count == 0) {
                produced += got;
                buffer->setPosition(loop.start, true);
                loopCallback();
                if (got == 0 && count == 0 && span <= 0)
                    break;
                continue;
            }
            int taken = 0;
            if (p < length)
                taken = buffer->getLeftoverSamples(staging + produced, int(count));
            if (taken > 0) {
                produced += taken;
                buffer->setPosition(loop.start + taken, true);
                loopCallback();
                continue;
            }
            // Nothing to play: the rest is silence.
            const int64_t after
                = span > 0 ? loop.start + ((r + int64_t(m_position->scratchPosition) - loop.end) % span) : loop.start;
            buffer->setPosition(after, false);
            loopCallback();
            produced = f;
            break;
        }
        // No loop in the way.
        const int64_t got = readWithLeftover(buffer, staging + produced, int(r), motor, true);
        if (got > 0) {
            produced += got;
            continue;
        }
        if (produced > 0 && p >= length)
            break; // silence for the rest
        const int taken = buffer->getLeftoverSamples(staging + produced, int(r));
        if (taken > 0) {
            produced += taken;
            buffer->setPosition(p + taken, false);
            continue;
        }
        buffer->setPosition(p + r, false);
        produced = f;
        break;
    }
    m_position->scratchPosition = double(buffer->readPosition());
    return f;
}

unsigned Scratcher::stretchRender(BassCircularBuffer* buffer, float (*out)[2], unsigned bytes, double v, bool motor)
{
    const int n = int(bytes / BassCircularBuffer::kFrameBytes);
    const unsigned limit = std::min(bytes, unsigned(kQueueLimitBytes));
    float* inPlanes[2] = {m_stretchInput.data(), m_stretchInput.data() + m_stretcherMaxFrames};
    float* outPlanes[2] = {m_stretchOutput.data(), m_stretchOutput.data() + CElastiqueV3DirectIf::kMaxOutputFrames};
    const int64_t length = buffer->getFileLength();

    // Fill: keep the queue a little ahead, and never deliver a short block while the source
    // still has audio (a short answer is a gap in the mix).
    bool afterFirst = false;
    int guard = 0;
    while ((m_outputQueue.getUsed() <= limit || m_outputQueue.getUsed() < bytes || afterFirst) && guard++ < 64) {
        float pitch = float(m_key * playedVarispeed());
        m_stretcher->setStretchFactor(timeRatio(), pitch);
        const bool first = m_position->queuedFrames == 0.0;
        int f = 0;
        int fetched = 0;
        if (first) {
            f = m_stretcher->framesNeededForFirstBlock();
        } else {
            if (!afterFirst) {
                for (; m_pendingSteps > 0; --m_pendingSteps)
                    m_stretcher->processStep();
                fetched = m_stretcher->fetchProcessedData(outPlanes);
                m_stretcherInputPosition = m_stretcher->inputFramesConsumed();
            }
            f = m_stretcher->framesNeeded();
        }
        afterFirst = false;
        f = std::clamp(f, 0, m_stretcherMaxFrames);
        fireSyncSignals(buffer->readPosition(), length);

        // The fetched output goes to the queue before the planes are reused.
        queueStretched(fetched);
        const int64_t read = readSource(buffer, f, v);
        if (read < 0)
            return 0xFFFFFFFFu;
        const float* staging = m_sourceStaging.data();
        for (int k = 0; k < f; ++k) {
            for (int c = 0; c < 2; ++c) {
                const float x = staging[2 * k + c];
                inPlanes[c][k] = std::fabs(x) < 0.000001f ? 0.0f : x;
            }
        }
        if (first) {
            const int got = m_stretcher->processFirstBlock(inPlanes, f, outPlanes);
            m_stretcherInputPosition = m_stretcher->inputFramesConsumed();
            queueStretched(got);
            afterFirst = true;
        } else {
            m_stretcher->processData(inPlanes, f);
            m_pendingSteps = m_stretcher->processStepCount();
        }
        m_position->queuedFrames = m_position->queuedFrames + double(read);
        m_position->slipPosition = m_position->slipPosition + double(read);
        if (read == 0 && !first)
            break;
    }
    if (m_pendingSteps > 0) {
        const unsigned used = m_outputQueue.getUsed();
        const int k = used < bytes ? m_pendingSteps : m_pendingSteps / int(std::max(1u, used / bytes));
        for (int s = 0; s < k; ++s)
            m_stretcher->processStep();
        m_pendingSteps -= k;
    }

    const bool brakeConfigured = buffer->breakStopMs() > 0 && !m_pauseImmediate;
    double drained = 0.0;
    if (motor || (buffer->getBreaking(false) && !m_pauseImmediate) || m_position->queuedFrames <= 0.0) {
        updateRealPosition(buffer, motor, false);
    } else {
        fetchIntoQueue();
        while (m_position->queuedFrames > double(m_stretcherInputPosition)) {
            const int maxFrames = brakeConfigured ? m_stretcherMaxFrames : std::min(100, m_stretcherMaxFrames);
            const int tail = m_stretcher->flush(outPlanes, maxFrames);
            if (tail <= 0)
                break;
            queueStretched(tail);
            if (!brakeConfigured)
                break;
        }
        if (!brakeConfigured)
            buffer->cancelBreakingEffect(false);
        updateRealPosition(buffer, false, false);
        drained = m_position->queuedFrames - double(m_stretcherInputPosition);
        buffer->setPosition(int64_t(m_position->audiblePosition), false);
        m_position->scratchPosition = double(buffer->readPosition());
        resetStretcher();
    }

    const int count = int(std::min<unsigned>(bytes, m_outputQueue.getUsed()) / BassCircularBuffer::kFrameBytes);
    m_outputQueue.getBlock(out, unsigned(count) * BassCircularBuffer::kFrameBytes);
    unsigned result = unsigned(count) * BassCircularBuffer::kFrameBytes;
    if (!brakeConfigured && !motor) {
        for (int k = 0; k < count; ++k) {
            const float w = float(count - k) / float(count);
            out[k][0] *= w;
            out[k][1] *= w;
        }
        const double left = double(m_outputQueue.getUsed() / BassCircularBuffer::kFrameBytes);
        m_position->slipPosition = m_position->slipPosition - (drained + (left + count) / timeRatio());
        m_outputQueue.clear();
        std::memset(out + count, 0, size_t(n - count) * BassCircularBuffer::kFrameBytes);
        result = bytes;
    }
    for (int k = 0; m_fadeInCounter > 0 && k < count; ++k, --m_fadeInCounter) {
        const float w = float(m_fadeInCounter) / kFadeFrames;
        out[k][0] = m_fadeFrom[0] * w + out[k][0] * (1.0f - w);
        out[k][1] = m_fadeFrom[1] * w + out[k][1] * (1.0f - w);
    }

    beatEvents(dj::GetSeconds());

    if (m_slipCooldownActive && currentPosition() >= m_slipCooldownEnd) {
        const double slip = m_position->slipPosition;
        if (slip != m_position->scratchPosition && slip < double(length)) {
            m_position->scratchPosition = slip;
            buffer->setPosition(int64_t(slip), true);
        }
        m_slipCooldownActive = false;
    }
    if (count > 0) {
        m_lastOutputFrame[0] = out[count - 1][0];
        m_lastOutputFrame[1] = out[count - 1][1];
    }
    return result;
}

void Scratcher::beatEvents(double nowSeconds)
{
    double p1 = currentPosition();
    if (m_loop.active && p1 < double(m_loop.start))
        m_lastBeatCheckPosition = double(m_loop.start);
    if (m_lastBeatCheckPosition >= 0.0 && m_framesPerBeat > 0.0 && m_lastBeatCheckPosition <= p1) {
        std::unique_lock lock(m_beatLock, std::try_to_lock);
        if (lock.owns_lock()) {
            const auto beatOf = [this](double position) {
                if (m_firstBeatFrame < 0.0)
                    return -1.0;
                const double b = (position - m_firstBeatFrame) / m_framesPerBeat;
                return b < 0.0 ? -1.0 : b;
            };
            const double b0 = beatOf(m_lastBeatCheckPosition);
            const double b1 = beatOf(p1);
            const bool crossed = !(int64_t(b0) == int64_t(b1) && b0 != std::floor(b0));
            if (crossed && int64_t(b1) >= 0 && b1 >= 0.0) {
                const double delay = (std::floor(b1) - b0) * m_framesPerBeat / m_beatSampleRate;
                if (m_beatReceiver)
                    m_beatReceiver->receiveBeatFromTrack(int(b1), nowSeconds + delay);
                m_lastBeatTime = nowSeconds;
                m_quantizedOffsetPending = false;
            }
        }
    }
    m_lastBeatCheckPosition = p1;
    m_blockTime = nowSeconds;
}

void Scratcher::updateRealPosition(BassCircularBuffer* buffer, bool accelerating, bool skipLoopFix)
{
    m_position->realPositionPending = 0;
    const double queueFrames = double(m_outputQueue.getUsed() / BassCircularBuffer::kFrameBytes);
    const auto q = int64_t(m_position->queuedFrames - double(m_stretcherInputPosition) + queueFrames / timeRatio());
    const double average = buffer->convertStrechedDataToOriginalData(int(q), accelerating).second;
    double audible = m_position->scratchPosition - double(q) * average;
    m_position->audibleStamp = now();
    if (!skipLoopFix) {
        if (m_loop.active) {
            double end = double(m_loop.end);
            if (m_loop.type == LOOP_TYPE_HOT_CUE_LOOP) {
                if (audible >= double(m_loop.start) && audible < double(m_loop.end))
                    m_insideJumpLoop = true;
                if (!m_insideJumpLoop && m_jumpLoopEnd != m_jumpLoopStart)
                    end = double(m_jumpLoopEnd);
            }
            if (audible < double(m_loop.start)) {
                m_position->preWrapPosition = audible;
                m_position->preWrapStamp = now();
                audible = std::max(end - (double(m_loop.start) - audible), double(m_loop.start));
            }
        } else if (!m_insideJumpLoop && m_jumpLoopEnd != m_jumpLoopStart) {
            const double s = double(m_jumpLoopStart), e = double(m_jumpLoopEnd);
            if (audible >= s)
                m_insideJumpLoop = true;
            else
                audible = e - std::fmod(s - audible, e - s);
        }
    }
    m_position->audiblePosition = audible;
}

void Scratcher::saveSampleOutMix(BassCircularBuffer* buffer)
{
    if (m_sampleOutCapacity <= 0 || m_sampleOut.empty())
        return;
    // The unplayed part of the previous tail moves to the front of the new one.
    const int remaining = m_sampleOutRemaining;
    std::copy(
        m_sampleOut.begin() + (m_sampleOutCapacity - remaining) * 2, m_sampleOut.end(), m_sampleOutPrevious.begin());
    auto* tail = reinterpret_cast<float(*)[2]>(m_sampleOut.data());
    const int count = buffer->getLeftoverSamples(tail, m_sampleOutCapacity);
    for (int i = 0; i < count; ++i) {
        const float w = float(count - i) / float(count);
        tail[i][0] *= w;
        tail[i][1] *= w;
    }
    std::fill(m_sampleOut.begin() + count * 2, m_sampleOut.end(), 0.0f);
    for (int i = 0; i < remaining * 2; ++i)
        m_sampleOut[size_t(i)] += m_sampleOutPrevious[size_t(i)];
    m_sampleOutRemaining = m_sampleOutCapacity;
}

int Scratcher::mixInTheSampleOutMix(float (*frames)[2], int count)
{
    const int capacity = m_sampleOutCapacity;
    const int mix = std::min(m_sampleOutRemaining, count);
    for (int i = 0; i < mix; ++i) {
        const int r = m_sampleOutRemaining;
        const float w = 1.0f - float(r) / float(capacity);
        const size_t at = size_t(capacity - r) * 2;
        frames[i][0] = frames[i][0] * w + m_sampleOut[at];
        frames[i][1] = frames[i][1] * w + m_sampleOut[at + 1];
        --m_sampleOutRemaining;
    }
    return m_sampleOutRemaining;
}

} // namespace dj::audio
