#pragma once

// The library browser's tree: the subtree of one browser category at a time (chosen on the
// category strip), over the lazily filled browser model. Choosing a node is reported once
// the choice has settled (250 ms after the last change), so running down the tree with the
// arrow keys or a controller does not reload the track table at each step. Folder nodes
// are checked for changes on the global thread pool before they open. The tree also holds
// the commands of its rows (context menus, row buttons, favourites, playlist rename, delete
// and export, folder imports) and the rekordbox and Serato import hooks.
#include "core/AUDIOEnum.h"
#include "core/UIActionEnum.h"
#include "core/control_value.h"
#include "dbase/InternalPlaylist.h"
#include "dbase/models/BrowserCategory.h"

#include <QDateTime>
#include <QFileSystemWatcher>
#include <QFutureWatcher>
#include <QHash>
#include <QImage>
#include <QMap>
#include <QMutex>
#include <QPointer>
#include <QTimer>
#include <QTreeView>
#include <QVariant>
#include <array>
#include <functional>

class QAbstractButton;
class QMenu;
class QMessageBox;
class QThread;

namespace dj::dbase {
class BrowserModel;
class BrowserTreeItem;
}

namespace dj::view {

class NoFocusDelegate;

// The answer of one folder-change check: the folder and whether it changed on disk since
// its node was listed.
struct FutureResult
{
    QString path;
    bool changed = false;
};

class ExplorerTreeView : public QTreeView
{
    Q_OBJECT

public:
    static constexpr int kSettleMs = 250;
    static constexpr int kBaseIndexCount = 185;

    ExplorerTreeView(const QFont& font, QWidget* parent, int channel);
    explicit ExplorerTreeView(QWidget* parent = nullptr, int channel = 0);
    ~ExplorerTreeView() override;

    // Outside services the tree calls; the program's defaults open real boxes and menus,
    // tests install answers and record the calls.
    struct Prompts
    {
        // Runs a modal box and returns the button that closed it (null: closed otherwise).
        std::function<QAbstractButton*(QMessageBox&)> runBox;
        // Runs a context menu at a global position and returns the action chosen (or null).
        std::function<QAction*(QMenu&, const QPoint&)> runMenu;
        // A name for a new item (ENUM_ExportFormatPopupType) under parentPath; empty when
        // cancelled. The question itself refuses what it must.
        std::function<QString(QWidget* parent, int type, const QString& parentPath)> askNewName;
        // A new name for the record (null: a name with no record to check); empty when cancelled.
        std::function<QString(const dj::dbase::InternalPlaylistPtr& record, const QString& title)> askRename;
    };
    static Prompts& prompts();
    static void resetPrompts();
    // Folders in which mounted volumes appear (the volume provider's mount roots); a change
    // in any of them rescans the drives.
    static std::function<QStringList()>& volumeRoots();
    // The Serato crate reader, registered by the import layer; until then none exists and
    // the Serato category shows what the model has.
    using CrateThreadFactory = std::function<QThread*(QObject* parent, const QString& folders, bool exportMode)>;
    static CrateThreadFactory& crateThreadFactory();
    // The rekordbox XML reader, registered by the import layer (same form: the XML file in
    // place of the folders); until then the collection's refresh button reads nothing. A
    // reader that overrides run() checks isInterruptionRequested(): the panel asks it to
    // stop and waits for it when it closes.
    static CrateThreadFactory& rekordboxThreadFactory();
    // The rekordbox XML import and export of the browser settings page and the Beatport
    // sign-in, when registered; absent, choosing their nodes does nothing more and the
    // library menu's export entry is disabled.
    static std::function<void()>& rekordboxImport();
    static std::function<void()>& rekordboxExport();
    static std::function<void()>& beatportSignIn();

    dj::dbase::BrowserModel* browserModel() const { return m_model; }
    NoFocusDelegate* delegate() const { return m_delegate; }

