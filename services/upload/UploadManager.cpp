/*
 * Builds a form body from the upload's properties, posts it with the user's token and turns the
 * reply into one success flag and a link or message. UploadFile starts the request and
 * finishedSlot ends it; refusals, cancellations and redirects are all reported through that same
 * slot. m_reply marks the upload in progress: it is set after the post, blocks a second start, and
 * is cleared before the result is emitted. The static part builders keep no state and can be used
 * without an upload.
 */
#include "services/upload/UploadManager.h"

#include "core/SettingsCategory_enum.h"
#include "core/settings_manager.h"
#include "services/upload/CommandLineInfo.h"
#include "services/upload/UploadBody.h"

#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

Q_LOGGING_CATEGORY(lcUpload, "quvara.upload")

namespace dj::upload {

namespace {

QByteArray delimiter()
{
    // The multipart format puts two hyphens before the boundary named in the Content-Type header;
    // the closing line adds two more after it.
    return QByteArray("--") + UploadManager::kBoundary;
}

} // namespace

UploadManager::UploadManager(QObject* parent, CommandLineInfo* properties)
    : QObject(parent)
    , m_network(new QNetworkAccessManager())
    , m_properties(properties)
{
    connect(m_network, &QNetworkAccessManager::finished, this, &UploadManager::finishedSlot);
    connect(m_network, &QNetworkAccessManager::sslErrors, this, &UploadManager::sslErrorHandler);
}

UploadManager::~UploadManager()
{
    if (m_reply)
        m_reply->abort();
    // The network manager has no parent, so it must be released here; deleteLater leaves it alive
    // until control is back in the event loop.
    m_network->deleteLater();
}

QByteArray UploadManager::headerValue(const QString& text)
{
    QString clean = text;
    clean.remove(QLatin1Char('\r'));
    clean.remove(QLatin1Char('\n'));
    // A title of My "Set" goes out as My %22Set%22, so the quotes around the header field stay the
    // only ones.
    clean.replace(QLatin1Char('"'), QStringLiteral("%22"));
    return clean.toUtf8();
}

QByteArray UploadManager::withCrLf(const QByteArray& lf)
{
    QByteArray out = lf;
    // Expects bare LF framing: input that already holds CR LF would come out as CR CR LF.
    out.replace("\n", "\r\n");
    return out;
}

QByteArray UploadManager::filePartHeader(const QString& name, const QString& fileName)
{
    QByteArray part = "\n" + delimiter() + "\n";
    part += "Content-Disposition: form-data; name=\"" + headerValue(name) + "\"";
    if (!fileName.isEmpty())
        part += "; filename=\"" + headerValue(fileName) + "\"\nContent-Type: application/octet-stream\n";
    else
        part += "\n";
    // This second line break makes the blank line that separates a part's headers from its
    // content.
    part += "\n";
    return part;
}

QByteArray UploadManager::AddTextPart(const QString& name, const QByteArray& value, const QString& fileName)
{
    return filePartHeader(name, fileName) + value + "\n";
}

QByteArray UploadManager::AddBinaryPart(const QString& name, const QString& filePath)
{
    QFile file(filePath);
    if (filePath.isEmpty() || !file.open(QIODevice::ReadOnly))
        return {};
    return AddTextPart(name, file.readAll(), QFileInfo(filePath).fileName());
}

bool UploadManager::endpointAllowed(const QUrl& url)
{
    if (url.scheme() == QLatin1String("https"))
        return true;
    if (url.scheme() != QLatin1String("http"))
        return false;
    // QHostAddress only parses IP literals and does no lookup. Any other host name gives a null
    // address, which is not loopback, so "localhost" needs its own test.
    const QString host = url.host();
    return host == QLatin1String("localhost") || QHostAddress(host).isLoopback();
}

UploadBody* UploadManager::buildBody(QObject* parent) const
{
    auto* body = new UploadBody(parent);
    for (const char* name : {"track[tag_list]", "track[sharing]", "track[title]", "track[license]"})
        body->appendBytes(AddTextPart(QLatin1String(name), m_properties->getProperty(QLatin1String(name)).toUtf8(), {}));
    // The audio streams from its file; a file that can't be read adds no part.
    const QString audio = m_properties->getProperty(QStringLiteral("track[asset_data]"));
    QFile probe(audio);
    // The file is opened once as a trial before its part header is appended, because a header
    // already in the body could not be taken out again.
    if (!audio.isEmpty() && probe.open(QIODevice::ReadOnly)) {
        probe.close();
        body->appendBytes(filePartHeader(QStringLiteral("track[asset_data]"), QFileInfo(audio).fileName()));
        body->appendFile(audio);
        body->appendBytes("\n");
    }
    const QString cover = m_properties->getProperty(QStringLiteral("track[artwork_data]"));
    // An unreadable cover gives an empty array, which appendBytes ignores, so the upload goes on
    // without artwork.
    if (!cover.isEmpty())
        body->appendBytes(AddBinaryPart(QStringLiteral("track[artwork_data]"), cover));
    body->appendBytes(delimiter() + "--\n");
    // The network layer can only read from an open device, so the body is handed over already
    // open.
    body->open(QIODevice::ReadOnly);
    return body;
}

void UploadManager::setStreamedMultipartBody(QNetworkRequest& request, qint64 bytes)
{
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("multipart/form-data; boundary=") + kBoundary);
    // Qt leaves a sequential device unbuffered only when its length is known beforehand, so this
    // header and the attribute below belong together.
    request.setHeader(QNetworkRequest::ContentLengthHeader, bytes);
    request.setAttribute(QNetworkRequest::DoNotBufferUploadDataAttribute, true);
}

