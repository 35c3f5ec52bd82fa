#pragma once

// The library browser panel: the category strip, the browser tree, the track table with
// its tool row (headphone and crossfader controls, search bar) and the panel buttons. It
// turns rows into load, pre-listen and analysis requests, carries out the track and tree
// menus, and follows what the decks load and play.
#include "core/AUDIOEnum.h"
#include "core/DJErrorEnum.h"
#include "core/Enums.h"
#include "core/SettingsCategory_enum.h"
#include "core/UIActionEnum.h"
#include "core/control_value.h"
#include "dbase/Track.h"
#include "view/skin/DJWidget.h"
#include "view/skin/MappingDataPtr.h"

#include <QList>
#include <QModelIndex>
#include <QPersistentModelIndex>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QUrl>
#include <QVariant>
#include <array>

class QAction;
class QActionGroup;
class QGridLayout;
class QHBoxLayout;
class QKeyEvent;
class QLineEdit;
class QMenu;
class QPushButton;
class QScrollBar;
class QSplitter;
class QStackedWidget;
class QThread;
class SvgButton;

namespace dj {
class SettingsConnectPageBase;
}

namespace dj::dbase {
class AnalizeDatabaseThread;
}

namespace dj::view {

class MappingEditor;

class CategoryItem;
class CheckLibWidget;
class RelocateWidget;
class SongInfoTool;
class AssistantTool;
class PrepPlaylistTool;
class CategoryList;
class ExplorerTreeView;
class TrackListView;

class browser_view : public DJWidget
{
    Q_OBJECT

public:
    static constexpr int kSearchDelayMs = 300;
    static constexpr int kDefaultZoom = 4;
    static constexpr int kMinZoom = -5;
    static constexpr int kMaxZoom = 8;
    // Row height of the track table at a zoom level, in pixels.
    static int rowHeightForZoom(int zoom);
    static double fontScaleForZoom(int zoom);
    static double rowScaleForZoom(int zoom);
    // Every analysis kind but the clearing of stored data.
    static const QSet<dj::AnalyzeType>& allAnalysisKinds();

    // descriptor: channel name; panel font (QFont::toString form); bright-text colour.
    browser_view(QWidget* parent, const QString& descriptor);
    ~browser_view() override;

    void initConnections(GUIView* hub) override;
    void setChannel(int channel) override { m_channel = channel; }

    void init();
    void enableWheel();
    void setCrossfaderVisible(bool visible);
    void setPrepare(bool prepare);
    void setShowLearning() { }
    void sendKeyPressedEvent(QKeyEvent* event);
    bool getUseSmartMix() const { return m_useSmartMix; }
    void setUseSmartMix(bool on) { m_useSmartMix = on; }

    // Loading.
    void LoadFile(const QModelIndex& index);
    QModelIndex getPrepareFileIndex() const;
    // The search-by mask of the checked search options; Title is checked again when none is.
    int searchMask();
    bool isOnSampler() const;
    bool isOnBeatPort() const;

    // Menus.
    QMenu* BuildSearchOptionsMenu();
    void BuildMenuPlaylistMgmt();
    void BuildTracksMenu();
    void BuildFavoriteMenu();
    void BuildDbManagementMenu();
    void BuildPlaylistMenu();
    void SaveSearchOptions();
    void SavePlaylistMgmtMenuOptions();
    void LoadSearchOptions();
    void LoadPlaylistMgmtMenuOptionsFromDB();
    // Prepares the track menu that a right click with the tree on the category would open;
    // null when none opens.
    QMenu* prepareTrackMenu(int category);
    void addPlaylistsToTracksContextMenu(dj::StreamingServices service);
    // Deletes the selected rows' files to the Trash as the tree's category asks (pack
    // folders in the sample packs, single files elsewhere).
    void deleteFromDisk(int category);
    // Removes the offline copies of Tidal tracks; only "TIDAL://tracks/<digits>" paths whose
    // copy lies in the user folder's Offline folder are touched.
    static int removeTidalOfflineCopies(const QStringList& paths);
    // The store's track ids of "BEATPORT://" paths; a path without a numeric id is skipped.
    static QList<qint64> beatportTrackIds(const QStringList& paths);
    // Gives the three Tidal favourite entries their texts for the chosen (or listed) rows.
    void checkFavorites();

