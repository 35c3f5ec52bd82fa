// Export of playlists to M3U, PLS, XSPF and the JSON playlist file, and import of the latter.
#include "core/paths.h"
#include "dbase/FPlaylistDatabase.h"
#include "dbase/LibraryServices.h"
#include "dbase/PlaylistFiles.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLoggingCategory>
#include <QSaveFile>
#include <QThread>

namespace dj::dbase {

namespace {

Q_LOGGING_CATEGORY(lcExport, "quvara.dbase.export")

constexpr int kMaxJsonDepth = 64;

// The export file name of a source file: its own name, or name_2.ext, name_3.ext... when
// another file of this export already took it.
QString exportName(const QString& source, QMap<QString, QString>& names)
{
    const QString fileName = QFileInfo(source).fileName();
    QString candidate = fileName;
    for (int k = 2;; ++k) {
        // The map goes from export name to source and is shared by the whole tree of lists, so a
        // name is unique across all of them, not just within one list.
        const auto it = names.constFind(candidate);
        if (it == names.cend()) {
            names.insert(candidate, source);
            return candidate;
        }
        // The same file met again keeps its name, so a track in several lists is copied once.
        if (it.value() == source)
            return candidate;
        // The number goes before the first dot: song.live.mp3 becomes song_2.live.mp3, and a name
        // without a dot gets it at the end.
        const qsizetype dot = fileName.indexOf(u'.');
        candidate = dot < 0 ? fileName + u'_' + QString::number(k)
                            : fileName.left(dot) + u'_' + QString::number(k) + fileName.mid(dot);
    }
}

// Levels of lists nested through "children".
int listDepth(const QJsonObject& object)
{
    int deepest = 0;
    // A missing or mistyped "children" reads as an empty array, so a list without sublists has
    // depth 1 and one with a plain sublist has 2. ImportPlaylist() checks this before
    // readRecords() recurses.
    for (const QJsonValue& child : object.value(QStringLiteral("children")).toArray()) {
        if (child.isObject())
            deepest = std::max(deepest, listDepth(child.toObject()));
    }
    return deepest + 1;
}

// Names become one segment of the tree's paths.
QString importedName(const QJsonObject& object)
{
    QString name = object.value(QStringLiteral("name")).toString();
    // A slash would read as one more level, so "Rock/Pop" is imported as "Rock_Pop". A name that
    // is missing or not a string ends as "Untitled".
    name.replace(u'/', u'_');
    return name.isEmpty() ? QStringLiteral("Untitled") : name;
}

InternalPlaylistType_enum importedType(const QJsonObject& object)
{
    const QJsonValue value = object.value(QStringLiteral("type"));
    const double number = value.toDouble(-1.0);
    // Strings, a missing type and fractions such as 2.5 become a playlist here, before the cast
    // below could cut a fraction down to some other type.
    if (!value.isDouble() || number != std::floor(number))
        return PLAYLIST_TYPE_PLAYLIST;
    switch (int(number)) {
    case PLAYLIST_TYPE_FOLDER:
    case PLAYLIST_TYPE_OLD_FOLDER:
        return PLAYLIST_TYPE_FOLDER;
    case PLAYLIST_TYPE_SMART:
        return PLAYLIST_TYPE_SMART;
    case PLAYLIST_TYPE_SERATO_CRATE:
        return PLAYLIST_TYPE_SERATO_CRATE;
    default:
        // Entries and the hidden list are the library's own; anything else is a playlist.
        return PLAYLIST_TYPE_PLAYLIST;
    }
}

// A track string of the file: a file beside the import, when it is one, else as written.
QString importedTrack(const QString& text, const QString& folder)
{
    // cleanPath() resolves "..": with folder /music/set, ../a.mp3 becomes /music/a.mp3, which
    // fails the prefix test and is returned as written. The slash at the end of the prefix keeps
    // /music/set2 from passing for /music/set.
    const QString joined = QDir::cleanPath(folder + u'/' + text);
    const bool inside = joined.startsWith(folder + u'/');
    if (inside && QFileInfo(joined).isFile())
        return joined;
    return text;
}

void readRecords(const QJsonObject& object, const QString& parentPath, const QString& folder,
    QList<InternalPlaylistPtr>& records)
{
    // A child that is not an object arrives here as an empty one and is dropped, as is a literal
    // {}.
    if (object.isEmpty())
        return;
    const QString name = importedName(object);
    auto record = InternalPlaylistPtr::create(importedType(object), parentPath, name, QString());
    if (object.contains(QStringLiteral("trackList"))) {
        for (const QJsonValue& track : object.value(QStringLiteral("trackList")).toArray()) {
            if (track.isString())
                record->AppendTrack(importedTrack(track.toString(), folder));
        }
    }
    // A list goes in before its children, so ImportPlaylist() adds each parent before the lists
    // whose path hangs on it.
    records.append(record);
    for (const QJsonValue& child : object.value(QStringLiteral("children")).toArray())
        readRecords(child.toObject(), record->getFullPath(), folder, records);
}

// Copies through a temporary name and a rename, so a destination never holds half a file.
bool copyWhole(const QString& source, const QString& target, QString& failure)
{
    const QString temporary = target + QStringLiteral(".part");
    // QFile::copy() refuses an existing destination, so a leftover of an earlier run would block
    // the copy.
    QFile::remove(temporary);
    if (!QFile::copy(source, temporary)) {
        failure = QCoreApplication::translate("FPlaylistDatabase", "%1 could not be copied to %2").arg(source, target);
        QFile::remove(temporary);
        return false;
    }
    // QFile::rename() does not overwrite either: a target that has appeared meanwhile makes this
    // fail and stays as it is.
    if (!QFile::rename(temporary, target)) {
        failure = QCoreApplication::translate("FPlaylistDatabase", "%1 could not be written").arg(target);
        QFile::remove(temporary);
        return false;
    }
    return true;
}

} // namespace

// Only opens the registered dialog, passing the name, the start folder and whether the list is a
// folder; ProcessExportPlaylist() does the writing.
void FPlaylistDatabase::ExportPlaylist(InternalPlaylistPtr playlist)
{
    if (!playlist)
        return;
    const QString destination = dj::get_user_directory() + QStringLiteral("/Playlist/");
    QDir().mkpath(destination);
    const auto opener = LibraryServices::exportDialogOpener();
    if (!opener) {
        qCWarning(lcExport) << "no export dialog is registered; nothing was exported";
        return;
    }
    const InternalPlaylistType_enum type = playlist->getType();
    opener(playlist->getName(), destination, type == PLAYLIST_TYPE_FOLDER || type == PLAYLIST_TYPE_OLD_FOLDER,
        playlist);
}

QList<TrackPtr> FPlaylistDatabase::exportTracks(const InternalPlaylistPtr& playlist)
{
    // For the playlist that is current, the tracks come from getChannelTracks(0) and not from its
    // stored paths.
    if (!playlist || (m_isPlaylist && m_currentPlaylist == playlist->getFullPath()))
        return getChannelTracks(0);
    QList<TrackPtr> tracks;
    for (const QString& path : playlist->getTracks()) {
        TrackPtr track = m_allTracksValue(path);
        // A path the library does not know still gets an entry, through a track made for this
        // export and not added to the library.
        if (!track) {
            track = TrackPtr::create(QFileInfo(path), false, false);
            track->setTag(ColAbsolutePath, path);
        }
        tracks.append(track);
    }
    return tracks;
}

// Builds one list and calls itself for its children with the same exportNames, which in the end
// holds each existing file of the tree under its export name.
QJsonObject FPlaylistDatabase::playlistJson(const InternalPlaylistPtr& playlist, QMap<QString, QString>& exportNames)
{
    QJsonObject object;
    object.insert(QStringLiteral("name"), playlist->getName());
    object.insert(QStringLiteral("order"), playlist->getOrder());
    const InternalPlaylistType_enum type = playlist->getType();
    object.insert(QStringLiteral("type"), type == PLAYLIST_TYPE_OLD_FOLDER ? int(PLAYLIST_TYPE_FOLDER) : int(type));
    QJsonArray tracks;
    // An existing file is written as a bare name, anything else as its stored path. /a/x.mp3 and
    // /b/x.mp3 become x.mp3 and x_2.mp3, which importedTrack() looks for beside the JSON file.
    for (const QString& path : playlist->getTracks())
        tracks.append(QFileInfo(path).isFile() ? exportName(path, exportNames) : path);
    if (!tracks.isEmpty())
        object.insert(QStringLiteral("trackList"), tracks);
    QJsonArray children;
    for (const InternalPlaylistPtr& child : getPlaylists(playlist->getFullPath(), true))
        children.append(playlistJson(child, exportNames));
    if (!children.isEmpty())
        object.insert(QStringLiteral("children"), children);
    return object;
}

void FPlaylistDatabase::ProcessExportPlaylist(export_information info)
{
    static const char* const kSuffixes[] = {".m3u", ".pls", ".xspf", ".json"};
    emit exportStart();
    // The format must be checked before it indexes kSuffixes. exportStart has been emitted by now,
    // so even a refusal goes through finishExport() to report its end.
    if (info.format < 0 || info.format > 3 || !info.playlist || m_exportThread) {
        finishExport(false, QString());
        return;
    }
    const QString target = info.filePath + QLatin1String(kSuffixes[info.format]);
    if (QFileInfo::exists(target) && !LibraryServices::askReplace(target)) {
        finishExport(false, QString());
        return;
    }

    // The track list or the JSON is gathered here and captured by value, so the work does not
    // reach into this object while it writes.
    std::function<bool(QString&)> work;
    if (info.format < 3) {
        const QList<TrackPtr> tracks = exportTracks(info.playlist);
        const int format = info.format;
        work = [tracks, target, format](QString& failure) {
            bool saved = false;
            if (format == 0) {
                M3UPlaylist list(tracks);
                list.setName(target);
                saved = list.save(QFileInfo(target), false);
            } else if (format == 1) {
                PLSPlaylist list(tracks);
                saved = list.save(QFileInfo(target), false);
            } else {
                XSPFPlaylist list(tracks);
                list.setName(target);
                saved = list.savePlaylist(QFileInfo(target), false);
            }
            if (!saved)
                failure = QCoreApplication::translate("FPlaylistDatabase", "%1 could not be written").arg(target);
            return saved;
        };
    } else {
        QMap<QString, QString> names;
        const QByteArray json = QJsonDocument(playlistJson(info.playlist, names)).toJson(QJsonDocument::Indented);
        const QString folder = QFileInfo(target).absolutePath();
        if (info.copyFiles) {
            // Copies never replace a file: stop before anything is written.
            for (auto it = names.cbegin(); it != names.cend(); ++it) {
                const QString destination = folder + u'/' + it.key();
                if (QFileInfo::exists(destination)) {
                    finishExport(false, tr("%1 already exists; nothing was exported").arg(destination));
                    return;
                }
            }
        } else {
            // The JSON is built already, so emptying the map only leaves the thread nothing to
            // copy.
            names.clear();
        }
        work = [json, names, folder, target](QString& failure) {
            // QSaveFile writes to a temporary file until commit(), so the target is replaced only
            // after all copies have succeeded. If a copy or the commit fails, the copies made so
            // far are removed again.
            QSaveFile file(target);
            if (!file.open(QIODevice::WriteOnly) || file.write(json) != json.size()) {
                failure = QCoreApplication::translate("FPlaylistDatabase", "%1 could not be written").arg(target);
                return false;
            }
            QStringList copied;
            for (auto it = names.cbegin(); it != names.cend(); ++it) {
                const QString destination = folder + u'/' + it.key();
                if (!copyWhole(it.value(), destination, failure)) {
                    for (const QString& made : std::as_const(copied))
                        QFile::remove(made);
                    file.cancelWriting();
                    return false;
                }
                copied << destination;
            }
            if (!file.commit()) {
                for (const QString& made : std::as_const(copied))
                    QFile::remove(made);
                failure = QCoreApplication::translate("FPlaylistDatabase", "%1 could not be written").arg(target);
                return false;
            }
            return true;
        };
    }
    m_exportThread = QThread::create([this, work] {
        QString failure;
        const bool ok = work(failure);
        // The result is queued to this object's thread, because finishExport() waits for and
        // deletes the very thread that runs this lambda.
        QMetaObject::invokeMethod(this, [this, ok, failure] { finishExport(ok, failure); }, Qt::QueuedConnection);
    });
    m_exportThread->start();
}

void FPlaylistDatabase::finishExport(bool ok, const QString& failure)
{
    // Deleting a QThread that still runs is fatal, so it is waited for first; the null pointer
    // then lets the next export start.
    if (m_exportThread) {
        m_exportThread->wait();
        delete m_exportThread;
        m_exportThread = nullptr;
    }
    if (!failure.isEmpty())
        sendFileNotice(dj::DJERROR_FILE, failure, 81);
    if (ok)
        emit exportDone();
    else
        emit exportFail();
}

void FPlaylistDatabase::waitForExport()
{
    if (m_exportThread)
        m_exportThread->wait();
    // The worker's finishExport() call may still be queued when the thread has ended. Delivering
    // it here completes the export without going back to the event loop, so this must be called on
    // the object's own thread.
    QCoreApplication::sendPostedEvents(this);
}

void FPlaylistDatabase::ImportPlaylist(const QString& parentPath, const QString& filePath)
{
    QFile file(filePath);
    if (!file.open(QIODevice::ReadOnly)) {
        sendFileNotice(dj::DJERROR_FILE, tr("%1 cannot be read").arg(filePath), 81);
        return;
    }
    if (file.size() > PlaylistFile::kMaxTextFileSize) {
        sendFileNotice(dj::DJERROR_FILE, tr("%1 is too large to be a playlist").arg(filePath), 81);
        return;
    }
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &error);
    const QString folder = QFileInfo(filePath).absoluteDir().canonicalPath();
    // A parent path that does not begin with # is replaced by "#" itself.
    const QString parent = parentPath.startsWith(u'#') ? parentPath : QStringLiteral("#");
    QList<InternalPlaylistPtr> records;
    if (error.error != QJsonParseError::NoError) {
        sendFileNotice(dj::DJERROR_FILE, tr("%1 is not a playlist file: %2").arg(filePath, error.errorString()), 81);
    } else if (!document.isObject()) {
        sendFileNotice(dj::DJERROR_FILE, tr("%1 is not a playlist file").arg(filePath), 81);
    } else if (listDepth(document.object()) > kMaxJsonDepth) {
        sendFileNotice(dj::DJERROR_FILE, tr("%1 nests its lists too deeply and was not imported").arg(filePath), 81);
    } else {
        // Depth 64 still passes, 65 is refused. The records are collected whole before the first
        // is added, so a refused file adds no lists.
        readRecords(document.object(), parent, folder, records);
    }
    for (const InternalPlaylistPtr& record : std::as_const(records))
        addPlaylist(record->getPath(), record, true);
    emit RefreshPlaylists();
}

} // namespace dj::dbase
