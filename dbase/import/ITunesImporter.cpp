#include "dbase/import/ITunesImporter.h"

#include "core/paths.h"
#include "core/sched.h"
#include "dbase/LibraryTextHelpers.h"
#include "dbase/TrackFileTypes.h"
#include "dbase/import/ForeignXml.h"
#include "dbase/import/ImportLimits.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QUrl>

namespace dj::dbase {

namespace {

ITunesImporter::FileChooser& chooser()
{
    static ITunesImporter::FileChooser chooser;
    return chooser;
}

QString percentDecoded(const QString& text)
{
    return text.contains(u'%') ? QUrl::fromPercentEncoding(text.toUtf8()) : text;
}

// "file://" and the host name that means this machine.
constexpr QLatin1StringView kLocalHostPrefix("file://localhost");

} // namespace

ITunesImporterWorker::ITunesImporterWorker(ItunesLibrary* library, bool replaceAll)
    : m_library(library)
    , m_replaceAll(replaceAll)
{
}

ITunesImporterWorker::~ITunesImporterWorker()
{
    stop();
    wait();
}

void ITunesImporterWorker::stop()
{
    QMutexLocker locker(&m_lock);
    m_stop = true;
}

bool ITunesImporterWorker::stopRequested()
{
    QMutexLocker locker(&m_lock);
    m_stopped = m_stopped || m_stop || isInterruptionRequested();
    return m_stopped;
}

void ITunesImporterWorker::run()
{
    quvara::sched::setThreadRole(quvara::sched::ROLE_UTILITY);
    if (getSupportsItunesSDK()) {
        ItunesLibrary fresh;
        QString error;
        getLibrary(fresh, error);
        if (!error.isEmpty())
            emit importError(tr("iTunes library error: ") + error);
        QMutexLocker locker(&m_library->lock);
        m_library->takeFrom(fresh, true);
        return;
    }
    parse();
}

void ITunesImporterWorker::parse()
{
    if (m_path.isEmpty()) {
        m_error = true;
        emit importError(tr("No iTunes library file was found in the music folder"));
        return;
    }
    const ImportLimits& limits = ImportLimits::current();
    QFile file;
    QString error;
    if (!openForeignFile(file, m_path, limits.maxXmlFileBytes, error)) {
        m_error = true;
        emit importError(error);
        return;
    }
    ItunesLibrary fresh;
    ForeignXmlReader reader(&file);
    // The top dictionary: its "Tracks" and "Playlists" are read, other keys skipped.
    while (!stopRequested() && reader.nextTag()) {
        if (reader.xml().isStartElement() && reader.xml().name() == QLatin1String("dict")) {
            readDict(reader, [&](const QString& key) {
                if (key == QLatin1String("Tracks") && reader.xml().name() == QLatin1String("dict"))
                    readTracks(reader, fresh);
                else if (key == QLatin1String("Playlists") && reader.xml().name() == QLatin1String("array"))
                    while (!stopRequested() && reader.nextTag() && reader.xml().isStartElement()) {
                        if (reader.xml().name() == QLatin1String("dict"))
                            readPlaylistElement(reader, fresh);
                        else
                            reader.skipElement();
                    }
                else
                    reader.skipElement();
            });
            break;
        }
    }
    if (stopRequested())
        return; // the importer goes away: nothing is published
    if (!reader.finish()) {
        // What was read before the fault is kept; only a file that gave nothing leaves the
        // previous import as it was.
        const bool nothingRead = fresh.tracks.isEmpty() && fresh.playlists.isEmpty();
        if (nothingRead) {
            m_error = true;
            emit importError(reader.errorText(m_path));
            return;
        }
        emit importError(tr("Only part of the iTunes library was imported, up to where it stops being readable: %1")
                             .arg(reader.errorText(m_path)));
    }
    {
        QMutexLocker locker(&m_library->lock);
        m_library->takeFrom(fresh, m_replaceAll);
        m_library->cutParentChains(limits.maxPlaylistParentDepth);
    }
    if (m_skipped > 0)
        emit importError(tr("%1: %n entries with an oversized value were skipped", nullptr, m_skipped).arg(m_path));
}

template<class F>
bool ITunesImporterWorker::readDict(ForeignXmlReader& reader, F&& value)
{
    QXmlStreamReader& xml = reader.xml();
    bool pending = false; // the current token is a key read ahead
    while (true) {
        if (!pending && !reader.nextTag())
            return false;
        pending = false;
        if (xml.isEndElement())
            return true;
        if (xml.name() != QLatin1String("key")) {
            reader.skipElement(); // a value without a key
            continue;
        }
        if (stopRequested())
            return false;
        bool oversized = false;
        const QString key = reader.readText(oversized);
        if (!reader.nextTag())
            return false;
        if (xml.isEndElement())
            return true;
        if (xml.name() == QLatin1String("key")) {
            pending = true; // the earlier key had no value
            continue;
        }
        if (oversized) {
            ++m_skipped;
            reader.skipElement();
            continue;
        }
        value(key);
    }
}

void ITunesImporterWorker::readTracks(ForeignXmlReader& reader, ItunesLibrary& into)
{
    readDict(reader, [&](const QString&) {
        if (reader.xml().name() != QLatin1String("dict")) {
            reader.skipElement();
            return;
        }
        if (++m_trackCount > ImportLimits::current().maxTracks) {
            reader.fail(QStringLiteral("more than %1 tracks").arg(ImportLimits::current().maxTracks));
            return;
        }
        readTrackElement(reader, into);
    });
}

void ITunesImporterWorker::readTrackElement(ForeignXmlReader& reader, ItunesLibrary& into)
{
    auto track = TrackPtr::create(false);
    QString key;
    bool streamed = false;
    bool oversized = false;
    QString location;
    readDict(reader, [&](const QString& name) {
        const QString text = reader.readText(oversized);
        if (name == QLatin1String("Track ID")) {
            key = text;
        } else if (name == QLatin1String("Name")) {
            track->setTag(ColTitle, percentDecoded(text));
        } else if (name == QLatin1String("Artist")) {
            track->setTag(ColArtist, percentDecoded(text));
        } else if (name == QLatin1String("Album Artist")) {
            track->setTag(ColAlbumArtist, percentDecoded(text));
        } else if (name == QLatin1String("Album")) {
            track->setTag(ColAlbum, percentDecoded(text));
        } else if (name == QLatin1String("Genre")) {
            track->setTag(ColGenre, percentDecoded(text));
        } else if (name == QLatin1String("Comments")) {
            track->setTag(ColComment, percentDecoded(text));
        } else if (name == QLatin1String("Year")) {
            track->setTag(ColYear, text);
        } else if (name == QLatin1String("BPM")) {
            bool ok = false;
            const int bpm = text.toInt(&ok);
            track->setTag(ColBpm, ok && bpm >= 40 && bpm <= 300 ? text : QString());
        } else if (name == QLatin1String("Play Count")) {
            track->setTag(ColPlayCount, text);
        } else if (name == QLatin1String("Rating")) {
            bool ok = false;
            const qint64 value = text.toLongLong(&ok);
            track->setTag(ColRating, QString::number(ok ? starsFromPercent(value) : 0));
        } else if (name == QLatin1String("Total Time")) {
            bool ok = false;
            const qint64 ms = text.toLongLong(&ok);
            track->setTag(ColLength, QString::number(ok ? double(ms / 1000) : 0.0, 'g', 6));
        } else if (name == QLatin1String("Size")) {
            track->setTag(ColFileSize, text);
        } else if (name == QLatin1String("Bit Rate")) {
            track->setTag(ColBitrate, text);
        } else if (name == QLatin1String("Sample Rate")) {
            track->setTag(ColSampleRate, text);
        } else if (name == QLatin1String("Play Date")) {
            QMutexLocker locker(&track->m_mutex);
            track->m_dates[ColLastPlayed] = QDateTime::fromString(text, Qt::ISODate);
        } else if (name == QLatin1String("Date Added")) {
            QMutexLocker locker(&track->m_mutex);
            track->m_dates[ColFirstSeen] = QDateTime::fromString(text, Qt::ISODate).toLocalTime();
        } else if (name == QLatin1String("Location")) {
            location = text;
        }
    });
    if (reader.failed() || stopRequested())
        return;
    if (oversized) {
        ++m_skipped;
        return;
    }
    // The location is decoded once; the file is looked at once.
    if (location.startsWith(kLocalHostPrefix))
        location.remove(0, kLocalHostPrefix.size());
    streamed = location.startsWith(QLatin1String("http://")) || location.startsWith(QLatin1String("https://"));
    location = dj::toUniversalSeparators(percentDecoded(location).remove(QStringLiteral("file://")));
    location = unescapeHTMLAttr(location);
    const qsizetype dot = location.lastIndexOf(u'.');
    const QString type = (dot < 0 ? location : location.mid(dot + 1)).toLower();
    if (streamed || dot < 0 || !isSupportedExtension(type))
        return;
    track->setTag(ColAbsolutePath, location);
    track->setTag(ColFileType, type);
    const qsizetype slash = location.lastIndexOf(u'/');
    if (slash > 0) {
        track->setTag(ColFilePath, location.left(slash));
        track->setTag(ColFileName, location.mid(slash + 1));
    }
    {
        QMutexLocker locker(&track->m_mutex);
        track->m_dates[ColFileDate] = QFileInfo(location).lastModified();
    }
    into.tracks.insert(key, track);
}

void ITunesImporterWorker::readPlaylistElement(ForeignXmlReader& reader, ItunesLibrary& into)
{
    auto playlist = TrackIdListPtr::create();
    bool skip = false;
    bool oversized = false;
    const auto persistentId = [](const QString& text) -> qint64 {
        if (text.isEmpty())
            return -1;
        bool ok = false;
        const quint64 id = text.toULongLong(&ok, 16);
        return ok ? qint64(id) : 0;
    };
    readDict(reader, [&](const QString& key) {
        if (key == QLatin1String("Playlist Items")) {
            if (reader.xml().name() != QLatin1String("array")) {
                reader.skipElement();
                return;
            }
            while (reader.nextTag() && reader.xml().isStartElement()) {
                if (reader.xml().name() != QLatin1String("dict")) {
                    reader.skipElement();
                    continue;
                }
                bool first = true;
                readDict(reader, [&](const QString& itemKey) {
                    const QString text = reader.readText(oversized);
                    if (first && itemKey == QLatin1String("Track ID"))
                        playlist->trackKeys.append(text);
                    first = false;
                });
            }
            return;
        }
        const bool isFolder = reader.xml().name() == QLatin1String("true");
        const QString text = reader.readText(oversized);
        if (key == QLatin1String("Name")) {
            playlist->name = text == QLatin1String("####!####") ? QStringLiteral("iTunes") : text;
        } else if (key == QLatin1String("Playlist Persistent ID")) {
            playlist->persistentId = persistentId(text);
        } else if (key == QLatin1String("Parent Persistent ID")) {
            playlist->parentId = persistentId(text);
        } else if (key == QLatin1String("Folder")) {
            playlist->folder = isFolder;
        } else if (key == QLatin1String("Distinguished Kind")) {
            bool ok = false;
            const int kind = text.toInt(&ok);
            skip = !(ok && (kind == 4 || kind == 6 || kind == 10));
        }
    });
    if (reader.failed() || stopRequested() || skip)
        return;
    if (oversized) {
        ++m_skipped;
        return;
    }
    if (!into.playlists.contains(playlist->persistentId))
        into.playlistOrder.append(playlist->persistentId);
    into.playlists.insert(playlist->persistentId, playlist);
}

ITunesImporter::ITunesImporter(QObject* parent)
    : QObject(parent)
{
    qRegisterMetaType<TrackPtr>("TrackPtr");
    qRegisterMetaType<TrackIdListPtr>("TrackIdListPtr");
    qRegisterMetaType<TrackIdListPtr>("dj::dbase::TrackIdListPtr");
}

ITunesImporter::~ITunesImporter()
{
    delete m_worker; // stops it and waits for its thread
}

void ITunesImporter::setFileChooser(FileChooser fileChooser)
{
    chooser() = std::move(fileChooser);
}

void ITunesImporter::startImporting()
{
    m_importing = true;
    import();
}

void ITunesImporter::customImport()
{
    m_custom = true;
    m_importing = true;
    import();
}

void ITunesImporter::setPath(const QString& path)
{
    if (path.isEmpty() || path == m_importedPath)
        return;
    m_requestedPath = path;
    m_custom = true;
    m_importing = true;
    import();
}

void ITunesImporter::import()
{
    if (m_worker)
        return;
    const QString music = getMusicFolderLocation();
    auto* worker = new ITunesImporterWorker(&m_library, m_custom);
    if (m_custom) {
        QString file = m_requestedPath;
        if (file.isEmpty()) {
            const QString caption = tr("Import iTunes Library File...");
            const QString folder = music.isEmpty() ? QDir::homePath() : music;
            const QString filter = tr("XML files (*.xml)");
            file = chooser() ? chooser()(caption, folder, filter)
                             : QFileDialog::getOpenFileName(nullptr, caption, folder, filter);
        }
        if (file.isEmpty()) {
            m_importing = false;
            delete worker;
            return;
        }
        worker->setPath(file);
        m_requestedPath.clear();
        m_importedPath = file;
    } else if (!music.isEmpty()) {
        QString file = music + dj::toUniversalSeparators(QStringLiteral("/iTunes/iTunes Music Library.xml"));
        if (!QFileInfo::exists(file))
            file = music + dj::toUniversalSeparators(QStringLiteral("/iTunes/iTunes Library.xml"));
        if (QFileInfo::exists(file)) {
            worker->setPath(file);
            m_importedPath = file;
        }
    }
    m_worker = worker;
    connect(worker, &ITunesImporterWorker::importError, this, &ITunesImporter::importError);
    connect(worker, &QThread::finished, this, &ITunesImporter::finishUp);
    quvara::sched::startThread(worker, QThread::LowestPriority);
}

void ITunesImporter::finishUp()
{
    if (m_worker) {
        const bool failed = m_worker->hasError();
        delete m_worker;
        m_worker = nullptr;
        m_importing = false;
        if (failed)
            emit importFailed();
        else
            emit importSucceeded();
        return;
    }
    m_importing = false;
}

} // namespace dj::dbase
