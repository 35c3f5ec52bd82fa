#include "dbase/import/ReadRecordsInbox.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFileInfo>
#include <QThread>
#include <gtest/gtest.h>
#include <numeric>

using namespace dj::dbase;

namespace {

QList<TrackPtr> group(int first, int size)
{
    QList<TrackPtr> records;
    for (int i = first; i < first + size; ++i)
        records << TrackPtr::create(QFileInfo(QString("/music/%1.wav").arg(i)), false, false);
    return records;
}

int numberOf(const TrackPtr& track)
{
    return QFileInfo(track->getTag(ColAbsolutePath)).baseName().toInt();
}

} // namespace

TEST(ReadRecordsInboxTest, GroupsFromALaneArriveOnceInOrderInSlicesAndTheRunsEndAfterThem)
{
    // A lane puts 1,000 groups of 11 while the GUI thread takes them: every record arrives once
    // and in order, however the puts and the takes interleave, and the run's end after them.
    constexpr int kGroups = 1000;
    constexpr int kGroupSize = 11;
    ReadRecordsInbox inbox;
    QList<int> seen;
    int slices = 0;
    int endedAfter = -1;
    QObject::connect(&inbox, &ReadRecordsInbox::records, [&](const QList<TrackPtr>& records, bool) {
        ++slices;
        EXPECT_LE(records.size(), ReadRecordsInbox::kSliceRecords);
        for (const TrackPtr& track : records)
            seen << numberOf(track);
    });
    QObject::connect(&inbox, &ReadRecordsInbox::runEnded, [&] { endedAfter = int(seen.size()); });
    std::unique_ptr<QThread> lane(QThread::create([&] {
        for (int g = 0; g < kGroups; ++g) {
            inbox.put(group(g * kGroupSize, kGroupSize), false);
            inbox.putPendingCount(kGroups - g - 1);
            if (g % 50 == 0)
                QThread::usleep(200);
        }
        inbox.putRunEnded();
    }));
    lane->start();
    QDeadlineTimer deadline(60000);
    while (endedAfter < 0 && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    lane->wait();
    QList<int> expected;
    for (int i = 0; i < kGroups * kGroupSize; ++i)
        expected << i;
    EXPECT_EQ(seen, expected);
    EXPECT_EQ(endedAfter, kGroups * kGroupSize);
    std::printf("%d records in %d slices from %d groups\n", int(seen.size()), slices, kGroups);
}

TEST(ReadRecordsInboxTest, ABacklogWakesTheGuiThreadOnceAndYieldsBetweenSlicesPastTheBudget)
{
    // 200 groups put while the GUI thread is busy post one wake, not one per group: the backlog
    // is merged in full slices. A merge slower than the budget lets an event posted meanwhile
    // run before the next slice.
    ReadRecordsInbox inbox;
    QList<int> sizes;
    QList<QString> order;
    QObject::connect(&inbox, &ReadRecordsInbox::records, [&](const QList<TrackPtr>& records, bool) {
        sizes << int(records.size());
        order << QStringLiteral("slice");
        QThread::usleep(ReadRecordsInbox::kBudgetUs + 1000);
    });
    QObject::connect(&inbox, &ReadRecordsInbox::pendingCount, [&](int) { order << QStringLiteral("count"); });
    for (int g = 0; g < 200; ++g) {
        inbox.put(group(g * 11, 11), false);
        inbox.putPendingCount(200 - g);
    }
    QMetaObject::invokeMethod(&inbox, [&] { order << QStringLiteral("other"); }, Qt::QueuedConnection);
    QDeadlineTimer deadline(60000);
    while (std::accumulate(sizes.cbegin(), sizes.cend(), 0) < 2200 && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    const int full = 2200 / ReadRecordsInbox::kSliceRecords;
    ASSERT_EQ(sizes.size(), full + 1);
    for (int i = 0; i < full; ++i)
        EXPECT_EQ(sizes[i], ReadRecordsInbox::kSliceRecords);
    // One count (the latest) before the first slice, then the other event after it.
    EXPECT_EQ(order.mid(0, 3), (QStringList {"count", "slice", "other"}));
    EXPECT_EQ(order.count(QStringLiteral("count")), 1);
}
