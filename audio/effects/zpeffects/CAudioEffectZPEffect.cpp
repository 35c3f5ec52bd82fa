#include "audio/effects/zpeffects/CAudioEffectZPEffect.h"

#include "audio/effects/EffectSettings.h"
#include "audio/effects/dsp/EngineHelpers.h"
#include "audio/effects/zpeffects/EffectRetirement.h"
#include "audio/effects/zpeffects/ZPFilterBase.h"
#include "core/ProfileProbe.h"
#include "platform/bass/bass.h"
#include "platform/bass/bass_ext.h"

#include <QDomDocument>
#include <QTimer>
#include <algorithm>
#include <cmath>

namespace dj::audio {
namespace {

constexpr int kMaxChannels = 2;

double programRate()
{
    return double(effectSampleRate());
}

int workLengthFor(double rate)
{
    return int(2.0 * std::max(rate, 44100.0)) / 10;
}

} // namespace

CAudioEffectZPEffect::CAudioEffectZPEffect(int priorityLevel0, int priorityLevel1, QObject* parent)
    : IAudioEffect(parent)
    , m_sampleRate(programRate())
    , m_workLength(workLengthFor(m_sampleRate))
{
    m_priorities[0] = priorityLevel0;
    m_priorities[1] = priorityLevel1;
    restoreDefaults();
    m_onStep = stepFor(m_sampleRate, m_onTime);
    m_offStep = stepFor(m_sampleRate, m_offTime);
}

CAudioEffectZPEffect::CAudioEffectZPEffect(CAudioEffectZPEffect& source, QObject* parent)
    : IAudioEffect(parent)
    , m_sampleRate(programRate())
    , m_workLength(workLengthFor(m_sampleRate))
{
    std::scoped_lock chain(source.m_chainLock);
    adoptEffectId(source.GetEffectId());
    m_hidden = source.m_hidden;
    m_alwaysEnabled = source.m_alwaysEnabled.load();
    m_onTime = source.m_onTime;
    m_offTime = source.m_offTime;
    m_onStep = stepFor(m_sampleRate, m_onTime);
    m_offStep = stepFor(m_sampleRate, m_offTime);
    for (int k = 0; k < kKnobs; ++k) {
        m_targets[k] = source.m_targets[k].load();
        m_values[k] = source.m_values[k];
        m_texts[k] = source.m_texts[k];
    }
    m_ranges = source.m_ranges;
    m_priorities[0] = source.m_priorities[0];
    m_priorities[1] = source.m_priorities[1];
    m_currentLevel = source.m_currentLevel;
    SetName(source.GetName());
    ZPFilterBase* previous = nullptr;
    for (ZPFilterBase* f : std::as_const(source.m_filters)) {
        ZPFilterBase* copy = ZPFilterBase::DuplicateFilterInstance(f);
        if (!copy)
            continue;
        if (previous)
            previous->setNextFilter(copy);
        m_filters.append(copy);
        previous = copy;
    }
    allocateWorkBuffer();
    m_isCopy = true;
    m_head = m_filters.isEmpty() ? nullptr : m_filters.first();

    connect(&source, &CAudioEffectZPEffect::notifyAddFilter, this, &CAudioEffectZPEffect::addFilter);
    connect(&source, &CAudioEffectZPEffect::notifyRemoveFilter, this, &CAudioEffectZPEffect::removeFilter);
    connect(&source, &CAudioEffectZPEffect::notifySwapFilters, this, &CAudioEffectZPEffect::swapFilters);
    connect(&source, &CAudioEffectZPEffect::notifySetAllwayEnabled, this, &CAudioEffectZPEffect::setAllwayEnabled);
    connect(&source, &CAudioEffectZPEffect::notifySetHidden, this, &CAudioEffectZPEffect::setHidden);
    connect(&source, &CAudioEffectZPEffect::notifySetPriority, this, &CAudioEffectZPEffect::setPriorityLevel);
    connect(
        &source, &CAudioEffectZPEffect::notifySetOnTransitionTime, this, &CAudioEffectZPEffect::setOnTransitionTime);
    connect(
        &source, &CAudioEffectZPEffect::notifySetOffTransitionTime, this, &CAudioEffectZPEffect::setOffTransitionTime);
    connect(
        &source, &CAudioEffectZPEffect::notifySetSmoothingEnabled, this, &CAudioEffectZPEffect::setSmoothingEnabled);
    connect(&source, &CAudioEffectZPEffect::notifySetSmoothFactor, this, &CAudioEffectZPEffect::setSmoothFactor);
    connect(&source, &CAudioEffectZPEffect::notifyTextParamChanged, this, &CAudioEffectZPEffect::setCurrentEffectText);

    m_mixLevel = 0.0f;
    m_smoothingEnabled = source.m_smoothingEnabled.load();
    m_smoothFactor = source.m_smoothFactor.load();
    m_smoothStep = source.m_smoothStep.load();
}

CAudioEffectZPEffect::~CAudioEffectZPEffect()
{
    if (m_dsp && m_channel) {
        if (!BASS_ChannelRemoveDSP(m_channel, m_dsp))
            PrintBassError(
                QStringLiteral("~CAudioEffectZPEffect"), QStringLiteral("zpeffects/caudioeffectzpeffect"), 0);
        m_dsp = 0;
    }
    {
        std::scoped_lock lock(m_effectLock);
        m_head = nullptr;
    }
    qDeleteAll(m_filters);
    m_filters.clear();
}

IAudioEffect* CAudioEffectZPEffect::Copy()
{
    return new CAudioEffectZPEffect(*this, nullptr);
}

double CAudioEffectZPEffect::stepFor(double rate, int ms)
{
    if (ms <= 0)
        return 1.0;
    return 1.0 / (std::max(rate, 44100.0) * ms / 1000.0);
}

void CAudioEffectZPEffect::allocateWorkBuffer()
{
    if (m_work.empty())
        m_work.assign(size_t(m_workLength), 0.0f);
}

void CAudioEffectZPEffect::SetChannel(unsigned int channel)
{
    allocateWorkBuffer();
    if (m_dsp) {
        if (!BASS_ChannelRemoveDSP(m_channel, m_dsp))
            PrintBassError(QStringLiteral("SetChannel"), QStringLiteral("zpeffects/caudioeffectzpeffect"), 350);
        m_dsp = 0;
    }
    m_channel = channel;
    m_bypassed = false;
    if (channel) {
        emit bypassChanged(false);
        m_dsp = BASS_ChannelSetDSP(channel, &CAudioEffectZPEffect::ZPDSPProc, this, m_priorities[m_currentLevel]);
    }
    updateBypass();
}

bool CAudioEffectZPEffect::ActivateEffect(bool on)
{
    if (on) {
        for (ZPFilterBase* f : std::as_const(m_filters))
            f->Activate();
    }
    m_active = on;
    if (on)
        m_fadedOut.store(false);
    m_activeFlag.store(on);
    updateBypass();
    return true;
}

// An effect that is off and faded out leaves every sample as it is, so its channel skips it
// (a deck carries every effect of the list twice). Echo and reverb tails end with the fade
// as before: an effect whose wet share is 0 is not heard.
void CAudioEffectZPEffect::updateBypass()
{
    if (!m_dsp)
        return;
    const bool on = m_alwaysEnabled.load() || m_activeFlag.load();
    bool bypass = false;
    if (!on) {
        bypass = m_fadedOut.load();
        if (!bypass && !m_bypassCheckPending && m_bypassChecks < 20) {
            // The fade-out is still playing: look again once it should be over (the device
            // may be stopped, so a few times at most).
            m_bypassCheckPending = true;
            ++m_bypassChecks;
            QTimer::singleShot(std::max(m_offTime, 0) + 50, this, [this] {
                m_bypassCheckPending = false;
                updateBypass();
            });
        }
    } else {
        m_bypassChecks = 0;
    }
    if (bypass == m_bypassed)
        return;
    // Whatever brackets the effect (a unit's dry copy and wet mix) runs again before it does.
    if (!bypass)
        emit bypassChanged(false);
    if (BASS_FXSetBypass(m_dsp, bypass))
        m_bypassed = bypass;
    if (m_bypassed)
        emit bypassChanged(true);
}

QString CAudioEffectZPEffect::GetParamName(int knob)
{
    return EffectKnobRanges::name(knob);
}

float CAudioEffectZPEffect::GetParamMin(int knob)
{
    return m_ranges.minimum(knob);
}

float CAudioEffectZPEffect::GetParamMax(int knob)
{
    return m_ranges.maximum(knob);
}

float CAudioEffectZPEffect::GetParamDefault(int knob)
{
    return m_ranges.defaultValue(knob);
}

float CAudioEffectZPEffect::GetParamValue(int knob) const
{
    return knob >= 0 && knob < kKnobs ? float(m_targets[knob].load()) : 0.0f;
}

QString CAudioEffectZPEffect::GetFriendlyParamValue(int knob)
{
    if (knob < 0 || knob >= kKnobs)
        return QString();
    const EffectText t = m_texts[knob];
    if (t.filter < 0 || t.param < 0 || t.filter >= m_filters.size())
        return QString();
    return m_filters[t.filter]->GetParamInfo(t.param, int(m_targets[knob].load())).valueText;
}

void CAudioEffectZPEffect::ModifyParam(int knob, float value)
{
    if (knob >= 0 && knob < kKnobs)
        m_targets[knob].store(value);
}

void CAudioEffectZPEffect::ModifyDataValue(int row, int knob, float value)
{
    m_ranges.modify(row, knob, value);
}

void CAudioEffectZPEffect::restoreDefaults()
{
    m_ranges.restore(0.0, 1000.0, 0.0);
}

bool CAudioEffectZPEffect::SetSampleRate(int rate)
{
    m_sampleRate = programRate();
    m_onStep = stepFor(m_sampleRate, m_onTime);
    m_offStep = stepFor(m_sampleRate, m_offTime);
    for (ZPFilterBase* f : std::as_const(m_filters)) {
        if (!f->SetSampleRate(rate))
            return false;
    }
    return true;
}

void CAudioEffectZPEffect::setBeatSource(IBeatProgressSource* source)
{
    m_beatSource = source;
    for (ZPFilterBase* f : std::as_const(m_filters))
        f->setBeatSource(source);
}

EffectText CAudioEffectZPEffect::getEffectText(int knob) const
{
    return knob >= 0 && knob < kKnobs ? m_texts[knob] : EffectText {};
}

// ---- slots ------------------------------------------------------------------------------

void CAudioEffectZPEffect::relinkLocked()
{
    for (int i = 0; i < m_filters.size(); ++i)
        m_filters[i]->setNextFilter(i + 1 < m_filters.size() ? m_filters[i + 1] : nullptr);
    m_head = m_filters.isEmpty() ? nullptr : m_filters.first();
}

bool CAudioEffectZPEffect::addFilter(ZPFilterBase* filter)
{
    if (!filter)
        return false;
    std::scoped_lock chain(m_chainLock);
    if (m_isCopy) {
        filter = ZPFilterBase::DuplicateFilterInstance(filter);
        if (!filter)
            return false;
        filter->setBeatSource(m_beatSource);
    } else {
        // Panes are built when a tab first shows them, never while the list loads.
        emit notifyAddFilter(filter);
    }
    if (m_filters.contains(filter))
        return false;
    m_filters.append(filter);
    std::scoped_lock lock(m_effectLock);
    relinkLocked();
    return true;
}

bool CAudioEffectZPEffect::removeFilter(int index)
{
    std::scoped_lock chain(m_chainLock);
    if (!m_isCopy)
        emit notifyRemoveFilter(index);
    if (index < 0 || index >= m_filters.size())
        return false;
    ZPFilterBase* removed = m_filters.takeAt(index);
    {
        std::scoped_lock lock(m_effectLock);
        relinkLocked();
    }
    // The callback can no longer reach it; the decks' copies may still be copying it.
    if (m_isCopy)
        delete removed;
    else
        retireEffectObject(removed);
    return true;
}

bool CAudioEffectZPEffect::swapFilters(int a, int b)
{
    std::scoped_lock chain(m_chainLock);
    if (!m_isCopy)
        emit notifySwapFilters(a, b);
    if (a < 0 || b < 0 || a >= m_filters.size() || b >= m_filters.size())
        return false;
    m_filters.swapItemsAt(a, b);
    std::scoped_lock lock(m_effectLock);
    relinkLocked();
    return true;
}

void CAudioEffectZPEffect::setAllwayEnabled(bool on)
{
    if (!m_isCopy)
        emit notifySetAllwayEnabled(on);
    if (on)
        m_fadedOut.store(false);
    m_alwaysEnabled = on;
    updateBypass();
}

void CAudioEffectZPEffect::setHidden(bool on)
{
    if (!m_isCopy)
        emit notifySetHidden(on);
    m_hidden = on;
}

void CAudioEffectZPEffect::setPriorityLevel(int level)
{
    if (level != 0 && level != 1)
        return;
    if (!m_isCopy)
        emit notifySetPriority(level);
    if (level == m_currentLevel)
        return;
    m_currentLevel = level;
    if (!m_channel)
        return;
    if (m_dsp)
        BASS_FXSetPriority(m_dsp, m_priorities[level]);
    else {
        m_bypassed = false;
        emit bypassChanged(false);
        m_dsp = BASS_ChannelSetDSP(m_channel, &CAudioEffectZPEffect::ZPDSPProc, this, m_priorities[level]);
        updateBypass();
    }
}

void CAudioEffectZPEffect::setOnTransitionTime(int ms)
{
    if (!m_isCopy)
        emit notifySetOnTransitionTime(ms);
    m_onTime = ms;
    m_onStep = stepFor(m_sampleRate, ms);
}

void CAudioEffectZPEffect::setOffTransitionTime(int ms)
{
    if (!m_isCopy)
        emit notifySetOffTransitionTime(ms);
    m_offTime = ms;
    m_offStep = stepFor(m_sampleRate, ms);
}

void CAudioEffectZPEffect::setSmoothingEnabled(bool on)
{
    if (!m_isCopy)
        emit notifySetSmoothingEnabled(on);
    m_smoothingEnabled = on;
}

void CAudioEffectZPEffect::setSmoothFactor(float factor)
{
    if (!m_isCopy)
        emit notifySetSmoothFactor(factor);
    // Taken at the decimal value it was written as, so 100 steps of 0.01 make a full 1.
    const double exact = QString::number(factor, 'g', 7).toDouble();
    m_smoothFactor = exact;
    m_smoothStep = exact > 0.0 ? exact : 0.01;
}

void CAudioEffectZPEffect::setCurrentEffectText(int knob, const EffectText& text)
{
    if (!m_isCopy)
        emit notifyTextParamChanged(knob, text);
    if (knob >= 0 && knob < kKnobs)
        m_texts[knob] = text;
}

// ---- audio --------------------------------------------------------------------------------

// audio thread
void CAudioEffectZPEffect::ZPDSPProc(unsigned int, unsigned int, void* buffer, unsigned int length, void* user)
{
    if (user && buffer)
        static_cast<CAudioEffectZPEffect*>(user)->processBlock(static_cast<float*>(buffer), length);
}

// audio thread
void CAudioEffectZPEffect::runChain(float* work, int frames, bool pending)
{
    float* ptrs[kMaxChannels] = {work, work + frames};
    const double step = m_smoothStep.load(std::memory_order_relaxed);
    if (!pending) {
        m_head->Process(ptrs, ptrs, frames);
        return;
    }
    if (!m_smoothingEnabled.load(std::memory_order_relaxed)) {
        for (int k = 0; k < kKnobs; ++k) {
            const double target = m_targets[k].load(std::memory_order_relaxed);
            if (target != m_values[k]) {
                m_values[k] = target;
                m_head->SetEffectParam(k, float(target));
            }
        }
        m_head->Process(ptrs, ptrs, frames);
        return;
    }
    // One smoothing step per frame while any knob is a whole step away from its target.
    int done = 0;
    while (done < frames) {
        bool moved = false;
        for (int k = 0; k < kKnobs; ++k) {
            const double target = m_targets[k].load(std::memory_order_relaxed);
            if (std::fabs(target - m_values[k]) >= step) {
                m_values[k] += target > m_values[k] ? step : -step;
                m_head->SetEffectParam(k, float(m_values[k]));
                moved = true;
            } else if (m_values[k] != target) {
                m_values[k] = target;
                m_head->SetEffectParam(k, float(target));
            }
        }
        if (!moved)
            break;
        float* one[kMaxChannels] = {ptrs[0] + done, ptrs[1] + done};
        m_head->Process(one, one, 1);
        ++done;
    }
    if (done < frames) {
        float* rest[kMaxChannels] = {ptrs[0] + done, ptrs[1] + done};
        m_head->Process(rest, rest, frames - done);
    }
}

// audio thread
void CAudioEffectZPEffect::processBlock(float* buffer, unsigned int bytes)
{
    m_processedBlocks.fetch_add(1, std::memory_order_relaxed);
    const bool on = m_alwaysEnabled.load(std::memory_order_relaxed) || m_activeFlag.load(std::memory_order_relaxed);
    if (!on && m_mixLevel <= 0.0) {
        m_fadedOut.store(true, std::memory_order_relaxed);
        return;
    }
    m_fadedOut.store(false, std::memory_order_relaxed);
    ProfileProbe probe(EffectDSPProc);
    ProfileProbe effectProbe(m_profilerId);
    // An editor relinking the chain holds the lock only briefly; this block then passes dry.
    std::unique_lock lock(m_effectLock, std::try_to_lock);
    if (!lock.owns_lock() || !m_head || m_work.empty())
        return;

    const int channels = std::clamp(m_head->channelCount(), 1, kMaxChannels);
    const unsigned int frameBytes = 4u * unsigned(channels);
    const double step = m_smoothStep.load(std::memory_order_relaxed);
    bool pending = false;
    for (int k = 0; k < kKnobs; ++k) {
        if (std::fabs(m_targets[k].load(std::memory_order_relaxed) - m_values[k]) >= step)
            pending = true;
    }
    const bool perFrame = pending && m_smoothingEnabled.load(std::memory_order_relaxed);
    const unsigned int request = perFrame ? frameBytes : bytes;
    const unsigned int workBytes = unsigned(m_workLength) * 4u / frameBytes * frameBytes;
    const double onStep = m_onStep.load(std::memory_order_relaxed);
    const double offStep = m_offStep.load(std::memory_order_relaxed);

    unsigned int offset = 0;
    while (offset + frameBytes <= bytes) {
        if (!on && m_mixLevel <= 0.0)
            break; // faded out earlier in this call: the rest stays dry
        const unsigned int chunk = std::min({request, workBytes, bytes - offset});
        const int frames = int(chunk / frameBytes);
        if (frames <= 0)
            break;
        float* io = buffer + offset / 4;
        float* work = m_work.data();
        if (channels == 2) {
            float* left = work;
            float* right = work + frames;
            for (int i = 0; i < frames; ++i) {
                left[i] = io[2 * i];
                right[i] = io[2 * i + 1];
            }
        } else {
            for (int i = 0; i < frames; ++i) {
                for (int c = 0; c < channels; ++c)
                    work[c * frames + i] = io[i * channels + c];
            }
        }
        runChain(work, frames, pending);
        if (on && m_mixLevel >= 1.0) {
            if (channels == 2) {
                const float* left = work;
                const float* right = work + frames;
                for (int i = 0; i < frames; ++i) {
                    io[2 * i] = left[i];
                    io[2 * i + 1] = right[i];
                }
            } else {
                for (int i = 0; i < frames; ++i) {
                    for (int c = 0; c < channels; ++c)
                        io[i * channels + c] = work[c * frames + i];
                }
            }
        } else {
            for (int i = 0; i < frames; ++i) {
                // Snapped at the ends so a full fade lasts exactly 1 / step frames.
                double mix = m_mixLevel + (on ? onStep : -offStep);
                mix = mix > 1.0 - 1e-9 ? 1.0 : (mix < 1e-9 ? 0.0 : mix);
                m_mixLevel = mix;
                const float wet = float(mix);
                for (int c = 0; c < channels; ++c) {
                    float& s = io[i * channels + c];
                    s = (1.0f - wet) * s + wet * work[c * frames + i];
                }
            }
            if (!on && m_mixLevel <= 0.0)
                m_head->effectWasTurnedOff();
        }
        offset += unsigned(frames) * frameBytes;
    }
    m_fadedOut.store(!on && m_mixLevel <= 0.0, std::memory_order_relaxed);
}

// ---- configuration ---------------------------------------------------------------------------

QString CAudioEffectZPEffect::effectTextToString(const EffectText& text)
{
    return QString::number(text.filter) + QLatin1Char(';') + QString::number(text.param);
}

EffectText CAudioEffectZPEffect::effectTextFromString(const QString& text)
{
    const QStringList parts = text.split(QLatin1Char(';'));
    if (parts.size() != 2)
        return {};
    return {parts[0].toInt(nullptr, 10), parts[1].toInt(nullptr, 10)};
}

QDomElement CAudioEffectZPEffect::SaveConfig(QDomElement& parent)
{
    QDomDocument doc = parent.ownerDocument();
    QDomElement e = doc.createElement(QStringLiteral("effect"));
    e.setAttribute(QStringLiteral("name"), GetName());
    e.setAttribute(QStringLiteral("priority"), m_currentLevel);
    e.setAttribute(QStringLiteral("always"), m_alwaysEnabled ? 1 : 0);
    e.setAttribute(QStringLiteral("hidden"), m_hidden ? 1 : 0);
    e.setAttribute(QStringLiteral("on-transition-time"), m_onTime);
    e.setAttribute(QStringLiteral("off-transition-time"), m_offTime);
    for (int k = 0; k < kKnobs; ++k) {
        if (m_texts[k].filter >= 0 && m_texts[k].param >= 0)
            e.setAttribute(QStringLiteral("effect-param-text%1").arg(k + 1), effectTextToString(m_texts[k]));
    }
    if (m_smoothingEnabled)
        e.setAttribute(QStringLiteral("smooth-factor"), float(m_smoothFactor.load()));
    for (ZPFilterBase* f : std::as_const(m_filters)) {
        QDomElement fe = doc.createElement(QStringLiteral("filter"));
        fe.setAttribute(QStringLiteral("name"), f->GetFilterName());
        f->SaveConfig(fe);
        e.appendChild(fe);
    }
    return e;
}

void CAudioEffectZPEffect::LoadConfig(const QDomElement& element, bool settingsPanes)
{
    if (!m_filters.isEmpty())
        return;
    m_settingsPanes = settingsPanes;
    SetName(element.attribute(QStringLiteral("name")));
    bool ok = false;
    const uint level = element.attribute(QStringLiteral("priority")).toUInt(&ok, 10);
    if (ok && level <= 1)
        m_currentLevel = int(level);
    const uint always = element.attribute(QStringLiteral("always")).toUInt(&ok, 10);
    if (ok) {
        m_alwaysEnabled = always != 0;
        updateBypass();
    }
    const uint hidden = element.attribute(QStringLiteral("hidden")).toUInt(&ok, 10);
    if (ok)
        m_hidden = hidden != 0;
    const uint onTime = element.attribute(QStringLiteral("on-transition-time")).toUInt(&ok, 10);
    if (ok)
        setOnTransitionTime(int(std::min(onTime, 3600000u)));
    const uint offTime = element.attribute(QStringLiteral("off-transition-time")).toUInt(&ok, 10);
    if (ok)
        setOffTransitionTime(int(std::min(offTime, 3600000u)));
    for (int k = 0; k < kKnobs; ++k) {
        const QString text = element.attribute(QStringLiteral("effect-param-text%1").arg(k + 1));
        if (!text.isEmpty())
            m_texts[k] = effectTextFromString(text);
    }
    const float factor = element.attribute(QStringLiteral("smooth-factor")).toFloat(&ok);
    if (ok && std::isfinite(factor)) {
        m_smoothingEnabled = true;
        const double exact = QString::number(factor, 'g', 7).toDouble();
        m_smoothFactor = exact;
        m_smoothStep = exact > 0.0 ? exact : 0.01;
    } else {
        m_smoothingEnabled = false;
        m_smoothFactor = 0.0;
        m_smoothStep = 0.01;
    }
    for (QDomNode n = element.firstChild(); !n.isNull(); n = n.nextSibling()) {
        const QDomElement child = n.toElement();
        if (child.isNull())
            continue;
        ZPFilterBase* filter
            = ZPFilterBase::CreateFilterInstance(child.attribute(QStringLiteral("name")), float(effectSampleRate()), 2);
        if (!filter)
            continue;
        filter->LoadConfig(child);
        filter->setBeatSource(m_beatSource);
        addFilter(filter);
    }
}

} // namespace dj::audio
