// A library file of generated tracks in the real main window with the engine on the null
// device: the browser lists the library, its search narrows the list, and a row dragged onto
// deck 1 or a deck's load request puts the track on that deck.
#include "../../view/main/engine/MainWindowEngineFixture.h"
#include "audio/deck/BassStream.h"
#include "browser/TrackListView.h"
#include "browser/browser_view.h"
#include "view/skin/dropzone_view.h"
#include "GeneratedLibrary.h"

#include <QDir>
#include <QApplication>
#include <QLineEdit>
#include <QMimeData>
#include <QTest>

using namespace dj;
using namespace dj::dbase;

namespace {

class BrowserEndToEnd : public quvara::test::MainWindowEngineFixture
{
protected:
    void SetUp() override
    {
        quvara::test::storeGeneratedLibrary({"Night Drive", "Morning Light", "Night Swim", "Deep Water", "Sun Up"});
        if (HasFatalFailure())
            return;
        MainWindowEngineFixture::SetUp();
    }
    void TearDown() override
    {
        view::TrackListView::dragExecutor() = [](QWidget*, QMimeData* payload, const QPixmap&) { delete payload; };
        MainWindowEngineFixture::TearDown();
        quvara::test::closeGeneratedLibrary();
    }
    QStringList shownTitles(view::TrackListView* table) const
    {
        QStringList titles;
        for (int r = 0; r < table->model()->rowCount(); ++r)
            titles << table->model()->index(r, ColTitle).data(kTrackRole).value<TrackPtr>()->getTag(ColTitle);
        return titles;
    }
};

TEST_F(BrowserEndToEnd, TheLibraryListsSearchesAndLoadsOnADeck)
{
    window->resize(1920, 1080);
    window->show();
    view::browser_view* panel = window->browser();
    ASSERT_TRUE(panel);
    view::TrackListView* table = panel->table();
    ASSERT_TRUE(runUntil([&] { return table->model()->rowCount() == 5; }));

    QTest::keyClicks(panel->searchBar(), "night");
    ASSERT_TRUE(runUntil([&] { return table->model()->rowCount() == 2; }));
    QStringList found = shownTitles(table);
    found.sort();
    EXPECT_EQ(found, QStringList({"Night Drive", "Night Swim"}));

    // Deck 1's drop zone: the deck panel itself.
    view::dropzone_view* deckZone = nullptr;
    for (view::dropzone_view* zone : window->findChildren<view::dropzone_view*>())
        if (zone->channel() == 1 && zone->isVisible()
            && (!deckZone || zone->width() * zone->height() > deckZone->width() * deckZone->height()))
            deckZone = zone;
    ASSERT_TRUE(deckZone);

    // The first row dragged out of the browser onto deck 1: the system drag the table hands
    // over ends with a drop on the deck's zone.
    const QString chosen = table->model()->index(0, 0).data(kPathRole).toString();
    int handed = 0;
    view::TrackListView::dragExecutor() = [&](QWidget*, QMimeData* payload, const QPixmap&) {
        ++handed;
        const QPoint at = deckZone->rect().center();
        QDragEnterEvent enter(at, Qt::CopyAction, payload, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(deckZone, &enter);
        QDropEvent drop(at, Qt::CopyAction, payload, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(deckZone, &drop);
        delete payload;
    };
    QWidget* viewport = table->viewport();
    const QPoint row = table->visualRect(table->model()->index(0, ColTitle)).center();
    auto moveTo = [&](const QPoint& global) {
        QMouseEvent move(QEvent::MouseMove, viewport->mapFromGlobal(global), global, Qt::NoButton, Qt::LeftButton,
            Qt::NoModifier);
        QApplication::sendEvent(viewport, &move);
    };
    QElapsedTimer took;
    took.start();
    QTest::mousePress(viewport, Qt::LeftButton, {}, row);
    moveTo(viewport->mapToGlobal(row + QPoint(2, 0)));
    moveTo(deckZone->mapToGlobal(deckZone->rect().center()));
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, viewport->mapFromGlobal(deckZone->mapToGlobal(deckZone->rect().center())));
    EXPECT_EQ(handed, 1);
    // The load runs on the engine's thread: waited for generously, as on a busy machine.
    ASSERT_TRUE(runUntil([&] { return panel->deck1Path() == chosen; }, 30000)) << panel->deck1Path().toStdString();
    bool loaded = false;
    engine->invokeAndWait([&] { loaded = engine->stream(1) && engine->stream(1)->isTrackLoaded(); });
    EXPECT_TRUE(loaded);
    std::printf(
        "deck 1 reported the dragged file after %lld ms (waited up to 30 s)\n", static_cast<long long>(took.elapsed()));

    // A deck's load request goes to the engine, which hands it back to the browser: the
    // selected row goes to deck 2.
    table->selectRow(1);
    const QString second = table->model()->index(1, 0).data(kPathRole).toString();
    QString deck2Path;
    QObject::connect(engine.get(), &audio::BassControl::send_audio_property_changed_fps_rate, panel,
        [&](AUDIOEnum property, int deck, QVariant value) {
            if (property == AUDIO_PROPERTY_8 && deck == 2)
                deck2Path = value.toString();
        });
    took.restart();
    window->receive_action(UIActionEnum::browser_load_deck, 2, control_value(CONTROL_AUTO));
    EXPECT_TRUE(runUntil([&] { return deck2Path == second; }, 30000)) << deck2Path.toStdString();
    std::printf("deck 2 reported the selected file after %lld ms (waited up to 30 s)\n",
        static_cast<long long>(took.elapsed()));
}

} // namespace
