#include "browser/ExplorerTreeView.h"

#include "dbase/FPlaylistDatabase.h"
#include "dbase/models/BrowserModel.h"
#include "dbase/models/BrowserTreeItem.h"

#include <QHeaderView>

namespace dj::view {

using namespace dj::dbase;

ExplorerTreeView::ExplorerTreeView(QWidget* parent, int channel)
    : QTreeView(parent)
{
    m_model = new BrowserModel(this, channel);
    setModel(m_model);
    setHeaderHidden(true);
    setUniformRowHeights(true);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setAcceptDrops(true);
    setDropIndicatorShown(true);
    m_settle.setSingleShot(true);
    m_settle.setInterval(kSettleMs);
    connect(&m_settle, &QTimer::timeout, this, &ExplorerTreeView::reportCurrent);
    connect(m_model, &BrowserModel::selectIndex, this, [this](QModelIndex index, bool choose) {
        if (!index.isValid())
            return;
        if (choose)
            setCurrentIndex(index);
        else
            scrollTo(index);
    });
    connect(m_model, &BrowserModel::expandIndex, this, [this](QModelIndex index) { expand(index); });
    connect(m_model, &BrowserModel::updateTracksTable, this, [this] { m_settle.start(); });
}

bool ExplorerTreeView::restorePositions()
{
    if (m_restored)
        return false;
    m_restored = true;
    // All Songs sits at the top or one level down (under the playlists); counting a node's
    // rows fills it.
    QModelIndex allSongs = m_model->indexOf(m_model->GetBrowserItemForCategory(CAT_ALL_SONGS));
    for (int row = 0; !allSongs.isValid() && row < m_model->rowCount(); ++row) {
        const QModelIndex top = m_model->index(row, 0);
        for (int child = 0; child < m_model->rowCount(top); ++child) {
            const QModelIndex index = m_model->index(child, 0, top);
            if (index.data(kNodeCategoryRole).toInt() == CAT_ALL_SONGS) {
                allSongs = index;
                break;
            }
        }
    }
    if (!allSongs.isValid())
        return false;
    expand(allSongs.parent());
    setCurrentIndex(allSongs);
    return true;
}

QString ExplorerTreeView::currentPath() const
{
    return currentIndex().data(kNodePathRole).toString();
}

int ExplorerTreeView::currentCategory() const
{
    return currentIndex().data(kNodeCategoryRole).toInt();
}

QVariant ExplorerTreeView::currentData() const
{
    const BrowserTreeItem* node = m_model->nodeOf(currentIndex());
    return node ? node->data() : QVariant();
}

void ExplorerTreeView::currentChanged(const QModelIndex& current, const QModelIndex& previous)
{
    QTreeView::currentChanged(current, previous);
    if (!current.isValid())
        return;
    // The library's current list is a playlist exactly while a playlist node is chosen.
    const int category = current.data(kNodeCategoryRole).toInt();
    if (category == CAT_PLAYLIST)
        FPlaylistDatabase::getInstance()->SetPlaylist(current.data(kNodePathRole).toString(), true);
    else
        FPlaylistDatabase::getInstance()->SetPlaylist(QString(), false);
    m_settle.start();
}

void ExplorerTreeView::reportCurrent()
{
    const QModelIndex current = currentIndex();
    if (!current.isValid())
        return;
    emit updateTracksTable(currentPath(), currentCategory(), currentData());
}

} // namespace dj::view
