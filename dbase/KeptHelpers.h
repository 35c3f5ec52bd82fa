#pragma once

// Helper threads kept for one thread's repeated side work, started once rather than once per
// piece of it: a save thread prepares each batch of rows on helpers, every few milliseconds
// while an import streams in, and starting eight threads a batch cost it more than a small
// batch's rows (and while a new stack is mapped, every thread of the process that faults a
// page in waits). Made on the thread whose work they help, so they inherit its scheduling;
// they wait for work on the object and have ended when it goes.
#include <QList>
#include <QMutex>
#include <QWaitCondition>
#include <cstddef>
#include <functional>
#include <memory>

class QThread;

namespace dj::dbase {

class KeptHelpers
{
public:
    // Serves the calling thread's work until it goes.
    KeptHelpers();
    ~KeptHelpers();
    KeptHelpers(const KeptHelpers&) = delete;
    KeptHelpers& operator=(const KeptHelpers&) = delete;

    // The calling thread's helpers while they are free for new work, else null.
    static KeptHelpers* available();
    // Most helpers one piece of work uses: one per processor, up to eight.
    static size_t mostHelpers();

    // Starts count helpers before the first work needs them: the thread that needs them then
    // does not wait for new threads (stacks and allocator arenas mapped while every other
    // thread faulting a page in holds the process's mapping lock; 10-20 ms seen on a busy
    // machine, an import's save thread waiting).
    void startAhead(size_t count);

    // Runs work once on each of count helpers (started when first needed); returns at once.
    void start(size_t count, std::function<void()> work);
    // Waits for the helpers that took the work; those that had not taken it yet never will.
    void finish();
    // The same without waiting: a helper still running the work finishes it on its own, holding
    // what the work holds, and joins the next work once done; the others take it at once.
    void release();

private:
    void serve();
    void startThreadsLocked(size_t count);

    QMutex m_mutex;
    QWaitCondition m_wake;
    QWaitCondition m_done;
    std::function<void()> m_work;
    size_t m_untaken = 0;
    size_t m_running = 0;
    bool m_busy = false;
    bool m_quit = false;
    QList<std::shared_ptr<QThread>> m_threads;
    KeptHelpers* m_previous = nullptr;
};

} // namespace dj::dbase
