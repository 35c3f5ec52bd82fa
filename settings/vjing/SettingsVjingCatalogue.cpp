// The catalogue of free loops, their previews and the loop downloads of the video-mixing page.
#include "settings/vjing/SettingsVjing.h"

#include "core/global_settings.h"
#include "core/settings_manager.h"
#include "settings/vjing/ListingDelegate.h"
#include "settings/vjing/ListingView.h"
#include "settings/vjing/Ui_settingsVjing.h"
#include "settings/vjing/VjingItem.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QHostAddress>
#include <QImage>
#include <QLoggingCategory>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSaveFile>
#include <QStandardItemModel>
#include <QXmlStreamReader>

namespace dj {

namespace {

// Fetches the XML catalogue, the preview pictures and the loops through one network manager, with
// each reply's kind and loop id kept in m_requests. Catalogue and preview bytes gather in
// m_bodies, while loop bytes stream to a file held in m_loopFiles. finished() sends a completed
// reply on: a catalogue to parseCatalogue(), which fills m_videos and m_urls and starts the
// missing previews, a preview to disk, a loop to finishLoop(). Once no preview is outstanding,
// completionCheck() has addVideos() rebuild the listing. The catalogue must be parsed before
// download() can find a loop's address in m_urls.
Q_LOGGING_CATEGORY(lcVjing, "quvara.settings.vjing")

// The catalogue lists at most this many loops; the rest are skipped.
constexpr int kMaxCatalogueVideos = 2000;

// Looks at the text only and resolves no name: QHostAddress stays null for anything but a literal
// address, and a null address is not loopback. So localhost and literal loopback addresses pass,
// while another name that happens to resolve to this machine does not.
bool isLoopback(const QString& host)
{
    return host == QLatin1String("localhost") || QHostAddress(host).isLoopback();
}

} // namespace

// The setting has to carry its own scheme, since nothing is put in front of it. An empty setting
// gives an empty string, which allowedUrl() turns down as an invalid address.
QString SettingsVjing::catalogueUrl() const
{
    QString host = settings_manager::instance()->get_property(SETTINGS_VJING, QStringLiteral("video-catalogue-host")).trimmed();
    // All trailing slashes go, so a host typed with two of them still joins the path with exactly
    // one.
    while (host.endsWith(QLatin1Char('/')))
        host.chop(1);
    return host.isEmpty() ? QString() : host + QStringLiteral("/download/quvara/quvara.xml");
}

// Gate for loop and preview addresses, which come from the catalogue text and not from the user.
// https passes for any host. http passes only if the catalogue itself is plain http on a loopback
// host and the address has the same host and port. An address without a written port reports -1
// here, so it matches only a catalogue host that leaves the port out as well.
bool SettingsVjing::allowedUrl(const QUrl& url) const
{
    if (!url.isValid() || url.host().isEmpty())
        return false;
    if (url.scheme() == QLatin1String("https"))
        return true;
    // Plain http only for a loopback catalogue server and the files it names itself.
    const QUrl catalogue(catalogueUrl());
    return url.scheme() == QLatin1String("http") && catalogue.scheme() == QLatin1String("http")
        && isLoopback(catalogue.host()) && url.host() == catalogue.host() && url.port() == catalogue.port();
}

// Answers from memory and sends nothing: m_connected is set by finished() on the first reply that
// ends without an error. A false answer also shows the offline message, so a caller only has to
// return.
bool SettingsVjing::isConnected()
{
    if (m_connected)
        return true;
    showMessage(tr("You are currently offline.") + QLatin1Char('\n')
        + tr("Please check your network settings or try reconnecting."));
    return false;
}

// Runs for each arriving piece and once more from finished() for what is left, so the reply must
// still be in m_requests. Loops go straight to their file; catalogue and preview bodies collect in
// memory up to their own limit. Aborting a running reply ends it with an error, which finished()
// then treats like any other failed transfer.
void SettingsVjing::onReadyRead(QNetworkReply* reply)
{
    const Request request = m_requests.value(reply);
    if (request.fetch == Fetch::Loop) {
        QSaveFile* file = m_loopFiles.value(reply);
        const QByteArray chunk = reply->readAll();
        // The limit is tested with the new chunk counted in and before the write, so the file
        // never grows past kMaxLoopBytes. A short write, as on a full disk, ends the download too.
        if (!file || file->size() + chunk.size() > kMaxLoopBytes || file->write(chunk) != chunk.size())
            reply->abort();
        return;
    }
    QByteArray& body = m_bodies[reply];
    body += reply->readAll();
    if (body.size() > (request.fetch == Fetch::Catalogue ? kMaxCatalogueBytes : kMaxPreviewBytes))
        reply->abort();
}

// Starts one loop download, or does nothing while one for the same id is still running. A refused
// address or a file that can't be opened goes through finishLoop() without a reply, so the card
// and header are put back just as after a network failure.
void SettingsVjing::download(int id)
{
    for (auto it = m_requests.cbegin(); it != m_requests.cend(); ++it)
        if (it->fetch == Fetch::Loop && it->id == id)
            return;
    // An id without an entry in m_urls yields an empty address, which allowedUrl() refuses below.
    const QUrl url(m_urls.value(id));
    QDir().mkpath(VjingItem::loopsFolder());
    // QSaveFile writes under a temporary name and takes the real one only on commit. This matters
    // because addVideos() counts a loop as downloaded as soon as its .mp4 name is in the folder.
    auto* file = new QSaveFile(VjingItem::loopFile(id, ".mp4"));
    // The address is tested first, so a refused one never gets as far as creating a temporary
    // file.
    if (!allowedUrl(url) || !file->open(QIODevice::WriteOnly)) {
        delete file;
        finishLoop(nullptr, id, false);
        return;
    }
    QNetworkReply* reply = m_network->get(QNetworkRequest(url));
    // The network thread waits while this much is unread, so a slow disk or a busy window
    // never gathers the loop in memory.
    reply->setReadBufferSize(kLoopReadBuffer);
    // Both tables are keyed by the reply and must be filled before control returns to the event
    // loop, as the handlers find the id and the file through them.
    m_requests.insert(reply, Request {Fetch::Loop, id});
    m_loopFiles.insert(reply, file);
    connect(reply, &QNetworkReply::readyRead, this, [this, reply] { onReadyRead(reply); });
    connect(reply, &QNetworkReply::downloadProgress, this,
        [this, reply](qint64 received, qint64 total) { onProgress(reply, received, total); });
}

// Passes the state of a loop download on to the listing delegate and to the card with that id.
// Without a card neither of them is told.
void SettingsVjing::onProgress(QNetworkReply* reply, qint64 received, qint64 total)
{
    // An unknown total shows nothing until the download ends.
    if (m_videoItems.isEmpty() || total <= 0)
        return;
    const int id = m_requests.value(reply).id;
    // Multiplying before dividing keeps the integer result useful: 50 of 200 bytes gives 5000 /
    // 200 = 25, where dividing first would give 0. The clamp holds the value in 0 to 100 if more
    // arrives than was announced.
    const qint64 percent = std::clamp<qint64>(received * 100 / total, 0, 100);
    for (VjingItem* card : std::as_const(m_videoItems)) {
        if (card->getId() != id)
            continue;
        m_listingDelegate->setProgress(id, int(percent));
        m_ui->listingView->viewport()->update();
        card->setProgress(percent);
    }
}

// Ends a reply of any kind. A reply that isn't in m_requests is ignored, and since the entry is
// removed here, a second call for the same reply has no effect.
void SettingsVjing::finished(QNetworkReply* reply)
{
    if (!reply)
        return;
    const auto found = m_requests.constFind(reply);
    if (found == m_requests.constEnd())
        return;
    const Request request = found.value();
    // What is still unread must be fetched before the entry leaves m_requests, because
    // onReadyRead() finds the kind of request there.
    if (reply->isReadable() && reply->bytesAvailable() > 0)
        onReadyRead(reply);
    // Removed before completionCheck() runs; otherwise the last preview would count itself as
    // outstanding and the listing would never be rebuilt.
    m_requests.remove(reply);
    const QByteArray body = m_bodies.take(reply);
    const bool ok = reply->error() == QNetworkReply::NoError;
    // Deletion waits for the event loop, so the pointer still serves as the key into m_loopFiles
    // in finishLoop() below.
    reply->deleteLater();
    if (ok)
        m_connected = true;
    if (request.fetch == Fetch::Loop) {
        finishLoop(reply, request.id, ok);
        return;
    }
    // A failed or empty catalogue or preview is passed over without a message. Control still
    // reaches completionCheck(), so the listing is built from what is already known.
    if (ok && !body.isEmpty()) {
        if (request.fetch == Fetch::Catalogue) {
            parseCatalogue(body);
        } else {
            // A preview is kept only when it is a picture.
            const QImage image = QImage::fromData(body);
            if (!image.isNull()) {
                // The bytes are stored as received, not encoded again. The name ends in .png
                // whatever picture format they hold.
                QSaveFile file(VjingItem::loopFile(request.id, ".png"));
                if (file.open(QIODevice::WriteOnly) && file.write(body) == body.size())
                    file.commit();
            }
        }
    }
    completionCheck();
}

// Holds the rebuild back until the last preview has ended. A catalogue that starts five previews
// leads to one rebuild after the fifth, not to five. Running loop downloads don't delay it.
void SettingsVjing::completionCheck()
{
    for (auto it = m_requests.cbegin(); it != m_requests.cend(); ++it)
        if (it->fetch == Fetch::Preview)
            return;
    // False leaves the selection as it is, unless addVideos() finds both the video table and the
    // cards empty.
    addVideos(false);
}

// Closes a loop download in one of three ways: committed, empty answer, or failed. The last two
// put the card, the progress and the collection's header back to not downloaded. A null reply
// means the download never started, so there is no file to close.
void SettingsVjing::finishLoop(QNetworkReply* reply, int id, bool ok)
{
    // take() hands the file over from the table, and it is deleted below on both paths.
    QSaveFile* file = reply ? m_loopFiles.take(reply) : nullptr;
    const bool empty = file && file->size() == 0;
    bool written = false;
    if (file) {
        if (ok && !empty)
            written = file->commit();
        else
            file->cancelWriting();
        delete file;
    }
    VjingItem* card = cardOf(id);
    if (!written) {
        if (card) {
            card->loadSvg(QString::fromLatin1(VjingItem::kNotDownloadedIcon));
            card->setProgress(0);
        }
        m_listingDelegate->dropProgress(id);
        const QString collection = m_videos.value(id).collection;
        for (int row = 0; row < m_listingModel->rowCount(); ++row) {
            QStandardItem* item = m_listingModel->item(row);
            // Disabled rows are the collection headers, and their text is the collection name in
            // capitals. The flag marks the header as having something to download again.
            if (!item->isEnabled() && item->text() == collection.toUpper())
                m_listingDelegate->setSvg(item->index(), true);
        }
        m_ui->listingView->viewport()->update();
        // An empty answer only puts the card back; a failure is told.
        if (!(ok && empty))
            showMessage(tr("The video could not be downloaded.") + QLatin1Char('\n') + m_videos.value(id).name);
        return;
    }
    if (card) {
        card->loadSvg(QString::fromLatin1(VjingItem::kDownloadedIcon));
        card->setChecked();
    }
    m_listingDelegate->setProgress(id, 100);
    for (int row = 0; row < m_listingModel->rowCount(); ++row) {
        QStandardItem* item = m_listingModel->item(row);
        // Headers are skipped before their id is read, as a collection name made of digits would
        // read as an id.
        if (!item->isEnabled() || rowIdOf(row) != id)
            continue;
        if (m_videos.contains(id)) {
            // Sets the plain name, dropping the size that addVideos() shows behind a loop not yet
            // downloaded. The true in the pair then marks the row as downloaded.
            item->setText(m_videos.value(id).name);
            item->setData(QVariant::fromValue(std::pair<QString, bool>(QString::number(id), true)),
                ListingDelegate::kPairRole);
            announce();
        }
        break;
    }
    // Replays the last listing selection, so that if this loop's row is the selected one, the
    // buttons switch from download to add without another click.
    changeSelection(m_listingSelected, m_listingDeselected, m_listingModel);
    m_ui->listingView->viewport()->update();
}

// Reads the catalogue in two passes: the stream goes into a local list first, and m_videos and
// m_urls change only once the whole document has proved well formed. A broken catalogue therefore
// leaves the present tables untouched.
void SettingsVjing::parseCatalogue(const QByteArray& body)
{
    const QString folder = VjingItem::loopsFolder();
    QDir().mkpath(folder);
    QXmlStreamReader xml(body);
    // Names of the open elements. Its size when an element starts is that element's depth: with
    // videos as the root, a collection sits at 1, its loops at 2 and their url and preview at 3.
    QStringList stack;
    bool inCollection = false;
    int collectionDepth = 0;
    QString collection;
    int added = 0;
    struct Entry
    {
        int id = 0;
        VjingVideo video;
        QString url;
        QString preview;
        bool hasUrl = false;
        bool hasPreview = false;
    };
    QList<Entry> entries;
    Entry* open = nullptr;
    int videoDepth = 0;
    while (!xml.atEnd()) {
        const QXmlStreamReader::TokenType token = xml.readNext();
        if (token == QXmlStreamReader::StartElement) {
            const QString name = xml.name().toString();
            const int depth = int(stack.size());
            if (!inCollection && name == QLatin1String("collection") && !stack.isEmpty()
                && stack.last() == QLatin1String("videos") && depth >= 1) {
                inCollection = true;
                collectionDepth = depth;
                // Any element directly inside a collection is taken as a loop, whatever its name;
                // only its depth counts.
                collection = xml.attributes().value(QLatin1String("name")).toString();
            } else if (inCollection && depth == collectionDepth + 1) {
                if (added >= kMaxCatalogueVideos) {
                    qCWarning(lcVjing) << "catalogue: further loops skipped";
                } else {
                    Entry entry;
                    const auto attributes = xml.attributes();
                    bool okId = false;
                    entry.id = attributes.value(QLatin1String("id")).toString().toInt(&okId, 10);
                    if (!okId)
                        entry.id = 0;
                    entry.video = VjingVideo {attributes.value(QLatin1String("name")).toString(),
                        attributes.value(QLatin1String("artist")).toString(),
                        attributes.value(QLatin1String("size")).toString(), collection,
                        QFileInfo(VjingItem::loopFile(entry.id, ".mp4", folder)).absoluteFilePath()};
                    entries.append(entry);
                    // A pointer into the list, which the next append may move. That append can
                    // only come after this loop's end tag has reset the pointer, so it never
                    // outlives its target.
                    open = &entries.last();
                    videoDepth = depth;
                    ++added;
                }
            } else if (open && depth == videoDepth + 1) {
                if (name == QLatin1String("url") && !open->hasUrl) {
                    open->hasUrl = true;
                    open->url = xml.readElementText(QXmlStreamReader::IncludeChildElements).trimmed();
                    // readElementText() has already consumed the end tag. Without this jump the
                    // name would go on the stack and never come off, and all later depths would be
                    // one too high.
                    continue;
                }
                if (name == QLatin1String("preview") && !open->hasPreview) {
                    open->hasPreview = true;
                    open->preview = xml.readElementText(QXmlStreamReader::IncludeChildElements).trimmed();
                    continue;
                }
            }
            stack.append(name);
        } else if (token == QXmlStreamReader::EndElement) {
            if (!stack.isEmpty())
                stack.removeLast();
            // After the pop the size equals the depth the element started with. A loop that began
            // at 2 raised the size to 3, and its end brings it back to 2, which matches
            // videoDepth.
            const int depth = int(stack.size());
            if (open && depth == videoDepth)
                open = nullptr;
            if (inCollection && depth == collectionDepth)
                inCollection = false;
        }
    }
    if (xml.hasError()) {
        qCWarning(lcVjing) << "catalogue: not a valid document";
        return;
    }
    // The closing slash keeps a sibling folder whose name merely begins the same way from counting
    // as the imports folder.
    const QString imports = QFileInfo(importsFolder()).absoluteFilePath() + QLatin1Char('/');
    for (const Entry& entry : std::as_const(entries)) {
        const auto existing = m_videos.constFind(entry.id);
        if (existing != m_videos.constEnd() && QFileInfo(existing->path).absoluteFilePath().startsWith(imports)) {
            qCWarning(lcVjing) << "catalogue: loop" << entry.id << "skipped, an import holds its id";
            continue;
        }
        // A loop listed before is overwritten with the newer record, and if an id occurs twice in
        // the catalogue, the later entry wins. An entry without a url leaves the address from an
        // earlier catalogue in place.
        m_videos.insert(entry.id, entry.video);
        if (entry.hasUrl)
            m_urls.insert(entry.id, entry.url);
        const QString png = VjingItem::loopFile(entry.id, ".png", folder);
        // A preview already on disk is not fetched again, so after the first run only new loops
        // cost a request.
        if (!entry.hasPreview || QFileInfo::exists(png) || !allowedUrl(QUrl(entry.preview)))
            continue;
        // A preview for this id may still be on its way, from an earlier catalogue or from an
        // entry with the same id, and is then not requested twice.
        bool pending = false;
        for (auto it = m_requests.cbegin(); it != m_requests.cend(); ++it)
            pending = pending || (it->fetch == Fetch::Preview && it->id == entry.id);
        if (pending)
            continue;
        QNetworkReply* reply = m_network->get(QNetworkRequest(QUrl(entry.preview)));
        // The entry in m_requests is what makes completionCheck() wait for this preview.
        m_requests.insert(reply, Request {Fetch::Preview, entry.id});
        connect(reply, &QNetworkReply::readyRead, this, [this, reply] { onReadyRead(reply); });
    }
}

} // namespace dj
