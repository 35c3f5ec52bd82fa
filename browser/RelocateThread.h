#pragma once

// Looks for the files of missing tracks under a chosen folder and moves the tracks there:
// first through folders named like the old path's folders, then in the folder where the last
// file was found, then through the whole tree. Every folder is entered at most once per
// search, links are not followed, and a track with a known size takes only a file of that size.
#include "dbase/Track.h"

#include <QMutex>
#include <QPair>
#include <QSet>
#include <QThread>
#include <atomic>

namespace dj::view {

class RelocateThread : public QThread
{
    Q_OBJECT

public:
    explicit RelocateThread(QObject* parent = nullptr);
    ~RelocateThread() override;

    void relocate(const QString& folder, const QList<dj::dbase::TrackPtr>& tracks);
    QString quickRelocate(const QString& folder, const QString& name, const QList<QString>& folderNames);
    QString fullRelocate(const QString& folder, const QString& name);
    bool checkPath(QString& folder, const QString& found, const dj::dbase::TrackPtr& track);
    // The tracks relocated so far in this run and the folder being searched.
    QPair<int, QString> getStatus() const;
    void stop();

signals:
    void finished();

protected:
    void run() override;

private:
    QString quickSearch(const QString& folder, const QString& name, const QList<QString>& folderNames);
    QString fullSearch(const QString& folder, const QString& canonical, const QString& name);
    // False when the folder is gone, was entered before in this search, or the run stops.
    bool enter(const QString& folder);
    bool matches(const QString& candidate) const;
    void setSearched(const QString& folder);

    std::atomic<bool> m_stop {false};
    QString m_root;
    QList<dj::dbase::TrackPtr> m_tracks;
    mutable QMutex m_statusLock;
    QString m_searched;
    int m_relocated = 0;
    // The search under way: folders entered and the size a candidate must have (-1: any).
    QSet<QString> m_visited;
    qint64 m_size = -1;
};

} // namespace dj::view
