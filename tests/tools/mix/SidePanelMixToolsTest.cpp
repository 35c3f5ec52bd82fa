// The suggestion panel and the preparation list in the real browser panel, registered as the
// program registers them.
#include "MixToolsFixture.h"

#include "browser/SidePanelTools.h"
#include "browser/browser_view.h"
#include "core/AudioRecords.h"
#include "dbase/models/BrowserCategory.h"
#include "tools/mix/MatchSongList.h"
#include "tools/mix/MatchSongWidget.h"
#include "tools/mix/MatchThread.h"
#include "tools/mix/PrepPlaylistWidget.h"

#include <QDragEnterEvent>
#include <QMimeData>
#include <QMutex>
#include <QThread>
#include <QSignalSpy>
#include <QUrl>

using namespace dj;
using namespace dj::dbase;

namespace {

// Builds a browser with both tools registered and drives it with the messages the audio engine
// would send, so the routing between browser, tools and buttons is tested along with the tools.
class SidePanelMixToolsTest : public quvara::test::MixToolsFixture
{
protected:
    void SetUp() override
    {
        MixToolsFixture::SetUp();
        // Both tools must be in the registry before the browser is constructed, since it takes its
        // tools from there.
        MatchSongWidget::registerWithBrowser();
        PrepPlaylistWidget::registerWithBrowser();
        panel = std::make_unique<view::browser_view>(nullptr, "default;Roboto,9,-1,5,50,0,0,0,0,0;#000000");
        // The registry is static and would outlive the test. The browser already has its tools, so
        // it can be emptied here.
        view::SidePanelTools::registry() = view::SidePanelTools();
        panel->resize(1400, 700);
        panel->show();
    }
    void TearDown() override
    {
        // The browser goes first, while the library and the settings its tools use are still in
        // place.
        panel.reset();
        MixToolsFixture::TearDown();
    }

    std::unique_ptr<view::browser_view> panel;
};

} // namespace

