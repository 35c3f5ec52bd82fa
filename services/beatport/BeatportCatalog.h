#pragma once

// The readers of the service's catalogue JSON into the library's records: the catalogue form
// (catalogue, curation, user playlists, locker) and the search form, the 24-row key table,
// playlist lists and the repair of next-page addresses.
#include "dbase/LibraryServices.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QStringList>

namespace dj::beatport {

// The names under which the search service writes each of the program's 24 keys.
const QList<QStringList>& keyNameTable();
// The key index of a Camelot number and letter ("8" "A"), -1 when none matches.
int keyIndexForCamelot(qint64 number, const QString& letter);
// The key index of a search-form "key_name", -1 when none matches.
int keyIndexForName(const QString& name);
// The year of a "YYYY-MM-DD" date; empty for any other shape.
QString yearOfDate(const QString& date);

dj::dbase::BPTrackInfo readCatalogueTrack(const QJsonObject& track);
dj::dbase::BPTrackInfo readSearchTrack(const QJsonObject& track);
// The texts at key of the elements, joined with ", ".
QString listToString(const QJsonArray& array, const QString& key);
void fillPlaylistListFromJSON(dj::dbase::BPPlaylistList* list, const QJsonArray& array);
// The next-page address reduced to its path below "<api host>/v4".
QString getNextURLFixed(const QString& url, const QString& apiHost);

} // namespace dj::beatport
