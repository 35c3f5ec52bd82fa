#include "core/AudioRecords.h"
#include "core/global_settings.h"
#include "platform/video/VideoWriter.h"
#include "visuals/AvsWindow.h"
#include "visuals/lyrics/Lyrics.h"
#include "visuals/lyrics/LyricsLookup.h"
#include "visuals/video_child/Video.h"

#include "support/MockHttpServer.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QLocalSocket>
#include <QSignalSpy>
#include <QThread>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <memory>

#include <cerrno>
#include <cstring>
#include <map>
#include <mutex>

#include <grp.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <algorithm>

#include <sys/wait.h>
#include <unistd.h>

using namespace dj::visuals;

namespace {

// The engine as the window reads it: positions and beat indexes set by the test.
struct FakeEngine {
    std::map<int, double> seconds;
    std::map<int, int> beats;
    std::map<int, double> bpm;
    std::map<int, double> pitch;
    AvsEngineReader reader()
    {
        return {[this](int deck) { return seconds[deck]; }, [this](int deck) { return beats[deck]; },
            [this](int deck) { return bpm[deck]; }, [this](int deck) { return pitch[deck]; }};
    }
};

// Connects to the socket at path from a forked process dropped to user nobody: 0 when the
// system refuses it, 1 when it connects, 2 when it fails otherwise. Only system calls run
// in the forked process, as in any child of a threaded program.
int connectAsNobody(const QString& path)
{
    const QByteArray file = QFile::encodeName(path);
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    if (size_t(file.size()) >= sizeof(address.sun_path))
        return 2;
    std::memcpy(address.sun_path, file.constData(), size_t(file.size()));
    const pid_t pid = ::fork();
    if (pid == 0) {
        constexpr uid_t kNobody = 65534;
        if (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)
            ::_exit(2);
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        if (fd < 0)
            ::_exit(2);
        if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0)
            ::_exit(1);
        ::_exit(errno == EACCES || errno == EPERM ? 0 : 2);
    }
    if (pid < 0)
        return 2;
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status))
        return 2;
    return WEXITSTATUS(status);
}

class AvsWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        dj::cfg_vjing cfg;
        cfg.enable = 1;
        cfg.mode = 0;
        dj::global_settings.vjing.set(cfg);
    }
    void TearDown() override { dj::global_settings.vjing.set(dj::cfg_vjing {}); }
    FakeEngine engine;
};

} // namespace

TEST_F(AvsWindowTest, SettingsAreMadeSafe)
{
    struct Case {
        int msaa, quality, length, mode, mix;
        int wantMsaa, wantQuality, wantLength, wantMode, wantMix;
    };
    const Case cases[] = {
        {3, 0, -5, 3, 7, 2, 2, 0, 0, 0},
        {0, 3, 16, 1, 1, 1, 2, 16, 1, 1},
        {1000, -5, 0, 2, 2, 16, 2, 0, 2, 2},
        {-1, 1000, 4, -1, -1, 1, 2, 4, 0, 0},
        {4, 4, 8, 0, 0, 4, 4, 8, 0, 0},
    };
    for (const Case& c : cases) {
        dj::cfg_vjing cfg;
        cfg.msaa = c.msaa;
        cfg.quality = c.quality;
        cfg.length = c.length;
        cfg.mode = c.mode;
        cfg.mix = c.mix;
        cfg.animations = {2, 5, -1, 0};
        const dj::cfg_vjing s = AvsWindow::sanitised(cfg);
        EXPECT_EQ(s.msaa, c.wantMsaa) << c.msaa;
        EXPECT_EQ(s.quality, c.wantQuality) << c.quality;
        EXPECT_EQ(s.length, c.wantLength);
        EXPECT_EQ(s.mode, c.wantMode);
        EXPECT_EQ(s.mix, c.wantMix);
        EXPECT_EQ(s.animations, (QList<int> {2, 0}));
    }
    // A driver that offers fewer samples than asked for gets its most.
    struct Limit {
        int msaa, maxSamples, want;
    };
    for (const Limit& l : {Limit {1000, 4, 4}, Limit {8, 4, 4}, Limit {3, 4, 2}, Limit {16, 0, 1}, Limit {8, 8, 8}}) {
        dj::cfg_vjing cfg;
        cfg.msaa = l.msaa;
        EXPECT_EQ(AvsWindow::sanitised(cfg, l.maxSamples).msaa, l.want) << l.msaa << " of " << l.maxSamples;
    }
}

