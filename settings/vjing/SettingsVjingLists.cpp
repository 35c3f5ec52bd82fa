// The loop listing and selection of the video-mixing page: building them from the video
// table, moving videos between them, removal, and the stored selection.
#include "settings/vjing/SettingsVjing.h"

#include "core/global_settings.h"
#include "core/paths.h"
#include "core/settings_manager.h"
#include "settings/vjing/ListingDelegate.h"
#include "settings/vjing/ListingView.h"
#include "settings/vjing/SelectionDelegate.h"
#include "settings/vjing/SelectionView.h"
#include "settings/vjing/Ui_settingsVjing.h"
#include "settings/vjing/VjingItem.h"
#include "settings/vjing/VjingStoredText.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QPushButton>
#include <QStandardItemModel>

namespace dj {

namespace {

// Keeps two lists over the video table m_videos: the listing, grouped under collection headers,
// and the selection in its chosen order. In the listing the headers are disabled rows holding
// collection name and true, and the videos are enabled rows holding id and downloaded flag;
// selection rows hold the bare id under the same role. addVideos() builds the rows, while
// buttonClicked(), onSelectionReleased() and removeRow() change them and then call saveVideos(). A
// video in the selection stays hidden in the listing. wireLists() connects the views and delegates
// to these methods.
std::pair<QString, bool> pairOf(const QStandardItem* item)
{
    return item ? ListingDelegate::pairOf(item->data(ListingDelegate::kPairRole)) : std::pair<QString, bool>();
}

// Holds the bare id and not the pair of a listing row, so it is read with toString().toInt(),
// which works for a number and for text alike. The caller owns the item until it is put into a
// model.
QStandardItem* selectionRow(const QString& text, int id)
{
    auto* item = new QStandardItem(text);
    item->setData(id, ListingDelegate::kPairRole);
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled | Qt::ItemIsDropEnabled);
    return item;
}

} // namespace

// Both views need their models first: a selection model exists only once a model is set, and
// setting another model replaces it along with these connections. A second call would connect
// everything twice.
void SettingsVjing::wireLists()
{
    connect(m_ui->listingView, &ListingView::released, this, [this](QPointF position) {
        m_ui->selectionView->clearSelection();
        // The click is only noted here and is acted on while the delegate paints. That needs
        // repaint(), which paints at once; update() would paint later, after clearClick() had
        // already dropped the position.
        m_listingDelegate->click(position);
        m_ui->listingView->viewport()->repaint();
        // A release no button took must not act on a later repaint.
        m_listingDelegate->clearClick();
    });
    connect(m_listingDelegate, &ListingDelegate::setVisible, this, &SettingsVjing::onCollectionVisible);
    connect(m_listingDelegate, &ListingDelegate::remove, this, [this](const QModelIndex& index) { removeRow(index); });
    connect(m_listingDelegate, &ListingDelegate::download, this, &SettingsVjing::onCollectionDownload);
    connect(m_ui->listingView->selectionModel(), &QItemSelectionModel::selectionChanged, this,
        [this](const QItemSelection& selected, const QItemSelection& deselected) {
            changeSelection(selected, deselected, m_listingModel);
        });
    connect(m_ui->selectionView, &SelectionView::released, this, &SettingsVjing::onSelectionReleased);
    connect(m_ui->selectionView->selectionModel(), &QItemSelectionModel::selectionChanged, this,
        [this](const QItemSelection& selected, const QItemSelection& deselected) {
            // While a row is being dragged, selection changes are left out, so buttons and preview
            // don't follow the drag.
            if (!m_ui->selectionView->getDrag().isValid())
                changeSelection(selected, deselected, m_selectionModel);
        });
}

// A missing row gives 0. A header's text is converted too, so a collection named 2024 would read
// as id 2024; test isEnabled() first when walking the rows.
int SettingsVjing::rowIdOf(int row) const
{
    return pairOf(m_listingModel->item(row)).first.toInt();
}

// Reports the flag stored in the row, not the state of the disk. Whatever adds or deletes a loop
// file has to update the flag as well.
bool SettingsVjing::rowDownloaded(int row) const
{
    return pairOf(m_listingModel->item(row)).second;
}

VjingItem* SettingsVjing::cardOf(int id) const
{
    for (VjingItem* card : m_videoItems)
        if (card->getId() == id)
            return card;
    return nullptr;
}

