/*
 * Searches for missing files on a worker thread. The owner hands over a root and the tracks with
 * relocate(), starts the thread and polls getStatus(); run() takes the tracks one by one, and
 * checkPath() reports a hit to the playlist database. A search returns an empty path for no hit,
 * which also covers a stop, so the callers need no separate error case. The mutex guards the
 * counter and the searched folder, the stop flag is atomic, and the other members have no lock, so
 * relocate() must not be called while the thread runs.
 */
#include "browser/RelocateThread.h"

#include "core/paths.h"
#include "core/sched.h"
#include "dbase/FPlaylistDatabase.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>

namespace dj::view {

using namespace dj::dbase;

namespace {

// A folder and a name below it; a root folder already ends with its separator.
QString joinPath(const QString& folder, const QString& name)
{
    // "/" with "a" gives "/a", not "//a". The paths in m_visited are compared as text, so a
    // doubled separator would make one folder look like two.
    return folder.endsWith(u'/') ? folder + name : folder + u'/' + name;
}

} // namespace

RelocateThread::RelocateThread(QObject* parent)
    : QThread(parent)
{
}

RelocateThread::~RelocateThread()
{
    // The flag goes up before the wait, else the wait would last until the whole list was
    // searched. The wait is needed because run() uses the members that are destroyed next.
    m_stop = true;
    wait();
}

void RelocateThread::relocate(const QString& folder, const QList<TrackPtr>& tracks)
{
    m_root = folder;
    m_tracks = tracks;
    m_stop = false; // here, not in run(): a stop asked right after the start still counts
}

void RelocateThread::stop()
{
    // The flag stays up until the next relocate(). The wait returns at once if the thread is not
    // running.
    m_stop = true;
    wait();
}

QPair<int, QString> RelocateThread::getStatus() const
{
    QMutexLocker locker(&m_statusLock);
    return {m_relocated, m_searched};
}

void RelocateThread::setSearched(const QString& folder)
{
    QMutexLocker locker(&m_statusLock);
    m_searched = folder;
}

void RelocateThread::run()
{
    quvara::sched::setThreadRole(quvara::sched::ROLE_UTILITY);
    {
        QMutexLocker locker(&m_statusLock);
        m_relocated = 0;
    }
    // The folder of the latest hit, filled in by checkPath() and empty until the first one.
    QString remembered;
    for (const TrackPtr& track : std::as_const(m_tracks)) {
        if (m_stop)
            break;
        if (!track)
            continue;
        const QString path = dj::toUniversalSeparators(track->getTag(ColAbsolutePath));
        // A track whose file is still in place is skipped and not counted, so the count can end
        // below the number of tracks.
        if (QFileInfo::exists(path))
            continue;
        // "/music/house/a.mp3" splits into "", "music", "house" and "a.mp3"; without the first and
        // last part the folder names "music" and "house" remain.
        QStringList folderNames = path.split(u'/');
        if (!folderNames.isEmpty())
            folderNames.removeFirst();
        if (!folderNames.isEmpty())
            folderNames.removeLast();
        const QString name = track->getTag(ColFileName).isEmpty() ? QFileInfo(path).fileName()
                                                                   : track->getTag(ColFileName);
        bool ok = false;
        const qint64 size = track->getTag(ColFileSize).toLongLong(&ok);
        // A size tag that is empty, not a number or zero gives -1, and then the name alone
        // decides.
        m_size = ok && size > 0 ? size : -1;
        if (checkPath(remembered, quickRelocate(m_root, name, folderNames), track))
            continue;
        if (!remembered.isEmpty() && checkPath(remembered, quickRelocate(remembered, name, folderNames), track))
            continue;
        checkPath(remembered, fullRelocate(m_root, name), track);
    }
    // A stop leaves the loop by break, so the connections are closed and the signal is sent in
    // that case too.
    FPlaylistDatabase::getInstance()->closeAllConnectionFromThread();
    emit finished();
}

bool RelocateThread::enter(const QString& folder)
{
    if (m_stop)
        return false;
    const QFileInfo info(folder);
    if (!info.isDir())
        return false;
    // The canonical path makes two spellings of one folder count as the same.
    const QString canonical = info.canonicalFilePath();
    if (m_visited.contains(canonical))
        return false;
    m_visited.insert(canonical);
    setSearched(folder);
    return true;
}

bool RelocateThread::matches(const QString& candidate) const
{
    const QFileInfo info(candidate);
    return info.isFile() && (m_size < 0 || info.size() == m_size);
}

QString RelocateThread::quickRelocate(const QString& folder, const QString& name, const QList<QString>& folderNames)
{
    // Each search starts with an empty set; otherwise the folders of the previous attempt would be
    // refused in this one.
    m_visited.clear();
    return quickSearch(folder, name, folderNames);
}

// Depth first, with the full list of names tried again at each level, so levels may be missing or
// regrouped. For "music" and "house" under /r the order is /r, /r/music, /r/music/music,
// /r/music/house, then /r/house, as far as these exist.
QString RelocateThread::quickSearch(const QString& folder, const QString& name, const QList<QString>& folderNames)
{
    if (folder.isEmpty() || !enter(folder))
        return {};
    const QString candidate = folder + u'/' + name;
    if (matches(candidate))
        return candidate;
    for (const QString& child : folderNames) {
        // ".." would lead out of the chosen folder; an empty name or "." would lead back to the
        // same one.
        if (child.isEmpty() || child == QLatin1String(".") || child == QLatin1String(".."))
            continue;
        const QString below = folder + u'/' + child;
        if (QFileInfo(below).isSymLink())
            continue;
        const QString found = quickSearch(below, name, folderNames);
        if (!found.isEmpty())
            return found;
    }
    return {};
}

QString RelocateThread::fullRelocate(const QString& folder, const QString& name)
{
    m_visited.clear();
    if (folder.isEmpty() || !enter(folder))
        return {};
    return fullSearch(folder, QFileInfo(folder).canonicalFilePath(), name);
}

// The folder is entered already. Its subfolders come from a listing without links, so each
// one is a directory and its canonical path is the folder's with its name added: no further
// stat or path resolution per folder.
QString RelocateThread::fullSearch(const QString& folder, const QString& canonical, const QString& name)
{
    const QString candidate = joinPath(folder, name);
    if (matches(candidate))
        return candidate;
    QStringList children;
    QDirIterator it(folder, QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks);
    while (it.hasNext())
        children.append(it.nextFileInfo().fileName());
    for (const QString& child : std::as_const(children)) {
        if (m_stop)
            return {};
        const QString childCanonical = joinPath(canonical, child);
        if (m_visited.contains(childCanonical))
            continue;
        // Marked here directly, because enter() would resolve the path again.
        m_visited.insert(childCanonical);
        const QString childFolder = joinPath(folder, child);
        setSearched(childFolder);
        const QString found = fullSearch(childFolder, childCanonical, name);
        if (!found.isEmpty())
            return found;
    }
    return {};
}

bool RelocateThread::checkPath(QString& folder, const QString& found, const TrackPtr& track)
{
    if (found.isEmpty())
        return false;
    folder = QFileInfo(found).absolutePath();
    FPlaylistDatabase::getInstance()->RelocateTrack(track, found);
    // Locked only after the database call, so getStatus() does not have to wait for it.
    QMutexLocker locker(&m_statusLock);
    ++m_relocated;
    return true;
}

} // namespace dj::view