TEST_F(AvsWindowTest, TrackMessagesAndTheCommandQueue)
{
    AvsWindow window(QSurfaceFormat(), engine.reader());
    window.updateAudio(dj::AUDIO_PROPERTY_8, 1, QStringLiteral("/music/a.mp3"));
    EXPECT_TRUE(window.decks()[0].hasTrack);
    window.updateAudio(dj::AUDIO_PROPERTY_8, 2, QStringLiteral("/packs/pack.DJS"));
    EXPECT_FALSE(window.decks()[1].hasTrack);
    // Deck 3 is not shown: no command.
    window.updateAudio(dj::AUDIO_PROPERTY_8, 3, QStringLiteral("/music/c.mp3"));
    // Deck A leads (mix 0): its video shows alone.
    EXPECT_EQ(window.pendingCommands(), (QStringList {u"load\t1\t0\t0"_qs, u"alpha\t1"_qs, u"load\t0\t0\t1"_qs}));
    // A newer command of the same kind and deck replaces the held one; "hide" clears them.
    window.updateAudio(dj::AUDIO_DECK_CLOSED, 1, {});
    EXPECT_EQ(window.pendingCommands(), (QStringList {u"alpha\t1"_qs, u"load\t0\t0\t1"_qs, u"load\t0\t0\t0"_qs}));
    for (int i = 0; i < 10000; ++i)
        window.write(QStringLiteral("pos\t%1\t0\t%2").arg(i).arg(i / 2)); // deck 0, previous times vary
    EXPECT_EQ(window.pendingCommands().size(), 4);
    window.write(u"hide"_qs);
    EXPECT_TRUE(window.pendingCommands().isEmpty());
}

TEST_F(AvsWindowTest, MasterDeckFollowsVolumesMixAndPlayState)
{
    struct Case {
        const char* name;
        double volumeA, volumeB, crossfader;
        int playA, playB; // play states: 0 playing, 2 stopped
        int master;
    };
    const Case cases[] = {
        {"equal volumes, mix 50, both stopped", 100, 100, 50, 2, 2, 0},
        {"mix 100", 100, 100, 100, 2, 2, 1},
        {"A stopped, B playing", 100, 100, 50, 2, 0, 1},
        {"A quiet but alone playing", 10, 100, 50, 0, 2, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AvsWindow window(QSurfaceFormat(), engine.reader());
        window.updateAudio(dj::AUDIO_DECK_VOLUME, 1, c.volumeA);
        window.updateAudio(dj::AUDIO_DECK_VOLUME, 2, c.volumeB);
        // The crossfader assigned to both sides makes the mix follow it.
        window.updateAudio(dj::AUDIO_PROPERTY_64, 1, true);
        window.updateAudio(dj::AUDIO_PROPERTY_65, 2, true);
        window.updateAudio(dj::AUDIO_CROSSFADER, 0, c.crossfader);
        window.updateAudio(dj::AUDIO_PLAY_STATE, 1, c.playA);
        window.updateAudio(dj::AUDIO_PLAY_STATE, 2, c.playB);
        EXPECT_EQ(window.masterDeckIndex(), c.master);
    }
}

TEST_F(AvsWindowTest, PresetChangesEveryLengthBarsOfAPlayingDeck)
{
    dj::cfg_vjing cfg = dj::global_settings.vjing.get();
    cfg.length = 16;
    dj::global_settings.vjing.set(cfg);
    AvsWindow window(QSurfaceFormat(), engine.reader());
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    window.updateAudio(dj::AUDIO_PROPERTY_8, 1, QStringLiteral("/music/a.mp3"));
    window.updateAudio(dj::AUDIO_PLAY_STATE, 1, 0);
    int changes = 0;
    uint32_t last = window.decks()[0].presetIndex;
    const uint32_t deckB = window.decks()[1].presetIndex;
    for (int beat = 0; beat < 200; ++beat) {
        engine.beats[1] = beat;
        window.updateAvs();
        if (window.decks()[0].presetIndex != last) {
            EXPECT_TRUE(beat == 64 || beat == 128 || beat == 192) << beat;
            last = window.decks()[0].presetIndex;
            ++changes;
        }
    }
    EXPECT_EQ(changes, 3);
    EXPECT_EQ(window.decks()[1].presetIndex, deckB); // deck B is stopped
}

TEST_F(AvsWindowTest, FullScreenCloseAndOnePixel)
{
    AvsWindow window(QSurfaceFormat(), engine.reader());
    QSignalSpy toggles(&window, &AvsWindow::toggleAvs);
    QSignalSpy closes(&window, &AvsWindow::closeAvs);
    window.showNormalAvs();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_EQ(toggles.count(), 1);
    window.releaseKey(Qt::Key_F11);
    EXPECT_TRUE(window.fullScreenFlag());
    EXPECT_TRUE(window.windowState() & Qt::WindowFullScreen);
    window.releaseKey(Qt::Key_F11);
    EXPECT_FALSE(window.windowState() & Qt::WindowFullScreen);
    EXPECT_FALSE(window.fullScreenFlag());
    window.resize(500, 300);
    window.resize(1, 1);
    EXPECT_NE(window.size(), QSize(1, 1));
    window.closeWindow();
    ASSERT_EQ(closes.count(), 1);
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(toggles.last().at(0).toBool(), false);
    // Settings that switch the visuals off close a shown window.
    window.showNormalAvs();
    dj::global_settings.vjing.update([](dj::cfg_vjing& c) { c.enable = 0; });
    window.updateSettings(dj::SETTINGS_VJING);
    EXPECT_FALSE(window.isVisible());
}

// Mode 2 end to end: the window starts the video child through its starter seam; the real
// child runs in this process on the argument the window built and talks over the window's
// server.
TEST_F(AvsWindowTest, VideoModeStartsAndSteersTheChild)
{
    QTemporaryDir dir;
    const QString red = dir.filePath("red.avi");
    const QString blue = dir.filePath("blue.avi");
    ASSERT_TRUE(quvara::video::VideoWriter::writeSolidClip(red, "MJPG", 30, {64, 48}, 10, [](int) { return qRgb(255, 0, 0); }));
    ASSERT_TRUE(quvara::video::VideoWriter::writeSolidClip(blue, "MJPG", 30, {128, 72}, 10, [](int) { return qRgb(0, 0, 255); }));
    dj::global_settings.vjing.update([&](dj::cfg_vjing& c) {
        c.mode = 2;
        c.randomize = false;
        c.videos = {red, blue};
    });
    engine.bpm = {{1, 120.0}, {2, 120.0}};
    AvsWindow window(QSurfaceFormat(), engine.reader());
    window.resizeAvs(320, 180);
    window.moveAvs({10, 20});

    QStringList started;
    std::unique_ptr<dj::video::Video> child;
    QImage picture;
    double opacityA = -1;
    int starts = 0;
    window.setChildStarter([&](const QString&, const QStringList& arguments) {
        ++starts;
        started = arguments;
        QTimer::singleShot(0, [&] {
            child = std::make_unique<dj::video::Video>(started.last());
            child->run();
            picture = child->lastPicture();
            opacityA = child->slot(0).opacity;
            child.reset(); // the process ends
        });
        return true;
    });
    // The main window's repaint tick reads the child's replies; once its geometry arrived
    // the mix changes, and the window's closing sends "hide" once the child has drawn the
    // new mix (a while on a busy machine) or 10 s later.
    QTimer tick;
    bool mixed = false;
    bool closing = false;
    QElapsedTimer sinceMix;
    QObject::connect(&tick, &QTimer::timeout, [&] {
        window.updateAvs();
        if (!mixed && window.childConnected() && window.videoRect().width() > 1) {
            mixed = true;
            window.write(u"alpha\t0.25"_qs);
            sinceMix.start();
        }
        if (mixed && !closing && child) {
            const QImage shown = child->lastPicture();
            const bool drawn = shown.size() == QSize(1920, 1080) && std::abs(shown.pixelColor(960, 540).red() - 127) <= 3;
            if (drawn || sinceMix.elapsed() > 10000) {
                closing = true;
                window.closeWindow();
            }
        }
    });
    tick.start(16);
    window.showNormalAvs();
    window.showNormalAvs(); // within a second of the first: no second child
    EXPECT_FALSE(window.isVisible());
    ASSERT_EQ(starts, 1);
    ASSERT_GE(started.size(), 2);
    EXPECT_EQ(started.at(started.size() - 2), u"-video"_qs);
    const QStringList fields = started.last().split(u'\t', Qt::KeepEmptyParts);
    ASSERT_EQ(fields.size(), 17);
    EXPECT_EQ(fields.mid(1, 5), (QStringList {"0", "320", "180", "10", "20"}));
    EXPECT_EQ(fields.at(6), red);
    EXPECT_EQ(fields.at(8), u"1"_qs) << "120 BPM plays the clip at its own rate";
    EXPECT_EQ(fields.at(11), blue);

    ASSERT_TRUE(QTest::qWaitFor([&] { return opacityA >= 0; }, 60000)) << "the child ends on hide";
    EXPECT_TRUE(mixed) << "the child connected and reported its window";
    EXPECT_DOUBLE_EQ(opacityA, 0.25);
    ASSERT_EQ(picture.size(), QSize(1920, 1080));
    const QColor centre = picture.pixelColor(960, 540);
    std::cout << "child centre " << centre.red() << "," << centre.green() << "," << centre.blue()
              << " (127,0,255 ± 3)\n";
    EXPECT_NEAR(centre.red(), 127, 3);
    EXPECT_NEAR(centre.blue(), 255, 3);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !window.childConnected(); }, 10000));
}