TEST_F(SidePanelMixToolsTest, AssistantSuggestsForDeckOneAndPrepTakesDrops)
{
    ASSERT_TRUE(panel->assistantButton()->isEnabled());
    ASSERT_TRUE(panel->prepButton()->isEnabled());
    // The browser hands out general types; a cast gives null if another class was installed, which
    // the assertion below catches.
    auto* assistant = qobject_cast<MatchSongWidget*>(panel->assistantTool());
    auto* prep = qobject_cast<PrepPlaylistWidget*>(panel->prepPlaylistTool());
    auto* dropButton = qobject_cast<PrepPlaylistButton*>(panel->prepButton());
    ASSERT_TRUE(assistant && prep && dropButton);
    EXPECT_EQ(dropButton->property("dropzone").toInt(), 0);

    const TrackPtr reference = add("reference", 124, 3, 4);
    QList<TrackPtr> candidates;
    // Tempos 118 to 129 around the reference's 124, keys 3 to 14 and energies 1 to 6 twice over,
    // so there are more candidates than rows to fill.
    for (int i = 0; i < 12; ++i)
        candidates << add(QStringLiteral("c%1").arg(i), 118.0f + float(i), (3 + i) % 24, 1 + i % 6);
    QSignalSpy actions(panel.get(), &view::browser_view::do_action);

    // Deck 1 opens the reference; the engine names deck 2 as master, then deck 1 again.
    panel->received_audio_property_changed(AUDIO_PROPERTY_8, 1, pathOf(reference));
    panel->received_audio_property_changed(AUDIO_MASTER_DECK, 2, QVariant());
    // Decks count from 1 in the message but from 0 in the assistant: 2 gives 1, and 1 gives 0.
    EXPECT_EQ(assistant->getMasterDeck(), 1);
    panel->received_audio_property_changed(AUDIO_MASTER_DECK, 1, QVariant());
    EXPECT_EQ(assistant->getMasterDeck(), 0);

    panel->assistantButton()->setChecked(true);
    ASSERT_TRUE(assistant->isVisible());
    // The suggestions are computed on a worker thread, so the rows arrive some time after the
    // panel is shown.
    ASSERT_TRUE(runUntil([&] { return assistant->list()->count() > 0; }));
    EXPECT_LE(assistant->list()->count(), 5);
    const QString first = assistant->list()->rowPaths().first();
    EXPECT_NE(first, pathOf(reference));

    // The controller browses the suggestions while they are shown and loads the chosen one.
    panel->received_audio_property_changed(AUDIO_PROPERTY_71, 0, 1);
    EXPECT_EQ(assistant->list()->currentRow(), 1);
    // The value is a step, not a row: from row 1, three steps up would be -2, and the selection
    // stops at row 0.
    panel->received_audio_property_changed(AUDIO_PROPERTY_71, 0, -3);
    EXPECT_EQ(assistant->list()->currentRow(), 0);
    panel->received_audio_property_changed(AUDIO_PROPERTY_71, 0, 1);
    // Read before loading, because loading closes the panel and the list need not stay as it is.
    const QString second = assistant->list()->rowPaths().value(1);
    actions.clear();
    panel->received_audio_property_changed(AUDIO_PROPERTY_108, 2, QVariant());
    ASSERT_FALSE(actions.isEmpty());
    // The signal carries the action, the deck and a control value whose text is the path. Only the
    // last emission is examined, as other actions may come before it.
    EXPECT_EQ(actions.last().at(0).value<UIActionEnum>(), UIActionEnum::load);
    EXPECT_EQ(actions.last().at(1).toInt(), 2);
    EXPECT_EQ(actions.last().at(2).value<control_value>().text, second);
    EXPECT_FALSE(assistant->isVisible());
    // Loading has closed the panel, so it is opened again for the double-click.
    panel->assistantButton()->setChecked(true);
    ASSERT_TRUE(assistant->isVisible());

    actions.clear();
    emit assistant->list()->itemDoubleClicked(assistant->list()->item(0));
    ASSERT_FALSE(actions.isEmpty());
    EXPECT_EQ(actions.last().at(0).value<UIActionEnum>(), UIActionEnum::load);
    EXPECT_EQ(actions.last().at(2).value<control_value>().text, first);
    EXPECT_FALSE(panel->sidePanel()->isVisible());

    // Three rows dropped on the closed list's button join it.
    auto* mime = new QMimeData;
    // The preparation list has not been opened yet, so these tracks have to be collected while it
    // is hidden.
    mime->setUrls({QUrl::fromLocalFile(pathOf(candidates[0])), QUrl::fromLocalFile(pathOf(candidates[1])),
        QUrl::fromLocalFile(pathOf(candidates[2]))});
    QDragEnterEvent enter(QPoint(5, 5), Qt::MoveAction, mime, Qt::LeftButton, {});
    QCoreApplication::sendEvent(dropButton, &enter);
    EXPECT_TRUE(enter.isAccepted());
    // The highlight lasts only as long as the drag hovers; the drop must switch it off again.
    EXPECT_TRUE(dropButton->highlighted());
    QDropEvent drop(QPointF(5, 5), Qt::MoveAction, mime, Qt::LeftButton, {});
    QCoreApplication::sendEvent(dropButton, &drop);
    EXPECT_FALSE(dropButton->highlighted());
    // The events only borrow the mime data, so it is freed once both have been delivered.
    delete mime;
    // Opening the list for the first time restores its stored state, and that must not wipe the
    // three rows dropped before.
    panel->prepButton()->setChecked(true);
    EXPECT_TRUE(prep->isVisible());
    EXPECT_TRUE(prep->getIsRestoredState());
    EXPECT_EQ(prep->list()->rowPaths(),
        (QList<QString> {pathOf(candidates[0]), pathOf(candidates[1]), pathOf(candidates[2])}));

    // A double-click in the list loads the track through the browser.
    actions.clear();
    emit prep->list()->itemDoubleClicked(prep->list()->item(0));
    ASSERT_FALSE(actions.isEmpty());
    EXPECT_EQ(actions.last().at(0).value<UIActionEnum>(), UIActionEnum::load);
    EXPECT_EQ(actions.last().at(2).value<control_value>().text, pathOf(candidates[0]));
    // Three rows less the loaded one.
    EXPECT_EQ(prep->list()->count(), 2);
}

