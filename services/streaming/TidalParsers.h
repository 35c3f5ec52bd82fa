#pragma once

// The TIDAL answers turned into library records: track pages, list pages (playlists,
// mixes, albums, artists), the playback information with its manifest, and the track
// pseudo-path "TIDAL://tracks/<id>".
#include "dbase/Track.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUrl>

namespace dj::streaming::tidal {

inline const QString kPrefix = QStringLiteral("TIDAL://tracks/");
inline constexpr int kPageSize = 50;

// Sub-statuses of the service's 4xx answers.
inline constexpr int kSubStatusTokenExpired = 11003;
inline constexpr int kSubStatusTokenExpiredOld = 6001;
inline constexpr int kSubStatusTokenInvalid[] = {11001, 11002, 11101};
inline constexpr int kSubStatusNoDjPlayback = 5003; // with 401
inline constexpr bool isTokenExpired(int subStatus)
{
    return subStatus == kSubStatusTokenExpired || subStatus == kSubStatusTokenExpiredOld;
}

// What the playlist and favourite edits need of one shown track.
struct TrackRef
{
    QString albumId;
    QString artistId;
    QString path;
    QString bpm;
};

struct TrackPage
{
    bool valid = false; // a non-empty JSON object
    int items = 0; // entries of "items", skipped ones included
    int total = 0; // "totalNumberOfItems", never negative
    QList<dbase::TrackPtr> tracks;
    QList<TrackRef> refs; // one per track, in order
};

struct ListEntry
{
    QString name;
    QString id; // a uuid (playlists) or a decimal id
    QString lastUpdated;
    bool byUuid = false; // the entry had no "id", only "uuid"
};

struct ListPage
{
    bool valid = false;
    int items = 0;
    int total = 0;
    QList<ListEntry> entries;
};

struct PlaybackInfo
{
    bool valid = false; // a non-empty JSON object
    QUrl media; // empty when the answer names no usable address
    QString reason; // why there is none
};

// The cover's size suffix for a device pixel ratio ("/160x160.jpg" at 1).
QString coverSuffix(double devicePixelRatio);
// imageEndpoint ends with "/" or is empty.
TrackPage parseTracks(const QByteArray& body, const QString& imageEndpoint, const QString& coverSuffix);
// The "totalNumberOfItems" a page's text names, read without parsing it (a guess: the parsed
// page decides); -1 when none is found.
int totalHint(const QByteArray& body);
ListPage parseLists(const QByteArray& body);
PlaybackInfo parsePlaybackInfo(const QByteArray& body);
// The track id of "TIDAL://tracks/<1 to 18 digits>"; 0 for anything else, so that no
// other text reaches a URL or a file name.
quint64 trackId(const QString& path);
QString trackPath(quint64 id);
// One path segment (or query value) from a text the browser or an answer gave: no "/", "?"
// or dot segment in it can change the request.
QString urlSegment(const QString& text);

} // namespace dj::streaming::tidal
