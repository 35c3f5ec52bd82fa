/*
 * Tells tracks from playlists by file name, and builds on that for folder listings, drops and new
 * playlist paths. One fixed extension list serves the track questions, while getFormat matches
 * playlist suffixes separately. Only the drop check and the search for a free playlist name look
 * at the disk.
 */
#include "dbase/TrackFileTypes.h"

#include "core/DragAndDrop.h"
#include "core/paths.h"

#include <QDir>
#include <QDragMoveEvent>
#include <QMimeData>
#include <QUrl>

namespace dj::dbase {

namespace {

// Built once, before its first reader, whichever thread asks first.
const QStringList& supportedList()
{
    // Entries stay lower-case, because isSupportedExtension lowers only its argument, and in this
    // order, because callers use the index.
    static const QStringList g_supported_extenstion_list
        = {"mp3", "ogg", "aac", "wav", "aiff", "aif", "aifc", "m4a", "wma", "djs", "djz", "flac"};
    return g_supported_extenstion_list;
}

// Only the text after the last dot counts: "mix.old.m3u" gives "m3u", while "mix" and "mix." both
// give an empty suffix.
QString suffixOf(const QString& path)
{
    const QString name = QFileInfo(path).fileName();
    const qsizetype dot = name.lastIndexOf(u'.');
    return dot < 0 ? QString() : name.mid(dot + 1);
}

} // namespace

QStringList getTrackStringList()
{
    return supportedList();
}

int getFormat(const QFileInfo& file)
{
    const QString suffix = suffixOf(file.fileName());
    if (suffix == QLatin1String("m3u") || suffix == QLatin1String("m3u8"))
        return PLAYLIST_M3U;
    if (suffix == QLatin1String("pls"))
        return PLAYLIST_PLS;
    if (suffix == QLatin1String("xspf"))
        return PLAYLIST_XSPF;
    return PLAYLIST_NONE;
}

bool isTrack(const QString& path)
{
    // Asked once per library track by whole-library walks: no temporaries.
    const QStringView name = QStringView(path).sliced(path.lastIndexOf(u'/') + 1);
    // The dot may come first: ".mp3" has it at 0, leaves "mp3" and counts as a track.
    const qsizetype dot = name.lastIndexOf(u'.');
    if (dot < 0 || dot + 1 == name.size())
        return false;
    const QStringView suffix = name.sliced(dot + 1);
    for (const QString& extension : supportedList()) {
        if (suffix.compare(extension, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

bool isSupportedExtension(const QString& extension)
{
    return supportedList().contains(extension.toLower());
}

QStringList getTrackExtensionsFilters()
{
    QStringList filters;
    for (const QString& extension : supportedList())
        if (extension != QLatin1String("djs") && extension != QLatin1String("djz"))
            filters.append(QStringLiteral("*.") + extension);
    return filters;
}

QStringList getFormatStringList()
{
    return {QStringLiteral("m3u"), QStringLiteral("pls"), QStringLiteral("xspf")};
}

bool isDataSupported(QDragMoveEvent* event)
{
    const QMimeData* mime = event ? event->mimeData() : nullptr;
    if (!mime)
        return false;
    const QString text = mime->text();
    if (text == QLatin1String("BEATPORT://") || text == QLatin1String("SOUNDCLOUD://")
        || text == QLatin1String("TIDAL://"))
        return true;
    // Once a drag carries URLs, the first one alone decides, and the program's own payload is not
    // looked at.
    if (mime->hasUrls()) {
        const QList<QUrl> urls = mime->urls();
        if (urls.isEmpty())
            return false;
        // A URL that is not local gives an empty path, which does not exist, so the converted
        // string is tried instead.
        QString path = urls.first().toLocalFile();
        if (!QFileInfo::exists(path))
            path = dj::getGoodURLString(urls.first());
        path = dj::toUniversalSeparators(path);
        return QFileInfo(path).isFile() && isTrack(path);
    }
    return mime->hasFormat(QStringLiteral("application/quvara-dnd"));
}

// Nothing is created here, so a second call before the file is written gives the same name. With
// Playlist_1 and Playlist_3 taken it returns Playlist_2.
QFileInfo newPlaylistFilePath(const QString& extension)
{
    const QString home = QDir::homePath();
    for (int n = 1;; ++n) {
        const QFileInfo candidate(QStringLiteral("%1/Playlists/Playlist_%2.%3").arg(home).arg(n).arg(extension));
        if (!candidate.exists())
            return candidate;
    }
}

} // namespace dj::dbase
