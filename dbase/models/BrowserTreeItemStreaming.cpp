// The browser tree's streaming and import nodes: the fixed sub-trees below Beatport,
// SoundCloud and TIDAL, the import entries, and the service lists that fill them. A service
// that has not registered shows one "Not available in this version" child; its sub-tree
// appears as soon as it registers.
#include "dbase/models/BrowserTreeItem.h"

#include <QCoreApplication>
#include <QSet>

namespace dj::dbase {

namespace {

// What a node made by AddNodeOf holds besides its title.
enum class NodeData { None, BeatportOffline, BeatportSearch, PathWord, PlaylistsOfThis, AlbumsOfThis, CopyOfThis };
// Which service signals AddNodeOf connects a new node to. One signal reaches every node connected
// to it, so the receiving slots must pick out their own list by category, by list type and, for
// some nodes, by owner.
enum class NodeLink { None, BeatportLists, BeatportListsAndRefresh, SoundCloud, Tidal };

// How AddNodeOf sets up a node of one category. hasChildren and populated are copied to the node
// as they stand; a row may leave out data and link, and the node then gets no private data and no
// connection.
struct NodeShape
{
    int category;
    bool hasChildren;
    bool populated; // left set by AddNodeOf
    NodeData data = NodeData::None;
    NodeLink link = NodeLink::None;
};

// shapeOf takes the first row that matches, so a category belongs here once. A row linked to Tidal
// also needs a row in kAccepts in tidalLoaded, and one linked to SoundCloud a branch in
// soundcloudLoaded, or its list is ignored on arrival. CAT_TIDAL_PLAYLISTS_NEW, for example, is
// connected through this table and accepted there for type 1.
constexpr NodeShape kShapes[] = {
    {CAT_BEATPORT_PLAYLISTS, true, false, NodeData::None, NodeLink::BeatportListsAndRefresh},
    {CAT_BEATPORT_OFFLINE, false, true, NodeData::BeatportOffline},
    {CAT_BEATPORT_TOP100, true, false, NodeData::None, NodeLink::BeatportLists},
    {CAT_BEATPORT_CURATED, true, false, NodeData::None, NodeLink::BeatportLists},
    {CAT_BEATPORT_GENRES, true, false, NodeData::None, NodeLink::BeatportLists},
    {CAT_BEATPORT_SEARCH, false, true, NodeData::BeatportSearch},
    {CAT_BEATPORT_CONNECT, false, false},
    {CAT_SC_FREE_DJ_PLAYLISTS, true, false},
    {CAT_SC_PLAYLISTS, true, false, NodeData::None, NodeLink::SoundCloud},
    {CAT_SC_TRACKS, false, false},
    {CAT_SC_LIKED_PLAYLISTS, true, false, NodeData::None, NodeLink::SoundCloud},
    {CAT_SC_LIKED_TRACKS, false, false},
    {CAT_SC_SEARCH, false, false},
    {CAT_SC_HIPHOP, false, false},
    {CAT_SC_FESTIVAL_EDM, false, false},
    {CAT_SC_HOUSE, false, false},
    {CAT_SC_TRAP_DUBSTEP, false, false},
    {CAT_SC_TRENDING, true, false},
    {CAT_SC_TRENDING_AUDIO, false, false},
    {CAT_SC_TRENDING_MUSIC, false, false},
    {CAT_SC_STREAM, true, false},
    {CAT_SC_STREAM_PLAYLISTS, true, false, NodeData::None, NodeLink::SoundCloud},
    {CAT_SC_STREAM_TRACKS, false, false},
    {CAT_TIDAL_SEARCH, false, false},
    {CAT_TIDAL_HOME, true, false},
    {CAT_TIDAL_MIXES, false, false, NodeData::None, NodeLink::Tidal},
    {CAT_TIDAL_HOME_PLAYLISTS, true, false},
    {CAT_TIDAL_PLAYLISTS_NEW, true, false, NodeData::None, NodeLink::Tidal},
    {CAT_TIDAL_PLAYLISTS_RECOMMENDED, true, false, NodeData::None, NodeLink::Tidal},
    {CAT_TIDAL_PLAYLISTS_LOCAL, true, false, NodeData::None, NodeLink::Tidal},
    {CAT_TIDAL_PLAYLISTS_EXCLUSIVE, true, false, NodeData::None, NodeLink::Tidal},
    {CAT_TIDAL_HOME_ALBUMS, true, false},
    {CAT_TIDAL_ALBUMS_NEW, true, false, NodeData::None, NodeLink::Tidal},
    {CAT_TIDAL_ALBUMS_RECOMMENDED, true, false, NodeData::None, NodeLink::Tidal},
    {CAT_TIDAL_ALBUMS_TOP20, true, false, NodeData::None, NodeLink::Tidal},
    {CAT_TIDAL_ALBUMS_LOCAL, true, false, NodeData::None, NodeLink::Tidal},
    {CAT_TIDAL_HOME_TRACKS, true, false},
    {CAT_TIDAL_TRACKS_NEW, false, false},
    {CAT_TIDAL_TRACKS_RECOMMENDED, false, false},
    {CAT_TIDAL_TRACKS_TOP20, false, false},
    {CAT_TIDAL_TRACKS_LOCAL, false, false},
    {CAT_TIDAL_GENRES, true, false},
    {CAT_TIDAL_GENRE_PLAYLISTS, true, false, NodeData::PlaylistsOfThis, NodeLink::Tidal},
    {CAT_TIDAL_GENRE_ALBUMS, true, false, NodeData::AlbumsOfThis, NodeLink::Tidal},
    {CAT_TIDAL_GENRE_TRACKS, false, false, NodeData::CopyOfThis},
    {CAT_TIDAL_MOODS, true, false},
    {CAT_TIDAL_MOOD_PLAYLISTS, true, false, NodeData::CopyOfThis, NodeLink::Tidal},
    {CAT_TIDAL_RISING, true, false},
    {CAT_TIDAL_RISING_ALBUMS, true, false, NodeData::None, NodeLink::Tidal},
    {CAT_TIDAL_RISING_TRACKS, false, false},
    {CAT_TIDAL_COLLECTION, true, false},
    {CAT_TIDAL_MY_MIX, false, false, NodeData::None, NodeLink::Tidal},
    {CAT_TIDAL_COLLECTION_PLAYLISTS, true, false},
    {CAT_TIDAL_MY_PLAYLISTS, true, false, NodeData::None, NodeLink::Tidal},
    {CAT_TIDAL_FAVORITE_PLAYLISTS, true, false, NodeData::None, NodeLink::Tidal},
    {CAT_TIDAL_COLLECTION_ALBUMS, true, false, NodeData::None, NodeLink::Tidal},
    {CAT_TIDAL_COLLECTION_TRACKS, false, false},
    {CAT_TIDAL_COLLECTION_ARTISTS, true, false, NodeData::None, NodeLink::Tidal},
    {CAT_TIDAL_OFFLINE, true, false},
    {CAT_REKORDBOX_IMPORT, false, false},
    {CAT_SERATO_IMPORT, false, false},
};

bool listHas(const auto& values, int category)
{
    return std::find(values.begin(), values.end(), category) != values.end();
}

// Tries the fixed table first and the Tidal genre and mood lists after it. A category found in
// neither gives an empty result, and AddNodeOf then sets no title and leaves the node marked as
// populated.
std::optional<NodeShape> shapeOf(int category)
{
    for (const NodeShape& shape : kShapes)
        if (shape.category == category)
            return shape;
    // The Tidal genres and moods: titled by the list, carrying their path word.
    if (listHas(tidalGenres(), category) || listHas(tidalMoods(), category))
        return NodeShape {category, true, false, NodeData::PathWord};
    return std::nullopt;
}

} // namespace

// Makes a node below this one and places it in m_children. Private data taken "of this" comes from
// the node the method is called on, so a parent must hold its own data before its children are
// made. No view signal is sent from here.
BrowserTreeItem* BrowserTreeItem::AddNodeOf(int category, int position)
{
    auto* node = new BrowserTreeItem(this);
    node->m_origin = false;
    node->m_category = category;
    node->m_populated = true;
    if (category == CAT_NONE) {
        // The stand-in child of a service that has not registered.
        node->m_displayName = trNode("Not available in this version");
    } else if (const std::optional<NodeShape> shape = shapeOf(category)) {
        node->m_displayName = trNode(categoryTitle(category));
        node->m_hasChildren = shape->hasChildren;
        node->m_populated = shape->populated;
        switch (shape->data) {
        case NodeData::None: break;
        case NodeData::BeatportOffline: node->m_privateData = QStringLiteral("Beatport Offline Library"); break;
        case NodeData::BeatportSearch: node->m_privateData = QStringLiteral("Search Beatport"); break;
        case NodeData::PathWord: node->m_privateData = tidalPathWord(category); break;
        // With "x" as the genre's path word, its playlists node holds "x/playlists" and its albums
        // node "x/albums". tidalLoaded compares this string with the owner id of an arriving list,
        // so both sides must build it alike.
        case NodeData::PlaylistsOfThis: node->m_privateData = m_privateData.toString() + QStringLiteral("/playlists"); break;
        case NodeData::AlbumsOfThis: node->m_privateData = m_privateData.toString() + QStringLiteral("/albums"); break;
        case NodeData::CopyOfThis: node->m_privateData = m_privateData; break;
        }
        // The connection has to exist before the node asks for its list, because the full answer
        // comes by signal. The node is the receiver, so Qt drops the connection when the node is
        // deleted. Without a registered service nothing is connected; a later registration
        // rebuilds the sub-tree with new nodes, which are connected then.
        switch (shape->link) {
        case NodeLink::None: break;
        case NodeLink::BeatportListsAndRefresh:
        case NodeLink::BeatportLists:
            if (const auto beatport = LibraryServices::beatportService()) {
                connect(beatport.get(), &BeatportService::sendPlaylistList, node, &BrowserTreeItem::receiveBeatportData);
                // Only the user's own playlists also listen for refreshes; refreshBpItem ignores
                // the signal on a node of another category.
                if (shape->link == NodeLink::BeatportListsAndRefresh)
                    connect(beatport.get(), &BeatportService::sendRefresh, node, &BrowserTreeItem::refreshBpItem);
            }
            break;
        case NodeLink::SoundCloud:
            if (const auto soundCloud = LibraryServices::soundCloudService())
                connect(soundCloud.get(), &SoundCloudService::setSCPlaylists, node, &BrowserTreeItem::soundcloudLoaded);
            break;
        case NodeLink::Tidal:
            if (const auto tidal = LibraryServices::tidalService())
                connect(tidal.get(), &TidalService::setTidalPlaylists, node, &BrowserTreeItem::tidalLoaded);
            break;
        }
        // Creating this node also asks the service to update its offline tracks, so each rebuild
        // of the signed-in Beatport sub-tree repeats the request.
        if (category == CAT_BEATPORT_OFFLINE)
            if (const auto beatport = LibraryServices::beatportService())
                beatport->updateOfflineTracks();
    }
    // A position outside the current children appends: with three children, 1 inserts before the
    // second, while -1 and 3 both add at the end.
    if (position < 0 || position >= m_children.size())
        m_children.append(node);
    else
        m_children.insert(position, node);
    return node;
}

// Replaces the children with one node per category, in the order given. The old ones are detached
// first, so that filling a node again does not double its entries.
void BrowserTreeItem::rebuildWith(std::initializer_list<int> categories)
{
    detachChildren();
    for (int category : categories)
        AddNodeOf(category);
    m_populated = true;
}

// Returns whether the category is handled here, not whether its children are ready: a service list
// returns true while its answer is still on the way. False leaves the node untouched for the
// caller to deal with.
bool BrowserTreeItem::populateStreaming()
{
    const int c = m_category;
    if (c == CAT_BEATPORT) {
        detachChildren();
        const auto beatport = LibraryServices::beatportService();
        if (!beatport)
            AddNodeOf(CAT_NONE);
        else if (beatport->isConnected())
            for (int child : {CAT_BEATPORT_PLAYLISTS, CAT_BEATPORT_OFFLINE, CAT_BEATPORT_TOP100, CAT_BEATPORT_CURATED,
                     CAT_BEATPORT_GENRES, CAT_BEATPORT_SEARCH})
                AddNodeOf(child);
        else
            AddNodeOf(CAT_BEATPORT_CONNECT);
        m_populated = true;
        m_populating = false;
        return true;
    }
    if (c == CAT_BEATPORT_PLAYLISTS || c == CAT_BEATPORT_TOP100 || c == CAT_BEATPORT_CURATED
        || c == CAT_BEATPORT_GENRES || c == CAT_BEATPORT_CURATED_GENRE) {
        // The old children must go before the request, because receiveBeatportData only adds to
        // what is there. Without this, a playlist no longer in the list would stay in the tree.
        detachChildren();
        const auto beatport = LibraryServices::beatportService();
        if (!beatport) {
            // The service went away with the node still shown: nothing will come.
            m_populated = true;
            m_populating = false;
            return true;
        }
        // The cached list when there is one; the full answer follows by signal.
        if (c == CAT_BEATPORT_PLAYLISTS)
            receiveBeatportData(beatport->updateMyPlaylists());
        else if (c == CAT_BEATPORT_CURATED_GENRE)
            receiveBeatportData(beatport->updateCuratedPlaylistsForGenre(m_privateData.toInt()));
        else
            receiveBeatportData(beatport->updateGenres());
        return true;
    }
    if (c == CAT_SC_PLAYLISTS || c == CAT_SC_LIKED_PLAYLISTS || c == CAT_SC_STREAM_PLAYLISTS) {
        // The children stay until the list arrives.
        if (const auto soundCloud = LibraryServices::soundCloudService()) {
            // The kind sent with the request is the one soundcloudLoaded compares with the type of
            // the arriving list, so the pairs of category and kind must agree in both places.
            // playlistMapLoaded replaces the old children when the list comes.
            soundCloud->getSCPlaylists(c == CAT_SC_PLAYLISTS   ? SoundCloudService::kMyPlaylists
                    : c == CAT_SC_LIKED_PLAYLISTS              ? SoundCloudService::kLikedPlaylists
                                                               : SoundCloudService::kStreamPlaylists);
        } else {
            // With no service no list will come, so the node is marked finished with the children
            // it has; otherwise it would go on waiting.
            m_populated = true;
            m_populating = false;
        }
        return true;
    }
    // Membership in a list cannot be a case label, so genres and moods are tested ahead of the
    // switch. The new children take their private data from this node's path word.
    if (listHas(tidalGenres(), c)) {
        rebuildWith({CAT_TIDAL_GENRE_PLAYLISTS, CAT_TIDAL_GENRE_ALBUMS, CAT_TIDAL_GENRE_TRACKS});
        return true;
    }
    if (listHas(tidalMoods(), c)) {
        rebuildWith({CAT_TIDAL_MOOD_PLAYLISTS});
        return true;
    }
    switch (c) {
    case CAT_SOUNDCLOUD:
        // Only registration is checked here, not sign-in. When the service registers later,
        // serviceRegistrationChanged clears m_populated and the next fill takes the full branch.
        if (!LibraryServices::soundCloudService()) {
            rebuildWith({CAT_NONE});
            return true;
        }
        rebuildWith({CAT_SC_FREE_DJ_PLAYLISTS, CAT_SC_SEARCH, CAT_SC_PLAYLISTS, CAT_SC_TRACKS, CAT_SC_LIKED_PLAYLISTS,
            CAT_SC_LIKED_TRACKS, CAT_SC_TRENDING, CAT_SC_STREAM});
        return true;
    case CAT_SC_FREE_DJ_PLAYLISTS:
        rebuildWith({CAT_SC_HIPHOP, CAT_SC_FESTIVAL_EDM, CAT_SC_HOUSE, CAT_SC_TRAP_DUBSTEP});
        return true;
    case CAT_SC_TRENDING: rebuildWith({CAT_SC_TRENDING_AUDIO, CAT_SC_TRENDING_MUSIC}); return true;
    case CAT_SC_STREAM: rebuildWith({CAT_SC_STREAM_PLAYLISTS, CAT_SC_STREAM_TRACKS}); return true;
    case CAT_TIDAL:
        if (!LibraryServices::tidalService()) {
            rebuildWith({CAT_NONE});
            return true;
        }
        rebuildWith({CAT_TIDAL_SEARCH, CAT_TIDAL_HOME, CAT_TIDAL_GENRES, CAT_TIDAL_MOODS, CAT_TIDAL_RISING,
            CAT_TIDAL_COLLECTION});
        return true;
    case CAT_TIDAL_HOME:
        rebuildWith({CAT_TIDAL_MIXES, CAT_TIDAL_HOME_PLAYLISTS, CAT_TIDAL_HOME_ALBUMS, CAT_TIDAL_HOME_TRACKS});
        return true;
    case CAT_TIDAL_HOME_PLAYLISTS:
        rebuildWith({CAT_TIDAL_PLAYLISTS_NEW, CAT_TIDAL_PLAYLISTS_RECOMMENDED, CAT_TIDAL_PLAYLISTS_LOCAL,
            CAT_TIDAL_PLAYLISTS_EXCLUSIVE});
        return true;
    case CAT_TIDAL_HOME_ALBUMS:
        rebuildWith(
            {CAT_TIDAL_ALBUMS_NEW, CAT_TIDAL_ALBUMS_RECOMMENDED, CAT_TIDAL_ALBUMS_TOP20, CAT_TIDAL_ALBUMS_LOCAL});
        return true;
    case CAT_TIDAL_HOME_TRACKS:
        rebuildWith(
            {CAT_TIDAL_TRACKS_NEW, CAT_TIDAL_TRACKS_RECOMMENDED, CAT_TIDAL_TRACKS_TOP20, CAT_TIDAL_TRACKS_LOCAL});
        return true;
    // The genres come from a list rather than fixed names, which rebuildWith cannot take, so its
    // steps are repeated here: detach, add, mark populated. The moods below do the same.
    case CAT_TIDAL_GENRES:
        detachChildren();
        for (int genre : tidalGenres())
            AddNodeOf(genre);
        m_populated = true;
        return true;
    case CAT_TIDAL_MOODS:
        detachChildren();
        for (int mood : tidalMoods())
            AddNodeOf(mood);
        m_populated = true;
        return true;
    case CAT_TIDAL_RISING: rebuildWith({CAT_TIDAL_RISING_ALBUMS, CAT_TIDAL_RISING_TRACKS}); return true;
    case CAT_TIDAL_COLLECTION:
        rebuildWith({CAT_TIDAL_MY_MIX, CAT_TIDAL_COLLECTION_PLAYLISTS, CAT_TIDAL_COLLECTION_ALBUMS,
            CAT_TIDAL_COLLECTION_TRACKS, CAT_TIDAL_COLLECTION_ARTISTS, CAT_TIDAL_OFFLINE});
        return true;
    case CAT_TIDAL_COLLECTION_PLAYLISTS:
        rebuildWith({CAT_TIDAL_MY_PLAYLISTS, CAT_TIDAL_FAVORITE_PLAYLISTS});
        return true;
    // Categories that only receive a Tidal list, such as CAT_TIDAL_PLAYLISTS_NEW, also end up
    // here; their children are made in tidalLoaded.
    default: return false;
    }
}

// Lets the three service roots follow their service coming and going; on other nodes it does
// nothing. Call it once per node: these connections are not unique, so a second call would deliver
// each signal twice.
void BrowserTreeItem::watchServiceRegistration()
{
    auto* notifier = StreamingServicesNotifier::instance();
    switch (m_category) {
    case CAT_BEATPORT:
        connect(notifier, &StreamingServicesNotifier::beatportChanged, this, &BrowserTreeItem::serviceRegistrationChanged);
        // Beatport's children depend on sign-in as well as registration, so its root also follows
        // the connected signal. If the service is not there yet, serviceRegistrationChanged makes
        // this connection later.
        if (const auto beatport = LibraryServices::beatportService())
            connect(beatport.get(), &BeatportService::connected, this, &BrowserTreeItem::receiveBeatPortConnected);
        break;
    case CAT_SOUNDCLOUD:
        connect(notifier, &StreamingServicesNotifier::soundCloudChanged, this, &BrowserTreeItem::serviceRegistrationChanged);
        break;
    case CAT_TIDAL:
        connect(notifier, &StreamingServicesNotifier::tidalChanged, this, &BrowserTreeItem::serviceRegistrationChanged);
        break;
    default: break;
    }
}

void BrowserTreeItem::serviceRegistrationChanged()
{
    // A newly registered service has to be connected here, since watchServiceRegistration could
    // only reach the one present at the time. UniqueConnection keeps a repeated notification for
    // the same service from connecting the slot twice. When the service has gone, there is nothing
    // to connect.
    if (m_category == CAT_BEATPORT)
        if (const auto beatport = LibraryServices::beatportService())
            connect(beatport.get(), &BeatportService::connected, this, &BrowserTreeItem::receiveBeatPortConnected,
                Qt::UniqueConnection);
    // Rebuilt on the next count: the sub-tree, or the stand-in once the service is gone.
    m_populated = false;
    // A fill still waiting for the old service is given up, so that the node can be filled again.
    m_populating = false;
    emit updateItemView();
}

// Turns a map of title to id into children, for both SoundCloud and Tidal. Each call replaces the
// whole list, unlike receiveBeatportData, which merges. QMap walks its keys in order, so the
// children come out sorted by title, and an empty map leaves none.
void BrowserTreeItem::playlistMapLoaded(const QMap<QString, QString>& playlists, int childCategory)
{
    detachChildren();
    m_populated = false;
    // The node counts as being filled while the children are added; finishPopulating closes this
    // state, so it must stay the last step.
    m_populating = true;
    for (auto it = playlists.constBegin(); it != playlists.constEnd(); ++it) {
        auto* node = new BrowserTreeItem(this);
        node->m_origin = false;
        node->m_category = childCategory;
        node->m_populated = true;
        node->m_fileInfo = QFileInfo(it.key());
        node->m_displayName = it.key();
        node->m_privateData = it.value();
        m_children.append(node);
    }
    finishPopulating();
}

// Each SoundCloud list node hears all three kinds of list. It takes only the one whose type fits
// its own category and leaves its children alone for the others.
void BrowserTreeItem::soundcloudLoaded(QMap<QString, QString> playlists, int type)
{
    // A detached node may still be connected, and must not build children for a tree it has left.
    if (m_detached)
        return;
    int child = CAT_NONE;
    if (m_category == CAT_SC_PLAYLISTS && type == SoundCloudService::kMyPlaylists)
        child = CAT_SC_PLAYLIST;
    else if (m_category == CAT_SC_LIKED_PLAYLISTS && type == SoundCloudService::kLikedPlaylists)
        child = CAT_SC_LIKED_PLAYLIST;
    else if (m_category == CAT_SC_STREAM_PLAYLISTS && type == SoundCloudService::kStreamPlaylists)
        child = CAT_SC_STREAM_PLAYLIST;
    else
        return;
    playlistMapLoaded(playlists, child);
}

// Finds the row of kAccepts that fits both this node's category and the list's type. With no such
// row the list belongs to another node and nothing changes.
void BrowserTreeItem::tidalLoaded(QMap<QString, QString> playlists, int type, QString ownerId)
{
    if (m_detached)
        return;
    struct Accepts
    {
        int node;
        int type;
        bool ownerMatters;
        int child;
    };
    // The type numbers are those the service sends with its lists. ownerMatters marks the nodes
    // that exist once per genre or mood: they share a category and a type, so only the owner id
    // tells their lists apart.
    static constexpr Accepts kAccepts[] = {
        {CAT_TIDAL_MIXES, 0, false, CAT_TIDAL_MIX},
        {CAT_TIDAL_PLAYLISTS_NEW, 1, false, CAT_TIDAL_PLAYLIST},
        {CAT_TIDAL_PLAYLISTS_RECOMMENDED, 2, false, CAT_TIDAL_PLAYLIST},
        {CAT_TIDAL_PLAYLISTS_LOCAL, 3, false, CAT_TIDAL_PLAYLIST},
        {CAT_TIDAL_PLAYLISTS_EXCLUSIVE, 4, false, CAT_TIDAL_PLAYLIST},
        {CAT_TIDAL_ALBUMS_NEW, 5, false, CAT_TIDAL_ALBUM},
        {CAT_TIDAL_ALBUMS_RECOMMENDED, 6, false, CAT_TIDAL_ALBUM},
        {CAT_TIDAL_ALBUMS_TOP20, 7, false, CAT_TIDAL_ALBUM},
        {CAT_TIDAL_ALBUMS_LOCAL, 8, false, CAT_TIDAL_ALBUM},
        {CAT_TIDAL_GENRE_PLAYLISTS, 9, true, CAT_TIDAL_GENRE_PLAYLIST},
        {CAT_TIDAL_GENRE_ALBUMS, 10, true, CAT_TIDAL_GENRE_ALBUM},
        {CAT_TIDAL_MOOD_PLAYLISTS, 11, true, CAT_TIDAL_MOOD_PLAYLIST},
        {CAT_TIDAL_RISING_ALBUMS, 12, false, CAT_TIDAL_RISING_ALBUM},
        {CAT_TIDAL_MY_MIX, 13, false, CAT_TIDAL_MY_MIX_ITEM},
        {CAT_TIDAL_MY_PLAYLISTS, 14, false, CAT_TIDAL_MY_PLAYLIST},
        {CAT_TIDAL_FAVORITE_PLAYLISTS, 15, false, CAT_TIDAL_FAVORITE_PLAYLIST},
        {CAT_TIDAL_COLLECTION_ALBUMS, 16, false, CAT_TIDAL_COLLECTION_ALBUM},
        {CAT_TIDAL_COLLECTION_ARTISTS, 17, false, CAT_TIDAL_ARTIST},
    };
    for (const Accepts& accepts : kAccepts) {
        if (accepts.node != m_category || accepts.type != type)
            continue;
        if (accepts.ownerMatters && m_privateData.toString() != ownerId)
            return; // another genre's or mood's list
        playlistMapLoaded(playlists, accepts.child);
        return;
    }
}

// Takes both the cached list that populateStreaming passes in directly and the answers arriving by
// signal. New items are merged into the children already there, so the two may come in either
// order. The list is a copy, so changing it here does not affect other receivers.
void BrowserTreeItem::receiveBeatportData(dj::dbase::BPPlaylistList list)
{
    // A failed answer changes nothing: children already shown from the cached list stay.
    if (m_detached || !list.error.isEmpty())
        return;
    const int kind = list.kind;
    // Every curated genre node hears every curated list, so the parent id decides. A node holding
    // 5 takes only the list whose parentId is 5, the same number populateStreaming sent with its
    // request.
    const bool ownCuratedList = kind == BPPlaylistList::kCuratedPlaylists && m_category == CAT_BEATPORT_CURATED_GENRE
        && m_privateData.toLongLong() == list.parentId;
    // For a curated genre, an empty list of its own means it has no playlists, so the node is
    // finished. For the other nodes an empty list may just mean that nothing is cached yet, so
    // they keep waiting.
    if (list.items.isEmpty()) {
        if (ownCuratedList) {
            m_populated = true;
            m_populating = false;
            emit updateItemView();
        }
        return;
    }
    int child = CAT_NONE;
    bool connectChildren = false;
    // One genre list serves three nodes, and the category decides what the genres become: plain
    // genres, curated genres with a level of their own below, or top 100 entries.
    if (kind == BPPlaylistList::kMyPlaylists && m_category == CAT_BEATPORT_PLAYLISTS) {
        child = CAT_BEATPORT_PLAYLIST;
    } else if (kind == BPPlaylistList::kGenres && m_category == CAT_BEATPORT_GENRES) {
        child = CAT_BEATPORT_GENRE;
    } else if (kind == BPPlaylistList::kGenres && m_category == CAT_BEATPORT_CURATED) {
        child = CAT_BEATPORT_CURATED_GENRE;
        connectChildren = true;
    } else if (kind == BPPlaylistList::kGenres && m_category == CAT_BEATPORT_TOP100) {
        // The extra entry is added after the service's genres. Its fixed id is not -1, so it is
        // keyed by number like the rest and is not added again when the list comes a second time.
        list.items.append({QStringLiteral("Open Format"), -10000});
        child = CAT_BEATPORT_TOP100_GENRE;
    } else if (ownCuratedList) {
        child = CAT_BEATPORT_CURATED_PLAYLIST;
    } else {
        return;
    }
    // The same list can arrive twice (the cached copy, then the answer): an id that has a
    // child already is not added again; a later page adds only its new items. Items the
    // answer gave no id (-1) are told apart by their names.
    const auto keyOf = [](qint64 id, const QString& name) {
        // The prefix keeps the two kinds of key apart: a playlist named "123" without an id
        // becomes "name:123" and cannot be taken for the one with id 123.
        return id == -1 ? QStringLiteral("name:") + name : QString::number(id);
    };
    QSet<QString> present;
    for (const BrowserTreeItem* existing : std::as_const(m_children))
        present.insert(keyOf(existing->m_privateData.toLongLong(), existing->m_displayName));
    const auto beatport = connectChildren ? LibraryServices::beatportService() : nullptr;
    for (const auto& [name, id] : std::as_const(list.items)) {
        const QString key = keyOf(id, name);
        if (present.contains(key))
            continue;
        // Recorded at once, so a duplicate within the same list is skipped too.
        present.insert(key);
        auto* node = new BrowserTreeItem(this);
        node->m_origin = false;
        node->m_category = child;
        node->m_populated = true;
        node->m_displayName = name;
        // Stored as a 64-bit number because the duplicate check above, and ownCuratedList in a
        // curated genre, read it back with toLongLong.
        node->m_privateData = QVariant::fromValue<qint64>(id);
        // A curated genre is filled by a request of its own, so it needs the connection AddNodeOf
        // would otherwise make, and it is left unpopulated so that opening it sends that request.
        // Without the service it stays a plain entry.
        if (connectChildren && beatport) {
            connect(beatport.get(), &BeatportService::sendPlaylistList, node, &BrowserTreeItem::receiveBeatportData);
            node->m_hasChildren = true;
            node->m_populated = false;
        }
        m_children.append(node);
    }
    m_populated = true;
    m_populating = false;
    emit updateItemView();
}

// Neither argument is used: populateStreaming asks the service for its state when it rebuilds the
// children, so signing in and signing out are handled alike.
void BrowserTreeItem::receiveBeatPortConnected(bool, QString)
{
    if (m_detached || m_category != CAT_BEATPORT)
        return;
    m_populated = false;
    emit updateItemView();
}

void BrowserTreeItem::refreshBpItem(dj::dbase::EnumRefreshType type, QVariant)
{
    if (m_detached || m_category != CAT_BEATPORT_PLAYLISTS)
        return;
    // Other refresh types do not concern the user's playlists and must not cost a new request.
    if (type != kRefreshMyPlaylists && type != kRefreshMyPlaylistsEdited)
        return;
    // The children stay until the next fill, when populateStreaming detaches them and asks for the
    // playlists again.
    m_populated = false;
    emit updateItemView();
}

} // namespace dj::dbase
