#pragma once

// In-memory track records with tag values as a real collection has them: ~2,000 artists,
// repeated titles (remixes, edits) and common tempos, so ties go down the sort chain.
#include "dbase/Track.h"

#include <QList>

namespace quvara::bench {

inline QList<dj::dbase::TrackPtr> generatedTracks(int count, int artists)
{
    using namespace dj::dbase;
    QList<TrackPtr> tracks;
    tracks.reserve(count);
    for (int i = 0; i < count; ++i) {
        std::array<QString, kColumnCount> tags;
        tags[ColTitle] = QStringLiteral("Track %1").arg(i % 40000);
        tags[ColArtist] = QStringLiteral("Artist %1").arg((i * 7919) % artists);
        tags[ColBpm] = QString::number(118 + (i % 16) * 0.5, 'f', 2);
        tags[ColLength] = QString::number(180 + i % 240);
        tags[ColGenre] = QStringLiteral("House");
        tags[ColKey] = QString::number(i % 25 - 1);
        tags[ColAlbum] = QStringLiteral("Album %1").arg(i % 4001);
        tags[ColAbsolutePath] = QStringLiteral("/home/dj/Music/Album/Track %1.mp3").arg(i);
        tags[ColFileName] = QStringLiteral("Track %1.mp3").arg(i);
        tags[ColRating] = QString::number(i % 6);
        tags[ColTrackIcon] = QStringLiteral("0");
        tracks.append(TrackPtr::create(true, tags));
    }
    return tracks;
}

} // namespace quvara::bench
