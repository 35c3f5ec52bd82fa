// The track list's streaming lists over stub services: Beatport pages, icons, errors and
// searches, SoundCloud and Tidal lists, and the stored cover a Tidal list may replace.
#include "ModelsFixture.h"
#include "dbase/StreamingStubs.h"

#include "core/paths.h"
#include "dbase/FPlaylistDatabase.h"
#include "dbase/models/BrowserCategory.h"

#include <QImage>
#include <QSignalSpy>

using namespace dj::dbase;
using namespace quvara::test;

namespace {

BPTrackInfo record(qint64 id, const QString& title, qint64 lengthMs, int key = -1)
{
    BPTrackInfo info;
    info.id = id;
    info.title = title;
    info.mixName = QStringLiteral("Original Mix");
    info.artists = QStringLiteral("Artist");
    info.lengthMs = lengthMs;
    info.bpm = 128.0f;
    info.key = key;
    return info;
}

BPTrackInfoList trackList(int kind, const QVariant& id, QList<BPTrackInfo> tracks, int page = 1)
{
    BPTrackInfoList list;
    list.kind = kind;
    list.listId = id;
    list.tracks = std::move(tracks);
    list.page = page;
    return list;
}

class StreamingListTest : public ModelFixture
{
protected:
    void SetUp() override
    {
        ModelFixture::SetUp();
        // Registered after the model was made: it connects when they come.
        beatport = std::make_shared<BeatportStub>();
        LibraryServices::setBeatportService(beatport);
    }
    void TearDown() override
    {
        StreamingStubs::unregisterAll();
        ModelFixture::TearDown();
    }
    QString icon(qint64 id) { return db()->m_allTracksValue("BEATPORT://" + QString::number(id))->getTag(ColTrackIcon); }

    std::shared_ptr<BeatportStub> beatport;
};

} // namespace

TEST_F(StreamingListTest, BeatportPagesAppendRowsAndSeconds)
{
    ModelTesterFailures failures;
    QAbstractItemModelTester tester(model.get(), QAbstractItemModelTester::FailureReportingMode::Warning);
    QSignalSpy wheelOn(model.get(), &SearchTableModel::showWheel);
    QSignalSpy wheelOff(model.get(), &SearchTableModel::hideWheel);
    QSignalSpy inserted(model.get(), &QAbstractItemModel::rowsInserted);

    // Nothing cached: a placeholder, the wheel stays on until the answer comes.
    model->filterBeatport(CAT_BEATPORT_TOP100_GENRE, 12);
    EXPECT_EQ(db()->getCurrentListName(), "BEATPORT://top100//12");
    EXPECT_TRUE(beatport->calls.contains("updateTop100ForGenre(12)"));
    EXPECT_EQ(wheelOn.count(), 1);
    EXPECT_EQ(wheelOff.count(), 0);
    EXPECT_EQ(model->rowCount(), 0);

    emit beatport->sendTrackList(trackList(2, 12, {record(1, "One", 200999, 7), record(2, "Two", 100000)}));
    EXPECT_EQ(wheelOff.count(), 1);
    EXPECT_EQ(shown(), QStringList({"One (Original Mix)", "Two (Original Mix)"}));
    EXPECT_EQ(model->GetTotalSeconds(), 300);
    const TrackPtr one = db()->m_allTracksValue("BEATPORT://1");
    ASSERT_TRUE(one);
    EXPECT_EQ(one->getTag(ColLength), "200");
    EXPECT_EQ(one->getTag(ColBpm), "128");
    EXPECT_EQ(one->getTag(ColKey), "7");
    EXPECT_EQ(one->getTag(ColTrackIcon), "2");

    // Page 2 follows the first page's rows; a list for another genre is dropped.
    emit beatport->sendTrackList(trackList(2, 12, {record(3, "Three", 60000)}, 2));
    emit beatport->sendTrackList(trackList(2, 13, {record(4, "Other", 60000)}));
    EXPECT_EQ(model->rowCount(), 3);
    EXPECT_EQ(model->GetTotalSeconds(), 360);
    ASSERT_EQ(inserted.count(), 1);
    EXPECT_EQ(inserted[0][1].toInt(), 2);
    EXPECT_FALSE(db()->m_allTracksContains("BEATPORT://4"));

    // A cached answer is shown at once, inside the fill.
    beatport->trackAnswers["playlist:77"] = trackList(1, 77, {record(5, "Cached", 1000)});
    model->filterBeatport(CAT_BEATPORT_PLAYLIST, 77);
    EXPECT_EQ(shown(), QStringList({"Cached (Original Mix)"}));

    // A changed playlist is fetched again; other refreshes and other playlists are not.
    beatport->calls.clear();
    model->refreshFromBeatport(kRefreshMyPlaylists, 77);
    model->refreshFromBeatport(kRefreshPlaylistTracks, 78);
    EXPECT_TRUE(beatport->calls.isEmpty());
    emit beatport->sendRefresh(kRefreshPlaylistTracks, 77);
    EXPECT_EQ(beatport->calls, QStringList({"updateTracksForMyPlaylistID(77)"}));
}

