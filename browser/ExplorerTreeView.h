#pragma once

// The library browser's tree: the category roots of the browser model, lazily filled.
// Choosing a node reports it once the choice has settled (250 ms after the last change),
// so running down the tree with the arrow keys does not reload the track table each step.
#include <QTimer>
#include <QTreeView>
#include <QVariant>

namespace dj::dbase {
class BrowserModel;
}

namespace dj::view {

class ExplorerTreeView : public QTreeView
{
    Q_OBJECT

public:
    static constexpr int kSettleMs = 250;

    explicit ExplorerTreeView(QWidget* parent = nullptr, int channel = 0);

    dj::dbase::BrowserModel* browserModel() const { return m_model; }
    // Chooses All Songs the first time; false on any later call.
    bool restorePositions();
    // The chosen node's path, category and data, as the table takes them.
    QString currentPath() const;
    int currentCategory() const;
    QVariant currentData() const;

signals:
    void updateTracksTable(QString path, int category, QVariant value);

protected:
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;

private:
    void reportCurrent();

    dj::dbase::BrowserModel* m_model = nullptr;
    QTimer m_settle;
    bool m_restored = false;

    // Operations and signals the browser panel uses; bodies in ExplorerTreeViewPanelHooks.cpp
    // until the tree's own commands take them over.
public:
    // The favourite folder of the index, or of the current node when the index is invalid.
    void AddFavoriteFolder(const QModelIndex& index);
    void DeleteFavoriteFolder(const QModelIndex& index);
    void RenameFavoriteFolder(const QModelIndex& index, bool treeOnly);
    void ClearFavoriteFolders();
    void RefreshPlaylists(const QString& rootPath);
    // Takes the favourite of that path out of this tree only (the library already forgot it).
    bool removeFavoriteNode(const QString& path);
    // Shows another name for the favourite of that path in this tree only.
    bool renameFavoriteNode(const QString& path, const QString& name);
    void modifyRowHeight(int pixels);
    void modifyIconSize(float scale);
    int rowHeightPixels() const { return m_rowHeight; }

signals:
    void deleteTreeItem(QModelIndex index, bool playlist);
    void ShowPlaylistMenu(bool inFavorites);
    void CreatePlaylist(QString path, bool inFavorites);
    void ManageLibraries();
    void setSearchBarPlaceholder(QString text);
    void enableSearchOptions(bool enable);

private:
    int m_rowHeight = 0;
};

} // namespace dj::view
