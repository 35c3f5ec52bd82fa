// The engine's state messages, play counts, cue edits and automatic cues.
#include "LibraryDoubles.h"
#include "LibraryFixture.h"
#include "core/global_settings.h"

#include <QSignalSpy>

using namespace dj::dbase;
using namespace quvara::test;

namespace {

// Runs the engine on the test's own thread with two things swapped: background workers become a
// recorder whose saved list shows which records were queued for saving, and the global settings
// may be edited freely because they are put back afterwards. Checks can follow a call at once,
// since messages are plain calls and nothing is left to a worker thread.
class EngineTest : public LibraryFixture
{
protected:
    void SetUp() override
    {
        LibraryFixture::SetUp();
        m_workers = std::make_shared<RecordingWorkers>();
        LibraryServices::setWorkers(m_workers);
        // Kept as a whole copy because these settings belong to the process: a grid mode or snap
        // size left behind would change what the next test sees.
        m_general = dj::global_settings.general.get();
        // Everything here runs on the GUI thread after start-up: memory only, no SQL.
        db();
        // The watch begins after db() has been called, so handles the library takes while it
        // starts up do not count against the zero expected in TearDown.
        SqlConnections::watchThread(QThread::currentThread());
    }
    void TearDown() override
    {
        // Read while the watch is still on and before the base class takes the library down, so
        // the count covers the test body alone.
        EXPECT_EQ(SqlConnections::watchedThreadHandles(), 0) << "database handles taken on the GUI thread";
        SqlConnections::watchThread(nullptr);
        dj::global_settings.general.set(m_general);
        LibraryFixture::TearDown();
        LibraryServices::setWorkers(nullptr);
    }
    TrackPtr addTrack(const QString& name)
    {
        // The file exists on disk and the record is put in the in-memory map under the same path.
        // No row is written, so the engine finds the track by its path alone.
        const QString path = makeFile(musicFolder() + "/" + name);
        auto track = TrackPtr::create(QFileInfo(path), false, false);
        db()->m_allTracksInsert(path, track);
        return track;
    }
    void message(dj::AUDIOEnum property, int channel, const QVariant& value)
    {
        // Calls the slot directly instead of emitting a signal, so its effect is complete when
        // this returns.
        db()->received_audio_property_changed(property, channel, value);
    }
    static void setGridModes(std::array<int32_t, 4> modes)
    {
        // bpmType holds one mode for each of the four decks, counted from 0, while messages count
        // channels from 1: a message on channel 2 shows at index 1.
        dj::global_settings.general.update([&](dj::cfg_gen& general) { general.bpmType = modes; });
    }
    static std::array<int32_t, 4> gridModes() { return dj::global_settings.general.get().bpmType; }

    std::shared_ptr<RecordingWorkers> m_workers;
    dj::cfg_gen m_general;
};

} // namespace

TEST_F(EngineTest, DeckPathsFollowOpenAndClose)
{
    struct Case
    {
        int channel;
        QString expectedDeck1;
    };
    message(dj::AUDIO_PROPERTY_8, 1, QVariant(QStringLiteral("/m/a.mp3")));
    EXPECT_EQ(db()->deckTrackPath(1), "/m/a.mp3");
    // Channels outside 1 to 4 must be ignored, not wrapped or clamped onto a real deck, so deck 1
    // keeps its path through all three.
    for (int channel : {0, 5, -1}) {
        SCOPED_TRACE(channel);
        message(dj::AUDIO_PROPERTY_8, channel, QVariant(QStringLiteral("/m/other.mp3")));
        EXPECT_EQ(db()->deckTrackPath(1), "/m/a.mp3");
    }
    message(dj::AUDIO_PROPERTY_8, 1, QVariant(42)); // not a path
    EXPECT_EQ(db()->deckTrackPath(1), "/m/a.mp3");
    message(dj::AUDIO_DECK_CLOSED, 1, QVariant());
    EXPECT_TRUE(db()->deckTrackPath(1).isEmpty());
}

