#pragma once

// What the streaming windows call on the accounts page: start a sign-in (or, for SoundCloud,
// the Go+ purchase path) and fetch the login windows it hosts. A plain interface beside the
// page's QObject base, found with a dynamic_cast on the page registered under the connect
// category; the widget getters keep the signatures of SettingsConnectPageBase, so one
// override serves both.
class QObject;

namespace dj::view {

class StreamingAccountsView
{
public:
    virtual ~StreamingAccountsView() = default;

    // goPlus: the Go+ purchase rather than a plain sign-in.
    virtual void SoundCloudConnect(bool goPlus) = 0;
    virtual void connectTidal() = 0;
    virtual QObject* getSoundCloudWidget() const = 0;
    virtual QObject* getTidalWidget() const = 0;

    static StreamingAccountsView* find();
};

} // namespace dj::view
