/*
 * Imports an iTunes library on a worker thread and publishes the result into a library object
 * shared with the importer. ITunesImporter picks the file, starts one worker at a time and turns
 * its end into a success or failure signal. The worker fills a local library from the XML stream
 * and, if the document is damaged, reads it a second time entry by entry, using a tag scan that
 * tolerates broken markup. The shared library is locked just for the final transfer, so a stopped
 * or fruitless XML import leaves it as it was. Stop requests are polled between elements.
 */
#include "dbase/import/ITunesImporter.h"

#include "core/paths.h"
#include "core/sched.h"
#include "dbase/LibraryTextHelpers.h"
#include "dbase/TrackFileTypes.h"
#include "dbase/import/ForeignXml.h"
#include "dbase/import/ImportLimits.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QUrl>

#include <cstring>
#include <utility>

namespace dj::dbase {

namespace {

// One chooser for the whole process, built on the first call and shared by all importers; it
// starts out empty, which import() takes as the sign to show the file dialog.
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

// The lines named in a notice of skipped entries, at most.
constexpr int kNamedLines = 10;

// One entry of the document: the bytes of its <dict> element and the line it starts on.
struct EntrySpan
{
    qsizetype begin = 0;
    qsizetype end = 0; // past its closing tag
    int line = 1;
};

struct Entries
{
    QList<EntrySpan> tracks;
    QList<EntrySpan> playlists;
};

// Finds the track and playlist entries of a property list by its container tags alone, so that
// damage inside one entry (a tag left open, a byte that is no UTF-8) ends that entry only.
// Comments, processing instructions, CDATA and declarations are stepped over; a closing tag
// that matches nothing open is ignored; nesting deeper than maxDepth ends the search.
Entries findEntries(const QByteArray& text, int maxDepth)
{
    // The two sections differ in container type: Tracks must be a dict and Playlists an array, and
    // a container of the other type under either key gets no section, so its entries are not
    // collected.
    enum class Section { None, Tracks, Playlists };
    struct Open
    {
        bool dict = false;
        Section section = Section::None; // the section this container is, if any
        qsizetype begin = 0;
        int line = 1;
    };
    Entries entries;
    QList<Open> open;
    int topDict = -1; // the index in `open` of the document's top dictionary
    QByteArray lastKey; // the text of the last key read directly in the top dictionary
    int line = 1;
    qsizetype counted = 0; // bytes whose line breaks are counted in `line`
    // Counts line breaks from where the last call stopped, so the whole scan passes over the text
    // once. This relies on positions that never go backwards, which holds because pos only grows.
    const auto lineAt = [&](qsizetype pos) {
        for (; counted < pos; ++counted)
            if (text[counted] == '\n')
                ++line;
        return line;
    };
    // Without a terminator the result is the end of the text, so an unclosed comment or CDATA
    // block ends the scan on the next search, keeping the entries found so far.
    const auto skipPast = [&](qsizetype from, const char* end) {
        const qsizetype at = text.indexOf(end, from);
        return at < 0 ? text.size() : at + qsizetype(std::strlen(end));
    };
    qsizetype pos = 0;
    while ((pos = text.indexOf('<', pos)) >= 0) {
        const QByteArrayView rest = QByteArrayView(text).sliced(pos);
        if (rest.startsWith("<!--")) {
            pos = skipPast(pos, "-->");
            continue;
        }
        if (rest.startsWith("<![CDATA[")) {
            pos = skipPast(pos, "]]>");
            continue;
        }
        if (rest.startsWith("<?")) {
            pos = skipPast(pos, "?>");
            continue;
        }
        const qsizetype close = text.indexOf('>', pos);
        if (close < 0)
            break;
        if (rest.startsWith("<!")) {
            pos = close + 1;
            continue;
        }
        QByteArrayView tag = QByteArrayView(text).sliced(pos + 1, close - pos - 1);
        const bool ending = tag.startsWith('/');
        // An empty element such as a self-closed dict opens nothing; pushing it would leave a
        // container waiting for an end tag that never comes.
        const bool empty = tag.endsWith('/');
        if (ending)
            tag = tag.sliced(1);
        qsizetype nameEnd = 0;
        while (nameEnd < tag.size() && tag[nameEnd] != ' ' && tag[nameEnd] != '/' && tag[nameEnd] != '\t'
               && tag[nameEnd] != '\n' && tag[nameEnd] != '\r')
            ++nameEnd;
        const QByteArrayView name = tag.first(nameEnd);
        const bool container = name == "dict" || name == "array";
        // The size test means the top dictionary is the innermost open container. Keys inside a
        // track or playlist are therefore passed over, and a track field called Playlists cannot
        // be taken for the section.
        if (!ending && !empty && name == "key" && topDict >= 0 && open.size() == topDict + 1) {
            const qsizetype keyEnd = text.indexOf('<', close + 1);
            lastKey = keyEnd < 0 ? QByteArray() : text.mid(close + 1, keyEnd - close - 1).trimmed();
        } else if (container && !ending && !empty) {
            // Just dict and array count towards this depth. The entries already closed are still
            // returned.
            if (open.size() >= maxDepth)
                break;
            Open opened;
            opened.dict = name == "dict";
            opened.begin = pos;
            opened.line = lineAt(pos);
            if (topDict < 0 && opened.dict) {
                topDict = int(open.size());
            } else if (topDict >= 0 && open.size() == topDict + 1) {
                if (opened.dict && lastKey == "Tracks")
                    opened.section = Section::Tracks;
                else if (!opened.dict && lastKey == "Playlists")
                    opened.section = Section::Playlists;
                // A key names one container at most; without the reset a second container after it
                // would be taken for the same section.
                lastKey.clear();
            }
            open.append(opened);
        } else if (container && ending) {
            // Closes the innermost open container of that name; one that is open nowhere is
            // stray and ignored.
            qsizetype match = open.size() - 1;
            while (match >= 0 && open[match].dict != (name == "dict"))
                --match;
            if (match >= 0) {
                // Say the open list holds the top dict, the Tracks dict, a track dict and an array
                // left open. The closing dict tag matches index 2, the resize drops the array
                // along with the track, and index 1 is the Tracks section, so the track is
                // recorded and the next one starts from a sound list.
                const Open done = open[match];
                open.resize(match);
                const Section parent = match >= 1 ? open[match - 1].section : Section::None;
                if (done.dict && parent != Section::None) {
                    const EntrySpan span {done.begin, close + 1, done.line};
                    (parent == Section::Tracks ? entries.tracks : entries.playlists).append(span);
                }
                if (match <= topDict)
                    break; // the top dictionary ended: nothing after it is read
            }
        }
        pos = close + 1;
    }
    return entries;
}

// The line of the first byte of text that is not UTF-8, counted from firstLine; -1 when all is.
int firstBadUtf8Line(QByteArrayView text, int firstLine)
{
    int line = firstLine;
    for (qsizetype i = 0; i < text.size();) {
        const quint8 c = quint8(text[i]);
        if (c == '\n')
            ++line;
        // The number of continuation bytes the lead byte asks for, or -1 for a byte that cannot
        // lead: 0x41 gives 0, 0xC3 gives 1, 0xE2 gives 2, 0xF0 gives 3 and 0x80 gives -1.
        const int more = c < 0x80 ? 0 : (c & 0xE0) == 0xC0 ? 1 : (c & 0xF0) == 0xE0 ? 2 : (c & 0xF8) == 0xF0 ? 3 : -1;
        // Also bad are the lead bytes 0xC0 and 0xC1, which could only encode ASCII in two bytes,
        // and a sequence cut off by the end: 0xE2 at index 5 of 7 bytes needs index 7, and 5 + 2
        // >= 7 returns the line. This check is what keeps the loop below within the text.
        if (more < 0 || (more == 1 && c < 0xC2) || i + more >= text.size() + (more == 0 ? 1 : 0))
            return line;
        for (int k = 1; k <= more; ++k)
            if ((quint8(text[i + k]) & 0xC0) != 0x80)
                return line;
        i += more + 1;
    }
    return -1;
}

} // namespace

ITunesImporterWorker::ITunesImporterWorker(ItunesLibrary* library, bool replaceAll)
    : m_library(library)
    , m_replaceAll(replaceAll)
{
}

// A QThread must not be destroyed while it runs, so deletion blocks until the worker has noticed
// the stop and returned from run().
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
    // The answer is latched: once one check has said stop, each later check says so too, and the
    // nested readers unwind in agreement.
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
        // The library was gathered without this lock; it is held for the transfer alone, so other
        // users of the shared library wait only briefly.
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
    // Everything is collected here first, so that the shared library does not change before the
    // outcome is known.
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
    // Comes before finish(), because a stopped read leaves the document half read, and reading on
    // to its end would only delay the shutdown.
    if (stopRequested())
        return; // the importer goes away: nothing is published
    if (!reader.finish()) {
        // The document is read again entry by entry: a damaged entry costs only itself. Not
        // past the track limit, and not a document that declares entities, which is refused.
        const QString stopped = reader.errorText(m_path);
        QList<int> skippedLines;
        // The first pass has consumed the file, so it is rewound. After the track limit a second
        // pass would only run into the same limit.
        if (!m_overLimit && file.seek(0)) {
            const QByteArray text = file.readAll();
            ItunesLibrary again;
            // The oversized values are counted again, with the entries of the second reading.
            const int oversizedBefore = std::exchange(m_skipped, 0);
            // The second reading wins only if it found at least as many tracks and playlists
            // together as the first: 90 against 100 keeps the first, and 100 against 100 takes the
            // second.
            if (!text.contains("<!ENTITY") && readEntryByEntry(text, again, skippedLines)
                && again.tracks.size() + again.playlists.size() >= fresh.tracks.size() + fresh.playlists.size()) {
                QMutexLocker locker(&fresh.lock);
                fresh.takeFrom(again, true);
            } else {
                // Back to the state of the first reading: its own oversized count, and no lines,
                // so that the notice below speaks of a partial import instead of skipped entries.
                skippedLines.clear();
                m_skipped = oversizedBefore;
            }
        }
        // The second reading may have been cut short by a stop, and its partial result must not be
        // published.
        if (stopRequested())
            return;
        // Only a file that gave nothing leaves the previous import as it was.
        const bool nothingRead = fresh.tracks.isEmpty() && fresh.playlists.isEmpty();
        if (nothingRead) {
            m_error = true;
            emit importError(stopped);
            return;
        }
        // Twelve skipped entries give ten line numbers and an ellipsis. These notices do not set
        // m_error, so the import still counts as a success.
        if (!skippedLines.isEmpty()) {
            QStringList lines;
            for (int i = 0; i < skippedLines.size() && i < kNamedLines; ++i)
                lines << QString::number(skippedLines[i]);
            if (skippedLines.size() > kNamedLines)
                lines << QStringLiteral("…");
            const QString said = skippedLines.size() == 1
                ? tr("%1: 1 entry could not be read and was skipped, at line %2; every other entry was imported")
                : tr("%1: %n entries could not be read and were skipped, at lines %2; every other entry was imported",
                      nullptr, int(skippedLines.size()));
            emit importError(said.arg(m_path, lines.join(QStringLiteral(", "))));
        } else {
            emit importError(
                tr("Only part of the iTunes library was imported, up to where it stops being readable: %1").arg(stopped));
        }
    }
    {
        // The parent chains are cut under the same lock as the transfer, so whoever takes the lock
        // next sees them already within the limit.
        QMutexLocker locker(&m_library->lock);
        m_library->takeFrom(fresh, m_replaceAll);
        m_library->cutParentChains(limits.maxPlaylistParentDepth);
    }
    if (m_skipped > 0)
        emit importError(tr("%1: %n entries with an oversized value were skipped", nullptr, m_skipped).arg(m_path));
}

