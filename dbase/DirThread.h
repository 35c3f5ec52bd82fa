#pragma once

// Lists single folders for the browser tree off the GUI thread, newest request first.
#include "dbase/DirInfo.h"

#include <QMutex>
#include <QSet>
#include <QThread>
#include <QWaitCondition>

namespace dj::dbase {

class DirThread : public QThread
{
    Q_OBJECT

public:
    DirThread();
    ~DirThread() override;

    // A path already waiting is not queued twice.
    void AddItemToQueue(
        const QString& path, QDir::Filters filters, QDir::SortFlags sort, const QStringList& nameFilters);
    // Ends the thread and waits; requests still queued are dropped.
    void stop();

signals:
    void itemReady(dj::dbase::BrowserTreeInfoPtr info);

protected:
    void run() override;

private:
    bool m_stop = false;
    QMutex m_mutex;
    QWaitCondition m_wake;
    QList<DirInfo> m_queue;
    QSet<QString> m_queuedPaths;
};

} // namespace dj::dbase
