#pragma once

// A small group of helper threads one analysis pass spreads its kits over, fed through a
// ring of block slots. The pass fills a slot and publishes it; every lane runs its task on
// each published slot in order, at its own pace; a slot is filled again only once every
// lane is done with it. Lanes that fall behind a little never hold up the reader, and the
// reader waits only when the ring is full. One thread, the reader, calls acquire, publish
// and drain. The helpers run at the utility role and are
// stopped (dropping what they have not run) and joined when the group goes.

#include <QThread>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace dj::audio {

class PassLanes
{
public:
    using Task = std::function<void(int slot)>;
    // With wakeEvery above 1, lanes that caught up sleep until that many more slots are
    // published (or the reader waits for them): a reader faster than a lane's task then
    // wakes each lane once per few blocks instead of once per block.
    // With a lead task, a thread of its own runs it on each slot first, and the other lanes
    // see a slot only once the lead is done with it (work on the block that they all share):
    // the reader's slots wake the lead alone, the lead's batches the others.
    PassLanes(std::vector<Task> tasks, int slotCount, int wakeEvery = 1, Task lead = {});
    ~PassLanes();
    PassLanes(const PassLanes&) = delete;
    PassLanes& operator=(const PassLanes&) = delete;

    int size() const { return int(m_threads.size()); }
    // The slot to fill next, once every lane is done with what it held.
    int acquire();
    // The slot acquire gave is filled: the lanes may run on it.
    void publish();
    // Returns when every lane has run on every published slot.
    void drain();

private:
    void laneLoop(int lane);
    long long slowest() const;
    // Slots lane may run on: those the lead is done with, or every published one.
    long long ready(int lane) const { return m_hasLead && lane != 0 ? m_done[0] : m_produced; }

    std::vector<Task> m_tasks;
    const int m_slotCount;
    const int m_wakeEvery;
    const bool m_hasLead; // lane 0 is the lead
    std::vector<std::unique_ptr<QThread>> m_threads;
    std::mutex m_mutex;
    std::condition_variable m_published; // slots published: the lead's wait, or every lane's
    std::condition_variable m_led; // slots the lead is done with: the other lanes' wait
    std::condition_variable m_consumed;
    bool m_readerWaiting = false;
    long long m_produced = 0;
    std::vector<long long> m_done; // per lane, slots run
    bool m_quit = false;
};

} // namespace dj::audio