    // State.
    void FocusChanged(int state);
    void ModifyTrackListHeight();
    void SetPreviousWidgetSize();
    void resizeCrossfader(int width);
    int zoomLevel() const { return m_zoom; }
    int focusState() const { return m_focusState; }
    int lastCategory() const { return m_lastCategory; }
    bool isNoFocus() const { return m_noFocus; }
    bool isTreeFocused() const { return m_treeFocused; }

    QString channelName() const { return m_channelName; }
    QFont tableFont() const { return m_panelFont; }
    bool isCrossfaderVisible() const { return m_crossfaderVisible; }
    bool isPrepare() const { return m_prepare; }
    bool isWheelEnabled() const { return m_wheelEnabled; }
    bool isInitialised() const { return m_initialised; }
    bool isMixing() const { return m_automixRunning; }
    int channel() const { return m_channel; }
    QString panelId() const { return m_panelId; }
    QString deck1Path() const { return m_deck1Path; }
    const QStringList& analysisQueue() const { return m_analysisQueue; }
    int analysisPosition() const { return m_analysisPosition; }
    bool analysisRequested() const { return m_analysisRequested; }
    const QStringList& autoCueWaiting() const { return m_autoCueWaiting; }
    CheckLibWidget* checkLibWidget() const { return m_checkLibWidget; }
    RelocateWidget* relocateWidget() const { return m_relocateWidget; }
    QString lastSoundcloudPath() const { return m_lastSoundcloudPath; }
    int lastSoundcloudCategory() const { return m_lastSoundcloudCategory; }
    QString lastTidalPath() const { return m_lastTidalPath; }
    TrackListView* table() const { return m_table; }
    ExplorerTreeView* tree() const { return m_tree; }
    QLineEdit* searchBar() const { return m_search; }
    QSplitter* splitter() const { return m_splitter; }
    QScrollBar* ownScrollBar() const { return m_ownScrollBar; }
    QMenu* searchOptionsMenu() const { return m_searchMenu; }
    QMenu* playlistMgmtMenu() const { return m_playlistMgmtMenu; }
    QMenu* tracksMenu() const { return m_tracksMenu; }
    QMenu* analyzeMenu() const { return m_analyzeMenu; }
    QMenu* fileOperationsMenu() const { return m_fileMenu; }
    QMenu* addToPlaylistMenu() const { return m_addToPlaylistMenu; }
    QMenu* beatportMenu() const { return m_beatportMenu; }
    QMenu* tidalMenu() const { return m_tidalMenu; }
    QMenu* streamingAnalyzeMenu() const { return m_streamAnalyzeMenu; }
    QMenu* streamingRemoveMenu() const { return m_streamRemoveMenu; }
    QMenu* favoriteMenu() const { return m_favoriteMenu; }
    QMenu* dbManagementMenu() const { return m_dbMenu; }
    QMenu* playlistMenu() const { return m_playlistMenu; }
    QList<QAction*> searchActions() const;
    QAction* globalSearchAction() const { return m_globalSearchAction; }
    QAction* repeatAction() const { return m_repeatAction; }
    // A menu entry by its text, searched through the panel's menus; null when none.
    QAction* findAction(const QString& text) const;
    SvgButton* assistantButton() const { return m_assistantButton; }
    SvgButton* songInfoButton() const { return m_songInfoButton; }
    SvgButton* prepButton() const { return m_prepButton; }
    SvgButton* listCoverButton() const { return m_listCoverButton; }
    SvgButton* themeButton() const { return m_themeButton; }
    SvgButton* zoomInButton() const { return m_zoomInButton; }
    SvgButton* zoomOutButton() const { return m_zoomOutButton; }
    SvgButton* searchOptionsButton() const { return m_searchOptionsButton; }
    QWidget* toolRowRight() const { return m_crossfaderRight; }
    QWidget* toolRowLeft() const { return m_crossfaderLeft; }
    QWidget* toolRowMiddle() const { return m_crossfaderMid; }
    QWidget* signInBar() const { return m_signInBar; }
    QWidget* sidePanel() const { return m_sidePanel; }
    QWidget* assistant() const { return m_assistant; }
    QWidget* songInfo() const { return m_songInfo; }
    SongInfoTool* songInfoTool() const { return m_songInfoTool; }
    QWidget* prepPlaylist() const { return m_prepPlaylist; }
    AssistantTool* assistantTool() const { return m_assistantTool; }
    PrepPlaylistTool* prepPlaylistTool() const { return m_prepTool; }
    QStackedWidget* pages() const { return m_stacked; }

public slots:
    // Loading (the track menus, the decks' buttons, the preparation list).
    void loadPrevious();
    void loadNext();
    void loadPrepPlaylistSong(QString path);
    void PreListenTrack();
    void AutoCueTrack();
    void AutoCueTrack(QString path, bool announce);
    void UpdateTracksTables(QString path, int category, QVariant value);
    void SearchTrack();
    void searchTextChanged(QString text);
    void ClearSearchText();
    void setSearchBarPlaceholder(QString text);
    void enableSearchOptions(bool enable);
    void global_search_option_changed(bool on);
    void showHideSongInfo(bool show);
    void ShowHideMatchSong(bool show);
    void showHidePrepPlaylist(bool show);
    void loadMatchSong(QString path);
    void updateCoverForTrack(QString path, QSize size, QVariant data);
    void resize_received(float sx, float sy);