// Calls value(key) for each keyed value of the dict the reader stands on, with the reader on the
// value's start element. The callback must consume that element up to its end tag, or raise an
// error; otherwise the next tag seen here would belong to the value, and its end would pass for
// the end of the dict. Returns true at an end tag, false on a stop, an error or the end of the
// document.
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
        // For key A, key B, integer 1, A is dropped and B is handled in the next round without
        // advancing, so the integer goes to B and not to A.
        if (xml.name() == QLatin1String("key")) {
            pending = true; // the earlier key had no value
            continue;
        }
        // An oversized key comes back as empty text, so its value cannot be assigned; it is
        // skipped whole and counted.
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
        // Counted before the entry is read, so tracks that are later dropped for their type or
        // size use up the limit too. The raised error ends all reading, while m_overLimit tells
        // parse() not to try again; the tracks read until then are still published.
        if (++m_trackCount > ImportLimits::current().maxTracks) {
            m_overLimit = true;
            reader.fail(QStringLiteral("more than %1 tracks").arg(ImportLimits::current().maxTracks));
            return;
        }
        readTrackElement(reader, into);
    });
}

// Expects the reader on the start of the track's dict. The track is added only after the whole
// dict was read without an error or a stop, so no half-filled track gets into the library.
void ITunesImporterWorker::readTrackElement(ForeignXmlReader& reader, ItunesLibrary& into)
{
    auto track = TrackPtr::create(false);
    QString key;
    bool streamed = false;
    bool oversized = false;
    QString location;
    readDict(reader, [&](const QString& name) {
        // Read before the key is looked at, so that values of unknown keys are consumed as well.
        // One flag serves all fields: a single oversized value drops the whole track.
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
            // Whole numbers from 40 to 300 are kept as written; "128" stays, while "30", "301" and
            // "127.5" store an empty value.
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
            // Milliseconds become whole seconds by integer division: 245999 gives 245, stored as
            // "245".
            track->setTag(ColLength, QString::number(ok ? double(ms / 1000) : 0.0, 'g', 6));
        } else if (name == QLatin1String("Size")) {
            track->setTag(ColFileSize, text);
        } else if (name == QLatin1String("Bit Rate")) {
            track->setTag(ColBitrate, text);
        } else if (name == QLatin1String("Sample Rate")) {
            track->setTag(ColSampleRate, text);
        } else if (name == QLatin1String("Play Date")) {
            // m_dates is written directly here, not through setTag(), so the track's own mutex is
            // taken.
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
    // Tested before decoding and separator changes, while the scheme still stands as the file
    // wrote it.
    streamed = location.startsWith(QLatin1String("http://")) || location.startsWith(QLatin1String("https://"));
    location = dj::toUniversalSeparators(percentDecoded(location).remove(QStringLiteral("file://")));
    location = unescapeHTMLAttr(location);
    const qsizetype dot = location.lastIndexOf(u'.');
    const QString type = (dot < 0 ? location : location.mid(dot + 1)).toLower();
    // Streams, locations without a dot and unsupported types are left out without a notice and do
    // not count as skipped.
    if (streamed || dot < 0 || !isSupportedExtension(type))
        return;
    track->setTag(ColAbsolutePath, location);
    track->setTag(ColFileType, type);
    const qsizetype slash = location.lastIndexOf(u'/');
    // "/Music/a.mp3" gives the folder "/Music" and the name "a.mp3".
    if (slash > 0) {
        track->setTag(ColFilePath, location.left(slash));
        track->setTag(ColFileName, location.mid(slash + 1));
    }
    {
        QMutexLocker locker(&track->m_mutex);
        // For a file that is not there this is an invalid date; the track is added all the same.
        track->m_dates[ColFileDate] = QFileInfo(location).lastModified();
    }
    // Keyed by the Track ID text, the same text that playlists keep in trackKeys.
    into.tracks.insert(key, track);
}

void ITunesImporterWorker::readPlaylistElement(ForeignXmlReader& reader, ItunesLibrary& into)
{
    auto playlist = TrackIdListPtr::create();
    bool skip = false;
    bool oversized = false;
    // The IDs are hexadecimal: "FF" gives 255, empty text -1 and unreadable text 0. Values with
    // the top bit set turn negative, but a playlist's own ID and its children's parent ID take the
    // same path, so they still match.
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
            // Ends at the closing tag of the array, since each item before it is consumed whole,
            // either by readDict() or by skipElement().
            while (reader.nextTag() && reader.xml().isStartElement()) {
                if (reader.xml().name() != QLatin1String("dict")) {
                    reader.skipElement();
                    continue;
                }
                bool first = true;
                readDict(reader, [&](const QString& itemKey) {
                    const QString text = reader.readText(oversized);
                    // Only the first key of an item can name its track. An item that starts with
                    // another key adds nothing, though its values are still read to move past
                    // them.
                    if (first && itemKey == QLatin1String("Track ID"))
                        playlist->trackKeys.append(text);
                    first = false;
                });
            }
            return;
        }
        // A property list writes a boolean as an empty element named true or false, so the folder
        // flag comes from the element's name and not from its text.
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
            // A playlist without this key is kept. With it, only the kinds 4, 6 and 10 are; an
            // unreadable number drops the playlist too.
            skip = !(ok && (kind == 4 || kind == 6 || kind == 10));
        }
    });
    if (reader.failed() || stopRequested() || skip)
        return;
    if (oversized) {
        ++m_skipped;
        return;
    }
    // Must run before the insert, which would make the ID known. A repeated ID thus keeps its
    // first place in the order and is not listed twice.
    if (!into.playlists.contains(playlist->persistentId))
        into.playlistOrder.append(playlist->persistentId);
    into.playlists.insert(playlist->persistentId, playlist);
}

