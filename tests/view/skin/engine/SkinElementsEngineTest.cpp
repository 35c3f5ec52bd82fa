// A deck-1 set of skin elements (elapsed time, ring, jog ring, master meter) wired to a real
// engine on the null device the way the application wires them, following a playing track.
#include "../../../audio/engine/EngineTestSupport.h"
#include "audio/control/BassControl.h"
#include "audio/deck/BassStream.h"
#include "core/MetaTypes.h"
#include "support/WavFixture.h"
#include "view/skin/EngineFeed.h"
#include "view/skin/GUIView.h"
#include "view/skin/songpos_view.h"
#include "view/skin/textzone_view.h"
#include "view/skin/visual_view.h"

#include <QDir>
#include <QElapsedTimer>
#include <QTest>

using namespace dj;
using dj::audio::BassControl;
namespace et = quvara::engine::test;

namespace {

class SkinElementsEngineTest : public et::OutputTest
{
protected:
    void TearDown() override
    {
        engine.reset();
        et::OutputTest::TearDown();
    }
    std::unique_ptr<BassControl> engine;
};

} // namespace

TEST_F(SkinElementsEngineTest, ElementsFollowAPlayingDeck)
{
    registerCoreMetaTypes();
    const QString path = QDir::home().filePath("tone.wav");
    ASSERT_TRUE(quvara::test::writeSine(path, 440.0, 10.0, 0.5));

    engine = std::make_unique<BassControl>();
    dj::audio::AudioElement master;
    master.type = dj::audio::AUDIO_ELEMENT_MASTER;
    master.device = nullOutput(3);
    engine->invokeAndWait([&] { engine->setElements({master}); });
    engine->initAndWait(0);
    ASSERT_TRUE(BASS_NullSetManual(3, TRUE));

    view::GUIView hub;
    QObject::connect(&hub, &view::GUIView::send_ui_action, engine.get(), &BassControl::received_ui_action);
    QObject::connect(engine.get(), &BassControl::send_audio_property_changed_fps_rate, &hub,
        &view::GUIView::received_audio_property_changed);
    view::EngineFeed::instance()->attach(engine.get());

    auto* spent = new view::textzone_view(&hub, "0;1;0;%Pspent;#ffffff;;1;1;left;100;20;0;0", true);
    auto* ring = new view::songpos_view(&hub, "test/ring;circular;1;;;;");
    ring->resize(174, 174);
    auto* jog = new view::visual_view(&hub, ";up;1;rotation;rotation;1;;;#1f1f1f");
    auto* meter = new view::visual_view(&hub, ";up;0;linear;level;0;vertical;;");
    hub.connectAllDJWidgets(&hub);

    hub.receive_action(UIActionEnum::load, 1, control_value::string(path));
    QElapsedTimer waited;
    waited.start();
    bool loaded = false;
    while (!loaded && waited.elapsed() < 3000) {
        QTest::qWait(10);
        engine->invokeAndWait([&] { loaded = engine->stream(1) && engine->stream(1)->isTrackLoaded(); });
    }
    ASSERT_TRUE(loaded);
    const double jogAtRest = jog->level();
    hub.receive_action(UIActionEnum::play_pause, 1, control_value(CONTROL_AUTO));

    // Render the null device faster than real time until the deck is past one second.
    waited.restart();
    while (waited.elapsed() < 3000
        && !(spent->displayText() >= QLatin1String(" 00:01") && ring->ringSteps() > 0 && meter->level() > 0)) {
        std::vector<float> block(2048 * 2);
        for (int i = 0; i < 4; ++i)
            BASS_NullRender(3, 2048, block.data());
        QTest::qWait(15);
    }
    std::printf("elapsed text \"%s\", ring steps %d, jog level %.3f, meter level %.3f\n",
        qPrintable(spent->displayText()), ring->ringSteps(), jog->level(), meter->level());
    EXPECT_GE(spent->displayText(), QLatin1String(" 00:01"));
    EXPECT_GT(ring->ringSteps(), 0);
    EXPECT_NE(jog->level(), jogAtRest);
    EXPECT_GT(meter->level(), 0.0);
}
