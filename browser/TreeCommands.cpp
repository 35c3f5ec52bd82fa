// The commands of the browser tree's rows: context menus, row buttons, favourite folders,
// playlist rename, delete and export, folder imports, the two themed boxes, and the
// rekordbox and Serato hooks.
#include "browser/ExplorerTreeView.h"

#include "browser/BrowserPrompts.h"
#include "core/ConstantsTables.h"
#include "core/FileUtils.h"
#include "core/global_settings.h"
#include "core/settings_manager.h"
#include "dbase/FPlaylistDatabase.h"
#include "dbase/LibraryServices.h"
#include "dbase/models/BrowserModel.h"
#include "dbase/models/BrowserTreeItem.h"
#include "platform/system/VolumeProvider.h"
#include "tools/names/ExportFormatPopup.h"

#include <QCursor>
#include <QDir>
#include <QFileInfo>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QThread>

namespace dj::view {

using namespace dj::dbase;

namespace {

// A free function has no tr() of its own, so the class name is spelled out as the translation
// context. Text with no entry there comes back unchanged.
QString trCommand(const char* text)
{
    return QCoreApplication::translate("dj::view::ExplorerTreeView", text);
}

// Adjacent literals are joined, so the disabled colour split over two lines reads as
// color:#a9a9a9. The colours are the dark theme's; makeMenu converts the sheet for the light one.
const char* const kTreeMenuStyle = "QMenu {background:#191919;color:#ffffff;}QMenu::item{background:#191919;color:#ffffff;}"
                               "QMenu::item:selected{background:#2b2b2b;}QMenu::item:disabled{background:#191919;color:#"
                               "a9a9a9;}";
const char* const kTreeWarningStyle = "QMessageBox{ font-weight=bold;border-width: 4px;background:#000000;}QAbstractButton{"
                                  "font-weight: bold;text-align: center;color:#E6E6E6}";

// Gate for renaming and deleting. Folders fail it, which is why ExportPlaylist, which takes
// folders too, spells out its own test.
bool isPlaylistOrSmart(int category)
{
    return category == CAT_PLAYLIST || category == CAT_SMART_PLAYLIST;
}

} // namespace

// Points the shared prompts at the real modal dialogs. The callers test each hook before use and
// treat an empty one like a cancelled question.
void ExplorerTreeView::resetPrompts()
{
    Prompts& p = prompts();
    // For custom buttons the number exec() returns is opaque, so the hook hands back the clicked
    // button and the caller compares pointers. That pointer is good only while the box lives.
    p.runBox = [](QMessageBox& box) {
        box.exec();
        return box.clickedButton();
    };
    p.runMenu = [](QMenu& menu, const QPoint& at) { return menu.exec(at); };
    p.askNewName = execNewNameDialog;
    p.askRename = execRenameDialog;
}

// An empty result stands for both a cancelled question and an unset hook. Callers test the trimmed
// name, so one made of spaces also sends nothing to the service.
QString ExplorerTreeView::askStreamingName()
{
    return prompts().askNewName ? prompts().askNewName(nullptr, ExportFormatStreamingPlaylist, QString()) : QString();
}

// The callers hold the menu in a unique_ptr, so it must not delete itself on closing: that would
// free it twice.
QMenu* ExplorerTreeView::makeMenu()
{
    auto* menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose, false);
    menu->setStyleSheet(dj::app_settings::instance().convertStyleSheetIfLightTheme(QString::fromLatin1(kTreeMenuStyle)));
    return menu;
}

// Blocks until the menu closes. The callers ignore the returned action, because the commands run
// through their triggered connections, so the menu and what its handlers capture must last until
// this returns.
QAction* ExplorerTreeView::runMenu(QMenu& menu)
{
    return prompts().runMenu ? prompts().runMenu(menu, QCursor::pos()) : nullptr;
}

// The same playlist can be listed under Playlists and under Favorites, and its own category does
// not tell which. Only the direct parent is looked at, so a playlist inside a favourite playlist
// folder gives false.
bool ExplorerTreeView::isFavouriteChild(const QModelIndex& index) const
{
    const int category = index.data(kNodeCategoryRole).toInt();
    return (category == CAT_PLAYLIST || category == CAT_PLAYLIST_FOLDER || category == CAT_SMART_PLAYLIST)
        && index.parent().data(kNodeCategoryRole).toInt() == CAT_FAVORITES;
}

