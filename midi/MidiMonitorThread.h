#pragma once

#include <QThread>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>

namespace dj::midi {

// Polls the device-change test every 500 ms. After a change it stays disarmed until the
// runtime has re-enumerated (portmidiUpdated), so one change starts one re-enumeration.
class MidiMonitorThread : public QThread
{
    Q_OBJECT

public:
    // test: the runtime's Port_midi_needs_update; pollSeconds only shortens tests.
    explicit MidiMonitorThread(std::function<bool()> test, double pollSeconds = 0.5);
    ~MidiMonitorThread() override;

    void stop();
    void rearm() { m_armed.store(true); }
    bool isArmed() const { return m_armed.load(); }

signals:
    void midiChanged();

protected:
    void run() override;

private:
    void pause(double seconds);

    std::function<bool()> m_test;
    double m_pollSeconds;
    std::atomic<bool> m_stop {false};
    std::mutex m_stopLock;
    std::condition_variable m_stopped;
    std::atomic<bool> m_armed {true};
};

} // namespace dj::midi
