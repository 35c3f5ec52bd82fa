#include "dbase/LibraryGenerator.h"

#include "dbase/FPlaylistDatabase.h"

#include <QDateTime>
#include <QFile>
#include <sqlite3.h>

namespace quvara::bench {

using dj::dbase::FPlaylistDatabase;

static void exec(sqlite3* db, const char* sql)
{
    sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
}

// Fills the library file with generated tracks through the C API (outside any timing).
void generateLibrary(const QString& file, int tracks)
{
    FPlaylistDatabase::getInstance()->CheckDatabase(file);
    FPlaylistDatabase::getInstance()->Cleanup(nullptr, nullptr);

    sqlite3* db = nullptr;
    sqlite3_open(QFile::encodeName(file).constData(), &db);
    exec(db, "BEGIN");
    sqlite3_stmt* track = nullptr;
    sqlite3_prepare_v2(db,
        "INSERT INTO tracks (album, albumartist, artist, bitrate, comment, composer, coverimage, title, "
        "bpm, max_val_gain, tracknumber, drive, filepath, filename, absolutepath, filetype, key, genre, "
        "filesize, length, rating, filedate, year, playcount, first_played, last_played, first_seen, "
        "tags_read, danceability, samplerate, stores) VALUES (?, ?, ?, 320, 'comment', 'composer', '', "
        "?, 120.0, -3.5, ?, '/home/', '/home/dj/Music/Album', ?, ?, 'mp3', ?, 'House', 9600000, "
        "240.5, 3, ?, '2020', 7, ?, ?, ?, 1, 1.3, 44100, 'Shop https://shop.example/x ')",
        -1, &track, nullptr);
    sqlite3_stmt* beats = nullptr;
    sqlite3_prepare_v2(db,
        "INSERT INTO trackBeats (trackId, beatpos, timesignature, downbeat, grid, auftakt) VALUES "
        "(?, ?, 4, 0, 1, '')",
        -1, &beats, nullptr);
    sqlite3_stmt* cue = nullptr;
    sqlite3_prepare_v2(db,
        "INSERT INTO trackCues (trackId, cuename, cuenumber, cuepos, loopLength, cueColor, "
        "isSavedLoop) VALUES (?, 'cue', ?, ?, 0, 4, 0)",
        -1, &cue, nullptr);
    QList<std::pair<double, double>> grid;
    for (int b = 0; b < kGeneratedBeatsPerTrack; ++b)
        grid.append({0.123 + b * 0.5, 120});
    const QByteArray positions = FPlaylistDatabase::beatPositionText(grid).toUtf8();
    for (int i = 0; i < tracks; ++i) {
        const QByteArray n = QByteArray::number(i);
        const QByteArray path = "/home/dj/Music/Album/Track " + n + ".mp3";
        const QByteArray fileName = "Track " + n + ".mp3";
        const QByteArray title = "Track " + n;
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
            stamps[d] = base.addSecs(qint64(i) * 617 + d * 86400).toString(Qt::ISODate).toUtf8();
            sqlite3_bind_text(track, 9 + d, stamps[d].constData(), -1, SQLITE_TRANSIENT);
        }
        sqlite3_step(track);
        sqlite3_reset(track);
        sqlite3_bind_text(beats, 1, path.constData(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(beats, 2, positions.constData(), -1, SQLITE_STATIC);
        sqlite3_step(beats);
        sqlite3_reset(beats);
        for (int c = 1; c <= 4; ++c) {
            sqlite3_bind_text(cue, 1, path.constData(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_int(cue, 2, c);
            sqlite3_bind_double(cue, 3, c * 30.0);
            sqlite3_step(cue);
            sqlite3_reset(cue);
        }
    }
    sqlite3_finalize(track);
    sqlite3_finalize(beats);
    sqlite3_finalize(cue);
    exec(db, "COMMIT");
    exec(db, "PRAGMA wal_checkpoint(TRUNCATE)");
    sqlite3_close(db);
}

} // namespace quvara::bench