// Creates the folder if needed and returns bare file names. Subfolders aren't searched, so
// addVideos() adds the imports itself.
QStringList SettingsVjing::loopFiles() const
{
    QDir().mkpath(VjingItem::loopsFolder());
    return QDir(VjingItem::loopsFolder()).entryList({QStringLiteral("*.mp4")}, QDir::Files, QDir::Name);
}

// All cards share one grid cell block and start hidden, so they lie on top of each other.
// changeSelection() shows one at a time.
VjingItem* SettingsVjing::makeVideoCard(const QString& first, const QString& second, int id)
{
    auto* card = new VjingItem(first, titleFont(), m_ui->videosWidget, second, id);
    connect(card, &VjingItem::download, this, &SettingsVjing::download);
    m_videoItems.append(card);
    card->hide();
    m_ui->videosLayout->addWidget(card, 1, 7, 6, 6);
    return card;
}

// Opens or closes one collection. Rows whose video is in the selection are left alone, so opening
// a collection doesn't bring them back into the listing.
void SettingsVjing::onCollectionVisible(const QModelIndex& header, bool visible)
{
    // Taken from the stored pair, which keeps the collection's own spelling; the header's text is
    // in capitals and wouldn't match the records.
    const QString collection = pairOf(m_listingModel->itemFromIndex(header)).first;
    QSet<int> selected;
    for (int r = 0; r < m_selectionModel->rowCount(); ++r)
        selected.insert(m_selectionModel->item(r)->data(ListingDelegate::kPairRole).toString().toInt());
    for (int row = 0; row < m_listingModel->rowCount(); ++row) {
        if (!m_listingModel->item(row)->isEnabled())
            continue;
        const int id = rowIdOf(row);
        if (m_videos.value(id).collection == collection && !selected.contains(id))
            m_ui->listingView->setRowHidden(row, !visible);
    }
}

// Downloads the loops of a collection that have no file yet. The comparison ignores case because
// the header shows the name in capitals. Nothing starts while no request has succeeded so far.
void SettingsVjing::onCollectionDownload(const QModelIndex& header)
{
    if (!isConnected())
        return;
    const QStringList files = loopFiles();
    const QString collection = header.data(Qt::DisplayRole).toString();
    QList<int> ids;
    for (int row = 0; row < m_listingModel->rowCount(); ++row) {
        if (!m_listingModel->item(row)->isEnabled())
            continue;
        const int id = rowIdOf(row);
        const auto it = m_videos.constFind(id);
        if (it == m_videos.constEnd() || it->collection.compare(collection, Qt::CaseInsensitive) != 0)
            continue;
        if (!files.contains(VjingItem::loopName(id, ".mp4")) && !ids.contains(id)) {
            ids.append(id);
            if (VjingItem* card = cardOf(id))
                card->loadSvg(QString::fromLatin1(VjingItem::kDownloadingIcon));
        }
    }
    // The header's list first: a download that fails at once then leaves it again.
    m_listingDelegate->setIds(header, ids);
    for (int id : std::as_const(ids))
        download(id);
}

// Moves a dragged row to its drop position. Since the row is removed and inserted anew, its text
// and id are copied before the removal makes the index useless.
void SettingsVjing::onSelectionReleased(const QModelIndex& index)
{
    m_ui->listingView->clearSelection();
    const int drop = m_selectionDelegate->getRow();
    if (!index.isValid() || drop == -1)
        return;
    const int from = index.row();
    QStandardItem* moved = selectionRow(index.data(Qt::DisplayRole).toString(), 0);
    moved->setData(index.data(ListingDelegate::kPairRole), ListingDelegate::kPairRole);
    m_selectionModel->removeRow(from);
    // Removing the row shifts all later ones up by one. With A B C D, dragging A to drop row 3
    // gives 2, and inserting there yields B C A D. A drop above the old place needs no correction.
    const int to = drop < from ? drop : drop - 1;
    m_selectionModel->insertRow(std::clamp(to, 0, m_selectionModel->rowCount()), moved);
    m_ui->selectionView->setCurrentIndex(QModelIndex());
    m_ui->selectionView->setCurrentIndex(moved->index());
    saveVideos();
}

