// Records of streaming tracks: built from a media description, from a Beatport track's
// description, and the TIDAL tracks kept offline.
#include "core/paths.h"
#include "dbase/FPlaylistDatabase.h"
#include "dbase/LibraryTextHelpers.h"
#include "dbase/LibraryServices.h"

#include <QDir>

namespace dj::dbase {

// Builds library tracks for streamed items from metadata alone, and finds the ones kept offline. A
// path that is already known returns its existing track untouched, so new metadata does not
// overwrite it. SaveBPTrackInfoToDatabase goes through the same builder, then inserts the track
// under its path and passes it to UpdateTracksToSave; the builder itself does neither.
// getOfflineTidalTracks builds nothing and only matches folder entries to tracks already loaded.
TrackPtr FPlaylistDatabase::getTrackfromOnlinePath(const QString& path, const dj::AudioMediaInfo& info)
{
    if (TrackPtr existing = m_allTracksValue(path))
        return existing;
    auto track = TrackPtr::create(QFileInfo(path), false, false);
    track->setTag(ColDrive, QStringLiteral("ONLINE"));
    track->setTag(ColFilePath, QStringLiteral("ONLINE"));
    track->setTag(ColAbsolutePath, path);
    track->setTag(ColArtist, info.artist);
    track->setTag(ColTitle, info.title.isEmpty() ? info.path : info.title);
    track->setTag(ColAlbum, info.album);
    track->setTag(ColGenre, info.genre);
    track->setTag(ColYear, info.year);
    track->setTag(ColBpm, sixDigits(info.bpm));
    track->setTag(ColLength, sixDigits(info.length));
    track->setTag(ColSampleRate, sixDigits(info.sampleRate));
    track->setTag(ColBitrate, sixDigits(info.bitrate));
    track->setTag(ColKey, QString::number(info.key));
    track->setTag(ColCoverImage, info.coverPath);
    track->setTag(ColComment, info.comment);
    for (Column column : {ColFileDate, ColFirstSeen}) {
        const QDateTime now = QDateTime::currentDateTime();
        {
            // The lock covers only the write to m_dates; it is released before setTag stores the
            // same moment as text.
            QMutexLocker lock(&track->m_mutex);
            track->m_dates[column] = now;
        }
        track->setTag(column, getStringFromDateTime(now));
    }
    track->m_tagsRead = true;
    track->SetIsSample(false);
    track->UpdateBeats(info.firstBeat);
    track->setDanceability(info.danceability);
    track->setTrackCuePoints(info.cues);
    return track;
}

void FPlaylistDatabase::SaveBPTrackInfoToDatabase(const QString& path, BPTrackInfo& info)
{
    dj::AudioMediaInfo media;
    media.title = info.title;
    media.artist = info.artists;
    media.album = info.release;
    media.genre = info.genre;
    media.bpm = info.bpm;
    // Milliseconds become seconds with the fraction kept: 215500 gives 215.5.
    media.length = double(info.lengthMs) / 1000.0;
    media.key = info.key;
    const TrackPtr track = getTrackfromOnlinePath(path, media);
    m_allTracksInsert(path, track);
    UpdateTracksToSave(track);
}

QList<TrackPtr> FPlaylistDatabase::getOfflineTidalTracks()
{
    QList<TrackPtr> tracks;
    const QDir folder(dj::get_user_directory() + QStringLiteral("/Offline/"));
    if (!folder.exists())
        return tracks;
    for (const QString& name : folder.entryList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Unsorted)) {
        if (TrackPtr track = m_allTracksValue(QStringLiteral("TIDAL://tracks/") + name))
            tracks.append(track);
    }
    return tracks;
}

} // namespace dj::dbase
