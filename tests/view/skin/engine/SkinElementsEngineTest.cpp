// A deck-1 set of skin elements (elapsed time, ring, jog ring, master meter) wired to a real
// engine on the null device the way the application wires them, following a playing track.
#include "SkinEngineFixture.h"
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

using SkinElementsEngineTest = SkinEngineFixture;

TEST_F(SkinElementsEngineTest, ElementsFollowAPlayingDeck)
{
    const QString path = startEngineWithTone();
    ASSERT_FALSE(path.isEmpty());
    view::GUIView hub;
    wire(hub);

    auto* spent = new view::textzone_view(&hub, "0;1;0;%Pspent;#ffffff;;1;1;left;100;20;0;0", true);
    auto* ring = new view::songpos_view(&hub, "test/ring;circular;1;;;;");
    ring->resize(174, 174);
    auto* jog = new view::visual_view(&hub, ";up;1;rotation;rotation;1;;;#1f1f1f");
    auto* meter = new view::visual_view(&hub, ";up;0;linear;level;0;vertical;;");
    hub.connectAllDJWidgets(&hub);

    ASSERT_TRUE(loadOnDeck1(hub, path));
    const double jogAtRest = jog->level();
    hub.receive_action(UIActionEnum::play_pause, 1, control_value(CONTROL_AUTO));

    // Render the null device faster than real time until the deck is past one second.
    QElapsedTimer waited;
    waited.start();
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
