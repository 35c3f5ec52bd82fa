#include "dbase/models/SearchTableModel.h"

#include "core/UsageEvents.h"
#include "core/global_settings.h"
#include "core/paths.h"
#include "dbase/CoverImageManager.h"
#include "dbase/FPlaylistDatabase.h"
#include "dbase/LibraryServices.h"
#include "dbase/ParallelParts.h"
#include "dbase/ScanTracksFolderWorker.h"
#include "dbase/TrackSeconds.h"

#include <QDir>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

namespace dj::dbase {

Q_LOGGING_CATEGORY(lcTrackModel, "quvara.library.model")

QString GetStringForNumber(int n)
{
    if (n >= 0 && n <= 9)
        return u'0' + QString::number(n);
    return QString::number(n);
}

SearchTableModel::SearchTableModel(QObject* parent, int channel)
    : QAbstractItemModel(parent)
{
    m_network = new QNetworkAccessManager();
    connect(m_network, &QNetworkAccessManager::finished, m_network,
        [this](QNetworkReply* reply) { replyFinished(reply); }, Qt::DirectConnection);

    // The demo catalogue comes from the configured endpoint only; without one nothing is asked.
    const QString endpoint = dj::app_settings::instance().browser.get().demoCatalogueEndpoint.trimmed();
    if (!endpoint.isEmpty()) {
        m_demoEndpoint = QUrl(endpoint);
        if (m_demoEndpoint.isValid() && !m_demoEndpoint.host().isEmpty()) {
            QUrl url = m_demoEndpoint;
            url.setPath(QString::fromLatin1(kCataloguePath));
            m_catalogueReply = m_network->get(QNetworkRequest(url));
        }
    }

    m_channel = channel;
    m_sortIndicators.append({0, Qt::AscendingOrder});

    auto* db = FPlaylistDatabase::getInstance();
    connect(db, &FPlaylistDatabase::updateCoverForTrack, this, &SearchTableModel::updateCoverForTrack);
    connect(db, &FPlaylistDatabase::updatePreviewImageForTrack, this, &SearchTableModel::updatePreviewImageForTrack);

    initSvgCacheMap();

    // The streaming services' lists; a service that registers later is connected then.
    connectServices();
    auto* services = StreamingServicesNotifier::instance();
    connect(services, &StreamingServicesNotifier::beatportChanged, this, &SearchTableModel::connectServices);
    connect(services, &StreamingServicesNotifier::soundCloudChanged, this, &SearchTableModel::connectServices);
    connect(services, &StreamingServicesNotifier::tidalChanged, this, &SearchTableModel::connectServices);

    // What a repaint knows of the files is kept for the list shown only.
    connect(this, &QAbstractItemModel::modelReset, this, [this] { dropFileCache(); });
}

SearchTableModel::~SearchTableModel()
{
    if (m_catalogueReply) {
        m_catalogueReply->disconnect();
        delete m_catalogueReply;
        m_catalogueReply = nullptr;
    }
    abortDemoDownload();
    if (m_folderWorker) {
        delete m_folderWorker;
        m_folderWorker = nullptr;
    }
    m_network->disconnect(this);
    m_network->deleteLater();
}

QList<TrackPtr> SearchTableModel::rowSource() const
{
    if (showsSearchResult())
        return m_searchResult;
    return FPlaylistDatabase::getInstance()->getChannelTracks(0);
}

QModelIndex SearchTableModel::index(int row, int column, const QModelIndex& parent) const
{
    if (row == -1 && column >= 0)
        return createIndex(-1, column, quintptr(-1));
    // A flat table: nothing lies below a row.
    if (parent.isValid())
        return {};
    if (hasIndex(row, column, parent) && row < rowCount())
        return createIndex(row, column, quintptr(0));
    return {};
}

QModelIndex SearchTableModel::parent(const QModelIndex&) const
{
    return {};
}

int SearchTableModel::rowCount(const QModelIndex& parent) const
{
    if (parent.isValid())
        return 0;
    if (!m_searchResult.isEmpty())
        return int(m_searchResult.size());
    if (!m_searchText.isEmpty())
        return 0;
    return int(FPlaylistDatabase::getInstance()->getChannelTracks(0).size());
}

int SearchTableModel::columnCount(const QModelIndex&) const
{
    return kColumns;
}

Qt::ItemFlags SearchTableModel::flags(const QModelIndex& index) const
{
    // An index of no model gets what every model answers for the root.
    if (!index.model())
        return Qt::ItemIsDropEnabled;
    return Qt::ItemIsSelectable | Qt::ItemIsEditable | Qt::ItemIsDragEnabled | Qt::ItemIsEnabled;
}

int SearchTableModel::row(const QModelIndex& index) const
{
    return index.row();
}

void SearchTableModel::UpdateData(QList<TrackPtr> tracks, bool updateAll)
{
    dropFileCache();
    if (!tracks.isEmpty()) {
        QHash<QString, int> rows;
        const QList<TrackPtr> list = FPlaylistDatabase::getInstance()->getChannelTracks(m_channel);
        rows.reserve(list.size());
        for (int r = 0; r < list.size(); ++r)
            rows.insert(list[r]->getTag(ColAbsolutePath), r);
        bool listed = false;
        for (const TrackPtr& track : std::as_const(tracks)) {
            const auto it = rows.constFind(track->getTag(ColAbsolutePath));
            if (it == rows.constEnd())
                continue;
            listed = true;
            const QModelIndex first = index(*it, 0);
            const QModelIndex last = index(*it, kColumns - 1);
            if (first.isValid() && last.isValid())
                emit dataChanged(first, last, {});
        }
        // An updated track may have a new length: the total is summed again, never added to,
        // as the old length of a track is not known here any more.
        if (listed)
            updateTotalSeconds();
        return;
    }
    if (updateAll) {
        const QModelIndex first = index(0, 0);
        const QModelIndex last = index(rowCount() - 1, kColumns - 1);
        if (first.isValid() && last.isValid())
            emit dataChanged(first, last, {});
    }
}

void SearchTableModel::updateRow(int row)
{
    if (row < 0)
        return;
    dropFileCache();
    for (int column = 0; column < kColumns; ++column) {
        const QModelIndex cell = createIndex(row, column, quintptr(0));
        emit dataChanged(cell, cell, {});
    }
}

void SearchTableModel::updateRowAtColumn(int row, int column)
{
    if (row < 0 || column < 0)
        return;
    const QModelIndex cell = index(row, column);
    if (!cell.isValid())
        return;
    dropFileCache();
    emit dataChanged(cell, cell, {});
}

// Demo content --------------------------------------------------------------------------

bool SearchTableModel::demoTargetAllowed(const QString& filePath, QString* canonical) const
{
    // Paths and links come from a remote catalogue: a demo is written and removed only as a
    // single file directly inside the user's demo folder.
    const QString folder = dj::get_demo_directory(true);
    if (folder.isEmpty() || !QDir().mkpath(folder))
        return false;
    const QString root = QFileInfo(folder).canonicalFilePath();
    const QFileInfo target(filePath);
    const QString name = target.fileName();
    if (root.isEmpty() || name.isEmpty() || name == u"." || name == u".." || name.contains(u'\\'))
        return false;
    const QString parent = QFileInfo(target.absolutePath()).canonicalFilePath();
    if (parent != root)
        return false;
    *canonical = root + u'/' + name;
    return true;
}

bool SearchTableModel::demoSourceAllowed(const QUrl& url) const
{
    if (!url.isValid() || !m_demoEndpoint.isValid() || m_demoEndpoint.host().isEmpty())
        return false;
    const int defaultPort = m_demoEndpoint.scheme() == u"https" ? 443 : 80;
    return url.scheme() == m_demoEndpoint.scheme() && url.host().compare(m_demoEndpoint.host(), Qt::CaseInsensitive) == 0
        && url.port(defaultPort) == m_demoEndpoint.port(defaultPort) && url.userInfo().isEmpty();
}

void SearchTableModel::abortDemoDownload()
{
    if (m_demoFile.isOpen())
        m_demoFile.close();
    if (m_demoReply) {
        QNetworkReply* reply = m_demoReply;
        m_demoReply = nullptr;
        reply->disconnect();
        reply->abort();
        delete reply;
    }
    if (!m_demoPartPath.isEmpty()) {
        QFile::remove(m_demoPartPath);
        m_demoPartPath.clear();
    }
}

void SearchTableModel::processDemo(QUrl url, QString filePath, QString name)
{
    // One download at a time: a click while one runs does nothing.
    if (m_demoReply)
        return;
    QString target;
    if (!demoTargetAllowed(filePath, &target)) {
        qCWarning(lcTrackModel) << "demo item refused, path outside the demo folder:" << filePath;
        return;
    }
    if (QFileInfo::exists(target)) {
        QFile::remove(target);
        dj::reportUsageEvent(dj::TrackingEvents::demo_delete, name);
        return;
    }
    if (!demoSourceAllowed(url)) {
        qCWarning(lcTrackModel) << "demo item refused, link outside the catalogue server:" << url.toDisplayString();
        return;
    }
    // The body goes to a side file renamed into place once complete, so a failed download
    // leaves nothing that looks like a demo.
    m_demoPartPath = target + QStringLiteral(".part");
    m_demoFile.setFileName(m_demoPartPath);
    if (!m_demoFile.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        m_demoPartPath.clear();
        return;
    }
    m_demoFile.setProperty("target", target);
    m_demoReply = m_network->get(QNetworkRequest(url));
    dj::reportUsageEvent(dj::TrackingEvents::demo_download, name);
}

void SearchTableModel::replyFinished(QNetworkReply* reply)
{
    if (reply == m_catalogueReply) {
        if (reply->error() == QNetworkReply::NoError)
            m_demoCatalogue = reply->readAll();
        reply->deleteLater();
        m_catalogueReply = nullptr;
        return;
    }
    if (reply != m_demoReply || !m_demoFile.isOpen()) {
        reply->deleteLater();
        return;
    }
    const QString target = m_demoFile.property("target").toString();
    bool stored = false;
    if (reply->error() == QNetworkReply::NoError) {
        const QByteArray body = reply->readAll();
        stored = m_demoFile.write(body) == body.size();
        m_demoFile.close();
        stored = stored && (!QFileInfo::exists(target) || QFile::remove(target)) && QFile::rename(m_demoPartPath, target);
    }
    if (m_demoFile.isOpen())
        m_demoFile.close();
    if (!stored)
        QFile::remove(m_demoPartPath);
    m_demoPartPath.clear();
    reply->deleteLater();
    m_demoReply = nullptr;
    if (stored) {
        clear();
        if (m_folderWorker)
            m_folderWorker->reloadDemos();
        dj::CoverImageManager::getInstance()->removeNoCover(QFileInfo(target).absoluteFilePath());
    }
}

// Filling -------------------------------------------------------------------------------

void SearchTableModel::CreateTracksFolderWorker(int category, const QString& path)
{
    const FolderWorkerFactory& factory = folderWorkerFactory();
    ScanTracksFolderWorker* worker = factory ? factory() : new ScanTracksFolderWorker();
    worker->init(category, path, path, m_demoCatalogue);
    qRegisterMetaType<QList<dj::dbase::TrackPtr>>("TrackList");
    connect(worker, &ScanTracksFolderWorker::updateTracksTable, this, &SearchTableModel::updateTrackFiles);
    connect(worker, &QThread::finished, this, &SearchTableModel::filterDirThreadFinished);
    connect(worker, &ScanTracksFolderWorker::notifyLoadingMessage, this, &SearchTableModel::sendLoadingNotif);
    connect(worker, &ScanTracksFolderWorker::showWheel, this, &SearchTableModel::showWheel);
    connect(worker, &ScanTracksFolderWorker::hideWheel, this, &SearchTableModel::hideWheel);
    worker->StartThreadQueued();
    m_folderWorker = worker;
}

void SearchTableModel::updateTrackFiles(QList<dj::dbase::TrackPtr> tracks, QString name)
{
    auto* db = FPlaylistDatabase::getInstance();
    // A result for a list no longer shown is stale. Names compare as folders, so a trailing
    // separator does not matter; a relative name ("All Songs") resolves alike on both sides.
    if (QDir(db->getCurrentListName()) != QDir(name))
        return;
    emit sendLoadingMessage(QString());
    // Beatport tracks stay only while the service is signed in to play them.
    const auto service = LibraryServices::beatportService();
    const bool beatport = service && service->isConnected();
    // Each record's numbers are read under its lock, in parts side by side (the first
    // showing of a record parses them); the list and its seconds are then made in order.
    const QList<TrackPtr>& input = tracks; // read only: the parts must not detach it
    const size_t count = size_t(input.size());
    std::vector<float> lengths(count, -1.0f); // -1: the track is left out
    runInParts(count, 8192, [&](size_t begin, size_t end) {
        for (size_t i = begin; i < end; ++i) {
            const TrackPtr& track = input.at(qsizetype(i));
            if (!track)
                continue;
            QMutexLocker lock(&track->m_mutex);
            const Track::TagNumbers& numbers = track->numbersLocked();
            if (beatport || !numbers.beatport)
                lengths[i] = numbers.length;
        }
    });
    QList<TrackPtr> kept;
    kept.reserve(input.size());
    // The list replaces the shown one, and so does its total.
    m_listTotalSeconds = 0.0;
    for (size_t i = 0; i < count; ++i) {
        if (lengths[i] < 0.0f)
            continue;
        m_listTotalSeconds += secondsOrZero(lengths[i]);
        kept.append(input.at(qsizetype(i)));
    }
    if (showsSearchResult()) {
        beginResetModel();
        db->setChannelTracks(std::move(kept), 0);
        endResetModel();
        sortTable(m_sortIndicators);
    } else {
        // The same as storing the list and then sorting it, with one reset and one index.
        beginResetModel();
        db->setChannelTracks(sortListByIndicators(std::move(kept), m_sortIndicators), 0);
        dropFileCache();
        endResetModel();
    }
    emit updateTable();
}

void SearchTableModel::sendLoadingNotif(QString name)
{
    if (name == FPlaylistDatabase::getInstance()->getCurrentListName())
        emit sendLoadingMessage(tr("Loading files.Please wait..."));
}

void SearchTableModel::ReplaceTracks(QList<TrackPtr>& tracks, bool process)
{
    auto* db = FPlaylistDatabase::getInstance();
    beginResetModel();
    m_listTotalSeconds = 0;
    QList<QString> reread;
    QList<TrackPtr> kept;
    kept.reserve(tracks.size());
    for (const TrackPtr& given : std::as_const(tracks)) {
        if (!given)
            continue;
        const QString path = given->getTag(ColAbsolutePath);
        TrackPtr track = given;
        if (db->m_allTracksContains(path)) {
            track = db->m_allTracksValue(path);
            const QDateTime modified = QFileInfo(path).lastModified();
            QMutexLocker lock(&track->m_mutex);
            // Written only when it moved: a write counts as a change of the library's dates.
            const QDateTime& stored = std::as_const(track->m_dates)[ColFileDate];
            if (modified.isValid() && (!stored.isValid() || std::llabs(stored.msecsTo(modified)) >= 1000)) {
                track->m_dates[ColFileDate] = modified;
                reread.append(path);
            }
        } else {
            reread.append(path);
            db->m_allTracksInsert(path, track);
        }
        m_listTotalSeconds += lengthSeconds(track);
        kept.append(track);
    }
    db->setChannelTracks(std::move(kept), 0);
    endResetModel();
    if (!reread.isEmpty() && process)
        db->ProcessTracks(reread, false);
}

void SearchTableModel::clear()
{
    beginResetModel();
    FPlaylistDatabase::getInstance()->setChannelTracks({}, 0);
    endResetModel();
}

} // namespace dj::dbase
