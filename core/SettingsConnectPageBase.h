#pragma once

// The accounts page of the settings window as the library panel sees it: whether the
// streaming accounts are signed in, and their sign-in objects, whose profile signals tell
// when that may have changed. The accounts page is a settings page (a QObject through that
// base) and implements this plain interface beside it; the library panel finds it with a
// dynamic_cast on the page registered under the connect category. Until one is registered,
// nobody can sign in.
class QObject;

namespace dj {

class SettingsConnectPageBase
{
public:
    virtual ~SettingsConnectPageBase() = default;

    // SoundCloud is signed in with the paid tier.
    virtual bool isGoConnected() const = 0;
    // The Tidal profile holds a session.
    virtual bool isTidalConnected() const = 0;
    // The sign-in objects, or null. The SoundCloud one signals ProfileUpdated() and the
    // Tidal one profileUpdated() after each change of their profile; they are connected
    // by name.
    virtual QObject* getSoundCloudWidget() const = 0;
    virtual QObject* getTidalWidget() const = 0;
    // Stores the account settings.
    virtual void saveSettings() { }
};

} // namespace dj
