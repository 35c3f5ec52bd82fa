// The browser panel's menus: search options, playlist management, the track menus and the
// tree's favourite, database and playlist-folder menus, with the choice of the track menu at
// a right click and the entries' own handlers.
#include "browser/browser_view.h"

#include "browser/BrowserPrompts.h"
#include "browser/ExplorerTreeView.h"
#include "browser/SmartPlaylistEditor.h"
#include "browser/TrackListView.h"
#include "core/ConstantsTables.h"
#include "core/UsageEvents.h"
#include "core/global_settings.h"
#include "core/paths.h"
#include "dbase/FPlaylistDatabase.h"
#include "dbase/InternalPlaylist.h"
#include "dbase/LibraryServices.h"
#include "dbase/models/BrowserModel.h"
#include "dbase/models/BrowserTreeItem.h"
#include "view/skin/SkinPrompt.h"
#include "view/widgets/SvgButton.h"

#include <QAction>
#include <QActionGroup>
#include <QCursor>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QRegularExpression>
#include <limits>

namespace dj::view {

using namespace dj::dbase;

namespace {

const QString kPanelMenuStyle = QStringLiteral(
    "QMenu {background:#191919;color:#ffffff;}QMenu::item{background:#191919;color:#ffffff;}"
    "QMenu::item:selected{background:#2b2b2b;}QMenu::item:disabled{background:#191919;color:#a9a9a9;}");

// The tag in this column holds a store track's state as a number. prepareTrackMenu compares it
// with the two values below to choose between the adding and the removing wording of the Beatport
// entries.
constexpr int kTrackIconColumn = 31;
constexpr int kTrackInCart = 8;
constexpr int kTrackOffline = 3;

// The text is taken by value because QString::remove edits in place, so the caller's string keeps
// its mnemonic mark. "&Start Automix" comes back as "Start Automix", which suits a tooltip, where
// the mark would have no meaning.
QString withoutAmpersand(QString text)
{
    return text.remove(QLatin1Char('&'));
}

} // namespace

// The theme conversion runs at the time of the call and the menu stores the result as a plain
// string, so a later change of theme does not reach the menu by itself.
void browser_view::applyMenuStyle(QMenu* menu) const
{
    menu->setStyleSheet(global_settings.convertStyleSheetIfLightTheme(kPanelMenuStyle));
}

QMenu* browser_view::newMenu(const QString& title, QWidget* parent)
{
    auto* menu = new QMenu(title, parent);
    applyMenuStyle(menu);
    return menu;
}

// The second parameter is ignored: the action belongs to the panel, not to a menu. That lets one
// action sit in several menus at once and survive QMenu::clear(), which deletes only actions the
// menu itself owns.
QAction* browser_view::newAction(const QString& text, QObject*)
{
    return new QAction(text, this);
}

// Compares the current, translated text including its ampersand, and the first match in the list's
// order wins. "&Rename" is in both the playlist and the file menu, so the playlist entry is found,
// until ShowFavPlaylistMenu renames that one to "&Edit" and the same search reaches the file
// entry. A submenu is matched by its title, as its parent menu lists it as an action. Menus not
// built yet are null and skipped; null is returned when nothing matches.
QAction* browser_view::findAction(const QString& text) const
{
    for (QMenu* menu : {m_searchMenu, m_playlistMgmtMenu, m_tracksMenu, m_analyzeMenu, m_fileMenu, m_addToPlaylistMenu,
             m_beatportMenu, m_tidalMenu, m_streamAnalyzeMenu, m_streamRemoveMenu, m_favoriteMenu, m_dbMenu,
             m_playlistMenu}) {
        if (!menu)
            continue;
        for (QAction* action : menu->actions())
            if (action->text() == text)
                return action;
    }
    return nullptr;
}

// --- Search options -------------------------------------------------------------------

QMenu* browser_view::BuildSearchOptionsMenu()
{
    // The titles are only marked for translation here and translated by tr() in the loop. Loading
    // and saving pair the entries with searchByKeys by position, so a title added or moved here
    // needs the same change there. Fewer titles than SEARCH_KEY_COUNT would leave null pointers at
    // the end of the array.
    static const char* const kTitles[SEARCH_KEY_COUNT] = {QT_TR_NOOP("&Title"), QT_TR_NOOP("&Artist"),
        QT_TR_NOOP("&File Name"), QT_TR_NOOP("&Album"), QT_TR_NOOP("&Genre"), QT_TR_NOOP("&Year"), QT_TR_NOOP("&BPM"),
        QT_TR_NOOP("&Comment"), QT_TR_NOOP("&Album Artist"), QT_TR_NOOP("&Track Number"), QT_TR_NOOP("&Key")};
    m_searchMenu = new QMenu(this);
    m_searchGroup = new QActionGroup(m_searchMenu);
    for (const char* title : kTitles) {
        QAction* action = newAction(tr(title));
        action->setCheckable(true);
        // triggered is sent for a user's choice but not for setChecked(), so restoring the stored
        // options in LoadSearchOptions starts no search.
        connect(action, &QAction::triggered, this, [this] { SearchTrack(); });
        m_searchMenu->addAction(action);
        m_searchGroup->addAction(action);
    }
    m_globalSearchAction = newAction(tr("&All Songs"));
    m_globalSearchAction->setCheckable(true);
    m_searchMenu->addSeparator();
    m_searchMenu->addAction(m_globalSearchAction);
    // Set before the connection below is made: toggled is also sent for changes made by code, so
    // the other order could run the handler while the menu is still being built.
    m_globalSearchAction->setChecked(global_settings.browser.get().globalSearch);
    connect(m_globalSearchAction, &QAction::toggled, this, &browser_view::global_search_option_changed);
    // An action group is exclusive by default and would keep only one entry checked. This has to
    // come before LoadSearchOptions, which may check several fields at once.
    m_searchGroup->setExclusive(false);
    LoadSearchOptions();
    applyMenuStyle(m_searchMenu);
    return m_searchMenu;
}

// Only a stored "1" checks an entry; "0", an empty answer or anything else leaves it unchecked.
// The position k links each action to its key in searchByKeys.
void browser_view::LoadSearchOptions()
{
    const QList<QAction*> actions = searchActions();
    for (int k = 0; k < actions.size(); ++k)
        actions[k]->setChecked(
            TrackListView::GetSettingsKeyValue(QString::fromLatin1(searchByKeys[size_t(k)]), true) == QLatin1String("1"));
}

// Writes every field, the unchecked ones as "0", in the form LoadSearchOptions compares with.
void browser_view::SaveSearchOptions()
{
    const QList<QAction*> actions = searchActions();
    for (int k = 0; k < actions.size(); ++k)
        TrackListView::SetSettingsKeyValues(QString::fromLatin1(searchByKeys[size_t(k)]),
            actions[k]->isChecked() ? QStringLiteral("1") : QStringLiteral("0"));
}

// The flag lives in the global settings, so the entry is brought into line with it before each
// opening. If the two differ, setChecked() sends toggled and global_search_option_changed runs; if
// they agree, nothing is sent.
void browser_view::MenuSearchOptions()
{
    m_globalSearchAction->setChecked(global_settings.browser.get().globalSearch);
    SkinPrompt::instance().execMenu(*m_searchMenu, QCursor::pos());
}

// --- Playlist management --------------------------------------------------------------

void browser_view::BuildMenuPlaylistMgmt()
{
    m_playlistMgmtMenu = new QMenu(this);
    // The slot is taken by reference, so the member is filled before the action is connected and
    // added. With tip set to false no tooltip is set and Qt falls back to one derived from the
    // action's text.
    auto add = [this](QAction*& slot, const QString& text, auto handler, bool tip = true) {
        slot = newAction(text);
        if (tip)
            slot->setToolTip(withoutAmpersand(text));
        connect(slot, &QAction::triggered, this, handler);
        m_playlistMgmtMenu->addAction(slot);
    };
    add(m_addFavoriteAction, tr("Add to favorites"), &browser_view::AddFavoriteFolder, false);
    m_playlistMgmtMenu->addSeparator();
    add(m_startAutomixAction, tr("&Start Automix"), &browser_view::StartAutomix);
    m_startAutomixAction->setToolTip(tr("Start automix"));
    add(m_continueAutomixAction, tr("Continue Automix"), &browser_view::ContinueAutomix);
    m_continueAutomixAction->setVisible(false);
    m_playlistMgmtMenu->addSeparator();
    add(m_renamePlaylistAction, tr("&Rename"), &browser_view::RenamePlaylist);
    add(m_clearPlaylistAction, tr("&Clear"), &browser_view::clearPlaylist);
    add(m_deletePlaylistAction, tr("&Delete"), &browser_view::DeletePlaylist);
    add(m_exportPlaylistAction, tr("&Export"), &browser_view::ExportPlaylist);
    add(m_reloadAllTagsAction, tr("&Reload All Tags"), &browser_view::ReloadPlaylistTags);
    m_playlistMgmtMenu->addSeparator();
    add(m_shuffleAction, tr("&Shuffle"), &browser_view::shufflePlaylist);
    add(m_repeatAction, tr("Repeat"), &browser_view::RepeatPlaylist);
    // Has to be checkable before the load at the end of this method sets its state. On a click Qt
    // flips the mark before it sends triggered, so RepeatPlaylist already reads the new state.
    m_repeatAction->setCheckable(true);
    add(m_removeDuplicatesAction, tr("&Remove duplicates"), &browser_view::removeDupItem);
    applyMenuStyle(m_playlistMgmtMenu);
    LoadPlaylistMgmtMenuOptionsFromDB();
}

// setChecked() does not send triggered, so RepeatPlaylist does not run from here. The database
// object is therefore given the value directly, and no view update is sent. Needs m_repeatAction,
// so the menu has to be built first.
void browser_view::LoadPlaylistMgmtMenuOptionsFromDB()
{
    const bool repeat = TrackListView::GetSettingsKeyValue(QStringLiteral("REPEAT"), true) == QLatin1String("1");
    m_repeatAction->setChecked(repeat);
    FPlaylistDatabase::getInstance()->SetAutomixRepeat(repeat);
}

// RepeatPlaylist changes the database object and notifies the views but stores no setting; the
// check mark reaches the settings when this runs.
void browser_view::SavePlaylistMgmtMenuOptions()
{
    TrackListView::SetSettingsKeyValues(
        QStringLiteral("REPEAT"), m_repeatAction->isChecked() ? QStringLiteral("1") : QStringLiteral("0"));
}



void browser_view::RepeatPlaylist()
{
    const bool on = m_repeatAction->isChecked();
    FPlaylistDatabase::getInstance()->SetAutomixRepeat(on);
    // The message carries the new state in valid and this panel's id in text, so a receiver can
    // tell which panel it came from.
    control_value value(CONTROL_AUTO);
    value.valid = on;
    value.text = m_panelId;
    emitAction(UIActionEnum::browser_updateview, m_channel, value);
}

// The table drops its rows first and the database is asked to update the current playlist
// afterwards, so that the update follows the change. clearPlaylist keeps the same order.
void browser_view::removeDupItem()
{
    m_table->RemoveDuplicateItems();
    FPlaylistDatabase::getInstance()->UpdateCurrentPlaylist();
}

void browser_view::clearPlaylist()
{
    m_table->clearPlaylist();
    FPlaylistDatabase::getInstance()->UpdateCurrentPlaylist();
}

void browser_view::shufflePlaylist()
{
    m_table->shuffle();
}

void browser_view::ExportPlaylist()
{
    m_tree->ExportPlaylist(QModelIndex());
}




// The table removes the selection whatever the tree shows, but the current playlist is updated
// only when the tree stands on a playlist. In CAT_FOLDER_SET, where prepareTrackMenu also enables
// this entry, the update is left out.
void browser_view::RemoveSong()
{
    m_table->RemoveItem();
    const int category = treeCategory();
    if (category == CAT_PLAYLIST || category == CAT_SMART_PLAYLIST)
        FPlaylistDatabase::getInstance()->UpdateCurrentPlaylist();
}



// The playlist rename, delete and export commands belong to the tree, which asks its own
// questions about its selected playlist.
void browser_view::RenamePlaylist()
{
    m_tree->RenamePlaylist(QModelIndex());
}

void browser_view::DeletePlaylist()
{
    m_tree->DeletePlaylist(QModelIndex());
}

// --- Track menus ----------------------------------------------------------------------

void browser_view::BuildTracksMenu()
{
    auto action = [this](const QString& text, auto handler) {
        QAction* entry = newAction(text);
        connect(entry, &QAction::triggered, this, handler);
        return entry;
    };
    // The set of kinds is captured by value, so each entry keeps its own after this method has
    // returned. The entries differ only in that set and all end in ReAnalyzeBPM.
    auto analysis = [this](const QString& text, QSet<AnalyzeType> kinds) {
        QAction* entry = newAction(text);
        connect(entry, &QAction::triggered, this, [this, kinds] { ReAnalyzeBPM(kinds); });
        return entry;
    };

    m_addToLastPlaylistAction = action(tr("Add to Last Playlist"), &browser_view::AddToLastPlaylist);
    // This one submenu is inserted into the track, Beatport and TIDAL menus, so refilling it
    // changes all three, and it has to be filled for the right service before a menu opens. The
    // connection is to the menu's own triggered signal, which also covers entries added later;
    // they need only a text and data.
    m_addToPlaylistMenu = newMenu(tr("Add to Playlist"), this);
    connect(m_addToPlaylistMenu, &QMenu::triggered, this, &browser_view::AddToPlaylist);
    m_preListenAction = action(tr("&Pre-listen Track"), &browser_view::PreListenTrack);
    m_relocateAction = action(tr("&Relocate"), &browser_view::RelocateTrack);
    m_reloadTagsAction = action(tr("&Reload Tags"), &browser_view::ReloadTags);
    m_smartMixAction = action(tr("&Smart Mix"), &browser_view::SmartMix);
    // MixSong is overloaded, so its address alone would be ambiguous; qOverload<>() picks the
    // version without arguments. AutoCueTrack below needs the same.
    m_mixNowAction = action(tr("&Mix now"), qOverload<>(&browser_view::MixSong));
    m_removeFromPlaylistAction = action(tr("&Remove From Playlist"), &browser_view::RemoveSong);
    m_resetPlayedAction = action(tr("Reset Played Status"), &browser_view::ResetPlayedStatus);

    m_analyzeMenu = newMenu(tr("Analyze"), this);
    m_analyzeMenu->addAction(analysis(tr("&All"), allAnalysisKinds()));
    m_analyzeMenu->addAction(analysis(tr("&BPM"), {ANALYZE_BEATS}));
    // The manual tempo editor sits with the tempo analysis.
    m_manualEditAction = action(tr("&Manual Edit"), &browser_view::ManualEditBPM);
    m_analyzeMenu->addAction(m_manualEditAction);
    m_analyzeMenu->addAction(analysis(tr("Auto &Gain"), {ANALYZE_LOUDNESS}));
    m_analyzeMenu->addAction(analysis(tr("&Key"), {ANALYZE_KEY}));
    m_analyzeMenu->addAction(analysis(tr("&Energy"), {ANALYZE_DANCEABILITY}));
    m_analyzeMenu->addAction(action(tr("AutoHot&Cue"), qOverload<>(&browser_view::AutoCueTrack)));
    m_analyzeMenu->addAction(analysis(tr("Clear &Data"), {ANALYZE_CLEAR}));
    // A single entry for streaming tracks, kept apart from the Analyze submenu and shared by the
    // Beatport, TIDAL and streaming menus. A change to its text or visibility shows in all of
    // them.
    m_streamAnalyzeAction = analysis(tr("Analyze"), allAnalysisKinds());

    m_fileMenu = newMenu(tr("File Operations"), this);
    m_renameFileAction = action(tr("&Rename"), &browser_view::RenameFile);
    m_removeFileAction = action(tr("&Remove"), &browser_view::RemoveFile);
    m_deleteFileAction = action(tr("&Delete from disk"), &browser_view::DeleteFromDisk);
    m_copyToAction = action(tr("&Copy to"), &browser_view::CopyToFile);
    m_moveToAction = action(tr("&Move to"), &browser_view::MoveToFile);
    m_revealAction = action(tr("&Reveal in Finder"), &browser_view::OpenInExplorer);
    m_fileMenu->addActions({m_renameFileAction, m_removeFileAction, m_deleteFileAction, m_copyToAction, m_moveToAction,
        m_revealAction});

    m_tracksMenu = newMenu(QString(), this);
    m_tracksMenu->addAction(m_addToLastPlaylistAction);
    m_tracksMenu->addMenu(m_addToPlaylistMenu);
    m_tracksMenu->addSeparator();
    m_tracksMenu->addAction(m_preListenAction);
    m_tracksMenu->addAction(m_relocateAction);
    m_tracksMenu->addMenu(m_analyzeMenu);
    m_tracksMenu->addAction(m_reloadTagsAction);
    m_tracksMenu->addMenu(m_fileMenu);
    m_tracksMenu->addSeparator();
    m_tracksMenu->addActions({m_smartMixAction, m_mixNowAction, m_removeFromPlaylistAction, m_resetPlayedAction});

    m_beatportMenu = newMenu(tr("Beatport"), this);
    m_beatportOfflineAction = action(tr("Add to offline tracks"), &browser_view::AddRemoveToBeatportOffline);
    m_beatportCartAction = action(tr("Add to cart"), &browser_view::AddRemoveToBeatportCart);
    m_beatportRemoveAction = action(tr("&Remove From Playlist"), &browser_view::RemoveFromBeatportPlaylist);
    m_beatportMenu->addActions({m_beatportOfflineAction, m_beatportCartAction});
    m_beatportMenu->addMenu(m_addToPlaylistMenu);
    m_beatportMenu->addActions({m_beatportRemoveAction, m_streamAnalyzeAction});

    m_tidalMenu = newMenu(tr("TIDAL"), this);
    m_tidalMenu->addAction(m_addToLastPlaylistAction);
    m_tidalMenu->addMenu(m_addToPlaylistMenu);
    // The loop variable is a reference to the member array's element, so the assignment fills the
    // member. The lambda copies the pointer as it is at that moment, so the action has to be
    // created before the connection is made. The entries start without a text.
    for (QAction*& favorite : m_tidalFavoriteActions) {
        favorite = newAction(QString());
        connect(favorite, &QAction::triggered, this, [this, favorite] { addFavorite(favorite); });
        m_tidalMenu->addAction(favorite);
    }
    // Kept as a member because TidalOfflineEntry compares the entry's text with it to decide
    // between downloading and removing. Setting a different adding text elsewhere would turn a
    // download into a removal.
    m_tidalOfflineText = tr("Add to Offline");
    m_tidalOfflineAction = action(m_tidalOfflineText, &browser_view::TidalOfflineEntry);
    m_tidalPlaylistAction = action(QString(), &browser_view::RemoveFromTidalPlaylist);
    m_tidalMenu->addActions({m_tidalOfflineAction, m_tidalPlaylistAction, m_streamAnalyzeAction});
    m_tidalMenu->addSeparator();
    m_tidalMenu->addAction(m_removeFileAction);

    m_streamAnalyzeMenu = newMenu(QString(), this);
    m_streamAnalyzeMenu->addAction(m_streamAnalyzeAction);
    m_streamRemoveMenu = newMenu(QString(), this);
    m_streamRemoveMenu->addAction(m_removeFileAction);
}

// selectedRows(0) gives one index per selected row instead of one per cell, so each track is
// updated once. The assistant is refreshed a single time after the loop.
void browser_view::ResetPlayedStatus()
{
    auto* db = FPlaylistDatabase::getInstance();
    for (const QModelIndex& index : m_table->selectionModel()->selectedRows(0))
        db->UpdatePlayedTrack(index.data(kPathRole).toString(), false);
    refreshAssistantIfShown(false);
}

// Sends the service pairs of track id and table row: a track with id 123 selected in row 4 becomes
// (123, 4). A path may yield no id or several, and each id gets its own pair with the same row.
void browser_view::RemoveFromBeatportPlaylist()
{
    // Only a playlist of the user's store account takes removals.
    const std::shared_ptr<BeatportService> beatport = LibraryServices::beatportService();
    if (treeCategory() != CAT_BEATPORT_PLAYLIST || !beatport)
        return;
    const QString playlist = m_tree->GetCurrentInfo(CAT_BEATPORT_PLAYLIST);
    // The service takes int ids while the lookup gives 64-bit ones. An id above the int range,
    // 2147483647 where int has 32 bits, is left out, since narrowing it could name a different
    // track.
    QList<QPair<int, int>> tracksAndRows;
    for (const QModelIndex& index : m_table->GetSelectedIndexes())
        for (qint64 id : beatportTrackIds({index.data(kPathRole).toString()}))
            if (id <= std::numeric_limits<int>::max())
                tracksAndRows.append({int(id), index.row()});
    beatport->removeTracksfromMyPlaylistID(playlist, tracksAndRows);
}

int browser_view::removeTidalOfflineCopies(const QStringList& paths)
{
    // Anchored at both ends with a digits-only capture, so the file name built from it can hold no
    // slash or dots that would lead out of the folder. It is static so that the pattern is set up
    // only once.
    static const QRegularExpression kOfflinePath(QStringLiteral("^TIDAL://tracks/([0-9]+)$"));
    const QString folder = get_user_directory() + QStringLiteral("/Offline");
    // canonicalFilePath() resolves links and gives an empty string when the folder does not exist.
    // In that case there are no copies to delete, and the check in the loop would have nothing
    // real to compare with.
    const QString canonicalFolder = QFileInfo(folder).canonicalFilePath();
    if (canonicalFolder.isEmpty())
        return 0;
    int removed = 0;
    for (const QString& path : paths) {
        const QRegularExpressionMatch match = kOfflinePath.match(path);
        if (!match.hasMatch())
            continue;
        // The file's directory is resolved in the same way as the folder, so an Offline folder
        // reached through a link still compares equal.
        const QFileInfo copy(folder + QLatin1Char('/') + match.captured(1));
        if (!copy.exists() || QFileInfo(copy.absolutePath()).canonicalFilePath() != canonicalFolder)
            continue;
        if (QFile::remove(copy.absoluteFilePath()))
            ++removed;
    }
    return removed;
}

// One entry with two jobs, told apart by its text, which prepareTrackMenu sets before the menu
// opens. While it shows the adding text the selection is downloaded and the method returns; with
// any other text the copies are removed and the table is refreshed. Without a service a download
// request does nothing, while a removal falls back to deleting the files directly.
void browser_view::TidalOfflineEntry()
{
    const QStringList paths = selectedPaths();
    if (m_tidalOfflineAction->text() == m_tidalOfflineText) {
        if (const std::shared_ptr<TidalService> tidal = LibraryServices::tidalService())
            tidal->download(paths);
        return;
    }
    // The client also drops a copy still being fetched or written, which would come back.
    if (const std::shared_ptr<TidalService> tidal = LibraryServices::tidalService())
        tidal->removeOfflineCopies(paths);
    else
        removeTidalOfflineCopies(paths);
    m_table->UpdateView(QString(), CATEGORY(176), QVariant());
}

void browser_view::addPlaylistsToTracksContextMenu(StreamingServices service)
{
    // prepareTrackMenu hides the submenu for a Beatport playlist, and as it is shared it would
    // stay hidden in the next menu as well. This comes before the early return so that it is
    // undone for every service. The menu's action is used because making the QMenu itself visible
    // would pop it up.
    m_addToPlaylistMenu->menuAction()->setVisible(true);
    if (service != STREAMING_LOCAL && service != STREAMING_BEATPORT && service != STREAMING_TIDAL)
        return;
    auto* db = FPlaylistDatabase::getInstance();
    if (service == STREAMING_LOCAL) {
        const InternalPlaylistPtr last = db->GetLastStandardPlaylist();
        m_addToLastPlaylistAction->setEnabled(!last.isNull());
        m_addToLastPlaylistAction->setText(
            last ? tr("Add to Last Playlist") + QStringLiteral(", ") + last->getName() : tr("Add to Last Playlist"));
        m_addToLastPlaylistAction->setData(QStringLiteral("#"));
    } else if (service == STREAMING_TIDAL) {
        const std::shared_ptr<TidalService> tidal = LibraryServices::tidalService();
        // value(0) gives an empty string for an empty list, so a missing service and a missing
        // last playlist both end in a disabled entry without a name.
        const QString label = tidal ? tidal->getLastPlaylist().value(0) : QString();
        m_addToLastPlaylistAction->setEnabled(!label.isEmpty());
        m_addToLastPlaylistAction->setText(
            label.isEmpty() ? tr("Add to Last Playlist") : tr("Add to Last Playlist") + QStringLiteral(", ") + label);
        m_addToLastPlaylistAction->setData(QStringLiteral("TIDAL://"));
    } else {
        m_addToLastPlaylistAction->setEnabled(false);
        m_addToLastPlaylistAction->setText(tr("Add to Last Playlist"));
    }
    // Deletes the entries added by the previous call, as addAction(text) makes actions owned by
    // the menu. No pointer to one of them may be kept beyond the next refill.
    m_addToPlaylistMenu->clear();
    QAction* fresh = m_addToPlaylistMenu->addAction(tr("New Playlist"));
    fresh->setData(service == STREAMING_LOCAL ? QStringLiteral("#")
                                              : (service == STREAMING_BEATPORT ? QStringLiteral("BEATPORT://")
                                                                               : QStringLiteral("TIDAL://")));
    m_addToPlaylistMenu->addSeparator();
    if (service == STREAMING_BEATPORT) {
        if (const std::shared_ptr<BeatportService> beatport = LibraryServices::beatportService()) {
            const BPPlaylistList mine = beatport->updateMyPlaylists();
            if (mine.kind == BPPlaylistList::kMyPlaylists)
                for (const auto& [name, id] : mine.items)
                    if (id >= 0) // an answer without an id names no playlist to add to
                        m_addToPlaylistMenu->addAction(name)->setData(QStringLiteral("BEATPORT://%1").arg(id));
        }
        // Returns here so that the local playlists listed at the end are not mixed in with those
        // of the service.
        return;
    }
    if (service == STREAMING_TIDAL) {
        // The slot tells the service's playlists apart by their texts.
        if (const std::shared_ptr<TidalService> tidal = LibraryServices::tidalService())
            for (const QString& name : tidal->getAllPlaylists())
                m_addToPlaylistMenu->addAction(name)->setData(QStringLiteral("TIDAL://"));
        return;
    }
    for (const QString& fullPath : db->getPlaylistsFullPaths(PLAYLIST_TYPE_PLAYLIST)) {
        // The label leaves out the first two characters of the full path, while the data keeps the
        // whole path, because that is what identifies the playlist.
        QAction* entry = m_addToPlaylistMenu->addAction(fullPath.mid(2));
        entry->setData(fullPath);
    }
}

// Picks the menu for the selection and brings its entries up to date; null means that no menu
// opens, as for an empty selection or a Rekordbox or Serato table. The actions live as long as the
// panel and keep their state from one opening to the next, so whatever one branch changes has to
// be set again here or restored in MenuTracklist.
QMenu* browser_view::prepareTrackMenu(int category)
{
    if (m_table->rekordbox() || m_table->seratocrate())
        return nullptr;
    const QModelIndexList selected = m_table->GetSelectedIndexes();
    if (selected.isEmpty())
        return nullptr;

    // Relies on the order of the category enum: the Beatport categories have to lie together
    // between these two values, or the menu for other tracks is used.
    if (category >= CAT_BEATPORT && category <= CAT_BEATPORT_SEARCH) {
        bool offline = category == CAT_BEATPORT_OFFLINE;
        // Outside the offline category the first track decides the offline entry. States 3 then 0
        // give "Remove from Offline Library", because offline is set and the loop goes on; 0 then
        // 3 stop at the first track and give "Add". A first track with state 8 disables the entry
        // and ends the loop. The cart entry follows the last track visited, which in the offline
        // category is the last one selected.
        for (const QModelIndex& index : selected) {
            // Undoes the disabling that a track in the cart may have left from an earlier opening.
            m_beatportOfflineAction->setEnabled(true);
            const TrackPtr track = index.data(kTrackRole).value<TrackPtr>();
            // A row without a track counts as state 0 and so gets the adding wording.
            const int status = track ? track->getTag(Column(kTrackIconColumn)).toInt() : 0;
            if (status == kTrackInCart) {
                m_beatportCartAction->setText(tr("Remove from cart"));
                m_beatportCartAction->setData(-1);
                if (!offline) {
                    m_beatportOfflineAction->setEnabled(false);
                    break;
                }
                continue;
            }
            m_beatportCartAction->setText(tr("Add to cart"));
            m_beatportCartAction->setData(1);
            if (offline)
                continue;
            if (status == kTrackOffline) {
                offline = true;
                continue;
            }
            break;
        }
        m_beatportOfflineAction->setText(offline ? tr("Remove from Offline Library") : tr("Add to Offline Library"));
        // The data gives the direction, 1 for adding and -1 for removing, and is set together with
        // the text so that the two agree. The cart entry uses the same signs.
        m_beatportOfflineAction->setData(offline ? -1 : 1);
        const bool playlist = category == CAT_BEATPORT_PLAYLIST;
        m_beatportRemoveAction->setVisible(playlist);
        if (playlist)
            m_addToPlaylistMenu->menuAction()->setVisible(false);
        else
            addPlaylistsToTracksContextMenu(STREAMING_BEATPORT);
        return m_beatportMenu;
    }

    m_removeFromPlaylistAction->setEnabled(false);
    m_mixNowAction->setEnabled(!isOnSampler());
    // Removal from a playlist is offered only in the panel of channel 0. There it is enabled for a
    // folder set and for playlists, except a smart playlist with live refresh. If the tree's path
    // finds no playlist record, the entry stays enabled.
    if (m_channel != 0) {
        m_removeFromPlaylistAction->setVisible(false);
    } else {
        bool enable = category == CAT_FOLDER_SET;
        if (category == CAT_PLAYLIST || category == CAT_SMART_PLAYLIST) {
            const InternalPlaylistPtr playlist
                = FPlaylistDatabase::getInstance()->getPlaylistByFullPath(m_tree->currentPath());
            enable = !(playlist && playlist->getType() == PLAYLIST_TYPE_SMART && playlist->getLiveRefresh());
        }
        m_removeFromPlaylistAction->setVisible(true);
        m_removeFromPlaylistAction->setEnabled(enable);
    }
    m_deleteFileAction->setVisible(category != CAT_DEMO_SONGS && category != CAT_DEMO_PACKS);

    // The kind of the selection: local tracks never change it; the first streaming track
    // sets it; a track of another service mixes it.
    enum Kind { Local, Beatport, SoundCloud, Tidal, Mixed } kind = Local;
    // One match in the selection is enough for either flag: a single played track enables the
    // reset, and a single "djs" file turns off copying and moving for the whole selection.
    bool played = false;
    bool pack = false;
    for (const QModelIndex& index : selected) {
        const TrackPtr track = index.data(kTrackRole).value<TrackPtr>();
        if (!track)
            continue;
        const QString path = track->getTag(ColAbsolutePath);
        Kind rowKind = Local;
        if (path.startsWith(QLatin1String("BEATPORT://")))
            rowKind = Beatport;
        else if (path.startsWith(QLatin1String("SOUNDCLOUD://")))
            rowKind = SoundCloud;
        else if (path.startsWith(QLatin1String("TIDAL://")))
            rowKind = Tidal;
        else if (track->getTag(ColFileType).toLower() == QLatin1String("djs"))
            pack = true;
        played = played || track->getWasPlayed();
        if (rowKind == Local)
            continue;
        // Local, TIDAL, local, TIDAL ends as Tidal, while TIDAL followed by Beatport ends as
        // Mixed. No row has the kind Mixed, so once it is reached every later streaming track
        // keeps it.
        if (kind == Local)
            kind = rowKind;
        else if (kind != rowKind)
            kind = Mixed;
    }
    // Removal of streaming tracks is offered only in the genre, artist and all-songs views. In the
    // others the Beatport and SoundCloud menu holds just the analysis, and the TIDAL menu hides
    // its remove entry.
    const bool removable = category == CAT_GENRE || category == CAT_ALL_SONGS || category == CAT_ARTIST;
    switch (kind) {
    case Mixed:
        return nullptr;
    case Beatport:
    case SoundCloud:
        m_streamAnalyzeAction->setVisible(true);
        if (!removable)
            return m_streamAnalyzeMenu;
        // One menu with both entries where a removal is offered.
        m_streamRemoveMenu->clear();
        // Both actions belong to the panel, so the clear() above only takes them out of the menu.
        // Without it the remove entry put there by BuildTracksMenu would stay in front of the
        // analysis.
        m_streamRemoveMenu->addActions({m_streamAnalyzeAction, m_removeFileAction});
        return m_streamRemoveMenu;
    case Tidal: {
        m_streamAnalyzeAction->setVisible(true);
        // Without a signed-in account a TIDAL selection gets no menu at all, not even the
        // analysis.
        if (!isTidalSignedIn())
            return nullptr;
        addPlaylistsToTracksContextMenu(STREAMING_TIDAL);
        checkFavorites();
        m_tidalPlaylistAction->setVisible(!m_lastTidalPath.isEmpty());
        if (!m_lastTidalPath.isEmpty())
            m_tidalPlaylistAction->setText(tr("Remove from Playlist") + QStringLiteral(", ") + m_lastTidalPath);
        // Shown again once the menu closes (MenuTracklist): the entry is shared.
        m_removeFileAction->setVisible(removable);
        const QString offline = category == CAT_TIDAL_OFFLINE ? tr("Remove from Offline") : m_tidalOfflineText;
        if (m_tidalOfflineAction->text() != offline)
            m_tidalOfflineAction->setText(offline);
        return m_tidalMenu;
    }
    case Local:
        m_resetPlayedAction->setEnabled(played);
        m_copyToAction->setEnabled(!pack);
        m_moveToAction->setEnabled(!pack);
        addPlaylistsToTracksContextMenu(STREAMING_LOCAL);
        return m_tracksMenu;
    }
    return nullptr;
}

// The position handed in is ignored; the menu opens at the mouse pointer.
void browser_view::MenuTracklist(const QPoint&)
{
    QMenu* menu = prepareTrackMenu(treeCategory());
    if (menu)
        SkinPrompt::instance().execMenu(*menu, QCursor::pos());
    // Runs after execMenu has returned, and also when there was no menu. Without it, a TIDAL menu
    // that hid the entry would leave it missing from the File Operations submenu of local tracks.
    m_removeFileAction->setVisible(true);
}

// --- Favourite, database and playlist-folder menus ------------------------------------

void browser_view::BuildFavoriteMenu()
{
    m_favoriteMenu = new QMenu(this);
    // The three actions are kept in members because ShowFavPlaylistMenu changes their text and
    // visibility before each opening.
    m_refreshFavAction = m_favoriteMenu->addAction(tr("Refresh Favorite Folder"), this, &browser_view::RefreshFavFolder);
    m_renameFavAction = m_favoriteMenu->addAction(tr("Rename Favorite Folder"), this, &browser_view::RenameFavFolder);
    m_deleteFavAction = m_favoriteMenu->addAction(tr("Delete Favorite Folder"), this, &browser_view::DeleteFavFolder);
    applyMenuStyle(m_favoriteMenu);
}

void browser_view::BuildDbManagementMenu()
{
    m_dbMenu = new QMenu;
    m_dbMenu->addAction(tr("Check Library"), this, &browser_view::checkLib);
    m_dbMenu->addAction(tr("Analyze"), this, &browser_view::analyze);
    m_dbMenu->addAction(tr("Import Folder"), this, &browser_view::import_folder);
    m_dbMenu->addAction(tr("Import Library"), this, &browser_view::import_lib);
    m_exportRbAction = m_dbMenu->addAction(tr("Export Rekordbox.xml"));
    m_dbMenu->addAction(tr("Reset Played Tracks"), this, &browser_view::ClearPlayedTracks);
    m_dbMenu->addAction(tr("Reload All Tags"), this, &browser_view::ReloadPlaylistTags);
    // The export belongs to the browser settings page, built after the panel: whether it is
    // there is asked each time the menu opens.
    auto updateExport = [action = m_exportRbAction] {
        const bool present = bool(ExplorerTreeView::rekordboxExport());
        action->setEnabled(present);
        action->setToolTip(present ? QString() : tr("Not available in this version"));
    };
    updateExport();
    // The action serves as the connection's context, so the connection ends with it and the lambda
    // cannot run on a deleted action. The lambda holds its own copy of the pointer, since the
    // local variable is gone by the time the menu opens.
    connect(m_dbMenu, &QMenu::aboutToShow, m_exportRbAction, updateExport);
    connect(m_exportRbAction, &QAction::triggered, this, [] {
        // Asked again at the click, so that an empty export is not called. The first pair of
        // brackets fetches the export and the second runs it.
        if (ExplorerTreeView::rekordboxExport())
            ExplorerTreeView::rekordboxExport()();
    });
    applyMenuStyle(m_dbMenu);
}

void browser_view::BuildPlaylistMenu()
{
    m_playlistMenu = new QMenu;
    // BuildMenuPlaylistMgmt has to run first, or these entries are missing. The same action
    // objects are added, separators included, so enabling or renaming one shows in both menus.
    // Rename and Delete are left out because the folder has its own versions of them below.
    if (m_playlistMgmtMenu)
        for (QAction* action : m_playlistMgmtMenu->actions())
            if (action != m_deletePlaylistAction && action != m_renamePlaylistAction)
                m_playlistMenu->addAction(action);
    m_playlistMenu->addSeparator();
    m_addPlaylistAction
        = m_playlistMenu->addAction(tr("Add Playlist"), this, &browser_view::ReceiveCreateInternalStandardPlaylist);
    m_addSmartPlaylistAction
        = m_playlistMenu->addAction(tr("Add Smart Playlist"), this, &browser_view::CreateInternalSmartPlaylist);
    // Offered only once the track tools registered their editor.
    m_addSmartPlaylistAction->setEnabled(bool(SmartPlaylistEditor::maker()));
    m_importPlaylistAction = m_playlistMenu->addAction(tr("Import Playlist"), this, &browser_view::ImportPlaylist);
    m_addFolderAction = m_playlistMenu->addAction(tr("Add Folder"), this, &browser_view::CreatePlaylistFolder);
    m_playlistMenu->addSeparator();
    m_renameFolderAction = m_playlistMenu->addAction(tr("Rename Folder"), this, &browser_view::RenamePlaylistFolder);
    m_deleteFolderAction = m_playlistMenu->addAction(tr("Delete Folder"), this, &browser_view::DeletePlaylistFolder);
    applyMenuStyle(m_playlistMenu);
}

void browser_view::ShowPlaylistMenu()
{
    // The root's menu offers only what applies to the playlist folder itself.
    const QList<QAction*> listOnly {m_addFavoriteAction, m_startAutomixAction, m_continueAutomixAction,
        m_clearPlaylistAction, m_exportPlaylistAction, m_reloadAllTagsAction, m_shuffleAction, m_repeatAction,
        m_removeDuplicatesAction};
    // Disabled only while the menu is open. The playlist management menu shares these actions, so
    // without the second loop they would stay greyed out there too.
    for (QAction* action : listOnly)
        action->setEnabled(false);
    SkinPrompt::instance().execMenu(*m_playlistMenu, QCursor::pos());
    for (QAction* action : listOnly)
        action->setEnabled(true);
}

// Opens no menu in spite of its name: it asks for a new playlist at "#", the value the local "New
// Playlist" entry also carries.
void browser_view::ReceiveShowPlaylistMenu()
{
    createPlaylist(QStringLiteral("#"), false);
}

// Switches the table's wheel off while the database menu is open. The state is read before the
// wheel is switched off and put back afterwards, so a wheel that was already off stays off.
void browser_view::ManageLibraries()
{
    const bool wheel = m_wheelEnabled;
    m_table->disableWheel();
    SkinPrompt::instance().execMenu(*m_dbMenu, QCursor::pos());
    if (wheel)
        m_table->enableWheel();
}

// Serves two cases. Within the favourites only the removing entry is shown; otherwise the first
// selected tree node decides which of three menus opens, and a node of any other category opens
// none. Text and visibility are set on every call, because the shared actions still carry what the
// previous call left.
void browser_view::ShowFavPlaylistMenu(bool inFavorites)
{
    m_refreshFavAction->setVisible(!inFavorites);
    m_renameFavAction->setVisible(!inFavorites);
    if (inFavorites) {
        m_deleteFavAction->setText(tr("Remove from favorites"));
        SkinPrompt::instance().execMenu(*m_favoriteMenu, QCursor::pos());
        return;
    }
    m_deleteFavAction->setText(tr("Delete Favorite Folder"));
    const QModelIndexList selected = m_tree->selectionModel() ? m_tree->selectionModel()->selectedIndexes() : QModelIndexList();
    if (selected.isEmpty())
        return;
    const QModelIndex node = selected.first();
    const int category = node.data(kNodeCategoryRole).toInt();
    if (category == CAT_PLAYLIST || category == CAT_PLAYLIST_FOLDER || category == CAT_SMART_PLAYLIST) {
        // A list node's full path is its node data; its path role is a file's and names no
        // record, which left the menu unshown.
        const InternalPlaylistPtr playlist
            = FPlaylistDatabase::getInstance()->getPlaylistByFullPath(m_tree->nodeData(node).toString());
        // Without a playlist record neither the folder nor the playlist menu opens.
        if (!playlist)
            return;
        if (category == CAT_PLAYLIST_FOLDER) {
            SkinPrompt::instance().execMenu(*m_playlistMenu, QCursor::pos());
            return;
        }
        // A smart playlist shows "Edit" where a standard one shows "Rename", but it is the same
        // action and both run RenamePlaylist. The text is set in both cases, since an earlier
        // opening may have left the other one.
        const bool smart = playlist->getType() == PLAYLIST_TYPE_SMART;
        m_renamePlaylistAction->setText(smart ? tr("&Edit") : tr("&Rename"));
        m_renamePlaylistAction->setToolTip(smart ? tr("Edit") : tr("Rename"));
        SkinPrompt::instance().execMenu(*m_playlistMgmtMenu, QCursor::pos());
        return;
    }
    if (category == CAT_FAVORITE_FOLDER)
        SkinPrompt::instance().execMenu(*m_favoriteMenu, QCursor::pos());
}

// The tree does the adding. The two calls after it only report usage and pass the word "add", not
// the folder. DeleteFavFolder works the same way.
void browser_view::AddFavoriteFolder()
{
    m_tree->AddFavoriteFolder(QModelIndex());
    trackUsageEvent(dj::TrackingEvents::favorite, 0, 0, QStringLiteral("add"), QString());
    reportUsageEvent(dj::TrackingEvents::favorite, QStringLiteral("add"));
}

void browser_view::DeleteFavFolder()
{
    m_tree->DeleteFavoriteFolder(QModelIndex());
    trackUsageEvent(dj::TrackingEvents::favorite, 0, 0, QStringLiteral("delete"), QString());
    reportUsageEvent(dj::TrackingEvents::favorite, QStringLiteral("delete"));
}

void browser_view::RenameFavFolder()
{
    m_tree->RenameFavoriteFolder(QModelIndex(), false);
}

void browser_view::RefreshFavFolder()
{
    // A view without a model has no selection model, so the pointer is tested before use and
    // counts as an empty selection.
    const QModelIndexList selected = m_tree->selectionModel() ? m_tree->selectionModel()->selectedIndexes() : QModelIndexList();
    if (selected.isEmpty())
        return;
    // The order matters: the table is first filled from the folder's path, then its columns are
    // set up, and last the rows are sorted by the indicators the model holds at that point.
    m_table->UpdateView(selected.first().data(kNodePathRole).toString(), CAT_FAVORITE_FOLDER, QVariant());
    m_table->showhideAllcolumns();
    m_table->sortByIndicators(m_table->model()->getCurrentSortedIndicators(), false);
}

// Removes nothing itself: it sends a browser_deleteitem action with this panel's id in text and
// the playlist flag in the value, and the receivers do the deletion.
void browser_view::deleteTreeItem(QModelIndex index, bool playlist)
{
    // The value names the node by its path, which every panel's own tree can look up; an
    // index would point into this panel's model only.
    control_value value(CONTROL_AUTO, 0, playlist);
    value.text = m_panelId;
    BrowserTreeItem* node = m_tree->browserModel()->nodeOf(index);
    // The node's private data is preferred; the path role is the fallback for an index the model
    // finds no node for.
    value.extra = node ? node->m_privateData.toString() : index.data(kNodePathRole).toString();
    emitAction(UIActionEnum::browser_deleteitem, m_channel, value);
}

} // namespace dj::view
