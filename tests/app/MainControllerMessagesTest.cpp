// Forwarded messages, the close action and the session-end hook of the controller.
#include "app/MainController.h"

#include "app/SessionSignals.h"
#include "core/Constants.h"
#include "core/global_settings.h"
#include "core/settings_manager.h"
#include "support/TestHome.h"
#include "services/update/updateChecker.h"
#include "visuals/AvsWindow.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QMainWindow>
#include <QSignalSpy>
#include <QThread>
#include <QTimer>
#include <QUrl>
#include <csignal>
#include <gtest/gtest.h>

using dj::main::MainController;

namespace {

// Makes an empty file, emptying one already there, and returns its absolute path. The folders come
// first because QFile::open() does not create them.
QString makeFile(const QString& path)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    return QFileInfo(path).absoluteFilePath();
}

// Each test gets a fresh controller, which has no main window until recreateMainWindow() is
// called. settings_manager and global_settings outlive it, so later tests in the same process can
// see what a test stores there.
class ControllerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        vulkan = false;
        controller = std::make_unique<MainController>(nullptr, vulkan, format);
    }
    void TearDown() override { controller.reset(); }

    // Runs the application's event loop for one close action: its exit code, or -1 when the
    // action did not end the loop. The -1 is queued behind the action, so the loop ends
    // right after it either way; the long bound only catches a loop that never runs.
    int runUntilClosed(dj::control_value value)
    {
        // Queued so that the action runs inside exec(). The captured reference to value stays good
        // because the function is still waiting in exec() then.
        QTimer::singleShot(0, controller.get(), [&] {
            controller->receive_test_skin_close(dj::UIActionEnum::close, 0, value);
            QTimer::singleShot(0, controller.get(), [] { QCoreApplication::exit(-1); });
        });
        // Local, so it is destroyed on return and cannot end a later loop. Its -2 tells a stuck
        // loop from an action that did not close.
        QTimer fallback;
        fallback.setSingleShot(true);
        QObject::connect(&fallback, &QTimer::timeout, [] { QCoreApplication::exit(-2); });
        fallback.start(120000);
        return QCoreApplication::exec();
    }

    bool vulkan = false;
    QSurfaceFormat format;
    std::unique_ptr<MainController> controller;
};

} // namespace

// A message is a sender mark followed by arguments, split at the | sign. An existing .djz file,
// whatever the case of its suffix, emits a load and a .djm file an import; samples and audio emit
// neither signal.
TEST_F(ControllerTest, ForwardedArgumentsAreRoutedBySchemeAndSuffix)
{
    const QString folder = quvara::test::testHome() + "/files";
    const QString pack = makeFile(folder + "/Pack.DJZ");
    const QString mapping = makeFile(folder + "/controller.djm");
    const QString samples = makeFile(folder + "/kit.djs");
    const QString audio = makeFile(folder + "/track.mp3");
    const QString ownScheme = makeFile(folder + "/quvara-file.djz");
    // Routing needs the wiring made here; before it a message is merely kept and both spies would
    // stay empty.
    controller->recreateMainWindow();
    ASSERT_TRUE(controller->isWired());

    QSignalSpy loads(controller.get(), &MainController::send_message_received_from_another_quvara_instance);
    QSignalSpy imports(controller.get(), &MainController::importDjm);
    struct Case
    {
        QString message;
        int loads;
        int imports;
    };
    // The working folder belongs to the whole process, so it is put back after the loop. The
    // checks in between are EXPECTs, which do not leave the test early.
    const QDir cwd = QDir::current();
    QDir::setCurrent(folder);
    // Arguments are handled one by one: pack, mapping, pack gives two loads and one import, the
    // repeated file included. Missing files, empty parts and undecodable bytes are passed over,
    // and the pack behind those bytes still loads. quvara-file.djz exists in the folder, yet its
    // leading quvara rules it out.
    const Case cases[] = {
        {"quvara", 0, 0}, // no "|"
        {"quvara|" + pack, 1, 0},
        {"QEventFileOpen|" + pack, 1, 0},
        {"quvara|Pack.DJZ", 1, 0}, // relative to the working folder
        {"quvara|" + mapping, 0, 1},
        {"quvara|" + samples + "|" + audio, 0, 0},
        {"quvara|quvara-file.djz", 0, 0}, // the program's scheme is never a path
        {"quvara|quvaratidal://cb?code=secret", 0, 0}, // no accounts page: dropped
        {"quvara|QUVARATIDAL://cb|" + folder + "/missing.djz||", 0, 0},
        {"quvara|" + pack + "|" + mapping + "|" + pack, 2, 1},
        {QString::fromUtf8(QByteArray("quvara|\xff\xfe|", 10)) + pack, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message.toStdString());
        // A spy keeps adding up, so both are emptied for the next message. The signals come during
        // the call itself, so counting needs no event loop.
        loads.clear();
        imports.clear();
        controller->receivedMessageFromAnotherQuvaraInstance(c.message);
        EXPECT_EQ(c.loads, loads.count());
        EXPECT_EQ(c.imports, imports.count());
    }
    QDir::setCurrent(cwd.absolutePath());

    loads.clear();
    controller->receivedMessageFromAnotherQuvaraInstance("quvara|" + pack);
    ASSERT_EQ(1, loads.count());
    EXPECT_EQ(dj::UIActionEnum::load, loads.first().at(0).value<dj::UIActionEnum>());
    EXPECT_EQ(0, loads.first().at(1).toInt());
    const auto value = loads.first().at(2).value<dj::control_value>();
    EXPECT_EQ(dj::CONTROL_STRING, value.kind);
    EXPECT_EQ(pack, value.text);
    EXPECT_EQ(0.0, value.number);
}

