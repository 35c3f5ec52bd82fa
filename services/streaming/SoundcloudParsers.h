#pragma once

// The SoundCloud answers turned into library records: track lists (collections and
// playlists), playlist lists, the key texts, and the pseudo-paths "SOUNDCLOUD://tracks/<id>"
// and "SOUNDCLOUD://free/tracks/<id>" (tracks of the free DJ playlists).
#include "dbase/Track.h"

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>
#include <utility>

namespace dj::streaming::soundcloud {

inline const QString kPrefix = QStringLiteral("SOUNDCLOUD://");
inline const QString kFreePrefix = QStringLiteral("SOUNDCLOUD://free/");
extern const QStringList kFreePlaylists;

struct TrackPage
{
    bool valid = false; // a non-empty JSON object
    int items = 0; // entries of the item array, skipped ones included
    bool hasNext = false;
    QString nextHref;
    QList<dbase::TrackPtr> tracks;
};

struct PlaylistPage
{
    bool valid = false;
    int items = 0;
    QList<std::pair<QString, QString>> playlists; // title, URN, in answer order
};

// Key index 0 to 23 of a text such as "Gb:maj"; -1 when none matches.
int keyIndex(const QString& text);
// The pseudo-path of one track object of an answer.
QString trackPath(const QJsonObject& track, const QString& endpoint, bool free);
TrackPage parseTracks(const QByteArray& body, const QString& endpoint);
// streamKind: the entries of the stream, which wrap each playlist in "item".
PlaylistPage parsePlaylists(const QByteArray& body, bool streamKind);
// "tracks:<digits>" for "SOUNDCLOUD://[free/]tracks/<digits>"; empty for anything else, so
// that no other text reaches a URL.
QString trackReference(const QString& path);
bool isFreePath(const QString& path);

} // namespace dj::streaming::soundcloud
