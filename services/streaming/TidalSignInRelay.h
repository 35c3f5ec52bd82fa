#pragma once

// The meeting point of the TIDAL sign-in and the catalogue client, which know nothing of
// each other: the client asks here for a token refresh when the service reports the access
// token expired, and the sign-in reports here each subscription it has read, so the client
// can check what the account may play. The application joins the client to it. GUI thread.
#include <QObject>
#include <QString>

namespace dj::streaming {

class TidalSignInRelay : public QObject
{
    Q_OBJECT

public:
    static TidalSignInRelay* instance();

signals:
    // The sign-in managers refresh with this refresh token.
    void refreshRequested(const QString& refresh);
    // A subscription reply has set the profile's allowed quality.
    void subscriptionRead();
};

} // namespace dj::streaming
