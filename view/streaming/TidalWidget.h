#pragma once

// The TIDAL login window the accounts page hosts: opens the authorise page in the system
// browser, takes the redirect of the custom scheme (the loopback one reaches the sign-in
// module directly), shows the connected account with a Disconnect button and relays the
// sign-in's notices. GUI thread.
#include "services/streaming/TidalProfile.h"

#include <QPointer>
#include <QUrl>
#include <QWindow>

class QLabel;
class QPushButton;
class QWidget;
class SvgButton;

namespace dj::streaming {
class TidalManager;
} // namespace dj::streaming

namespace dj::view {

class TidalWidget : public QWindow
{
    Q_OBJECT

public:
    explicit TidalWidget(dj::streaming::TidalProfile* profile, QWindow* parent = nullptr);
    ~TidalWidget() override;

    // The widget that carries the form ("tidalConnect"); hosts add it to their layouts.
    QWidget* getWidget() const { return m_widget; }
    dj::streaming::TidalProfile* getCurrentProfile() const { return m_profile; }
    dj::streaming::TidalManager* manager() const { return m_manager; }
    void setCurrentProfile(dj::streaming::TidalProfile* profile);
    void receivedCallBackLogin(const QUrl& url);
    void trackLogin();
    void sendRequestForToken(const QString& refresh);
    void sendRequestForFeatures(const QString& token);

public slots:
    void authenticateToTidal();

signals:
    void profileUpdated();
    void loginCanceled();
    void disconnectButtonClicked();

private:
    void signInEnded();

    QWidget* m_widget;
    QWidget* m_afterLogin;
    SvgButton* m_logo;
    QLabel* m_username;
    QPushButton* m_disconnect;
    dj::streaming::TidalManager* m_manager;
    QPointer<dj::streaming::TidalProfile> m_profile;
};

} // namespace dj::view