    // Automix and playlist commands of the menus.
    void StartMixFromButton();
    void StopMixFromButton();
    void StartAutomix();
    void ContinueAutomix();
    void RepeatPlaylist();
    void removeDupItem();
    void clearPlaylist();
    void shufflePlaylist();
    void ExportPlaylist();
    void ReloadPlaylistTags();
    void ClearPlayedTracks();
    void ResetPlayedStatus();
    void RemoveFromBeatportPlaylist();
    void TidalOfflineEntry();
    void RemoveFromTidalPlaylist();
    void addFavorite(QAction* action);
    void AddRemoveToBeatportCart();
    void AddRemoveToBeatportOffline();
    void AddToLastPlaylist();
    void AddToPlaylist(QAction* action);
    void RemoveSong();
    void MixSong();
    void MixSong(int channel);
    void MixSong(const QModelIndex& row, int channel, bool mix);
    void SmartMix();
    void ReloadTags();
    void MenuSearchOptions();
    void ShowPlaylistMenu();
    void ReceiveShowPlaylistMenu();
    void ReceiveCreateInternalStandardPlaylist();
    void CreatePlaylistFolder();
    // Smart playlists, through the registered editor (SmartPlaylistEditor).
    void CreateInternalSmartPlaylist();
    void EditInternalSmartPlaylist(QString fullPath);
    void RenamePlaylistFolder();
    void DeletePlaylistFolder();
    void RenamePlaylist();
    void DeletePlaylist();
    void ImportPlaylist();
    void UpdatePlaylist(QString fullPath);
    void CreateInternalStandardPlaylist(QString parentPath);
    void DropOnPlaylistsCategory(QList<QUrl> urls);
    void DropOnPlaylistsFolder(QString parentPath, QList<QUrl> urls);
    void addFolderToPlaylists(QString parentPath, QString folder);

    // Context menu and file operations.
    void MenuTracklist(const QPoint& point);
    void RenameFile();
    void RemoveFile();
    void DeleteFromDisk();
    void RelocateTrack();
    void MoveToFile();
    void CopyToFile();
    void OpenInExplorer();

    // Analysis.
    void ReAnalyzeBPM(QSet<dj::AnalyzeType> kinds);
    void StartAnalyzeTrack();
    void receieve_analyze_track_message();
    void ManualEditBPM();
    void analyze();
    void checkLib();
    void import_folder();
    void import_lib();
    void CloseCheckLibPanel();

    // Favourites, database and playlist-folder menus.
    void ShowFavPlaylistMenu(bool inFavorites);
    void ManageLibraries();
    void AddFavoriteFolder();
    void RefreshFavFolder();
    void RenameFavFolder();
    void DeleteFavFolder();
    void deleteTreeItem(QModelIndex index, bool playlist);

    // View state.
    void updateColors();
    void updateMode();
    void updateBrowserMode();
    void received_settings_changed(dj::SettingsCategory_enum category);
    void refreshSoundcloud();
    void refreshTidal();
    // Streaming sign-in and downloads.
    void updateSoundcloudLoginPage(QString path, int category, QVariant data);
    void updateTidalLoginPage(QString path);
    void streamingFinished(QString path, bool analyse);
    void streamingFailed(QString path);
    void receiveStreamingProgress(QString path, float progress);
    void receiveBeatPortConnected(bool connected, QString message);
    void createPlaylist(QString path, bool inFavorites);
    void TracklistItemSelected(QModelIndex index);
    void tableVertScrollChanged(int value);
    void tableVertSliderChanged(int value);
    void setTableVertScrollVisible(int minimum, int maximum);
    void updateTotalTime();
    void LoadingFilesMessageSlot(QString message);
    void restorePositions();
    void IncreaseTrackListFont();
    void DecreaseTrackListFont();
    void toggleCoverMode();
    void toggleLightTheme();
    void showBrowserSettings();