void UploadManager::UploadFile()
{
    // A call during a running upload does nothing and emits no signal.
    if (m_reply)
        return;
    const QString endpoint =
        settings_manager::instance()->get_property(SETTINGS_CONNECT, QStringLiteral("soundcloud-api-endpoint"));
    const QUrl url(endpoint + QStringLiteral("/tracks"));
    UploadBody* body = buildBody(nullptr);
    QNetworkRequest request(url);
    setStreamedMultipartBody(request, body->size());
    request.setRawHeader("Authorization", "OAuth " + m_properties->getProperty(QStringLiteral("oauth_token")).toLocal8Bit());
    request.setRawHeader("accept", "application/json; charset=utf-8");
    // The network layer would follow a redirect anywhere, as a GET carrying the token, and read
    // the other host's answer as the result: a redirect ends the upload instead.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    if (!endpointAllowed(url)) {
        // Recordings and tokens never travel in the clear to another machine.
        qCWarning(lcUpload) << "refused: the upload endpoint is not https:" << url.host();
        // The post still goes ahead with this substitute target, so the refusal reaches the caller
        // as a failed reply through finishedSlot and needs no second way of reporting.
        request.setUrl(QUrl(QStringLiteral("http://0.0.0.0:0/refused")));
    }
    m_reply = m_network->post(request, body);
    // The reply reads the body while sending, so the body must live as long as the reply; as its
    // child it is deleted with it.
    body->setParent(m_reply);
    connect(m_reply, &QNetworkReply::uploadProgress, this, &UploadManager::uploadProgressReceived);
}

void UploadManager::CancelUpload()
{
    // Aborting makes the reply finish with an error, so finishedSlot emits uploadFinished(false)
    // and nothing is emitted here.
    if (m_reply && m_reply->isRunning())
        m_reply->abort();
}

void UploadManager::finishedSlot(QNetworkReply* reply)
{
    if (reply != m_reply)
        return;
    // Cleared before any signal goes out, so a receiver may start the next upload from its own
    // slot. The reply itself stays usable below because deleteLater waits for the event loop.
    m_reply = nullptr;
    reply->deleteLater();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // An unfollowed redirect such as 302 arrives without a network error, and a missing status
    // reads as 0; the range test turns both into failures.
    if (reply->error() != QNetworkReply::NoError || status < 200 || status > 299) {
        qCInfo(lcUpload) << "upload failed:" << reply->url().path() << status << reply->errorString();
        emit uploadFinished(false, QString());
        return;
    }
    // One byte beyond the limit tells an answer of exactly 1048576 bytes, which is parsed, from a
    // longer one, which is not.
    const QByteArray answer = reply->read(kMaxReplyBytes + 1);
    QJsonParseError error {};
    const QJsonDocument doc =
        answer.size() > kMaxReplyBytes ? QJsonDocument() : QJsonDocument::fromJson(answer, &error);
    const QJsonObject map = doc.object();
    // The server has accepted the track by now, so an answer without a usable link still counts as
    // success.
    if (!doc.isObject() || !map.contains(QStringLiteral("permalink_url"))) {
        emit uploadFinished(true, QStringLiteral("Link not found"));
        return;
    }
    QString link = map.value(QStringLiteral("permalink_url")).toVariant().toString();
    // For a private track the token is added to the link as a last path segment; the comparison
    // ignores case, so "Private" counts too.
    if (m_properties->getProperty(QStringLiteral("track[sharing]")).compare(QLatin1String("private"), Qt::CaseInsensitive)
            == 0
        && map.contains(QStringLiteral("secret_token")))
        link += QLatin1Char('/') + map.value(QStringLiteral("secret_token")).toVariant().toString();
    emit uploadFinished(true, link);
}

void UploadManager::sslErrorHandler(QNetworkReply*, const QList<QSslError>& errors)
{
    // Left in force: the request fails as a network error.
    qCWarning(lcUpload) << "TLS errors on upload:" << errors.size();
}

void UploadManager::uploadProgressReceived(qint64 sent, qint64 total)
{
    emit uploadProgress(sent, total);
}

} // namespace dj::upload