// "#/House/Deep" gives "#/House", and "#/House" gives "#", the root of the playlists. A path
// without a slash comes back whole, so the root is its own parent.
QString ExplorerTreeView::parentPathOf(const QString& fullPath)
{
    const qsizetype slash = fullPath.lastIndexOf(u'/');
    return slash < 0 ? fullPath : fullPath.left(slash);
}

void ExplorerTreeView::treeContextMenu(const QPoint& point)
{
    const QModelIndex index = indexAt(point);
    if (!index.isValid())
        return;
    // The menu is the row's under the pointer: a right press on another row chooses it first,
    // as a left click does, so that the commands (which act on the current and selected row
    // and on the list the table shows) act on what the person pointed at.
    if (index != currentIndex() || !selectionModel()->isSelected(index))
        SelectIndex(index, true);
    const int category = index.data(kNodeCategoryRole).toInt();
    switch (category) {
    case CAT_FOLDER:
    case CAT_COMPUTER:
    case CAT_DESKTOP:
    case CAT_REMOVABLE_VOLUME: {
        // The braces of this case keep the menu local to it; without them the later labels would
        // jump past its initialisation. The menu is freed on leaving the block.
        std::unique_ptr<QMenu> menu(makeMenu());
        // Computer, desktop and volume rows skip this part and get just the two import commands
        // below.
        if (category == CAT_FOLDER) {
            connect(menu->addAction(trCommand("Add to Favorites")), &QAction::triggered, this,
                &ExplorerTreeView::addToFavorites);
            menu->addSeparator();
            connect(menu->addAction(trCommand("Add to Playlists")), &QAction::triggered, this,
                &ExplorerTreeView::receiveAddFolderToPlaylists);
            // Both calls read the path from the current row when the command fires, which is the
            // row chosen at the top of this method.
            connect(menu->addAction(trCommand("Add to Playlists and Analyze")), &QAction::triggered, this, [this] {
                receiveAddFolderToPlaylists();
                AnalyzeFolder();
            });
        }
        connect(menu->addAction(trCommand("Import to Song Library")), &QAction::triggered, this,
            &ExplorerTreeView::importFiles);
        // Needs no separate import step: AnalyzeFolder makes the same database call as
        // importFiles, with the flag false instead of true.
        connect(menu->addAction(trCommand("Import to Library and Analyze")), &QAction::triggered, this,
            &ExplorerTreeView::AnalyzeFolder);
        runMenu(*menu);
        break;
    }
    case CAT_PLAYLIST:
    case CAT_FAVORITE_FOLDER:
    case CAT_PLAYLIST_FOLDER:
    case CAT_SMART_PLAYLIST: {
        // For a CAT_FAVORITE_FOLDER row this is false even though it is a favourite, as
        // isFavouriteChild does not count that category.
        const bool favourite = isFavouriteChild(index);
        if (category == CAT_PLAYLIST_FOLDER)
            emit CreatePlaylist(nodeData(index).toString(), favourite);
        else
            emit ShowPlaylistMenu(favourite);
        break;
    }
    case CAT_BEATPORT_PLAYLIST:
        beatportPlaylistMenu();
        break;
    case CAT_TIDAL_PLAYLIST:
    case CAT_TIDAL_GENRE_PLAYLIST:
    case CAT_TIDAL_MOOD_PLAYLIST:
    case CAT_TIDAL_FAVORITE_PLAYLIST:
        createFavoritesMenu(15);
        break;
    case CAT_TIDAL_ALBUM:
    case CAT_TIDAL_GENRE_ALBUM:
    case CAT_TIDAL_RISING_ALBUM:
    case CAT_TIDAL_COLLECTION_ALBUM:
        createFavoritesMenu(16);
        break;
    case CAT_TIDAL_MY_PLAYLISTS:
        createFavoritesMenu(19);
        break;
    case CAT_TIDAL_MY_PLAYLIST:
        createFavoritesMenu(14);
        break;
    case CAT_TIDAL_ARTIST:
        createFavoritesMenu(17);
        break;
    case CAT_REKORDBOX_PLAYLIST:
    case CAT_SERATO_CRATE: {
        std::unique_ptr<QMenu> menu(makeMenu());
        QAction* import = menu->addAction(trCommand("Import"));
        import->setData(index.data(kNodeFileNameRole));
        // The menu runs its own event loop, in which the model may change. A persistent index
        // follows its row and turns invalid if the row goes, where a plain one could be left
        // pointing at freed data.
        const QPersistentModelIndex target(index);
        connect(import, &QAction::triggered, this, [this, target] { importForeignList(target); });
        runMenu(*menu);
        break;
    }
    default:
        break;
    }
}

