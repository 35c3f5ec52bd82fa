#pragma once

// The category strip at the left of the browser panel: one icon row per library category,
// shown or hidden by the browser settings. Choosing a row announces its category.
#include "dbase/models/BrowserCategory.h"

#include <QListWidget>
#include <QUrl>

namespace dj::view {

class CategoryItem;
class ExplorerTreeView;

class CategoryList : public QListWidget
{
    Q_OBJECT

public:
    CategoryList();
    CategoryList(QWidget* parent, const QFont& font);

    void init();
    void addItemWithCategory(dj::dbase::CATEGORY category);
    int getCurrentCategory() const;
    int SelectCategory(dj::dbase::CATEGORY category);
    void setPrepare(bool prepare);
    bool isPrepare() const { return m_prepare; }
    CategoryItem* categoryItem(int row) const;
    // The tree shows the chosen category; its favourite and playlist changes refresh the strip.
    void attachTree(ExplorerTreeView* tree);

public slots:
    void ItemSelected();
    void updateSettings();

signals:
    void CategoryChanged(int category);
    void DropOnPlaylists(QList<QUrl> urls);

private:
    bool m_prepare = false;
};

} // namespace dj::view
