/*
 * Writes the library as a rekordbox XML collection, or reads such a collection into track and
 * playlist records, on a thread of its own. run() picks the direction and ends with jobFinished.
 * The export writes the tracks first and notes each path's number in m_ids, which writePlaylists
 * needs for its entries; the text gathers in a chunk that flushChunk empties into the file. The
 * import fills m_trackList and its id and path chains in readTrack, and readPlaylists looks
 * entries up in them, so a playlist finds only tracks read before it.
 */
#include "dbase/import/RekordboxThread.h"

#include "core/Enums.h"
#include "core/sched.h"
#include "dbase/FPlaylistDatabase.h"
#include "dbase/TrackTempo.h"
#include "dbase/import/ForeignXml.h"
#include "dbase/import/ImportLimits.h"
#include "dbase/import/ImportNotice.h"
#include "platform/system/VolumeProvider.h"

#include <QFileInfo>
#include <QSaveFile>
#include <QScopeGuard>
#include <QUrl>
#include <QXmlStreamWriter>
#include <algorithm>
#include <cmath>
#include <optional>

namespace dj::dbase {

namespace {

// "file://" and the loopback host name.
constexpr QLatin1StringView kLocationPrefix("file://localhost");
// The collection's cue positions run this far ahead of ours.
constexpr double kRekordboxExportOffset = 0.025;
// Subtracted on import, where the export adds its own, smaller amount. A cue at 10 s is written as
// 10.025, and a mark read at 10.025 is placed at 9.973.
constexpr double kRekordboxImportOffset = 0.052;

// The parts are kept as text: the export writes them as they stand and the import compares them
// character by character, so "00" and "0" are different values.
struct Rgb
{
    const char* red;
    const char* green;
    const char* blue;
};

// The colours we write, by pad colour.
constexpr Rgb kExportColours[PAD_COLOR_COUNT] = {{"0", "0", "255"}, {"0", "255", "255"}, {"00", "255", "00"},
    {"50", "205", "50"}, {"255", "0", "0"}, {"255", "0", "255"}, {"255", "255", "255"}, {"255", "165", "0"},
    {"255", "255", "0"}};

struct ImportColour
{
    Rgb rgb;
    int colour;
};

// The collection program's own colours first, then ours, so our export reads back as written.
constexpr ImportColour kImportColours[] = {{{"255", "18", "123"}, PAD_RED}, {{"230", "40", "40"}, PAD_RED},
    {{"69", "172", "219"}, PAD_CYAN}, {{"80", "180", "255"}, PAD_CYAN}, {{"125", "193", "61"}, PAD_GREEN},
    {{"16", "177", "118"}, PAD_GREEN}, {{"180", "190", "4"}, PAD_GREEN}, {{"170", "114", "255"}, PAD_FUCHSIA},
    {{"222", "68", "207"}, PAD_FUCHSIA}, {{"180", "50", "255"}, PAD_FUCHSIA}, {{"48", "210", "110"}, PAD_LIME},
    {{"40", "226", "20"}, PAD_LIME}, {{"165", "225", "22"}, PAD_LIME}, {{"224", "100", "27"}, PAD_ORANGE},
    {{"48", "90", "255"}, PAD_BLUE}, {{"100", "115", "255"}, PAD_BLUE}, {{"31", "163", "146"}, PAD_BLUE},
    {{"195", "175", "4"}, PAD_YELLOW}, {{"0", "224", "255"}, PAD_WHITE}, {{"0", "0", "255"}, PAD_BLUE},
    {{"0", "255", "255"}, PAD_CYAN}, {{"00", "255", "00"}, PAD_GREEN}, {{"50", "205", "50"}, PAD_LIME},
    {{"255", "0", "0"}, PAD_RED}, {{"255", "0", "255"}, PAD_FUCHSIA}, {{"255", "255", "255"}, PAD_WHITE},
    {{"255", "165", "0"}, PAD_ORANGE}, {{"255", "255", "0"}, PAD_YELLOW}};

QString number6(double value)
{
    // Six significant digits, not six decimals: 123.456789 becomes 123.457 and 1234.5678 becomes
    // 1234.57.
    return QString::number(value, 'g', 6);
}

QString dateText(const QDateTime& date)
{
    return getStringFromDateTime(date).left(10);
}

// Red is the answer whenever a part is missing or no table row matches all three texts. 50, 205,
// 50 gives PAD_LIME, while 050, 205, 50 falls through to PAD_RED.
int cueColour(const QXmlStreamAttributes& a)
{
    const QStringView r = a.value(QLatin1String("Red"));
    const QStringView g = a.value(QLatin1String("Green"));
    const QStringView b = a.value(QLatin1String("Blue"));
    if (r.isEmpty() || g.isEmpty() || b.isEmpty())
        return PAD_RED;
    for (const ImportColour& c : kImportColours)
        if (r == QLatin1String(c.rgb.red) && g == QLatin1String(c.rgb.green) && b == QLatin1String(c.rgb.blue))
            return c.colour;
    return PAD_RED;
}

bool hasOversizedValue(const QXmlStreamAttributes& attributes)
{
    // The limit itself still passes: with the default of 65,536 characters, a value of 65,537 is
    // the first to count as oversized. One such value is enough to condemn the whole element.
    const qsizetype limit = ImportLimits::current().maxValueChars;
    return std::any_of(attributes.cbegin(), attributes.cend(),
        [limit](const QXmlStreamAttribute& a) { return a.value().size() > limit; });
}

} // namespace

RekordboxThread::RekordboxThread(QObject* parent, const QString& path, bool exportMode)
    : QThread(parent)
    , m_export(exportMode)
    , m_path(path)
{
}

RekordboxThread::~RekordboxThread()
{
    // A QThread must not be destroyed while it runs. The export's track loop and the import's
    // loops look at the interruption flag between elements, so wait() lasts until the next such
    // check or the end of the run.
    requestInterruption();
    wait();
}

const QList<QPair<QString, QString>>& RekordboxThread::keyTable()
{
    // A row's position is the number kept in ColKey, so the order must not change: 0 is A and 12
    // is Am. The first text is what the export writes; the import accepts either.
    static const QList<QPair<QString, QString>> table {{"A", "11B"}, {"Bb", "6B"}, {"B", "1B"}, {"C", "8B"},
        {"Db", "3B"}, {"D", "10B"}, {"Eb", "5B"}, {"E", "12B"}, {"F", "7B"}, {"F#", "2B"}, {"G", "9B"}, {"Ab", "4B"},
        {"Am", "8A"}, {"Bbm", "3A"}, {"Bm", "10A"}, {"Cm", "5A"}, {"Dbm", "12A"}, {"Dm", "7A"}, {"Ebm", "2A"},
        {"Em", "9A"}, {"Fm", "4A"}, {"F#m", "11A"}, {"Gm", "6A"}, {"Abm", "1A"}};
    return table;
}

QString RekordboxThread::getLocation(const QString& text, bool toXml) const
{
    // Colons and slashes stay as they are and everything else outside the unreserved characters is
    // percent-encoded as UTF-8, so the result is plain ASCII. The path /Music/a b.mp3 becomes the
    // prefix followed by /Music/a%20b.mp3.
    if (toXml)
        return kLocationPrefix + QString::fromLatin1(QUrl::toPercentEncoding(text, ":/"));
    // Text without the prefix gives an empty path, which readPlaylists takes as no match.
    if (!text.startsWith(kLocationPrefix))
        return {};
    return QUrl::fromPercentEncoding(text.mid(kLocationPrefix.size()).toUtf8());
}

std::function<bool(int)>& RekordboxThread::exportCheck()
{
    // Empty unless someone sets it. When set, the export calls it after each track with the number
    // written so far, and false ends the export before the file is committed. All instances share
    // the one function.
    static std::function<bool(int)> check;
    return check;
}

void RekordboxThread::run()
{
    quvara::sched::setThreadRole(quvara::sched::ROLE_UTILITY);
    QString error;
    const bool ok = m_export ? exportRb(error) : importRb(error);
    // The export reads the playlists from the database on this thread, so the call is made here,
    // before the run ends.
    if (m_export)
        FPlaylistDatabase::getInstance()->closeAllConnectionFromThread();
    // A run that was stopped sends no notice, but its error text still goes out with jobFinished.
    if (!ok && !isInterruptionRequested())
        sendImportNotice(m_export ? dj::DJERROR_FILE : dj::DJERROR_NOTICE, error);
    emit jobFinished(ok, ok ? QString() : error);
}

bool RekordboxThread::exportRb(QString& error)
{
    auto* db = FPlaylistDatabase::getInstance();
    const auto fail = [&](const QString& reason) {
        error = tr("The rekordbox collection %1 could not be written: %2").arg(m_path, reason);
        return false;
    };
    // QSaveFile writes to a temporary file and replaces the target only in commit(). An early
    // return below therefore leaves an existing collection as it was.
    QSaveFile file(m_path);
    if (!file.open(QIODevice::WriteOnly))
        return fail(file.errorString());

    // Tracks whose file exists, in path order so two exports of one library are identical.
    const QHash<QString, TrackPtr> all = db->getTracks();
    struct Kept
    {
        QString path;
        TrackPtr track;
        qint64 bytes; // the file's size now: a tag write that came after the record's may have changed it
    };
    // The list is complete before any track is written, as the Entries count stands ahead of the
    // tracks.
    QList<Kept> tracks;
    tracks.reserve(all.size());
    for (auto it = all.cbegin(); it != all.cend(); ++it) {
        const QString path = it.value() ? it.value()->getTag(ColAbsolutePath) : QString();
        if (path.isEmpty())
            continue;
        const QFileInfo info(path);
        if (info.isFile())
            tracks.append({path, it.value(), info.size()});
    }
    std::sort(tracks.begin(), tracks.end(), [](const Kept& a, const Kept& b) { return a.path < b.path; });

    file.write("<?xml version=\"1.0\"?>\n");
    // The writer fills a text chunk that goes to the file whenever it is full: one encoding
    // and one write per chunk instead of a device write for every piece of every attribute.
    QString chunk;
    // flushChunk and writePlaylists reach the chunk and the file through these members, which
    // point at locals of this method.
    m_chunk = &chunk;
    m_out = &file;
    m_writeFailed = false;
    // Declared after the chunk and the file, so on every return it clears the pointers before the
    // objects they point to are gone.
    const auto detach = qScopeGuard([this] {
        m_chunk = nullptr;
        m_out = nullptr;
    });
    QXmlStreamWriter xml(&chunk);
    xml.setAutoFormatting(true);
    xml.setAutoFormattingIndent(4);
    xml.writeStartElement("DJ_PLAYLISTS");
    xml.writeAttribute("Version", "1.0.0");
    xml.writeEmptyElement("PRODUCT");
    xml.writeAttribute("Name", "Quvara");
    xml.writeAttribute("Version", "6.8.1");
    xml.writeAttribute("Company", "Falkmore");
    xml.writeStartElement("COLLECTION");
    xml.writeAttribute("Entries", QString::number(tracks.size()));
    // Tags may hold control characters that would make the document unreadable, so text from the
    // library passes through xmlSafe.
    const auto text = [&](const char* name, const QString& value) { xml.writeAttribute(name, xmlSafe(value)); };
    int written = 0;
    // Each track's id is its place in the collection; the playlists refer to tracks by it.
    m_ids.clear();
    m_ids.reserve(tracks.size());
    for (const auto& [path, track, bytes] : std::as_const(tracks)) {
        if (isInterruptionRequested())
            return fail(tr("stopped"));
        QDateTime fileDate, firstSeen, lastPlayed;
        {
            // The dates are copied under the track's mutex, which is released before the writing
            // starts.
            QMutexLocker locker(&track->m_mutex);
            fileDate = track->m_dates[ColFileDate];
            firstSeen = track->m_dates[ColFirstSeen];
            lastPlayed = track->m_dates[ColLastPlayed];
        }
        // A track of no tempo exports none, not the 90 that stands for it.
        const bool tempo = hasTempo(track);
        const QString bpm = tempo ? number6(track->getFloatBpm()) : QStringLiteral("0");
        xml.writeStartElement("TRACK");
        // Ids count from 1: the first track in path order is 1, the next 2.
        const QString id = QString::number(written + 1);
        m_ids.insert(path, id);
        text("TrackID", id);
        text("Name", track->getTitle());
        text("Artist", track->getArtist());
        text("Composer", track->getTag(ColComposer));
        text("Album", track->getAlbum());
        text("Grouping", {});
        text("Genre", track->getGenre());
        text("Kind", track->getTag(ColFileType).toUpper() + QStringLiteral(" FILE"));
        text("Size", QString::number(bytes));
        // Fractions of a second are cut off: 215.7 is written as 215, and text that is no number
        // as 0.
        text("TotalTime", QString::number(qint64(track->getTag(ColLength).toDouble())));
        text("DiscNumber", {});
        text("TrackNumber", QString::number(track->getTrackNumber()));
        text("Year", track->getTag(ColYear));
        text("AverageBpm", bpm);
        text("DateModified", dateText(fileDate));
        text("DateAdded", dateText(firstSeen));
        text("BitRate", track->getTag(ColBitrate));
        text("SampleRate", track->getTag(ColSampleRate));
        text("Comments", track->getComment());
        text("PlayCount", track->getTag(ColPlayCount));
        text("LastPlayed", dateText(lastPlayed));
        bool ok = false;
        const int rating = track->getTag(ColRating).toInt(&ok);
        // Five stars are written as 255 and three as 153; readTrack divides by 51 to get them
        // back. The product is formed in 64 bits, so a large number in the tag cannot overflow it.
        text("Rating", QString::number(ok ? qint64(rating) * 51 : 0));
        text("Location", getLocation(path, true));
        text("Remixer", {});
        const QString keyText = track->getTag(ColKey);
        const uint key = keyText.toUInt();
        // An empty tag converts to 0, which is also the number of A, so emptiness is tested on the
        // text. Numbers from 24 up have no row in the table.
        text("Tonality", keyText.isEmpty() || key >= 24 ? QString() : keyTable().at(int(key)).first);
        text("Label", {});
        text("Mix", {});
        text("Colour", {});
        const QMap<int, dj::AudioCue> cues = track->getTrackCuePoints();
        for (auto it = cues.cbegin(); it != cues.cend(); ++it) {
            // The main cue is not a position mark; it can only serve as the start of the TEMPO
            // element below. The upper bound is the one the import applies to cue numbers.
            if (it.key() == CUE_MAIN || it.key() >= CUE_FIRST_SECTION)
                continue;
            const dj::AudioCue& cue = it.value();
            xml.writeEmptyElement("POSITION_MARK");
            text("Name", cue.name);
            text("Type", QStringLiteral("0"));
            text("Start", number6(cue.position + kRekordboxExportOffset));
            text("End", {});
            // The collection counts its marks from 0, so cue 1 is written as 0 and the import adds
            // the 1 again.
            text("Num", QString::number(cue.number - 1));
            // A colour outside the table writes no colour attributes, and such a mark reads back
            // as PAD_RED.
            if (cue.color >= 0 && cue.color < PAD_COLOR_COUNT) {
                const Rgb& rgb = kExportColours[cue.color];
                xml.writeAttribute("Red", rgb.red);
                xml.writeAttribute("Green", rgb.green);
                xml.writeAttribute("Blue", rgb.blue);
            }
        }
        // The grid starts at the analysis's first beat; a track without a grid has only its
        // main cue to give.
        const QList<double> beats = track->getBeatPositions();
        // A track with a tempo but neither a beat nor a main cue gets no TEMPO element, as there
        // is no position to start from.
        if (tempo && (!beats.isEmpty() || cues.contains(CUE_MAIN))) {
            const double start = beats.isEmpty() ? cues.value(CUE_MAIN).position : beats.first();
            xml.writeEmptyElement("TEMPO");
            text("Inizio", number6(start + kRekordboxExportOffset));
            text("Bpm", bpm);
            text("Metro", QStringLiteral("4/4"));
            text("Battito", QStringLiteral("1"));
        }
        xml.writeEndElement();
        ++written;
        if (!flushChunk(false) || (exportCheck() && !exportCheck()(written)))
            return fail(file.errorString());
    }
    xml.writeEndElement(); // COLLECTION

    // The playlist tree from the stored records; a folder record meets the node its
    // contents made when they came first.
    Node root {QStringLiteral("ROOT"), {}, {}};
    for (const InternalPlaylistPtr& record : db->GetPlayListsFromDb()) {
        if (!record || record->getType() == PLAYLIST_TYPE_UNANALYZED)
            continue;
        const QStringList parts = record->getFullPath().split(u'/');
        // Each record's walk starts again at the root. Appending to a list may move its nodes, so
        // no node pointer is kept from one record to the next.
        Node* node = &root;
        // The first part stands for the root and the last is the record's own name, so only the
        // parts between are walked. For #/House/Deep the walk goes to House, and Deep is added
        // there further down.
        for (qsizetype i = 1; i + 1 < parts.size(); ++i) {
            auto child = std::find_if(node->children.begin(), node->children.end(),
                [&](const Node& n) { return n.name == parts[i]; });
            // A folder that is not there yet is made without tracks, so the records may come in
            // any order.
            if (child == node->children.end()) {
                node->children.append(Node {parts[i], {}, {}});
                // append() may have moved the list, so the iterator is fetched anew.
                child = node->children.end() - 1;
            }
            node = &*child;
        }
        const bool folder
            = record->getType() == PLAYLIST_TYPE_FOLDER || record->getType() == PLAYLIST_TYPE_OLD_FOLDER;
        // Only folders are merged by name. A playlist named like a node already there gets a node
        // of its own.
        if (folder && std::any_of(node->children.cbegin(), node->children.cend(),
                          [&](const Node& n) { return n.name == record->getName(); }))
            continue;
        node->children.append(Node {record->getName(), {}, record->getTracks()});
    }
    xml.writeStartElement("PLAYLISTS");
    writePlaylists(xml, root);
    xml.writeEndElement();
    xml.writeEndElement(); // DJ_PLAYLISTS
    xml.writeEndDocument();
    // What is left in the chunk is below the size that triggers a write, so it has to be forced
    // out before the commit.
    if (!flushChunk(true))
        return fail(file.errorString());
    if (!file.commit())
        return fail(file.errorString());
    return true;
}

bool RekordboxThread::flushChunk(bool all)
{
    // Bytes the file would not take end the export at the next check.
    constexpr qsizetype kChunkChars = 32 * 1024;
    // A chunk that is not yet full is left to grow, and the call only reports whether an earlier
    // write failed.
    if (!m_chunk || !m_out || (!all && m_chunk->size() < kChunkChars))
        return !m_writeFailed;
    // The flushes come between whole attributes, so the conversion never meets half of a surrogate
    // pair at the end of a chunk.
    const QByteArray bytes = m_chunk->toUtf8();
    m_chunk->clear();
    // After one failed write the later chunks are dropped and the flag stays set, so a file with a
    // gap in it never reaches commit().
    if (!m_writeFailed && m_out->write(bytes) != bytes.size())
        m_writeFailed = true;
    return !m_writeFailed;
}

void RekordboxThread::writePlaylists(QXmlStreamWriter& xml, const Node& node)
{
    xml.writeStartElement("NODE");
    // Having children is what makes a node a folder, type 0. Any other node is written as a
    // playlist, type 1, even with no entries.
    if (!node.children.isEmpty()) {
        xml.writeAttribute("Type", "0");
        xml.writeAttribute("Name", xmlSafe(node.name));
        xml.writeAttribute("Count", QString::number(node.children.size()));
        for (const Node& child : node.children)
            writePlaylists(xml, child);
    } else {
        xml.writeAttribute("Type", "1");
        xml.writeAttribute("Name", xmlSafe(node.name));
        // By TrackID: a track the collection left out (its file is gone) has no id to give.
        xml.writeAttribute("KeyType", "0");
        // The ids are gathered first because the Entries count is written before them. Three paths
        // of which one has no id give an Entries of 2.
        QStringList keys;
        for (const QString& path : node.tracks) {
            const auto id = m_ids.constFind(path);
            if (id != m_ids.cend())
                keys.append(*id);
        }
        xml.writeAttribute("Entries", QString::number(keys.size()));
        for (const QString& key : std::as_const(keys)) {
            xml.writeEmptyElement("TRACK");
            xml.writeAttribute("Key", key);
            // The result can be ignored here: a failure stays in m_writeFailed, and exportRb's
            // last flush reports it.
            flushChunk(false);
        }
    }
    xml.writeEndElement();
}

bool RekordboxThread::importRb(QString& error)
{
    const ImportLimits& limits = ImportLimits::current();
    QFile file;
    if (!openForeignFile(file, m_path, limits.maxXmlFileBytes, error)) {
        error = tr("The rekordbox collection could not be read: %1").arg(error);
        return false;
    }
    const quvara::platform::VolumeProvider::Snapshot volumes;
    ForeignXmlReader reader(&file);
    QXmlStreamReader& xml = reader.xml();
    // The document element's children.
    if (reader.nextTag() && xml.isStartElement()) {
        // Each pass must use up its child element completely, by readTrack, readPlaylists or
        // skipElement, or the next tag would not belong to this level. The loop ends at the
        // parent's end tag or when the reader gives up; finish() below tells the two apart.
        while (reader.nextTag() && xml.isStartElement()) {
            if (isInterruptionRequested())
                break;
            if (xml.name() == QLatin1String("COLLECTION")) {
                while (reader.nextTag() && xml.isStartElement()) {
                    if (isInterruptionRequested())
                        break;
                    if (xml.name() == QLatin1String("TRACK"))
                        readTrack(reader);
                    else
                        reader.skipElement();
                }
            } else if (xml.name() == QLatin1String("PLAYLISTS")) {
                // The empty path marks the level above ROOT, and without a record any loose TRACK
                // entries there are skipped.
                readPlaylists(reader, QString(), false, 0, nullptr);
            } else {
                reader.skipElement();
            }
        }
    }
    // Asked before finish(), as a stop leaves the loops with the document half read and should be
    // told as a stop, not as a reading error.
    if (isInterruptionRequested()) {
        error = tr("The rekordbox import of %1 was stopped").arg(m_path);
        return false;
    }
    if (!reader.finish()) {
        error = tr("The rekordbox collection could not be read: %1").arg(reader.errorText(m_path));
        return false;
    }
    // Reached only when the document was read to its end, so a failed or stopped import hands
    // nothing over.
    FPlaylistDatabase::getInstance()->setRb(m_trackList, m_playlists);
    if (m_skipped > 0)
        sendImportNotice(dj::DJERROR_NOTICE,
            tr("%1: %n entries with an oversized value were skipped", nullptr, m_skipped).arg(m_path));
    return true;
}

void RekordboxThread::readTrack(ForeignXmlReader& reader)
{
    QXmlStreamReader& xml = reader.xml();
    // The track's attributes are read before its children: a copy of them still held when
    // the reader moves on makes it copy its attribute list for every element that follows.
    std::optional<QXmlStreamAttributes> held(xml.attributes());
    const QXmlStreamAttributes& a = *held;
    // Tested before the track limit, so a skipped entry does not count towards it.
    if (hasOversizedValue(a)) {
        ++m_skipped;
        reader.skipElement();
        return;
    }
    if (m_trackList.size() >= ImportLimits::current().maxTracks) {
        // Failing the reader ends the loops in importRb and makes the whole import fail; the
        // tracks read so far are not handed over.
        reader.fail(QStringLiteral("more than %1 tracks").arg(ImportLimits::current().maxTracks));
        return;
    }
    const QString path = getLocation(a.value(QLatin1String("Location")).toString(), false);
    auto track = TrackPtr::create(QFileInfo(path), false, false);
    const auto set = [&](Column column, const char* name) {
        track->setTag(column, a.value(QLatin1String(name)).toString());
    };
    set(ColTitle, "Name");
    set(ColArtist, "Artist");
    set(ColComposer, "Composer");
    set(ColAlbum, "Album");
    set(ColGenre, "Genre");
    const QString kind = a.value(QLatin1String("Kind")).toString();
    // Undoes the export's form: "MP3 FILE" loses its last five characters and becomes mp3. For
    // another kind of text the tag stays as the new record had it.
    if (kind.endsWith(QLatin1String(" FILE")))
        track->setTag(ColFileType, kind.chopped(5).toLower());
    set(ColFileSize, "Size");
    set(ColLength, "TotalTime");
    set(ColTrackNumber, "TrackNumber");
    set(ColYear, "Year");
    set(ColBpm, "AverageBpm");
    set(ColFileDate, "DateModified");
    set(ColFirstSeen, "DateAdded");
    set(ColBitrate, "BitRate");
    set(ColSampleRate, "SampleRate");
    set(ColComment, "Comments");
    set(ColPlayCount, "PlayCount");
    set(ColLastPlayed, "LastPlayed");
    bool ok = false;
    const int rating = a.value(QLatin1String("Rating")).toInt(&ok);
    // 255 gives 5 stars, 153 gives 3 and 130 gives 2. The clamp keeps numbers outside the scale
    // within 0 to 5, and an unreadable rating counts as 0.
    track->setTag(ColRating, QString::number(ok ? std::clamp(rating / 51, 0, 5) : 0));
    track->setTag(ColAbsolutePath, path);
    const QStringView tonality = a.value(QLatin1String("Tonality"));
    const auto& keys = keyTable();
    for (int i = 0; i < keys.size(); ++i)
        if (tonality == keys[i].first || tonality == keys[i].second) {
            track->setTag(ColKey, QString::number(i));
            break;
        }

    const QStringView rateText = a.value(QLatin1String("SampleRate"));
    const double rate = rateText.toDouble();
    const bool hasRate = !rateText.isEmpty() && std::isfinite(rate);
    const QString id = a.value(QLatin1String("TrackID")).toString();
    // The views into the attributes, tonality and rateText, must not be used after this. The cue
    // loop below needs only rate, hasRate and id, which hold their own values.
    held.reset();
    QMap<int, dj::AudioCue> cues;
    // A cue outside the hot-cue numbers or at no finite position is dropped; one before the
    // start sits at the start.
    const auto place = [&](dj::AudioCue& cue, QStringView start) {
        cue.position = start.toDouble() - kRekordboxImportOffset;
        // The test for a finite position has to come before std::max, which returns 0.0 when its
        // second argument is NaN and would turn a bad position into a cue at the start.
        if (!std::isfinite(cue.position) || cue.number < 0 || cue.number >= CUE_FIRST_SECTION)
            return false;
        cue.position = std::max(0.0, cue.position);
        if (hasRate)
            cue.positionFrames = int64_t(cue.position * rate);
        return true;
    };
    while (reader.nextTag() && xml.isStartElement()) {
        {
            // The inner block ends this copy before skipElement moves the reader on.
            const QXmlStreamAttributes c = xml.attributes();
            if (xml.name() == QLatin1String("POSITION_MARK") && !hasOversizedValue(c)) {
                dj::AudioCue cue;
                cue.name = c.value(QLatin1String("Name")).toString();
                bool numOk = false;
                const int num = c.value(QLatin1String("Num")).toInt(&numOk);
                // Num 0 becomes cue 1, and a missing or unreadable Num also becomes cue 1. The
                // largest int is excluded because adding 1 to it would overflow.
                cue.number = numOk && num < std::numeric_limits<int>::max() ? num + 1 : 1;
                cue.color = cueColour(c);
                if (place(cue, c.value(QLatin1String("Start"))))
                    cues.insert(cue.number, cue);
            } else if (xml.name() == QLatin1String("TEMPO") && !cues.contains(CUE_MAIN)) {
                dj::AudioCue cue;
                cue.name = QStringLiteral("Cue 0");
                cue.number = CUE_MAIN;
                if (place(cue, c.value(QLatin1String("Inizio"))))
                    cues.insert(CUE_MAIN, cue);
            }
        }
        reader.skipElement();
    }
    // A track whose children could not be read to the end is not added.
    if (reader.failed())
        return;
    if (!cues.isEmpty())
        track->setTrackCuePoints(cues);

    const auto sameId = m_byId.constFind(id);
    // Walks the tracks that share this id. One with the same path as well is replaced where it
    // stands, so its index and the chains stay valid; the same id with another path is a separate
    // track.
    for (qsizetype i = sameId == m_byId.cend() ? -1 : sameId->first; i >= 0; i = m_nextById.at(i)) {
        if (m_trackPaths.at(i) == path) {
            m_trackList[i] = track;
            return;
        }
    }
    // The track list, the path list and the two next lists grow together, so one index fits all
    // four.
    const qsizetype index = m_trackList.size();
    m_trackList.append(track);
    m_trackPaths.append(path);
    m_nextById.append(-1);
    m_nextByPath.append(-1);
    // Tracks with the same key are linked by index, with -1 at the end. If tracks 0 and 4 share an
    // id, the chain holds first 0 and last 4, and next[0] is 4. Keeping the last index lets a
    // track be added without walking the chain.
    const auto chain = [index](QHash<QString, Chain>& keys, QList<qsizetype>& next, const QString& key) {
        const auto it = keys.find(key);
        if (it == keys.end()) {
            keys.insert(key, Chain {index, index});
            return;
        }
        next[it->last] = index;
        it->last = index;
    };
    chain(m_byId, m_nextById, id);
    chain(m_byPath, m_nextByPath, path);
}

void RekordboxThread::readPlaylists(
    ForeignXmlReader& reader, const QString& path, bool byLocation, int nesting, const InternalPlaylistPtr& record)
{
    // Bounds the recursion, which goes one level down for each NODE inside another. The PLAYLISTS
    // element itself is level 0.
    if (nesting > ImportLimits::current().maxNodeNesting) {
        reader.fail(QStringLiteral("playlist folders nested too deeply"));
        return;
    }
    QXmlStreamReader& xml = reader.xml();
    while (reader.nextTag() && xml.isStartElement()) {
        if (isInterruptionRequested())
            return;
        // Taken out of the attributes before the reader moves on (see readTrack).
        QString name, key;
        bool childByLocation = false;
        bool folder = false;
        {
            const QXmlStreamAttributes a = xml.attributes();
            if (hasOversizedValue(a)) {
                ++m_skipped;
                reader.skipElement();
                continue;
            }
            name = a.value(QLatin1String("Name")).toString();
            key = a.value(QLatin1String("Key")).toString();
            bool ok = false;
            // Entries go by location only when KeyType is a number other than 0. A missing or
            // unreadable KeyType means they go by track id.
            childByLocation = a.value(QLatin1String("KeyType")).toInt(&ok) != 0 && ok;
            folder = a.value(QLatin1String("Type")) == QLatin1String("0");
        }
        if (xml.name() == QLatin1String("NODE")) {
            // Only nodes below ROOT or below another top-level node get a record. A folder House
            // directly under ROOT is recorded with the path # and passes #/House on to its
            // children.
            if (!path.isEmpty()) {
                const auto own = InternalPlaylistPtr::create(
                    folder ? PLAYLIST_TYPE_FOLDER : PLAYLIST_TYPE_PLAYLIST, path, name, QString());
                m_playlists.append(own);
                readPlaylists(reader, path + u'/' + name, childByLocation, nesting + 1, own);
            } else if (name == QLatin1String("ROOT")) {
                // ROOT makes no playlist of its own; its name is replaced by # as the first part
                // of the paths below it.
                readPlaylists(reader, QStringLiteral("#"), false, nesting + 1, nullptr);
            } else {
                // A top-level node with another name makes no record either, so TRACK entries
                // directly inside it are skipped.
                readPlaylists(reader, u'/' + name, childByLocation, nesting + 1, nullptr);
            }
        } else if (xml.name() == QLatin1String("TRACK") && record) {
            // An entry whose location names no local file matches nothing.
            const QString location = byLocation ? getLocation(key, false) : QString();
            const QHash<QString, Chain>& keys = byLocation ? m_byPath : m_byId;
            const QList<qsizetype>& next = byLocation ? m_nextByPath : m_nextById;
            // Tracks without a usable location are all filed under the empty path, so looking up
            // an empty location would add every one of them.
            const auto match = byLocation && location.isEmpty() ? keys.cend() : keys.constFind(byLocation ? location : key);
            // Each track that shares the key is appended, in the order the collection listed them.
            // A key that no track has adds nothing.
            for (qsizetype i = match == keys.cend() ? -1 : match->first; i >= 0; i = next.at(i))
                record->AppendTrack(m_trackList.at(i));
            reader.skipElement();
        } else {
            reader.skipElement();
        }
    }
}

} // namespace dj::dbase