// The kind, chosen from the row's category, decides the entries and is passed on to the service.
// 19 offers just the creation of a playlist; the others get the favourite, remove and analyse
// entries, with the remove entry hidden where it does not apply.
void ExplorerTreeView::createFavoritesMenu(int kind)
{
    const QModelIndex current = currentIndex();
    const std::shared_ptr<TidalService> tidal = LibraryServices::tidalService();
    // Without the Tidal service its items are placeholders and carry no menu.
    if (!current.isValid() || !tidal)
        return;
    const QString id = nodeData(current).toString();
    std::unique_ptr<QMenu> menu(makeMenu());
    if (kind == 19) {
        QAction* create = menu->addAction(trCommand("Create New Playlist"));
        create->setData(id);
        // The service is fetched again here, as in the handlers below, instead of being captured:
        // it may have gone or been replaced while the menu or the name question was open.
        connect(create, &QAction::triggered, this, [this] {
            const QString name = askStreamingName();
            if (const auto service = LibraryServices::tidalService(); service && !name.trimmed().isEmpty())
                service->createPlaylist(name, {});
        });
        runMenu(*menu);
        return;
    }
    // For kind 17 the service is not asked, so the entry reads "Remove from Favorites". For 16 the
    // second argument is false, for 14 and 15 it is true.
    const bool favourite = kind == 17 || tidal->checkFavoritePlaylist(id, kind != 16);
    QAction* favouriteAction = menu->addAction(favourite ? trCommand("Remove from Favorites") : trCommand("Add to Favorites"));
    favouriteAction->setData(id);
    // The direction is fixed when the menu is built, so the click does what the label said even if
    // the favourite state changes meanwhile. The id is captured too, so a later change of the
    // current row does not matter.
    connect(favouriteAction, &QAction::triggered, this, [id, kind, add = !favourite] {
        if (const auto service = LibraryServices::tidalService())
            service->addFavoriteItems({id}, add, kind, true);
    });
    QAction* remove = menu->addAction(trCommand("Remove from Playlists"));
    remove->setData(id);
    // Kind 14 shows the entry without a lookup; for the rest the service must confirm that the id
    // is one of the user's playlists.
    remove->setVisible(kind == 14 || tidal->checkUserPlaylist(id));
    connect(remove, &QAction::triggered, this, [id] {
        if (const auto service = LibraryServices::tidalService())
            service->deletePlaylist(id);
    });
    QAction* analyze = menu->addAction(trCommand("Analyze"));
    analyze->setData(id);
    connect(analyze, &QAction::triggered, this, &ExplorerTreeView::analyzeTidal);
    runMenu(*menu);
}

// Takes no index: the handlers use the current row, so treeContextMenu must have selected the
// pointed row before calling this.
void ExplorerTreeView::beatportPlaylistMenu()
{
    if (!LibraryServices::beatportService())
        return;
    std::unique_ptr<QMenu> menu(makeMenu());
    // The node's data is the Beatport playlist id; anything else is no playlist of the account.
    const auto playlistId = [this](bool* ok) { return nodeData(currentIndex()).toString().toInt(ok); };
    connect(menu->addAction(trCommand("Rename")), &QAction::triggered, this, [this, playlistId] {
        bool ok = false;
        const int id = playlistId(&ok);
        if (currentIndex().isValid() && ok) {
            const QString name = askStreamingName();
            if (const auto service = LibraryServices::beatportService(); service && !name.trimmed().isEmpty())
                service->renameMyPlaylist(id, name);
        }
        // Runs on every way out of this handler, a cancelled name included, whereas Delete clears
        // the selection only after a deletion was sent.
        clearSelectedItem();
    });
    connect(menu->addAction(trCommand("Clear")), &QAction::triggered, this, [this, playlistId] {
        if (!ShowWarningMessageBox(trCommand("Are you sure you want to clear the selected playlist?"),
                trCommand("Quvara"), trCommand("Clear"), trCommand("Cancel")))
            return;
        // ok stays false when the node's data is not a whole number that fits an int, and then no
        // request is sent.
        bool ok = false;
        const int id = playlistId(&ok);
        if (const auto service = LibraryServices::beatportService(); service && ok && currentIndex().isValid())
            service->clearMyPlaylist(id);
    });
    connect(menu->addAction(trCommand("Delete")), &QAction::triggered, this, [this, playlistId] {
        if (!ShowWarningMessageBox(trCommand("Are you sure you want to delete the selected playlist?"),
                trCommand("Quvara"), trCommand("Delete"), trCommand("Cancel")))
            return;
        bool ok = false;
        const int id = playlistId(&ok);
        if (const auto service = LibraryServices::beatportService(); service && ok && currentIndex().isValid()) {
            service->deletePlaylist(id);
            clearSelectedItem();
        }
    });
    runMenu(*menu);
}