TEST_F(SidePanelMixToolsTest, SmartMixAndCategoriesSetTheAssistantsMode)
{
    auto* assistant = qobject_cast<MatchSongWidget*>(panel->assistantTool());
    ASSERT_TRUE(assistant);
    const auto a = add("a");
    const auto b = add("b", 121);
    // The mix must be running in the library before the browser is told, since the assistant then
    // shows its plan.
    db()->setChannelTracks({a, b}, 1);
    db()->StartMix(1, true, pathOf(a));
    panel->received_audio_property_changed(AUDIO_PROPERTY_56, 0, 1);
    EXPECT_EQ(assistant->getWidgetMode(), BEHAVIOR_SMART_MIX);
    panel->ReceiveCategoryChanged(CAT_BEATPORT);
    EXPECT_EQ(assistant->getWidgetMode(), BEHAVIOR_SMART_MIX); // kept while the smart mix runs
    // The category picked during the mix takes effect now that the mix has ended: the mode becomes
    // the fixed source and not the assistant from before.
    panel->received_audio_property_changed(AUDIO_PROPERTY_56, 0, 0);
    EXPECT_EQ(assistant->getWidgetMode(), BEHAVIOR_SOURCE_FIXED);
    panel->ReceiveCategoryChanged(CAT_PLAYLISTS);
    EXPECT_EQ(assistant->getWidgetMode(), BEHAVIOR_ASSISTANT);
}

TEST_F(SidePanelMixToolsTest, DeckNewsRefreshTheShownSuggestions)
{
    auto* assistant = qobject_cast<MatchSongWidget*>(panel->assistantTool());
    ASSERT_TRUE(assistant);
    // The counter is raised on the worker thread and read on the test's thread, so both sides go
    // through this lock.
    QMutex mutex;
    int computed = 0;
    // Installed before a track is loaded so that the very first computation is counted. The empty
    // result keeps the test independent of the scoring.
    assistant->worker()->setCompute([&](const MatchThread::Request&) {
        QMutexLocker lock(&mutex);
        ++computed;
        return QMultiMap<int, QString>();
    });
    const auto count = [&] {
        QMutexLocker lock(&mutex);
        return computed;
    };
    const TrackPtr reference = add("reference", 124, 3, 3);
    const TrackPtr other = add("other");
    panel->received_audio_property_changed(AUDIO_PROPERTY_8, 1, pathOf(reference));
    panel->assistantButton()->setChecked(true);
    // The first computation must be over before the cases start; otherwise it could be counted as
    // the refresh of a case that should cause none.
    ASSERT_TRUE(runUntil([&] { return count() == 1; }));

    // Returns a function that sends the message later, with its own reference to the track. Both
    // tracks are reported for deck 1, so only the path tells the loaded track from the other.
    const auto analysed = [this](const TrackPtr& track) {
        return [this, track] {
            AudioAnalyzeData message;
            message.kind = 2;
            message.path = pathOf(track);
            panel->received_audio_property_changed(AUDIO_ANALYZE_MESSAGE, 1, QVariant::fromValue(message));
        };
    };
    // The refreshes flag says whether the notification must lead to exactly one new computation or
    // to none.
    struct Case
    {
        const char* name;
        std::function<void()> notify;
        bool refreshes;
    };
    const Case cases[] = {
        {"the deck's track analysed", analysed(reference), true},
        {"another track analysed", analysed(other), false},
        {"an energy step", [this] { panel->received_audio_property_changed(AUDIO_PROPERTY_149, 1, 1); }, true},
        {"played marks reset", [this] { panel->ResetPlayedStatus(); }, true},
        {"the total time of the whole library", [this] { panel->updateTotalTime(); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int before = count();
        c.notify();
        if (c.refreshes) {
            EXPECT_TRUE(runUntil([&] { return count() == before + 1; }));
        } else {
            // There is nothing to wait for when no refresh is expected, so the worker gets 200 ms
            // and queued events are handled before the count is compared.
            QThread::msleep(200);
            QCoreApplication::processEvents();
            EXPECT_EQ(count(), before);
        }
    }
}
