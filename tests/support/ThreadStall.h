#pragma once

// Stalls one thread of this process where it stands, as a hung disk or a descheduled
// worker would: a signal sent to that thread alone runs a handler that sleeps until the
// stall is released. Threads are found by their kernel ids in /proc/self/task, so the code
// under test needs no hook. The handler gives up by itself after a safety limit, so a
// failing test cannot hang the suite.
#include <QDir>
#include <QFile>
#include <QString>

#include <atomic>
#include <csignal>
#include <ctime>
#include <sys/syscall.h>
#include <unistd.h>
#include <vector>

namespace quvara::test {

class ThreadStall
{
public:
    struct Thread
    {
        pid_t tid = 0;
        QString name;
    };

    // Every thread of this process with its kernel name (at most 15 characters).
    static std::vector<Thread> threads()
    {
        std::vector<Thread> out;
        const QDir tasks(QStringLiteral("/proc/self/task"));
        for (const QString& entry : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            QFile comm(tasks.filePath(entry + QStringLiteral("/comm")));
            QString name;
            if (comm.open(QIODevice::ReadOnly))
                name = QString::fromUtf8(comm.readAll()).trimmed();
            out.push_back({pid_t(entry.toInt()), name});
        }
        return out;
    }
    // The threads in `after` that were not in `before`.
    static std::vector<Thread> started(const std::vector<Thread>& before, const std::vector<Thread>& after)
    {
        std::vector<Thread> out;
        for (const Thread& t : after) {
            bool known = false;
            for (const Thread& b : before)
                known = known || b.tid == t.tid;
            if (!known)
                out.push_back(t);
        }
        return out;
    }

    // Stops `tid` until release() or the limit; answers once the thread sits in the stall.
    explicit ThreadStall(pid_t tid, int limitSeconds = 60)
    {
        struct sigaction action {};
        action.sa_handler = &ThreadStall::handler;
        action.sa_flags = SA_RESTART;
        sigemptyset(&action.sa_mask);
        sigaction(signalNumber(), &action, nullptr);
        limit().store(limitSeconds);
        entered().store(false);
        hold().store(true);
        m_ok = ::syscall(SYS_tgkill, ::getpid(), tid, signalNumber()) == 0;
        for (int i = 0; m_ok && !entered().load() && i < 5000; ++i)
            ::usleep(1000);
        m_ok = m_ok && entered().load();
    }
    ~ThreadStall()
    {
        release();
        // The handler stays installed: a late signal must never meet the default action.
    }
    ThreadStall(const ThreadStall&) = delete;
    ThreadStall& operator=(const ThreadStall&) = delete;

    bool ok() const { return m_ok; }
    void release() { hold().store(false); }

private:
    static int signalNumber() { return SIGRTMIN + 5; }
    static std::atomic<bool>& hold()
    {
        static std::atomic<bool> value {false};
        return value;
    }
    static std::atomic<bool>& entered()
    {
        static std::atomic<bool> value {false};
        return value;
    }
    static std::atomic<int>& limit()
    {
        static std::atomic<int> value {60};
        return value;
    }
    // Runs on the stalled thread: only async-signal-safe calls.
    static void handler(int)
    {
        timespec start {};
        ::clock_gettime(CLOCK_MONOTONIC, &start);
        entered().store(true);
        const timespec pause {0, 1000000};
        for (timespec now = start; hold().load() && now.tv_sec - start.tv_sec < limit().load();
             ::clock_gettime(CLOCK_MONOTONIC, &now))
            ::nanosleep(&pause, nullptr);
    }

    bool m_ok = false;
};

} // namespace quvara::test
