/*
 * Turns an image address, or an album lookup that yields one, into a JPEG on disk. init has to
 * come first, since the saved name and the lookup query are built from its values. Requests start
 * in get, which limits scheme, redirects and size, and then block in waitForSignal until the reply
 * finishes or time runs out. A lookup reply is parsed inside its own wait, so the picture it names
 * is downloaded in a second event loop nested in the first.
 */
#include "dbase/import/CoverImageFetcher.h"

#include "dbase/import/ImportLimits.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QEventLoop>
#include <QImageReader>
#include <QImageWriter>
#include <QMutex>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSaveFile>
#include <QTimer>
#include <QUrlQuery>
#include <QXmlStreamReader>

namespace dj {

using dj::dbase::ImportLimits;

namespace {

// Guards root and key as a pair, so a lookup on one thread cannot combine an old root with a new
// key set on another.
QMutex g_serviceMutex;
QString g_lookupRoot;
QString g_lookupKey;

bool webUrl(const QUrl& url)
{
    return url.isValid() && (url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https"));
}

} // namespace

CoverImageFetcher::CoverImageFetcher()
    : m_network(new QNetworkAccessManager())
{
    m_network->setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
}

CoverImageFetcher::~CoverImageFetcher()
{
    // Replies still running are aborted: they write nothing.
    for (QNetworkReply* reply : m_network->findChildren<QNetworkReply*>()) {
        // abort emits finished, which would otherwise call slots on an object being destroyed.
        reply->disconnect(this);
        reply->abort();
    }
    m_network->deleteLater();
}

void CoverImageFetcher::setLookupService(const QString& root, const QString& key)
{
    QMutexLocker locker(&g_serviceMutex);
    g_lookupRoot = root;
    g_lookupKey = key;
}

void CoverImageFetcher::init(const QString& artist, const QString& album, const QString& folder, const QString& trackKey)
{
    m_artist = artist;
    m_album = album;
    m_folder = folder;
    m_trackKey = trackKey;
}

QString CoverImageFetcher::getCoverFilename(const QString& album, const QString& artist, const QString& trackKey)
{
    // Lower-casing lets "Blue" and "BLUE" share one file. The track key is hashed as it stands,
    // case included.
    const QByteArray text = album.isEmpty() && artist.isEmpty() ? trackKey.toUtf8()
                                                                : album.toLower().toUtf8() + artist.toLower().toUtf8();
    return QString::fromLatin1(QCryptographicHash::hash(text, QCryptographicHash::Md5).toHex());
}

// The signal must still be to come: one emitted before this call is missed, and the full time is
// waited.
bool CoverImageFetcher::waitForSignal(QObject* sender, const char* signal, int timeoutMs)
{
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    QObject::connect(sender, signal, &loop, SLOT(quit()));
    timer.start(timeoutMs);
    loop.exec();
    // The timer is still active only when the sender's signal, not the timeout, ended the loop.
    return timer.isActive();
}

// Returns null for an address that is not http or https, so callers check before connecting. They
// also release the reply with deleteLater.
QNetworkReply* CoverImageFetcher::get(const QString& text, qint64 maxBytes)
{
    const QUrl url(text, QUrl::TolerantMode);
    if (!webUrl(url))
        return nullptr;
    QNetworkRequest request(url);
    request.setMaximumRedirectsAllowed(ImportLimits::current().maxRedirects);
    QNetworkReply* reply = m_network->get(request);
    // The check above covers only the given address, so each redirect target is checked too. The
    // handlers have the reply as their context, and a caller's disconnect(this) leaves them in
    // place.
    connect(reply, &QNetworkReply::redirected, reply, [reply](const QUrl& to) {
        if (!webUrl(to))
            reply->abort();
    });
    connect(reply, &QNetworkReply::downloadProgress, reply, [reply, maxBytes](qint64 received, qint64 total) {
        // total is the announced length, or -1 when unknown; received catches a reply that
        // announced nothing. The abort finishes the reply with an error, which makes the finished
        // slots ignore it.
        if (received > maxBytes || total > maxBytes)
            reply->abort();
    });
    return reply;
}

void CoverImageFetcher::startImageDownload(const QString& url)
{
    m_imageBytes.clear();
    QNetworkReply* reply = get(url, ImportLimits::current().maxCoverBytes);
    if (!reply)
        return;
    connect(reply, &QNetworkReply::finished, this, &CoverImageFetcher::onFinishedCover);
    if (!waitForSignal(reply, SIGNAL(finished()), ImportLimits::current().imageTimeoutMs)) {
        // Disconnected first, because abort emits finished and would call onFinishedCover for a
        // reply already given up.
        reply->disconnect(this);
        reply->abort();
    }
    reply->deleteLater();
}

void CoverImageFetcher::onFinishedCover()
{
    if (auto* reply = qobject_cast<QNetworkReply*>(sender()))
        gotCover(reply);
}

void CoverImageFetcher::gotCover(QNetworkReply* reply)
{
    if (!reply || reply->error() != QNetworkReply::NoError)
        return;
    // Asking for one byte above the limit tells a picture of exactly the limit, which passes, from
    // a longer one, which is dropped instead of being cut short.
    m_imageBytes = reply->read(ImportLimits::current().maxCoverBytes + 1);
    if (m_imageBytes.size() > ImportLimits::current().maxCoverBytes)
        return;
    saveCover(m_imageBytes);
}

void CoverImageFetcher::saveCover(const QByteArray& bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    const int maxSide = ImportLimits::current().maxPicturePixels;
    // The reader takes the size from the picture's header before decoding pixels, so huge declared
    // dimensions are refused without allocating the image. A picture whose size cannot be told is
    // refused too.
    const QSize declared = reader.size();
    if (!declared.isValid() || declared.width() > maxSide || declared.height() > maxSide)
        return;
    const QImage image = reader.read();
    if (image.isNull())
        return;
    // m_folder turns from the folder into the file's path here, and target() returns it. Another
    // save needs a new init first, or the name would be appended to a file path.
    m_folder += u'/' + getCoverFilename(m_album, m_artist, m_trackKey) + QStringLiteral(".jpg");
    // Through a temporary name renamed into place: a reader never meets half a picture.
    QSaveFile file(m_folder);
    if (!file.open(QIODevice::WriteOnly))
        return;
    QImageWriter writer(&file, "jpg");
    if (!writer.write(image)) {
        // Without a commit the temporary file is dropped, and an earlier picture under this name
        // stays.
        file.cancelWriting();
        return;
    }
    file.commit();
}

bool CoverImageFetcher::startCoverDownload()
{
    QString root, key;
    {
        // Copied out so that the lock is not held during the network wait.
        QMutexLocker locker(&g_serviceMutex);
        root = g_lookupRoot;
        key = g_lookupKey;
    }
    if (root.isEmpty() || key.isEmpty())
        return false;
    QUrl url(root, QUrl::StrictMode);
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("method"), QStringLiteral("album.getinfo"));
    query.addQueryItem(QStringLiteral("api_key"), key);
    // Encoded beforehand because QUrlQuery leaves a bare "+" as it is, which servers commonly read
    // as a space: "Drum+Bass" goes in as "Drum%2BBass".
    if (!m_artist.isEmpty())
        query.addQueryItem(QStringLiteral("artist"), QString::fromLatin1(QUrl::toPercentEncoding(m_artist)));
    if (!m_album.isEmpty())
        query.addQueryItem(QStringLiteral("album"), QString::fromLatin1(QUrl::toPercentEncoding(m_album)));
    url.setQuery(query);
    // The key rides in the address: the address is never logged or shown.
    QNetworkReply* reply = get(url.toString(QUrl::FullyEncoded), ImportLimits::current().maxLookupBytes);
    if (!reply)
        return false;
    connect(reply, &QNetworkReply::finished, this, &CoverImageFetcher::onReplyFinished);
    const bool late = !waitForSignal(reply, SIGNAL(finished()), ImportLimits::current().lookupTimeoutMs);
    if (late) {
        reply->disconnect(this);
        reply->abort();
    }
    reply->deleteLater();
    return late;
}

void CoverImageFetcher::onReplyFinished()
{
    auto* reply = qobject_cast<QNetworkReply*>(sender());
    if (!reply || reply->error() != QNetworkReply::NoError)
        return;
    m_replyText = QString::fromUtf8(reply->read(ImportLimits::current().maxLookupBytes));
    readLookup(m_replyText, false);
}

// Unlike onReplyFinished, this appends to the text already held and accepts a "large" picture as
// well. Text that is still incomplete does not parse, so readLookup starts no download from it.
void CoverImageFetcher::gotData(QNetworkReply* reply)
{
    if (!reply || reply->error() != QNetworkReply::NoError)
        return;
    m_replyText += QString::fromUtf8(reply->read(ImportLimits::current().maxLookupBytes));
    if (m_replyText.size() > ImportLimits::current().maxLookupBytes)
        return;
    readLookup(m_replyText, true);
}

void CoverImageFetcher::readLookup(const QString& text, bool largeToo)
{
    // The first "album" below the document element, and its first fitting "image".
    QXmlStreamReader xml(text);
    QString found;
    int depth = 0;
    bool inAlbum = false;
    bool seenAlbum = false;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.tokenType() == QXmlStreamReader::DTD) {
            return; // no declarations in a lookup reply
        } else if (xml.isStartElement()) {
            ++depth;
            // Depth counts open elements: the document element is 1, its album 2 and the album's
            // images 3. A reply nested too deeply is dropped whole, even if an image was already
            // found.
            if (depth > ImportLimits::current().maxElementDepth)
                return;
            if (depth == 2 && !seenAlbum && xml.name() == QLatin1String("album")) {
                inAlbum = seenAlbum = true;
            } else if (inAlbum && depth == 3 && xml.name() == QLatin1String("image")) {
                const QStringView size = xml.attributes().value(QLatin1String("size"));
                const bool fits = size == QLatin1String("extralarge") || (largeToo && size == QLatin1String("large"));
                const QString url = xml.readElementText();
                // readElementText has consumed the end tag, so the branch below does not see it
                // and the depth goes back from 3 to 2 here.
                --depth;
                if (fits && found.isEmpty())
                    found = url;
            }
        } else if (xml.isEndElement()) {
            if (depth == 2)
                inAlbum = false;
            --depth;
        }
    }
    if (xml.hasError())
        return; // a reply that does not parse names nothing
    // Started only after the whole reply has parsed, so an address from a truncated reply is not
    // used.
    if (!found.isEmpty())
        startImageDownload(found);
}

} // namespace dj