// A child must not outlive what it shows: one that connects after the visuals were switched
// off hides and ends, and so does one the window refuses (it takes only the child it started).
TEST_F(AvsWindowTest, ChildSwitchedOffBeforeItConnectsOrRefusedEnds)
{
    dj::global_settings.vjing.update([](dj::cfg_vjing& c) { c.mode = 2; });
    AvsWindow window(QSurfaceFormat(), engine.reader());
    QString argument;
    window.setChildStarter([&](const QString&, const QStringList& arguments) {
        argument = arguments.last();
        return true;
    });
    window.showNormalAvs();
    ASSERT_FALSE(argument.isEmpty());
    window.closeWindow(); // off, before the child has connected

    for (const char* what : {"switched off before it connected", "refused by the window"}) {
        SCOPED_TRACE(what);
        // A child that does not end on its own would run on: after 20 s the window tells it
        // to hide, so the test ends either way.
        QTimer fallback;
        fallback.setSingleShot(true);
        QObject::connect(&fallback, &QTimer::timeout, [&] { window.write(u"hide"_qs); });
        fallback.start(20000);
        QElapsedTimer clock;
        clock.start();
        {
            dj::video::Video child(argument);
            child.run();
        }
        const bool toldAgain = !fallback.isActive();
        fallback.stop();
        std::cout << what << ": the child ended after " << clock.elapsed() << " ms (bound: before the 20 s fallback)\n";
        EXPECT_FALSE(toldAgain) << "the child ran until it was told again";
        EXPECT_TRUE(QTest::qWaitFor([&] { return !window.childConnected(); }, 10000));
    }
}