// Returns false only if the scan found no entry. After a stop it still returns true with whatever
// was read, so the caller has to check for the stop itself.
bool ITunesImporterWorker::readEntryByEntry(const QByteArray& text, ItunesLibrary& into, QList<int>& skippedLines)
{
    const ImportLimits& limits = ImportLimits::current();
    const Entries entries = findEntries(text, limits.maxElementDepth);
    if (entries.tracks.isEmpty() && entries.playlists.isEmpty())
        return false;
    // One entry as a document of its own; its lines count from the entry's first.
    const auto readOne = [&](const EntrySpan& span, bool track) {
        const QByteArray bytes = text.mid(span.begin, span.end - span.begin);
        // Cut out of the document, the entry has no XML declaration and is read as UTF-8. A bad
        // byte would end the parse anyway; finding it first gives its exact line.
        const int badByte = firstBadUtf8Line(bytes, span.line);
        if (badByte >= 0) {
            skippedLines << badByte;
            return;
        }
        QBuffer buffer;
        buffer.setData(bytes);
        buffer.open(QIODevice::ReadOnly);
        ForeignXmlReader reader(&buffer);
        if (reader.nextTag() && reader.xml().isStartElement()) {
            if (track)
                readTrackElement(reader, into);
            else
                readPlaylistElement(reader, into);
        }
        if (!reader.finish())
            skippedLines << span.line + int(reader.xml().lineNumber()) - 1;
    };
    // A count of its own, since m_trackCount still holds the first reading's total and is not
    // touched by readTrackElement().
    qint64 tracks = 0;
    for (const EntrySpan& span : entries.tracks) {
        if (stopRequested() || ++tracks > limits.maxTracks)
            break;
        readOne(span, true);
    }
    for (const EntrySpan& span : entries.playlists) {
        if (stopRequested())
            break;
        readOne(span, false);
    }
    return true;
}