// Without recreateMainWindow() there is one place for a waiting message: the second replaces the
// first and is kept whole, sender mark included.
TEST_F(ControllerTest, MessagesBeforeTheWiringWaitAndOnlyTheLastSurvives)
{
    const QString first = makeFile(quvara::test::testHome() + "/first.djz");
    const QString second = makeFile(quvara::test::testHome() + "/second.djz");
    QSignalSpy loads(controller.get(), &MainController::send_message_received_from_another_quvara_instance);
    controller->receivedMessageFromAnotherQuvaraInstance("quvara|" + first);
    controller->receivedMessageFromAnotherQuvaraInstance("quvara|" + second);
    EXPECT_EQ(0, loads.count());
    EXPECT_EQ("quvara|" + second, controller->pendingMessage());
}

TEST_F(ControllerTest, CloseActionQuitsOrRestartsAndStoresTheGeometry)
{
    // Without a main window the close action changes nothing.
    EXPECT_EQ(-1, runUntilClosed(dj::control_value(dj::CONTROL_AUTO, 0.0)));
    // This holds if nothing earlier in the process stored the property; an old value would look
    // like a write by the close action.
    EXPECT_TRUE(dj::settings_manager::instance()->get_property(dj::SETTINGS_GENERAL, "resolution").isEmpty());

    controller->recreateMainWindow();
    struct Case
    {
        double value;
        int exitCode;
    };
    // The value is compared exactly: 221133.0 asks for a restart, while 221133.5 is an ordinary
    // close with code 0. The alias value ends with the same restart code.
    const Case cases[] = {{0.0, 0}, {221133.0, dj::RESTART_EXIT_CODE}, {221133.5, 0},
        {double(dj::RESTART_EXIT_CODE_ALIAS), dj::RESTART_EXIT_CODE}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(c.exitCode, runUntilClosed(dj::control_value(dj::CONTROL_AUTO, c.value)));
    }
    const QString resolution = dj::settings_manager::instance()->get_property(dj::SETTINGS_GENERAL, "resolution");
    EXPECT_TRUE(resolution.endsWith("**")) << resolution.toStdString(); // started full screen
}

TEST_F(ControllerTest, NewsLinksLeaveThroughTheOpener)
{
    QList<QUrl> opened;
    // The opener is static and holds a reference to the local list, so it has to be reset before
    // the test returns.
    MainController::setUrlOpener([&opened](const QUrl& url) {
        opened.append(url);
        return true;
    });
    controller->getNewsLink("https://quvara.app/news?id=3");
    controller->getNewsLink("ftp://quvara.app/x");
    controller->getNewsLink("cmd://");
    MainController::setUrlOpener({});
    ASSERT_EQ(1, opened.size());
    EXPECT_EQ(QUrl("https://quvara.app/news?id=3"), opened.first());
}

