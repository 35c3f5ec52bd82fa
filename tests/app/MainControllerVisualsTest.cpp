// The visuals window as the controller wires it to its own main window: the picture keeps
// its pace whether the main window's repaint tick runs, sleeps or is stopped by the
// settings window, and once closed it neither updates nor wakes that tick.
#include "app/MainController.h"

#include "core/global_settings.h"
#include "core/settings_manager.h"
#include "view/main/DJMainWindow.h"
#include "visuals/AvsWindow.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <cstdio>
#include <functional>
#include <gtest/gtest.h>

using dj::main::MainController;
using dj::view::GUIView;
using dj::visuals::AvsWindow;

namespace {

class VisualsTickTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        dj::global_settings.vjing.update([](dj::cfg_vjing& c) {
            c.enable = 1;
            c.mode = 0;
        });
        controller = std::make_unique<MainController>(nullptr, vulkan, format);
        controller->recreateMainWindow();
        window = qobject_cast<dj::view::DJMainWindow*>(controller->mainWindow());
        ASSERT_NE(window, nullptr);
        window->show();
    }
    void TearDown() override
    {
        controller.reset();
        dj::global_settings.vjing.set(dj::cfg_vjing {});
    }
    static AvsWindow* visualsWindow()
    {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* found = qobject_cast<AvsWindow*>(w))
                return found;
        return nullptr;
    }

    bool vulkan = false;
    QSurfaceFormat format;
    std::unique_ptr<MainController> controller;
    dj::view::DJMainWindow* window = nullptr;
};

} // namespace

TEST_F(VisualsTickTest, VisualsKeepTheirPaceWhileTheMainWindowsTickSleepsAndStopWhenClosed)
{
    controller->vjingToggled(true);
    AvsWindow* avs = visualsWindow();
    ASSERT_NE(avs, nullptr);
    ASSERT_TRUE(avs->isVisible());
    // Nothing loads the engine here: the main window repaints on each of its ticks.
    QSignalSpy hubTicks(window, &GUIView::vsyncUpdate);
    constexpr int kUpdates = 30;

    struct Case
    {
        const char* what;
        std::function<void()> enter;
        std::function<void()> leave;
        bool mainWindowTicks;
    };
    QTimer keepAwake; // an ordinary timer's firing is activity for the main window
    keepAwake.setInterval(5);
    auto* settings = dj::settings_manager::instance();
    const Case cases[] = {
        {"settings window shown", [&] { emit settings->hideBar(); }, [&] { emit settings->settings_closed(); }, false},
        {"main window idle",
            [&] {
                // The open visuals window is no reason for the main window to keep ticking.
                ASSERT_TRUE(QTest::qWaitFor([&] { return !window->isRepaintTimerActive(); }, 20000));
            },
            [] {}, false},
        {"main window ticking", [&] { keepAwake.start(); }, [&] { keepAwake.stop(); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.enter();
        hubTicks.clear();
        const quint64 start = avs->tickCount();
        const auto updates = [&] { return qint64(avs->tickCount() - start); };
        QElapsedTimer elapsed;
        elapsed.start();
        if (c.mainWindowTicks) {
            EXPECT_TRUE(QTest::qWaitFor([&] { return updates() >= kUpdates; }, 20000));
            // One update per tick of the main window: the own tick stays quiet while that one
            // runs (a tick served late on a busy machine may let it in now and then).
            EXPECT_GE(hubTicks.count(), kUpdates * 3 / 4) << "updates " << updates();
            EXPECT_LE(updates(), hubTicks.count() * 5 / 4 + 1) << "main-window ticks " << hubTicks.count();
        } else {
            // The main window's own timers may wake its tick now and then; the updates in
            // between come at the window's own pace.
            EXPECT_TRUE(QTest::qWaitFor([&] { return updates() - hubTicks.count() >= kUpdates; }, 20000));
        }
        std::printf("%s: %lld updates, %lld of them main-window ticks, in %lld ms (tick %d ms)\n", c.what,
            static_cast<long long>(updates()), static_cast<long long>(hubTicks.count()),
            static_cast<long long>(elapsed.elapsed()), AvsWindow::kTickMs);
        c.leave();
    }

    // Closed: the updates stop and the main window's tick is free to sleep.
    controller->vjingToggled(false);
    ASSERT_FALSE(avs->isVisible());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !window->isRepaintTimerActive(); }, 20000));
    const quint64 closedAt = avs->tickCount();
    QTest::qWait(10 * AvsWindow::kTickMs);
    EXPECT_EQ(avs->tickCount(), closedAt);
    EXPECT_FALSE(window->isRepaintTimerActive());
}
