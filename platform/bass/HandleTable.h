#pragma once

#include "platform/bass/bass.h"

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>

namespace quvara::bass {

enum class Kind : uint8_t { Stream, Record, Dsp, Fx, Sync, Encoder };

class Object
{
public:
    explicit Object(Kind kind) : m_kind(kind) {}
    virtual ~Object() = default;
    Kind kind() const { return m_kind; }
    DWORD handle() const { return m_handle; }
    void setHandle(DWORD handle) { m_handle = handle; }

private:
    Kind m_kind;
    DWORD m_handle = 0;
};

// Fixed slot table. A handle is generation << 16 | slot, so it is never 0 and a stale
// handle fails once its slot is reused. Lookups are lock-free and hold a reference that
// the freeing side waits out, so an audio-thread call (PutData, attributes) never takes
// the control mutex and never sees a deleted object.
class HandleTable
{
public:
    static constexpr int kSlots = 65536;

    HandleTable();

    // Control threads.
    DWORD insert(Object* object);
    // Marks the handle dead: no new lookups succeed. Returns the object, or null.
    Object* kill(DWORD handle);
    // Waits until no lookup holds the slot, then recycles it. Call without the control mutex.
    void waitAndRelease(DWORD handle);
    bool referenced(DWORD handle) const;

    // Any thread. Returns the object with a reference held, or null.
    Object* acquire(DWORD handle, Kind kind);
    Object* acquireAny(DWORD handle);
    void release(DWORD handle);

    // For enumeration under the control mutex (Free of a device).
    template<class F> void forEachLive(F&& f)
    {
        for (int i = 0; i < kSlots; ++i) {
            const uint64_t s = m_slots[i].state.load(std::memory_order_acquire);
            if (s & kLive) {
                Object* o = m_slots[i].object.load(std::memory_order_acquire);
                if (o)
                    f(o);
            }
        }
    }

private:
    static constexpr uint64_t kLive = 1ull << 48;
    static constexpr uint64_t kRefMask = 0xffffffffull;
    struct Slot
    {
        std::atomic<uint64_t> state{0};  // refs | generation << 32 | live
        std::atomic<Object*> object{nullptr};
        std::atomic<Kind> kind{Kind::Stream};
    };
    std::unique_ptr<Slot[]> m_slots;
    std::mutex m_freeMutex;
    std::deque<int> m_free;  // FIFO, so a slot is reused as late as possible
};

// RAII reference from HandleTable::acquire.
template<class T> class Ref
{
public:
    Ref(HandleTable& table, DWORD handle, T* object) : m_table(&table), m_handle(handle), m_object(object) {}
    Ref(Ref&& other) noexcept : m_table(other.m_table), m_handle(other.m_handle), m_object(other.m_object)
    {
        other.m_object = nullptr;
    }
    Ref(const Ref&) = delete;
    Ref& operator=(const Ref&) = delete;
    ~Ref()
    {
        if (m_object)
            m_table->release(m_handle);
    }
    T* get() const { return m_object; }
    T* operator->() const { return m_object; }
    explicit operator bool() const { return m_object != nullptr; }

private:
    HandleTable* m_table;
    DWORD m_handle;
    T* m_object;
};

}  // namespace quvara::bass