// Menu of the node that holds the playlists, opened from its row button; beatportPlaylistMenu
// serves a single playlist.
void ExplorerTreeView::beatportPlaylistsMenu(const QModelIndex& index)
{
    if (!LibraryServices::beatportService())
        return;
    std::unique_ptr<QMenu> menu(makeMenu());
    connect(menu->addAction(trCommand("New playlist")), &QAction::triggered, this, [this] {
        const QString name = askStreamingName();
        if (const auto service = LibraryServices::beatportService(); service && !name.trimmed().isEmpty())
            service->createNewPlaylist(name, {});
    });
    const QPersistentModelIndex node(index);
    // The order matters: the service's cache is emptied and the node marked as not filled before
    // the view updates. Updating first could fill the node again from the old lists.
    connect(menu->addAction(trCommand("Refresh")), &QAction::triggered, this, [this, node] {
        if (const auto service = LibraryServices::beatportService())
            service->ClearMyPlaylistsCache();
        if (BrowserTreeItem* item = nodeOf(node))
            item->m_populated = false;
        m_model->UpdateItemView();
    });
    runMenu(*menu);
}

// The first call fetches the hook and the second pair of parentheses runs it. With login false, or
// no hook set, nothing happens.
void ExplorerTreeView::BeatportLogin(bool login)
{
    if (login && beatportSignIn())
        beatportSignIn()();
}

void ExplorerTreeView::buttonClicked(const QModelIndex& index)
{
    if (!index.isValid())
        return;
    const int category = index.data(kNodeCategoryRole).toInt();
    // NoUpdate makes the row current but leaves the selection as it was, so the refresh button of
    // this row does not select it. The other rows are chosen as by a click.
    if (category == CAT_REKORDBOX_ALL_TRACKS)
        selectionModel()->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
    else
        SelectIndex(index, true);
    // The command may refill the model; keep what it needs before.
    const QString data = nodeData(index).toString();
    switch (category) {
    case CAT_PLAYLIST:
    case CAT_FOLDER_SET:
    case CAT_SMART_PLAYLIST:
        emit ShowPlaylistMenu(false);
        break;
    // The node's data is the path the new playlist goes under. Commands from row buttons pass
    // false as the favourite flag, unlike the context menu, which works it out.
    case CAT_PLAYLISTS:
    case CAT_PLAYLIST_FOLDER:
        emit CreatePlaylist(data, false);
        break;
    case CAT_FAVORITE_FOLDER:
        DeleteFavoriteFolder(index);
        break;
    case CAT_ALL_SONGS:
        emit ManageLibraries();
        break;
    case CAT_BEATPORT_PLAYLISTS:
        beatportPlaylistsMenu(index);
        break;
    case CAT_REKORDBOX_ALL_TRACKS:
        emit refreshRb();
        break;
    case CAT_SERATO_ALL_TRACKS:
        emit refreshSeratoCrate();
        break;
    default:
        break;
    }
}

void ExplorerTreeView::importFiles()
{
    GetAllFilesInPath(currentIndex().data(kNodePathRole).toString());
}

// Differs from GetAllFilesInPath just in the flag handed to the database. Rows without a path do
// nothing.
void ExplorerTreeView::AnalyzeFolder()
{
    const QString path = currentIndex().data(kNodePathRole).toString();
    if (!path.isEmpty())
        FPlaylistDatabase::getInstance()->PopulateFilesInDirs(path, false);
}

void ExplorerTreeView::GetAllFilesInPath(const QString& path)
{
    if (!path.isEmpty())
        FPlaylistDatabase::getInstance()->PopulateFilesInDirs(path, true);
}

// "#" is the root of the playlist paths, so the folder is added at the top level and not below the
// playlist folder in use.
void ExplorerTreeView::receiveAddFolderToPlaylists()
{
    emit addFolderToPlaylists(QStringLiteral("#"), currentIndex().data(kNodePathRole).toString());
}

