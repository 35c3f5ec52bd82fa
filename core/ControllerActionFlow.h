#pragma once

// Controller actions on their way to the engine. Each action a controller's input thread
// posts waits in the engine thread's event queue until the engine handles it; when the
// engine or the input threads are held up (a loaded machine holds a thread back for tens of
// milliseconds), a flood of four controllers would pile up there without limit. While an
// engine that acknowledges is connected, an input thread reads its port only for the room
// left in one window shared by all controllers; the rest waits in the port's own buffer.
#include <atomic>

namespace dj {

class ControllerActionFlow
{
public:
    // About 6 ms of four controllers flooding at 10,000 messages a second each.
    static constexpr int kWindow = 256;

    // An engine that acknowledges every action is connected: counting starts afresh.
    void open();
    // Nothing acknowledges any more (the engine or the runtime went): reads are not held back.
    void close();
    bool isOpen() const { return m_open.load(std::memory_order_acquire); }

    // One action posted towards the engine, on whichever thread emits it.
    void posted();
    // The engine handled one, on its own thread.
    void handled();
    int inFlight() const { return m_inFlight.load(std::memory_order_relaxed); }

    // Room for up to `wanted` events to be read now: what the window leaves, counting what
    // other readers hold, or all of it while closed. Give it back with release once the
    // read's actions have been posted (they count as in flight from then on).
    int reserve(int wanted);
    void release(int reserved);

private:
    std::atomic<bool> m_open {false};
    std::atomic<int> m_inFlight {0};
    std::atomic<int> m_reserved {0};
};

ControllerActionFlow& controllerActionFlow();

} // namespace dj
