#pragma once

// The Mixcloud account widget the accounts page hosts: starts the sign-in in the desktop
// browser, takes the redirect, shows who is connected with the avatar, offers "Disconnect"
// and, after a failed profile request, "Refresh profile". GUI thread.
#include <QUrl>
#include <QWindow>

class QLabel;
class QPushButton;
class QWidget;
class SvgButton;

namespace dj::view {

class MixCloudLoginWidget : public QWindow
{
    Q_OBJECT

public:
    explicit MixCloudLoginWidget(QWindow* parent = nullptr);
    ~MixCloudLoginWidget() override;

    // The widget that holds the form; the host adds it to its own layout.
    QWidget* getWidget() const { return m_host; }

    // Connected view while a token is held, else the sign-in in the browser.
    void authenticate();
    // A redirect forwarded by the accounts page.
    void ReceivedCallBackLogin(const QUrl& url);
    void showLoginWindow();
    void showAfterLoginWindow();

public slots:
    void disconnectButtonClicked();
    void profileUpdated(const QString& error);
    void avatarLoaded(bool decoded);

private:
    QWidget* m_host;
    QPushButton* m_refresh;
    QWidget* m_afterLogin;
    SvgButton* m_logo;
    QLabel* m_username;
    QLabel* m_avatar;
    QPushButton* m_disconnect;
};

} // namespace dj::view
