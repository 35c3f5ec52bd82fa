#pragma once

// Walks folder trees for the library: the path of every music file below a queued folder is
// handed over in small batches (at least every progress interval), with progress counts and
// one list per folder at its end. The walk only lists names: the records are built where the
// files are read, once. Runs through a pool of ten shared by every such thread.
#include "dbase/ThreadPool.h"
#include "dbase/Track.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QStringList>
#include <QThread>
#include <atomic>

namespace dj::dbase {

class SystemDirsThread : public QThread
{
    Q_OBJECT

public:
    static ThreadPool m_pool;
    // Progress counts go out at most this often (and at each folder's end).
    static constexpr double kProgressIntervalSeconds = 1.0 / 3.0;
    // Found paths go out in batches of at most this many.
    static constexpr int kSaveBatch = 256;

    SystemDirsThread();
    ~SystemDirsThread() override;

    void init(const QString& path, QDir::Filters filters, QDir::SortFlags sort, const QStringList& nameFilters,
        bool recursive, bool flag);
    // A folder already pending keeps its first flag.
    void UpdatePaths(const QString& path, bool flag);
    void startThreadQueued();
    void stop();
    bool hasPending() const;

public slots:
    void stop_thread_recieved();

signals:
    void dirPopulated(QList<QFileInfo> entries, bool flag);
    void dirTracksPopulated(QList<QString> paths, bool flag);
    void indexedFilesNumbersSignal(int count);
    void saveFilesToDB(QList<QString> paths);
    // The music files and folders of a walk whose names are not valid UTF-8: no path the
    // library stores can name them, so they are left out. Sent once per folder, before its end.
    void unreadableNames(QStringList names);

protected:
    void run() override;

private:
    void PopulateDirAndSubDirs();
    void PopulateDir();

    QString m_rootPath;
    QDir::Filters m_filters = QDir::NoFilter;
    QDir::SortFlags m_sort = QDir::NoSort;
    QStringList m_nameFilters;
    std::atomic<bool> m_stop {false};
    bool m_recursive = true;
    mutable QMutex m_mutex;
    QHash<QString, bool> m_pending;
    QList<QString> m_foundPaths;
};

} // namespace dj::dbase
