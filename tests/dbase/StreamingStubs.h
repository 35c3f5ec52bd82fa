/*
 * Stands in for the three streaming services, so that library code can be driven without a network
 * or an account. Requests and actions append a line of text to the stub's call list, which a test
 * then compares in order, while simple state getters leave no trace. Beatport requests also return
 * lists that the test filled in beforehand; the SoundCloud and Tidal track and playlist requests
 * return nothing and only record. The lists have no lock, so a test should read them only when no
 * other thread is calling the stub.
 */
#pragma once

// Streaming services for tests: they replay canned answers, switch their connection and
// record every call as "name(arguments)". Register them with LibraryServices; the fixture
// that does so unregisters them again (StreamingStubs::unregisterAll).
#include "dbase/LibraryServices.h"

#include <QHash>
#include <QStringList>

namespace quvara::test {

class BeatportStub : public dj::dbase::BeatportService
{
public:
    QStringList calls;
    // Connected from the start. Writing this field directly changes the state silently;
    // setConnected() also emits the signal.
    bool online = true;
    dj::dbase::BPPlaylistList myPlaylists;
    dj::dbase::BPPlaylistList genres;
    // A genre without an entry still gets a list from updateCuratedPlaylistsForGenre(), an empty
    // one marked with that genre.
    QHash<int, dj::dbase::BPPlaylistList> curated; // by genre id
    // What the track requests return at once; a placeholder (kind 7, no id) when unset.
    QHash<QString, dj::dbase::BPTrackInfoList> trackAnswers; // "search:text", "playlist:12", ...

    QString getPrefix() const override { return QStringLiteral("BEATPORT://"); }
    void releaseTrack(int id) override { calls << QStringLiteral("releaseTrack(%1)").arg(id); }
    bool isConnected() const override { return online; }
    void login() override { calls << QStringLiteral("login()"); }
    void logout() override { calls << QStringLiteral("logout()"); }

    // Changes the connection and tells the listeners, as a sign-in or sign-out does.
    void setConnected(bool state)
    {
        // Set before the signal goes out, so that a listener asking isConnected() from its slot
        // sees the new state. The signal is emitted even when the state was already the same.
        online = state;
        emit connected(state, QString());
    }

