#pragma once

// The video-mixing page (category vjing): the mode (off, video loops, lyrics), the mix, the
// display length, the blur quality, the lyrics background and font, the loop listing (the
// catalogue's loops and the user's imports) and the selection the visuals play. Every change
// is in force at once through the shared record and announced; the store is written on OK.
#include "core/cfg_records.h"
#include "settings/settings_panel.h"

#include <QItemSelection>
#include <QList>
#include <QMap>
#include <QPointer>
#include <QString>
#include <functional>

class QAbstractButton;
class QNetworkAccessManager;
class QNetworkReply;
class QScrollArea;
class QSaveFile;
class QStandardItemModel;
class ListingDelegate;
class SelectionDelegate;
class Ui_settingsVjing;

namespace dj {

class VjingItem;

struct VjingVideo
{
    QString name;
    QString artist;
    QString size;
    QString collection;
    QString path;
};

class SettingsVjing : public settings_panel
{
    Q_OBJECT

public:
    using Folders = QList<QList<QString>>;

    // Size caps of what the catalogue names: a loop, a preview and the document itself.
    static constexpr qint64 kMaxLoopBytes = 512ll << 20;
    static constexpr qint64 kMaxPreviewBytes = 4ll << 20;
    static constexpr qint64 kMaxCatalogueBytes = 8ll << 20;
    // How much of a loop may wait unread in memory.
    static constexpr qint64 kLoopReadBuffer = 4ll << 20;
    // Imports take ids from here up, out of the catalogue's way.
    static constexpr int kFirstImportId = 100000;

    explicit SettingsVjing(QWidget* parent = nullptr);
    ~SettingsVjing() override;

    // Opens a video and reports its frame size (false when it cannot be opened); tests put
    // another probe in.
    using VideoProbe = std::function<bool(const QString& path, QSize& size)>;
    static VideoProbe& videoProbe();

    void open_settings() override;
    void close_settings() override;
    bool apply_settings() override;
    void cancel_settings() override;
    void default_settings() override;
    void setDefaultSettings();

    static void saveItems(const QString& key, QList<int>& items);
    QList<QString> getFolders() const;

    // Catalogue and downloads.
    bool isConnected();
    const QMap<int, VjingVideo>& videos() const { return m_videos; }
    QString catalogueUrl() const;
    // Reads a catalogue document into the video and address tables and asks for the previews
    // not on disk yet.
    void parseCatalogue(const QByteArray& body);

    // Imports and folders.
    bool checkFileFormat(const QString& path);
    void saveVideo(const QString& folder, const QString& title, const QString& path, bool copy);
    int getId(const QString& path, bool unique);
    static void addFolder(Folders& folders, const QString& name, const int& id);
    void saveFolders(Folders& folders, const QString& key);
    void loadFolders(Folders& folders, const QString& key);
    static void removeFile(const QString& path);
    static QString importsFolder();
    // True when the path's canonical form lies inside the user's Videos folder.
    static bool insideVideosFolder(const QString& path);
    const Folders& importedFolders() const { return m_imported; }
    const Folders& downloadedFolders() const { return m_downloaded; }

    // Lists.
    void addVideos(bool rebuildSelection);
    void changeSelection(const QItemSelection& selected, const QItemSelection& deselected, QStandardItemModel* model);
    void buttonClicked(bool download);
    void saveVideos();

    // Choices.
    void addEfects();
    void addAnimations();
    void addLyrics();

    Ui_settingsVjing* form() const { return m_ui; }
    const cfg_vjing& current() const { return m_current; }
    QStandardItemModel* listingModel() const { return m_listingModel; }
    QStandardItemModel* selectionModel() const { return m_selectionModel; }
    ListingDelegate* listingDelegate() const { return m_listingDelegate; }
    SelectionDelegate* selectionDelegate() const { return m_selectionDelegate; }
    const QMap<int, VjingItem*>& effectItems() const { return m_effectItems; }
    const QList<VjingItem*>& animationItems() const { return m_animationItems; }
    const QList<VjingItem*>& backgroundItems() const { return m_backgroundItems; }
    const QList<VjingItem*>& videoItems() const { return m_videoItems; }
    bool isLive() const { return m_live; }

public slots:
    void finished(QNetworkReply* reply);
    void download(int id);
    void addVideo(bool checked);
    void removeRow(const QModelIndex& index);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void announce();
    template<typename F> void edit(F&& change);
    void wireControls();
    void wireLists();
    void fillBoxes();
    void hideSections();
    void registerInfos();
    void styleControls();
    void onModeToggled(int mode, bool checked);
    void onBackgroundChosen();
    void showMessage(const QString& text);
    VjingItem* makeVideoCard(const QString& first, const QString& second, int id);
    VjingItem* cardOf(int id) const;
    int rowIdOf(int row) const;
    bool rowDownloaded(int row) const;
    QStringList loopFiles() const;
    void onCollectionDownload(const QModelIndex& header);
    void onCollectionVisible(const QModelIndex& header, bool visible);
    void onSelectionReleased(const QModelIndex& index);
    void onProgress(QNetworkReply* reply, qint64 received, qint64 total);
    void onReadyRead(QNetworkReply* reply);
    void finishLoop(QNetworkReply* reply, int id, bool ok);
    bool allowedUrl(const QUrl& url) const;
    void completionCheck();

    bool m_live = false;
    bool m_applyPending = false;
    // The mode button pressed while it was the chosen one: its click releases it.
    QAbstractButton* m_releasing = nullptr;
    Ui_settingsVjing* m_ui = nullptr;
    cfg_vjing m_current;
    cfg_vjing m_defaults;
    QScrollArea* m_scroll = nullptr;
    QWidget* m_inner = nullptr;
    QString m_blurLabelStyle;
    QMap<int, VjingItem*> m_effectItems;
    QList<VjingItem*> m_animationItems;
    QList<VjingItem*> m_videoItems;
    QList<VjingItem*> m_backgroundItems;
    QNetworkAccessManager* m_network = nullptr;
    // Every reply in flight: what it fetches and for which video.
    enum class Fetch { Catalogue, Preview, Loop };
    struct Request
    {
        Fetch fetch = Fetch::Catalogue;
        int id = 0;
    };
    QMap<QNetworkReply*, Request> m_requests;
    QMap<QNetworkReply*, QSaveFile*> m_loopFiles;
    QMap<QNetworkReply*, QByteArray> m_bodies;
    QMap<int, VjingVideo> m_videos;
    QMap<int, QString> m_urls;
    bool m_connected = false;
    bool m_catalogueAsked = false;
    Folders m_imported;
    Folders m_downloaded;
    QStandardItemModel* m_listingModel = nullptr;
    QStandardItemModel* m_selectionModel = nullptr;
    SelectionDelegate* m_selectionDelegate = nullptr;
    ListingDelegate* m_listingDelegate = nullptr;
    QItemSelection m_listingSelected;
    QItemSelection m_listingDeselected;
    bool m_listingLastActive = true;
    QPointer<VjingItem> m_shownCard;
};

} // namespace dj
