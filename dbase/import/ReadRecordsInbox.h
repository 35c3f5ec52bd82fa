#pragma once

// Where the reading lanes leave their records for the GUI thread. A lane hands back a small
// group every few dozen microseconds during a walk; posting an event for each woke the GUI
// thread as often. Records wait here instead: one wake is posted while one is pending, and
// the GUI thread takes them at most once per kMinGapUs. It takes them in order, in slices, and
// stops after a time budget per turn of its event loop (posting itself again for the rest), so
// a long backlog never holds it for long.
#include "dbase/Track.h"

#include <QElapsedTimer>
#include <QMutex>
#include <QObject>
#include <QTimer>
#include <deque>
#include <vector>

namespace dj::dbase {

class ReadRecordsInbox : public QObject
{
    Q_OBJECT

public:
    // Most records merged in one slice (one merge and one table refresh each).
    static constexpr int kSliceRecords = 128;
    // GUI time a turn may spend merging before it lets other events run. Short, as a turn that
    // a busy machine takes off its processor makes every timer behind it late: with 2 ms the
    // window's 1 ms timer was over 5 ms late at its 99th percentile in 8 of 32 imports, with
    // 0.5 ms in 1 of 32, the import as fast (a slice takes about 0.2 ms).
    static constexpr int kBudgetUs = 500;
    // Least time from the end of one turn to the next: the lanes' groups gather meanwhile.
    static constexpr int kMinGapUs = 1000;

    explicit ReadRecordsInbox(QObject* parent = nullptr);

    // From any thread (connected directly to the reader's signals).
    void put(const QList<dj::dbase::TrackPtr>& records, bool coverOnly);
    void putPendingCount(int pending);
    // The reader's run ended: sent on once every record before it is out.
    void putRunEnded();

signals:
    void records(QList<dj::dbase::TrackPtr> records, bool coverOnly);
    void pendingCount(int pending);
    void runEnded();

private:
    struct Group
    {
        QList<TrackPtr> records;
        bool coverOnly = false;
    };
    // Posts the GUI side's turn unless one is already posted. Called with m_mutex held.
    void wakeLocked();
    void drain();

    QMutex m_mutex;
    std::deque<Group> m_groups;
    // Lists the GUI thread has taken every record from, freed by the next put. Freeing memory
    // another thread allocated takes that thread's allocator lock, and a low-priority lane
    // holding it off its processor stopped the GUI thread for up to 13 ms in an import on a
    // busy machine.
    std::vector<QList<TrackPtr>> m_spent;
    int m_count = 0;
    bool m_countChanged = false;
    int m_runsEnded = 0;
    bool m_wakePosted = false;
    // GUI thread only. The timer is a child: it moves with the inbox.
    QElapsedTimer m_sinceTurn;
    QTimer m_later;
};

} // namespace dj::dbase
