/*
 * Carries a termination signal out of its handler into the event loop: onSignal writes a byte to
 * one socket, and a notifier on the other wakes readSignal, which calls onClose once. The socket
 * pair is shared by the process, so one instance at a time can be installed.
 */
#include "app/SessionSignals.h"

#include <QSocketNotifier>
#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

int g_pipe[2] = {-1, -1};
constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};

// Limited to write(), since few functions may be called inside a signal handler.
void onSignal(int signal)
{
    const char byte = char(signal);
    [[maybe_unused]] const ssize_t written = ::write(g_pipe[0], &byte, 1);
}

} // namespace

SessionSignals::SessionSignals(std::function<void()> onClose, QObject* parent)
    : QObject(parent)
    , m_onClose(std::move(onClose))
{
    if (g_pipe[0] >= 0 || ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, g_pipe) != 0)
        return;
    m_notifier = new QSocketNotifier(g_pipe[1], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &SessionSignals::readSignal);
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int signal : kSignals)
        ::sigaction(signal, &action, nullptr);
}

SessionSignals::~SessionSignals()
{
    if (!m_notifier)
        return;
    // The handlers go first, so none can write to a closed socket.
    for (int signal : kSignals)
        ::signal(signal, SIG_DFL);
    delete m_notifier;
    ::close(g_pipe[0]);
    ::close(g_pipe[1]);
    g_pipe[0] = g_pipe[1] = -1;
}

void SessionSignals::readSignal()
{
    char buffer[16];
    // Empties the non-blocking socket, or the notifier would keep firing.
    while (::read(g_pipe[1], buffer, sizeof buffer) > 0) { }
    if (m_fired)
        return;
    m_fired = true;
    if (m_onClose)
        m_onClose();
}
