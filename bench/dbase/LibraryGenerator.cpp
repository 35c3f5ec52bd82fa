/*
 * Fills library files with made-up rows by writing them straight through the SQLite C API, so that
 * benchmarks have large inputs. Each generator first lets FPlaylistDatabase handle the file, then
 * opens its own connection through GeneratedFile, prepares insert statements and reuses them row
 * by row. The rows sit in one open transaction and become part of the file when GeneratedFile is
 * destroyed at the generator's return. Numbers supplies repeatable variation to the realistic
 * generator.
 */
#include "dbase/LibraryGenerator.h"

#include "dbase/FPlaylistDatabase.h"
#include "dbase/InternalPlaylist.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <sqlite3.h>
#include <string>
#include <vector>

namespace quvara::bench {

using dj::dbase::FPlaylistDatabase;

static void exec(sqlite3* db, const char* sql)
{
    sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
}

namespace {

// The statements' heads; each generator gives its own values.
constexpr const char* kInsertTrack
    = "INSERT INTO tracks (album, albumartist, artist, bitrate, comment, composer, coverimage, title, "
      "bpm, max_val_gain, tracknumber, drive, filepath, filename, absolutepath, filetype, key, genre, "
      "filesize, length, rating, filedate, year, playcount, first_played, last_played, first_seen, "
      "tags_read, danceability, samplerate, stores) VALUES ";
// trackId receives the track's absolute path as text, the same bytes bound to tracks.absolutepath,
// and not a numeric row id. The cue rows below are tied to their track in the same way.
constexpr const char* kInsertBeats
    = "INSERT INTO trackBeats (trackId, beatpos, timesignature, downbeat, grid, auftakt) VALUES ";
constexpr const char* kInsertCue = "INSERT INTO trackCues (trackId, cuename, cuenumber, cuepos, loopLength, cueColor, "
                                   "isSavedLoop) VALUES ";

// The library file opened through the C API for one transaction of inserts; its statements
// are finalised and the transaction committed and checkpointed when it goes.
class GeneratedFile
{
public:
    // Opening creates no tables, so they must be in the file before the generators prepare their
    // inserts. The explicit BEGIN keeps SQLite from committing after each insert, which would make
    // 100,000 tracks very slow to write.
    explicit GeneratedFile(const QString& file)
    {
        sqlite3_open(QFile::encodeName(file).constData(), &m_db);
        exec(m_db, "BEGIN");
    }
    // The order matters: sqlite3_close refuses a connection that still has unfinalised statements,
    // and a checkpoint cannot run inside the open transaction, so COMMIT comes before it.
    ~GeneratedFile()
    {
        for (sqlite3_stmt* statement : m_statements)
            sqlite3_finalize(statement);
        exec(m_db, "COMMIT");
        // With a write-ahead log, this moves the rows into the main file and cuts the log to zero
        // length, so a size taken from the main file alone counts them.
        exec(m_db, "PRAGMA wal_checkpoint(TRUNCATE)");
        sqlite3_close(m_db);
    }
    // A copy would finalise the same statements and close the same connection a second time.
    GeneratedFile(const GeneratedFile&) = delete;
    GeneratedFile& operator=(const GeneratedFile&) = delete;

