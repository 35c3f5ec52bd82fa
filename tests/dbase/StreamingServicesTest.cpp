// The streaming services' registration: none until a service registers, every change
// announced, and their list records pass queued connections intact.
#include "StreamingStubs.h"

#include <QSignalSpy>
#include <QCoreApplication>
#include <gtest/gtest.h>

using namespace dj::dbase;
using namespace quvara::test;

TEST(StreamingServices, NoneUntilRegisteredAndEveryChangeAnnounced)
{
    // Registrations are held by LibraryServices, outside any one test, so they are cleared first.
    // The null checks below then hold whatever was registered before.
    StreamingStubs::unregisterAll();
    EXPECT_EQ(LibraryServices::beatportService(), nullptr);
    EXPECT_EQ(LibraryServices::soundCloudService(), nullptr);
    EXPECT_EQ(LibraryServices::tidalService(), nullptr);

    auto* notifier = StreamingServicesNotifier::instance();
    // The spies are created after that clearing, so they count only what this test does from here
    // on.
    QSignalSpy beatport(notifier, &StreamingServicesNotifier::beatportChanged);
    QSignalSpy soundCloud(notifier, &StreamingServicesNotifier::soundCloudChanged);
    QSignalSpy tidal(notifier, &StreamingServicesNotifier::tidalChanged);

    auto bp = std::make_shared<BeatportStub>();
    auto sc = std::make_shared<SoundCloudStub>();
    auto td = std::make_shared<TidalStub>();
    LibraryServices::setBeatportService(bp);
    LibraryServices::setSoundCloudService(sc);
    LibraryServices::setTidalService(td);
    EXPECT_EQ(LibraryServices::beatportService(), bp);
    EXPECT_EQ(LibraryServices::soundCloudService(), sc);
    EXPECT_EQ(LibraryServices::tidalService(), td);
    EXPECT_EQ(beatport.size(), 1);
    EXPECT_EQ(soundCloud.size(), 1);
    EXPECT_EQ(tidal.size(), 1);

    StreamingStubs::unregisterAll();
    EXPECT_EQ(LibraryServices::tidalService(), nullptr);
    // Each service has now changed twice, once when it was set and once when it went back to null:
    // 3 + 3 = 6. Taking a service away is announced just like adding one.
    EXPECT_EQ(beatport.size() + soundCloud.size() + tidal.size(), 6);
}

TEST(StreamingServices, ListRecordsPassQueuedConnections)
{
    // Everything here lives on one thread, so Qt::QueuedConnection is named outright; an automatic
    // connection would call the slots directly and the records would never go through the event
    // queue.
    BeatportStub service;
    BPTrackInfoList received;
    BPPlaylistList playlists;
    EnumRefreshType refresh {};
    QObject receiver;
    QObject::connect(&service, &BeatportService::sendTrackList, &receiver,
        [&](const BPTrackInfoList& list) { received = list; }, Qt::QueuedConnection);
    QObject::connect(&service, &BeatportService::sendPlaylistList, &receiver,
        [&](const BPPlaylistList& list) { playlists = list; }, Qt::QueuedConnection);
    QObject::connect(&service, &BeatportService::sendRefresh, &receiver,
        [&](EnumRefreshType type, const QVariant&) { refresh = type; }, Qt::QueuedConnection);
    StreamingServicesNotifier::instance(); // registers the record types

    BPTrackInfoList list;
    list.listId = 42;
    list.kind = BPTrackInfoList::kTop100;
    list.page = 2;
    BPTrackInfo info;
    info.title = QStringLiteral("Title");
    // Larger than 32 bits can hold (the unsigned limit is 4294967295), so an id narrowed to int on
    // the way would come out different.
    info.id = 5000000000LL;
    list.tracks.append(info);
    BPPlaylistList genres;
    genres.kind = BPPlaylistList::kGenres;
    genres.items.append({QStringLiteral("House"), 5});

    // Queued as from the service's own thread: the records are copied through the meta types.
    emit service.sendTrackList(list);
    emit service.sendPlaylistList(genres);
    emit service.sendRefresh(kRefreshPlaylistTracks, 7);
    // Still empty because a queued slot runs only when the receiver's thread handles its events.
    // This shows that the delivery really was deferred.
    EXPECT_TRUE(received.tracks.isEmpty());
    // Delivers the three posted calls in this thread; without it none of the lambdas would run.
    QCoreApplication::processEvents();
    EXPECT_EQ(refresh, kRefreshPlaylistTracks);

    EXPECT_EQ(received.listId.toInt(), 42);
    EXPECT_EQ(received.page, 2);
    ASSERT_EQ(received.tracks.size(), 1);
    EXPECT_EQ(received.tracks[0].id, 5000000000LL);
    ASSERT_EQ(playlists.items.size(), 1);
    EXPECT_EQ(playlists.items[0].first, QStringLiteral("House"));
}