TEST_F(EngineTest, CueMessagesChangeTheRecordAndQueueIt)
{
    const TrackPtr track = addTrack("cues.mp3");
    const QString path = track->getTag(ColAbsolutePath);
    dj::AudioCue cue;
    cue.path = path;
    cue.number = 2;
    cue.position = 12.5;
    // No deck holds a track yet, so the record can only be found by the path carried inside the
    // cue.
    message(dj::AUDIO_CUE, 1, QVariant::fromValue(cue));
    EXPECT_EQ(track->getTrackCuePoints().value(2).position, 12.5);
    EXPECT_EQ(m_workers->saved.size(), 1);
    m_workers->saved.clear();
    // 551250 is 12.5 s at 44100 Hz, the same place said in frames, so it is no reason for another
    // save.
    cue.positionFrames = 551250; // only the frame position differs: nothing changes
    message(dj::AUDIO_CUE, 1, QVariant::fromValue(cue));
    EXPECT_TRUE(m_workers->saved.isEmpty());

    // This message names no track, just a channel and a flag. The track comes from the path the
    // deck was last given, which is why the same message does nothing here and works once deck 1
    // has been told the path.
    message(dj::AUDIO_ALL_CUES_REMOVED, 1, QVariant(true)); // deck 1 holds no track
    EXPECT_EQ(track->getTrackCuePoints().size(), 1);
    message(dj::AUDIO_PROPERTY_8, 1, QVariant(path));
    message(dj::AUDIO_ALL_CUES_REMOVED, 1, QVariant(false));
    EXPECT_EQ(track->getTrackCuePoints().size(), 1);
    message(dj::AUDIO_ALL_CUES_REMOVED, 1, QVariant(true));
    EXPECT_TRUE(track->getTrackCuePoints().isEmpty());
    // The list was emptied after the cue was added, so a single entry shows that the two messages
    // without effect queued nothing.
    EXPECT_EQ(m_workers->saved, QList<TrackPtr> {track});
}

TEST_F(EngineTest, GridModesFollowTheResultsAndOtherDecks)
{
    const TrackPtr track = addTrack("grid.mp3");
    const QString path = track->getTag(ColAbsolutePath);
    QSignalSpy modes(db(), &FPlaylistDatabase::updateMode);
    dj::AUDIOBPMResults results;
    results.path = path;
    results.beats = {{0.0, 0.5, 120.0, 0.0f}, {0.0, 1.0, 120.0, 0.0f}};
    // Smoothed results call for mode 2. Deck 2 starts at 1, so the first message changes the
    // setting, emits the deck's index 1 and queues one save; the repeat finds grid and mode in
    // place and does none of these.
    results.smoothing = true;
    setGridModes({1, 1, 1, 1});
    message(dj::AUDIO_BPM_RESULTS, 2, QVariant::fromValue(results));
    EXPECT_EQ(gridModes()[1], 2);
    ASSERT_EQ(modes.size(), 1);
    EXPECT_EQ(modes[0][0].toInt(), 1);
    EXPECT_EQ(track->beatCount(), 2);
    EXPECT_EQ(m_workers->saved.size(), 1);
    message(dj::AUDIO_BPM_RESULTS, 2, QVariant::fromValue(results)); // same grid, mode 2 already
    EXPECT_EQ(modes.size(), 1);
    EXPECT_EQ(m_workers->saved.size(), 1);

    setGridModes({1, 1, 2, 1});
    for (int deck : {1, 3, 4})
        message(dj::AUDIO_PROPERTY_8, deck, QVariant(path));
    modes.clear();
    // Decks 1, 3 and 4 hold the same track, with deck 3 at mode 2. Deck 1 takes that mode over and
    // is the one index signalled, while deck 4 is expected to stay at 1, as is deck 2, which was
    // given no track.
    message(dj::AUDIO_PROPERTY_177, 3, QVariant());
    EXPECT_EQ(gridModes(), (std::array<int32_t, 4> {2, 1, 2, 1}));
    ASSERT_EQ(modes.size(), 1);
    EXPECT_EQ(modes[0][0].toInt(), 0);
}

TEST_F(EngineTest, PlayCountsAndPlayedMarks)
{
    const TrackPtr first = addTrack("first.mp3");
    // An empty count is taken as 0, so the first play gives "1" and fills both dates. A track that
    // already has a first date keeps it, and only the last one moves.
    first->setTag(ColPlayCount, "");
    db()->UpdateTrackPlayCount(first->getTag(ColAbsolutePath));
    EXPECT_EQ(first->getTag(ColPlayCount), "1");
    EXPECT_TRUE(first->m_dates[ColFirstPlayed].isValid());
    EXPECT_TRUE(first->m_dates[ColLastPlayed].isValid());

    const TrackPtr seven = addTrack("seven.mp3");
    seven->setTag(ColPlayCount, "7");
    const QDateTime earlier = QDateTime::currentDateTime().addDays(-3);
    seven->m_dates[ColFirstPlayed] = earlier;
    db()->UpdateTrackPlayCount(seven->getTag(ColAbsolutePath));
    EXPECT_EQ(seven->getTag(ColPlayCount), "8");
    EXPECT_EQ(seven->m_dates[ColFirstPlayed], earlier);
    EXPECT_GT(seven->m_dates[ColLastPlayed], earlier);
    EXPECT_EQ(m_workers->saved, (QList<TrackPtr> {first, seven}));

    // The upper-case path must find no record: paths are compared with their case, as two files
    // may differ in nothing else.
    db()->UpdatePlayedTrack(seven->getTag(ColAbsolutePath).toUpper(), true);
    EXPECT_FALSE(seven->getWasPlayed());
    db()->UpdatePlayedTrack(seven->getTag(ColAbsolutePath), true);
    EXPECT_TRUE(seven->getWasPlayed());
    QSignalSpy refresh(db(), &FPlaylistDatabase::update_current_tracks_table);
    db()->ClearPlayedTracks();
    EXPECT_FALSE(seven->getWasPlayed());
    EXPECT_EQ(refresh.size(), 1);
}

