// A library of generated tracks in the real main window with the engine on the null device:
// the browser lists the library, its search narrows the list, and a deck's load request
// puts the selected track on that deck.
#include "../../view/main/engine/MainWindowEngineFixture.h"
#include "audio/deck/BassStream.h"
#include "browser/TrackListView.h"
#include "browser/browser_view.h"
#include "dbase/FPlaylistDatabase.h"
#include "dbase/LibraryServices.h"
#include "dbase/SqlConnections.h"
#include "dbase/import/ImportWorkers.h"
#include "support/WavFixture.h"

#include <QDir>
#include <QLineEdit>
#include <QTest>

using namespace dj;
using namespace dj::dbase;

namespace {

class BrowserEndToEnd : public quvara::test::MainWindowEngineFixture
{
protected:
    void SetUp() override
    {
        SqlConnections::forgetFileStates();
        library = FPlaylistDatabase::getInstance();
        ImportWorkers::install();
        MainWindowEngineFixture::SetUp();
        const char* titles[] = {"Night Drive", "Morning Light", "Night Swim", "Deep Water", "Sun Up"};
        for (int i = 0; i < 5; ++i) {
            const QString path = QDir::home().filePath(QStringLiteral("Music/track%1.wav").arg(i));
            QDir().mkpath(QFileInfo(path).absolutePath());
            ASSERT_TRUE(quvara::test::writeSine(path, 220.0 + 40.0 * i, 8.0, 0.5));
            auto track = TrackPtr::create(QFileInfo(path), false, false);
            track->setTag(ColTitle, titles[i]);
            track->setTag(ColBpm, QString::number(110 + 5 * i));
            track->setTag(ColKey, "3");
            track->setBeats(QList<double>({0.5, 1.0, 1.5}), dj::cfg_gen::BpmType(0));
            track->setDanceabilityFromEnergy(3);
            {
                QMutexLocker lock(&track->m_mutex);
                track->m_waveform = {1, 2, 3};
            }
            library->m_allTracksInsert(path, track);
        }
    }
    void TearDown() override
    {
        MainWindowEngineFixture::TearDown();
        SqlConnections::watchThread(nullptr);
        library->Cleanup(nullptr, nullptr);
        LibraryServices::setWorkers(nullptr);
    }
    QStringList shownTitles(view::TrackListView* table) const
    {
        QStringList titles;
        for (int r = 0; r < table->model()->rowCount(); ++r)
            titles << table->model()->index(r, ColTitle).data(kTrackRole).value<TrackPtr>()->getTag(ColTitle);
        return titles;
    }

    FPlaylistDatabase* library = nullptr;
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

    table->selectRow(0);
    const QString chosen = table->model()->index(0, 0).data(kPathRole).toString();
    // A deck's load request goes to the engine, which hands it back to the browser.
    window->receive_action(UIActionEnum::browser_load_deck, 1, control_value(CONTROL_AUTO));
    QElapsedTimer took;
    took.start();
    ASSERT_TRUE(runUntil([&] { return panel->deck1Path() == chosen; }, 2000)) << panel->deck1Path().toStdString();
    bool loaded = false;
    engine->invokeAndWait([&] { loaded = engine->stream(1) && engine->stream(1)->isTrackLoaded(); });
    EXPECT_TRUE(loaded);
    std::printf("deck 1 reported the chosen file after %lld ms (bound 2000 ms)\n", static_cast<long long>(took.elapsed()));
}

} // namespace
