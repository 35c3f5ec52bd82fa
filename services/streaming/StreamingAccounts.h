#pragma once

// What the streaming clients read of the accounts page. The page (a settings page registered
// under the connect category) implements this plain interface beside its QObject base; the
// clients look it up at each request, so without the page nothing is sent. Getters the
// browser's SettingsConnectPageBase also declares keep its signatures, so one override in
// the page serves both.
namespace dj::streaming {

class SoundCloudProfile;
class TidalProfile;

class StreamingAccounts
{
public:
    virtual ~StreamingAccounts() = default;

    virtual bool isScConnected() const = 0;
    virtual bool isGoConnected() const = 0;
    virtual SoundCloudProfile* getSoundCloudProfile() const = 0;
    virtual bool isTidalConnected() const = 0;
    // The TIDAL record, or null (no account yet).
    virtual TidalProfile* getTidalProfile() const { return nullptr; }

    // The registered accounts page, or null.
    static StreamingAccounts* find();
};

} // namespace dj::streaming