    dj::dbase::BPPlaylistList updateMyPlaylists() override
    {
        calls << QStringLiteral("updateMyPlaylists()");
        return myPlaylists;
    }
    dj::dbase::BPPlaylistList updateGenres() override
    {
        calls << QStringLiteral("updateGenres()");
        return genres;
    }
    dj::dbase::BPPlaylistList updateCuratedPlaylistsForGenre(int genre) override
    {
        calls << QStringLiteral("updateCuratedPlaylistsForGenre(%1)").arg(genre);
        // value() gives a copy, so the kind and parent set below do not change the prepared list.
        // With nothing prepared for genre 5, the caller gets an empty curated list whose parentId
        // is 5.
        dj::dbase::BPPlaylistList list = curated.value(genre);
        list.kind = dj::dbase::BPPlaylistList::kCuratedPlaylists;
        list.parentId = genre;
        return list;
    }
    dj::dbase::BPTrackInfoList searchBeatportCatalog(const QString& text) override
    {
        // The recorded call and the lookup key differ: a search for "abc" is recorded as
        // "searchBeatportCatalog(abc)" and answered from "search:abc".
        return answer(QStringLiteral("searchBeatportCatalog"), QStringLiteral("search:") + text, text);
    }
    dj::dbase::BPTrackInfoList updateTracksForMyPlaylistID(int id) override
    {
        return answer(QStringLiteral("updateTracksForMyPlaylistID"), QStringLiteral("playlist:%1").arg(id), id);
    }
    dj::dbase::BPTrackInfoList updateTop100ForGenre(qint64 id) override
    {
        // The prefix keeps equal numbers of different requests apart: "top100:12" and
        // "playlist:12" can hold different answers.
        return answer(QStringLiteral("updateTop100ForGenre"), QStringLiteral("top100:%1").arg(id), id);
    }
    dj::dbase::BPTrackInfoList updateCuratedTracksWithPlaylistID(qint64 id) override
    {
        return answer(QStringLiteral("updateCuratedTracksWithPlaylistID"), QStringLiteral("curated:%1").arg(id), id);
    }
    dj::dbase::BPTrackInfoList updateAvailableTracksWithGenreID(qint64 id) override
    {
        return answer(QStringLiteral("updateAvailableTracksWithGenreID"), QStringLiteral("genre:%1").arg(id), id);
    }
    void updateOfflineTracks() override { calls << QStringLiteral("updateOfflineTracks()"); }
    void downloadTrack(qint64 id) override { calls << QStringLiteral("downloadTrack(%1)").arg(id); }
    void removeTracksfromMyPlaylistID(const QString& playlist, const QList<QPair<int, int>>& rows) override
    {
        // Only the number of pairs is recorded, not their contents: two pairs for playlist "12"
        // give "removeTracksfromMyPlaylistID(12,2)".
        calls << QStringLiteral("removeTracksfromMyPlaylistID(%1,%2)").arg(playlist).arg(rows.size());
    }
    void addTracksToMyPlaylistID(const QString& playlist, const QStringList& ids) override
    {
        // Ids are joined without quotes, so ids "1" and "2" for playlist "7" read
        // "addTracksToMyPlaylistID(7,1,2)". The arg() form with two strings fills both places in
        // one pass, so a percent sign in the first text is not taken for a place marker.
        calls << QStringLiteral("addTracksToMyPlaylistID(%1,%2)").arg(playlist, ids.join(u','));
    }
    void createNewPlaylist(const QString& name, const QStringList& ids) override
    {
        calls << QStringLiteral("createNewPlaylist(%1,%2)").arg(name, ids.join(u','));
    }
    void renameMyPlaylist(int id, const QString& name) override
    {
        // The number goes in first and the name last, so a name containing "%1" is recorded as it
        // is.
        calls << QStringLiteral("renameMyPlaylist(%1,%2)").arg(id).arg(name);
    }
    void clearMyPlaylist(int id) override { calls << QStringLiteral("clearMyPlaylist(%1)").arg(id); }
    void deletePlaylist(int id) override { calls << QStringLiteral("deletePlaylist(%1)").arg(id); }
    void ClearMyPlaylistsCache() override { calls << QStringLiteral("ClearMyPlaylistsCache()"); }
    void addTrackToDefaultCart(long long id) override { calls << QStringLiteral("addTrackToDefaultCart(%1)").arg(id); }
    void removeTrackfromDefaultCart(long long id) override
    {
        calls << QStringLiteral("removeTrackfromDefaultCart(%1)").arg(id);
    }
    void addFileToLocker(int id) override { calls << QStringLiteral("addFileToLocker(%1)").arg(id); }
    void removeFileFromLocker(int id) override { calls << QStringLiteral("removeFileFromLocker(%1)").arg(id); }

private:
    // Shared path of the track requests: it records the call, then looks up the answer by key. The
    // argument is a QVariant so that search texts and 64-bit ids are both written out by
    // toString().
    dj::dbase::BPTrackInfoList answer(const QString& call, const QString& key, const QVariant& argument)
    {
        // Recorded before the lookup, so a request without a prepared answer still shows up in
        // calls.
        calls << call + u'(' + argument.toString() + u')';
        if (trackAnswers.contains(key))
            return trackAnswers.value(key);
        return dj::dbase::BPTrackInfoList {}; // a placeholder: kind 7, no list id
    }
};

class SoundCloudStub : public dj::dbase::SoundCloudService
{
public:
    QStringList calls;
    QString reason; // why the service is not set up; empty: it is
    QString notSetUpReason() const override { return reason; }
    void getSCTracks(const QString& text, bool search) override
    {
        // The flag is written as a number: a search for "abc" is recorded as "getSCTracks(abc,1)".
        calls << QStringLiteral("getSCTracks(%1,%2)").arg(text).arg(search);
    }
    void getSCPlaylists(PlaylistType type) override { calls << QStringLiteral("getSCPlaylists(%1)").arg(int(type)); }
    void getSCRelated(QString path) override { calls << QStringLiteral("getSCRelated(%1)").arg(path); }
    void getMedia(QString path, int index, int type, bool flag) override
    {
        calls << QStringLiteral("getMedia(%1,%2,%3,%4)").arg(path).arg(index).arg(type).arg(flag);
    }
};

class TidalStub : public dj::dbase::TidalService
{
public:
    QStringList calls;
    // Filled by the test and read by the playlist getters and checkUserPlaylist().
    // createPlaylist() and deletePlaylist() only record their call and leave this list as it is.
    QStringList playlists;
    void getTidalTracks(const QString& text, TrackType type) override
    {
        calls << QStringLiteral("getTidalTracks(%1,%2)").arg(text).arg(type);
    }
    void getTidalPlaylists(PlaylistType type, const QString& text) override
    {
        calls << QStringLiteral("getTidalPlaylists(%1,%2)").arg(type).arg(text);
    }
    void checkMixes() override { calls << QStringLiteral("checkMixes()"); }
    void addTracks(const QString& playlist, const QStringList& paths, bool add) override
    {
        calls << QStringLiteral("addTracks(%1,%2,%3)").arg(playlist, paths.join(u',')).arg(add);
    }
    void download(const QStringList& paths) override { calls << QStringLiteral("download(%1)").arg(paths.join(u',')); }
    void removeOfflineCopies(const QStringList& paths) override
    {
        calls << QStringLiteral("removeOfflineCopies(%1)").arg(paths.join(u','));
    }
    void createPlaylist(const QString& name, const QStringList& paths) override
    {
        calls << QStringLiteral("createPlaylist(%1,%2)").arg(name, paths.join(u','));
    }
    void deletePlaylist(const QString& id) override { calls << QStringLiteral("deletePlaylist(%1)").arg(id); }
    // Returns a list of one entry or none. The empty check must come first, because last() may not
    // be called on an empty list.
    QStringList getLastPlaylist() override { return playlists.isEmpty() ? QStringList() : QStringList {playlists.last()}; }
    QStringList getAllPlaylists() override { return playlists; }
    QPair<QString, bool> checkFavoriteItems(const QStringList& paths, int kind) override
    {
        calls << QStringLiteral("checkFavoriteItems(%1,%2)").arg(paths.size()).arg(kind);
        // The same answer for any paths and kind: addFavoriteItems() does not influence it. The
        // ampersand is part of the text, so a comparison must include it.
        return {QStringLiteral("&Add track to favorites"), false};
    }
    void addFavoriteItems(const QStringList& ids, bool add, int kind, bool flag) override
    {
        calls << QStringLiteral("addFavoriteItems(%1,%2,%3,%4)").arg(ids.join(u',')).arg(add).arg(kind).arg(flag);
    }
    bool checkFavoritePlaylist(const QString&, bool) override { return false; }
    bool checkUserPlaylist(const QString& id) override { return playlists.contains(id); }
    void getMedia(QString path, int index, bool flag) override
    {
        calls << QStringLiteral("getMedia(%1,%2,%3)").arg(path).arg(index).arg(flag);
    }
};

struct StreamingStubs
{
    // Resets all three whichever were registered, so a test can call it both before its own setup
    // and at its end.
    static void unregisterAll()
    {
        dj::dbase::LibraryServices::setBeatportService(nullptr);
        dj::dbase::LibraryServices::setSoundCloudService(nullptr);
        dj::dbase::LibraryServices::setTidalService(nullptr);
    }
};

} // namespace quvara::test
