/*
 * Keeps what effects have in common: a process-wide id, a name, two priorities, the deck commands
 * and the table of knob ranges. Name and deck commands each have their own lock and are handed out
 * by value, so a reader keeps a consistent copy while another thread replaces the original. The
 * knob ranges take no lock of their own.
 */
#include "audio/effects/zpeffects/IAudioEffect.h"

#include "core/ProfileProbe.h"

#include <QMutexLocker>
#include <atomic>

namespace dj::audio {
namespace {

// Atomic so that effects constructed on different threads still draw different ids; a copy may
// then replace its own through adoptEffectId.
std::atomic<int> g_nextEffectId {0};

} // namespace

void EffectKnobRanges::restore(double minimum, double maximum, double defaultValue)
{
    for (int k = 0; k < kKnobs; ++k) {
        min[k] = minimum;
        max[k] = maximum;
        def[k] = defaultValue;
    }
}

float EffectKnobRanges::minimum(int knob) const
{
    return knob >= 0 && knob < kKnobs ? float(min[knob]) : 100000.0f;
}

float EffectKnobRanges::maximum(int knob) const
{
    return knob >= 0 && knob < kKnobs ? float(max[knob]) : 100000.0f;
}

float EffectKnobRanges::defaultValue(int knob) const
{
    return knob >= 0 && knob < kKnobs ? float(def[knob]) : 0.0f;
}

// Rows and knobs outside the table are ignored: modify(1, 2, 8.0) sets knob 2's maximum to 8,
// while modify(3, 2, 8.0) changes nothing.
void EffectKnobRanges::modify(int row, int knob, double value)
{
    if (knob < 0 || knob >= kKnobs)
        return;
    switch (row) {
    case 0:
        min[knob] = value;
        break;
    case 1:
        max[knob] = value;
        break;
    case 2:
        def[knob] = value;
        break;
    default:
        break;
    }
}

QString EffectKnobRanges::name(int knob)
{
    return QStringLiteral("Param ") + QString::number(knob);
}

IAudioEffect::IAudioEffect(QObject* parent)
    : QObject(parent)
    , m_effectId(g_nextEffectId.fetch_add(1))
{ }

void IAudioEffect::SetPriorityLevel(priorityLevel_t level, int priority)
{
    // Another value would index past the two-element array.
    if (level == PriorityBeforeVolume || level == PriorityAfterVolume)
        m_priorities[level] = priority;
}

void IAudioEffect::SetName(const QString& name)
{
    QMutexLocker lock(&m_nameLock);
    m_name = name;
    m_profilerId = getProfilerIDFromString(name);
}

QString IAudioEffect::GetName() const
{
    QMutexLocker lock(&m_nameLock);
    return m_name;
}

QList<DeckEffectConfig> IAudioEffect::GetDeckCommands() const
{
    QMutexLocker lock(&m_commandLock);
    return m_deckCommands;
}

void IAudioEffect::SetDeckCommands(const QList<DeckEffectConfig>& commands)
{
    QMutexLocker lock(&m_commandLock);
    m_deckCommands = commands;
}

} // namespace dj::audio