ITunesImporter::ITunesImporter(QObject* parent)
    : QObject(parent)
{
    // Queued connections between threads can carry only registered types. The list pointer is
    // registered with and without its namespace, as the lookup goes by the name written in a
    // signal's signature.
    qRegisterMetaType<TrackPtr>("TrackPtr");
    qRegisterMetaType<TrackIdListPtr>("TrackIdListPtr");
    qRegisterMetaType<TrackIdListPtr>("dj::dbase::TrackIdListPtr");
}

ITunesImporter::~ITunesImporter()
{
    delete m_worker; // stops it and waits for its thread
}

// Takes effect for all importers; passing an empty function brings the file dialog back.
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

// m_importedPath is set when a file is handed to a worker, not when its import ends, so naming the
// same file again does nothing.
void ITunesImporter::setPath(const QString& path)
{
    if (path.isEmpty() || path == m_importedPath)
        return;
    m_requestedPath = path;
    m_custom = true;
    m_importing = true;
    import();
}

// Does nothing while a worker exists, so there is one import at a time.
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
        // The dialog was cancelled. The worker has not been started yet, so deleting it returns at
        // once.
        if (file.isEmpty()) {
            m_importing = false;
            delete worker;
            return;
        }
        worker->setPath(file);
        m_requestedPath.clear();
        m_importedPath = file;
    } else if (!music.isEmpty()) {
        // The first name wins if both files exist. With neither, the worker keeps an empty path
        // and parse() reports that no library was found.
        QString file = music + dj::toUniversalSeparators(QStringLiteral("/iTunes/iTunes Music Library.xml"));
        if (!QFileInfo::exists(file))
            file = music + dj::toUniversalSeparators(QStringLiteral("/iTunes/iTunes Library.xml"));
        if (QFileInfo::exists(file)) {
            worker->setPath(file);
            m_importedPath = file;
        }
    }
    m_worker = worker;
    m_notices.clear();
    // The worker emits from its own thread while this object lives in another, so the lambda is
    // queued and runs in the importer's thread; m_notices therefore needs no lock.
    connect(worker, &ITunesImporterWorker::importError, this, [this](const QString& message) {
        m_notices << message;
        emit importError(message);
    });
    // Queued to the same receiver after the messages, so finishUp() runs when the notices have
    // been gathered.
    connect(worker, &QThread::finished, this, &ITunesImporter::finishUp);
    quvara::sched::startThread(worker, QThread::LowestPriority);
}

void ITunesImporter::finishUp()
{
    if (m_worker) {
        // Read before the worker is deleted. The pointer and m_importing are reset before the
        // signals go out, so a slot connected to either signal can start the next import straight
        // away.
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