// The child's replies reach the window however the channel cuts them into reads.
TEST_F(AvsWindowTest, ChildRepliesCutAcrossReadsAreJoined)
{
    dj::global_settings.vjing.update([](dj::cfg_vjing& c) { c.mode = 2; });
    AvsWindow window(QSurfaceFormat(), engine.reader());
    window.setChildStarter([](const QString&, const QStringList&) { return true; });
    window.showNormalAvs();
    QLocalSocket child;
    child.connectToServer(window.serverName());
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.childConnected(); }, 10000));
    const auto send = [&](const QByteArray& bytes, const std::function<bool()>& read) {
        child.write(bytes);
        child.flush();
        return QTest::qWaitFor([&] {
            window.updateAvs();
            return read();
        }, 10000);
    };
    // The first read ends inside the "rect" line: the flag shows that read was taken.
    ASSERT_TRUE(send("fullscreen 1\nrect 10 20 6", [&] { return window.fullScreenFlag(); }));
    EXPECT_TRUE(send("40 360\n", [&] { return !window.videoRect().isNull(); })) << "the cut reply was lost";
    EXPECT_EQ(window.videoRect(), QRect(10, 20, 640, 360));
}

// The child's channel: a name nobody can guess, open to this user only, and one connection
// for each start of the child; any other is closed.
TEST_F(AvsWindowTest, ChildChannelIsPrivateAndTakesOneConnectionPerStart)
{
    dj::global_settings.vjing.update([](dj::cfg_vjing& c) { c.mode = 2; });
    // Made under a umask that would leave a new socket open to everyone.
    const mode_t umask = ::umask(0);
    AvsWindow window(QSurfaceFormat(), engine.reader());
    AvsWindow other(QSurfaceFormat(), engine.reader());
    ::umask(umask);
    const QRegularExpression name(u"quvara-avs-[0-9a-f]{32}$"_qs);
    EXPECT_TRUE(name.match(window.serverName()).hasMatch()) << window.serverName().toStdString();
    EXPECT_NE(window.serverName(), other.serverName());
    const QFile::Permissions shared = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther
        | QFile::WriteOther | QFile::ExeOther;
    EXPECT_EQ(QFile::permissions(window.serverName()) & shared, QFile::Permissions {});

    const auto closedByWindow = [&](QLocalSocket& socket) {
        return QTest::qWaitFor([&] { return socket.state() == QLocalSocket::UnconnectedState; }, 10000);
    };
    QLocalSocket uninvited;
    uninvited.connectToServer(window.serverName());
    EXPECT_TRUE(closedByWindow(uninvited)) << "a connection before any start";
    EXPECT_FALSE(window.childConnected());

    int starts = 0;
    window.setChildStarter([&](const QString&, const QStringList&) {
        ++starts;
        return true;
    });
    window.showNormalAvs();
    ASSERT_EQ(starts, 1);
    // Another user cannot take the child's place while the window waits for it.
    if (::geteuid() == 0) {
        const int refused = connectAsNobody(window.serverName());
        EXPECT_EQ(refused, 0) << "a process of user nobody: 1 connected, 2 failed otherwise than refused";
        EXPECT_FALSE(window.childConnected());
    } else {
        std::cout << "not run as root: the connection of another user is not tried\n";
    }
    QLocalSocket child;
    child.connectToServer(window.serverName());
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.childConnected(); }, 10000));
    QLocalSocket second;
    second.connectToServer(window.serverName());
    EXPECT_TRUE(closedByWindow(second)) << "a second connection for one start";
    EXPECT_TRUE(window.childConnected());
    EXPECT_EQ(child.state(), QLocalSocket::ConnectedState);
}

