// Loading the library from the main database and the databases of removable volumes.
#include "core/paths.h"
#include "dbase/FPlaylistDatabase.h"
#include "dbase/LibraryServices.h"
#include "dbase/SqlConnections.h"

#include <QSqlDriver>
#include <QSqlQuery>
#include <QSqlRecord>
#include <charconv>
#include <sqlite3.h>

namespace dj::dbase {

namespace {

struct BeatRow
{
    QString positions;
    int timeSignature = 0;
    int downbeat = 0;
    int grid = 0;
};

struct CueRow
{
    QString name;
    int number = 0;
    double position = 0.0;
    float loopLength = 0.0f;
    int color = 0;
    bool savedLoop = false;
};

QString alternateId(const QString& id)
{
    QString alternate = id;
    if (id.contains(u'\\'))
        return alternate.replace(u'\\', u'/');
    return alternate.replace(u'/', u'\\');
}

// One number of the beat-position text; 0 when it is not a number. Grids hold hundreds of
// numbers per track, so this avoids the locale machinery of QString::toDouble.
double parsePosition(const char* begin, const char* end)
{
    while (begin < end && (*begin == ' ' || *begin == '\t'))
        ++begin;
    while (end > begin && (end[-1] == ' ' || end[-1] == '\t'))
        --end;
    if (begin < end && *begin == '+')
        ++begin;
    double value = 0.0;
    const auto [stop, error] = std::from_chars(begin, end, value);
    return error == std::errc() && stop == end && begin < end ? value : 0.0;
}

void appendPositions(QList<double>& positions, const char* text, int size)
{
    const char* end = text + size;
    const char* start = text;
    positions.reserve(positions.size() + size / 6 + 1);
    while (true) {
        const char* comma = static_cast<const char*>(std::memchr(start, ',', size_t(end - start)));
        positions.append(parsePosition(start, comma ? comma : end));
        if (!comma)
            break;
        start = comma + 1;
    }
}

void appendPositions(QList<double>& positions, QStringView text)
{
    const QByteArray bytes = text.toLatin1();
    appendPositions(positions, bytes.constData(), int(bytes.size()));
}

void applyGrid(Track& track, QList<double> positions, int timeSignature, int downbeat, int grid)
{
    if (positions.size() < 2)
        grid = 1;
    QMutexLocker lock(&track.m_mutex);
    track.m_timeSignature = timeSignature;
    track.setDownbeat(downbeat);
    track.setBeats(std::move(positions), dj::cfg_gen::BpmType(grid == 0 ? 1 : grid));
}

void applyBeats(Track& track, const QList<BeatRow>& rows, QList<double> positions = {})
{
    int timeSignature = 0;
    int downbeat = 0;
    int grid = 0;
    for (const BeatRow& row : rows) {
        appendPositions(positions, row.positions);
        timeSignature = row.timeSignature;
        downbeat = row.downbeat;
        grid = positions.size() >= 2 ? row.grid : 1;
    }
    applyGrid(track, std::move(positions), timeSignature, downbeat, grid);
}

void applyCue(Track& track, const QString& key, const CueRow& row)
{
    dj::AudioCue cue;
    cue.path = key;
    cue.number = row.number;
    cue.position = row.position;
    cue.positionFrames = -1;
    cue.name = row.name;
    cue.loopLength = row.loopLength;
    cue.color = row.color;
    cue.savedLoop = row.savedLoop;
    bool ok = false;
    const double sampleRate = track.getTag(ColSampleRate).toDouble(&ok);
    if (ok && sampleRate > 0.0)
        cue.positionFrames = qint64(sampleRate * cue.position);
    track.setTrackCuePoint(cue.number, cue);
}

BeatRow beatRow(const QSqlQuery& q, int first)
{
    BeatRow row;
    row.positions = q.value(first).toString();
    row.timeSignature = q.value(first + 1).toInt();
    row.downbeat = q.value(first + 2).toInt();
    row.grid = q.value(first + 3).toInt();
    return row;
}

CueRow cueRow(const QSqlQuery& q, int first)
{
    CueRow row;
    row.name = q.value(first).toString();
    row.number = q.value(first + 1).toInt();
    row.position = q.value(first + 2).toDouble();
    row.loopLength = q.value(first + 3).toFloat();
    row.color = q.value(first + 4).toInt();
    row.savedLoop = q.value(first + 5).toBool();
    return row;
}

} // namespace

void FPlaylistDatabase::LoadTracksFromDb(ProgressProc progress, void* context)
{
    m_allTracksClear();
    {
        QMutexLocker lock(&m_allTracksMutex);
        m_samples.clear();
        m_recordings.clear();
    }
    {
        QMutexLocker lock(&m_pathsMutex);
        m_driveDatabases.clear();
    }
    loadTracksTables(progress, context, MainDatabase(), QString());
    loadTablesFromMainDB();
    scanVolumes(progress, context, false, nullptr);
}

void FPlaylistDatabase::loadTracksTables(ProgressProc progress, void* context, QSqlDatabase db, const QString& folder)
{
    int localTracks = 0;
    const auto sendUsage
        = [&] { LibraryServices::trackEvent(100, 0, 0, QStringLiteral("local"), QString::number(localTracks)); };
    const QString file = folder.isEmpty() ? mainDatabaseFile() : folder + QStringLiteral("Quvara.db");
    if (SqlConnections::isDamaged(file)) {
        sendUsage();
        return;
    }

    float total = 0.0f;
    if (progress) {
        QSqlQuery count(db);
        if (count.exec(QStringLiteral("SELECT count(*) FROM tracks")) && count.next())
            total = count.value(0).toFloat();
    }
    // Repair first, so the rows read below are the repaired ones.
    CheckAndFixTrackIdinDB(db);

    // Records of this file by the id their beats and cues are stored under.
    QHash<QString, TrackPtr> byId;
    QList<TrackPtr> loaded;
    // Texts repeated across tracks (genres, albums, folders, numbers) share one copy.
    QSet<QString> pool;
    const auto intern = [&pool](QString text) {
        const auto it = pool.constFind(text);
        if (it != pool.cend())
            return *it;
        pool.insert(text);
        return text;
    };
    QHash<QString, QDateTime> dates;
    const auto dateOf = [&dates](const QString& text) {
        if (text.isEmpty())
            return QDateTime();
        auto it = dates.constFind(text);
        if (it == dates.cend())
            it = dates.insert(text, getDateTimeFromString(text));
        return *it;
    };
    QSet<QString> sampleSet;
    {
        QMutexLocker lock(&m_allTracksMutex);
        sampleSet = QSet<QString>(m_samples.cbegin(), m_samples.cend());
    }

    QSqlQuery q(db);
    q.setForwardOnly(true);
    if (!q.exec(QStringLiteral("SELECT * FROM tracks"))) {
        if (SqlConnections::isCorruptionError(q.lastError()))
            SqlConnections::markDamaged(file);
        sendUsage();
        return;
    }
    const QSqlRecord record = q.record();
    const auto column = [&record](const char* name) { return record.indexOf(QLatin1String(name)); };
    const int cAbsolute = column("absolutepath"), cDrive = column("drive"), cFilePath = column("filepath"),
              cFileName = column("filename"), cCover = column("coverimage"), cStores = column("stores"),
              cGain = column("max_val_gain"), cTagsRead = column("tags_read"), cWaveform = column("waveform"),
              cDance = column("danceability");
    const std::pair<int, Column> plainColumns[] = {
        {column("album"), ColAlbum},
        {column("albumartist"), ColAlbumArtist},
        {column("artist"), ColArtist},
        {column("samplerate"), ColSampleRate},
        {column("bitrate"), ColBitrate},
        {column("bpm"), ColBpm},
        {column("comment"), ColComment},
        {column("composer"), ColComposer},
        {column("title"), ColTitle},
        {column("tracknumber"), ColTrackNumber},
        {column("filetype"), ColFileType},
        {column("key"), ColKey},
        {column("genre"), ColGenre},
        {column("filesize"), ColFileSize},
        {column("length"), ColLength},
        {column("rating"), ColRating},
        {column("year"), ColYear},
        {column("playcount"), ColPlayCount},
    };
    const std::pair<int, Column> dateColumns[] = {
        {column("filedate"), ColFileDate},
        {column("first_played"), ColFirstPlayed},
        {column("last_played"), ColLastPlayed},
        {column("first_seen"), ColFirstSeen},
    };
    const auto text = [&q](int index) { return index >= 0 ? q.value(index).toString() : QString(); };

    // Without a row count there is no meaningful percentage: report none.
    const bool reportProgress = progress && total > 0.0f;
    const float step = reportProgress ? 100.0f / total : 0.0f;
    int lastReported = 0;
    int counter = 0;
    while (q.next()) {
        const QString storedId = text(cAbsolute);
        QString path = dj::toUniversalSeparators(storedId);
        if (isBuiltInSound(path))
            continue;
        const QString drive = text(cDrive);
        if (drive.compare(QLatin1String("ONLINE"), Qt::CaseInsensitive) == 0 && !dj::isTrackOnline(path))
            continue;

        auto track = TrackPtr::create(true);
        if (path.size() >= 2 && path.at(0) == u'#') {
            const QString cover = dj::toUniversalSeparators(text(cCover));
            path = folder + path.mid(1);
            track->setTag(ColDrive, dj::toUniversalSeparators(folder));
            track->setTag(ColFilePath, dj::toUniversalSeparators(folder + text(cFilePath).mid(1)));
            track->setTag(ColFileName, dj::toUniversalSeparators(text(cFileName)));
            track->setTag(ColAbsolutePath, dj::toUniversalSeparators(folder + storedId.mid(1)));
            track->setTag(
                ColCoverImage, cover.isEmpty() ? QString() : dj::toUniversalSeparators(folder + cover.mid(1)));
        } else {
            track->setTag(ColDrive, intern(dj::toUniversalSeparators(drive)));
            track->setTag(ColFilePath, intern(dj::toUniversalSeparators(text(cFilePath))));
            track->setTag(ColFileName, dj::toUniversalSeparators(text(cFileName)));
            track->setTag(ColAbsolutePath, path);
            track->setTag(ColCoverImage, dj::toUniversalSeparators(text(cCover)));
        }
        track->SetTrackExistsInDatabase(true);
        track->SetIsSample(sampleSet.contains(path));

        for (const auto& [index, tag] : plainColumns) {
            if (index >= 0)
                track->setTag(tag, tag == ColTitle ? q.value(index).toString() : intern(q.value(index).toString()));
        }
        setStores(cStores >= 0 ? q.value(cStores) : QVariant(), track);
        if (cGain >= 0)
            track->m_maxValGain = q.value(cGain).toFloat();
        for (const auto& [index, tag] : dateColumns) {
            if (index >= 0)
                track->m_dates[size_t(tag)] = dateOf(q.value(index).toString());
        }
        if (cTagsRead >= 0)
            track->m_tagsRead = q.value(cTagsRead).toBool();
        if (cWaveform >= 0) {
            const QByteArray bytes = q.value(cWaveform).toByteArray();
            if (!bytes.isEmpty()) {
                track->m_waveform.resize(bytes.size());
                std::memcpy(track->m_waveform.data(), bytes.constData(), size_t(bytes.size()));
            }
        }
        if (cDance >= 0)
            track->setDanceability(q.value(cDance).toFloat());
        track->m_modified = true;

        if (track->isSamplePack())
            track->setTag(ColTrackIcon, QStringLiteral("4"));
        else if (path.startsWith(QLatin1String("SOUNDCLOUD://"), Qt::CaseInsensitive))
            track->setTag(ColTrackIcon, QStringLiteral("6"));
        else if (path.startsWith(QLatin1String("TIDAL://"), Qt::CaseInsensitive))
            track->setTag(ColTrackIcon, QStringLiteral("7"));
        else if (path.startsWith(QLatin1String("BEATPORT://"), Qt::CaseInsensitive))
            track->setTag(ColTrackIcon, QStringLiteral("2"));
        else
            ++localTracks;

        // Beats and cues are kept under the id as stored; they belong to this record when
        // the id leads back to its path. A record without a grid row gets the steady mode.
        track->setBeats(QList<double>(), dj::cfg_gen::BpmType(1));
        const QString id = IsPathOnRemovableDrive(path) ? dj::toUniversalSeparators(storedId) : path;
        if (recordKey(db, id) == path)
            byId.insert(id, track);
        loaded << track;
        m_allTracksInsert(path, track);

        if (reportProgress) {
            const int percent = int(float(counter) * step);
            if (percent != lastReported) {
                progress(percent, context);
                lastReported = percent;
            }
        }
        ++counter;
    }
    if (SqlConnections::isCorruptionError(q.lastError())) {
        // A damaged file gives no tracks at all rather than some of them.
        q.finish();
        for (const TrackPtr& track : loaded)
            m_allTracksRemove(track->getTag(ColAbsolutePath));
        SqlConnections::markDamaged(file);
        localTracks = 0;
        sendUsage();
        return;
    }
    q.finish();

    // Grids and cues, one pass over each table; a row stored under the other separator
    // style still finds its record.
    const auto owner = [&byId](const QString& id) {
        TrackPtr track = byId.value(id);
        return track ? track : byId.value(alternateId(id));
    };
    QSet<Track*> withGrid;
    sqlite3* raw = nullptr;
    const QVariant handle = db.driver() ? db.driver()->handle() : QVariant();
    if (handle.isValid() && qstrcmp(handle.typeName(), "sqlite3*") == 0)
        raw = *static_cast<sqlite3* const*>(handle.data());
    if (raw) {
        // Straight from SQLite: the position texts are long, and reading them as UTF-8
        // saves converting hundreds of megabytes to UTF-16 first.
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_prepare_v2(
                raw, "SELECT trackId, beatpos, timesignature, downbeat, grid FROM trackBeats", -1, &stmt, nullptr)
            == SQLITE_OK) {
            while (sqlite3_step(stmt) == SQLITE_ROW) {
                const auto* id = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
                const TrackPtr track = owner(QString::fromUtf8(id, sqlite3_column_bytes(stmt, 0)));
                if (!track)
                    continue;
                QList<double> positions;
                if (withGrid.contains(track.get()))
                    positions = track->getBeatPositions();
                withGrid.insert(track.get());
                const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 1));
                appendPositions(positions, text ? text : "", sqlite3_column_bytes(stmt, 1));
                applyGrid(*track, std::move(positions), sqlite3_column_int(stmt, 2), sqlite3_column_int(stmt, 3),
                    sqlite3_column_int(stmt, 4));
            }
        }
        sqlite3_finalize(stmt);
    } else {
        QSqlQuery beats(db);
        beats.setForwardOnly(true);
        if (beats.exec(QStringLiteral("SELECT trackId, beatpos, timesignature, downbeat, grid FROM trackBeats"))) {
            while (beats.next()) {
                const TrackPtr track = owner(beats.value(0).toString());
                if (!track)
                    continue;
                // Rows for both id forms add to one grid.
                QList<double> earlier;
                if (withGrid.contains(track.get()))
                    earlier = track->getBeatPositions();
                withGrid.insert(track.get());
                applyBeats(*track, {beatRow(beats, 1)}, std::move(earlier));
            }
        }
    }
    QSqlQuery cues(db);
    cues.setForwardOnly(true);
    if (cues.exec(QStringLiteral("SELECT trackId, cuename, cuenumber, cuepos, loopLength, cueColor, isSavedLoop "
                                 "FROM trackCues"))) {
        while (cues.next()) {
            if (const TrackPtr track = owner(cues.value(0).toString()))
                applyCue(*track, track->getTag(ColAbsolutePath), cueRow(cues, 1));
        }
    }
    cues.finish();
    for (const TrackPtr& track : loaded)
        track->UpdateBeats(0);
    sendUsage();
}

