// What the library takes from the engine's state messages, and play counts.
#include "core/global_settings.h"
#include "dbase/FPlaylistDatabase.h"

#include <QDateTime>

namespace dj::dbase {

namespace {

// Messages number the decks 1 to 4, while the arrays here are indexed 0 to 3. Channel 0 passed on
// unchecked would turn deck - 1 into a huge size_t index.
bool isDeck(int channel)
{
    return channel >= 1 && channel <= 4;
}

} // namespace

QString FPlaylistDatabase::deckTrackPath(int deck) const
{
    if (!isDeck(deck))
        return QString();
    QMutexLocker lock(&m_deckPathsMutex);
    return m_deckTrackPath[size_t(deck - 1)];
}

// Unlike deckTrackPath() this does not test the deck number, so it must be 1 to 4; the message
// handler below calls it only after isDeck() has said yes.
int FPlaylistDatabase::deckGridMode(int deck) const
{
    return dj::global_settings.general.get().bpmType[size_t(deck - 1)];
}

void FPlaylistDatabase::changeDeckGridMode(int deck, int mode)
{
    // The setting is stored before the signal, so a slot that runs at once reads the new mode. The
    // signal carries the zero-based index: deck 3 emits 2.
    dj::global_settings.general.update([&](dj::cfg_gen& general) { general.bpmType[size_t(deck - 1)] = mode; });
    emit updateMode(deck - 1);
}

void FPlaylistDatabase::received_audio_property_changed(dj::AUDIOEnum property, int channel, QVariant value)
{
    const bool deck = isDeck(channel);
    switch (property) {
    case dj::AUDIO_CUE:
        if (value.canConvert<dj::AudioCue>())
            UpdateTrackCues(value.value<dj::AudioCue>());
        break;
    case dj::AUDIO_PROPERTY_5:
        if (value.canConvert<dj::AudioCue>())
            DeleteTrackCue(value.value<dj::AudioCue>());
        break;
    case dj::AUDIO_ALL_CUES_REMOVED: {
        // The exact type is tested because canConvert() would also accept numbers and strings as a
        // bool. The track is found through the path last stored for the deck.
        if (!deck || value.typeId() != QMetaType::Bool || !value.toBool())
            break;
        const QString path = deckTrackPath(channel);
        if (path.isEmpty())
            break;
        if (const TrackPtr track = m_allTracksValue(path)) {
            track->setTrackCuePoints({});
            UpdateTracksToSave(track);
        }
        break;
    }
    case dj::AUDIO_PROPERTY_8:
        // A number would convert to a string as well, so only a real string is kept as the deck's
        // path. AUDIO_DECK_CLOSED empties it again.
        if (deck && value.typeId() == QMetaType::QString) {
            QMutexLocker lock(&m_deckPathsMutex);
            m_deckTrackPath[size_t(channel - 1)] = value.toString();
        }
        break;
    case dj::AUDIO_TRACK_INFO:
        if (value.canConvert<dj::AudioMediaInfo>()) {
            const auto media = value.value<dj::AudioMediaInfo>();
            UpdateTrackBPM(media.path, media.bpm, -1);
        }
        break;
    case dj::AUDIO_BPM_RESULTS: {
        if (!value.canConvert<dj::AUDIOBPMResults>())
            break;
        const auto results = value.value<dj::AUDIOBPMResults>();
        UpdateTrackBeats(results);
        if (!deck)
            break;
        // The mode is read once, so a deck switched from 1 to 2 is not switched back in the same
        // pass. Smoothed results move mode 1 to 2, unsmoothed ones move mode 2 to 1, and other
        // modes stay as they are.
        const int mode = deckGridMode(channel);
        if (mode == 1 && results.smoothing)
            changeDeckGridMode(channel, 2);
        else if (mode == 2 && !results.smoothing)
            changeDeckGridMode(channel, 1);
        break;
    }
    case dj::AUDIO_PROPERTY_36: {
        if (!value.canConvert<dj::AudioMediaInfo>())
            break;
        const auto media = value.value<dj::AudioMediaInfo>();
        const TrackPtr track = m_allTracksValue(media.path);
        if (!track)
            break;
        // Held until the case ends, so the tags change as one step for other code that takes the
        // track's mutex.
        QMutexLocker lock(&track->m_mutex);
        track->setTag(ColArtist, media.artist);
        track->setTag(ColTitle, media.title);
        track->setTag(ColAlbum, media.album);
        track->setTag(ColGenre, media.genre);
        track->setTag(ColYear, media.year);
        track->setTag(ColComment, media.comment);
        track->setTag(ColTrackNumber, media.trackNumber);
        track->setTag(ColComposer, media.composer);
        track->setTag(ColAlbumArtist, media.albumArtist);
        // Six significant digits without trailing zeros: 127.98765 becomes "127.988" and 128
        // becomes "128".
        track->setTag(ColBpm, QString::number(double(media.bpm), 'g', 6));
        track->setTag(ColLength, QString::number(media.length, 'g', 6));
        track->setTag(ColSampleRate, QString::number(double(media.sampleRate), 'g', 6));
        track->setTag(ColBitrate, QString::number(media.bitrate, 'g', 6));
        track->setTag(ColRating, QString::number(media.rating));
        track->setDanceability(media.danceability);
        break;
    }
    case dj::AUDIO_DECK_CLOSED:
        if (deck) {
            QMutexLocker lock(&m_deckPathsMutex);
            m_deckTrackPath[size_t(channel - 1)].clear();
        }
        break;
    case dj::AUDIO_PROPERTY_177: {
        if (!deck)
            break;
        const QString path = deckTrackPath(channel);
        // Only the first other deck with the same path takes over this deck's mode. With one track
        // on decks 2 and 4 and a message for 4, deck 1 is passed over, deck 2 is set and the break
        // ends the search.
        for (int other = 1; other <= 4; ++other) {
            if (other == channel || deckTrackPath(other) != path)
                continue;
            const int mode = deckGridMode(channel);
            if (deckGridMode(other) != mode)
                changeDeckGridMode(other, mode);
            break;
        }
        break;
    }
    case dj::AUDIO_PROPERTY_45: {
        // A recording the recorder has closed becomes a library track.
        const dj::AudioRecord record = value.value<dj::AudioRecord>();
        if (record.state == 0 && !record.path.isEmpty())
            CreateRecordTrack(record.path);
        break;
    }
    case dj::AUDIO_PROPERTY_57:
        SetNextAutomixTrack();
        break;
    default:
        break;
    }
}

void FPlaylistDatabase::UpdateTrackPlayCount(const QString& path)
{
    const TrackPtr track = m_allTracksValue(path);
    if (!track)
        return;
    {
        QMutexLocker lock(&track->m_mutex);
        bool ok = false;
        // A missing or unreadable count is taken as 0, and 0 also marks the first play. An empty
        // tag thus ends as "1" with both dates set to the same moment, while "7" becomes "8" and
        // only the last date moves.
        int count = track->getTag(ColPlayCount).toInt(&ok);
        if (!ok)
            count = 0;
        const QDateTime now = QDateTime::currentDateTime();
        if (count == 0)
            track->m_dates[ColFirstPlayed] = now;
        track->m_dates[ColLastPlayed] = now;
        track->setTag(ColPlayCount, QString::number(count + 1));
    }
    m_allTracksInsert(path, track);
    UpdateTracksToSave(track);
}

void FPlaylistDatabase::UpdatePlayedTrack(const QString& path, bool played)
{
    // Sets a flag on the track in memory; no save is queued here, unlike for the play count.
    if (const TrackPtr track = m_allTracksValue(path))
        track->setWasPlayed(played);
}

void FPlaylistDatabase::ClearPlayedTracks()
{
    for (const TrackPtr& track : m_allTracksValues()) {
        if (track)
            track->setWasPlayed(false);
    }
    emit update_current_tracks_table();
}

void FPlaylistDatabase::SendDatabaseAction(dj::UIActionEnum action, int channel, dj::control_value value)
{
    emit send_ui_action(action, channel, value);
}

} // namespace dj::dbase
