#include "audio/effects/zpeffects/IAudioEffect.h"

#include "core/ProfileProbe.h"

#include <QMutexLocker>

#include <atomic>

namespace dj::audio {
namespace {

std::atomic<int> g_nextEffectId{0};

}  // namespace

IAudioEffect::IAudioEffect(QObject* parent)
    : QObject(parent)
    , m_effectId(g_nextEffectId.fetch_add(1))
{
}

void IAudioEffect::SetPriorityLevel(priorityLevel_t level, int priority)
{
    if (level == PriorityBeforeVolume || level == PriorityAfterVolume)
        m_priorities[level] = priority;
}

void IAudioEffect::SetName(const QString& name)
{
    m_name = name;
    m_profilerId = getProfilerIDFromString(name);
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

}  // namespace dj::audio