// Rebuilds the listing from m_videos and, if asked or if there was nothing yet, the selection from
// the settings. Cards are kept and only refreshed, while the rows are all made new.
void SettingsVjing::addVideos(bool rebuildSelection)
{
    const QStringList loops = loopFiles();
    QStringList files = loops;
    QDir imports(importsFolder());
    if (imports.exists())
        files += imports.entryList({QStringLiteral("*.mp4")}, QDir::Files, QDir::Name);

    const bool empty = m_videos.isEmpty() && m_videoItems.isEmpty();
    if (!empty) {
        QList<int> ids = m_videos.keys();
        const QList<QString> folders = getFolders();
        QList<int> moved;
        // Moves the ids of imported folders behind those of the catalogue. Walking both lists
        // backwards and prepending keeps their order: ids 1, 2, 5001, 5002, 5003 with 5001 and
        // 5003 in the first folder and 5002 in the second become 1, 2, 5001, 5003, 5002. Going
        // backwards also keeps takeAt() from skipping an id.
        for (qsizetype f = folders.size() - 1; f >= 0; --f) {
            for (qsizetype k = ids.size() - 1; k >= 0; --k) {
                if (m_videos.value(ids.at(k)).collection == folders.at(f)) {
                    moved.prepend(ids.takeAt(k));
                }
            }
        }
        const qsizetype catalogueCount = ids.size();
        ids += moved;

        m_listingModel->clear();
        m_listingDelegate->clearProgress();
        if (!ids.isEmpty()) {
            m_downloaded.clear();
            QString current;
            bool started = false;
            bool notAllDownloaded = false;
            QStandardItem* header = nullptr;
            // Whether a collection lacks a loop is known only after its last row, so a header gets
            // its flag when the next one starts. The last header gets it after the loop. Without a
            // connection no header offers a download.
            auto finishHeader = [&] {
                if (header)
                    m_listingDelegate->setSvg(header->index(), notAllDownloaded && m_connected);
            };
            for (qsizetype k = 0; k < ids.size(); ++k) {
                const int id = ids.at(k);
                const VjingVideo record = m_videos.value(id);
                if (VjingItem* card = cardOf(id))
                    card->setTexts(record.name, record.artist);
                // The selection isn't rebuilt on this path, so its rows take over names that the
                // catalogue has changed.
                for (int r = 0; r < m_selectionModel->rowCount(); ++r)
                    if (m_selectionModel->item(r)->data(ListingDelegate::kPairRole).toString().toInt() == id)
                        m_selectionModel->item(r)->setText(record.name);
                if (!started || record.collection != current) {
                    started = true;
                    current = record.collection;
                    finishHeader();
                    header = new QStandardItem(record.collection.toUpper());
                    header->setEnabled(false);
                    header->setData(QVariant::fromValue(std::pair<QString, bool>(record.collection, true)),
                        ListingDelegate::kPairRole);
                    m_listingModel->appendRow(header);
                    // Must come before addFolder() below, which ignores a folder it doesn't find.
                    // Imports are left out here, as m_imported holds them.
                    if (k < catalogueCount)
                        m_downloaded.append({record.collection.toUpper()});
                    notAllDownloaded = false;
                }
                if (k < catalogueCount)
                    addFolder(m_downloaded, current.toUpper(), id);
                auto* row = new QStandardItem;
                const bool imported = folders.contains(current);
                // Imported videos count as present without a look at the disk. A missing catalogue
                // loop shows its size after the name, such as Waves (12 MB).
                if (!imported && !files.contains(VjingItem::loopName(id, ".mp4"))) {
                    row->setText(record.size.isEmpty() ? record.name : record.name + QStringLiteral(" (") + record.size + QLatin1Char(')'));
                    row->setData(QVariant::fromValue(std::pair<QString, bool>(QString::number(id), false)),
                        ListingDelegate::kPairRole);
                    notAllDownloaded = true;
                } else {
                    row->setText(record.name);
                    row->setData(QVariant::fromValue(std::pair<QString, bool>(QString::number(id), true)),
                        ListingDelegate::kPairRole);
                }
                m_listingModel->appendRow(row);
                // Rows start hidden, so each collection is closed until its header is opened. The
                // row must be in the model before the view can hide it.
                m_ui->listingView->setRowHidden(row->row(), true);
            }
            finishHeader();
        }
        for (int id : std::as_const(ids))
            if (!cardOf(id))
                makeVideoCard(m_videos.value(id).name, m_videos.value(id).artist, id);
    }

    // A first call with no videos and no cards goes on even without the flag, so the stored
    // selection still appears before any catalogue has arrived.
    if (!rebuildSelection && !empty)
        return;
    m_selectionModel->clear();
    const QStringList saved =
        vjing_text::readPathList(settings_manager::instance()->get_property(SETTINGS_VJING, QStringLiteral("videos")));
    // Stored paths whose file is gone or which lie outside the Videos folder are passed over. The
    // setting isn't rewritten here, but the next saveVideos() writes only the rows that made it.
    for (const QString& path : saved) {
        const QString name = QFileInfo(path).fileName();
        if (name.isEmpty() || !files.contains(name) || !insideVideosFolder(path))
            continue;
        const int id = getId(path, false);
        QString text;
        const auto it = m_videos.constFind(id);
        if (it != m_videos.constEnd()) {
            text = it->name;
        } else {
            text = name;
            // A video unknown to the table gets a record from its path, since saveVideos() takes
            // the path from m_videos and would otherwise store an empty one.
            m_videos.insert(id, VjingVideo {name, QString(), QString(),
                                    QCoreApplication::translate("dj::SettingsVjing", "MY ADDED VIDEOS"), path});
        }
        m_selectionModel->appendRow(selectionRow(text, id));
    }
}

