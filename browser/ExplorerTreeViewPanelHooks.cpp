// The smallest forms of the tree operations the browser panel calls.
#include "browser/ExplorerTreeView.h"

#include "browser/BrowserPrompts.h"
#include "dbase/models/BrowserCategory.h"
#include "dbase/models/BrowserModel.h"
#include "dbase/models/BrowserTreeItem.h"

namespace dj::view {

using namespace dj::dbase;

void ExplorerTreeView::AddFavoriteFolder(const QModelIndex& index)
{
    // An invalid index stands for the tree's current node, as in the delete and rename commands
    // below.
    m_model->AppendFavoriteFolder(index.isValid() ? index : currentIndex());
}

void ExplorerTreeView::DeleteFavoriteFolder(const QModelIndex& index)
{
    const QModelIndex target = index.isValid() ? index : currentIndex();
    if (target.isValid())
        m_model->RemoveFavoriteFolder(target);
}

void ExplorerTreeView::RenameFavoriteFolder(const QModelIndex& index, bool treeOnly)
{
    const QModelIndex target = index.isValid() ? index : currentIndex();
    if (!target.isValid())
        return;
    QString name = target.data(Qt::DisplayRole).toString();
    // The box gets the present title in name, and the answer is read back from the same variable;
    // a false return leaves the favourite as it was.
    if (!BrowserPrompts::instance().askText(tr("Rename Favorite Folder"), tr("Name:"), name))
        return;
    // Trimming comes before the empty test, so an answer of spaces alone renames nothing and "
    // House " becomes "House".
    name = name.trimmed();
    if (!name.isEmpty())
        m_model->RenameFavoriteFolder(name, target, treeOnly);
}

void ExplorerTreeView::ClearFavoriteFolders()
{
    m_model->ClearFavoriteFolders(QModelIndex());
}

void ExplorerTreeView::RefreshPlaylists(const QString&)
{
    // The path is ignored: the layout of the whole model is updated whichever playlist changed.
    m_model->UpdateLayout();
}

bool ExplorerTreeView::removeFavoriteNode(const QString& path)
{
    BrowserTreeItem* favorites = m_model->GetBrowserItemForCategory(CAT_FAVORITES);
    if (!favorites)
        return false;
    for (BrowserTreeItem* node : favorites->getChildren()) {
        // Favourites are matched by the path in their private data, not by the title shown, so a
        // renamed one is still found.
        if (node->m_privateData.toString() == path) {
            m_model->removeNode(node);
            // Leaving at once matters: the removal changes the list of children this loop walks.
            return true;
        }
    }
    return false;
}

bool ExplorerTreeView::renameFavoriteNode(const QString& path, const QString& name)
{
    BrowserTreeItem* favorites = m_model->GetBrowserItemForCategory(CAT_FAVORITES);
    if (!favorites || name.isEmpty())
        return false;
    for (BrowserTreeItem* node : favorites->getChildren()) {
        if (node->m_privateData.toString() == path) {
            // The final true is the flag RenameFavoriteFolder calls treeOnly.
            m_model->RenameFavoriteFolder(name, m_model->indexOf(node), true);
            return true;
        }
    }
    return false;
}

void ExplorerTreeView::modifyRowHeight(int pixels)
{
    m_rowHeight = pixels;
    setStyleSheet(QStringLiteral("QTreeView::item { height: %1px; }").arg(pixels));
}

void ExplorerTreeView::modifyIconSize(float scale)
{
    // Adding 0.5 before the cut rounds to the nearest pixel: a scale of 1.23 gives 29.52, then
    // 30.02, so 30.
    const int side = int(24.0f * scale + 0.5f);
    setIconSize(QSize(side, side));
}

} // namespace dj::view