void ExplorerTreeView::addToFavorites()
{
    if (currentIndex().isValid())
        m_model->AppendFavoriteFolder(currentIndex());
    emit updateSettings();
}

// An invalid index means the current row. updateSettings is emitted even if there was no row to
// add, so a listener cannot take it as proof of a change.
void ExplorerTreeView::AddFavoriteFolder(const QModelIndex& index)
{
    const QModelIndex target = index.isValid() ? index : currentIndex();
    if (target.isValid())
        m_model->AppendFavoriteFolder(target);
    emit updateSettings();
}

void ExplorerTreeView::DeleteFavoriteFolder(const QModelIndex& index)
{
    const QModelIndex target = index.isValid() ? index : currentIndex();
    if (target.isValid())
        m_model->RemoveFavoriteFolder(target);
    emit updateSettings();
}

// Drops the stored favourite and marks the Favorites node for refilling, but does not update the
// view. Callers follow it with RefreshPlaylists, which ends in UpdateLayout.
void ExplorerTreeView::DeleteFavFolder(const QString& path)
{
    FPlaylistDatabase::getInstance()->RemoveFavoriteFolder(path);
    if (BrowserTreeItem* favourites = m_model->GetBrowserItemForCategory(CAT_FAVORITES))
        favourites->m_populated = false;
}

void ExplorerTreeView::ClearFavoriteFolders()
{
    m_model->ClearFavoriteFolders(baseIndex(CAT_FAVORITES));
}

// Works in two ways. With fromStore false it asks for a name and renames the current row, ignoring
// the index. With true it asks nothing and gives the row at the index the display name held in the
// database.
void ExplorerTreeView::RenameFavoriteFolder(const QModelIndex& index, bool fromStore)
{
    if (!fromStore) {
        const QString name
            = prompts().askRename ? prompts().askRename(nullptr, trCommand("Rename Favorite Folder")) : QString();
        if (!name.trimmed().isEmpty())
            m_model->RenameFavoriteFolder(name, currentIndex(), false);
    } else if (index.isValid()) {
        const FavoriteFolderStruct stored =
            FPlaylistDatabase::getInstance()->GetFavoriteFolderByPath(nodeData(index).toString());
        // An empty path in the returned record means the database has no such favourite, and the
        // row keeps its name.
        if (!stored.path.isEmpty())
            m_model->RenameFavoriteFolder(stored.displayName, index, true);
    }
    emit updateSettings();
}

// The argument is ignored: the first selected row is renamed. A smart playlist is passed on to its
// editor, where the rules are kept as well as the name.
void ExplorerTreeView::RenamePlaylist(const QModelIndex&)
{
    const QModelIndex index = firstSelected();
    if (!isPlaylistOrSmart(index.data(kNodeCategoryRole).toInt()))
        return;
    FPlaylistDatabase* db = FPlaylistDatabase::getInstance();
    const QString fullPath = nodeData(index).toString();
    const InternalPlaylistPtr record = db->getPlaylistByFullPath(fullPath);
    if (!record)
        return;
    if (record->getType() == PLAYLIST_TYPE_SMART) {
        emit EditInternalSmartPlaylist(fullPath);
        return;
    }
    // The question refuses empty and taken names; its validator keeps separators out.
    const QString name = prompts().askRename ? prompts().askRename(record, trCommand("Rename Playlist")) : QString();
    if (name.isEmpty())
        return;
    // Both paths are taken before the name changes. Renaming "#/House/Deep" drops the favourite
    // stored under that old path and refreshes "#/House"; after setName the old path could no
    // longer be read from the record.
    const QString parent = parentPathOf(fullPath);
    DeleteFavFolder(fullPath);
    record->setName(name);
    db->updatePlaylistInDbQueue(record);
    RefreshPlaylists(parent);
    emit updateSettings();
}

// Asks first, then looks for the row: the given index, or the first selected one if that is
// invalid. Rows that are not playlists, folders among them, are left alone even after a yes.
void ExplorerTreeView::DeletePlaylist(const QModelIndex& index)
{
    if (!ShowWarningMessageBox(trCommand("Are you sure you want to delete the selected playlist?"), trCommand("Quvara"),
            trCommand("Delete"), trCommand("Cancel")))
        return;
    const QModelIndex target = index.isValid() ? index : firstSelected();
    if (!target.isValid() || !isPlaylistOrSmart(target.data(kNodeCategoryRole).toInt()))
        return;
    // Copied out of the node because the steps below need the path after the playlist is gone and
    // its row may be rebuilt.
    const QString fullPath = nodeData(target).toString();
    FPlaylistDatabase::getInstance()->DeleteInternalPlaylist(fullPath);
    DeleteFavFolder(fullPath);
    RefreshPlaylists(parentPathOf(fullPath));
    emit updateSettings();
}