// Sets the buttons and the visible card for a selection in either list. The listing's last
// selection is remembered so that finishLoop() can replay it after a download.
void SettingsVjing::changeSelection(const QItemSelection& selected, const QItemSelection& deselected,
    QStandardItemModel* model)
{
    const bool listing = model == m_listingModel;
    if (listing) {
        m_listingSelected = selected;
        m_listingDeselected = deselected;
    }
    if (selected.isEmpty()) {
        if (listing) {
            m_ui->downloadButton->setEnabled(false);
            // An emptied selection list turns the remove button off only if the listing has
            // nothing selected either. The visible card stays in both cases.
            m_ui->addButton->setEnabled(false);
        } else if (m_listingSelected.isEmpty()) {
            m_ui->removeButton->setEnabled(false);
        }
        return;
    }
    // Tells removeRow() which list the remove button refers to; only a non-empty selection changes
    // it.
    m_listingLastActive = listing;
    // value(0) gives an invalid index when the ranges no longer hold any rows, as after the model
    // was cleared, where first() would read from an empty list.
    const QModelIndex first = selected.indexes().value(0);
    int id = 0;
    bool downloaded = true;
    if (listing) {
        id = rowIdOf(first.row());
        downloaded = rowDownloaded(first.row());
    } else {
        id = first.data(ListingDelegate::kPairRole).toString().toInt();
    }
    if (listing) {
        m_ui->downloadButton->setEnabled(!downloaded);
        m_ui->addButton->setEnabled(downloaded);
        m_ui->removeButton->setEnabled(false);
    } else {
        m_ui->downloadButton->setEnabled(false);
        m_ui->removeButton->setEnabled(true);
    }
    if (m_shownCard && m_shownCard->isVisible())
        m_shownCard->hide();
    m_shownCard = cardOf(id);
    if (m_shownCard)
        m_shownCard->show();
}

// Serves the download and the add button for the listing's current row. A video that is already in
// the selection is left alone, so it can't appear there twice.
void SettingsVjing::buttonClicked(bool download)
{
    const QModelIndex current = m_ui->listingView->currentIndex();
    if (!current.isValid())
        return;
    const int id = rowIdOf(current.row());
    for (int r = 0; r < m_selectionModel->rowCount(); ++r)
        if (m_selectionModel->item(r)->data(ListingDelegate::kPairRole).toString().toInt() == id)
            return;
    const QStringList files = loopFiles();
    if (download) {
        if (VjingItem* card = cardOf(id))
            card->load();
        return;
    }
    const auto it = m_videos.constFind(id);
    // Catalogue loops are found by the name made from their id. Imports have other names and are
    // found through the path in their record.
    const bool available = files.contains(VjingItem::loopName(id, ".mp4"))
        || (it != m_videos.constEnd() && QFileInfo(it->path).isFile());
    if (!available)
        return;
    m_selectionModel->appendRow(selectionRow(m_videos.value(id).name, id));
    m_selectionModel->item(m_selectionModel->rowCount() - 1)->setData(QString::number(id), ListingDelegate::kPairRole);
    // The row is hidden, not removed, so removeRow() can show it again when the video leaves the
    // selection.
    m_ui->listingView->setRowHidden(current.row(), true);
    saveVideos();
    announce();
}

