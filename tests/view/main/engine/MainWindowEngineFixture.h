#pragma once

// The main window on a real engine on the null device, built and wired by the program's own
// wiring.
#include "../../../audio/engine/EngineTestSupport.h"
#include "../../../audio/engine/NullRenderLoop.h"
#include "app/MainWindowWiring.h"
#include "audio/control/BassControl.h"
#include "audio/deck/BassStream.h"
#include "core/DecksConfig.h"
#include "core/MetaTypes.h"
#include "core/settings_manager.h"
#include "view/main/DJMainWindow.h"
#include "view/main/MainWindowServices.h"
#include "support/WavFixture.h"

#include <QDropEvent>
#include <QElapsedTimer>
#include <QMimeData>
#include <QTest>
#include <QUrl>
#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

namespace quvara::test {

class MainWindowEngineFixture : public quvara::engine::test::OutputTest
{
protected:
    void SetUp() override
    {
        OutputTest::SetUp();
        dj::registerCoreMetaTypes();
        // The once-per-settings-file stems warning is a modal box: seen already.
        dj::settings_manager::instance()->set_property(dj::SettingsCategory_enum(11), QStringLiteral("stem-warning-shown"),
            QStringLiteral("1"));
        engine = std::make_unique<dj::audio::BassControl>();
        dj::audio::AudioElement master;
        master.type = dj::audio::AUDIO_ELEMENT_MASTER;
        master.device = nullOutput(3);
        engine->invokeAndWait([&] { engine->setElements({master}); });
        engine->initAndWait(0);
        ASSERT_TRUE(BASS_NullSetManual(3, TRUE));
        // Built and wired as the program does it.
        window.reset(dj::main::createMainWindow());
        dj::main::initMainWindow(window.get());
        // The sampler slots, as the program makes them before wiring the window.
        engine->initAndWait(1);
        DecksConfig config;
        config.loaded = true;
        dj::main::wireMainWindow(window.get(), engine.get(), nullptr, config);
        window->enableWheel();
    }
    void TearDown() override
    {
        window.reset();
        dj::main::unwireEngine();
        engine.reset();
        OutputTest::TearDown();
    }
    // Drops files at `at` (coordinates of `area`) on the widget there that takes drops,
    // handed to the zone's application-wide drop filter as the application hands it over
    // (Qt delivers no drop without a drag in progress).
    static void dropOn(QObject* zone, QWidget* area, QPoint at, const QList<QUrl>& urls)
    {
        QWidget* target = area->childAt(at) ? area->childAt(at) : area;
        while (!target->acceptDrops() && target->parentWidget() && !target->isWindow())
            target = target->parentWidget();
        QMimeData mime;
        mime.setUrls(urls);
        QDropEvent drop(QPointF(target->mapFrom(area, at)), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        zone->eventFilter(target, &drop);
    }
    bool deckLoaded(int deck)
    {
        bool loaded = false;
        engine->invokeAndWait([&] { loaded = engine->stream(deck) && engine->stream(deck)->isTrackLoaded(); });
        return loaded;
    }
    static void setConnect(const char* key, const QString& value)
    {
        dj::settings_manager::instance()->set_property(dj::SETTINGS_CONNECT, QLatin1String(key), value);
    }
    // Runs the null device and the event loops until the condition holds or `ms` pass; the
    // bound is generous, as a busy machine runs the engine thread late.
    bool runUntil(const std::function<bool()>& done, int ms = 20000)
    {
        return quvara::engine::test::renderNullUntil(done, ms);
    }

    // The master's left channel over 2 s once past a start ramp, printed beside the bounds of
    // a 440 Hz sine of amplitude 0.5 played at unity gain.
    struct Tone
    {
        double hz;
        double rms;
        static constexpr double kHz = 440.0;
        static double expectedRms() { return 0.5 / std::sqrt(2.0); }
    };
    static Tone measureMaster()
    {
        quvara::engine::test::renderNullFrames(16384);
        const std::vector<float> out = quvara::engine::test::renderNullFrames(88200);
        const Tone tone {quvara::test::zeroCrossingFrequency(out, 2, 0, 44100), quvara::test::rms(out, 2, 0)};
        std::printf("master: %.2f Hz (bound 440 +- 2), rms %.3f (bound %.3f +- 0.05)\n", tone.hz, tone.rms,
            Tone::expectedRms());
        return tone;
    }

    // A layout change makes a round trip through the engine, and the window follows the
    // layout the engine reports: an answer still on its way from before the change (the
    // start-up state) may take the window back once, so the change is asked again then.
    bool showLayout(int row)
    {
        for (int attempt = 0; attempt < 4; ++attempt) {
            window->setLayout(row);
            if (!runUntil([&] { return window->currentLayoutIndex() == row; }, 15000))
                continue;
            QElapsedTimer held;
            held.start();
            runUntil([&] { return held.elapsed() >= 1000; }, 3000);
            if (window->currentLayoutIndex() == row)
                return true;
        }
        return false;
    }

    std::unique_ptr<dj::audio::BassControl> engine;
    std::unique_ptr<dj::view::DJMainWindow> window;
};

} // namespace quvara::test