// Exports the first selected row, whatever index is passed. A path the database does not know is
// skipped silently.
void ExplorerTreeView::ExportPlaylist(const QModelIndex&)
{
    const QModelIndex index = firstSelected();
    const int category = index.data(kNodeCategoryRole).toInt();
    if (category != CAT_PLAYLIST && category != CAT_PLAYLIST_FOLDER && category != CAT_SMART_PLAYLIST)
        return;
    FPlaylistDatabase* db = FPlaylistDatabase::getInstance();
    if (const InternalPlaylistPtr record = db->getPlaylistByFullPath(nodeData(index).toString()))
        db->ExportPlaylist(record);
}

// Refills as little as it can. If the current row is the playlist folder with this path, or sits
// directly in it, just that folder is marked; otherwise the whole Playlists node is. With
// "#/House/Deep" current, "#/House" refills one folder, while "#" refills everything.
void ExplorerTreeView::RefreshPlaylists(const QString& path)
{
    const QModelIndex current = currentIndex();
    const QModelIndex folder =
        current.data(kNodeCategoryRole).toInt() == CAT_PLAYLIST_FOLDER ? current : current.parent();
    if (BrowserTreeItem* node = nodeOf(folder); node && node->m_category == CAT_PLAYLIST_FOLDER
        && nodeData(folder).toString().compare(path, Qt::CaseInsensitive) == 0) {
        node->m_populated = false;
        m_model->UpdateLayout();
        return;
    }
    if (BrowserTreeItem* playlists = m_model->GetBrowserItemForCategory(CAT_PLAYLISTS))
        playlists->m_populated = false;
    m_model->UpdateLayout();
}

// A favourite refills just the Favorites node; any other path refills the folder that holds it, so
// "#/House/Deep" refreshes "#/House".
void ExplorerTreeView::refreshTreeItem(const QString& fullPath, bool favourite)
{
    if (favourite) {
        if (BrowserTreeItem* favourites = m_model->GetBrowserItemForCategory(CAT_FAVORITES))
            favourites->m_populated = false;
        m_model->UpdateLayout();
        return;
    }
    RefreshPlaylists(parentPathOf(fullPath));
}

// Looks at the direct children of Favorites and compares paths exactly, case included, unlike
// RefreshPlaylists. False means no such row.
bool ExplorerTreeView::removeFavoriteNode(const QString& path)
{
    BrowserTreeItem* favourites = m_model->GetBrowserItemForCategory(CAT_FAVORITES);
    if (!favourites)
        return false;
    for (BrowserTreeItem* node : favourites->getChildren()) {
        if (node->m_privateData.toString() == path) {
            // Removing changes the children being walked, so the loop must end here and not step
            // on.
            m_model->removeNode(node);
            return true;
        }
    }
    return false;
}

// An empty name is refused before the search, so a row cannot lose its label. The final true is
// the same flag RenameFavoriteFolder passes for names that come from the database.
bool ExplorerTreeView::renameFavoriteNode(const QString& path, const QString& name)
{
    BrowserTreeItem* favourites = m_model->GetBrowserItemForCategory(CAT_FAVORITES);
    if (!favourites || name.isEmpty())
        return false;
    for (BrowserTreeItem* node : favourites->getChildren()) {
        if (node->m_privateData.toString() == path) {
            m_model->RenameFavoriteFolder(name, m_model->indexOf(node), true);
            return true;
        }
    }
    return false;
}