// Handles three cases. A real index comes from the listing's delegate and deletes that video. An
// empty index stands for the button and follows m_listingLastActive: in the listing it deletes the
// current video, in the selection it only takes the row out and leaves the file alone.
void SettingsVjing::removeRow(const QModelIndex& index)
{
    int listingRow = -1;
    int id = 0;
    bool fromButton = false;
    bool selectionOnly = false;
    // True unless all parts have the values of a default-made index, which is how the button's
    // call is told apart.
    if (index.row() != -1 || index.column() != -1 || index.internalId() != 0 || index.model()) {
        listingRow = index.row();
    } else if (m_listingLastActive) {
        listingRow = m_ui->listingView->currentIndex().row();
        fromButton = true;
    } else {
        const QModelIndex current = m_ui->selectionView->currentIndex();
        if (!current.isValid())
            return;
        // Read before the removal, because the index is no longer valid afterwards.
        id = current.data(ListingDelegate::kPairRole).toString().toInt();
        m_selectionModel->removeRow(current.row());
        m_ui->selectionView->clearSelection();
        fromButton = true;
        selectionOnly = true;
    }
    if (!selectionOnly) {
        if (listingRow < 0 || listingRow >= m_listingModel->rowCount())
            return;
        id = rowIdOf(listingRow);
        bool imported = false;
        for (QList<QString>& folder : m_imported) {
            // The search starts at 1 so that a folder whose name is a number isn't taken for the
            // video. No match gives -1.
            const qsizetype at = folder.indexOf(QString::number(id), 1);
            if (at > 0) {
                folder.removeAt(at);
                imported = true;
                break;
            }
        }
        // An import disappears from the listing for good. A catalogue loop keeps its row and goes
        // back to not downloaded, so it can be fetched again.
        if (imported) {
            m_listingModel->removeRow(listingRow);
            m_ui->listingView->clearSelection();
        } else {
            m_listingModel->item(listingRow)->setData(
                QVariant::fromValue(std::pair<QString, bool>(QString::number(id), false)), ListingDelegate::kPairRole);
            m_ui->addButton->setEnabled(false);
            m_ui->downloadButton->setEnabled(true);
            m_listingDelegate->setProgress(id, 0);
            if (VjingItem* card = cardOf(id)) {
                card->loadSvg(QString::fromLatin1(VjingItem::kNotDownloadedIcon));
                card->setProgress(0);
            }
            m_ui->listingView->viewport()->update();
        }
        const auto it = m_videos.constFind(id);
        if (it != m_videos.constEnd()) {
            // For an import the picture beside it goes too: USER0007.mp4 loses mp4 and gains png.
            // A catalogue loop keeps its preview, which parseCatalogue() then needn't fetch again.
            removeFile(it->path);
            if (imported && it->path.endsWith(QLatin1String("mp4")))
                removeFile(it->path.left(it->path.size() - 3) + QStringLiteral("png"));
        }
        // A deleted loop leaves the selection too: the visuals never play a missing file.
        for (int r = m_selectionModel->rowCount() - 1; r >= 0; --r)
            if (m_selectionModel->item(r)->data(ListingDelegate::kPairRole).toString().toInt() == id)
                m_selectionModel->removeRow(r);
    }
    // Brings the video back into the listing now that it has left the selection, but only if its
    // collection is open; in a closed one it stays hidden like its neighbours.
    for (int row = 0; row < m_listingModel->rowCount(); ++row) {
        if (m_listingModel->item(row)->isEnabled() && rowIdOf(row) == id) {
            m_ui->listingView->setRowHidden(row, !m_listingDelegate->isVisible(m_videos.value(id).collection));
            break;
        }
    }
    saveVideos();
    announce();
    if (fromButton)
        m_ui->removeButton->setEnabled(false);
}

// Writes the selection as file paths in row order to m_current, the global configuration and the
// settings, from which addVideos() restores it. Ids are not stored, as getId() derives them from
// the file names. Calling announce() is left to the callers.
void SettingsVjing::saveVideos()
{
    QStringList paths;
    for (int r = 0; r < m_selectionModel->rowCount(); ++r)
        paths.append(m_videos.value(m_selectionModel->item(r)->data(ListingDelegate::kPairRole).toString().toInt()).path);
    m_current.videos = paths;
    global_settings.vjing.update([&paths](cfg_vjing& c) { c.videos = paths; });
    settings_manager::instance()->set_property(SETTINGS_VJING, QStringLiteral("videos"), vjing_text::pathListText(paths));
}

} // namespace dj
