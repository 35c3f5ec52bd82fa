#pragma once

// The accounts page of the settings window as the library panel sees it: whether the
// streaming accounts are signed in, and their sign-in widgets, whose profile signals tell
// when that may have changed. The settings subsystem's page derives from this and registers
// under the connect category; until one does, nobody can sign in.
#include "core/SettingsWindowBase.h"

namespace dj {

class SettingsConnectPageBase : public SettingsPageBase
{
    Q_OBJECT

public:
    using SettingsPageBase::SettingsPageBase;

    // SoundCloud is signed in with the paid tier.
    virtual bool isGoConnected() const = 0;
    // The Tidal profile holds a session.
    virtual bool isTidalConnected() const = 0;
    // The sign-in widgets, or null. The SoundCloud widget signals ProfileUpdated() and the
    // Tidal widget profileUpdated() after each change of their profile.
    virtual QWidget* getSoundCloudWidget() const = 0;
    virtual QWidget* getTidalWidget() const = 0;
    // Stores the account settings.
    virtual void saveSettings() { }
};

} // namespace dj