void FPlaylistDatabase::loadTablesFromMainDB(ProgressProc progress)
{
    Q_UNUSED(progress);
    QSqlDatabase db = MainDatabase();
    QSqlQuery samples(db);
    if (!samples.exec(QStringLiteral("SELECT sampleId FROM samples"))) {
        createSamplesTable();
    } else {
        while (samples.next()) {
            const QString id = samples.value(0).toString();
            {
                QMutexLocker lock(&m_allTracksMutex);
                if (!m_samples.contains(id) && !id.endsWith(QLatin1String("xml"), Qt::CaseInsensitive))
                    m_samples.append(id);
            }
            if (const TrackPtr track = m_allTracksValue(id))
                track->SetIsSample(true);
        }
    }
    QSqlQuery recordings(db);
    if (!recordings.exec(QStringLiteral("SELECT recordId FROM recordings")))
        return;
    while (recordings.next()) {
        const QString id = recordings.value(0).toString();
        {
            QMutexLocker lock(&m_allTracksMutex);
            m_recordings.append(id);
        }
        if (const TrackPtr track = m_allTracksValue(id))
            track->SetIsRecording(true);
    }
}

QString FPlaylistDatabase::recordKey(const QSqlDatabase& db, const QString& trackId)
{
    // A volume's rows name their tracks relative to the volume ("#" first).
    if (!IsPathOnRemovableDrive(SqlConnections::fileOf(db)))
        return dj::toUniversalSeparators(trackId);
    QString key = SqlConnections::fileOf(db);
    key.remove(QStringLiteral("Quvara.db"), Qt::CaseInsensitive);
    return dj::toUniversalSeparators(key + trackId.mid(1));
}