TEST_F(EngineTest, AutomaticCuesMarkTheSections)
{
    const TrackPtr track = addTrack("sections.mp3");
    const QString path = track->getTag(ColAbsolutePath);
    track->setTag(ColBpm, "120");
    track->setTag(ColSampleRate, "44100");
    track->setBeats(QList<std::pair<double, double>> {{0.0, 120.0}, {0.5, 120.0}}, dj::cfg_gen::BPM_LINEAR);
    // Positions snap to the grid with this size. The beats set above lie 0.5 s apart at 120 BPM,
    // and the whole-second section positions used below come through unmoved.
    dj::global_settings.general.update([](dj::cfg_gen& general) { general.snapSize = 1.0f; });

    // User cues alone give nothing.
    for (int number : {1, 2, 3}) {
        dj::AudioCue cue;
        cue.path = path;
        cue.number = number;
        cue.position = number;
        track->setTrackCuePoint(number, cue);
    }
    EXPECT_EQ(db()->AutoCueTrack(path, false), 0);
    EXPECT_EQ(track->getTrackCuePoints().size(), 3);

    // Twelve sections compete for eight hot cues. 31, 91 and 151 lie one second after the section
    // before them and are passed over, which leaves nine. The first seven of these fill cues 1 to
    // 7, and cue 8 goes to the last section, 240, so 210 is dropped.
    const double seconds[] = {0, 30, 31, 60, 90, 91, 120, 150, 151, 180, 210, 240};
    QMap<int, dj::AudioCue> cues;
    for (int i = 0; i < 12; ++i) {
        dj::AudioCue cue;
        cue.path = path;
        cue.number = 1000 + i;
        cue.position = seconds[i];
        // Names that are numbers decide the color of the cue placed there: "11" comes out as 3 and
        // "-3" as -3, while "x" leaves the default.
        cue.name = i == 0 ? "11" : i == 1 ? "-3" : "x";
        cues.insert(cue.number, cue);
    }
    track->setTrackCuePoints(cues);
    QSignalSpy actions(db(), &FPlaylistDatabase::send_ui_action);
    // The result counts all cues the track then has: twelve sections plus eight placed ones. The
    // pair further down gives 2 + 2 = 4 in the same way.
    EXPECT_EQ(db()->AutoCueTrack(path, true), 20);
    const auto placed = track->getTrackCuePoints();
    const double expected[] = {0, 30, 60, 90, 120, 150, 180, 240};
    for (int n = 1; n <= 8; ++n) {
        SCOPED_TRACE(n);
        EXPECT_DOUBLE_EQ(placed.value(n).position, expected[n - 1]);
    }
    EXPECT_EQ(placed.value(8).name, "OUTRO");
    EXPECT_EQ(placed.value(1).name, "AUTO 15"); // 30 s at 120 BPM: 60 beats, 15 bars
    EXPECT_EQ(placed.value(1).color, 3);
    EXPECT_EQ(placed.value(2).color, -3);
    EXPECT_EQ(placed.value(3).color, dj::AudioCue().color);
    ASSERT_EQ(actions.size(), 2);
    EXPECT_EQ(actions[0][0].value<dj::UIActionEnum>(), dj::UIActionEnum::AutoHotCue);
    EXPECT_EQ(actions[1][0].value<dj::UIActionEnum>(), dj::UIActionEnum::database);

    // 32 beats at 120 BPM to the next section: 8 bars.
    QMap<int, dj::AudioCue> pair;
    for (int i = 0; i < 2; ++i) {
        dj::AudioCue cue;
        cue.path = path;
        cue.number = 1000 + i;
        cue.position = i * 16.0;
        pair.insert(cue.number, cue);
    }
    track->setTrackCuePoints(pair);
    EXPECT_EQ(db()->AutoCueTrack(path, false), 4);
    EXPECT_EQ(track->getTrackCuePoints().value(1).name, "AUTO 8");
}