// Video loops that are no longer files, or whose names the channel's lines cannot carry,
// are neither chosen nor sent to the child.
TEST_F(AvsWindowTest, OnlyExistingVideoFilesAreChosenOrSent)
{
    QTemporaryDir dir;
    const QString clip = dir.filePath("clip %2 %3.avi");
    // A real file whose name would add a command line and a field of its own.
    const QString injecting = dir.filePath("a\nhide\tb.avi");
    for (const QString& path : {clip, injecting}) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    dj::global_settings.vjing.update([&](dj::cfg_vjing& c) {
        c.mode = 2;
        c.randomize = false;
        c.videos = {dir.filePath("gone.avi"), dir.path(), injecting, u"https://example.org/loop.avi"_qs, clip};
    });
    AvsWindow window(QSurfaceFormat(), engine.reader());
    QStringList fields = window.videoArgument(false).split(u'\t', Qt::KeepEmptyParts);
    ASSERT_EQ(fields.size(), 17);
    EXPECT_EQ(fields.at(6), clip);
    EXPECT_EQ(fields.at(11), clip);

    // Deleted after the settings were read: checked again when sent.
    ASSERT_TRUE(QFile::remove(clip));
    fields = window.videoArgument(false).split(u'\t', Qt::KeepEmptyParts);
    ASSERT_EQ(fields.size(), 17);
    EXPECT_TRUE(fields.at(6).isEmpty());
    EXPECT_TRUE(fields.at(11).isEmpty());
    window.updateSettings(dj::SETTINGS_VJING);
    EXPECT_EQ(window.videoChoices(), (std::array<int, 2> {-1, -1}));
    fields = window.videoArgument(false).split(u'\t', Qt::KeepEmptyParts);
    EXPECT_TRUE(fields.at(6).isEmpty());
    EXPECT_TRUE(fields.at(11).isEmpty());
    EXPECT_FALSE(window.pendingCommands().join(u'\n').contains(clip));

    // Back again and chosen anew: the command carries the name as it stands.
    {
        QFile file(clip);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    dj::global_settings.vjing.update([](dj::cfg_vjing& c) { c.randomize = true; });
    window.updateSettings(dj::SETTINGS_VJING);
    const QStringList& pending = window.pendingCommands();
    EXPECT_TRUE(pending.contains(u"path\t"_qs + clip + u"\t0\t0"_qs)) << pending.join(u' ').toStdString();
    EXPECT_TRUE(pending.contains(u"path\t"_qs + clip + u"\t0\t1"_qs));
}

// The video runs at the deck's tempo and pitch, and its time counts from the first beat.
TEST_F(AvsWindowTest, VideoRateFollowsPitchAndTimeStartsAtTheFirstBeat)
{
    engine.bpm = {{1, 120.0}, {2, 128.0}};
    engine.pitch = {{1, 10.0}, {2, -100.0}};
    engine.seconds = {{1, 2.5}, {2, 3.0}};
    AvsWindow window(QSurfaceFormat(), engine.reader());
    dj::AUDIOBPMResults results;
    results.bpm = 120.0;
    results.firstBeat = 0.5;
    window.updateAudio(dj::AUDIO_BPM_RESULTS, 1, QVariant::fromValue(results));
    window.updateAudio(dj::AUDIO_PITCH, 2, 0);
    window.updateAudio(dj::AUDIO_PLAY_STATE, 1, 0);
    // Deck B has no tempo results yet: it starts without a jump to time 0.
    window.updateAudio(dj::AUDIO_PLAY_STATE, 2, 0);
    const QStringList& pending = window.pendingCommands();
    // Rates follow a moment later, once per burst.
    EXPECT_TRUE(QTest::qWaitFor([&] { return pending.contains(u"rate\t1.1\t0"_qs); }, 5000))
        << pending.join(u' ').toStdString();
    EXPECT_TRUE(QTest::qWaitFor([&] { return pending.contains(u"rate\t0\t1"_qs); }, 5000))
        << "a pitch of -100 % stands still";
    EXPECT_TRUE(pending.contains(u"pos\t2000\t0\t2000"_qs)) << pending.join(u' ').toStdString();
    EXPECT_TRUE(pending.contains(u"play\t1"_qs));
    EXPECT_FALSE(pending.join(u'\n').contains(u"pos\t0\t1"_qs));
    // A deck without a tempo ("none" is negative) has no video time.
    results.bpm = -1.0;
    window.updateAudio(dj::AUDIO_BPM_RESULTS, 1, QVariant::fromValue(results));
    EXPECT_EQ(window.decks()[0].tempo, 0.0);
    EXPECT_EQ(window.decks()[0].firstBeat, 0.5);
}

TEST_F(AvsWindowTest, BurstsOfRatesAndScratchesReachTheVideoLate)
{
    // Without a child the window holds the latest command of each kind and deck, in order.
    engine.bpm = {{1, 120.0}, {2, 120.0}};
    engine.seconds = {{1, 4.0}, {2, 1.0}};
    AvsWindow window(QSurfaceFormat(), engine.reader());
    const QStringList& pending = window.pendingCommands();
    const auto hasRate = [&](int v) {
        return std::any_of(pending.begin(), pending.end(),
            [&](const QString& c) { return c.startsWith(u"rate\t"_qs) && c.endsWith(u"\t"_qs + QString::number(v)); });
    };
    // Ten pitch changes of deck A within a moment: the rate follows later, with the last pitch.
    for (int i = 1; i <= 10; ++i) {
        engine.pitch[1] = i;
        window.updateAudio(dj::AUDIO_PITCH, 1, double(i));
    }
    EXPECT_FALSE(hasRate(0)) << "not at once";
    ASSERT_TRUE(QTest::qWaitFor([&] { return hasRate(0); }, 5000));
    EXPECT_TRUE(pending.contains(u"rate\t1.1\t0"_qs)) << pending.join(u' ').toStdString();
    // Deck 0 (every deck) checks both visual decks.
    window.updateAudio(dj::AUDIO_TRACK_INFO, 0, QVariant());
    EXPECT_TRUE(QTest::qWaitFor([&] { return hasRate(1); }, 5000));

    // A seek of a playing deck moves its video at once; a scratch holds it and lets it play
    // again 250 ms after the hand lets go.
    dj::AUDIOBPMResults results;
    results.bpm = 120.0;
    results.firstBeat = 0.5;
    window.updateAudio(dj::AUDIO_BPM_RESULTS, 1, QVariant::fromValue(results));
    window.updateAudio(dj::AUDIO_PLAY_STATE, 1, 0);
    engine.seconds[1] = 6.0;
    window.updateAudio(dj::AUDIO_PROPERTY_167, 1, QVariant());
    EXPECT_TRUE(pending.last().startsWith(u"pos\t"_qs)) << pending.last().toStdString();
    window.updateAudio(dj::AUDIO_PROPERTY_168, 1, true);
    EXPECT_TRUE(pending.last().startsWith(u"pause\t"_qs)) << pending.last().toStdString();
    QElapsedTimer clock;
    clock.start();
    window.updateAudio(dj::AUDIO_PROPERTY_168, 1, false);
    EXPECT_FALSE(pending.last().startsWith(u"play\t"_qs)) << "not at once";
    ASSERT_TRUE(QTest::qWaitFor([&] { return pending.last() == u"play\t0"_qs; }, 5000));
    std::printf("video plays again %lld ms after the scratch (250 ms)\n", static_cast<long long>(clock.elapsed()));
    EXPECT_GE(clock.elapsed(), 230) << "a coarse timer may fire 5 % early";
    // A new scratch before the moment is up keeps it still.
    window.updateAudio(dj::AUDIO_PROPERTY_168, 1, false);
    window.updateAudio(dj::AUDIO_PROPERTY_168, 1, true);
    QTest::qWait(400);
    EXPECT_TRUE(pending.last().startsWith(u"pause\t"_qs)) << pending.last().toStdString();
}

// Mode 1: the window shows the lyrics page instead of itself and drives it from the deck;
// the page's object runs on its own thread meanwhile, reached through the window's signals.
TEST_F(AvsWindowTest, LyricsModeShowsThePageAndFollowsTheDeck)
{
    struct Record {
        std::mutex mutex;
        QStringList scripts;
        QStringList all()
        {
            std::lock_guard lock(mutex);
            return scripts;
        }
    };
    struct Host : dj::lyrics::LyricsHost {
        Record* record;
        std::atomic<bool> shown = false;
        explicit Host(Record* r)
            : record(r)
        {
        }
        bool show(const QString&) override { return shown = true; }
        void close() override { shown = false; }
        bool isShown() const override { return shown; }
        void run(const QString& script) override
        {
            std::lock_guard lock(record->mutex);
            record->scripts.append(script);
        }
        std::optional<QString> script(const QString&) override { return u"1"_qs; }
    };
    dj::global_settings.vjing.update([](dj::cfg_vjing& c) { c.mode = 1; });
    AvsWindow window(QSurfaceFormat(), engine.reader());
    Record record;
    dj::lyrics::Lyrics* lyrics = window.lyrics();
    lyrics->setHost(std::make_unique<Host>(&record));
    // Returns once the lyrics object has handled what was sent before.
    const auto on = [lyrics](const std::function<void()>& f) {
        if (lyrics->thread() == QThread::currentThread())
            f();
        else
            QMetaObject::invokeMethod(lyrics, f, Qt::BlockingQueuedConnection);
    };
    const auto scripts = [&] {
        on([] {});
        return record.all().join(u'\n');
    };
    QSignalSpy toggles(&window, &AvsWindow::toggleAvs);
    window.showNormalAvs();
    EXPECT_FALSE(window.isVisible());
    ASSERT_TRUE(QTest::qWaitFor([&] { return lyrics->lyricsVisible(); }, 10000));
    EXPECT_NE(lyrics->thread(), QThread::currentThread());
    ASSERT_EQ(toggles.count(), 1);
    dj::lyrics::TimedLines lines;
    lines.insert(1000, {2000, u"one"_qs});
    on([&] { lyrics->setTimestamps(lines); });
    engine.seconds[1] = 6.0;
    QTest::qWait(60);
    window.updateAudio(dj::AUDIO_PLAY_STATE, 1, 0);
    bool playing = false;
    on([&] { playing = lyrics->songPlaying(); });
    EXPECT_TRUE(playing);
    EXPECT_TRUE(scripts().contains(u"var time = 6000 + "_qs)) << "play starts the page at the deck";
    // A pitch of +6 % runs the page's time 1.06 times as fast.
    engine.pitch[1] = 6.0;
    window.updateAudio(dj::AUDIO_PITCH, 1, 6.0);
    EXPECT_TRUE(QTest::qWaitFor([&] { return scripts().contains(u"(performance.now() - start) * 1.06;"_qs); }, 5000));
    // A jump forward while playing (the page runs on by itself) reaches it on the next tick,
    // even within 42 ms of the pitch's update.
    engine.seconds[1] = 8.0;
    window.updateAvs();
    on([] {});
    EXPECT_TRUE(record.all().last().startsWith(u"pos = 8000;"_qs)) << record.all().last().toStdString();
    window.updateAudio(dj::AUDIO_PLAY_STATE, 1, 1);
    on([] {});
    EXPECT_TRUE(record.all().last().contains(u"pause()"_qs));
    // A move while paused reaches the page, within 42 ms of the last update held back until
    // that time is up.
    engine.seconds[1] = 5.5;
    window.updateAvs();
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            on([] {});
            return record.all().last().startsWith(u"pos = 5500;"_qs);
        },
        5000))
        << record.all().last().toStdString();
    // Deck B takes the lead: the page clears and takes deck B's play state and position.
    engine.seconds[2] = 3.0;
    window.updateAudio(dj::AUDIO_PLAY_STATE, 2, 0);
    EXPECT_EQ(window.masterDeckIndex(), 1);
    EXPECT_TRUE(scripts().contains(u"document.getElementById(\"headers\").innerHTML = \"\";load"_qs));
    qint64 position = 0;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            on([&] {
                position = lyrics->position();
                playing = lyrics->songPlaying();
            });
            return position == 3000;
        },
        10000))
        << "after the lead's hand-over";
    EXPECT_TRUE(playing);
    // Leaving Lyrics closes the page, and the object returns to this thread.
    dj::global_settings.vjing.update([](dj::cfg_vjing& c) { c.mode = 0; });
    window.updateSettings(dj::SETTINGS_VJING);
    ASSERT_TRUE(lyrics->wait(10000));
    EXPECT_FALSE(lyrics->lyricsVisible());
    EXPECT_EQ(lyrics->thread(), QThread::currentThread());
}

