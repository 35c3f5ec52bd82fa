#include "dbase/DeckTrackLibrary.h"

#include "dbase/FPlaylistDatabase.h"

#include <QDateTime>
#include <QMetaObject>

namespace dj::dbase {

DeckTrackLibrary::DeckTrackLibrary(FPlaylistDatabase* database)
    : m_database(database)
{ }

FPlaylistDatabase* DeckTrackLibrary::database()
{
    return m_database ? m_database : FPlaylistDatabase::getInstance();
}

dj::AUDIOTrackInfo DeckTrackLibrary::trackInfo(Track& track, const QString& path)
{
    QMutexLocker lock(&track.m_mutex);
    dj::AUDIOTrackInfo info;
    dj::AudioMediaInfo& media = info.media;
    media.path = path;
    media.fileName = track.getTag(ColFileName);
    media.title = track.getTitle();
    media.artist = track.getArtist();
    media.album = track.getAlbum();
    media.genre = track.getGenre();
    media.year = track.getTag(ColYear);
    media.comment = track.getComment();
    media.trackNumber = track.getTag(ColTrackNumber);
    media.composer = track.getTag(ColComposer);
    media.albumArtist = track.getTag(ColAlbumArtist);
    media.bpm = track.getFloatBpm();
    media.length = track.getTag(ColLength).toDouble();
    media.bitrate = track.getTag(ColBitrate).toDouble();
    media.sampleRate = track.getTag(ColSampleRate).toFloat();
    media.key = track.getKey();
    media.rating = track.getTag(ColRating).toInt();
    media.gain = track.m_maxValGain.load();
    media.danceability = track.getDanceability();
    media.cues = track.getTrackCuePoints();
    for (auto it = media.cues.begin(); it != media.cues.end(); ++it) {
        it->number = it.key();
        if (it->path.isEmpty())
            it->path = path;
    }

    info.keyResults.key = media.key;
    info.keyResults.path = path;

    dj::AUDIOBPMResults& tempo = info.bpmResults;
    tempo.path = path;
    tempo.bpm = media.bpm;
    tempo.downbeat = track.getDownbeat();
    for (const auto& [position, bpm] : track.getBeats())
        tempo.beats.append(dj::BeatInfo {0.0, position, bpm, 0.0f});
    tempo.firstBeat = tempo.beats.isEmpty() ? 0.0 : tempo.beats.first().position;
    media.firstBeat = tempo.firstBeat;
    for (const dj::AudioCue& cue : std::as_const(media.cues))
        if (cue.number >= dj::CUE_FIRST_SECTION)
            tempo.sections.append(cue);

    info.timeSignature = track.m_timeSignature.load();
    info.analysed = track.CheckIsAnalyzed();
    info.analysedGain = track.m_maxValGain.load();
    return info;
}

bool DeckTrackLibrary::GetMediaInfo(const QString& path, dj::AUDIOTrackInfo& info)
{
    if (path.isEmpty())
        return false;
    const TrackPtr track = database()->m_allTracksValue(path);
    if (!track)
        return false;
    info = trackInfo(*track, path);
    return true;
}

void DeckTrackLibrary::requestAnalysis(const QString& path, int deck)
{
    FPlaylistDatabase* db = database();
    const TrackPtr track = db->m_allTracksValue(path);
    if (!track)
        return;
    // The analysis queue takes marked tracks first; the deck number says who waits for it.
    track->m_analyzeRequest.store(deck > 0 ? deck : 1);
    emit db->get_next_track_to_analyze();
}

void DeckTrackLibrary::UpdateTrackPlayCount(const QString& path)
{
    FPlaylistDatabase* db = database();
    const TrackPtr track = db->m_allTracksValue(path);
    if (!track)
        return;
    {
        QMutexLocker lock(&track->m_mutex);
        const QDateTime now = QDateTime::currentDateTime();
        track->setTag(ColPlayCount, QString::number(track->getPlayCount() + 1));
        if (!track->m_dates[ColFirstPlayed].isValid())
            track->m_dates[ColFirstPlayed] = now;
        track->m_dates[ColLastPlayed] = now;
        track->setWasPlayed(true);
        track->incrementSessionPlayedCount();
        track->m_modified.store(true);
    }
    // The deck calls this from the engine thread; the library writes on its own.
    QMetaObject::invokeMethod(db, [db, track] { db->SaveTrackToDB(track); }, Qt::QueuedConnection);
}

} // namespace dj::dbase
