// The browser panel with streaming services and an accounts page: sign-in, refreshes,
// download rows and the Beatport and Tidal track-menu commands, against recording doubles.
#include "BrowserFixture.h"

#include "browser/BrowserPrompts.h"
#include "browser/CategoryList.h"
#include "browser/ExplorerTreeView.h"
#include "browser/browser_view.h"
#include "core/SettingsConnectPageBase.h"
#include "core/global_settings.h"
#include "dbase/LibraryDoubles.h"
#include "dbase/StreamingStubs.h"
#include "dbase/models/BrowserModel.h"
#include "dbase/models/BrowserTreeItem.h"
#include "view/skin/SkinPrompt.h"

#include <QAction>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

namespace {

using namespace dj;
using namespace dj::dbase;
using dj::view::browser_view;
using quvara::test::BeatportStub;
using quvara::test::SoundCloudStub;
using quvara::test::TidalStub;

const QString kDescriptor = QStringLiteral("default;Roboto,9,-1,5,50,0,0,0,0,0;#000000");

// A sign-in widget: the SoundCloud one signals ProfileUpdated, the Tidal one profileUpdated.
class ProfileWidget : public QWidget
{
    Q_OBJECT

signals:
    // The two names differ only in the case of the first letter, so each test has to emit the one
    // that belongs to the service it means.
    void ProfileUpdated();
    void profileUpdated();
};

// An accounts page whose state the tests set directly: go and tidal decide what the panel is told
// about each sign-in, and saves counts how often it asked for the settings to be stored. Changing
// a flag emits nothing by itself; the panel learns of it when it next asks or when a widget
// signals.
class AccountsPage : public dj::SettingsPageBase, public dj::SettingsConnectPageBase
{
    Q_OBJECT

public:
    bool isGoConnected() const override { return go; }
    bool isTidalConnected() const override { return tidal; }
    QObject* getSoundCloudWidget() const override { return soundCloudWidget; }
    QObject* getTidalWidget() const override { return tidalWidget; }
    void saveSettings() override { ++saves; }

    bool go = false;
    bool tidal = false;
    int saves = 0;
    ProfileWidget* soundCloudWidget = new ProfileWidget;
    ProfileWidget* tidalWidget = new ProfileWidget;
    // The two widgets have no parent, so the page owns them and has to delete them itself.
    ~AccountsPage() override
    {
        delete soundCloudWidget;
        delete tidalWidget;
    }
};

// Notes each menu it is given and returns at once with no chosen action, as if the user had
// dismissed it. A real menu would block the test. Dialogs end with 0, which is QDialog::Rejected.
class MenuPrompt : public dj::view::SkinPrompt
{
public:
    QAction* execMenu(QMenu& menu, const QPoint&) override
    {
        menus << &menu;
        return nullptr;
    }
    int execDialog(QDialog&) override { return 0; }
    QList<QMenu*> menus;
};

// Puts service doubles behind the panel that write every call they receive as text into a list, in
// the form name(arguments). Tests compare whole lists, so order, number and absence of calls are
// all checked at once. Services, accounts page and panel are created by separate helpers, because
// several tests depend on which of them exists first.
class BrowserStreamingTest : public quvara::test::BrowserFixture
{
protected:
    void SetUp() override
    {
        BrowserFixture::SetUp();
        doubles = std::make_unique<quvara::test::InstalledDoubles>();
        dj::view::SkinPrompt::install(&prompt);
        // Every question for a name is recorded and answered with the fixture's current answer, so
        // a test sets that before it triggers a command that asks. The function captures the
        // fixture and is therefore reset in TearDown.
        dj::view::BrowserPrompts::instance().askNewName = [this](QWidget*, int type, const QString& parentPath) {
            asked << QString::number(type) + ":" + parentPath;
            return answer;
        };
        dj::view::BrowserPrompts::instance().inform = [](const QString&, const QString&) { };
    }
    void TearDown() override
    {
        // The panel goes first, while the services and the accounts page it uses are still
        // registered. They are taken away after it, and the base fixture comes last.
        errors.reset();
        panel.reset();
        quvara::test::StreamingStubs::unregisterAll();
        settings_manager::instance()->unregister_settings_panel(SETTINGS_CONNECT);
        dj::view::BrowserPrompts::reset();
        // The prompt is a member of the fixture, so the installed pointer must be dropped before
        // the fixture is destroyed.
        dj::view::SkinPrompt::install(nullptr);
        doubles.reset();
        BrowserFixture::TearDown();
    }