TEST_F(StreamingListTest, CartAndOfflineIcons)
{
    model->filterBeatport(CAT_BEATPORT_GENRE, 5);
    emit beatport->sendTrackList(trackList(4, 5, {record(1, "One", 1000), record(2, "Two", 1000)}));
    struct Step
    {
        int kind;
        QList<qint64> ids;
        const char* iconOfOne;
    };
    const Step steps[] = {
        {0, {1, 2}, "3"}, // into the offline library
        {6, {1}, "8"}, // and into the cart: the cart wins
        {6, {}, "3"}, // out of the cart
        {0, {2}, "2"}, // out of the offline library as well
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.iconOfOne);
        QList<BPTrackInfo> tracks;
        for (qint64 id : step.ids)
            tracks.append(record(id, "x", 1000));
        emit beatport->sendTrackList(trackList(step.kind, QVariant(), tracks));
        EXPECT_EQ(icon(1), step.iconOfOne);
    }
    EXPECT_EQ(icon(2), "3");
    EXPECT_EQ(model->rowCount(), 2); // icons only: the genre list stays
}

TEST_F(StreamingListTest, ErrorsAndSearches)
{
    QSignalSpy messages(model.get(), &SearchTableModel::sendLoadingMessage);
    model->filterBeatport(CAT_BEATPORT_SEARCH, "Search Beatport");
    BPTrackInfoList bad = trackList(5, "x", {});
    for (const auto& [error, shownText] : {std::pair {"HTTP 400 bad request", ""}, {"Server down", "Server down"}}) {
        bad.error = error;
        messages.clear();
        model->receiveBeatportData(bad);
        ASSERT_EQ(messages.count(), 1);
        EXPECT_EQ(messages[0][0].toString(), shownText);
    }

    // The search bar searches the catalogue; only the newest search's answer is shown.
    model->SearchTrack("acid", SEARCHBY_TITLE);
    EXPECT_TRUE(beatport->calls.contains("searchBeatportCatalog(acid)"));
    model->SearchTrack("acid house", SEARCHBY_TITLE);
    emit beatport->sendTrackList(trackList(5, "acid", {record(1, "Old", 1000)}));
    EXPECT_EQ(model->rowCount(), 0);
    emit beatport->sendTrackList(trackList(5, "acid house", {record(2, "New", 1000)}));
    EXPECT_EQ(shown(), QStringList({"New (Original Mix)"}));

    // SoundCloud and Tidal searches ask their service; an empty text clears the list.
    auto soundCloud = std::make_shared<SoundCloudStub>();
    auto tidal = std::make_shared<TidalStub>();
    LibraryServices::setSoundCloudService(soundCloud);
    LibraryServices::setTidalService(tidal);
    db()->setCurrentListName("SoundCloud Search");
    model->SearchTrack("house", SEARCHBY_TITLE);
    db()->setCurrentListName("Tidal Search");
    model->SearchTrack("jazz", SEARCHBY_TITLE);
    EXPECT_EQ(soundCloud->calls, QStringList({"getSCTracks(house,1)"}));
    EXPECT_EQ(tidal->calls, QStringList({"getTidalTracks(jazz,0)"}));
    emit tidal->setTidalTracks({track("TIDAL://1", {"Blue"})});
    EXPECT_EQ(shown(), QStringList({"Blue"}));
    model->SearchTrack("", SEARCHBY_TITLE);
    EXPECT_EQ(model->rowCount(), 0);

    model->getSCPlaylist("Liked Tracks");
    model->getTidalPlaylist("pop", 13);
    model->checkTidalMixes();
    EXPECT_TRUE(soundCloud->calls.contains("getSCTracks(Liked Tracks,0)"));
    EXPECT_EQ(tidal->calls.mid(1), QStringList({"getTidalTracks(pop,13)", "checkMixes()"}));
}

TEST_F(StreamingListTest, StreamingTracksUseStoredRecordsAndLargerCovers)
{
    auto soundCloud = std::make_shared<SoundCloudStub>();
    LibraryServices::setSoundCloudService(soundCloud);
    const TrackPtr free = track("SOUNDCLOUD://free/42", {"free copy"});
    db()->m_allTracksInsert("SOUNDCLOUD://free/42", free);
    emit soundCloud->setSCTracks({track("SOUNDCLOUD://42", {"paid"}), track("SOUNDCLOUD://43", {"new"})});
    EXPECT_EQ(shown(), QStringList({"free copy", "new"}));
    EXPECT_TRUE(db()->m_allTracksContains("SOUNDCLOUD://43"));

    // Tidal: a stored 640-pixel cover of ours gives way to a larger one, never to a smaller;
    // a cover outside the covers folder is never deleted.
    const QString covers = dj::get_user_directory() + "/Covers";
    QDir().mkpath(covers);
    const QString outside = QDir::homePath() + "/mine.png";
    struct Case
    {
        QString stored;
        QString offered;
        bool replaced;
        bool fileKept;
    };
    const Case cases[] = {
        {covers + "/a.png", "https://img/1280x1280.jpg", true, false},
        {covers + "/b.png", "https://img/320x320.jpg", false, true},
        {outside, "https://img/1280x1280.jpg", true, true},
    };
    auto tidal = std::make_shared<TidalStub>();
    LibraryServices::setTidalService(tidal);
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored.toStdString());
        QImage(640, 640, QImage::Format_RGB32).save(c.stored);
        const QString path = "TIDAL://" + QString::number(++n);
        const TrackPtr stored = track(path, {"stored"});
        stored->setTag(ColCoverImage, c.stored);
        db()->m_allTracksInsert(path, stored);
        const TrackPtr incoming = track(path, {"incoming"});
        incoming->setTag(ColCoverImage, c.offered);
        emit tidal->setTidalTracks({incoming});
        EXPECT_EQ(shown(), QStringList({"stored"}));
        EXPECT_EQ(stored->getTag(ColCoverImage), c.replaced ? c.offered : c.stored);
        EXPECT_EQ(QFileInfo::exists(c.stored), c.fileKept);
    }
}
