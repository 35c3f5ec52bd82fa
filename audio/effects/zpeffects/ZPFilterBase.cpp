#include "audio/effects/zpeffects/ZPFilterBase.h"

#include "audio/effects/zpeffects/MFilterDynamics.h"
#include "audio/effects/zpeffects/MFilterGater.h"
#include "audio/effects/zpeffects/MFilterNoise.h"
#include "audio/effects/zpeffects/ZPFilterAGC.h"
#include "audio/effects/zpeffects/ZPFilterBitCrush.h"
#include "audio/effects/zpeffects/ZPFilterChorusFlanger.h"
#include "audio/effects/zpeffects/ZPFilterDelay.h"
#include "audio/effects/zpeffects/ZPFilterDynamics.h"
#include "audio/effects/zpeffects/ZPFilterLoopRoll.h"
#include "audio/effects/zpeffects/ZPFilterPhaser.h"
#include "audio/effects/zpeffects/ZPFilterPramEQ.h"
#include "audio/effects/zpeffects/ZPFilterResonance.h"
#include "audio/effects/zpeffects/ZPFilterReverb.h"
#include "audio/effects/zpeffects/ZPFilterWahWah.h"
#include "core/ValueHelpers.h"

#include <QCoreApplication>
#include <QDomDocument>
#include <QHash>
#include <QMetaType>
#include <QThread>
#include <QVector>
#include <algorithm>
#include <bit>
#include <chrono>
#include <cmath>
#include <limits>
#include <memory>
#include <pthread.h>
#include <thread>

