#pragma once

// The TIDAL sign-in as the library browser starts it: asks the accounts page to connect
// and, once the sign-in is over, tells the browser to reload its TIDAL lists. Never shown
// itself. GUI thread.
#include <QMainWindow>
#include <QMessageBox>
#include <QPointer>

namespace dj::view {

class TidalWidget;

class TidalPopup : public QMainWindow
{
    Q_OBJECT

public:
    explicit TidalPopup(QWidget* parent = nullptr);

    // Shown instead of a sign-in while the service's endpoints or client id are not set.
    QMessageBox* notSetUpMessage() const { return m_notSetUp; }

public slots:
    void signIn();

signals:
    void refreshTidal();

private:
    // The update or cancel that answers a signIn only ends it; later ones ask for a reload.
    void signInStepped(bool connectedOnly);

    QPointer<TidalWidget> m_login;
    bool m_signInPending = false;
    QPointer<QMessageBox> m_notSetUp;
};

} // namespace dj::view
