// Loading the library from the main database and the databases of removable volumes.
#include "dbase/FPlaylistDatabase.h"

#include "core/paths.h"
#include "dbase/LibraryServices.h"
#include "dbase/SqlConnections.h"

#include <QSqlQuery>
#include <QSqlRecord>

namespace dj::dbase {

namespace {

struct BeatRow {
    qint64 rowId = 0;
    QString positions;
    int timeSignature = 0;
    int downbeat = 0;
    int grid = 0;
};

struct CueRow {
    qint64 rowId = 0;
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

// Rows stored under either separator style of an id, in table order.
template <typename Row>
QList<Row> rowsFor(const QHash<QString, QList<Row>>& byId, const QString& id)
{
    QList<Row> rows = byId.value(id);
    const QString alternate = alternateId(id);
    if (alternate != id) {
        const QList<Row> more = byId.value(alternate);
        if (!more.isEmpty()) {
            rows += more;
            std::sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) { return a.rowId < b.rowId; });
        }
    }
    return rows;
}

void applyBeats(Track& track, const QList<BeatRow>& rows)
{
    QList<double> positions;
    int timeSignature = 0;
    int downbeat = 0;
    int grid = 0;
    for (const BeatRow& row : rows) {
        for (QStringView part : QStringView(row.positions).split(u',')) {
            bool ok = false;
            const double value = part.toDouble(&ok);
            positions.append(ok ? value : 0.0);
        }
        timeSignature = row.timeSignature;
        downbeat = row.downbeat;
        grid = positions.size() >= 2 ? row.grid : 1;
    }
    QMutexLocker lock(&track.m_mutex);
    track.m_timeSignature = timeSignature;
    track.setDownbeat(downbeat);
    track.setBeats(std::move(positions), dj::cfg_gen::BpmType(grid == 0 ? 1 : grid));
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

}  // namespace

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

void FPlaylistDatabase::loadTracksTables(ProgressProc progress, void* context, QSqlDatabase db,
                                         const QString& folder)
{
    int localTracks = 0;
    const auto sendUsage = [&] {
        LibraryServices::trackEvent(100, 0, 0, QStringLiteral("local"), QString::number(localTracks));
    };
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

    // Beat grids and cues of the whole file, read in one pass each and matched by id.
    QHash<QString, QList<BeatRow>> beatsById;
    QHash<QString, QList<CueRow>> cuesById;
    {
        QSqlQuery beats(db);
        beats.setForwardOnly(true);
        if (beats.exec(QStringLiteral("SELECT rowid, trackId, beatpos, timesignature, downbeat, grid FROM trackBeats"))) {
            while (beats.next()) {
                BeatRow row = beatRow(beats, 2);
                row.rowId = beats.value(0).toLongLong();
                beatsById[beats.value(1).toString()].append(std::move(row));
            }
        }
        QSqlQuery cues(db);
        cues.setForwardOnly(true);
        if (cues.exec(QStringLiteral("SELECT rowid, trackId, cuename, cuenumber, cuepos, loopLength, cueColor, "
                                     "isSavedLoop FROM trackCues"))) {
            while (cues.next()) {
                CueRow row = cueRow(cues, 2);
                row.rowId = cues.value(0).toLongLong();
                cuesById[cues.value(1).toString()].append(std::move(row));
            }
        }
    }
    const bool onRemovable = IsPathOnRemovableDrive(db.databaseName());
    QString keyPrefix = db.databaseName();
    keyPrefix.remove(QStringLiteral("Quvara.db"), Qt::CaseInsensitive);
    QSet<QString> sampleSet;
    {
        QMutexLocker lock(&m_allTracksMutex);
        sampleSet = QSet<QString>(m_samples.cbegin(), m_samples.cend());
    }

    QSqlQuery q(db);
    q.setForwardOnly(true);
    if (!q.exec(QStringLiteral("SELECT * FROM tracks"))) {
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
        {column("album"), ColAlbum},         {column("albumartist"), ColAlbumArtist},
        {column("artist"), ColArtist},       {column("samplerate"), ColSampleRate},
        {column("bitrate"), ColBitrate},     {column("bpm"), ColBpm},
        {column("comment"), ColComment},     {column("composer"), ColComposer},
        {column("title"), ColTitle},         {column("tracknumber"), ColTrackNumber},
        {column("filetype"), ColFileType},   {column("key"), ColKey},
        {column("genre"), ColGenre},         {column("filesize"), ColFileSize},
        {column("length"), ColLength},       {column("rating"), ColRating},
        {column("year"), ColYear},           {column("playcount"), ColPlayCount},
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
            track->setTag(ColCoverImage, cover.isEmpty() ? QString() : dj::toUniversalSeparators(folder + cover.mid(1)));
        } else {
            track->setTag(ColDrive, dj::toUniversalSeparators(drive));
            track->setTag(ColFilePath, dj::toUniversalSeparators(text(cFilePath)));
            track->setTag(ColFileName, dj::toUniversalSeparators(text(cFileName)));
            track->setTag(ColAbsolutePath, path);
            track->setTag(ColCoverImage, dj::toUniversalSeparators(text(cCover)));
        }
        track->SetTrackExistsInDatabase(true);
        track->SetIsSample(sampleSet.contains(path));

        for (const auto& [index, tag] : plainColumns) {
            if (index >= 0)
                track->setTag(tag, q.value(index).toString());
        }
        setStores(cStores >= 0 ? q.value(cStores) : QVariant(), track);
        if (cGain >= 0)
            track->m_maxValGain = q.value(cGain).toFloat();
        for (const auto& [index, tag] : dateColumns) {
            if (index >= 0)
                track->m_dates[size_t(tag)] = getDateTimeFromString(q.value(index).toString());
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
        // the id leads back to its path.
        const QString id = IsPathOnRemovableDrive(path) ? dj::toUniversalSeparators(storedId) : path;
        const QString key = dj::toUniversalSeparators(onRemovable ? keyPrefix + id.mid(1) : id);
        if (key == path) {
            applyBeats(*track, rowsFor(beatsById, id));
            for (const CueRow& row : rowsFor(cuesById, id))
                applyCue(*track, key, row);
        } else {
            applyBeats(*track, {});
        }
        track->UpdateBeats(0);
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

void FPlaylistDatabase::ReadBeatsTable(QSqlDatabase db, QString trackId)
{
    QSqlQuery q(db);
    q.prepare(QStringLiteral("SELECT beatpos, timesignature, downbeat, grid, auftakt FROM trackBeats WHERE "
                             "trackId=:trackId or trackId=:alternateId"));
    q.bindValue(QStringLiteral(":trackId"), trackId);
    q.bindValue(QStringLiteral(":alternateId"), alternateId(trackId));
    if (!q.exec())
        return;
    QString key = trackId;
    if (IsPathOnRemovableDrive(db.databaseName())) {
        key = db.databaseName();
        key.remove(QStringLiteral("Quvara.db"), Qt::CaseInsensitive);
        key += trackId.mid(1);
    }
    const TrackPtr track = m_allTracksValue(dj::toUniversalSeparators(key));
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
    QString key = trackId;
    if (IsPathOnRemovableDrive(db.databaseName())) {
        key = db.databaseName();
        key.remove(QStringLiteral("Quvara.db"), Qt::CaseInsensitive);
        key += trackId.mid(1);
    }
    key = dj::toUniversalSeparators(key);
    const TrackPtr track = m_allTracksValue(key);
    if (!track)
        return;
    while (q.next())
        applyCue(*track, key, cueRow(q, 0));
}

}  // namespace dj::dbase