namespace dj::audio {

const ZPFilterTypeRow kZPFilterTypeTable[18] = {
    {ZPFilterType_BitCrush, "BitCrush"},
    {ZPFilterType_ChorusFlanger, "ChorusFlanger"},
    {ZPFilterType_Delay, "Delay"},
    {ZPFilterType_Dynamics, "Dynamics"},
    {ZPFilterType_ParamEQ, "ParamEQ"},
    {ZPFilterType_Phaser, "Phaser"},
    {ZPFilterType_ResonanceLowPass, "Resonance Low Pass"},
    {ZPFilterType_ResonanceHighPass, "Resonance High Pass"},
    {ZPFilterType_ReverbHighQuality, "Reverb High Quality"},
    {ZPFilterType_ReverbQuality, "Reverb Quality"},
    {ZPFilterType_ReverbFast, "Reverb Fast"},
    {ZPFilterType_ReverbFastest, "Reverb Fastest"},
    {ZPFilterType_AGC, "AGC"},
    {ZPFilterType_WahWah, "WahWah"},
    {ZPFilterType_LoopRoll, "LoopRoll"},
    {ZPFilterType_Gater, "Gater"},
    {ZPFilterType_Noise, "Noise"},
    {ZPFilterType_MDynamics, "Compressor/Limiter (by Morvellan)"},
};

namespace {

QHash<int, ZPFilterBase::SettingsPaneMaker>& paneMakers()
{
    static QHash<int, ZPFilterBase::SettingsPaneMaker> makers;
    return makers;
}

std::uintptr_t threadTag()
{
    return std::uintptr_t(pthread_self());
}

std::int64_t steadyNanos()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// A filter whose processing thread has not taken a block for this long (an effect switched
// off, a deck stopped) is edited in place again.
constexpr std::int64_t kIdleNanos = 250'000'000;

} // namespace

ZPFilterBase::ZPFilterBase()
{
    qRegisterMetaType<QList<QPointF>>("QVector<QPointF>");
    qRegisterMetaType<FilterPaneEdit>();
    // An effect's added filter reaches the decks' copies queued, as a pointer kept alive
    // until they have copied it (EffectRetirement).
    qRegisterMetaType<ZPFilterBase*>();
}

ZPFilterBase::~ZPFilterBase()
{
    // The tab widget may have deleted the pane already.
    if (QWidget* pane = m_pane.data()) {
        if (pane->thread() == QThread::currentThread())
            delete pane;
        else
            pane->deleteLater();
    }
}

void ZPFilterBase::registerSettingsPaneMaker(ZPFilterBaseType_enum type, SettingsPaneMaker maker)
{
    if (maker)
        paneMakers().insert(int(type), std::move(maker));
    else
        paneMakers().remove(int(type));
}

bool ZPFilterBase::hasSettingsPaneMaker(ZPFilterBaseType_enum type)
{
    return paneMakers().contains(int(type));
}

void ZPFilterBase::initRanges(
    const ZPFilter_minmax_struct* defaults, const ZPFilterParamDescription* descriptions, int count)
{
    m_defaultRows = defaults;
    m_descriptions = descriptions;
    m_ranges.assign(defaults, defaults + count);
    m_curves = QList<QList<QPointF>>(count);
    // Nothing processes the filter yet: every slot starts with the defaults.
    for (KnobSettings& slot : m_knobSlots) {
        slot.ranges = m_ranges;
        slot.curves = QList<QList<QPointF>>(count);
    }
}

// ---- sound state handover ----------------------------------------------------------------

bool ZPFilterBase::processedElsewhere() const
{
    const std::uintptr_t thread = m_soundThread.load(std::memory_order_acquire);
    if (thread == 0 || thread == threadTag())
        return false;
    const unsigned blocks = m_soundBlocks.load(std::memory_order_relaxed);
    const std::int64_t now = steadyNanos();
    if (m_seenBlocks.exchange(blocks, std::memory_order_relaxed) != blocks) {
        m_seenAt.store(now, std::memory_order_relaxed);
        return true;
    }
    return now - m_seenAt.load(std::memory_order_relaxed) < kIdleNanos;
}

bool ZPFilterBase::takeSound(int as)
{
    int expected = kSoundFree;
    if (!m_soundOwner.compare_exchange_strong(expected, as, std::memory_order_acquire, std::memory_order_relaxed))
        return false;
    m_soundHolder.store(threadTag(), std::memory_order_relaxed);
    return true;
}

void ZPFilterBase::leaveSound()
{
    m_soundHolder.store(0, std::memory_order_relaxed);
    m_soundOwner.store(kSoundFree, std::memory_order_release);
}

void ZPFilterBase::catchUpLocked()
{
    if (m_middleSlot.load(std::memory_order_relaxed) & kFreshSlot)
        m_frontSlot = m_middleSlot.exchange(m_frontSlot, std::memory_order_acq_rel) & 3u;
    unsigned head = m_taskHead.load(std::memory_order_relaxed);
    const unsigned tail = m_taskTail.load(std::memory_order_acquire);
    for (; head != tail; ++head) {
        SoundTask& task = m_soundTasks[head % kSoundTasks];
        task.run(task);
    }
    m_taskHead.store(head, std::memory_order_release);
}

// audio thread
bool ZPFilterBase::enterSound()
{
    const std::uintptr_t me = threadTag();
    if (m_soundThread.load(std::memory_order_relaxed) != me)
        m_soundThread.store(me, std::memory_order_release);
    m_soundBlocks.store(m_soundBlocks.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
    if (!takeSound(kSoundInBlock))
        return false;
    catchUpLocked();
    return true;
}

ZPFilterBase::SoundAccess ZPFilterBase::editorAccess()
{
    if (m_soundHolder.load(std::memory_order_relaxed) == threadTag())
        return kHeldHere;
    for (;;) {
        if (processedElsewhere())
            return kHandOver;
        if (takeSound(kSoundInPlace)) {
            catchUpLocked();
            return kInPlace;
        }
        // Another editor has it in place, or a thread has just started processing the filter.
        std::this_thread::yield();
    }
}

ZPFilterBase::SoundTask* ZPFilterBase::reserveSoundTaskLocked()
{
    for (;;) {
        const unsigned tail = m_taskTail.load(std::memory_order_relaxed);
        if (tail - m_taskHead.load(std::memory_order_acquire) < kSoundTasks)
            return &m_soundTasks[tail % kSoundTasks];
        // Full: wait for the processing thread's next block, or take over from a thread that
        // stopped processing the filter.
        if (!processedElsewhere() && takeSound(kSoundInPlace)) {
            catchUpLocked();
            return nullptr;
        }
        std::this_thread::yield();
    }
}

void ZPFilterBase::settleSound() const
{
    auto* self = const_cast<ZPFilterBase*>(this);
    for (;;) {
        if (m_taskHead.load(std::memory_order_acquire) == m_taskTail.load(std::memory_order_acquire))
            return;
        if (m_soundHolder.load(std::memory_order_relaxed) == threadTag())
            return; // caught up when it took the state
        if (!processedElsewhere() && self->takeSound(kSoundInPlace)) {
            self->catchUpLocked();
            self->leaveSound();
            return;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
}

void ZPFilterBase::publishKnobSettingsLocked()
{
    // Filled in place, so that neither side shares (and later copies) the other's lists.
    KnobSettings& back = m_knobSlots[m_backSlot];
    back.ranges = m_ranges;
    back.curves.resize(m_curves.size());
    for (qsizetype p = 0; p < m_curves.size(); ++p)
        back.curves[p] = m_curves[p];
    for (int k = 0; k < kMaxKnobs; ++k) {
        std::uint32_t bits = 0;
        for (int param : m_paramMap.value(k + 1)) {
            if (param >= 1 && param <= 32)
                bits |= 1u << (param - 1);
        }
        back.knobParams[k] = bits;
    }
    m_backSlot = m_middleSlot.exchange(m_backSlot | kFreshSlot, std::memory_order_acq_rel) & 3u;
}

void ZPFilterBase::copyFrom(ZPFilterBase& source)
{
    m_isCopy = true;
    m_sampleRate = source.m_sampleRate;
    m_channels = source.m_channels;
    {
        std::scoped_lock lock(source.m_filterLock);
        m_ranges = source.m_ranges;
        m_curves = source.m_curves;
    }
    {
        std::scoped_lock lock(m_filterLock);
        publishKnobSettingsLocked();
    }
    // Every setting travels through the filter element, as a save and a load.
    QDomDocument doc;
    QDomElement element = doc.createElement(QStringLiteral("filter"));
    source.SaveConfig(element);
    LoadConfig(element);
}

float ZPFilterBase::defaultMin(int param) const
{
    return m_defaultRows && param >= 0 && param < paramCount() ? m_defaultRows[param].min : 0.0f;
}

float ZPFilterBase::defaultMax(int param) const
{
    return m_defaultRows && param >= 0 && param < paramCount() ? m_defaultRows[param].max : 0.0f;
}

const ZPFilterParamDescription* ZPFilterBase::description(int param) const
{
    return m_descriptions && param >= 0 && param < paramCount() ? &m_descriptions[param] : nullptr;
}

QString ZPFilterBase::paramElementName(int param) const
{
    return QStringLiteral("param%1").arg(param + 1);
}

int ZPFilterBase::SetParam(int param, float value)
{
    return soundEdit([this, param, value] {
        const int code = setParamLocked(param, value);
        setLastResult(code);
        return code;
    });
}

QWidget* ZPFilterBase::GetSettingsUi(QWidget* parent)
{
    if (m_isCopy)
        return nullptr;
    if (QWidget* pane = settingsPane())
        return pane;
    const auto it = paneMakers().constFind(int(GetFilterType()));
    if (it == paneMakers().constEnd() || !*it)
        return nullptr;
    m_pane = (*it)(*this, parent);
    return m_pane;
}

void ZPFilterBase::paneEdit(const FilterPaneEdit& edit)
{
    applyPaneEdit(edit);
    emit paneEdited(edit);
}

void ZPFilterBase::followEdit(const FilterPaneEdit& edit)
{
    applyPaneEdit(edit);
    emit paneEdited(edit);
}

void ZPFilterBase::applyPaneEdit(const FilterPaneEdit& edit)
{
    switch (edit.kind) {
    case FilterPaneEdit::Param:
        changeParam(edit.row, edit.value, edit.minimum, edit.maximum, edit.index, edit.points);
        break;
    case FilterPaneEdit::Mapping:
        receiveParamMappingChanged(edit.row, edit.index);
        break;
    case FilterPaneEdit::Enable:
        receiveEnableFilter(edit.flag);
        break;
    case FilterPaneEdit::Reset:
        receiveResetFilter(true);
        break;
    default:
        break;
    }
}

void ZPFilterBase::effectWasTurnedOff()
{
    if (ZPFilterBase* next = m_next)
        next->effectWasTurnedOff();
}

// ---- knob mapping ----------------------------------------------------------------------

float ZPFilterBase::computeValueFromUI(
    int knobPosition, float minimum, float, float maximum, bool round, const QList<QPointF>& curve)
{
    const float x = float(knobPosition) / float(kUiMax);
    const float y = float(dj::XToYUsingPoints(x, curve));
    float value = minimum + (maximum - minimum) * y;
    if (round)
        value = std::trunc(value + 0.5f);
    return value;
}

float ZPFilterBase::computeBpmFromUI(int knobPosition, float minimum, float, float maximum, bool round)
{
    const float x = float(knobPosition) / float(kUiMax);
    float value = minimum + (maximum - minimum) * x;
    if (round)
        value = std::trunc(value + 0.5f);
    return value;
}

int ZPFilterBase::applyKnobLocked(int param, int knobPosition)
{
    const KnobSettings& settings = soundSettings();
    if (param < 0 || size_t(param) >= settings.ranges.size() || param >= settings.curves.size())
        return 0;
    const ZPFilter_minmax_struct& row = settings.ranges[size_t(param)];
    const float value = computeValueFromUI(
        knobPosition, row.min, row.value, row.max, row.whole && knobRoundsWhole(), settings.curves[param]);
    if (value == GetParam(param))
        return 0;
    setLastResult(setParamLocked(param, value));
    const float span = row.max - row.min;
    return span != 0.0f ? int((GetParam(param) - row.min) / span * kUiMax) : 0;
}

int ZPFilterBase::setParamFromUI(int param, int knobPosition)
{
    return soundEdit([this, param, knobPosition] { return applyKnobLocked(param, knobPosition); });
}

int ZPFilterBase::paramToUI(int param)
{
    std::scoped_lock lock(m_filterLock);
    if (param < 0 || param >= paramCount())
        return 0;
    const ZPFilter_minmax_struct& row = m_ranges[size_t(param)];
    const float span = row.max - row.min;
    return span != 0.0f ? int((GetParam(param) - row.min) / span * kUiMax) : 0;
}

// audio thread
int ZPFilterBase::SetEffectParam(int knob, float value)
{
    int count = 0;
    if (knob >= 0 && knob < kMaxKnobs) {
        if (enterSound()) {
            for (std::uint32_t bits = soundSettings().knobParams[knob]; bits; bits &= bits - 1) {
                applyKnobLocked(std::countr_zero(bits), int(value));
                ++count;
            }
            leaveSound();
        } else {
            m_pendingKnob[knob].store(value, std::memory_order_relaxed);
            m_pendingMask.fetch_or(1u << knob, std::memory_order_release);
        }
    }
    if (m_next)
        count += m_next->SetEffectParam(knob, value);
    return count;
}

// audio thread
void ZPFilterBase::applyPendingKnobsLocked()
{
    unsigned mask = m_pendingMask.exchange(0, std::memory_order_acquire);
    for (int knob = 0; mask; ++knob, mask >>= 1) {
        if (!(mask & 1u))
            continue;
        const int position = int(m_pendingKnob[knob].load(std::memory_order_relaxed));
        for (std::uint32_t bits = soundSettings().knobParams[knob]; bits; bits &= bits - 1)
            applyKnobLocked(std::countr_zero(bits), position);
    }
}

// audio thread
int ZPFilterBase::processNext(float** in, float** out, int frames)
{
    if (m_next && lastResult() == 0)
        setLastResult(m_next->Process(in, out, frames));
    return lastResult();
}

void ZPFilterBase::updateParamMap(int knob, int param)
{
    std::scoped_lock lock(m_filterLock);
    for (int k = 1; k <= kMaxKnobs; ++k) {
        auto it = m_paramMap.find(k);
        if (it != m_paramMap.end())
            it->removeOne(param);
    }
    if (knob > 0 && !m_paramMap.value(knob).contains(param))
        m_paramMap[knob].append(param);
    publishKnobSettingsLocked();
}

QList<int> ZPFilterBase::getEffectMapingsForFilterParam(int param)
{
    std::scoped_lock lock(m_filterLock);
    QList<int> knobs;
    for (int k = 1; k <= kMaxKnobs; ++k) {
        if (m_paramMap.value(k).contains(param + 1))
            knobs.append(k);
    }
    return knobs;
}

QList<int> ZPFilterBase::getParamMapingsForFilter(int knob)
{
    std::scoped_lock lock(m_filterLock);
    return m_paramMap.value(knob + 1);
}

ZPFilter_minmax_struct ZPFilterBase::builtInRange(int param) const
{
    if (m_defaultRows && param >= 0 && param < paramCount())
        return m_defaultRows[param];
    return ZPFilter_minmax_struct {param, 0.0f, 0.0f, 0.0f, false};
}

ZPFilterParamDescription ZPFilterBase::paramDescription(int param) const
{
    if (const ZPFilterParamDescription* d = description(param))
        return *d;
    return ZPFilterParamDescription {param, Param_None, "", ""};
}

std::vector<ZPFilter_minmax_struct> ZPFilterBase::ranges()
{
    std::scoped_lock lock(m_filterLock);
    return m_ranges;
}

QList<QPointF> ZPFilterBase::curve(int param)
{
    std::scoped_lock lock(m_filterLock);
    return m_curves.value(param);
}

void ZPFilterBase::copyMinMaxRangeFrom(const ZPFilter_minmax_struct* rows, int count)
{
    std::scoped_lock lock(m_filterLock);
    m_ranges.assign(rows, rows + count);
    publishKnobSettingsLocked();
}

void ZPFilterBase::changeParam(int param, float value, float min, float max, int, const QList<QPointF>& points)
{
    SetParam(param, value);
    std::scoped_lock lock(m_filterLock);
    if (param < 0 || param >= paramCount())
        return;
    m_ranges[size_t(param)].min = min;
    m_ranges[size_t(param)].max = max;
    m_curves[param] = sanitizedCurve(points);
    publishKnobSettingsLocked();
}

void ZPFilterBase::receiveEnableFilter(bool enabled)
{
    if (GetBypass() == enabled)
        SetBypass(!enabled);
}

void ZPFilterBase::receiveResetFilter(bool)
{
    Reset();
}

void ZPFilterBase::receiveParamMappingChanged(int param, int index)
{
    updateParamMap(index, param + 1);
}

// ---- text forms ------------------------------------------------------------------------

QString ZPFilterBase::stringFromIntVector(const QList<int>& list)
{
    QStringList parts;
    for (int v : list)
        parts.append(QString::number(v));
    return parts.join(QLatin1Char(','));
}

QList<int> ZPFilterBase::intVectorFromString(const QString& text)
{
    QList<int> out;
    for (const QString& part : text.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        bool ok = false;
        const int v = part.toInt(&ok, 10);
        if (ok)
            out.append(v);
    }
    return out;
}

QString ZPFilterBase::stringFromQPointFVector(const QList<QPointF>& points)
{
    QStringList parts;
    for (const QPointF& p : points)
        parts.append(QString::number(p.x(), 'g', 6) + QLatin1Char('=') + QString::number(p.y(), 'g', 6));
    return parts.join(QLatin1Char(':'));
}

bool ZPFilterBase::pointFromString(const QString& part, QChar separator, QPointF& point)
{
    const QStringList xy = part.split(separator, Qt::SkipEmptyParts);
    if (xy.size() != 2)
        return false;
    bool okX = false, okY = false;
    const double x = xy[0].toDouble(&okX);
    const double y = xy[1].toDouble(&okY);
    if (!okX || !okY)
        return false;
    point = QPointF(x, y);
    return true;
}

QList<QPointF> ZPFilterBase::QPointFVectorFromString(const QString& text)
{
    QList<QPointF> out;
    QPointF p;
    for (const QString& part : text.split(QLatin1Char(':'), Qt::SkipEmptyParts)) {
        if (pointFromString(part, QLatin1Char('='), p))
            out.append(p);
    }
    return sanitizedCurve(out);
}

QList<QPointF> ZPFilterBase::sanitizedCurve(const QList<QPointF>& points)
{
    QList<QPointF> out;
    out.reserve(points.size());
    for (const QPointF& p : points) {
        if (std::isfinite(p.x()) && std::isfinite(p.y()))
            out.append(QPointF(std::clamp(p.x(), 0.0, 1.0), p.y()));
    }
    std::stable_sort(out.begin(), out.end(), [](const QPointF& a, const QPointF& b) { return a.x() < b.x(); });
    out.erase(std::unique(out.begin(), out.end(), [](const QPointF& a, const QPointF& b) { return a.x() == b.x(); }),
        out.end());
    return out;
}

// ---- parameter information ------------------------------------------------------------

QString ZPFilterBase::GetParamInfoString(Param_Type_Enum unit, float value)
{
    auto fill = [](const char* format, const QString& v) {
        return QCoreApplication::translate("EffectsString", format).arg(v);
    };
    switch (unit) {
    case Param_Number:
        return fill("%1", QString::number(value, 'f', 2));
    case Param_Percent:
        return fill("%1%", QString::number(int(value * 100.0f)));
    case Param_Hz:
        return fill("%1Hz", QString::number(int(value)));
    case Param_dB:
        return fill("%1dB", QString::number(value, 'f', 2));
    case Param_Seconds:
        return fill("%1 Sec", QString::number(value, 'f', 2));
    case Param_Milliseconds:
        return fill("%1 ms", QString::number(int(value)));
    case Param_Bits:
        return fill("%1 Bits", QString::number(int(value)));
    case Param_OnOff:
        return value != 0.0f ? QCoreApplication::translate("dj::audio::ZPFilterBase", "enabled")
                             : QCoreApplication::translate("dj::audio::ZPFilterBase", "disabled");
    case Param_None:
    case Param_Beats:
    default:
        return QString();
    }
}

ZPFilterParamInfo ZPFilterBase::GetParamInfo(int param, int knobPosition)
{
    ZPFilterParamInfo info;
    if (param < 0 || param >= paramCount())
        return info;
    float value;
    bool whole;
    {
        std::scoped_lock lock(m_filterLock);
        const ZPFilter_minmax_struct& row = m_ranges[size_t(param)];
        value = computeValueFromUI(knobPosition, row.min, row.value, row.max, false, m_curves[param]);
        whole = row.whole;
    }
    if (whole)
        value = std::trunc(value + 0.5f);
    if (const ZPFilterParamDescription* d = description(param)) {
        info.unit = d->unit;
        info.name = QString::fromLatin1(d->name);
        info.description = QCoreApplication::translate("EffectsString", d->description);
    }
    info.valueText = GetParamInfoString(info.unit, value);
    const float span = defaultMax(param) - defaultMin(param);
    info.percent = span != 0.0f ? (value - defaultMin(param)) / span * 100.0f : 0.0f;
    info.value = value;
    return info;
}

// ---- filter element ---------------------------------------------------------------------

void ZPFilterBase::saveParamElement(QDomElement& element, int param)
{
    QDomElement child = element.ownerDocument().createElement(paramElementName(param));
    child.setAttribute(QStringLiteral("value"), GetParam(param));
    const QList<int> knobs = getEffectMapingsForFilterParam(param);
    {
        std::scoped_lock lock(m_filterLock);
        const ZPFilter_minmax_struct& row = m_ranges[size_t(param)];
        child.setAttribute(QStringLiteral("min"), row.min);
        child.setAttribute(QStringLiteral("max"), row.max);
        if (m_curves[param].size() > 2)
            child.setAttribute(QStringLiteral("intermediate-points"), stringFromQPointFVector(m_curves[param]));
    }
    if (!knobs.isEmpty())
        child.setAttribute(QStringLiteral("mappings"), stringFromIntVector(knobs));
    element.appendChild(child);
}

QDomElement ZPFilterBase::loadParamShape(const QDomElement& element, int param)
{
    const QDomElement child = element.firstChildElement(paramElementName(param));
    bool ok = false;
    std::scoped_lock lock(m_filterLock);
    ZPFilter_minmax_struct& row = m_ranges[size_t(param)];
    const float min = child.attribute(QStringLiteral("min")).toFloat(&ok);
    row.min = ok && std::isfinite(min) ? min : defaultMin(param);
    const float max = child.attribute(QStringLiteral("max")).toFloat(&ok);
    row.max = ok && std::isfinite(max) ? max : defaultMax(param);
    m_curves[param] = QPointFVectorFromString(child.attribute(QStringLiteral("intermediate-points")));
    for (int knob : intVectorFromString(child.attribute(QStringLiteral("mappings"))))
        m_paramMap[knob].append(param + 1);
    publishKnobSettingsLocked();
    return child;
}

void ZPFilterBase::loadParamElement(const QDomElement& element, int param)
{
    const QDomElement child = loadParamShape(element, param);
    bool ok = false;
    const float value = child.attribute(QStringLiteral("value")).toFloat(&ok);
    if (ok && std::isfinite(value)) {
        std::scoped_lock lock(m_filterLock);
        m_ranges[size_t(param)].value = value;
        publishKnobSettingsLocked();
    }
    // A value that reads as NaN or infinity goes to the component, which refuses it and keeps
    // the old one; only a missing or unreadable value falls back to the default minimum.
    SetParam(param, ok ? value : defaultMin(param));
}

void ZPFilterBase::SaveConfig(QDomElement& element)
{
    element.setAttribute(QStringLiteral("enabled"), GetBypass() ? 0 : 1);
    saveAttributes(element);
    for (int p = 0; p < paramCount(); ++p) {
        if (paramSaved(p))
            saveParamElement(element, p);
    }
}

void ZPFilterBase::LoadConfig(const QDomElement& element)
{
    bool ok = false;
    const int enabled = element.attribute(QStringLiteral("enabled")).toInt(&ok);
    if (ok)
        SetBypass(enabled == 0);
    if (!loadAttributes(element))
        return;
    for (int p = 0; p < paramCount(); ++p) {
        if (paramLoaded(p, element))
            loadParamElement(element, p);
    }
}

// ---- factory -----------------------------------------------------------------------------

ZPFilterBase* ZPFilterBase::CreateFilterInstance(const QString& name, float sampleRate, int channels)
{
    // The last row (type 18) is created by number only.
    for (int row = 0; row < 17; ++row) {
        if (name == QLatin1String(kZPFilterTypeTable[row].name))
            return CreateFilterInstance(kZPFilterTypeTable[row].type, sampleRate, channels);
    }
    return nullptr;
}

ZPFilterBase* ZPFilterBase::CreateFilterInstance(ZPFilterBaseType_enum type, float sampleRate, int channels)
{
    switch (type) {
    case ZPFilterType_BitCrush:
        return new ZPFilterBitCrush(sampleRate, channels);
    case ZPFilterType_ChorusFlanger:
        return new ZPFilterChorusFlanger(sampleRate, channels);
    case ZPFilterType_Delay:
        return new ZPFilterDelay(sampleRate, channels);
    case ZPFilterType_Dynamics:
        return new ZPFilterDynamics(sampleRate, channels);
    case ZPFilterType_ParamEQ:
        return new ZPFilterPramEQ(sampleRate, channels);
    case ZPFilterType_Phaser:
        return new ZPFilterPhaser(sampleRate, channels);
    case ZPFilterType_ResonanceLowPass:
        return new ZPFilterResonance(sampleRate, channels, ZPFilterResonance::kLowPass);
    case ZPFilterType_ResonanceHighPass:
        return new ZPFilterResonance(sampleRate, channels, ZPFilterResonance::kHighPass);
    case ZPFilterType_ReverbHighQuality:
    case ZPFilterType_ReverbQuality:
    case ZPFilterType_ReverbFast:
    case ZPFilterType_ReverbFastest:
        return new ZPFilterReverb(sampleRate, channels, int(type) - int(ZPFilterType_ReverbHighQuality));
    case ZPFilterType_AGC:
        return new ZPFilterAGC(sampleRate, channels);
    case ZPFilterType_WahWah:
        return new ZPFilterWahWah(sampleRate, channels);
    case ZPFilterType_LoopRoll:
        return new ZPFilterLoopRoll(sampleRate, channels);
    case ZPFilterType_Gater:
        return new MFilterGater(sampleRate, channels);
    case ZPFilterType_Noise:
        return new MFilterNoise(sampleRate, channels);
    case ZPFilterType_MDynamics:
        return new MFilterDynamics(sampleRate, channels);
    default:
        return nullptr;
    }
}

ZPFilterBase* ZPFilterBase::DuplicateFilterInstance(ZPFilterBase* filter)
{
    if (!filter)
        return nullptr;
    // Connected before the copy is made, so an edit the source makes meanwhile is not lost:
    // deliveries are queued to the copy's thread and applied once the copy exists (an edit
    // the copy already took is applied twice, which sets the same state).
    auto* mailbox = new QObject();
    auto target = std::make_shared<QPointer<ZPFilterBase>>();
    connect(
        filter, &ZPFilterBase::paneEdited, mailbox,
        [target](const FilterPaneEdit& edit) {
            if (ZPFilterBase* copy = target->data())
                copy->followEdit(edit);
        },
        Qt::QueuedConnection);
    ZPFilterBase* copy = duplicateOf(filter);
    if (!copy) {
        delete mailbox;
        return nullptr;
    }
    *target = copy;
    mailbox->setParent(copy);
    return copy;
}

ZPFilterBase* ZPFilterBase::duplicateOf(ZPFilterBase* filter)
{
    if (!filter)
        return nullptr;
    switch (filter->GetFilterType()) {
    case ZPFilterType_BitCrush:
        return new ZPFilterBitCrush(static_cast<ZPFilterBitCrush&>(*filter));
    case ZPFilterType_ChorusFlanger:
        return new ZPFilterChorusFlanger(static_cast<ZPFilterChorusFlanger&>(*filter));
    case ZPFilterType_Delay:
        return new ZPFilterDelay(static_cast<ZPFilterDelay&>(*filter));
    case ZPFilterType_Dynamics:
        return new ZPFilterDynamics(static_cast<ZPFilterDynamics&>(*filter));
    case ZPFilterType_ParamEQ:
        return new ZPFilterPramEQ(static_cast<ZPFilterPramEQ&>(*filter));
    case ZPFilterType_Phaser:
        return new ZPFilterPhaser(static_cast<ZPFilterPhaser&>(*filter));
    case ZPFilterType_ResonanceLowPass:
    case ZPFilterType_ResonanceHighPass:
        return new ZPFilterResonance(static_cast<ZPFilterResonance&>(*filter));
    case ZPFilterType_ReverbHighQuality:
    case ZPFilterType_ReverbQuality:
    case ZPFilterType_ReverbFast:
    case ZPFilterType_ReverbFastest:
        return new ZPFilterReverb(static_cast<ZPFilterReverb&>(*filter));
    case ZPFilterType_AGC:
        return new ZPFilterAGC(static_cast<ZPFilterAGC&>(*filter));
    case ZPFilterType_WahWah:
        return new ZPFilterWahWah(static_cast<ZPFilterWahWah&>(*filter));
    case ZPFilterType_LoopRoll:
        return new ZPFilterLoopRoll(static_cast<ZPFilterLoopRoll&>(*filter));
    case ZPFilterType_Gater:
        return new MFilterGater(static_cast<MFilterGater&>(*filter));
    case ZPFilterType_Noise:
        return new MFilterNoise(static_cast<MFilterNoise&>(*filter));
    case ZPFilterType_MDynamics:
        return new MFilterDynamics(static_cast<MFilterDynamics&>(*filter));
    default:
        return nullptr;
    }
}

} // namespace dj::audio
