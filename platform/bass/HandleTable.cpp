#include "platform/bass/HandleTable.h"

#include <mutex>
#include <thread>

namespace quvara::bass {

namespace {
uint64_t generationOf(uint64_t state)
{
    return (state >> 32) & 0xffff;
}
}  // namespace

HandleTable::HandleTable() : m_slots(new Slot[kSlots])
{
    for (int i = 0; i < kSlots; ++i) {
        m_slots[i].state.store(1ull << 32);  // generation 1
        m_free.push_back(i);
    }
}

DWORD HandleTable::insert(Object* object)
{
    int index = 0;
    {
        std::lock_guard lock(m_freeMutex);
        if (m_free.empty())
            return 0;
        index = m_free.front();
        m_free.pop_front();
    }
    Slot& slot = m_slots[index];
    slot.object.store(object, std::memory_order_release);
    slot.kind.store(object->kind(), std::memory_order_release);
    const uint64_t s = slot.state.load();
    slot.state.store((s & ~kRefMask) | kLive, std::memory_order_release);
    const DWORD handle = DWORD(generationOf(s) << 16) | DWORD(index);
    object->setHandle(handle);
    return handle;
}

Object* HandleTable::kill(DWORD handle)
{
    const int index = int(handle & 0xffff);
    Slot& slot = m_slots[index];
    uint64_t s = slot.state.load();
    while (true) {
        if (!(s & kLive) || generationOf(s) != (handle >> 16))
            return nullptr;
        if (slot.state.compare_exchange_weak(s, s & ~kLive))
            return slot.object.load();
    }
}

bool HandleTable::referenced(DWORD handle) const
{
    return (m_slots[handle & 0xffff].state.load() & kRefMask) != 0;
}

void HandleTable::waitAndRelease(DWORD handle)
{
    const int index = int(handle & 0xffff);
    Slot& slot = m_slots[index];
    while (slot.state.load() & kRefMask)
        std::this_thread::yield();
    slot.object.store(nullptr);
    uint64_t gen = generationOf(slot.state.load()) + 1;
    if (gen > 0xffff)
        gen = 1;
    slot.state.store(gen << 32);
    std::lock_guard lock(m_freeMutex);
    m_free.push_back(index);
}

Object* HandleTable::acquireAny(DWORD handle)
{
    if (handle == 0)
        return nullptr;
    Slot& slot = m_slots[handle & 0xffff];
    uint64_t s = slot.state.load(std::memory_order_acquire);
    while (true) {
        if (!(s & kLive) || generationOf(s) != (handle >> 16))
            return nullptr;
        if (slot.state.compare_exchange_weak(s, s + 1, std::memory_order_acq_rel))
            return slot.object.load(std::memory_order_acquire);
    }
}

Object* HandleTable::acquire(DWORD handle, Kind kind)
{
    Object* o = acquireAny(handle);
    if (o && o->kind() != kind) {
        release(handle);
        return nullptr;
    }
    return o;
}

void HandleTable::release(DWORD handle)
{
    m_slots[handle & 0xffff].state.fetch_sub(1, std::memory_order_acq_rel);
}

}  // namespace quvara::bass