    // Walks the queued start position; false when nothing (more) is pending or a step
    // names no node. A walk into a folder that is still being listed goes on from there.
    bool restorePositions();
    bool hasPendingPositions() const;

    QModelIndex GetIndexForRow(int row) const;
    int GetCategoryForRow(int row) const;
    int GetCurrentCategory() const;
    QModelIndex GetIndexForCategory(int category) const;
    QString GetCurrentInfo(int category) const;
    int GetNextVisibleIndex(int row, bool up) const;
    bool isInBaseRoot(const QModelIndex& index) const;
    QList<QPoint> getTree(const QModelIndex& index, const QPoint& point) const;
    QModelIndex baseIndex(int category) const;

    void UpdateCategory(int category);
    void PopulateBaseIndexes(int category);
    void addIndexToBeExpanded(const QModelIndex& index);
    void delayUpdateTracksTable(const QString& path, int category, const QVariant& data);
    void clearSelectedItem();
    void sendKeyPressedEvent(QKeyEvent* event) { keyPressEvent(event); }
    void setFont(const QFont& font);
    int rowHeightPixels() const;
    // The row's rectangle ends 15 pixels short of the tree's right edge.
    QRect visualRect(const QModelIndex& index) const override;

    // The chosen node, as the track table takes it: the playlist's full path for playlist
    // nodes, the node path otherwise.
    QString currentPath() const;
    int currentCategory() const { return GetCurrentCategory(); }
    QVariant currentData() const;
    // The data a node carries (a playlist's full path, a streaming list id).
    QVariant nodeData(const QModelIndex& index) const;

    // Commands of the rows.
    void GetAllFilesInPath(const QString& path);
    void AddFavoriteFolder(const QModelIndex& index);
    void DeleteFavoriteFolder(const QModelIndex& index);
    void DeleteFavFolder(const QString& path);
    void ClearFavoriteFolders();
    void RenameFavoriteFolder(const QModelIndex& index, bool fromStore);
    void RenamePlaylist(const QModelIndex& index);
    void DeletePlaylist(const QModelIndex& index);
    void ExportPlaylist(const QModelIndex& index);
    void RefreshPlaylists(const QString& path);
    void BeatportLogin(bool login);
    bool ShowWarningMessageBox(
        const QString& text, const QString& title, const QString& acceptText, const QString& rejectText);
    bool ShowConfirmMessageBox(const QString& text, const QString& title, const QString& buttonText);
    void buttonClicked(const QModelIndex& index);
    void createFavoritesMenu(int kind);