    void received_audio_property_changed(dj::AUDIOEnum property, int deck, QVariant value);
    void received_ui_action(dj::UIActionEnum action, int channel, dj::control_value value);
    void UpdateTrackList(QString path, bool tagsRead);
    void ReceiveCategoryChanged(int category);
    void receive_beatport_download_progress(int trackId, float progress);
    void analyzeTidal();
    void rbUpdated(QList<dj::dbase::TrackPtr> tracks);
    void seratocrateUpdated(QList<dj::dbase::TrackPtr> tracks);
    void received_learn_mode_update();
    void received_mapping_mode_changed(dj::MappingData* data);
    void received_mapping_mode_update();
    void received_mapping_mode_finished(bool complete);

signals:
    void showGo(bool show);
    void showTidal();
    void hoveredAcademy();
    void modeClicked();
    void browserModeClicked();
    void showLearning(bool show);
    void vsyncUpdate();
    // Fetches of streamed audio for an analysis, answered by the services once registered.
    void getTidalMedia(QString path, int deck, bool analyse);
    void getSoundcloudMedia(QString path, int deck, int requestType, bool analyse);
    void getBeatportMedia(qint64 trackId);
    void do_action(dj::UIActionEnum action, int channel, dj::control_value value);
    void send_error(dj::DJErrorEnum code, int deck, QVariant value);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

private slots:
    // One-shot waits of init for a sign-in on the accounts page.
    void soundCloudProfileUpdated();
    void tidalProfileUpdated();

private:
    // Streaming services: connected as they register (and again when one is replaced).
    void connectStreamingServices();
    // init's part: refresh the signed-in accounts, wait for the others.
    void initStreamingAccounts();
    // The accounts page when the settings have one.
    static dj::SettingsConnectPageBase* accountsPage();
    // Tidal tracks get their menu only with the service and a signed-in account.
    static bool isTidalSignedIn();

    // Construction.
    void initView(QFont font);
    void addCrossfader();
    void connectTable();
    void restoreSplitterSizes();
    void applyDefaultSplitterSizes();
    void restoreSort();
    // The refresh buttons of the rekordbox collection and the Serato crates; the reader
    // thread is stopped before the panel goes.
    void refreshRekordbox();
    void refreshSeratoCrates();
    void stopRekordboxReader();
    QMenu* newMenu(const QString& title, QWidget* parent);
    QAction* newAction(const QString& text, QObject* receiverContext = nullptr);
    void applyMenuStyle(QMenu* menu) const;

    // Actions leave through do_action, or to the mapping editor while it learns.
    void emitAction(UIActionEnum action, int channel, const control_value& value);
    void sendBrowserError(const QString& text, bool learnRule);
    void sendPanelError(const QString& text);
    // Selected rows of the table, else every visible one; restricted to the visible rows.
    QModelIndexList chosenVisibleRows() const;
    QList<dj::dbase::TrackPtr> selectedTracks() const;
    dj::dbase::TrackPtr currentTrack() const;
    int treeCategory() const;
    void closeSidePanel();
    // Refills the song information when it shows this track (paths compared exactly).
    void refreshSongInfo(const QString& path);
    // The suggestions again while they are shown; with onlyCurrentList, only when they come
    // from the shown list rather than the whole library.
    void refreshAssistantIfShown(bool onlyCurrentList);
    // Suggestions in the smart-mix plan while a smart mix runs, else by category.
    void updateAssistantMode();
    // Closes the Assistant and loads its suggestion on the deck; nothing for an empty path.
    void loadSuggestion(const QString& path, int deck);
    void openSidePanel(QWidget* tool);
    void setRightPartWidth(int width);
    void moveOrCopyFiles(bool move);
    // Controller browsing (channel 0 only); each returns false when it stopped early.
    void enterTable(bool onlyWithVisibleRows);
    void browseUpDown(int steps);
    void browseTableUpDown(int steps);
    void browseTreeUpDown(int steps);
    void foldersOrFiles(int value);
    bool loadOrExpand(int deck);
    bool toggleFoldersOrFiles();
    void mainFolders();
    void toggleExpansion(const QModelIndex& index);
    void loadSelectedOnDeck(int deck);
    void mirrorPanelEdit(UIActionEnum action, const control_value& value);
    void trackOpened(const QString& path, int deck);
    void automixStateChanged(bool running);
    // A start the panel asked for is answered by the engine's automix state: the tracks of
    // the list the queue left out are named, and a refused start says why.
    void requestMixStart(bool smart);
    void answerMixStart(bool running);
    QString tracksLeftOutOfMix() const;
    void energyTargetChanged(int step);
    void showChannelList(QList<dj::dbase::TrackPtr> list);
    // Adds the existing files among the paths to the library (and to the unanalysed list).
    void addToLibrary(const QStringList& paths);
    QStringList selectedPaths() const;
    // Adds the selection's store tracks to the account's playlist; a new one, named by the
    // user, without an id.
    void addToBeatportPlaylist(const QString& playlistId);
    bool isPathInsidePackFolder(const QString& path, QString* packFolder) const;
    // The library jobs run one at a time on the panel's job thread.
    void initCheckLibWidget();
    // Creates the check panel if needed, shows it and stops the job it runs.
    void showCheckLibWidget();

