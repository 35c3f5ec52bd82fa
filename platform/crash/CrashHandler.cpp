#include "platform/crash/CrashHandler.h"

#include "core/paths.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <csignal>
#include <cstring>
#include <execinfo.h>
#include <fcntl.h>
#include <unistd.h>

namespace quvara::crash {
namespace {

constexpr int kSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};
constexpr int kMaxFrames = 64;

// Everything the handler touches is prepared at install: it may only use
// async-signal-safe calls.
char g_path[4096];
alignas(16) char g_altStack[64 * 1024];

void writeText(int fd, const char* text)
{
    const ssize_t ignored = ::write(fd, text, std::strlen(text));
    (void)ignored;
}

void writeNumber(int fd, unsigned long long value, int base)
{
    char digits[32];
    int n = 0;
    do {
        digits[n++] = "0123456789abcdef"[value % unsigned(base)];
        value /= unsigned(base);
    } while (value && n < 32);
    char out[34];
    int o = 0;
    if (base == 16) {
        out[o++] = '0';
        out[o++] = 'x';
    }
    while (n)
        out[o++] = digits[--n];
    const ssize_t ignored = ::write(fd, out, size_t(o));
    (void)ignored;
}

const char* signalName(int sig)
{
    switch (sig) {
    case SIGSEGV:
        return "SIGSEGV";
    case SIGBUS:
        return "SIGBUS";
    case SIGILL:
        return "SIGILL";
    case SIGFPE:
        return "SIGFPE";
    case SIGABRT:
        return "SIGABRT";
    default:
        return "signal";
    }
}

void onFatalSignal(int sig, siginfo_t* info, void*)
{
    const int fd = ::open(g_path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd >= 0) {
        writeText(fd, "Quvara crash report\nsignal ");
        writeNumber(fd, unsigned(sig), 10);
        writeText(fd, " ");
        writeText(fd, signalName(sig));
        writeText(fd, "\naddress ");
        writeNumber(fd, reinterpret_cast<unsigned long long>(info ? info->si_addr : nullptr), 16);
        writeText(fd, "\npid ");
        writeNumber(fd, unsigned(::getpid()), 10);
        writeText(fd, "\nbacktrace:\n");
        void* frames[kMaxFrames];
        const int count = ::backtrace(frames, kMaxFrames);
        ::backtrace_symbols_fd(frames, count, fd);
        ::close(fd);
    }
    // The handler was reset on entry (SA_RESETHAND): re-raise for the default action.
    ::raise(sig);
}

} // namespace

bool install(const QString& folder)
{
    if (!QDir().mkpath(folder))
        return false;
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    const QByteArray path = QFile::encodeName(QStringLiteral("%1/crash-%2-%3.txt")
                                                  .arg(folder, QDateTime::currentDateTime().toString("yyyyMMdd-hhmmss"))
                                                  .arg(::getpid()));
    if (path.size() >= qsizetype(sizeof g_path))
        return false;
    std::memcpy(g_path, path.constData(), size_t(path.size()) + 1);

    // The first backtrace() loads the unwinder, which allocates: do it now, not in the handler.
    void* warmUp[1];
    ::backtrace(warmUp, 1);

    stack_t stack {};
    stack.ss_sp = g_altStack;
    stack.ss_size = sizeof g_altStack;
    ::sigaltstack(&stack, nullptr); // a stack overflow still gets its report

    struct sigaction action
    {
    };
    action.sa_sigaction = &onFatalSignal;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_RESETHAND;
    sigemptyset(&action.sa_mask);
    for (int sig : kSignals)
        ::sigaction(sig, &action, nullptr);
    return true;
}

QString reportPath()
{
    return QFile::decodeName(g_path);
}

} // namespace quvara::crash

void startBugsplat()
{
    quvara::crash::install(dj::get_user_directory() + "/Logs");
}
