// The main window wired to a real engine on the null device as the application wires it:
// a dropped file loads, the play button plays and lights, the master meters move, and the
// panel switches make their round trip through the engine.
#include "../../../audio/engine/EngineTestSupport.h"
#include "audio/control/BassControl.h"
#include "audio/deck/BassStream.h"
#include "core/MetaTypes.h"
#include "core/settings_manager.h"
#include "support/WavFixture.h"
#include "view/main/DJMainWindow.h"
#include "view/main/MainWindowServices.h"
#include "view/main/deck/DJDeck.h"
#include "view/skin/EngineFeed.h"
#include "view/skin/button_view.h"
#include "view/skin/visual_view.h"

#include <QDir>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QMimeData>
#include <QTest>
#include <QUrl>

using namespace dj;
using dj::audio::BassControl;
namespace et = quvara::engine::test;

namespace {

class MainWindowEngineTest : public et::OutputTest
{
protected:
    void SetUp() override
    {
        et::OutputTest::SetUp();
        registerCoreMetaTypes();
        // The once-per-settings-file stems warning is a modal box: seen already.
        dj::settings_manager::instance()->set_property(dj::SettingsCategory_enum(11), QStringLiteral("stem-warning-shown"),
            QStringLiteral("1"));
        engine = std::make_unique<BassControl>();
        dj::audio::AudioElement master;
        master.type = dj::audio::AUDIO_ELEMENT_MASTER;
        master.device = nullOutput(3);
        engine->invokeAndWait([&] { engine->setElements({master}); });
        engine->initAndWait(0);
        ASSERT_TRUE(BASS_NullSetManual(3, TRUE));
        view::MainWindowServices::instance().isDeckInDualUse = [this](int deck) { return engine->isDeckInDualUse(deck); };
        window = std::make_unique<view::DJMainWindow>();
        QObject::connect(window.get(), &view::GUIView::send_ui_action, engine.get(), &BassControl::received_ui_action);
        QObject::connect(engine.get(), &BassControl::send_audio_property_changed_fps_rate, window.get(),
            &view::GUIView::received_audio_property_changed);
        view::EngineFeed::instance()->attach(engine.get());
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
        view::MainWindowServices::instance().isDeckInDualUse = nullptr;
        et::OutputTest::TearDown();
    }
    // Runs the null device and the event loops until the condition holds or 3 s pass.
    bool runUntil(const std::function<bool()>& done)
    {
        QElapsedTimer waited;
        waited.start();
        while (waited.elapsed() < 3000) {
            std::vector<float> block(2048 * 2);
            BASS_NullRender(3, 2048, block.data());
            QTest::qWait(15);
            if (done())
                return true;
        }
        return false;
    }
    std::unique_ptr<BassControl> engine;
    std::unique_ptr<view::DJMainWindow> window;
};

TEST_F(MainWindowEngineTest, ADroppedFilePlaysFromItsDeckPanel)
{
    const QString path = QDir::home().filePath("thirty.wav");
    ASSERT_TRUE(quvara::test::writeSine(path, 220.0, 30.0, 0.5));
    view::DJDeck* deck = window->deck(2);
    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(path)});
    QDropEvent drop(QPointF(50, 50), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    window->resize(1920, 1080);
    window->show();
    // Qt delivers no drop without a drag in progress; the panel's drop filter takes it as
    // the application would hand it over.
    static_cast<QObject*>(deck)->eventFilter(deck, &drop);
    ASSERT_TRUE(runUntil([&] {
        bool loaded = false;
        engine->invokeAndWait([&] { loaded = engine->stream(2) && engine->stream(2)->isTrackLoaded(); });
        return loaded;
    }));

    auto* play = deck->findChild<view::button_view*>(QStringLiteral("play_button_deck1"));
    ASSERT_TRUE(play);
    QTest::mouseClick(play, Qt::LeftButton);
    EXPECT_TRUE(runUntil([&] { return play->isLit(); }));

    auto* left = window->findChild<view::visual_view*>(QStringLiteral("widget"));
    ASSERT_TRUE(left);
    EXPECT_TRUE(runUntil([&] { return left->level() > 0.0 || left->value() > 0.0f; }))
        << "master level " << left->level();
}

TEST_F(MainWindowEngineTest, PanelSwitchesMakeTheirRoundTrip)
{
    window->setLayout(0);
    ASSERT_TRUE(runUntil([&] { return window->currentLayoutIndex() == 0; }));
    window->receive_action(UIActionEnum::toggle_fx_panel, 0, control_value(CONTROL_AUTO));
    EXPECT_TRUE(runUntil([&] { return window->effectsPanel()->isHidden(); }));
    window->receive_action(UIActionEnum::toggle_fx_panel, 0, control_value(CONTROL_AUTO));
    EXPECT_TRUE(runUntil([&] { return !window->effectsPanel()->isHidden(); }));

    // Two browser extensions go to the browser row and back.
    window->setLayout(3);
    ASSERT_TRUE(runUntil([&] { return window->currentLayoutIndex() == 3; }));
    window->receive_action(UIActionEnum::extend_browser, 0, control_value(CONTROL_AUTO));
    EXPECT_TRUE(runUntil([&] { return window->currentLayoutIndex() == 5; }));
    window->receive_action(UIActionEnum::extend_browser, 0, control_value(CONTROL_AUTO));
    EXPECT_TRUE(runUntil([&] { return window->currentLayoutIndex() == 3; }));
}

} // namespace