void FPlaylistDatabase::ReadBeatsTable(QSqlDatabase db, QString trackId)
{
    QSqlQuery q(db);
    q.prepare(QStringLiteral("SELECT beatpos, timesignature, downbeat, grid, auftakt FROM trackBeats WHERE "
                             "trackId=:trackId or trackId=:alternateId"));
    q.bindValue(QStringLiteral(":trackId"), trackId);
    q.bindValue(QStringLiteral(":alternateId"), alternateId(trackId));
    if (!q.exec())
        return;
    const TrackPtr track = m_allTracksValue(recordKey(db, trackId));
    if (!track)
        return;
    QList<BeatRow> rows;
    while (q.next())
        rows << beatRow(q, 0);
    applyBeats(*track, rows);
}

void FPlaylistDatabase::ReadCuesTable(QSqlDatabase db, QString trackId)
{
    QSqlQuery q(db);
    q.prepare(QStringLiteral("SELECT cuename, cuenumber, cuepos, loopLength, cueColor, isSavedLoop FROM trackCues "
                             "WHERE trackId=:trackId or trackId=:alternateId"));
    q.bindValue(QStringLiteral(":trackId"), trackId);
    q.bindValue(QStringLiteral(":alternateId"), alternateId(trackId));
    if (!q.exec())
        return;
    const QString key = recordKey(db, trackId);
    const TrackPtr track = m_allTracksValue(key);
    if (!track)
        return;
    while (q.next())
        applyCue(*track, key, cueRow(q, 0));
}

} // namespace dj::dbase
