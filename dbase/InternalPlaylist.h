#pragma once

// One node of the playlist tree and one row of playlists2: a playlist, a folder, a smart
// playlist with its rules, a track entry, the hidden list of unanalysed tracks or a crate.
// Shared between the GUI thread and the save thread; every field sits behind the record's
// own mutex, held for one field at a time.
#include "dbase/Track.h"

#include <QList>
#include <QMetaType>
#include <QMutex>
#include <QSet>
#include <QSharedPointer>
#include <QString>
#include <QVariant>

namespace dj::dbase {

enum InternalPlaylistType_enum : qint32 {
    PLAYLIST_TYPE_PLAYLIST = 0,
    PLAYLIST_TYPE_FOLDER = 1,
    PLAYLIST_TYPE_SMART = 2,
    PLAYLIST_TYPE_TRACK_ENTRY = 3,
    PLAYLIST_TYPE_OLD_FOLDER = 4, // read back as a folder
    PLAYLIST_TYPE_UNANALYZED = 5,
    PLAYLIST_TYPE_SERATO_CRATE = 6,
};

enum SmartPlaylistMatchRules_enum : qint32 {
    SMART_MATCH_ANY = 0,
    SMART_MATCH_ALL = 1,
};

// One condition of a smart playlist.
struct SmartPlaylistSetRules
{
    qint32 rule = 0; // the track field tested, smartRuleFields()
    qint32 param = 0; // the operator, smartRuleOperators()
    qint32 period = 0; // "Is in the last": 0 days, 1 months
    QVariant value;

    friend bool operator==(const SmartPlaylistSetRules&, const SmartPlaylistSetRules&) = default;
};

// The labels the rule editor shows, by number.
const QList<std::pair<int, QString>>& smartRuleFields();
const QList<std::pair<int, QString>>& smartRuleOperators();

class InternalPlaylist;
using InternalPlaylistPtr = QSharedPointer<InternalPlaylist>;

class InternalPlaylist
{
public:
    InternalPlaylist();
    // Note the order: path before name. A smart playlist reads its rules from data.
    InternalPlaylist(InternalPlaylistType_enum type, const QString& path, const QString& name, const QString& data);
    InternalPlaylist(const InternalPlaylist&) = delete;
    InternalPlaylist& operator=(const InternalPlaylist&) = delete;

    InternalPlaylistType_enum getType() const;
    QString getPath() const;
    QString getName() const;
    QString getOldPath() const;
    QString getOldName() const;
    void setPath(const QString& path);
    void setName(const QString& name);
    QString getFullPath() const;
    QString getOldFullPath() const;

    // The record now matches its row: the stored path and name follow the current ones.
    void setIsInDb(bool stored, bool unused = false);
    // The row now holds this path and name; a rename made while it was written stays pending.
    void setStoredAs(const QString& path, const QString& name);
    bool getIsInDb() const;
    void setToBeDeletedFromDb(bool remove);
    bool getDeleteFromDb() const;
    void setLiveRefresh(bool live);
    bool getLiveRefresh() const;
    void setSmartPlaylistMatch(SmartPlaylistMatchRules_enum match);
    SmartPlaylistMatchRules_enum getSmartPlaylistMatch() const;
    qint32 getOrder() const;
    void setOrder(qint32 order);
    QList<SmartPlaylistSetRules> getSmartPlayPlaylistSetRules() const;
    void setSmartPlayPlaylistSetRules(const QList<SmartPlaylistSetRules>& rules);

    // A smart playlist keeps its rules; its data text is always rebuilt from them.
    void setDataOptions(const QString& data);
    QString getDataOptions() const;
    QString getDataOptionsForSmartPlaylist() const;
    void updateParamsFromJsonString(const QString& text);

    QList<QString> getTracks() const;
    QList<TrackPtr> getPtrs() const;
    // A path already in the list (exact text) is not added twice.
    void AppendTrack(const QString& path);
    void AppendTrack(const TrackPtr& track);
    void SetTracks(const QList<QString>& paths);
    void ClearTracks();
    // A relocated file takes the place of the old path's first entry; later entries of
    // either path go, so the list keeps its order and holds each path once.
    void replaceTrack(const QString& oldPath, const QString& newPath);
    // One track-entry record per path, numbered from 1.
    QList<InternalPlaylistPtr> getTracksFilesForDb() const;

    static bool sortInternalPlaylistByOrder(const InternalPlaylistPtr& a, const InternalPlaylistPtr& b);

private:
    static QString joinPath(const QString& path, const QString& name);
    void dropTrackSet(); // with m_mutex held

    InternalPlaylistType_enum m_type = PLAYLIST_TYPE_PLAYLIST;
    QString m_path;
    QString m_name;
    QString m_dataOptions;
    QString m_oldName;
    QString m_oldPath;
    QList<QString> m_tracks;
    // The paths of m_tracks, built on the first append after any other change, so that
    // appending stays linear in a long list.
    QSet<QString> m_trackSet;
    bool m_trackSetValid = false;
    QList<TrackPtr> m_trackPtrs;
    bool m_isInDb = false;
    bool m_deleteFromDb = false;
    qint32 m_order = -1;
    bool m_liveRefresh = true;
    SmartPlaylistMatchRules_enum m_match = SMART_MATCH_ALL;
    QList<SmartPlaylistSetRules> m_rules;
    mutable QMutex m_mutex;
};

} // namespace dj::dbase

Q_DECLARE_METATYPE(dj::dbase::InternalPlaylistPtr)
Q_DECLARE_METATYPE(dj::dbase::SmartPlaylistSetRules)
