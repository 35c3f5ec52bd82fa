// The automix queue, its smart-mix plan and the harmonic score behind it.
#include "core/global_settings.h"
#include "dbase/DeckTrackLibrary.h"
#include "dbase/LoadedLibraryFixture.h"

#include <QSignalSpy>

using namespace dj::dbase;

namespace {

class AutomixMatchingTest : public quvara::test::LoadedLibraryFixture
{
protected:
    void SetUp() override
    {
        auto general = m_general;
        general.useIntroOutro = false;
        dj::global_settings.general.set(general);
        LoadedLibraryFixture::SetUp();
    }
    void TearDown() override
    {
        LoadedLibraryFixture::TearDown();
        dj::global_settings.general.set(m_general);
    }
    // An analysed track of 200 s, long enough for any fade.
    TrackPtr add(const QString& name, float bpm, int key, int energy, int number = 0)
    {
        const QString path = makeFile(musicFolder() + "/" + name + ".mp3");
        auto track = TrackPtr::create(QFileInfo(path), false, false);
        track->setTag(ColBpm, QString::number(bpm));
        track->setTag(ColKey, QString::number(key));
        track->setTag(ColEnergy, QString::number(energy));
        track->setTag(ColLength, "200");
        track->setTag(ColPlaylistPosition, number ? QString::number(number) : QString());
        track->setBeats(QList<std::pair<double, double>> {{0.5, bpm}, {1.0, bpm}}, dj::cfg_gen::BpmType(2));
        track->m_waveform = {1, 2};
        db()->m_allTracksInsert(path, track);
        return track;
    }
    static QString pathOf(const TrackPtr& t) { return t->getTag(ColAbsolutePath); }
    dj::cfg_gen m_general = dj::global_settings.general.get();
};

TEST_F(AutomixMatchingTest, PlainQueueFollowsTheNumbersAndRepeats)
{
    const auto a = add("a", 120, 0, 3, 1);
    const auto c = add("c", 120, 0, 3, 10);
    const auto b = add("b", 120, 0, 3, 2);
    db()->setChannelTracks({c, a, b}, 1);
    EXPECT_TRUE(db()->StartMix(1, false, pathOf(b)).isEmpty()) << "plain automix needs a playlist";
    db()->SetPlaylist("#/L", true);
    EXPECT_EQ(db()->StartMix(1, false, pathOf(b)).media.path, pathOf(b));
    // The decks reach the same queue through their library adapter.
    DeckTrackLibrary decks(db());
    EXPECT_EQ(decks.NumberOfAutomixTracks(), 3);
    EXPECT_EQ(decks.GetCurrentAutomixTrack(), 1);
    EXPECT_EQ(decks.SetNextAutomixTrack().media.path, pathOf(c));
    EXPECT_TRUE(decks.SetNextAutomixTrack().isEmpty());
    db()->SetAutomixRepeat(true);
    db()->SetCurrentAutomixTrack(pathOf(c), 1);
    EXPECT_EQ(db()->SetNextAutomixTrack().media.path, pathOf(a));
    EXPECT_FALSE(db()->SetCurrentAutomixTrack(pathOf(c), 2));

    // Too short for two fades of 16 beats: 32 beats stay out, 33 go in.
    const auto shortTrack = add("short", 120, 0, 3, 3);
    shortTrack->setTag(ColLength, "16");
    const auto justLong = add("long", 120, 0, 3, 4);
    justLong->setTag(ColLength, "16.5");
    db()->setChannelTracks({a, shortTrack, justLong}, 1);
    db()->UpdateAutomixTracks(1);
    EXPECT_EQ(db()->NumberOfAutomixTracks(), 2);
}

TEST_F(AutomixMatchingTest, QueueWithARepeatedTrackGoesOnFromWhereItPlayed)
{
    const auto a = add("a", 120, 0, 3);
    const auto b = add("b", 120, 0, 3);
    const auto c = add("c", 120, 0, 3);
    db()->setChannelTracks({a, b, a, c}, 1);
    db()->SetPlaylist("#/L", true);
    db()->SetAutomixRepeat(false);
    ASSERT_EQ(db()->StartMix(1, false, pathOf(a)).media.path, pathOf(a));
    QStringList heard;
    for (int i = 0; i < 4; ++i)
        heard << QFileInfo(db()->SetNextAutomixTrack().media.path).completeBaseName();
    EXPECT_EQ(heard, QStringList({"b", "a", "c", ""}));

    db()->SetAutomixRepeat(true);
    ASSERT_TRUE(db()->SetCurrentAutomixTrack(pathOf(a), 1)); // from outside: the first "a"
    heard.clear();
    for (int i = 0; i < 4; ++i) {
        heard << QFileInfo(db()->SetNextAutomixTrack().media.path).completeBaseName();
        if (i == 1) {
            // A refreshed queue keeps the second "a" as the one playing.
            db()->UpdateAutomixTracks(1);
            EXPECT_EQ(DeckTrackLibrary(db()).GetCurrentAutomixTrack(), 2);
        }
    }
    EXPECT_EQ(heard, QStringList({"b", "a", "c", "a"}));
    EXPECT_EQ(DeckTrackLibrary(db()).GetCurrentAutomixTrack(), 0);
}

TEST_F(AutomixMatchingTest, SmartMixPlansBestMatchesAndTakesForcedTracks)
{
    const auto start = add("start", 120, 0, 3);
    const auto far = add("far", 150, 5, 3);
    const auto tie1 = add("tie1", 121, 0, 3);
    const auto tie2 = add("tie2", 121, 0, 3);
    db()->setChannelTracks({start, far, tie1, tie2}, 1);
    db()->StartMix(1, true, pathOf(start));
    QList<QString> plan;
    int cursor = -2;
    db()->GetSmartMixPlanSnapshot(plan, cursor);
    EXPECT_EQ(plan, (QList<QString> {pathOf(start), pathOf(tie1), pathOf(tie2), pathOf(far)}));
    EXPECT_EQ(cursor, 0);

    db()->ForceNextAutomixTrack(pathOf(far));
    EXPECT_EQ(db()->SetNextAutomixTrack().media.path, pathOf(far));
    EXPECT_EQ(db()->GetSmartMixPlanCursor(), 0);
    EXPECT_EQ(db()->SetNextAutomixTrack().media.path, pathOf(tie1));
    db()->RemoveTrackFromMix(pathOf(tie1));
    EXPECT_EQ(db()->SetNextAutomixTrack().media.path, pathOf(tie2));
}

TEST_F(AutomixMatchingTest, EnergyTargetStaysInRangeAndIsRelayedOnce)
{
    QList<TrackPtr> tracks;
    for (int i = 0; i < 4; ++i)
        tracks << add(QString("t%1").arg(i), 120, 0, i == 0 ? 4 : 3);
    QSignalSpy actions(db(), &FPlaylistDatabase::send_ui_action);
    // Three installs of a new queue into the same member.
    for (int round = 0; round < 3; ++round) {
        db()->setChannelTracks(tracks.mid(0, 2 + round % 2), 1);
        db()->StartMix(1, true, pathOf(tracks[0]));
    }
    actions.clear();
    db()->adjustSmartMixEnergyLevel(-1);
    ASSERT_EQ(actions.size(), 1);
    EXPECT_EQ(actions[0][0].value<dj::UIActionEnum>(), dj::UIActionEnum::send_energy_target);
    EXPECT_EQ(db()->getTargetedEnergyLevel(), 3);
    for (const auto& [delta, expected] : {std::pair {+5, 6}, {+1, 6}, {-5, 1}, {-3, 1}}) {
        db()->adjustSmartMixEnergyLevel(delta);
        EXPECT_EQ(db()->getTargetedEnergyLevel(), expected) << delta;
    }
}

TEST_F(AutomixMatchingTest, ScoresAndKeyDistances)
{
    EXPECT_EQ(db()->getMatchScore(add("r", 100, 3, 2), 0, add("c", 103, 3, 5), false, false), 10);
    const auto ref = add("ref", 100, 3, 3);
    const struct
    {
        float bpm;
        int points;
    } tempos[] = {{110, 2}, {125, 1}, {126, 0}, {200, 0}};
    for (const auto& t : tempos)
        EXPECT_EQ(db()->getMatchScore(ref, 0, add(QString("b%1").arg(t.bpm), t.bpm, -1, 3), false, false), 5 + t.points)
            << t.bpm;
    const int keys[][3] = {{12, 19, 1}, {12, 3, 1}, {12, 10, 2}, {16, 23, 1}, {-1, 3, 24}, {5, 5, 0}};
    for (const auto& k : keys)
        EXPECT_EQ(FPlaylistDatabase::keyWheelDistance(k[0], k[1]), k[2]) << k[0] << " " << k[1];
    EXPECT_EQ(db()->getMatchScore(ref, 5, add("e2", 100, -1, 2), true, false), 2 + 3);
    EXPECT_EQ(db()->getMatchScore(ref, 1, add("e6", 100, -1, 6), true, false), 0 + 3);

    // Suggestions leave out the reference and samples, and stop at the count of perfect scores.
    auto sample = add("sample", 100, 3, 3);
    sample->SetIsSample(true);
    for (int i = 0; i < 3; ++i)
        add(QString("p%1").arg(i), 100, 3, 3);
    const QMultiMap<int, QString> library = db()->computeMatchList(pathOf(ref), -1, 20, 0, true, true, {});
    EXPECT_FALSE(library.values().contains(pathOf(ref)));
    EXPECT_FALSE(library.values().contains(pathOf(sample)));
    EXPECT_EQ(library.count(10), 3);
    EXPECT_EQ(db()->computeMatchList(pathOf(ref), -1, 2, 0, true, true, {}).count(10), 2);
    EXPECT_TRUE(db()->computeMatchList("/not/there.mp3", -1, 5, 0, true, true, {}).isEmpty());
}

} // namespace