namespace {

// The real page host; the test also asks the page questions over its bridge.
struct TappedHost : dj::lyrics::LyricsHost {
    std::unique_ptr<dj::lyrics::LyricsHost> real = dj::lyrics::makeBrowserHost();
    bool show(const QString& document) override { return real->show(document); }
    void close() override { real->close(); }
    bool isShown() const override { return real->isShown(); }
    void run(const QString& script) override { real->run(script); }
    std::optional<QString> script(const QString& script) override { return real->script(script); }
};

// A deck that plays in real time: from where it was put, at its pitch.
struct PlayingDeck {
    QElapsedTimer clock;
    double from = 0;
    double pitch = 0;
    bool playing = false;
    double seconds() const { return playing ? from + double(clock.nsecsElapsed()) / 1e9 * (1.0 + pitch / 100.0) : from; }
    void put(double s)
    {
        from = s;
        clock.restart();
    }
    void setPitch(double p)
    {
        put(seconds());
        pitch = p;
    }
    void play(bool on)
    {
        put(seconds());
        playing = on;
    }
};

} // namespace

// The lyrics page opened in headless Chromium through the window's wiring, with the lyrics
// service answering these LRC entries (JSON objects) for deck 1's track.
struct ChromiumLyricsPage {
    static QString chromium() { return u"/usr/bin/chromium"_qs; }
    static bool installed() { return QFileInfo(chromium()).isExecutable(); }

