#pragma once

// A private X display for tests that need real windows: Xvfb (1920 × 1080, 24 bits) on a
// display number it picks itself, and grabs of its whole screen.
#include <QImage>
#include <QProcess>
#include <QString>

namespace quvara::test {

class XvfbDisplay {
public:
    XvfbDisplay() = default;
    XvfbDisplay(const XvfbDisplay&) = delete;
    XvfbDisplay& operator=(const XvfbDisplay&) = delete;
    // Ends the server.
    ~XvfbDisplay();

    // False, with the reason in log(), when the server did not come up within waitMs.
    bool start(int waitMs);
    // ":N" once started.
    QString display() const { return m_display; }
    QString log() const { return m_log; }
    QProcess& process() { return m_process; }
    // The screen as xwd grabs it, run in `environment` (which names this display); null when
    // the grab failed.
    QImage grab(const QProcessEnvironment& environment, int waitMs) const;
    // X's dump format (24-bit TrueColor); null for anything else.
    static QImage fromXwd(const QByteArray& bytes);

private:
    QProcess m_process;
    QString m_display;
    QString m_log;
};

} // namespace quvara::test
