#include "core/ProfileProbe.h"

#include <QHash>
#include <QMutex>
#include <array>
#include <atomic>
#include <chrono>

namespace {

struct ProbeSlot
{
    std::atomic<int64_t> total {0}; // nanoseconds
    std::atomic<int64_t> peak {0};
    std::atomic<int> active {0};
};

std::array<ProbeSlot, kProbeCount> g_slots;

QMutex g_namesLock;
QHash<QString, int> g_names;

int64_t nowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

bool validId(int id)
{
    return id >= 0 && id < kProbeCount;
}

} // namespace

// audio thread
ProfileProbe::ProfileProbe(int id)
    : m_id(validId(id) ? id : -1)
    , m_start(nowNs())
{
    if (m_id >= 0)
        g_slots[size_t(m_id)].active.fetch_add(1, std::memory_order_relaxed);
}

// audio thread
ProfileProbe::~ProfileProbe()
{
    if (m_id < 0)
        return;
    ProbeSlot& slot = g_slots[size_t(m_id)];
    const int64_t elapsed = nowNs() - m_start;
    const int64_t total = slot.total.fetch_add(elapsed, std::memory_order_relaxed) + elapsed;
    int64_t peak = slot.peak.load(std::memory_order_relaxed);
    while (total > peak && !slot.peak.compare_exchange_weak(peak, total, std::memory_order_relaxed)) { }
    slot.active.fetch_sub(1, std::memory_order_relaxed);
}

double ProfileProbe::total(int id)
{
    return validId(id) ? double(g_slots[size_t(id)].total.load()) / 1e9 : 0.0;
}

double ProfileProbe::peak(int id)
{
    return validId(id) ? double(g_slots[size_t(id)].peak.load()) / 1e9 : 0.0;
}

bool ProfileProbe::isActive(int id)
{
    return validId(id) && g_slots[size_t(id)].active.load() > 0;
}

void ProfileProbe::resetAll()
{
    for (ProbeSlot& slot : g_slots) {
        slot.total = 0;
        slot.peak = 0;
    }
}

int getProfilerIDFromString(const QString& name)
{
    QMutexLocker lock(&g_namesLock);
    const auto found = g_names.constFind(name);
    if (found != g_names.constEnd())
        return *found;
    const int id = kFirstDynamicProbeId + int(g_names.size());
    g_names.insert(name, id);
    return id;
}

SummaryProfileProbe& SummaryProfileProbe::instance()
{
    static SummaryProfileProbe probe;
    return probe;
}

// audio thread
void SummaryProfileProbe::setAvailableTime(double seconds)
{
    m_available.store(seconds, std::memory_order_relaxed);
}

// audio thread
void SummaryProfileProbe::generateSummary()
{
    int64_t spent = 0;
    // Most slots are idle: a plain read passes them by, and only the busy ones pay for the
    // locked exchange. Time added after the read lands in the next summary.
    for (ProbeSlot& slot : g_slots)
        if (slot.total.load(std::memory_order_relaxed) != 0)
            spent += slot.total.exchange(0, std::memory_order_relaxed);
    const double available = m_available.load(std::memory_order_relaxed);
    m_load.store(available > 0.0 ? float(double(spent) / 1e9 / available) : 0.0f, std::memory_order_relaxed);
}

float SummaryProfileProbe::load() const
{
    return m_load.load(std::memory_order_relaxed);
}
