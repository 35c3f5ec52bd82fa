#pragma once

// One sign-in of a native application (RFC 8252, PKCE of RFC 7636): a random state and an
// S256 code challenge go into the authorise URL; a redirect counts only while the sign-in is
// pending and only with the matching state, and exactly one code comes out, with its
// verifier. A loopback redirect URI gets an ephemeral port and a listener on 127.0.0.1 for
// as long as the sign-in is pending; a custom-scheme redirect comes in through
// handleRedirect. The sign-in ends with its code, an "error" redirect, cancel or 10 minutes.
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QUrl>
#include <QUrlQuery>
#include <functional>

class QTcpServer;
class QTcpSocket;

namespace dj::auth {

class NativeAppAuthorization : public QObject
{
    Q_OBJECT

public:
    static constexpr int kPendingMs = 10 * 60 * 1000;
    static constexpr int kMaxRequestBytes = 8192;
    static constexpr int kRequestMs = 5000;

    explicit NativeAppAuthorization(QObject* parent = nullptr);
    ~NativeAppAuthorization() override;

    // Starts a sign-in and returns the authorise URL: `authorize` with the query of `extra`
    // plus client_id, redirect_uri, response_type, state and the code challenge. An empty
    // URL when the loopback listener could not start.
    QUrl start(const QUrl& authorize, const QString& clientId, const QString& redirectUri,
        const QList<std::pair<QString, QString>>& extra = {});
    bool isPending() const { return m_pending; }
    // The redirect URI of the pending sign-in (with its port for a loopback one).
    QString redirectUri() const { return m_redirectUri; }
    QString state() const { return m_state; }
    // A redirect from any route; true when it ended the pending sign-in.
    bool handleRedirect(const QUrl& url);
    void cancel();

    // The desktop browser; tests install their own.
    static void setBrowserOpener(std::function<void(const QUrl&)> opener);
    static void openInBrowser(const QUrl& url);
    static QString challengeFor(const QString& verifier);
    // url with its query items in ascending order of their keys, for services that want them so.
    static QUrl inKeyOrder(QUrl url);
    static bool sameSecret(const QString& a, const QString& b);

signals:
    void codeReceived(const QString& code, const QString& verifier, const QString& redirectUri);
    void ended();

private:
    void finish();
    void readLoopback(QTcpSocket* socket);

    bool m_pending = false;
    QString m_state;
    QString m_verifier;
    QString m_redirectUri;
    QString m_redirectPath;
    QPointer<QTcpServer> m_listener;
    QTimer m_timeout;
};

} // namespace dj::auth
