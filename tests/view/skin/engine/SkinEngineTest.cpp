// The hub, its engine feed and a deck-1 play button wired to a real engine on the null
// device the way the application wires them.
#include "SkinEngineFixture.h"
#include "audio/control/BassControl.h"
#include "audio/deck/BassStream.h"
#include "core/AudioRecords.h"
#include "core/MetaTypes.h"
#include "core/global_settings.h"
#include "support/WavFixture.h"
#include "view/skin/EngineFeed.h"
#include "view/skin/GUIView.h"
#include "view/skin/SkinServices.h"
#include "view/skin/button_view.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QMutex>
#include <QTest>
#include <QThread>
#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>

using namespace dj;
using dj::audio::BassControl;

using SkinEngineTest = SkinEngineFixture;

TEST_F(SkinEngineTest, AButtonPlaysADeckAndLightsFromTheEngine)
{
    const QString path = startEngineWithTone();
    ASSERT_FALSE(path.isEmpty());
    auto record = global_settings.record.get();
    record.outputEnabled = true;
    record.outputFile = QDir::home().filePath("playing.txt");
    global_settings.record.set(record);

    view::GUIView hub;
    EXPECT_GE(wire(hub), 3);

    auto* button = new view::button_view(&hub, "#000000#ff8000;1;play_pause;auto");
    button->setGeometry(10, 10, 40, 20);
    hub.connectAllDJWidgets(&hub);

    // The deck reads the file into memory before it plays.
    ASSERT_TRUE(loadOnDeck1(hub, path));
    QElapsedTimer waited;
    QTest::mouseClick(button, Qt::LeftButton);
    auto litPixel = [&] {
        QImage image(button->size(), QImage::Format_ARGB32);
        button->render(&image);
        return image.pixelColor(20, 10).name();
    };
    waited.restart();
    while (waited.elapsed() < 20000 && !(button->isLit() && litPixel() == "#ff8000")) {
        std::vector<float> block(2048 * 2);
        BASS_NullRender(3, 2048, block.data());
        QTest::qWait(15);
    }
    EXPECT_TRUE(button->isLit());
    EXPECT_EQ(litPixel(), "#ff8000");

    waited.restart();
    QByteArray playing;
    while (waited.elapsed() < 20000 && playing.isEmpty()) {
        std::vector<float> block(2048 * 2);
        BASS_NullRender(3, 2048, block.data());
        QTest::qWait(15);
        QFile file(record.outputFile);
        if (file.open(QIODevice::ReadOnly))
            playing = file.readAll();
    }
    EXPECT_EQ(playing.count('\n'), 1);
    EXPECT_TRUE(playing.startsWith(" 1") || playing.contains(" 1 ")) << playing.toStdString();
    // The GUI never makes the engine wait: with the GUI thread blocked for 300 ms, the
    // engine's monitor keeps ticking (measured on the engine thread). The bound only
    // has to tell a tick that waited for the GUI from one a busy machine delayed.
    QMutex stampsLock;
    std::vector<qint64> stamps;
    QElapsedTimer clock;
    clock.start();
    // Each tick drains the property cache: a gain that changes faster than the ticks come
    // (set from a thread of its own, while this one sleeps) goes out once a tick.
    const auto tick = QObject::connect(
        engine.get(), &BassControl::send_audio_property_changed_fps_rate, engine.get(),
        [&](AUDIOEnum property, int, QVariant) {
            if (property != AUDIO_GAIN)
                return;
            QMutexLocker l(&stampsLock);
            stamps.push_back(clock.elapsed());
        },
        Qt::DirectConnection);
    std::atomic<bool> changing {true};
    std::thread changer([&] {
        for (int gain = 100; changing.load(); ++gain) {
            QMetaObject::invokeMethod(
                engine.get(), [this, gain] { engine->recieved_audio_property_changed(AUDIO_GAIN, 1, gain); },
                Qt::QueuedConnection);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    });
    QThread::msleep(300);
    changing.store(false);
    changer.join();
    QObject::disconnect(tick);
    {
        QMutexLocker l(&stampsLock);
        ASSERT_GE(stamps.size(), 3u);
        qint64 longest = 0;
        for (size_t i = 1; i < stamps.size(); ++i)
            longest = std::max(longest, stamps[i] - stamps[i - 1]);
        std::printf("longest monitor interval while the GUI was blocked: %lld ms (bound 200)\n", longest);
        EXPECT_LT(longest, 200);
    }
    EXPECT_TRUE(std::isfinite(hub.engineLoad()));
    EXPECT_GE(hub.engineLoad(), 0.0f);
    std::printf("engine load %.4f of real time\n", hub.engineLoad());
    global_settings.record.set(cfg_record::withDefaults());
}