    // The rekordbox reader and the one-time deliveries of the collections' track lists.
    QPointer<QThread> m_rekordboxThread;
    // The in-app mapping editor, made on the first mapping mode and kept.
    MappingEditor* m_mappingEditor = nullptr;
    QMetaObject::Connection m_rekordboxDelivery;
    QMetaObject::Connection m_seratoDelivery;

    // Identity.
    QString m_channelName;
    QFont m_panelFont;
    QColor m_brightColour;
    bool m_brightLight = false; // the theme m_brightColour is in
    QPalette themePalette() const;
    void applyThemePalette();
    int m_channel = 0;
    QString m_panelId;
    QSize m_initialSize;

    // Views and containers.
    ExplorerTreeView* m_tree = nullptr;
    TrackListView* m_table = nullptr;
    QSplitter* m_splitter = nullptr;
    QGridLayout* m_grid = nullptr;
    QWidget* m_categoryStrip = nullptr;
    CategoryList* m_categoryList = nullptr;
    CategoryItem* m_headerItem = nullptr;
    // No stored section sizes: the first real width gets the default shares.
    bool m_defaultSizesPending = true;
    QWidget* m_treeColumn = nullptr;
    QWidget* m_treeContainer = nullptr;
    QStackedWidget* m_stacked = nullptr;
    QWidget* m_trackPage = nullptr;
    QHBoxLayout* m_tableRow = nullptr;
    QWidget* m_toolRow = nullptr;
    QHBoxLayout* m_toolRowLayout = nullptr;
    QWidget* m_crossfaderLeft = nullptr;
    QWidget* m_crossfaderMid = nullptr;
    QWidget* m_crossfaderRight = nullptr;
    QHBoxLayout* m_searchRow = nullptr;
    QWidget* m_searchBox = nullptr;
    QWidget* m_sidePanel = nullptr;
    QWidget* m_assistant = nullptr;
    SongInfoTool* m_songInfoTool = nullptr;
    QWidget* m_songInfo = nullptr;
    QWidget* m_prepPlaylist = nullptr;
    AssistantTool* m_assistantTool = nullptr;
    PrepPlaylistTool* m_prepTool = nullptr;
    QWidget* m_buttonColumn = nullptr;
    QWidget* m_signInBar = nullptr;
    QPushButton* m_signInButton = nullptr;
    QLineEdit* m_search = nullptr;
    QScrollBar* m_ownScrollBar = nullptr;

    // Buttons.
    SvgButton* m_settingsButton = nullptr;
    SvgButton* m_zoomInButton = nullptr;
    SvgButton* m_zoomOutButton = nullptr;
    SvgButton* m_automixButton = nullptr;
    SvgButton* m_listCoverButton = nullptr;
    SvgButton* m_assistantButton = nullptr;
    SvgButton* m_songInfoButton = nullptr;
    SvgButton* m_prepButton = nullptr;
    SvgButton* m_themeButton = nullptr;
    SvgButton* m_searchOptionsButton = nullptr;
    SvgButton* m_clearSearchButton = nullptr;

