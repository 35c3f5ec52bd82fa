#include "core/sched.h"

#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusReply>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace quvara::sched {
namespace {

// Low enough to stay below audio servers and the kernel's own threads.
constexpr int kRealtimePriority = 10;

std::atomic<DeviceLookup> g_byName {nullptr};
std::atomic<DeviceLookup> g_byUid {nullptr};

pid_t currentThreadId()
{
    return pid_t(::syscall(SYS_gettid));
}

bool tryRealtime()
{
    rlimit limit {};
    if (::getrlimit(RLIMIT_RTPRIO, &limit) != 0)
        return false;
    // root may exceed the soft limit; everyone else needs it to cover our priority.
    if (::geteuid() != 0 && limit.rlim_cur != RLIM_INFINITY && limit.rlim_cur < rlim_t(kRealtimePriority))
        return false;
    sched_param param {};
    param.sched_priority = kRealtimePriority;
    // Reset-on-fork keeps child processes of a real-time thread from inheriting it.
    return ::pthread_setschedparam(::pthread_self(), SCHED_FIFO | SCHED_RESET_ON_FORK, &param) == 0;
}

// Without the limits for SCHED_FIFO, desktop systems grant real-time through rtkit. It
// serves only processes that cap their real-time CPU time, so the cap is set first: a
// runaway real-time thread then gets SIGXCPU instead of freezing the machine.
bool tryRtkit()
{
    QDBusConnection bus = QDBusConnection::systemBus();
    if (!bus.isConnected())
        return false;
    rlimit limit {};
    if (::getrlimit(RLIMIT_RTTIME, &limit) != 0)
        return false;
    constexpr rlim_t kRealtimeCpuMicroseconds = 200000;
    if (limit.rlim_max == RLIM_INFINITY || limit.rlim_max > kRealtimeCpuMicroseconds) {
        limit.rlim_cur = limit.rlim_max = kRealtimeCpuMicroseconds;
        if (::setrlimit(RLIMIT_RTTIME, &limit) != 0)
            return false;
    }
    QDBusInterface rtkit(QStringLiteral("org.freedesktop.RealtimeKit1"),
        QStringLiteral("/org/freedesktop/RealtimeKit1"), QStringLiteral("org.freedesktop.RealtimeKit1"), bus);
    if (!rtkit.isValid())
        return false;
    const QDBusMessage reply
        = rtkit.call(QStringLiteral("MakeThreadRealtime"), quint64(currentThreadId()), quint32(kRealtimePriority));
    return reply.type() == QDBusMessage::ReplyMessage;
}

} // namespace

int niceValueForRole(int role)
{
    // QUVARA_BACKGROUND_NICE (0-19) replaces the offsets of the background roles: a machine
    // that only runs this program's workers (a test run, a batch analysis) need not hold them
    // back behind other programs.
    bool ok = false;
    const int value = qEnvironmentVariableIntValue("QUVARA_BACKGROUND_NICE", &ok);
    const int backgroundNice = ok && value >= 0 && value <= 19 ? value : -1;
    switch (role) {
    case ROLE_USER_INTERACTIVE:
    case ROLE_USER_INTERACTIVE_AUDIO:
    case ROLE_USER_INITIATED:
        return 0;
    case ROLE_UTILITY:
        return backgroundNice >= 0 ? backgroundNice : 10;
    default:
        return backgroundNice >= 0 ? backgroundNice : 5;
    }
}

void setThreadRole(int role)
{
    if (role == ROLE_USER_INTERACTIVE || role == ROLE_USER_INTERACTIVE_AUDIO) {
        if (tryRealtime() || tryRtkit())
            return;
    }
    // Also leaves a real-time class inherited from the starting thread.
    sched_param param {};
    ::pthread_setschedparam(::pthread_self(), role == ROLE_UTILITY && niceValueForRole(role) > 0 ? SCHED_BATCH : SCHED_OTHER, &param);
    // On Linux the nice value of PRIO_PROCESS with a thread id applies to that thread only.
    // Lowering it (a higher priority) needs a privilege; a refusal keeps the current value.
    // The value counts from the program's own (its main thread's): a program started with
    // nice keeps its workers below its window instead of level with it.
    errno = 0;
    const int base = ::getpriority(PRIO_PROCESS, id_t(::getpid()));
    const int offset = niceValueForRole(role);
    ::setpriority(PRIO_PROCESS, id_t(currentThreadId()), errno == 0 ? std::min(base + offset, 19) : offset);
}

void startThread(QThread* thread, QThread::Priority)
{
    if (!thread || thread->isRunning())
        return;
    thread->start(QThread::InheritPriority);
}

void setThreadPriority(QThread*, QThread::Priority)
{ }

void setAudioDeviceLookups(DeviceLookup byName, DeviceLookup byUid)
{
    g_byName = byName;
    g_byUid = byUid;
}

unsigned int findCoreAudioDeviceByName(const char* utf8Name)
{
    const DeviceLookup lookup = g_byName;
    return (utf8Name && *utf8Name && lookup) ? lookup(utf8Name) : 0;
}

unsigned int findCoreAudioDeviceByUid(const char* utf8Uid)
{
    const DeviceLookup lookup = g_byUid;
    return (utf8Uid && *utf8Uid && lookup) ? lookup(utf8Uid) : 0;
}

} // namespace quvara::sched
