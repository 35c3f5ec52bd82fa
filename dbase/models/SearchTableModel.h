#pragma once

#include "dbase/LibraryServices.h"
#include "dbase/Track.h"

#include <QAbstractItemModel>
#include <QByteArray>
#include <QFile>
#include <QHash>
#include <QImage>
#include <QList>
#include <QListIterator>
#include <QMap>
#include <QSize>
#include <QStringList>
#include <QUrl>
#include <array>
#include <functional>
#include <utility>

class QNetworkAccessManager;
class QNetworkReply;

namespace dj::dbase {

class ScanTracksFolderWorker;

using SortIndicator = std::pair<int, Qt::SortOrder>;
using SortIndicators = QList<SortIndicator>;
using TrackCompare = bool (*)(TrackPtr, TrackPtr);

// Track-list data roles beyond Qt's own.
enum TrackRole : int {
    kTrackRole = Qt::UserRole, // the row's TrackPtr
    kPathRole = Qt::UserRole + 1, // Absolute Path
    kProgressKeyRole = Qt::UserRole + 2, // Absolute Path, the delegate's progress-row key
    kYouTubeRole = Qt::UserRole + 5,
    kStoresRole = Qt::UserRole + 6,
    kAvailableRole = Qt::UserRole + 7,
};

// "07" for 7; other numbers, negative ones too, as plain decimals.
QString GetStringForNumber(int n);

// Sort indicators from their stored settings ("0 1 2" and "0 1 0"); reading stops at the
// first entry of either text that is not a 32-bit integer.
SortIndicators sortIndicatorsFromSettings(const QString& columns, const QString& orders);
std::pair<QString, QString> sortIndicatorsToSettings(const SortIndicators& indicators);

// The model behind a track table: a flat table of the 39 track columns over shared records.
// Its rows are its own search result while that is non-empty or a search text is set,
// otherwise the library's channel-0 list. It copies no track. GUI thread only.
class SearchTableModel : public QAbstractItemModel
{
    Q_OBJECT

public:
    explicit SearchTableModel(QObject* parent = nullptr, int channel = 0);
    ~SearchTableModel() override;

    QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    // The roles a styled cell asks for at once, answered from one row look-up.
    void multiData(const QModelIndex& index, QModelRoleDataSpan roleDataSpan) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    virtual int row(const QModelIndex& index) const;

    SortIndicators getCurrentSortedIndicators() const { return m_sortIndicators; }
    void UpdateData(QList<TrackPtr> tracks, bool updateAll);
    void updateRow(int row);
    void updateRowAtColumn(int row, int column);
    void processDemo(QUrl url, QString filePath, QString name);
    void filterTracks() { }

    // Sorting.
    void sortTable(SortIndicators indicators);
    QList<TrackPtr> sortListByIndicators(QList<TrackPtr> list, SortIndicators indicators);
    // Puts the comparators of the indicators after the first in the chain; returns the
    // indicators a sort uses (the first and those with a comparator).
    static SortIndicators setCompareChain(const SortIndicators& indicators);
    static TrackCompare getCompare(int column, Qt::SortOrder order);
    static bool hasCompare();
    static bool compareTracks(TrackPtr a, TrackPtr b);
    // The shown list's length, rounded once from the exact sum of its tracks' lengths.
    int GetTotalSeconds() const;
    void updateTotalSeconds();
    QString GetTotalTimeString() const;

    // Cell display.
    QImage getImageFromCachedMap(const QString& path) const;
    void initSvgCacheMap();
    void addSvgToCacheMap(const QString& path, double scale);
    void setIconScale(float scale);
    void SectionResized(int section, int width, int height);
    void setIsOnItunes(bool onItunes) { m_isOnItunes = onItunes; }

    // Filling.
    // Makes the folder worker; tests put a worker of their own here (null: the real one).
    using FolderWorkerFactory = std::function<ScanTracksFolderWorker*()>;
    static FolderWorkerFactory& folderWorkerFactory();
    void CreateTracksFolderWorker(int category, const QString& path);
    void filterDir(const QString& folder);
    void LoadPlaylist(const QString& path, int category);
    void filterAllSongs();
    void filterAllSamples();
    void filterSamplesPacks();
    void filterRecordings();
    void filterLoopSamples();
    void filterDemoSongs(const QString& folder);
    void filterDemoPacks(const QString& folder);
    void filterDemos(const QString& folder, int category);
    void filterArtists(const QString& artist);
    void filterGenres(const QString& genre);
    void filterRecentlyAdded();
    void filterMostPlayed();
    void filterTopRated();
    void filterHistory(const QString& text, int kind);
    QList<TrackPtr> GetHistory(const QDateTime& from, const QDateTime& to);
    static bool PlayCountLessThan(TrackPtr a, TrackPtr b);
    static bool RatingLessThan(TrackPtr a, TrackPtr b);

    // Search: the current list (or the library, with global search on) by the search-by mask.
    void SearchTrack(QString text, int mask);
    const QList<TrackPtr>& searchResult() const { return m_searchResult; }

    // Streaming lists, asked of the registered services; their answers arrive through the
    // slots below. While a service is not registered these leave an empty list, show no
    // wheel and clear the loading message.
    void filterBeatport(int category, const QVariant& argument);
    void getSCPlaylist(const QString& name);
    void getTidalPlaylist(const QString& name, int kind);
    void checkTidalMixes();
    // Writes a Beatport record's tags into a new library track.
    static void updateTags(TrackPtr& track, const BPTrackInfo& info);

