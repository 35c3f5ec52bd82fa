#pragma once

#include "platform/bass/Channel.h"
#include "platform/bass/HandleTable.h"

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace quvara::bass {

class Device;
class InputDevice;

void setLastError(int code);
int lastError();

// Returns FALSE after setting the thread's error; for one-line failures.
inline BOOL fail(int code)
{
    setLastError(code);
    return FALSE;
}

struct Config
{
    std::atomic<DWORD> buffer{500};
    std::atomic<DWORD> updatePeriod{10};
    std::atomic<DWORD> gvolSample{10000};
    std::atomic<DWORD> gvolStream{10000};
    std::atomic<DWORD> devicePeriod{0};
};

// The process-wide state behind the C functions.
class Engine
{
public:
    static Engine& instance();
    // At the process's exit: the capture threads still running end before the devices they
    // read go (a program that exits without freeing its inputs, as on a lost display).
    ~Engine();

    std::mutex control;  // create/free/publish; audio threads never take it
    HandleTable handles;
    Config config;

    // Devices are enumerated once; their numbers stay stable for the process.
    std::vector<std::unique_ptr<Device>>& outputs();
    std::vector<std::unique_ptr<InputDevice>>& inputs();
    Device* output(int index);
    InputDevice* input(int index);
    int currentDevice() const;  // this thread's, else the last initialised
    void setCurrentDevice(int device);
    int currentRecordDevice() const;
    void setCurrentRecordDevice(int device);
    std::atomic<int> lastInitDevice{-1};
    std::atomic<int> lastRecordDevice{-1};

    template<class T = Channel> Ref<T> channel(DWORD handle)
    {
        auto* o = static_cast<Channel*>(handles.acquireAny(handle));
        if (o && (o->kind() != Kind::Stream && o->kind() != Kind::Record)) {
            handles.release(handle);
            o = nullptr;
        }
        T* t = o ? dynamic_cast<T*>(o) : nullptr;
        if (o && !t)
            handles.release(handle);
        return Ref<T>(handles, handle, t);
    }

    // Registers a new channel under the control mutex; deletes it and returns 0 when the
    // table is full.
    DWORD add(Object* object);

    // Frees a channel with everything attached. Waits for blocks that use it, except on
    // the thread rendering them. Takes the control mutex itself.
    bool freeChannel(DWORD handle);
    // Removes one DSP/FX/encoder tap node from its channel (control mutex not held).
    bool removeNode(DWORD channel, DWORD node, Kind kind);
    // Adds a node to a channel's chain (control mutex held by the caller).
    void insertNode(Channel* channel, class DspNode* node);
    // Frees everything created on `device`, then closes it.
    void freeDevice(int device);

private:
    Engine();
    void enumerate();
    std::once_flag m_enumerated;
    std::vector<std::unique_ptr<Device>> m_outputs;
    std::vector<std::unique_ptr<InputDevice>> m_inputs;
    struct Grave
    {
        Channel* channel;
        std::chrono::steady_clock::time_point since;
    };
    std::vector<Grave> m_graveyard;  // freed from inside a block that may still use them
};

}  // namespace quvara::bass