    // Menus and their entries.
    QMenu* m_searchMenu = nullptr;
    QActionGroup* m_searchGroup = nullptr;
    QAction* m_globalSearchAction = nullptr;
    QMenu* m_playlistMgmtMenu = nullptr;
    QAction* m_addFavoriteAction = nullptr;
    QAction* m_startAutomixAction = nullptr;
    QAction* m_continueAutomixAction = nullptr;
    QAction* m_renamePlaylistAction = nullptr;
    QAction* m_clearPlaylistAction = nullptr;
    QAction* m_deletePlaylistAction = nullptr;
    QAction* m_exportPlaylistAction = nullptr;
    QAction* m_reloadAllTagsAction = nullptr;
    QAction* m_shuffleAction = nullptr;
    QAction* m_repeatAction = nullptr;
    QAction* m_removeDuplicatesAction = nullptr;
    QMenu* m_tracksMenu = nullptr;
    QMenu* m_addToPlaylistMenu = nullptr;
    QMenu* m_analyzeMenu = nullptr;
    QMenu* m_fileMenu = nullptr;
    QMenu* m_beatportMenu = nullptr;
    QMenu* m_tidalMenu = nullptr;
    QMenu* m_streamAnalyzeMenu = nullptr;
    QMenu* m_streamRemoveMenu = nullptr;
    QAction* m_addToLastPlaylistAction = nullptr;
    QAction* m_preListenAction = nullptr;
    QAction* m_relocateAction = nullptr;
    RelocateWidget* m_relocateWidget = nullptr;
    QAction* m_reloadTagsAction = nullptr;
    QAction* m_smartMixAction = nullptr;
    QAction* m_mixNowAction = nullptr;
    QAction* m_removeFromPlaylistAction = nullptr;
    QAction* m_resetPlayedAction = nullptr;
    QAction* m_manualEditAction = nullptr;
    QAction* m_streamAnalyzeAction = nullptr;
    QAction* m_renameFileAction = nullptr;
    QAction* m_removeFileAction = nullptr;
    QAction* m_deleteFileAction = nullptr;
    QAction* m_copyToAction = nullptr;
    QAction* m_moveToAction = nullptr;
    QAction* m_revealAction = nullptr;
    QAction* m_beatportOfflineAction = nullptr;
    QAction* m_beatportCartAction = nullptr;
    QAction* m_beatportRemoveAction = nullptr;
    std::array<QAction*, 3> m_tidalFavoriteActions {};
    QAction* m_tidalOfflineAction = nullptr;
    QAction* m_tidalPlaylistAction = nullptr;
    QString m_tidalOfflineText;
    QMenu* m_favoriteMenu = nullptr;
    QAction* m_refreshFavAction = nullptr;
    QAction* m_renameFavAction = nullptr;
    QAction* m_deleteFavAction = nullptr;
    QMenu* m_dbMenu = nullptr;
    QAction* m_exportRbAction = nullptr;
    QMenu* m_playlistMenu = nullptr;
    QAction* m_addPlaylistAction = nullptr;
    QAction* m_addSmartPlaylistAction = nullptr;
    QAction* m_importPlaylistAction = nullptr;
    QAction* m_addFolderAction = nullptr;
    QAction* m_renameFolderAction = nullptr;
    QAction* m_deleteFolderAction = nullptr;

    // Timers.
    QTimer m_searchTimer;
    QTimer m_smartMixTimer;

    // Zoom.
    int m_zoom = kDefaultZoom;
    float m_tableBaseFontSize = 9.0f;
    float m_treeBaseFontSize = 9.0f;
    QList<int> m_recordedSizes;

    // Focus.
    int m_focusState = 0;
    bool m_treeFocused = false;
    bool m_noFocus = false;

    // Streaming context.
    QString m_lastSoundcloudPath;
    int m_lastSoundcloudCategory = 0;
    QVariant m_lastSoundcloudData;
    QString m_lastTidalPath;
    QPointer<QObject> m_beatportService;
    QPointer<QObject> m_soundCloudService;
    QPointer<QObject> m_tidalService;
    QMetaObject::Connection m_soundCloudProfileWait;
    QMetaObject::Connection m_tidalProfileWait;

    // Analysis.
    QStringList m_analysisQueue;
    int m_analysisPosition = 0;
    bool m_analysisRequested = false;
    QStringList m_autoCueWaiting;
    CheckLibWidget* m_checkLibWidget = nullptr;

    // Decks.
    QString m_deck1Path;
    std::array<bool, 4> m_deckPlaying {};
    QPersistentModelIndex m_lastTableIndex;

    bool m_recursivePlaylists = true;
    bool m_initialised = false;
    bool m_useSmartMix = true;
    bool m_automixRunning = false;
    bool m_mixStartPending = false;
    bool m_mixStartSmart = false;
    bool m_assistantOpenedByMix = false;
    bool m_crossfaderVisible = true;
    bool m_prepare = false;
    bool m_wheelEnabled = false;
    bool m_shownOnce = false;
    int m_lastCategory = 0;
};

} // namespace dj::view