    // The object keeps ownership: callers bind, step and reset the statement but must not finalise
    // it or use it after the object is gone.
    sqlite3_stmt* prepare(const std::string& sql)
    {
        sqlite3_stmt* statement = nullptr;
        sqlite3_prepare_v2(m_db, sql.c_str(), -1, &statement, nullptr);
        m_statements.push_back(statement);
        return statement;
    }

private:
    sqlite3* m_db = nullptr;
    std::vector<sqlite3_stmt*> m_statements;
};

} // namespace

// Fills the library file with generated tracks through the C API (outside any timing).
void generateLibrary(const QString& file, int tracks)
{
    // The inserts below need their tables, and nothing else in this function provides them, so
    // this has to come before the file is opened for writing.
    FPlaylistDatabase::getInstance()->CheckDatabase(file);
    FPlaylistDatabase::getInstance()->Cleanup(nullptr, nullptr);

    GeneratedFile db(file);
    // Columns that need no variety are literals in the SQL; the twelve question marks are bound by
    // position, so a changed literal or placeholder shifts the indexes used in the loop.
    sqlite3_stmt* track = db.prepare(std::string(kInsertTrack)
        + "(?, ?, ?, 320, 'comment', 'composer', '', "
        "?, 120.0, -3.5, ?, '/home/', '/home/dj/Music/Album', ?, ?, 'mp3', ?, 'House', 9600000, "
        "240.5, 3, ?, '2020', 7, ?, ?, ?, 1, 1.3, 44100, 'Shop https://shop.example/x ')");
    sqlite3_stmt* beats = db.prepare(std::string(kInsertBeats) + "(?, ?, 4, 0, 1, '')");
    sqlite3_stmt* cue = db.prepare(std::string(kInsertCue) + "(?, 'cue', ?, ?, 0, 4, 0)");
    QList<std::pair<double, double>> grid;
    // Beats lie half a second apart, which is 120 BPM: 0.123, 0.623, 1.123 and so on.
    for (int b = 0; b < kGeneratedBeatsPerTrack; ++b)
        grid.append({0.123 + b * 0.5, 120});
    // The text is built once and shared, so every track has the same grid.
    const QByteArray positions = FPlaylistDatabase::beatPositionText(grid).toUtf8();
    for (int i = 0; i < tracks; ++i) {
        const QByteArray n = QByteArray::number(i);
        const QByteArray path = "/home/dj/Music/Album/Track " + n + ".mp3";
        const QByteArray fileName = "Track " + n + ".mp3";
        const QByteArray title = "Track " + n;
        // Artists and albums repeat with different periods: track 4242 gets "Artist 254" and
        // "Album 241".
        const QByteArray artist = "Artist " + QByteArray::number(i % 997);
        const QByteArray album = "Album " + QByteArray::number(i % 4001);
        sqlite3_bind_text(track, 1, album.constData(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(track, 2, artist.constData(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(track, 3, artist.constData(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(track, 4, title.constData(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_int(track, 5, i % 20);
        sqlite3_bind_text(track, 6, fileName.constData(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(track, 7, path.constData(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_int(track, 8, i % 24);
        // Every track has dates of its own, as a real library does.
        const QDateTime base(QDate(2020, 1, 1), QTime(8, 0));
        QByteArray stamps[4];
        for (int d = 0; d < 4; ++d) {
            // Tracks are 617 seconds apart and the four date columns one day apart. Track 1 has a
            // filedate of 2020-01-01T08:10:17 and a first_played of 2020-01-02T08:10:17.
            stamps[d] = base.addSecs(qint64(i) * 617 + d * 86400).toString(Qt::ISODate).toUtf8();
            sqlite3_bind_text(track, 9 + d, stamps[d].constData(), -1, SQLITE_TRANSIENT);
        }
        sqlite3_step(track);
        // A stepped statement must be reset before it accepts new bindings. The reset keeps the
        // old values, so a parameter left unbound in the next round would repeat this track's.
        sqlite3_reset(track);
        sqlite3_bind_text(beats, 1, path.constData(), -1, SQLITE_TRANSIENT);
        // SQLITE_STATIC spares a copy of the long text per track; it is valid because positions
        // stays unchanged until the last step.
        sqlite3_bind_text(beats, 2, positions.constData(), -1, SQLITE_STATIC);
        sqlite3_step(beats);
        sqlite3_reset(beats);
        // Cues 1 to 4 sit at 30, 60, 90 and 120 seconds, inside the fixed length of 240.5.
        for (int c = 1; c <= 4; ++c) {
            sqlite3_bind_text(cue, 1, path.constData(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_int(cue, 2, c);
            sqlite3_bind_double(cue, 3, c * 30.0);
            sqlite3_step(cue);
            sqlite3_reset(cue);
        }
    }
}

// Writes one track row per given path, with no beats or cues. Only file system facts are used: the
// file's contents are not opened, and artist, album and length stay empty or zero. An empty list
// adds no rows.
void generateLibraryOfFiles(const QString& file, const QStringList& paths)
{
    FPlaylistDatabase::getInstance()->CheckDatabase(file);
    FPlaylistDatabase::getInstance()->Cleanup(nullptr, nullptr);

    GeneratedFile db(file);
    sqlite3_stmt* track = db.prepare(std::string(kInsertTrack)
        + "('', '', '', 705, '', '', '', ?, 0, -9999, 0, '/', ?, ?, ?, 'wav', -1, '', ?, 0, 0, ?, '', 0, "
          "'', '', ?, 1, 0, 44100, '')");
    const QByteArray seen = QDateTime(QDate(2024, 1, 1), QTime(8, 0)).toString(Qt::ISODate).toUtf8();
    for (const QString& path : paths) {
        const QFileInfo info(path);
        // Only the last suffix is removed, so "a.b.wav" gives the title "a.b".
        const QByteArray title = info.completeBaseName().toUtf8();
        const QByteArray folder = info.absolutePath().toUtf8();
        const QByteArray name = info.fileName().toUtf8();
        const QByteArray absolute = info.absoluteFilePath().toUtf8();
        const QByteArray date = info.lastModified().toString(Qt::ISODate).toUtf8();
        // SQLite numbers parameters from 1, hence the increment before use. The bind calls must
        // keep the order of the question marks.
        int c = 0;
        sqlite3_bind_text(track, ++c, title.constData(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(track, ++c, folder.constData(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(track, ++c, name.constData(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(track, ++c, absolute.constData(), -1, SQLITE_TRANSIENT);
        // Bound as 64 bits, since a file size can exceed the range of int.
        sqlite3_bind_int64(track, ++c, info.size());
        sqlite3_bind_text(track, ++c, date.constData(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(track, ++c, seen.constData(), -1, SQLITE_TRANSIENT);
        sqlite3_step(track);
        sqlite3_reset(track);
    }
}

namespace {

// A small deterministic generator, so every run builds the same file.
class Numbers
{
public:
    quint32 next()
    {
        // Unsigned arithmetic wraps at 32 bits, which is the generator's modulus.
        m_state = m_state * 1664525u + 1013904223u;
        // The low bits of such a generator repeat after short periods, so eight are dropped.
        // Results run from 0 to 16,777,215, and a range given to between must not be wider than
        // that.
        return m_state >> 8;
    }
    // In [low, high].
    int between(int low, int high) { return low + int(next() % quint32(high - low + 1)); }
    // Dividing by one more than the largest result gives [0, 1): 0 can occur, 1 cannot.
    double unit() { return double(next()) / double(1u << 24); }

private:
    quint32 m_state = 20241217u;
};

// An analysed grid: a first beat anywhere in the first second, a tempo with decimals, and
// sometimes a second tempo from a point on.
QList<double> analysedGrid(Numbers& numbers, int beats, bool tempoChange)
{
    QList<double> grid;
    grid.reserve(beats);
    double position = numbers.unit();
    double interval = 60.0 / (118.0 + numbers.unit() * 12.0);
    // Without a tempo change the index equals beats, which the loop never reaches. With one, 600
    // beats put it between 150 and 450.
    const int change = tempoChange ? numbers.between(beats / 4, beats * 3 / 4) : beats;
    for (int b = 0; b < beats; ++b) {
        // The new interval first applies after this beat, whose own position still follows from
        // the old tempo.
        if (b == change)
            interval = 60.0 / (100.0 + numbers.unit() * 40.0);
        grid.append(position);
        position += interval;
    }
    return grid;
}

} // namespace

// Each track gets its row, one beat row and its cues, and the playlists are drawn afterwards from
// the paths collected on the way. An existing file is added to, not emptied.
void generateRealisticLibrary(const QString& file, int tracks)
{
    // Opened as the library once, which gives the file its tables.
    if (!QFileInfo::exists(file))
        QFile(file).open(QIODevice::WriteOnly);
    FPlaylistDatabase::getInstance()->LoadDatabase(file);
    FPlaylistDatabase::getInstance()->Cleanup(nullptr, nullptr);

    GeneratedFile db(file);
    sqlite3_stmt* track = db.prepare(std::string(kInsertTrack)
        + "(?, ?, ?, 320, ?, 'composer', '', "
        "?, ?, ?, ?, '/home/', ?, ?, ?, 'mp3', ?, ?, ?, ?, ?, ?, '2019', ?, ?, ?, ?, 1, ?, 44100, '')");
    sqlite3_stmt* beats = db.prepare(std::string(kInsertBeats) + "(?, ?, 4, ?, ?, '')");
    sqlite3_stmt* cue = db.prepare(std::string(kInsertCue) + "(?, ?, ?, ?, ?, ?, ?)");
    // All draws come from this one sequence in code order, so adding, removing or moving a draw
    // changes every value after it.
    Numbers numbers;
    QList<QByteArray> paths;
    paths.reserve(tracks);
    const QDateTime base(QDate(2018, 3, 1), QTime(8, 0));
    static const char* const kGenres[] = {"House", "Techno", "Deep House", "Drum & Bass", "Disco", "Hip-Hop"};
    for (int i = 0; i < tracks; ++i) {
        const QByteArray n = QByteArray::number(i);
        // Track 5000 goes to "Artist 15/Album 999". The file name carries the track number, which
        // keeps every path unique.
        const QByteArray folder = "/home/dj/Music/Artist " + QByteArray::number(i % 997) + "/Album "
            + QByteArray::number(i % 4001);
        const QByteArray fileName = "Track " + n + " (Extended Mix).mp3";
        const QByteArray path = folder + "/" + fileName;
        paths.append(path);
        const QByteArray title = "Track " + n + " (Extended Mix)";
        const QByteArray artist = "Artist " + QByteArray::number(i % 997);
        const QByteArray album = "Album " + QByteArray::number(i % 4001);
        // Two tracks in three have an empty comment. It is stored as empty text and not NULL,
        // because constData of an empty QByteArray is not a null pointer.
        const QByteArray comment = (i % 3 == 0) ? QByteArray("Purchased at a shop, catalogue DJ-") + n : QByteArray();
        const int beatCount = numbers.between(600, 700);
        const QList<double> grid = analysedGrid(numbers, beatCount, i % 10 == 0);
        const QByteArray positions = FPlaylistDatabase::beatPositionText(grid).toLatin1();
        // The length is never less than the last beat, so cues placed on beats stay within the
        // track.
        const double seconds = grid.last() + numbers.unit() * 20.0;
        int c = 0;
        sqlite3_bind_text(track, ++c, album.constData(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(track, ++c, artist.constData(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(track, ++c, artist.constData(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(track, ++c, comment.constData(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(track, ++c, title.constData(), -1, SQLITE_TRANSIENT);
        // The tempo is taken from the first gap: 0.5 seconds gives 120. For a track that changes
        // tempo it describes the opening section only.
        sqlite3_bind_double(track, ++c, 60.0 / (grid[1] - grid[0]));
        sqlite3_bind_double(track, ++c, -1.0 - numbers.unit() * 8.0);
        sqlite3_bind_int(track, ++c, i % 20 + 1);
        sqlite3_bind_text(track, ++c, folder.constData(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(track, ++c, fileName.constData(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(track, ++c, path.constData(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_int(track, ++c, numbers.between(0, 23));
        sqlite3_bind_text(track, ++c, kGenres[i % 6], -1, SQLITE_STATIC);
        sqlite3_bind_int(track, ++c, 6000000 + numbers.between(0, 9000000));
        sqlite3_bind_double(track, ++c, seconds);
        sqlite3_bind_int(track, ++c, numbers.between(0, 5));
        QByteArray stamps[4];
        for (int d = 0; d < 4; ++d) {
            stamps[d] = base.addSecs(qint64(i) * 613 + d * 86400).toString(Qt::ISODate).toUtf8();
            sqlite3_bind_text(track, ++c, stamps[d].constData(), -1, SQLITE_TRANSIENT);
            // playcount stands between filedate and first_played in the column list, so it is
            // bound after the first stamp.
            if (d == 0)
                sqlite3_bind_int(track, ++c, numbers.between(0, 40));
        }
        sqlite3_bind_double(track, ++c, numbers.unit() * 2.0);
        sqlite3_step(track);
        sqlite3_reset(track);
        sqlite3_bind_text(beats, 1, path.constData(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(beats, 2, positions.constData(), int(positions.size()), SQLITE_TRANSIENT);
        sqlite3_bind_int(beats, 3, numbers.between(0, 3));
        // The same condition as for the tempo change in analysedGrid, so the value 2 marks exactly
        // those tracks.
        sqlite3_bind_int(beats, 4, i % 10 == 0 ? 2 : 1);
        sqlite3_step(beats);
        sqlite3_reset(beats);
        // Most tracks have a few cues, some none, some all eight and a saved loop or two.
        const int cues = numbers.between(0, 7) + (i % 9 == 0 ? 4 : 0);
        for (int k = 1; k <= cues; ++k) {
            // At most 7 + 4 = 11 cues occur; the ninth to eleventh get the numbers 1009 to 1011.
            const int number = k <= 8 ? k : 1000 + k;
            const QByteArray name = k % 4 == 0 ? QByteArray("Drop") : QByteArray();
            sqlite3_bind_text(cue, 1, path.constData(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(cue, 2, name.constData(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_int(cue, 3, number);
            // Each cue takes a random beat, so cue numbers do not follow time order and two cues
            // may share a position.
            sqlite3_bind_double(cue, 4, grid[qsizetype(numbers.between(0, beatCount - 1))]);
            // Cues 5 and 10 are saved loops of eight beats at the opening tempo, 4 seconds at 120
            // BPM; the others have length 0.
            sqlite3_bind_double(cue, 5, k % 5 == 0 ? 8.0 * (grid[1] - grid[0]) : 0.0);
            sqlite3_bind_int(cue, 6, numbers.between(0, 8));
            sqlite3_bind_int(cue, 7, k % 5 == 0 ? 1 : 0);
            sqlite3_step(cue);
            sqlite3_reset(cue);
        }
    }

    // A dozen playlists of 50 to 2,000 tracks.
    sqlite3_stmt* list
        = db.prepare("INSERT INTO playlists2 (name, path, data, order_in_list, type) VALUES (?, '', ?, ?, ?)");
    // The check for paths also keeps the modulo below from dividing by zero when no tracks were
    // asked for.
    for (int l = 0; l < 12 && !paths.isEmpty(); ++l) {
        const QByteArray name = "Set " + QByteArray::number(l + 1);
        sqlite3_bind_text(list, 1, name.constData(), -1, SQLITE_TRANSIENT);
        // The playlist itself is a row with an empty path. Its entries are further rows under the
        // same name, told apart by type.
        sqlite3_bind_text(list, 2, "", -1, SQLITE_STATIC);
        sqlite3_bind_int(list, 3, l);
        sqlite3_bind_int(list, 4, int(dj::dbase::PLAYLIST_TYPE_PLAYLIST));
        sqlite3_step(list);
        sqlite3_reset(list);
        const int entries = numbers.between(50, 2000);
        for (int k = 0; k < entries; ++k) {
            // Entries are drawn independently, so a track may appear more than once in a playlist.
            const QByteArray& entry = paths[qsizetype(numbers.next() % quint32(paths.size()))];
            sqlite3_bind_text(list, 1, name.constData(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(list, 2, entry.constData(), -1, SQLITE_TRANSIENT);
            // Entries count from 1, while the playlists' own order above counts from 0.
            sqlite3_bind_int(list, 3, k + 1);
            sqlite3_bind_int(list, 4, int(dj::dbase::PLAYLIST_TYPE_TRACK_ENTRY));
            sqlite3_step(list);
            sqlite3_reset(list);
        }
    }
}

} // namespace quvara::bench
