// Samples, recordings and sample packs: their path lists, their tables, and their tracks.
#include "core/SamplePackDescription.h"
#include "core/paths.h"
#include "dbase/FPlaylistDatabase.h"
#include "dbase/LibraryTextHelpers.h"
#include "dbase/LibraryServices.h"

#include <QDir>
#include <QSqlQuery>

namespace dj::dbase {

namespace {

// Marks a track whose tags come from a pack description rather than from its file.
void markSample(const TrackPtr& track)
{
    track->m_tagsRead = true;
    track->SetIsSample(true);
    track->m_modified = true;
    track->UpdateBeats(0.0);
}

// Expects cleaned paths and a folder without a trailing slash. The added slash keeps /packs/Kit
// from matching /packs/Kit2/a.wav; the folder itself does not count as inside.
bool isInside(const QString& path, const QString& folder)
{
    return path.startsWith(folder + u'/');
}

} // namespace

void FPlaylistDatabase::SaveSampleToDB(const QString& path)
{
    QSqlDatabase db = MainDatabase();
    if (path.isEmpty())
        return;
    const TrackPtr track = m_allTracksValue(path);
    // Only a loaded track is recorded, and one of type xml is left out, just as
    // AddSamplePackToDatabase keeps a page description off the sample list.
    if (!track || track->getType().compare(QLatin1String("xml"), Qt::CaseInsensitive) == 0)
        return;
    QSqlQuery q(db);
    q.prepare(QStringLiteral("SELECT sampleId FROM samples WHERE sampleId = :sampleId"));
    q.bindValue(QStringLiteral(":sampleId"), path);
    if (q.exec() && q.next())
        return;
    q.prepare(QStringLiteral("INSERT INTO samples (sampleId) VALUES (:sampleId)"));
    q.bindValue(QStringLiteral(":sampleId"), path);
    q.exec();
}

void FPlaylistDatabase::SaveRecordingToDB(const QString& path)
{
    QSqlDatabase db = MainDatabase();
    if (path.isEmpty())
        return;
    QSqlQuery q(db);
    // Exact comparison: a path differing only in letter case is another recording.
    q.prepare(QStringLiteral("SELECT recordId FROM recordings WHERE recordId = :recordId"));
    q.bindValue(QStringLiteral(":recordId"), path);
    if (q.exec() && q.next())
        return;
    q.prepare(QStringLiteral("INSERT INTO recordings (recordId) VALUES (:recordId)"));
    q.bindValue(QStringLiteral(":recordId"), path);
    q.exec();
}

// Lists the path once, then tells whether a track for it is still missing from m_allTracks, not
// whether the path was new. One lock covers both steps, so no other holder of it can come between
// them.
bool FPlaylistDatabase::CheckAndAddSample(const QString& path)
{
    QMutexLocker lock(&m_allTracksMutex);
    if (!m_samples.contains(path))
        m_samples.append(path);
    return !m_allTracks.contains(path);
}

// Unlike in CheckAndAddSample, a newly listed path returns true even when its track is loaded;
// only a path already listed falls back to the track test.
bool FPlaylistDatabase::CheckAndAddRecord(const QString& path)
{
    QMutexLocker lock(&m_allTracksMutex);
    if (!m_recordings.contains(path)) {
        m_recordings.append(path);
        return true;
    }
    return !m_allTracks.contains(path);
}

QList<QString> FPlaylistDatabase::getSamples(bool packsOnly)
{
    QList<QString> listed;
    {
        // Held only for the copy, so the file checks below run without it.
        QMutexLocker lock(&m_allTracksMutex);
        listed = m_samples;
    }
    QList<QString> result;
    for (const QString& path : std::as_const(listed)) {
        if (!QFileInfo::exists(path))
            continue;
        const TrackPtr track = m_allTracksValue(path);
        // With packsOnly, a path that has no loaded track is kept too, as its kind cannot be told
        // yet.
        if (!track || !packsOnly || track->isSamplePack())
            result.append(path);
    }
    return result;
}

void FPlaylistDatabase::CreateRecordTrack(const QString& path)
{
    TrackPtr track = m_allTracksValue(path);
    if (!track)
        track = TrackPtr::create(QFileInfo(path), false, true);
    ProcessTracks({path}, false);
    if (const auto workers = LibraryServices::workers())
        workers->UpdateTracksList(QList<TrackPtr> {track});
}

// Creates or updates tracks for the samples a description names, then one for the description
// itself. A djs file is a pack: tracks already known get its tags too, and the tracks are passed
// to UpdateTracksToSave. An xml file is a page: known sample tracks keep their tags, and nothing
// is passed on for saving. Any other suffix skips the samples.
void FPlaylistDatabase::AddSamplePackToDatabase(const QString& packFolder, const QList<QList<dj::SampleInfo>>& pages,
    const QString& descriptionPath, float* quantisation, bool* quantisationEnabled, dj::SampleType* defaultSampleType)
{
    const QString suffix = QFileInfo(descriptionPath).suffix().toLower();
    const bool isPack = suffix == QLatin1String("djs");
    const bool isPage = suffix == QLatin1String("xml");
    // An unpacked archive names files only inside its own folder; the user's own descriptions
    // elsewhere keep whatever paths they give.
    const QString packRoot = QDir::cleanPath(dj::get_sample_pack_directory());
    const QString folder = QDir::cleanPath(packFolder);
    const bool confined = isInside(QDir::cleanPath(QFileInfo(descriptionPath).absoluteFilePath()), packRoot);
    QStringList escaped;
    // Returns the full path, or an empty string when a confined description names a file outside
    // its folder; the name is then kept for the notice at the end. When not confined, relative
    // names are completed and separators unified, nothing more.
    const auto resolve = [&](const QString& text) {
        QString path = QDir::isRelativePath(text) ? folder + u'/' + text : text;
        // Cleaning must come before the prefix test: /packs/Kit/../a.wav starts with /packs/Kit/
        // but resolves to /packs/a.wav.
        path = dj::toUniversalSeparators(confined ? QDir::cleanPath(path) : path);
        if (confined && !isInside(path, folder)) {
            escaped << text;
            return QString();
        }
        return path;
    };

    TrackList packTracks;
    if (isPack || isPage) {
        for (const QList<dj::SampleInfo>& page : pages) {
            for (const dj::SampleInfo& sample : page) {
                if (sample.file.isEmpty())
                    continue;
                const QString path = resolve(sample.file);
                if (path.isEmpty())
                    continue;
                TrackPtr track = m_allTracksValue(path);
                if (!track)
                    track = TrackPtr::create(QFileInfo(path), true, false);
                else if (isPage)
                    continue;
                track->setTag(ColArtist, sample.artist);
                track->setTag(ColTitle, sample.title.isEmpty() ? sample.file : sample.title);
                track->setTag(ColAlbum, sample.album);
                track->setTag(ColGenre, sample.genre);
                track->setTag(ColYear, sample.year);
                track->setTag(ColBpm, sixDigits(sample.bpm));
                track->setTag(ColLength, sixDigits(sample.length));
                track->setTag(ColKey, sample.key);
                markSample(track);
                CheckAndAddSample(path);
                m_allTracksInsert(path, track);
                packTracks.append(track);
            }
        }
    }

    dj::AudioMediaInfo info;
    QString cover;
    // When the description cannot be read, no pack track is made and nothing is passed on for
    // saving, though the samples added above stay in the library.
    if (dj::getDJSFromXML(descriptionPath, &info, &cover, quantisation, quantisationEnabled, defaultSampleType)) {
        const QString path = dj::toUniversalSeparators(descriptionPath);
        TrackPtr pack = m_allTracksValue(path);
        if (!pack)
            pack = TrackPtr::create(QFileInfo(path), true, false);
        pack->setTag(ColArtist, info.artist);
        pack->setTag(ColTitle, info.title.isEmpty() ? QFileInfo(descriptionPath).canonicalFilePath() : info.title);
        pack->setTag(ColAlbum, info.album);
        pack->setTag(ColGenre, info.genre);
        pack->setTag(ColYear, info.year);
        pack->setTag(ColBpm, sixDigits(info.bpm));
        pack->setTag(ColLength, QStringLiteral("0"));
        // A negative key is stored as the word none; 0 is stored as 0.
        pack->setTag(ColKey, info.key < 0 ? QStringLiteral("none") : QString::number(info.key));
        QString coverPath;
        if (!cover.isEmpty()) {
            if (QDir::isRelativePath(cover)) {
                coverPath = resolve(cover);
                // Only a relative cover is tested for existence; an absolute one is taken as
                // resolve returns it.
                if (!coverPath.isEmpty() && !QFileInfo::exists(coverPath))
                    coverPath.clear();
            } else {
                coverPath = resolve(cover);
            }
        }
        pack->setTag(ColCoverImage, coverPath);
        markSample(pack);
        if (!isPage)
            CheckAndAddSample(path);
        m_allTracksInsert(path, pack);
        // Joined to the sample tracks so that one call below covers the pack and its samples.
        packTracks.append(pack);
        if (isPack)
            UpdateTracksToSave(packTracks);
    }
    if (!escaped.isEmpty())
        sendFileNotice(dj::DJERROR_FILE,
            tr("The sample pack %1 names files outside its folder; they were left out: %2")
                .arg(descriptionPath, escaped.join(QStringLiteral(", "))),
            81);
    // Emitted on every path through the method, even when no track was added.
    emit update_current_tracks_table();
}

} // namespace dj::dbase