    // The registry and the fixture share the doubles, so a test can still read the calls and emit
    // signals on them after registering.
    void registerAll()
    {
        LibraryServices::setBeatportService(beatport);
        LibraryServices::setSoundCloudService(soundCloud);
        LibraryServices::setTidalService(tidal);
    }
    // Returns the registered page so that the test can sign accounts in and out later. It is
    // called before makePanel wherever a test needs the page.
    AccountsPage* addAccountsPage()
    {
        auto* page = new AccountsPage;
        settings_manager::instance()->register_settings_panel(SETTINGS_CONNECT, page);
        return page;
    }
    void makePanel()
    {
        // The spy on the previous panel is dropped before that panel is replaced. The new spy
        // starts after construction, so errors sent while building are not counted.
        errors.reset();
        panel = std::make_unique<browser_view>(nullptr, kDescriptor);
        errors = std::make_unique<QSignalSpy>(panel.get(), &browser_view::send_error);
    }
    dj::view::CategoryList* strip() const { return panel->findChild<dj::view::CategoryList*>(); }

    // Hands the rows over directly in the variant, with an empty path, so no library query or
    // service is needed to fill the table. Selecting them all makes them the target of the menu
    // commands.
    void showAndSelectAll(const QList<TrackPtr>& list)
    {
        panel->table()->UpdateView(QString(), CATEGORY(5), QVariant::fromValue(list));
        panel->table()->selectAll();
    }
    QList<TrackPtr> streamed(const QString& prefix, int count)
    {
        QList<TrackPtr> list;
        for (int n = 1; n <= count; ++n)
            list << track(prefix + QString::number(n), {QStringLiteral("s%1").arg(n)});
        return list;
    }
    // Compares the full text including the mnemonic ampersand, so "&Remove" and "Remove" are
    // different entries. Null means that the menu has no such entry; hidden entries are found too.
    static QAction* entry(QMenu* menu, const QString& text)
    {
        for (QAction* action : menu->actions())
            if (action->text() == text)
                return action;
        return nullptr;
    }