    explicit ChromiumLyricsPage(const char* lrc)
    {
        QString command = chromium() + u" --headless=new --no-first-run --user-data-dir="_qs + profile.path();
        if (geteuid() == 0)
            command += u" --no-sandbox"_qs;
        service.route("/ip/", quvara::test::MockHttpServer::Route(200, "text/plain", "203.0.113.7"));
        service.route("/search.do",
            quvara::test::MockHttpServer::json(200, R"({"response":{"code":100},"tracks":[{"lfid":"L1"}]})"));
        service.route("/lyric.do",
            quvara::test::MockHttpServer::json(200,
                QByteArray(R"({"response":{"code":101},"track":{"has_lrc":true,"writer":"W","copyright":"C","lrc":[)")
                    + lrc + "]}}"));
        auto tapped = std::make_unique<TappedHost>();
        page = tapped.get();
        window.lyrics()->setHost(std::move(tapped));
        window.lyrics()->setLookup(new dj::lyrics::LyricsLookup(
            dj::lyrics::ServiceKeys {service.url(), u"sk"_qs, u"ak"_qs, u"lk"_qs}, service.url(),
            [](const QString&) {
                return std::optional(dj::lyrics::TrackLyrics {u"Song"_qs, u"Artist"_qs, {}, {}, {}, {}});
            },
            [](const QString&, const dj::lyrics::TrackLyrics&) {}, &window));
        dj::AUDIOLength length;
        length.length = 20.0;
        window.updateAudio(dj::AUDIO_PROPERTY_1, 1, QVariant::fromValue(length));
        window.updateAudio(dj::AUDIO_PROPERTY_8, 1, u"/music/song.mp3"_qs);
        qputenv("QUVARA_LYRICS_BROWSER", command.toLocal8Bit());
        window.showNormalAvs();
    }
    // True once the page holds this many entries (the lines and the credit).
    bool waitForEntries(int entries)
    {
        const bool loaded = QTest::qWaitFor(
            [&] {
                return window.lyrics()->lyricsVisible() && ask(u"return array.length;"_qs) == QString::number(entries);
            },
            60000);
        qunsetenv("QUVARA_LYRICS_BROWSER");
        return loaded;
    }
    QString ask(const QString& script) { return page->script(script).value_or(QString()); }

    // Lyrics mode is read when the window is built.
    const bool lyricsMode = [] {
        dj::global_settings.vjing.update([](dj::cfg_vjing& c) { c.mode = 1; });
        return true;
    }();
    QTemporaryDir profile;
    quvara::test::MockHttpServer service;
    PlayingDeck deck;
    AvsEngineReader reader {[this](int d) { return d == 1 ? deck.seconds() : 0.0; }, [](int) { return 0; },
        [](int) { return 120.0; }, [this](int d) { return d == 1 ? deck.pitch : 0.0; }};
    AvsWindow window {QSurfaceFormat(), reader};
    TappedHost* page = nullptr;
};

const char* const kChromiumMissing = "/usr/bin/chromium is not installed (scripts/install-deps installs it): "
                                     "the lyrics page's end-to-end checks need it";

