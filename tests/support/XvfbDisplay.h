#pragma once

// A private X display for tests that need real windows: Xvfb (1920 × 1080, 24 bits) on a
// display number it picks itself, and grabs of its whole screen. With a window manager
// asked for (the argument, or QUVARA_TEST_WINDOW_MANAGER=openbox in the environment), the
// display runs openbox too, so stacking, focus and popups behave as on a desktop.
#include <QImage>
#include <QProcess>
#include <QString>

namespace quvara::test {

class XvfbDisplay {
public:
    XvfbDisplay() = default;
    XvfbDisplay(const XvfbDisplay&) = delete;
    XvfbDisplay& operator=(const XvfbDisplay&) = delete;
    // Ends the window manager and the server.
    ~XvfbDisplay();

    enum class Manager { FromEnvironment, None, Openbox };

    // False, with the reason in log(), when the server (or the window manager asked for) did
    // not come up within waitMs.
    bool start(int waitMs, Manager manager = Manager::FromEnvironment);
    // Whether openbox manages this display.
    bool managed() const { return m_manager.state() != QProcess::NotRunning; }
    // The manager QUVARA_TEST_WINDOW_MANAGER names ("openbox"); None when it names none.
    static Manager managerFromEnvironment();
    // ":N" once started.
    QString display() const { return m_display; }
    QString log() const { return m_log; }
    QProcess& process() { return m_process; }
    // The screen as xwd grabs it, run in `environment` (which names this display); null when
    // the grab failed. Given an X window id, that window's own pixels instead.
    QImage grab(const QProcessEnvironment& environment, int waitMs, const QString& window = QString()) const;
    // X's dump format (24-bit TrueColor); null for anything else.
    static QImage fromXwd(const QByteArray& bytes);

private:
    bool startManager(int waitMs);

    QProcess m_process;
    QProcess m_manager;
    QString m_display;
    QString m_log;
};

} // namespace quvara::test
