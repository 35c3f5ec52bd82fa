#pragma once

// The system browser's part in a sign-in, for the managers' tests: the service sends the
// browser back to the authorise address's redirect URI, and the token requests' forms.
#include "support/MockHttpServer.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QUrlQuery>

namespace quvara::test {

inline void redirectBrowser(const QUrl& authorize, const QString& query)
{
    QUrl back(QUrlQuery(authorize).queryItemValue("redirect_uri", QUrl::FullyDecoded));
    back.setQuery(query);
    QNetworkAccessManager browser;
    QNetworkReply* reply = browser.get(QNetworkRequest(back));
    QSignalSpy done(reply, &QNetworkReply::finished);
    done.wait(20000);
    reply->deleteLater();
}

inline QUrlQuery formOf(const MockHttpServer::Request& request)
{
    return QUrlQuery(QString::fromLatin1(request.body));
}

} // namespace quvara::test