// The lyrics page in a real browser, through the window's wiring: the service's lines show
// in step with the deck, follow a jump and the pitch, and pause with it.
TEST_F(AvsWindowTest, LyricsPageKeepsPaceWithTheDeckInHeadlessChromium)
{
    if (!ChromiumLyricsPage::installed())
        GTEST_SKIP() << kChromiumMissing;
    ChromiumLyricsPage chromium(R"({"milliseconds":"1000","duration":"3000","line":"line one"},
        {"milliseconds":"5000","duration":"3000","line":"line two"},
        {"milliseconds":"9000","duration":"3000","line":"line three"})");
    AvsWindow& window = chromium.window;
    PlayingDeck& deck = chromium.deck;
    const auto ask = [&](const QString& script) { return chromium.ask(script); };
    // The three lines and the credit after them reach the page.
    ASSERT_TRUE(chromium.waitForEntries(4)) << "the page opened in Chromium with the service's lines";

    // The shown line, its spans' texts joined (a line may be wrapped into several).
    const auto headers = [&] {
        return ask(u"return document.getElementById(\"headers\").textContent;"_qs).remove(u' ').toLower().toStdString();
    };
    // The page's song time against the deck's, the deck read on either side of the question.
    double worst = 0;
    const auto follow = [&](double untilSeconds) {
        while (deck.seconds() < untilSeconds) {
            QTest::qWait(200);
            const double before = deck.seconds();
            const QString answer = ask(u"return pos + (performance.now() - start) * rate;"_qs);
            const double after = deck.seconds();
            bool ok = false;
            const double pageMs = answer.toDouble(&ok);
            ASSERT_TRUE(ok) << answer.toStdString();
            worst = std::max(worst, std::abs(pageMs - (before + after) * 500.0));
        }
    };
    QElapsedTimer span;
    span.start();
    deck.put(0.5);
    deck.play(true);
    window.updateAudio(dj::AUDIO_PLAY_STATE, 1, 0);
    follow(2.0);
    EXPECT_EQ(headers(), "lineone") << "at 2.0 s";
    // A jump forward: the window's tick takes the page along.
    deck.put(5.5);
    QTest::qWait(300);
    EXPECT_EQ(headers(), "linetwo") << "after the jump to 5.5 s";
    follow(6.0);
    EXPECT_EQ(headers(), "linetwo") << "at 6.0 s";
    follow(10.0);
    EXPECT_EQ(headers(), "linethree") << "at 10.0 s";
    const double atRate = worst;
    // And back.
    deck.put(5.5);
    QTest::qWait(300);
    EXPECT_EQ(headers(), "linetwo") << "after the jump to 5.5 s";
    // +6 %: the page runs 1.06 times as fast.
    worst = 0;
    deck.setPitch(6.0);
    window.updateAudio(dj::AUDIO_PITCH, 1, 6.0);
    follow(12.0);
    const double atPitch = worst;
    std::cout << "page's song time against the deck over " << span.elapsed() / 1000.0 << " s: at most " << atRate
              << " ms apart at rate 1 (bound 100 ms), " << atPitch << " ms at +6 % (bound 150 ms)" << std::endl;
    EXPECT_LT(atRate, 100.0);
    EXPECT_LT(atPitch, 150.0);
    // Pausing the deck pauses the page's animations.
    deck.play(false);
    window.updateAudio(dj::AUDIO_PLAY_STATE, 1, 1);
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            return ask(u"return document.getAnimations().length > 0 && "
                       "document.getAnimations().every(a => a.playState == 'paused');"_qs)
                == u"true"_qs;
        },
        10000));
}

// A line holding a quote, a backslash, a closing script tag and U+2028 reaches the page as
// text: the shown text is the line, and the script inside it never ran.
TEST_F(AvsWindowTest, LyricsLinesReachTheChromiumPageAsPlainText)
{
    if (!ChromiumLyricsPage::installed())
        GTEST_SKIP() << kChromiumMissing;
    ChromiumLyricsPage chromium(R"({"milliseconds":"1000","duration":"3000",)"
                                R"("line":"it's \\ here<\/script><script>window.ran = 1;<\/script>\u2028end"})");
    ASSERT_TRUE(chromium.waitForEntries(2)) << "the page opened in Chromium with the line";
    // The page shows a quote as its typographic form (the header is built with "&#145;").
    const QString expected = u"it"_qs + QChar(0x2018) + u"s \\ here</script><script>window.ran = 1;</script>"_qs
        + QChar(0x2028) + u"end"_qs;
    chromium.deck.put(1.5);
    chromium.deck.play(true);
    chromium.window.updateAudio(dj::AUDIO_PLAY_STATE, 1, 0);
    QString shown;
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            chromium.window.updateAvs();
            shown = chromium.ask(u"return document.getElementById(\"headers\").textContent;"_qs);
            return !shown.isEmpty();
        },
        10000));
    // The header's spans are the line's rows as fitted, U+2028 breaking it as a wrap does: the
    // texts are compared without the spaces and breaks between rows.
    const auto text = [](QString t) { return t.remove(u' ').remove(QChar(0x2028)).toStdString(); };
    EXPECT_EQ(text(shown), text(expected)) << "the DOM text is the line";
    EXPECT_EQ(chromium.ask(u"return String(typeof window.ran === 'undefined' && "
                           "document.querySelectorAll('#headers script, #headers *[onload]').length == 0);"_qs),
        u"true"_qs)
        << "no script of the line ran or was made";
}