TEST_F(ControllerTest, VisualsCacheKeepsTheLastTrackMessagePerDeck)
{
    QSignalSpy none(controller.get(), &MainController::send_ui_action);
    controller->updateAudio(dj::AUDIO_PROPERTY_8, 2, "track");
    controller->updateAudio(dj::AUDIO_PROPERTY_8, 5, "outside");
    controller->vjingToggled(true); // visuals off in the settings: the window is made, not shown
    EXPECT_EQ(0, none.count());
    // The flags false and true come out as one star after the size, the maximised mark.
    controller->closeAvs("DP-1", 800, 600, false, true);
    auto* settings = dj::settings_manager::instance();
    EXPECT_EQ("DP-1", settings->get_property(dj::SETTINGS_VJING, "screen"));
    EXPECT_EQ("800*600*", settings->get_property(dj::SETTINGS_VJING, "resolution"));
}

TEST_F(ControllerTest, VisualsButtonOpensTheWindowWithTheCachedTracksAndClosingStoresItsPlace)
{
    // Enabled visuals make the toggle show the window. The track is sent before the toggle, so it
    // has to be kept until the window exists.
    dj::global_settings.vjing.update([](dj::cfg_vjing& c) { c.enable = 1; c.mode = 0; });
    controller->updateAudio(dj::AUDIO_PROPERTY_8, 2, "/music/b.mp3");
    controller->vjingToggled(true);
    dj::visuals::AvsWindow* avs = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* found = qobject_cast<dj::visuals::AvsWindow*>(w))
            avs = found;
    ASSERT_NE(avs, nullptr);
    EXPECT_TRUE(avs->isVisible());
    EXPECT_TRUE(avs->isMaximized()); // nothing stored: maximised on the only screen
    EXPECT_TRUE(avs->decks()[1].hasTrack); // deck 2's cached track reached visual deck B
    // Attached after the opening, so the one signal counted below comes from the closing.
    QSignalSpy toggles(avs, &dj::visuals::AvsWindow::toggleAvs);
    controller->vjingToggled(false);
    EXPECT_FALSE(avs->isVisible());
    ASSERT_EQ(toggles.count(), 1);
    EXPECT_FALSE(toggles.first().at(0).toBool());
    auto* settings = dj::settings_manager::instance();
    EXPECT_TRUE(settings->get_property(dj::SETTINGS_VJING, "resolution").contains('*'));
    dj::global_settings.vjing.set(dj::cfg_vjing {});
}

TEST_F(ControllerTest, NewerNotificationsAreStoredTheLastOfEachKindWins)
{
    auto* settings = dj::settings_manager::instance();
    settings->set_property(dj::SETTINGS_ABOUT, "academy-id", "5");
    settings->set_property(dj::SETTINGS_ABOUT, "help-id", "word"); // counts as -1
    // Ids are compared with the one stored before the call: 9 and 7 both beat 5, and 7 comes
    // later, so it wins over the larger 9, while 3 is dropped. Help 0 is new because it beats -1.
    controller->updates()->setCatalogueNotifications({{"academy", 9, "nine"}, {"academy", 3, "old"},
        {"academy", 7, QString::fromUtf8("seven é")}, {"help", 0, "help zero"}, {"other", 99, "x"}});
    controller->setNotifications();
    EXPECT_EQ("7", settings->get_property(dj::SETTINGS_ABOUT, "academy-id"));
    EXPECT_EQ(QString::fromUtf8("seven é"),
        MainController::percentDecode(settings->get_property(dj::SETTINGS_ABOUT, "academy-content")));
    EXPECT_EQ("0", settings->get_property(dj::SETTINGS_ABOUT, "help-id"));
    EXPECT_EQ("help%20zero", settings->get_property(dj::SETTINGS_ABOUT, "help-content"));
}

TEST(SessionSignalsTest, FirstSignalClosesLaterOnesAreIgnored)
{
    int closes = 0;
    SessionSignals hook([&closes] { ++closes; });
    // An unhandled SIGTERM would end the test process, hence the assertion before the first raise.
    ASSERT_TRUE(hook.isInstalled());
    std::raise(SIGTERM);
    // The close is awaited by pumping events; 200 rounds with 5 ms of sleep give it at least a
    // second.
    for (int i = 0; i < 200 && closes == 0; ++i) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(5);
    }
    EXPECT_EQ(1, closes);
    // The hook must still catch these two, or they would end the process. The event rounds below
    // give a second close the chance to show up.
    std::raise(SIGINT);
    std::raise(SIGHUP);
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(1, closes);
}
