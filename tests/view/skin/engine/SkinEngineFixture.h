#pragma once

// A real engine on the null device (manual device 3), a generated 10 s tone, and the hub
// wired to the engine the way the application wires it.
#include "../../../audio/engine/EngineTestSupport.h"
#include "../../../audio/engine/NullRenderLoop.h"
#include "audio/control/BassControl.h"
#include "audio/deck/BassStream.h"
#include "core/MetaTypes.h"
#include "support/WavFixture.h"
#include "view/skin/EngineFeed.h"
#include "view/skin/GUIView.h"

#include <QDir>
#include <QElapsedTimer>
#include <QTest>

#include <functional>

class SkinEngineFixture : public quvara::engine::test::OutputTest
{
protected:
    void TearDown() override
    {
        engine.reset();
        OutputTest::TearDown();
    }

    // Starts the engine with its master on the null device; returns the tone's path.
    QString startEngineWithTone()
    {
        dj::registerCoreMetaTypes();
        const QString path = QDir::home().filePath("tone.wav");
        if (!quvara::test::writeSine(path, 440.0, 10.0, 0.5))
            return {};
        engine = std::make_unique<dj::audio::BassControl>();
        dj::audio::AudioElement master;
        master.type = dj::audio::AUDIO_ELEMENT_MASTER;
        master.device = nullOutput(3);
        engine->invokeAndWait([&] { engine->setElements({master}); });
        engine->initAndWait(0);
        return BASS_NullSetManual(3, TRUE) ? path : QString();
    }

    // Returns the number of engine signals the feed took.
    int wire(dj::view::GUIView& hub)
    {
        QObject::connect(
            &hub, &dj::view::GUIView::send_ui_action, engine.get(), &dj::audio::BassControl::received_ui_action);
        QObject::connect(engine.get(), &dj::audio::BassControl::send_audio_property_changed_fps_rate, &hub,
            &dj::view::GUIView::received_audio_property_changed);
        return dj::view::EngineFeed::instance()->attach(engine.get());
    }

    // Loads the file on deck 1 through the hub and waits until the deck holds it.
    bool loadOnDeck1(dj::view::GUIView& hub, const QString& path)
    {
        hub.receive_action(dj::UIActionEnum::load, 1, dj::control_value::string(path));
        QElapsedTimer waited;
        waited.start();
        bool loaded = false;
        while (!loaded && waited.elapsed() < 3000) {
            QTest::qWait(10);
            engine->invokeAndWait([&] { loaded = engine->stream(1) && engine->stream(1)->isTrackLoaded(); });
        }
        return loaded;
    }

    // Renders the null device faster than real time and runs the event loops until done
    // holds or ms pass.
    bool runUntil(const std::function<bool()>& done, int ms = 3000)
    {
        return quvara::engine::test::renderNullUntil(done, ms);
    }

    std::unique_ptr<dj::audio::BassControl> engine;
};
