#pragma once

#include "dbase/DirInfo.h"
#include "dbase/InternalPlaylist.h"
#include "dbase/LibraryServices.h"
#include "dbase/Track.h"
#include "dbase/models/BrowserCategory.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QIcon>
#include <QObject>
#include <QRect>
#include <QVariant>
#include <functional>
#include <initializer_list>
#include <optional>

namespace dj::dbase {

// The decks load the demo tracks from the user's copy of the demo folder: listing those files
// shows the library records the decks analysed. Before the copy is installed, the program's own
// demo folder. The program installs the copy after its browser is built, so a listing asks
// again rather than keep the folder its tree node was made with (listing the program's folder
// would add every demo track to the library a second time).
QString demoSongsFolder();

// One node of the library browser tree. Its members are public: the tree model, the loading
// slots and the browser views read and write them directly. A node owns its children; the
// children a repopulation drops are detached, not destroyed (a view may still hold indexes
// on them): they go to detachedNodes() and leave treeItemHash, and the tree model frees them
// at a safe point. GUI thread only.
class BrowserTreeItem : public QObject
{
    Q_OBJECT

public:
    explicit BrowserTreeItem(BrowserTreeItem* parent = nullptr);
    ~BrowserTreeItem() override;

    // Where the Finder sub-tree looks; tests point it at a temporary tree.
    struct Locations
    {
        QString music;
        QString desktop;
        QString documents;
        QString home;
        // Root folders of the mounted volumes with whether each is removable.
        std::function<QList<std::pair<QString, bool>>()> volumes;
    };
    static Locations& locations();
    static void resetLocations();

    // Nodes waiting for the listing of a path.
    static QHash<QString, QList<BrowserTreeItem*>> treeItemHash;
    // Nodes dropped by repopulations, waiting to be freed by the tree model.
    static QList<BrowserTreeItem*>& detachedNodes();

    BrowserTreeItem* getParent() const { return m_parent; }
    BrowserTreeItem* parent() const { return m_parent; }
    void AppendChild(BrowserTreeItem* item) { m_children.append(item); }
    void insertItem(int position, BrowserTreeItem* item) { m_children.insert(position, item); }
    QList<BrowserTreeItem*> getChildren() const { return m_children; }
    BrowserTreeItem* child(int row) const { return m_children.value(row); }
    BrowserTreeItem* GetChildWithIndex(int index) const;
    int ChildrenCount() const { return int(m_children.size()); }
    int Row() const;
    void replaceItem(int row, BrowserTreeItem* item);
    void removeItem(int row);
    void removeItem(char driveLetter);
    void clearChildren() { m_children.clear(); }
    void deleteChildren();
    // Takes the children out of the list and hands them to detachedNodes().
    void detachChildren();
    // Takes one child out (detached as above).
    void detachChild(int row);

    BrowserTreeItem* GetFirstChildOfCategory(int category) const;
    BrowserTreeItem* GetChildWithPath(const QString& path) const;
    BrowserTreeItem* GetChildWithPrivateData(const QVariant& value, bool recursive) const;
    static bool DirNodeLessThan(const BrowserTreeItem* a, const BrowserTreeItem* b);

    QVariant data() const { return m_itemData; }
    void setItemData(const QVariant& value) { m_itemData = value; }
    bool isValid() const { return isValidCategory(m_category); }
    void setButtonRect(const QRect& rect) { m_buttonRect = rect; }
    QRect getButtonRect() const { return m_buttonRect; }

    void populate(bool flag);
    // Makes one child of an import or service category at position (-1: at the end).
    BrowserTreeItem* AddNodeOf(int category, int position = -1);
    void AddItemToDirThreadQueue();
    static bool isDriveRemovable(const QString& path);
    QList<QFileInfo> entryInfoList(const QString& path) const;
    // A folder-like file info: only an absolute path that is a directory counts, so a
    // category node named like a folder of the working directory is never listed.
    static bool isListedFolder(const QFileInfo& info);

