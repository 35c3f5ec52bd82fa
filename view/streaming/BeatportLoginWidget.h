#pragma once

// The Beatport sign-in panel: opens the manager's authorise address in the system browser
// (nothing while the address is empty: not set up, or no session event yet), shows the
// account summary and "Disconnect" while signed in. The accounts page embeds one; the
// browser tree keeps one hidden to start a sign-in. GUI thread.
#include <QWidget>

class BeatportManager;
class QLabel;
class QPushButton;

class BeatportLoginWidget : public QWidget
{
    Q_OBJECT

public:
    BeatportLoginWidget(QWidget* parent, bool delayConnects);
    ~BeatportLoginWidget() override;

    void runDelayedConnects();
    virtual BeatportManager* activeInstance();
    void authenticate();
    // True when an address was opened.
    bool authenticateToBeatport();
    void showLoginUI();
    void showLogoutUI();
    bool isSignedInShown() const;
    QString connectionInfo() const;

public slots:
    void disconnectButtonClicked();
    void receiveConnected(bool connected, QString text);
    void receiveDisconnected();
    virtual void trackLogin(QString summary);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QWidget* m_afterLogin;
    QLabel* m_info;
    QPushButton* m_disconnect;
};
