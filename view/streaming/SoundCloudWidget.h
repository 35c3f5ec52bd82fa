#pragma once

// The SoundCloud login window the accounts page hosts: opens the authorise page (or, for an
// account without Go+ that asked for it once already in this run, the Go+ purchase page) in
// the system browser, takes the redirect of the custom scheme (the loopback one reaches the
// sign-in module directly), shows the connected account with a Disconnect button and relays
// the sign-in's notices. GUI thread.
#include "services/streaming/SoundCloudProfile.h"

#include <QPointer>
#include <QUrl>
#include <QWindow>

class QLabel;
class QPushButton;
class QWidget;
class SvgButton;

namespace dj::streaming {
class SoundCloudManager;
} // namespace dj::streaming

namespace dj::view {

class SoundCloudWidget : public QWindow
{
    Q_OBJECT

public:
    explicit SoundCloudWidget(dj::streaming::SoundCloudProfile* profile, QWindow* parent = nullptr);
    ~SoundCloudWidget() override;

    // The widget that carries the form ("connect_SoundCloud"); hosts add it to their layouts.
    QWidget* getWidget() const { return m_widget; }
    dj::streaming::SoundCloudProfile* getCurrentProfile() const { return m_profile; }
    dj::streaming::SoundCloudManager* manager() const { return m_manager; }
    // goPlus: the Go+ purchase was asked for.
    void SetCurrentProfile(dj::streaming::SoundCloudProfile* profile, bool goPlus);
    // False when it opened the purchase page instead of the sign-in.
    bool AuthenticateToSoundCloud(bool goPlus);
    void ReceivedCallBackLogin(const QUrl& url);
    void trackLogin();

signals:
    void ProfileUpdated();
    void loginCanceled();
    void disconnectButtonClicked();

private:
    QWidget* m_widget;
    QWidget* m_afterLogin;
    SvgButton* m_logo;
    QLabel* m_username;
    QLabel* m_avatar;
    QPushButton* m_disconnect;
    dj::streaming::SoundCloudManager* m_manager;
    QPointer<dj::streaming::SoundCloudProfile> m_profile;
};

} // namespace dj::view