    // The tracks of this node's iTunes playlist that the import kept; empty without an importer.
    QList<TrackPtr> getItunesTracks() const;
    const QList<TrackPtr>& getRbTracks() const { return m_trackList; }
    const QList<TrackPtr>& getSeratoCrateTracks() const { return m_trackList; }
    InternalPlaylistPtr getRbPlaylist() const { return m_playlist; }
    InternalPlaylistPtr getSeratoCratePlaylist() const { return m_playlist; }
    QList<BrowserTreeItem*> getRbItems() const;
    QList<BrowserTreeItem*> getSeratoCrateItems() const { return getRbItems(); }
    void setRbTracks(const QList<TrackPtr>& tracks) { m_trackList = tracks; }
    void setSeratoCrateTracks(const QList<TrackPtr>& tracks) { m_trackList = tracks; }
    void setRbPlaylist(const InternalPlaylistPtr& playlist) { m_playlist = playlist; }
    void setSeratoCratePlaylist(const InternalPlaylistPtr& playlist) { m_playlist = playlist; }

    QFileInfo m_fileInfo;
    QString m_text;
    QIcon m_icon;
    QString m_displayName;
    std::optional<qint64> m_iTunesPlaylistId;
    bool m_origin = true;
    bool m_hasChildren = false;
    int m_category = CAT_NONE;
    bool m_populated = false;
    bool m_populating = false;
    bool m_expandAfterPopulating = false;
    bool m_isRoot = false;
    QDateTime m_listingTime;
    QString m_listingPath;
    QVariant m_privateData;
    QDir::Filters m_filters = QDir::Dirs | QDir::Drives | QDir::AllDirs | QDir::NoDotAndDotDot;
    QDir::SortFlags m_sortFlags = QDir::IgnoreCase | QDir::LocaleAware;
    QStringList m_nameFilters;
    QList<BrowserTreeItem*> m_children;
    QVariant m_itemData;
    BrowserTreeItem* m_parent = nullptr;
    QRect m_buttonRect;
    QList<TrackPtr> m_trackList;
    InternalPlaylistPtr m_playlist;
    // Set when a repopulation dropped the node: late service answers leave it alone.
    bool m_detached = false;

signals:
    void updateItemView();
    void expandItemAfterPopulating(dj::dbase::BrowserTreeItem* itemToExpand);
    void rbUpdated(QList<dj::dbase::TrackPtr> tracks);
    void seratocrateUpdated(QList<dj::dbase::TrackPtr> tracks);

public slots:
    void DirReady(dj::dbase::BrowserTreeInfoPtr treeInfo);
    // The iTunes import ended: the node lists the library's playlists and folders.
    void iTunesLibLoaded();
    void rbLoaded(const QList<dj::dbase::TrackPtr>& tracks, const QList<dj::dbase::InternalPlaylistPtr>& playlists);
    void seratocrateLoaded(
        const QList<dj::dbase::TrackPtr>& tracks, const QList<dj::dbase::InternalPlaylistPtr>& crates);
    // Service lists of playlists: name to id, the list kind (and for Tidal the genre or mood
    // the list belongs to). A list for another node changes nothing.
    void soundcloudLoaded(QMap<QString, QString> playlists, int type);
    void tidalLoaded(QMap<QString, QString> playlists, int type, QString ownerId);
    void receiveBeatportData(dj::dbase::BPPlaylistList list);
    // The Beatport node rebuilds its sub-tree on its next expansion after a sign-in or out.
    void receiveBeatPortConnected(bool connected, QString message);
    // The user's playlists are asked again after the service dropped its cache of them.
    void refreshBpItem(dj::dbase::EnumRefreshType type, QVariant argument);

private:
    // A node title in the nodes' translation context.
    static QString trNode(const char* text);
    BrowserTreeItem* makeChild(bool origin, int category, const QFileInfo& info, const QString& displayName = {});
    void unregister();
    void finishPopulating();
    void collectionLoaded(const QList<TrackPtr>& tracks, const QList<InternalPlaylistPtr>& playlists, bool serato);
    void populatePlaylists(bool origin, bool playlistFolder);
    void populateHistory(bool origin, int kind, const QString& key, int childCategory, bool sorted);
    void requestListing(const QString& path);
    // The service sub-trees; false for the categories that are not theirs.
    bool populateStreaming();
    void rebuildWith(std::initializer_list<int> categories);
    void playlistMapLoaded(const QMap<QString, QString>& playlists, int childCategory);
    // A service top node follows its service's registration.
    void watchServiceRegistration();
    void serviceRegistrationChanged();
};

} // namespace dj::dbase
