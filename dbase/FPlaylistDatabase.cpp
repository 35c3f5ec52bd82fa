/*
 * Ties the library's files, threads and track map together for the life of the process. A path is
 * first matched to a registered volume folder or the main library folder, then to the database
 * file there, then to a connection looked up by name. Construction picks the folder, opens the
 * main file and starts the listing thread; Cleanup undoes this in a fixed order and destroys the
 * object. Folder and volume map, track map, known names and damage reports each have their own
 * mutex, taken briefly and not held across database work or signals.
 */
#include "dbase/FPlaylistDatabase.h"

#include "core/global_settings.h"
#include "core/paths.h"
#include "core/sched.h"
#include "dbase/DirThread.h"
#include "dbase/LibraryFiles.h"
#include "dbase/LibraryServices.h"
#include "dbase/LibrarySchema.h"
#include "dbase/SystemDirsThread.h"
#include "dbase/SqlConnections.h"
#include "platform/system/VolumeProvider.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSqlQuery>
#include <malloc.h>

namespace dj::dbase {

namespace {

const QString kDatabaseFileName = QStringLiteral("Quvara.db");
// Guards the instance pointer in both getInstance and Cleanup, so that creating and destroying the
// library cannot overlap.
QMutex g_instanceMutex;
// Clearing at least this many tracks hands the freed heap back to the system.
constexpr qsizetype kTrimAfterTracks = 10000;
// The records the track map has room for from the start: a small library's and its first
// imports. The map grows by doubling and hashes every path it holds again each time: growing
// past 8,192 records held the window for about 3 ms in the middle of an import. The room
// costs a few dozen kilobytes; a larger library's load makes its own.
constexpr qsizetype kTrackRoom = 16384;

// Appends without adding a separator, so a folder must already end in a slash: "/data/lib/" gives
// "/data/lib/Quvara.db". Text that contains the file name is returned as it is, which lets callers
// pass a folder or a file.
QString withFileName(const QString& folderOrFile)
{
    return folderOrFile.contains(kDatabaseFileName) ? folderOrFile : folderOrFile + kDatabaseFileName;
}

QString withTrailingSlash(const QString& folder)
{
    return folder.endsWith(u'/') ? folder : folder + u'/';
}

} // namespace

FPlaylistDatabase* FPlaylistDatabase::m_DatabaseInstance = nullptr;

int GetDriveType(const QString& path)
{
    return quvara::platform::VolumeProvider::instance()->driveType(path);
}

bool GetDriveReadOnly(const QString& path)
{
    return quvara::platform::VolumeProvider::instance()->isReadOnly(path);
}

QString getStringFromDateTime(const QDateTime& dateTime)
{
    if (dateTime.isNull() || !dateTime.isValid())
        return QString();
    return dateTime.toString(Qt::ISODate);
}

// Tries the form getStringFromDateTime writes, then Qt's text form. Text in neither form gives an
// invalid date.
QDateTime getDateTimeFromString(const QString& text)
{
    const QDateTime iso = QDateTime::fromString(text, Qt::ISODate);
    return iso.isValid() ? iso : QDateTime::fromString(text, Qt::TextDate);
}

QString FPlaylistDatabase::configuredDatabasePath()
{
    return dj::global_settings.browser.get().databasePath;
}

FPlaylistDatabase* FPlaylistDatabase::getInstance()
{
    // The constructor runs with this non-recursive mutex held: code it reaches on the same thread
    // would deadlock by calling getInstance.
    QMutexLocker lock(&g_instanceMutex);
    if (!m_DatabaseInstance)
        m_DatabaseInstance = new FPlaylistDatabase();
    return m_DatabaseInstance;
}

FPlaylistDatabase::FPlaylistDatabase()
    : QObject(nullptr)
    , m_trackColumns(schema::trackColumns())
{
    // The library's slots run on the application's thread, whichever thread asks first.
    if (QCoreApplication* app = QCoreApplication::instance(); app && thread() != app->thread())
        moveToThread(app->thread());
    // One type under two names: queued connections and string-based signatures look a type up by
    // the spelling used in the declaration.
    qRegisterMetaType<TrackPtr>("dj::dbase::TrackPtr");
    qRegisterMetaType<TrackPtr>("TrackPtr");
    qRegisterMetaType<TrackList>("TrackList");
    m_allTracks.reserve(kTrackRoom);
    // The paths a walk queued for reading pass through this set: room for as many, so a
    // small library's first import does not rehash it on this thread either.
    m_tagsQueuedByWalk.reserve(kTrackRoom);

    // Set before the first file is opened below, so damage found in the main library at startup is
    // recorded too. Nobody can have connected to this object's signals yet, but the report stays
    // readable through damageReports.
    SqlConnections::setDamageHandler(
        [this](const QString& file, const QString& keptAs) { reportDamaged(file, keptAs); });

    // The setting counts only when it names an existing file, and only its folder is kept:
    // "/data/lib/Quvara.db" gives "/data/lib/". Otherwise the user directory is used.
    const QString configured = dj::toUniversalSeparators(configuredDatabasePath());
    QString folder = dj::get_user_directory();
    if (!configured.isEmpty() && QFileInfo(configured).isFile())
        folder = QFileInfo(configured).absolutePath();
    m_databaseFolder = dj::toUniversalSeparators(withTrailingSlash(folder));

    // A backup the user chose in place of a damaged library goes in before anything opens it.
    if (applyRequestedRestore(m_databaseFolder + QStringLiteral("Quvara.db")))
        qInfo("library database restored from its backup");
    // No volume is registered yet, so this resolves to the main file and creates it when it is
    // missing.
    getDbByPath(m_databaseFolder, true, true);

    static const char* const kImages[] = {
        ":/sampler/rating_star.png",
        ":/sampler/advisor0.png",
        ":/sampler/advisor20.png",
        ":/sampler/advisor40.png",
        ":/sampler/advisor60.png",
        ":/sampler/advisor80.png",
        ":/sampler/advisor100.png",
    };
    // GetSkinImg indexes this array with the skinImage value, so the order of kImages must follow
    // that enum.
    for (size_t i = 0; i < m_skinImages.size(); ++i)
        m_skinImages[i] = QImage(QLatin1String(kImages[i]));
    for (const QString& extension : getTrackStringList())
        AddMusicFileType(extension);

    // Creates empty slots, not threads: every entry starts as null, and stopLibraryThreads skips
    // those still null.
    m_bpmThreads.resize(std::max(1, QThread::idealThreadCount()));
    m_dirThread = new DirThread();
    quvara::sched::startThread(m_dirThread, QThread::LowPriority);
    LibraryServices::setBeatportObserver([this](BeatportService* service) { connectBeatportService(service); });
    if (const auto beatport = LibraryServices::beatportService())
        connectBeatportService(beatport.get());
}

FPlaylistDatabase::~FPlaylistDatabase()
{
    // Both callbacks capture this object; left in place, a later call would reach freed memory.
    LibraryServices::setBeatportObserver(nullptr);
    SqlConnections::setDamageHandler(nullptr);
}

void FPlaylistDatabase::stopLibraryThreads()
{
    // Producers first: analysis workers and the folder walker; the import layer's workers
    // then stop their own producers and drain the save queue; the listing thread goes last.
    if (m_exportThread) {
        m_exportThread->wait();
        delete m_exportThread;
        m_exportThread = nullptr;
    }
    QThread* indexThread = nullptr;
    {
        // The pointer is taken and the flag raised in one locked step, and the wait follows with
        // the mutex released, so a thread that needs the mutex to finish is not blocked by this
        // one.
        QMutexLocker lock(&m_searchIndexMutex);
        m_stoppingSearchIndex = true;
        indexThread = std::exchange(m_searchIndexThread, nullptr);
    }
    if (indexThread) {
        indexThread->wait();
        delete indexThread;
    }
    QList<QThread*> analysisWorkers;
    {
        // Closing, taking the worker list and dropping the requests form one step under the lock.
        // The waits come after its release, so a worker that needs the lock can still end.
        AnalysisLock lock(this);
        m_analysisClosed = true;
        analysisWorkers.swap(m_bpmThreads);
        m_analysisRequests.clear();
    }
    const auto service = LibraryServices::analysisService();
    for (QThread* worker : std::as_const(analysisWorkers)) {
        if (!worker)
            continue;
        // The stop request precedes the wait because the wait has no time limit.
        if (service)
            service->stop(worker);
        worker->wait();
        delete worker;
    }
    // Comes after the loop, when no worker of the list is running any more.
    if (service)
        service->deleteStaticParam();
    if (m_sysDirsThread) {
        m_sysDirsThread->stop();
        delete m_sysDirsThread;
        m_sysDirsThread = nullptr;
    }
}

// Returns a copy under the mutex, since LoadDatabase can replace the folder while other threads
// resolve paths.
QString FPlaylistDatabase::databaseFolder() const
{
    QMutexLocker lock(&m_pathsMutex);
    return m_databaseFolder;
}

QString FPlaylistDatabase::mainDatabaseFile() const
{
    return withFileName(databaseFolder());
}

QMap<QString, int> FPlaylistDatabase::driveDatabases() const
{
    QMutexLocker lock(&m_pathsMutex);
    return m_driveDatabases;
}

// A plain text prefix test. It relies on the folder's trailing slash: with "/data/lib/", the path
// "/data/lib2/a.mp3" does not match.
bool FPlaylistDatabase::isMainPath(const QString& path) const
{
    return path.startsWith(databaseFolder());
}

// An empty result stands for the main database. With "/media/usb/" registered, "/media/usb/a.mp3"
// gives "/media/usb/", while "/media/usb2/a.mp3" gives an empty string.
QString FPlaylistDatabase::driveFolderOf(const QString& path) const
{
    QMutexLocker lock(&m_pathsMutex);
    // Paths under the library folder belong to the main database, even when the library
    // folder itself lies on a removable volume.
    if (path.startsWith(m_databaseFolder))
        return QString();
    for (auto it = m_driveDatabases.cbegin(); it != m_driveDatabases.cend(); ++it) {
        if (!it.key().isEmpty() && path.startsWith(it.key()))
            return it.key();
    }
    return QString();
}

// Not a plain getter: it goes through MainDatabase, which opens the main file and creates it when
// missing.
QString FPlaylistDatabase::GetDatabasePath()
{
    const QSqlDatabase db = MainDatabase();
    return db.isValid() ? SqlConnections::fileOf(db) : QString();
}

QSqlDatabase FPlaylistDatabase::MainDatabase()
{
    return getDbByPath(databaseFolder(), true, true);
}

void FPlaylistDatabase::openMainDatabase()
{
    const QString folder = databaseFolder();
    if (folder.isEmpty() || !driveFolderOf(folder).isEmpty() || !QFileInfo::exists(mainDatabaseFile()))
        return;
    MainDatabase();
}

// Only the location of the path counts, not its file name: any path outside the registered volumes
// leads to the main file. A volume therefore has to be in m_driveDatabases before its database is
// asked for. With createIfMissing false, a missing file gives an invalid handle.
QSqlDatabase FPlaylistDatabase::getDbByPath(const QString& path, bool createIfMissing, bool open)
{
    const QString drive = driveFolderOf(path);
    const QString file = withFileName(drive.isEmpty() ? databaseFolder() : drive);
    if (!createIfMissing && !QFileInfo::exists(file))
        return QSqlDatabase();
    return databaseOfFile(file, open);
}

// Qt lets a connection be used only in the thread that created it, so the returned handle must not
// be passed to another thread.
QSqlDatabase FPlaylistDatabase::databaseOfFile(const QString& databaseFile, bool open)
{
    const QString name = getConnectionName(databaseFile);
    if (QSqlDatabase::contains(name))
        return SqlConnections::existing(name, open);
    return createDb(databaseFile, open);
}

QString FPlaylistDatabase::getConnectionName(const QString& databaseFile)
{
    return SqlConnections::connectionName(databaseFile);
}

QSqlDatabase FPlaylistDatabase::createDb(const QString& databaseFile, bool keepOpen)
{
    const QString file = withFileName(databaseFile);
    return SqlConnections::create(file, getConnectionName(file), keepOpen);
}

// Returns the first column of each row as text. A statement that fails gives an empty list, just
// like one without rows.
QStringList FPlaylistDatabase::query(const QString& statement, QSqlDatabase db)
{
    QStringList values;
    QSqlQuery q(db);
    if (q.prepare(statement) && q.exec()) {
        while (q.next())
            values << q.value(0).toString();
    }
    return values;
}

void FPlaylistDatabase::RemoveDatabaseByName(const QString& name)
{
    SqlConnections::remove(name);
}

void FPlaylistDatabase::closeAllConnectionFromThread()
{
    SqlConnections::removeThreadConnections();
}

void FPlaylistDatabase::startSaveThread()
{
    if (const auto workers = LibraryServices::workers())
        workers->startSaveThread();
}

// True means that the main library moved to another existing file, so what was loaded from the old
// one no longer applies. Naming the current main library, or a file that does not exist, returns
// false.
bool FPlaylistDatabase::LoadDatabase(const QString& databaseFile)
{
    QString file = dj::toUniversalSeparators(databaseFile);
    // A folder stands for the library inside it: "/data/lib" becomes "/data/lib/Quvara.db".
    if (QFileInfo(file).isDir())
        file = withTrailingSlash(file) + kDatabaseFileName;
    const bool exists = QFileInfo(file).isFile();

    if (exists && isMainPath(file)) {
        CheckDatabase(file);
        QSqlDatabase db = getDbByPath(file, false, false);
        db.close();
        startSaveThread();
        return false;
    }
    if (exists) {
        // Another library: it becomes the main database, and every connection to the old
        // main file goes, so no thread keeps writing there. Its tables are made before it
        // becomes the main database: a save thread that looks it up from then on must find
        // them, or its rows fail and are never stored.
        const QString oldFile = mainDatabaseFile();
        QSqlDatabase db = databaseOfFile(file, true);
        schema::bringUpToDate(db, m_trackColumns, true);
        {
            QMutexLocker lock(&m_pathsMutex);
            m_databaseFolder = withTrailingSlash(QFileInfo(file).absolutePath());
        }
        // oldFile was read before the folder changed; mainDatabaseFile() would name the new file
        // by now. The ';' is the separator in front of the file part of a connection name.
        SqlConnections::removeMatching(u';' + oldFile);
        startSaveThread();
        db.close();
        return true;
    }
    CheckDatabase(file);
    QSqlDatabase db = getDbByPath(file, false, false);
    db.close();
    startSaveThread();
    return false;
}

// The last call on the library: the object deletes itself, so no pointer to it may be used
// afterwards. Threads end before the connections are removed, because they may use them until they
// stop.
void FPlaylistDatabase::Cleanup(ProgressProc progress, void* context)
{
    // Carries out the reset that resetDb only noted, while the connections still exist.
    if (m_resetDb)
        deleteDatabaseTables();
    stopLibraryThreads();
    if (const auto workers = LibraryServices::workers())
        workers->stopAll(progress, context);
    if (m_dirThread) {
        m_dirThread->stop();
        delete m_dirThread;
        m_dirThread = nullptr;
    }
    SqlConnections::removeAll();
    {
        QMutexLocker lock(&m_pathsMutex);
        m_driveDatabases.clear();
    }
    // This mutex is a global, not a member, so unlocking it after the delete below is valid. A
    // getInstance call arriving meanwhile waits for the destructor and then builds a new library.
    QMutexLocker lock(&g_instanceMutex);
    if (m_DatabaseInstance == this)
        m_DatabaseInstance = nullptr;
    delete this;
}

void FPlaylistDatabase::resetDb()
{
    m_resetDb = true;
}

// Registers each mounted volume that is removable and writable, then opens, checks and loads its
// database. With onlyNew, volumes that already have a connection are passed over. present, when
// given, collects the volumes found, including those not loaded here.
void FPlaylistDatabase::scanVolumes(ProgressProc progress, void* context, bool onlyNew, QSet<QString>* present)
{
    const auto provider = quvara::platform::VolumeProvider::instance();
    const QString mainFolder = databaseFolder();
    for (const QString& volume : provider->mountedVolumes()) {
        const QString path = dj::toUniversalSeparators(volume);
        const int type = provider->driveType(path);
        // Anything but a removable volume (type 1) counts as read-only without asking the
        // provider.
        const bool readOnly = type != 1 || provider->isReadOnly(path);
        const QString folder = withTrailingSlash(path);
        // Type -1 is counted as present as well: a volume that is still listed as mounted but
        // cannot be examined is not dropped by UpdateDataBaseMap.
        if (present && (type == 1 || type == -1))
            present->insert(folder);
        // The volume that holds the library folder is served by the main database.
        if (type != 1 || readOnly || mainFolder.startsWith(folder))
            continue;
        // The close at the end of a scan keeps the connection's name registered, so a volume
        // loaded by an earlier scan on this thread is recognised here.
        if (onlyNew && QSqlDatabase::contains(getConnectionName(folder + kDatabaseFileName)))
            continue;
        {
            // Must precede getDbByPath, which would otherwise resolve the folder to the main
            // library. If the database does not open, the entry is taken out again below.
            QMutexLocker lock(&m_pathsMutex);
            m_driveDatabases.insert(folder, 1);
        }
        QSqlDatabase db = getDbByPath(folder, true, true);
        if (db.isValid() && db.isOpen()) {
            CheckDatabase(folder);
            loadTracksTables(progress, context, db, folder);
            // An open file would keep the volume from being unmounted.
            db.close();
        } else {
            QMutexLocker lock(&m_pathsMutex);
            m_driveDatabases.remove(folder);
        }
    }
}

// Adds volumes that appeared, then forgets those that are gone. The loop runs over a copy of the
// map, so entries can be removed on the way. Tracks of a vanished volume stay in the track map
// here; clearRemovedDatabaseAndTracks is what takes them out.
void FPlaylistDatabase::UpdateDataBaseMap()
{
    QSet<QString> present;
    scanVolumes(nullptr, nullptr, true, &present);
    for (const QString& key : driveDatabases().keys()) {
        if (present.contains(key))
            continue;
        SqlConnections::removeMatching(key);
        QMutexLocker lock(&m_pathsMutex);
        m_driveDatabases.remove(key);
    }
}

// Works from the connection names, whose part after the first ';' is the file:
// "x;/media/usb/Quvara.db" gives "/media/usb/Quvara.db". When that file no longer exists, the
// connection goes, then the volume holding it, then the tracks below that volume.
void FPlaylistDatabase::clearRemovedDatabaseAndTracks()
{
    for (const QString& name : QSqlDatabase::connectionNames()) {
        const int separator = name.indexOf(u';');
        const QString file = separator >= 0 ? name.mid(separator + 1) : QString();
        if (file.isEmpty() || QFileInfo::exists(file))
            continue;
        RemoveDatabaseByName(name);
        for (const QString& key : driveDatabases().keys()) {
            if (key.isEmpty() || !file.startsWith(key))
                continue;
            {
                QMutexLocker lock(&m_pathsMutex);
                m_driveDatabases.remove(key);
            }
            // Walks a copy of the keys, because m_allTracksRemove changes the map and takes its
            // mutex for each path.
            for (const QString& path : m_allTracksKeys()) {
                if (path.startsWith(key, Qt::CaseInsensitive))
                    m_allTracksRemove(path);
            }
        }
    }
}

bool FPlaylistDatabase::IsPathOnRemovableDrive(const QString& path)
{
    const QString folder = driveFolderOf(path);
    if (folder.isEmpty())
        return false;
    // Locked only after driveFolderOf has returned, as that takes the same non-recursive mutex. If
    // the volume is unregistered in between, value() gives 0 and the answer is false.
    QMutexLocker lock(&m_pathsMutex);
    return m_driveDatabases.value(folder) == 1;
}

// Empty for the main library, the volume's folder for a database on a registered volume.
QString FPlaylistDatabase::getDbMountPoint(const QSqlDatabase& db)
{
    return driveFolderOf(SqlConnections::fileOf(db));
}

QStringList FPlaylistDatabase::damagedDatabaseFiles() const
{
    QMutexLocker lock(&m_damagedMutex);
    return m_damagedFiles;
}

QList<FPlaylistDatabase::DamageReport> FPlaylistDatabase::damageReports() const
{
    QMutexLocker lock(&m_damagedMutex);
    return m_damageReports;
}

void FPlaylistDatabase::reportDamaged(const QString& file, const QString& keptAs)
{
    {
        // The file is claimed under the lock before the report is built, so two threads that meet
        // the same damage produce one notice. The backup search and the signal run without the
        // lock, which lets a receiver call damageReports.
        QMutexLocker lock(&m_damagedMutex);
        if (m_damagedFiles.contains(file))
            return;
        m_damagedFiles << file;
    }
    DamageReport report {file, keptAs, newestLibraryBackup(file), QString()};
    const QString shown = QDir::toNativeSeparators(file);
    report.notice = keptAs.isEmpty()
        ? tr("The library database %1 is damaged. It was left untouched; the library starts empty.").arg(shown)
        : tr("The library database %1 is damaged. It was kept as %2; the library starts with a new, empty one.")
              .arg(shown, QDir::toNativeSeparators(keptAs));
    {
        QMutexLocker lock(&m_damagedMutex);
        m_damageReports << report;
    }
    sendFileNotice(dj::DJERROR_FILE, report.notice, 81);
}

void FPlaylistDatabase::sendFileNotice(int kind, const QString& text, int number)
{
    dj::UIDJError notice;
    notice.code = kind;
    notice.text = text;
    notice.priority = number;
    emit send_error(dj::DJErrorEnum(kind), 0, QVariant::fromValue(notice));
}

QList<QString> FPlaylistDatabase::GetMusicTypeFileList() const
{
    return m_musicFileTypes;
}

// Stores the name-filter form: "mp3" becomes "*.mp3". RemoveMusicFileType has to build the same
// text to find it. Duplicates are not checked, and one removal takes out one entry.
void FPlaylistDatabase::AddMusicFileType(const QString& extension)
{
    m_musicFileTypes.append(QStringLiteral("*.") + extension);
}

void FPlaylistDatabase::SetMusicFileTypeList(const QList<QString>& patterns)
{
    m_musicFileTypes = patterns;
}

void FPlaylistDatabase::RemoveMusicFileType(const QString& extension)
{
    m_musicFileTypes.removeOne(QStringLiteral("*.") + extension);
}

void FPlaylistDatabase::SetPlaylist(const QString& path, bool isPlaylist)
{
    m_isPlaylist = isPlaylist;
    m_currentPlaylist = path;
}

// A value outside the array gives a null image.
QImage FPlaylistDatabase::GetSkinImg(skinImage image) const
{
    const int index = int(image);
    return index >= 0 && index < int(m_skinImages.size()) ? m_skinImages[size_t(index)] : QImage();
}

// Each name and link is followed by a space; storesFromText skips the empty piece this leaves at
// the end.
QString FPlaylistDatabase::getStores(const TrackPtr& track)
{
    QString text;
    const QMap<QString, QVariant> stores = track->getStores();
    for (auto it = stores.cbegin(); it != stores.cend(); ++it)
        text += it.key() + u' ' + it.value().toString() + u' ';
    return text;
}

void FPlaylistDatabase::setStores(const QVariant& value, const TrackPtr& track)
{
    track->setStores(storesFromText(value.toString()));
}

// Collects pieces into a name until a link closes it, so names may contain spaces: the pieces
// "Beat", "Shop", link, "Other", link give the entries "Beat Shop" and "Other". A name without a
// link after it is dropped, and a repeated name keeps its last link.
QMap<QString, QVariant> FPlaylistDatabase::storesFromText(const QString& text)
{
    QMap<QString, QVariant> stores;
    QString name;
    for (const QString& piece : text.split(u' ', Qt::SkipEmptyParts)) {
        const bool isLink = piece.startsWith(QLatin1String("http://")) || piece.startsWith(QLatin1String("https://"));
        // A link with no name before it is not stored; it becomes the start of the next name.
        if (!name.isEmpty() && isLink) {
            stores.insert(name, piece);
            name.clear();
        } else {
            name = name.isEmpty() ? piece : name + u' ' + piece;
        }
    }
    return stores;
}

bool FPlaylistDatabase::isBuiltInSound(const QString& path)
{
    return path == QLatin1String(":/settings/res/settings/master.wav")
        || path == QLatin1String(":/help/res/help/left.wav") || path == QLatin1String(":/help/res/help/right.wav");
}

// ---- The track map ------------------------------------------------------------------

void FPlaylistDatabase::m_allTracksClear()
{
    letGo(takeAllTracks());
}

FPlaylistDatabase::ReleasedTracks FPlaylistDatabase::takeAllTracks()
{
    ReleasedTracks released;
    {
        // Swapping keeps the locked time short: the records are not freed here but wherever the
        // caller drops the result.
        QMutexLocker lock(&m_allTracksMutex);
        released.tracks.swap(m_allTracks);
        m_allTracks.reserve(kTrackRoom);
        m_allTracksGeneration.fetch_add(1, std::memory_order_relaxed);
        m_allTracksClears.fetch_add(1, std::memory_order_release);
    }
    // The search index holds every record too: without this a reload would keep the old
    // library alive beside the new one until the next search.
    released.index = m_searchIndex.take();
    return released;
}

void FPlaylistDatabase::letGo(ReleasedTracks released)
{
    // Counted first, because the map is emptied next. Index and map both have to go before the
    // trim, which can only hand back memory already freed. Records still held elsewhere stay
    // alive.
    const qsizetype count = released.tracks.size();
    released.index.reset();
    released.tracks = {};
    // A large library was built by the loader's threads, each in its own heap arena; what it
    // freed stays resident until handed back, and the next load would come on top of it.
    if (count >= kTrimAfterTracks)
        malloc_trim(0);
}

void FPlaylistDatabase::m_allTracksInsert(const QString& path, TrackPtr track)
{
    if (isBuiltInSound(path))
        return;
    {
        QMutexLocker lock(&m_allTracksMutex);
        // One look-up: the slot is made empty when the path is new.
        const qsizetype before = m_allTracks.size();
        TrackPtr& slot = m_allTracks[path];
        // The size comparison covers a new path stored with a null track: the fresh slot is null
        // too and would look unchanged. Storing the same record again leaves the generation alone,
        // so whatever was derived from it stays valid.
        if (m_allTracks.size() != before || slot != track) {
            slot = track;
            m_allTracksGeneration.fetch_add(1, std::memory_order_relaxed);
        }
    }
    if (!track)
        return;
    // The map's mutex is released by now, so the two mutexes are not nested. This check runs even
    // when the same record was stored again, as its artist or genre may have changed since.
    const QString artist = track->getArtist();
    const QString genre = track->getGenre();
    QMutexLocker lock(&m_namesMutex);
    if (!m_artists.contains(artist))
        m_artistsChanged = true;
    if (!m_genres.contains(genre))
        m_genresChanged = true;
}

// Null for an unknown path, but also for a path stored with a null track; m_allTracksContains
// tells the two apart.
TrackPtr FPlaylistDatabase::m_allTracksValue(const QString& path)
{
    QMutexLocker lock(&m_allTracksMutex);
    return m_allTracks.value(path);
}

bool FPlaylistDatabase::m_allTracksContains(const QString& path)
{
    QMutexLocker lock(&m_allTracksMutex);
    return m_allTracks.contains(path);
}

void FPlaylistDatabase::m_allTracksRemove(const QString& path)
{
    QMutexLocker lock(&m_allTracksMutex);
    // Removing an unknown path does not raise the generation.
    if (m_allTracks.remove(path))
        m_allTracksGeneration.fetch_add(1, std::memory_order_relaxed);
}

QList<QString> FPlaylistDatabase::m_allTracksKeys()
{
    QMutexLocker lock(&m_allTracksMutex);
    return m_allTracks.keys();
}

// A snapshot of the list, not of the tracks: the pointers lead to the records the map itself
// holds, and the map may change once the mutex is released.
QList<TrackPtr> FPlaylistDatabase::m_allTracksValues()
{
    QMutexLocker lock(&m_allTracksMutex);
    return m_allTracks.values();
}

// The sample and recording lists have no mutex of their own; they are read under the track map's.
QList<QString> FPlaylistDatabase::samples()
{
    QMutexLocker lock(&m_allTracksMutex);
    return m_samples;
}

QList<QString> FPlaylistDatabase::recordings()
{
    QMutexLocker lock(&m_allTracksMutex);
    return m_recordings;
}

} // namespace dj::dbase
