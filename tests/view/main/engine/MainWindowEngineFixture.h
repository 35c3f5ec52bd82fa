#pragma once

// The main window wired to a real engine on the null device as the application wires it.
#include "../../../audio/engine/EngineTestSupport.h"
#include "../../../audio/engine/NullRenderLoop.h"
#include "audio/control/BassControl.h"
#include "core/DecksConfig.h"
#include "core/MetaTypes.h"
#include "core/settings_manager.h"
#include "view/main/DJMainWindow.h"
#include "view/main/MainWindowServices.h"
#include "view/skin/EngineFeed.h"

#include <QElapsedTimer>
#include <QTest>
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
        dj::view::MainWindowServices::instance().isDeckInDualUse = [this](int deck) {
            return engine->isDeckInDualUse(deck);
        };
        window = std::make_unique<dj::view::DJMainWindow>();
        QObject::connect(window.get(), &dj::view::GUIView::send_ui_action, engine.get(),
            &dj::audio::BassControl::received_ui_action);
        QObject::connect(engine.get(), &dj::audio::BassControl::send_audio_property_changed_fps_rate, window.get(),
            &dj::view::GUIView::received_audio_property_changed);
        dj::view::EngineFeed::instance()->attach(engine.get());
        DecksConfig config;
        config.loaded = true;
        window->loadDeckConfig(config);
        window->init();
        window->enableWheel();
    }
    void TearDown() override
    {
        window.reset();
        engine.reset();
        dj::view::MainWindowServices::instance().isDeckInDualUse = nullptr;
        OutputTest::TearDown();
    }
    // Runs the null device and the event loops until the condition holds or `ms` pass.
    bool runUntil(const std::function<bool()>& done, int ms = 3000)
    {
        return quvara::engine::test::renderNullUntil(done, ms);
    }

    std::unique_ptr<dj::audio::BassControl> engine;
    std::unique_ptr<dj::view::DJMainWindow> window;
};

} // namespace quvara::test