// Call it once, after the text and buttons are set: it styles the buttons the box has at that
// moment and wraps the current text, so a second call would wrap it again.
void ExplorerTreeView::styleBox(QMessageBox& box, bool warning) const
{
    const auto& settings = dj::app_settings::instance();
    // The first conversion returns a new sheet, the second changes its argument in place, hence
    // the local copy.
    QString buttonStyle = settings.convertStyleSheetIfLightTheme(dj::pushButtonStyleSheet());
    settings.convertStyleSheetPalette(buttonStyle);
    const QSize minimum = QImage(QStringLiteral(":/closeDialog/res/btn_normal.png")).size();
    for (QAbstractButton* button : box.buttons()) {
        button->setStyleSheet(buttonStyle);
        button->setMinimumSize(minimum);
    }
    // The wrapper turns the message into rich text, so markup in the caller's text is interpreted
    // and not shown literally.
    QString prefix = QStringLiteral("<center style =\"font-weight: bold;color : #E6E6E6 \">");
    QString sheet = warning ? QString::fromLatin1(kTreeWarningStyle) : dj::commonDialogStyleSheet();
    QImage icon(QStringLiteral(":/closeDialog/res/warning_sign.png"));
    // The sheet and the text colour are written for the dark theme and converted here. Inverting
    // only the RGB channels keeps the icon's transparency; a pixel of #E6E6E6 becomes #191919.
    if (settings.isLightTheme()) {
        settings.convertStyleSheetToLightTheme(sheet);
        settings.convertStyleSheetToLightTheme(prefix);
        icon.invertPixels(QImage::InvertRgb);
    }
    box.setText(prefix + box.text() + QStringLiteral("</center>"));
    if (warning)
        box.setIconPixmap(QPixmap::fromImage(icon));
    box.setStyleSheet(sheet);
}

// Returns true only for the accept button, which is also the default, so Enter confirms. With no
// box hook set the answer is no, and the callers' clear and delete commands do nothing.
bool ExplorerTreeView::ShowWarningMessageBox(
    const QString& text, const QString& title, const QString& acceptText, const QString& rejectText)
{
    QMessageBox box(this);
    auto* accept = new QPushButton(acceptText);
    auto* reject = new QPushButton(rejectText);
    // addButton hands both buttons to the box, which deletes them when it goes out of scope; they
    // must not be freed here.
    box.addButton(accept, QMessageBox::AcceptRole);
    box.addButton(reject, QMessageBox::RejectRole);
    box.setDefaultButton(accept);
    box.setEscapeButton(reject);
    box.setWindowTitle(title);
    box.setText(text);
    styleBox(box, true);
    QAbstractButton* clicked = prompts().runBox ? prompts().runBox(box) : nullptr;
    // Escape and closing the window count as the reject button.
    return clicked && clicked != reject;
}

// A notice with one button, so Escape counts as that button and the result is true in every case.
// It is no way to ask a question; ShowWarningMessageBox is.
bool ExplorerTreeView::ShowConfirmMessageBox(const QString& text, const QString& title, const QString& buttonText)
{
    QMessageBox box(this);
    auto* accept = new QPushButton(buttonText);
    box.addButton(accept, QMessageBox::AcceptRole);
    box.setDefaultButton(accept);
    box.setWindowTitle(title);
    box.setText(text);
    styleBox(box, false);
    if (prompts().runBox)
        prompts().runBox(box);
    return true;
}

// Serato crates and rekordbox.

void ExplorerTreeView::prepareCrateThread()
{
    // Creates the crate thread from the stored folders without starting it; importSeratoCrate is
    // what searches the drives and starts one.
    const QString stored =
        dj::settings_manager::instance()->get_property(dj::SETTINGS_BROWSER, QStringLiteral("seratocrate-path"));
    const QStringList parts = stored.split(u';', Qt::KeepEmptyParts);
    if (stored.isEmpty())
        return;
    // All or nothing: one missing folder, such as one on an unplugged drive, leaves the folders
    // and the thread as they were. An empty part, as in "a;;b", counts as missing.
    for (const QString& part : parts)
        if (!QFileInfo::exists(part))
            return;
    m_seratoFolders = parts.join(u';');
    if (crateThreadFactory())
        m_crateThread = crateThreadFactory()(this, m_seratoFolders, false);
}