    MenuPrompt prompt;
    QString answer;
    QStringList asked; // the name questions, as type:parent path
    std::unique_ptr<quvara::test::InstalledDoubles> doubles;
    std::shared_ptr<BeatportStub> beatport = std::make_shared<BeatportStub>();
    std::shared_ptr<SoundCloudStub> soundCloud = std::make_shared<SoundCloudStub>();
    std::shared_ptr<TidalStub> tidal = std::make_shared<TidalStub>();
    std::unique_ptr<browser_view> panel;
    std::unique_ptr<QSignalSpy> errors;
};

// The calls one refresh makes, in order. An empty argument is written as nothing, so "(13,)" has
// an empty second argument and "(,13)" an empty first one.
const QStringList kTidalRefresh = {"getTidalPlaylists(13,)", "getTidalPlaylists(14,)", "getTidalPlaylists(15,)",
    "getTidalPlaylists(16,)", "getTidalPlaylists(17,)", "getTidalTracks(,13)"};
const QStringList kSoundCloudRefresh = {"getSCPlaylists(0)", "getSCPlaylists(1)", "getSCPlaylists(2)"};

TEST_F(BrowserStreamingTest, WithoutTheAccountsPageNobodySignsInAndInitWaitsForNothing)
{
    registerAll();
    makePanel();
    panel->show();
    QSignalSpy go(panel.get(), &browser_view::showGo);
    panel->init();
    // Both services are registered, yet init leaves them alone because no page can tell whether
    // anyone is signed in.
    EXPECT_TRUE(soundCloud->calls.isEmpty());
    EXPECT_TRUE(tidal->calls.isEmpty());
    panel->updateSoundcloudLoginPage("p", 84, QVariant());
    panel->updateSoundcloudLoginPage("q", 80, QVariant());
    // Category 84 opens the bar when there is an accounts page; without one it stays hidden and no
    // sign-in is requested.
    EXPECT_TRUE(panel->signInBar()->isHidden());
    EXPECT_EQ(go.count(), 0);
    // The SoundCloud list is still remembered for a later refresh.
    EXPECT_EQ(panel->lastSoundcloudCategory(), 80);
    // A settings change refreshes whatever the registered services hold.
    panel->received_settings_changed(SETTINGS_MIDI);
    // The comparison covers the whole list, so it also proves that the two category changes above
    // made no call of their own.
    EXPECT_EQ(soundCloud->calls, kSoundCloudRefresh);
    EXPECT_EQ(tidal->calls, kTidalRefresh);

    // Tidal rows open no menu without a signed-in account.
    showAndSelectAll(streamed("TIDAL://tracks/", 2));
    EXPECT_EQ(panel->prepareTrackMenu(CAT_ALL_SONGS), nullptr);
}

TEST_F(BrowserStreamingTest, InitRefreshesSignedInAccountsAndWaitsOnceForTheOthers)
{
    registerAll();
    AccountsPage* page = addAccountsPage();
    // One account is signed in and the other is not, so that init has to take both branches:
    // refresh Tidal at once and wait for SoundCloud's widget.
    page->tidal = true;
    makePanel();
    panel->init();
    EXPECT_EQ(tidal->calls, kTidalRefresh);
    EXPECT_TRUE(soundCloud->calls.isEmpty());
    // Saves are counted per refresh: one for Tidal in init and a second when SoundCloud signs in.
    // The signals that lead to no refresh leave the count at 2.
    EXPECT_EQ(page->saves, 1);

    // A profile change that is no sign-in keeps waiting; the sign-in refreshes once.
    emit page->soundCloudWidget->ProfileUpdated();
    EXPECT_TRUE(soundCloud->calls.isEmpty());
    page->go = true;
    emit page->soundCloudWidget->ProfileUpdated();
    // The same signal again after the sign-in. The wait ended with the first one, so the list of
    // calls must not grow to a second refresh.
    emit page->soundCloudWidget->ProfileUpdated();
    EXPECT_EQ(soundCloud->calls, kSoundCloudRefresh);
    // Tidal was signed in already: nobody waits on its widget.
    emit page->tidalWidget->profileUpdated();
    EXPECT_EQ(tidal->calls, kTidalRefresh);
    EXPECT_EQ(page->saves, 2);
}

TEST_F(BrowserStreamingTest, TheSoundCloudBarAndTheRememberedListFollowTheChosenNode)
{
    registerAll();
    AccountsPage* page = addAccountsPage();
    makePanel();
    panel->show();
    QSignalSpy go(panel.get(), &browser_view::showGo);
    struct Case
    {
        int category;
        bool bar;
        int stored;
        int goRequests; // showGo(false) so far: once per change of the remembered list
    };
    // The cases build on each other. 84 opens the bar; 80 closes it and is remembered; 88 changes
    // nothing; 94 is remembered as 93 and 87 as 78, each with one more request. 86 opens the bar
    // and clears the list to 0, and clearing sends no request, so the count stays 3. 77 keeps the
    // 0.
    const Case cases[] = {
        {84, true, 0, 0},
        {80, false, 80, 1},
        {88, false, 80, 1},
        {94, false, 93, 2},
        {87, false, 78, 3},
        {86, true, 0, 3},
        {77, false, 0, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.category);
        panel->updateSoundcloudLoginPage(QStringLiteral("node%1").arg(c.category), c.category, QVariant());
        EXPECT_EQ(!panel->signInBar()->isHidden(), c.bar);
        EXPECT_EQ(panel->lastSoundcloudCategory(), c.stored);
        EXPECT_EQ(go.count(), c.goRequests);
    }
    for (const auto& call : go)
        EXPECT_FALSE(call.at(0).toBool());

    // Signed in, the bar never shows; a refresh hides one left open.
    panel->updateSoundcloudLoginPage("n", 84, QVariant());
    // Signing in does not touch the bar by itself, which is still open from the call above; the
    // refresh is what closes it.
    page->go = true;
    panel->refreshSoundcloud();
    EXPECT_TRUE(panel->signInBar()->isHidden());
    panel->updateSoundcloudLoginPage("n", 85, QVariant());
    EXPECT_TRUE(panel->signInBar()->isHidden());
    // One refresh in the whole test: choosing nodes, even after the sign-in, reads no lists from
    // the service.
    EXPECT_EQ(soundCloud->calls, kSoundCloudRefresh);

    // The tree's SoundCloud nodes reach the panel.
    emit panel->tree()->updateSoundcloud("tree node", CATEGORY(81), QVariant());
    EXPECT_EQ(panel->lastSoundcloudPath(), "tree node");

    // The bar's button asks for the sign-in page.
    go.clear();
    // The signal is emitted directly, so no mouse events or visible button are needed. The search
    // takes the first push button below the panel.
    emit panel->findChild<QPushButton*>()->released();
    ASSERT_EQ(go.count(), 1);
    // The flag tells the two uses of showGo apart: true asks for the page, while the changes of
    // the remembered list above sent false.
    EXPECT_TRUE(go.at(0).at(0).toBool());
}

TEST_F(BrowserStreamingTest, TidalSignInIsAskedOnlyInTheTidalCategoryWhileSignedOut)
{
    registerAll();
    AccountsPage* page = addAccountsPage();
    makePanel();
    panel->show();
    QSignalSpy ask(panel.get(), &browser_view::showTidal);
    // Outside the Tidal category the call is ignored altogether: nothing is asked and the path is
    // not remembered.
    panel->updateTidalLoginPage("elsewhere");
    EXPECT_EQ(ask.count(), 0);
    EXPECT_TRUE(panel->lastTidalPath().isEmpty());

    strip()->SelectCategory(CAT_TIDAL);
    ASSERT_EQ(strip()->getCurrentCategory(), CAT_TIDAL);
    panel->updateTidalLoginPage("My list");
    EXPECT_EQ(ask.count(), 1);
    EXPECT_EQ(panel->lastTidalPath(), "My list");
    // From here on the path is still followed, so the empty one clears "My list", but being signed
    // in suppresses the question and the count stays at 1.
    page->tidal = true;
    panel->updateTidalLoginPage(QString());
    EXPECT_EQ(ask.count(), 1);
    EXPECT_TRUE(panel->lastTidalPath().isEmpty());
}

TEST_F(BrowserStreamingTest, DownloadsOfServicesRegisteredLaterFillProgressRowsAndTheAnalysisQueue)
{
    makePanel();
    // The panel exists before the services: it connects them as they register.
    registerAll();
    // Services report a fraction from 0 to 1 and the table keeps percent, so 0.25 becomes 25.
    emit soundCloud->downloadProgress("SOUNDCLOUD://tracks/4", 0.25f);
    emit tidal->downloadProgress("TIDAL://tracks/5", 0.5f);
    emit beatport->trackProgress(123, 0.5f);
    QCoreApplication::processEvents(); // the store's progress arrives queued
    const auto& rows = panel->table()->progressRows();
    EXPECT_FLOAT_EQ(rows.value("SOUNDCLOUD://tracks/4").second, 25.0f);
    EXPECT_FLOAT_EQ(rows.value("TIDAL://tracks/5").second, 50.0f);
    EXPECT_FLOAT_EQ(rows.value("BEATPORT://123").second, 50.0f);
    EXPECT_EQ(rows.value("BEATPORT://123").first, int(PROGRESS_STYLE_DOWNLOAD));

    // A successful download puts the track's path in the queue for analysis.
    emit tidal->downloadFinished("TIDAL://tracks/5", true);
    EXPECT_EQ(panel->analysisQueue(), QStringList({"TIDAL://tracks/5"}));

    // The visible Tidal rows go to the service for their analysis.
    auto list = streamed("TIDAL://tracks/", 2);
    // A local track among the streamed ones: it must be passed over, which leaves exactly two
    // getMedia calls.
    list << tracks({"local"});
    panel->table()->UpdateView(QString(), CATEGORY(5), QVariant::fromValue(list));
    emit panel->tree()->analyzeTidal();
    EXPECT_EQ(tidal->calls, QStringList({"getMedia(TIDAL://tracks/1,4,1)", "getMedia(TIDAL://tracks/2,4,1)"}));
    // The request empties the queue, and the batch given to the analysis holds the two visible
    // Tidal rows.
    EXPECT_TRUE(panel->analysisQueue().isEmpty());
    EXPECT_EQ(doubles->analysis->batch, QList<QString>({"TIDAL://tracks/1", "TIDAL://tracks/2"}));

    // Analysis fetches reach the services; a failed mix is the panel's error.
    panel->table()->UpdateView(QString(), CATEGORY(5),
        QVariant::fromValue(QList<TrackPtr> {track("SOUNDCLOUD://tracks/4", {"sc"}), track("BEATPORT://77", {"bp"})}));
    panel->table()->selectAll();
    panel->ReAnalyzeBPM({ANALYZE_BEATS});
    // The two services are addressed differently: SoundCloud gets the full path, Beatport the
    // number 77 taken from the end of it. Other calls may be in the lists, so only the presence of
    // these is checked.
    EXPECT_TRUE(soundCloud->calls.contains("getMedia(SOUNDCLOUD://tracks/4,4,0,1)")) << soundCloud->calls.join(' ').toStdString();
    EXPECT_TRUE(beatport->calls.contains("downloadTrack(77)")) << beatport->calls.join(' ').toStdString();
    emit tidal->mixFailed(DJERROR_NOTICE, 1, QVariant());
    EXPECT_EQ(errors->count(), 1);
    emit soundCloud->mixFailed(DJERROR_NOTICE, 2, QVariant());
    EXPECT_EQ(errors->count(), 2);

    // A replaced service is no longer heard.
    auto older = tidal;
    // The local copy of the pointer keeps the replaced service alive, so it can still emit after
    // the registry has let go of it.
    tidal = std::make_shared<TidalStub>();
    LibraryServices::setTidalService(tidal);
    emit older->downloadProgress("TIDAL://tracks/9", 0.5f);
    EXPECT_FALSE(panel->table()->progressRows().contains("TIDAL://tracks/9"));
    // The same path as before, so the row can appear only because the new service is the one being
    // heard.
    emit tidal->downloadProgress("TIDAL://tracks/9", 0.5f);
    EXPECT_TRUE(panel->table()->progressRows().contains("TIDAL://tracks/9"));
}

TEST_F(BrowserStreamingTest, TheTidalMenuServesFavouritesOfflineCopiesAndTheServicesPlaylists)
{
    registerAll();
    AccountsPage* page = addAccountsPage();
    page->tidal = true;
    tidal->playlists = {"Warm up", "Peak"};
    makePanel();
    strip()->SelectCategory(CAT_TIDAL);
    // The chosen playlist is remembered only inside the Tidal category, hence the selection before
    // it. Its name then appears in the texts of the two playlist entries.
    panel->updateTidalLoginPage("Peak");
    const auto list = streamed("TIDAL://tracks/", 2);
    showAndSelectAll(list);
    const QString paths = "TIDAL://tracks/1,TIDAL://tracks/2";

    ASSERT_EQ(panel->prepareTrackMenu(CAT_ALL_SONGS), panel->tidalMenu());
    QMenu* menu = panel->tidalMenu();
    // Preparing the menu asks the service about favourites for three kinds of item, so the calls
    // are cleared before the commands are tested.
    EXPECT_EQ(tidal->calls, QStringList({"checkFavoriteItems(2,16)", "checkFavoriteItems(2,17)", "checkFavoriteItems(2,19)"}));
    ASSERT_NE(entry(menu, "Add to Last Playlist, Peak"), nullptr);
    ASSERT_NE(entry(menu, "Remove from Playlist, Peak"), nullptr);
    EXPECT_TRUE(entry(menu, "&Remove")->isVisible());
    QStringList offered;
    for (QAction* action : panel->addToPlaylistMenu()->actions())
        if (!action->isSeparator())
            offered << action->text();
    EXPECT_EQ(offered, QStringList({"New Playlist", "Warm up", "Peak"}));

    tidal->calls.clear();
    menu->actions().at(4)->trigger(); // the tracks favourite entry, not yet a favourite
    entry(menu, "Add to Offline")->trigger();
    entry(menu, "Remove from Playlist, Peak")->trigger();
    panel->AddToLastPlaylist();
    // The playlist menu holds "New Playlist", a separator, then the service's playlists, so
    // position 2 is "Warm up" although it is second among the offered texts.
    panel->AddToPlaylist(panel->addToPlaylistMenu()->actions().at(2));
    answer = "Fresh";
    panel->AddToPlaylist(panel->addToPlaylistMenu()->actions().at(0));
    // Adding and removing share one call and differ in its last argument: removing from Peak sends
    // 0, adding to Peak or Warm up sends 1. A new playlist is created together with its tracks in
    // a single call.
    EXPECT_EQ(tidal->calls,
        QStringList({"addFavoriteItems(" + paths + ",1,19,0)", "download(" + paths + ")",
            "addTracks(Peak," + paths + ",0)", "addTracks(Peak," + paths + ",1)", "addTracks(Warm up," + paths + ",1)",
            "createPlaylist(Fresh," + paths + ")"}));
    EXPECT_EQ(asked, QStringList({"0:TIDAL://"})); // a library-style question under the service's root

    // In the offline list the entry removes the copies; "&Remove" only where it applies.
    ASSERT_EQ(panel->prepareTrackMenu(CAT_TIDAL_OFFLINE), menu);
    // The same menu object serves every list, so its texts and visible entries have to be set anew
    // each time it is prepared.
    EXPECT_NE(entry(menu, "Remove from Offline"), nullptr);
    EXPECT_FALSE(entry(menu, "&Remove")->isVisible());
    // Preparing the menu has queried the service again; clearing leaves only what the trigger
    // causes.
    tidal->calls.clear();
    entry(menu, "Remove from Offline")->trigger();
    // The client removes the copies, then the offline list is read again.
    EXPECT_EQ(tidal->calls, QStringList({"removeOfflineCopies(" + paths + ")", "getTidalTracks(,14)"}));
    // An empty track list brings "&Remove" back, so hiding it for the offline list does not carry
    // over.
    panel->MenuTracklist({});
    EXPECT_TRUE(entry(menu, "&Remove")->isVisible());

    // The sign-in is asked for on each preparation, so signing out takes effect without rebuilding
    // the panel.
    page->tidal = false;
    EXPECT_EQ(panel->prepareTrackMenu(CAT_ALL_SONGS), nullptr);
}

TEST_F(BrowserStreamingTest, BeatportRowsGoToTheCartTheOfflineLibraryAndTheAccountsPlaylists)
{
    registerAll();
    // A playlist with the id -1 cannot be addressed, so it must not be offered: only Crate appears
    // below.
    beatport->myPlaylists.items = {{"Crate", 12}, {"Broken", -1}};
    makePanel();
    auto list = streamed("BEATPORT://", 3);
    list[2]->setTag(Column(31), "8"); // in the cart
    list << track("BEATPORT://abc", {"no id"});
    showAndSelectAll(list);

    ASSERT_EQ(panel->prepareTrackMenu(CAT_BEATPORT_OFFLINE), panel->beatportMenu());
    QMenu* menu = panel->beatportMenu();
    ASSERT_NE(entry(menu, "Remove from Offline Library"), nullptr);
    // One selected row in the cart is enough for this entry. The command then covers the whole
    // selection, so tracks 1, 2 and 3 are all sent although only the third is marked.
    ASSERT_NE(entry(menu, "Remove from cart"), nullptr);
    QStringList offered;
    for (QAction* action : panel->addToPlaylistMenu()->actions())
        if (!action->isSeparator())
            offered << action->text();
    EXPECT_EQ(offered, QStringList({"New Playlist", "Crate"}));

    beatport->calls.clear();
    entry(menu, "Remove from cart")->trigger();
    entry(menu, "Remove from Offline Library")->trigger();
    // Position 2 is Crate, after "New Playlist" and the separator, and its id 12 heads the
    // recorded call.
    panel->AddToPlaylist(panel->addToPlaylistMenu()->actions().at(2));
    answer = "Fresh";
    panel->AddToPlaylist(panel->addToPlaylistMenu()->actions().at(0));
    // A path without a number names no track; the offline list is refreshed once.
    EXPECT_EQ(beatport->calls,
        QStringList({"removeTrackfromDefaultCart(1)", "removeTrackfromDefaultCart(2)", "removeTrackfromDefaultCart(3)",
            "removeFileFromLocker(1)", "removeFileFromLocker(2)", "removeFileFromLocker(3)", "updateOfflineTracks()",
            "addTracksToMyPlaylistID(12,1,2,3)", "createNewPlaylist(Fresh,1,2,3)"}));
    EXPECT_EQ(asked, QStringList({"3:"})); // the account's names are never refused as taken

    // Removal from the account's playlist works only with that playlist's node chosen.
    beatport->calls.clear();
    // No playlist node is chosen yet, so this call must do nothing; the single entry expected at
    // the end proves it.
    panel->RemoveFromBeatportPlaylist();
    BrowserModel* model = panel->tree()->browserModel();
    BrowserTreeItem* holder = model->GetBrowserItemForCategory(CAT_HISTORY);
    // The node is added to the items directly and not through the model, so the two layout signals
    // are sent by hand around the change to make attached views take it in.
    emit model->layoutAboutToBeChanged();
    holder->m_populated = true;
    auto* node = new BrowserTreeItem(holder);
    node->m_category = CAT_BEATPORT_PLAYLIST;
    node->m_displayName = "Crate";
    // The playlist's id, which the removal reads from the chosen node and sends as its first
    // argument.
    node->m_privateData = 12;
    node->m_populated = true;
    holder->AppendChild(node);
    emit model->layoutChanged();
    // The tree is switched to the category that holds the new node before the node is made
    // current.
    panel->tree()->ReceiveCategoryChanged(CAT_HISTORY);
    panel->tree()->setCurrentIndex(model->indexOf(node));
    panel->RemoveFromBeatportPlaylist();
    EXPECT_EQ(beatport->calls, QStringList({"removeTracksfromMyPlaylistID(12,3)"}));
}

TEST_F(BrowserStreamingTest, ChoosingBeatportAlertsOnlyWhenTheRegisteredStoreIsSignedOut)
{
    makePanel();
    const QString alert = "Log in your web browser. You may hide streaming services in the browser settings.";
    panel->ReceiveCategoryChanged(CAT_BEATPORT);
    // No store is registered, so there is no sign-in to be missing. The next choice is silent too,
    // because the registered store is online.
    EXPECT_EQ(errors->count(), 0);
    LibraryServices::setBeatportService(beatport);
    panel->ReceiveCategoryChanged(CAT_BEATPORT);
    EXPECT_EQ(errors->count(), 0);
    beatport->online = false;
    panel->ReceiveCategoryChanged(CAT_BEATPORT);
    // The store is still signed out here, but another category was chosen, so the count stays at
    // one alert.
    panel->ReceiveCategoryChanged(CAT_SOUNDCLOUD);
    ASSERT_EQ(errors->count(), 1);
    const auto error = errors->at(0).at(2).value<UIDJError>();
    EXPECT_EQ(error.text, alert);
    EXPECT_EQ(error.priority, 95);
    EXPECT_EQ(errors->at(0).at(0).value<DJErrorEnum>(), DJERROR_NOTICE);
}

// Without SoundCloud set up, its node and each of its lists say why they stay empty; set up,
// they say nothing.
TEST_F(BrowserStreamingTest, SoundCloudListsSayWhenTheServiceIsNotSetUp)
{
    makePanel();
    LibraryServices::setSoundCloudService(soundCloud);
    soundCloud->reason = "SoundCloud is not set up in this installation: it needs x in the connect settings of config.xml.";
    // Each of the three choices sends its own message, giving three; the history adds none.
    for (int category : {int(CAT_SOUNDCLOUD), int(CAT_SC_LIKED_TRACKS), int(CAT_SC_STREAM_TRACKS)})
        panel->ReceiveCategoryChanged(category);
    panel->ReceiveCategoryChanged(CAT_HISTORY);
    ASSERT_EQ(errors->count(), 3);
    for (const QList<QVariant>& error : *errors)
        EXPECT_EQ(error.at(2).value<UIDJError>().text, soundCloud->reason);
    // An empty reason is how the service says that it is set up, so the same list that complained
    // before now stays silent.
    soundCloud->reason.clear();
    panel->ReceiveCategoryChanged(CAT_SC_LIKED_TRACKS);
    EXPECT_EQ(errors->count(), 3);
}

} // namespace

#include "BrowserStreamingTest.moc"