    // Serato crates and rekordbox.
    void importSeratoCrate();
    dj::dbase::BrowserTreeItem* getRbTracks() const;
    dj::dbase::BrowserTreeItem* getSeratoCrateTracks() const;
    QString seratoCrateFolders() const { return m_seratoFolders; }
    // Copies a rekordbox playlist or a Serato crate, with the lists it holds, into the
    // program's playlists.
    void importForeignList(const QModelIndex& index);

public slots:
    // Another panel changed the playlist or favourite at this full path: refresh what shows
    // it here, without asking or writing to the library again.
    void refreshTreeItem(const QString& fullPath, bool favourite);
    // Takes the favourite of that path out of this tree only (the library already forgot it).
    bool removeFavoriteNode(const QString& path);
    // Shows another name for the favourite of that path in this tree only.
    bool renameFavoriteNode(const QString& path, const QString& name);
    void ReceiveCategoryChanged(int category);
    void SelectBrowserRow(const QModelIndex& index);
    void SelectBrowserRowOnCollapse(const QModelIndex& index);
    void itemExpanded(const QModelIndex& index);
    void itemCollapsed(const QModelIndex&) { }
    void SelectIndex(const QModelIndex& index, bool choose);
    void expandIndex(const QModelIndex& index);
    void expandIndexofItem(dj::dbase::BrowserTreeItem* node);
    void result_ready(int i);
    void timerUpdateTrackList();
    void MacVolumesChanged(const QString& path);
    void updateGenresArtists();
    void modifyRowHeight(int height);
    void modifyIconSize(float x);
    void treeContextMenu(const QPoint& point);
    void AnalyzeFolder();
    void importFiles();
    void receiveAddFolderToPlaylists();
    void addToFavorites();

signals:
    void updateTracksTable(QString path, dj::dbase::CATEGORY category, QVariant value);
    void updateSoundcloud(QString path, dj::dbase::CATEGORY category, QVariant value);
    void updateTidal(QString text);
    void setSearchBarPlaceholder(QString text);
    void enableSearchOptions(bool enable);
    void CreatePlaylist(QString path, bool favourite);
    void ShowPlaylistMenu(bool favourite);
    void addFolderToPlaylists(QString parentPath, QString folder);
    void EditInternalSmartPlaylist(QString fullPath);
    void updateSettings();
    void ManageLibraries();
    void refreshRb();
    void refreshSeratoCrate();
    void analyzeTidal();
    void deleteTreeItem(QModelIndex index, bool favourite);
    void do_action(dj::UIActionEnum action, int channel, dj::control_value value);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void startDrag(Qt::DropActions supportedActions) override;
    void drawBranches(QPainter*, const QRect&, const QModelIndex&) const override { }

private:
    static FutureResult concurentCheckToPopulate(const QString& path, const QDateTime& time);
    static QString SetDefaultPosition(int category, const dj::dbase::BrowserModel* model);
    static QList<QPoint> readPositions(const QString& text);
    static bool isListedFolderNode(const dj::dbase::BrowserTreeItem* node);
    void watchVolumes();
    void prepareCrateThread();
    dj::dbase::BrowserTreeItem* nodeOf(const QModelIndex& index) const;
    QModelIndex firstSelected() const;
    void queueListing(const QModelIndex& index);
    // Asks the Tidal service for the lists an opened Tidal node shows.
    void requestTidalLists(int category, const QModelIndex& index);
    QMenu* makeMenu();
    // The name question; empty when cancelled.
    // A streaming playlist's name, never refused for being in use; empty when cancelled.
    QString askStreamingName();
    QAction* runMenu(QMenu& menu);
    bool isFavouriteChild(const QModelIndex& index) const;
    static QString parentPathOf(const QString& fullPath);
    void styleBox(QMessageBox& box, bool warning) const;
    void beatportPlaylistMenu();
    void beatportPlaylistsMenu(const QModelIndex& index);

    dj::dbase::BrowserModel* m_model = nullptr;
    NoFocusDelegate* m_delegate = nullptr;
    int m_channel = 0;
    std::array<QPersistentModelIndex, kBaseIndexCount> m_baseIndexes;
    QMap<int, bool> m_rowVisible;
    QString m_pendingPath;
    int m_pendingCategory = 0;
    QVariant m_pendingData;
    bool m_soundcloudChosen = false;
    bool m_tidalChosen = false;
    QTimer m_updateTimer;
    // Nodes are freed when their parent is filled again: held by guarded pointers.
    QHash<dj::dbase::BrowserTreeItem*, QPersistentModelIndex> m_pendingExpansions;
    QHash<QString, QPointer<dj::dbase::BrowserTreeItem>> m_watchedFolders;
    QList<QPoint> m_positions;
    // Recursive: a deferred step can finish while a walk is running on the same thread.
    mutable QRecursiveMutex m_positionsMutex;
    bool m_insideExplorer = false;
    QPersistentModelIndex m_rootIndex;
    QFileSystemWatcher* m_volumeWatcher = nullptr;
    QString m_seratoFolders;
    QThread* m_crateThread = nullptr;
    QImage m_openArrow;
    QImage m_closedArrow;
};

} // namespace dj::view

Q_DECLARE_METATYPE(dj::view::FutureResult)
