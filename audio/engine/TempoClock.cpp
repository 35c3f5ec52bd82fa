#include "audio/engine/TempoClock.h"

#include "core/settings_manager.h"

#include <cmath>

namespace dj {

namespace {
constexpr double kDefaultBpm = 90.0;
constexpr const char* kMasterBpmKey = "master-bpm";

// Link's audio-side session capture may only run on one thread: the one that advances
// the clock. Every other thread reads the application-side state.
thread_local bool t_isClockAudioThread = false;
} // namespace

TempoClock::TempoClock(QObject* parent)
    : QObject(parent)
{
    m_link = std::make_unique<ableton::Link>(kDefaultBpm);
    m_linkHelper = std::make_unique<ableton::linkaudio::AbletonLinkHelper>(*m_link);
    m_linkHelper->setQuantum(4.0);

    bool ok = false;
    const float stored = settings_manager::instance()->get_property(SETTINGS_GENERAL, kMasterBpmKey).toFloat(&ok);
    retime(ok && stored > 0.0f ? double(stored) : kDefaultBpm);
    emit masterBPMChanged(float(m_bpm.load()));

    m_link->setTempoCallback([this](double tempo) { setBPM(tempo); });
    m_link->setNumPeersCallback([this](std::size_t count) { onLinkPeers(count); });
}

TempoClock::~TempoClock()
{
    settings_manager::instance()->set_property(SETTINGS_GENERAL, kMasterBpmKey, QString::number(m_bpm.load(), 'g', 6));
    m_linkHelper.reset();
    // Stops Link's threads, so no callback runs into a half-destroyed clock.
    m_link.reset();
}

int64_t TempoClock::samplesFor(int rate, double secondsPerBeat)
{
    return static_cast<int64_t>(std::trunc(double(rate) * secondsPerBeat + 0.5));
}

void TempoClock::retime(double bpm)
{
    const double phase = getBeatProgress();
    const double secondsPerBeat = 60.0 / bpm;
    const auto samplesPerBeat = static_cast<int32_t>(samplesFor(m_sampleRate.load(), secondsPerBeat));
    m_bpm.store(bpm);
    m_secondsPerBeat.store(secondsPerBeat);
    m_samplesPerBeat.store(samplesPerBeat);
    m_samplePosition.store(static_cast<uint64_t>(std::trunc(double(samplesPerBeat) * phase + 0.5)));
}

void TempoClock::setBPM(double bpm)
{
    if (!(bpm > 0.0))
        return;
    retime(bpm);
    if (auto* source = m_beatSource.load())
        source->setBPM(bpm);
    emit masterBPMChanged(float(m_bpm.load()));
}

double TempoClock::getBPM(bool own)
{
    if (own)
        return m_bpm.load();
    if (m_link->isEnabled()) {
        const auto state = t_isClockAudioThread ? m_link->captureAudioSessionState() : m_link->captureAppSessionState();
        return state.tempo();
    }
    if (auto* source = m_beatSource.load())
        return source->getBPM();
    return m_bpm.load();
}

double TempoClock::linkPhase(double quantum)
{
    const auto now = m_link->clock().micros();
    const auto state = t_isClockAudioThread ? m_link->captureAudioSessionState() : m_link->captureAppSessionState();
    return state.phaseAtTime(now, quantum);
}

double TempoClock::getBeatProgress()
{
    if (m_link->isEnabled())
        return linkPhase(1.0);
    if (auto* source = m_beatSource.load())
        return source->getBeatProgress();
    const int32_t perBeat = m_samplesPerBeat.load();
    if (perBeat < 1)
        return 0.0;
    return double(m_samplePosition.load() % uint64_t(perBeat)) / double(perBeat);
}

double TempoClock::getMeasureProgress()
{
    if (m_link->isEnabled())
        return linkPhase(4.0);
    if (auto* source = m_beatSource.load())
        return source->getMeasureProgress();
    const int32_t perBeat = m_samplesPerBeat.load();
    if (perBeat < 1)
        return -1.0;
    return double(m_samplePosition.load() % (4 * uint64_t(perBeat))) / double(perBeat);
}

void TempoClock::setBeatAtCurrentTime()
{
    m_samplePosition.store(0);
}

int TempoClock::getBeatSourceID()
{
    auto* source = m_beatSource.load();
    return source ? source->getSourceID() : -1;
}

void TempoClock::setBeatSource(IBeatProgressSource* source)
{
    const bool linkOn = m_link->isEnabled();
    IBeatProgressSource* old = m_beatSource.load();
    if (old) {
        disconnect(old, &IBeatProgressSource::BPMChanged, this, &TempoClock::receiveSourceBPMChanged);
        disconnect(old, &IBeatProgressSource::beatNow, this, &TempoClock::beatArrivedFromSource);
    }
    if (linkOn)
        source = nullptr;

    if (source) {
        m_beatSource.store(nullptr);
        const double bpm = source->getBPM();
        if (bpm > 0.0) {
            retime(bpm);
            emit masterBPMChanged(float(m_bpm.load()));
        }
        m_beatSource.store(source);
        connect(source, &IBeatProgressSource::BPMChanged, this, &TempoClock::receiveSourceBPMChanged);
        connect(source, &IBeatProgressSource::beatNow, this, &TempoClock::beatArrivedFromSource);
    } else {
        if (old) {
            const double phase = old->getBeatProgress();
            m_samplePosition.store(static_cast<uint64_t>(std::trunc(double(m_samplesPerBeat.load()) * phase + 0.5)));
        }
        m_beatSource.store(nullptr);
    }
    emit masterDeckChanged(m_beatSource.load());
}

void TempoClock::receiveSourceBPMChanged(int, double bpm)
{
    m_bpm.store(bpm);
    m_secondsPerBeat.store(60.0 / bpm);
    emit masterBPMChanged(float(bpm));
}

void TempoClock::beatArrivedFromSource()
{
    m_samplePosition.store(0);
}

void TempoClock::setSampleRate(int rate)
{
    m_linkHelper->setBufferSize(static_cast<std::size_t>(std::max(rate, 0)));
    m_linkHelper->setSampleRate(rate);
    m_sampleRate.store(rate);
    m_samplesPerBeat.store(static_cast<int32_t>(samplesFor(rate, m_secondsPerBeat.load())));
}

// audio thread
void TempoClock::incrementSamplePosition(int frames)
{
    t_isClockAudioThread = true;
    // The session is only captured while Link is on: the host-time filter fits a line
    // through its last 512 points on every call, too much for every block of a clock
    // nobody shares. It starts afresh when Link comes on, so stale points don't skew it.
    const bool linkOn = m_link->isEnabled();
    if (linkOn) {
        if (!m_linkWasOn)
            m_linkHelper->resetHostTime();
        const auto hostTime = m_linkHelper->hostTimeAtSample(double(m_samplePosition.load()));
        m_linkHelper->audioCallback(hostTime, static_cast<std::size_t>(std::max(frames, 0)));
    }
    m_linkWasOn = linkOn;
    if (m_running.load(std::memory_order_relaxed) || linkOn)
        m_samplePosition.fetch_add(static_cast<uint64_t>(std::max(frames, 0)));
    else
        // Parked one frame before beat 32, a measure boundary: the first beat after
        // playback starts is a downbeat.
        m_samplePosition.store(uint64_t(std::max<int64_t>(32 * int64_t(m_samplesPerBeat.load()) - 1, 0)));
}

bool TempoClock::getAbletonLinkState() const
{
    return m_link->isEnabled();
}

void TempoClock::setAbletonLinkState(bool on)
{
    m_link->enable(on);
}

std::size_t TempoClock::getAbletonLinkPeers() const
{
    return m_link->numPeers();
}

void TempoClock::setAbletonLinkBPM(double bpm)
{
    m_linkHelper->setTempo(bpm);
}

// Link's thread
void TempoClock::onLinkPeers(std::size_t count)
{
    if (count == 0)
        return;
    {
        std::lock_guard lock(m_callbackLock);
        if (m_numPeersCallback)
            m_numPeersCallback(count);
    }
    setBPM(m_link->captureAppSessionState().tempo());
}

} // namespace dj