    // Suggestion and list edits.
    void SmartAdvise(const QString& path, int deck);
    // The row of the track to mix onto deck; 0 with no reference track, -1 when there is
    // nothing to suggest.
    int getBestTrackForMix(int deck);
    void RemoveItem(QList<int> rows, bool individually);
    void RemoveDuplicateItems();
    void shuffle();
    void clearPlaylist();
    static int randomize(int a, int b);
    bool CompareGenres(const QString& a, const QString& b) const;
    const QString& searchText() const { return m_searchText; }
    void ReplaceTracks(QList<TrackPtr>& tracks, bool process);
    void clear();
    void updateTableView() { clear(); }

    // The list the rows come from (see the class comment).
    QList<TrackPtr> rowSource() const;
    bool showsSearchResult() const { return !m_searchResult.isEmpty() || !m_searchText.isEmpty(); }
    int channel() const { return m_channel; }
    // Where demo downloads may come from ("https://host:port"); taken from the browser
    // settings at construction.
    void setDemoEndpoint(const QUrl& endpoint) { m_demoEndpoint = endpoint; }
    const QByteArray& demoCatalogue() const { return m_demoCatalogue; }
    bool isDemoDownloading() const { return m_demoReply != nullptr; }
    float iconScale() const { return m_iconScale; }

    static constexpr int kColumns = 39;
    static constexpr const char* kCataloguePath = "/download/quvara/quvara.xml";

public slots:
    void updateTrackFiles(QList<dj::dbase::TrackPtr> tracks, QString name);
    void filterDirThreadFinished() { }
    void sendLoadingNotif(QString name);
    void updateCoverForTrack(QString path, QSize size, QVariant tag);
    void updatePreviewImageForTrack(QString path, QSize size, QVariant tag);
    void receiveBeatportData(dj::dbase::BPTrackInfoList list);
    void refreshFromBeatport(dj::dbase::EnumRefreshType type, QVariant argument);
    void setStreamingTracks(QList<dj::dbase::TrackPtr> tracks);

signals:
    void updateTable();
    void sendLoadingMessage(QString message);
    void showWheel();
    void hideWheel();

private:
    struct WorkerRequest
    {
        QString listName;
        int category = 0;
        QString firstPath;
        QString secondPath;
        QByteArray bytes;
        QString requestPath;
        bool emptiesFirst = false;
        bool loadingMessage = false;
    };
    void requestFromWorker(const WorkerRequest& request);
    QList<TrackPtr> selectFromLibrary(const QDateTime& from, const QDateTime& to, int kind, const QString& text);
    void showSelection(const QList<TrackPtr>& tracks);
    static double totalSecondsOf(const QList<TrackPtr>& tracks);
    static bool matchesSearch(const TrackPtr& track, const QString& text, const QString& needle, int mask);
    void finishSearch();
    // The search of a service's search list; false when the list is not one.
    bool searchService(const QString& list, const QString& text);
    void connectServices();
    // Sets Track Icon of a library track and repaints its cell.
    void setTrackIcon(const QString& path, int icon, bool onlyWhenDifferent);
    // An empty list for a service list no client can fill (null name: the name stays).
    void showNoServiceList(const QString& listName);
    void replyFinished(QNetworkReply* reply);
    void abortDemoDownload();
    bool demoTargetAllowed(const QString& filePath, QString* canonical) const;
    bool demoSourceAllowed(const QUrl& url) const;
    QVariant displayValue(const TrackPtr& track, int row, int column, int iconKind, bool fileExists) const;
    TrackPtr trackAt(const QModelIndex& index) const;
    QVariant trackData(const TrackPtr& track, int row, int column, int role) const;
    QVariant trackIconValue(int iconKind, bool fileExists) const;
    bool fileExists(const TrackPtr& track) const;
    void dropFileCache() { m_existsCache.clear(); }

    QByteArray m_demoCatalogue;
    QNetworkAccessManager* m_network = nullptr;
    QFile m_demoFile;
    QString m_demoPartPath;
    QNetworkReply* m_catalogueReply = nullptr;
    QNetworkReply* m_demoReply = nullptr;
    QList<TrackPtr> m_searchResult;
    SortIndicators m_sortIndicators;
    // The channel-0 list sortTable stored last: its stamp, the generation of what the sort
    // read (the sorted columns' tags, the dates), taken before that sort, and the indicators.
    // The sort's order is a strict total one (ties fall to the records' addresses) and its
    // set-aside tracks keep their order, so sorting that list again by the same indicators
    // gives it back unchanged while neither the list nor those values changed; a sort that
    // reads covers, decks or the analysis state is never kept.
    struct SortedChannel
    {
        bool kept = false;
        quint64 stamp = 0;
        quint64 inputsGeneration = 0;
        SortIndicators indicators;
    };
    SortedChannel m_sortedChannel;
    // Exact sums in seconds: each length keeps its fraction until the total is shown.
    double m_listTotalSeconds = 0.0;
    double m_searchTotalSeconds = 0.0;
    int m_channel = 0;
    QString m_searchText;
    QString m_beatportSearchText;
    ScanTracksFolderWorker* m_folderWorker = nullptr;
    QString m_lastAdvisedPath;
    std::array<QString, 4> m_deckTrackPaths;
    QStringList m_beatportOfflinePaths;
    QStringList m_beatportCartPaths;
    // Inside filterBeatport's reset: a list returned at once needs no row announcement.
    bool m_inBeatportReset = false;
    QMap<QString, QImage> m_iconCache;
    QMap<QString, QImage> m_lightIconCache;
    float m_iconScale = 1.0f;
    bool m_isOnItunes = false;
    QUrl m_demoEndpoint;
    // Whether a row's file exists, per track record, for the list shown; emptied on every
    // reset and row update so a repaint asks the file system once per track.
    mutable QHash<const Track*, bool> m_existsCache;

    static QList<TrackCompare> _compareFunctions;
    static QListIterator<TrackCompare> _compareIterator;
};

} // namespace dj::dbase