// Looks for a crate folder on each mounted drive, restarts the crate thread on those found and
// stores the list for prepareCrateThread.
void ExplorerTreeView::importSeratoCrate()
{
    const QStringList music = FileUtils::getMusicDir().split(u'/', Qt::KeepEmptyParts);
    QStringList drives {QDir::rootPath()};
    drives.append(quvara::platform::VolumeProvider::instance()->mountedVolumes());
    QStringList found;
    for (QString drive : std::as_const(drives)) {
        if (drive.endsWith(u'/'))
            drive.chop(1);
        // On the drive that holds the music folder the crates are looked for inside that folder,
        // elsewhere at the top of the drive. "/" is chopped to "", which equals the first part of
        // "/Users/me/Music", so that path is the base; "/Volumes/USB" stays as it is.
        const QString base = drive == music.value(0) ? music.join(u'/') : drive;
        const QString folder = base + QStringLiteral("/_Serato_/Subcrates");
        // The root may also be among the mounted volumes, so a folder already found is not added
        // twice.
        if (QFileInfo::exists(folder) && !found.contains(folder))
            found << folder;
    }
    m_seratoFolders = found.join(u';');
    // A running QThread must not be deleted, so the old one is asked to stop and waited for, which
    // blocks the caller until it ends. The pointer is cleared because no new thread follows when
    // the factory is unset.
    if (m_crateThread) {
        m_crateThread->requestInterruption();
        m_crateThread->quit();
        m_crateThread->wait();
        delete m_crateThread;
        m_crateThread = nullptr;
    }
    if (crateThreadFactory()) {
        m_crateThread = crateThreadFactory()(this, m_seratoFolders, false);
        if (m_crateThread)
            m_crateThread->start(QThread::InheritPriority);
    }
    // Written both to the settings in memory and to the stored property. If nothing was found the
    // stored value is empty, which prepareCrateThread takes as nothing to do.
    dj::app_settings::instance().browser.update([&](dj::cfg_browser& b) { b.seratocratePath = m_seratoFolders; });
    dj::settings_manager::instance()->set_property(dj::SETTINGS_BROWSER, QStringLiteral("seratocrate-path"), m_seratoFolders);
}

BrowserTreeItem* ExplorerTreeView::getRbTracks() const
{
    return nodeOf(GetIndexForCategory(CAT_REKORDBOX_ALL_TRACKS));
}

BrowserTreeItem* ExplorerTreeView::getSeratoCrateTracks() const
{
    return nodeOf(GetIndexForCategory(CAT_SERATO_ALL_TRACKS));
}

// Copies a crate or rekordbox playlist, and the lists its node returns with it, into the program's
// own playlists. Nodes of other categories are refused.
void ExplorerTreeView::importForeignList(const QModelIndex& index)
{
    BrowserTreeItem* node = nodeOf(index);
    if (!node)
        return;
    FPlaylistDatabase* db = FPlaylistDatabase::getInstance();
    const bool serato = node->m_category == CAT_SERATO_CRATE;
    if (!serato && node->m_category != CAT_REKORDBOX_PLAYLIST)
        return;
    QList<BrowserTreeItem*> nodes {node};
    nodes.append(serato ? node->getSeratoCrateItems() : node->getRbItems());
    for (BrowserTreeItem* item : std::as_const(nodes)) {
        const QList<TrackPtr>& tracks = serato ? item->getSeratoCrateTracks() : item->getRbTracks();
        InternalPlaylistPtr record = serato ? item->getSeratoCratePlaylist() : item->getRbPlaylist();
        if (!record)
            continue;
        if (serato) {
            // The record's path starts with "#/", which mid(2) cuts off: "#/Techno" becomes
            // "sc_Techno", looked up as "#/sc_Techno". If that exists the crate is skipped, so
            // importing again neither duplicates it nor adds its newer tracks.
            const QString name = QStringLiteral("sc_") + record->getFullPath().mid(2);
            if (db->getPlaylistByFullPath(QStringLiteral("#/") + name))
                continue;
            // A fresh record replaces the crate's own, which stays unchanged. For rekordbox the
            // node's record itself is filled and added.
            record = InternalPlaylistPtr::create(PLAYLIST_TYPE_PLAYLIST, QStringLiteral("#"), name, QString());
        }
        for (const TrackPtr& track : tracks)
            if (track)
                record->AppendTrack(track->getTag(ColAbsolutePath));
        // The copy goes where its record says: a node's file path is no playlist path.
        db->addPlaylist(record->getPath(), record, true);
        // Only Serato tracks are queued for analysis below, and of those just the ones not
        // analysed yet, at low priority.
        if (!serato)
            continue;
        for (const TrackPtr& track : tracks)
            if (track && !track->CheckIsAnalyzed())
                db->GetMediaInfo(track->getTag(ColAbsolutePath), true, -1, dj::ANALYZE_PRIORITY_LOW,
                    {dj::ANALYZE_BEATS, dj::ANALYZE_KEY, dj::ANALYZE_SECTIONS, dj::ANALYZE_DANCEABILITY,
                        dj::ANALYZE_LOUDNESS, dj::ANALYZE_WAVEFORM});
    }
    // Once, after all lists are added. "#" matches no playlist folder, so the whole Playlists node
    // is refilled and the new lists show whatever row is current.
    RefreshPlaylists(QStringLiteral("#"));
    emit updateSettings();
}

} // namespace dj::view
