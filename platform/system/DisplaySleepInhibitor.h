#pragma once

// Keeps the display awake while the program runs: asks the desktop session's screen saver
// (org.freedesktop.ScreenSaver on the session bus) not to blank the screen, and lets it go
// again. Without a session bus or a screen-saver service it does nothing and says so only
// through isActive().

#include <QString>

#include <cstdint>

namespace quvara::platform {

class DisplaySleepInhibitor
{
public:
    // The session bus, or the bus at busAddress (tests run a private one).
    explicit DisplaySleepInhibitor(const QString& busAddress = {});
    ~DisplaySleepInhibitor();
    DisplaySleepInhibitor(const DisplaySleepInhibitor&) = delete;
    DisplaySleepInhibitor& operator=(const DisplaySleepInhibitor&) = delete;

    // Asks for the display to stay awake; true when the screen saver granted it. A second
    // call while held keeps the first grant.
    bool inhibit(const QString& application, const QString& reason);
    // Lets the display sleep again; nothing happens when nothing is held.
    void release();
    bool isActive() const { return m_active; }
    // Whether this build can reach a session bus at all.
    static bool supported();

private:
    QString m_busAddress;
    QString m_connectionName; // of a connection to busAddress, closed with the inhibitor
    bool m_active = false;
    uint32_t m_cookie = 0;
};

} // namespace quvara::platform
