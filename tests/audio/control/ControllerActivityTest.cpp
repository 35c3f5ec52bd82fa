#include "EngineFixture.h"

#include <QElapsedTimer>
#include <QThread>

using dj::console_id;
using dj::control_value;
using UA = dj::UIActionEnum;

namespace quvara::control::test {
namespace {

class ControllerActivityTest : public EngineTest
{
};

TEST_F(ControllerActivityTest, ControllerActionsAreReportedOncePerTickAndMouseActionsNever)
{
    const control_value centre = control_value::set(16383);
    engine->invokeAndWait([&] { engine->received_ui_action(UA::crossfader, 0, centre); });
    QThread::msleep(200);
    EXPECT_TRUE(sent(dj::AUDIO_PROPERTY_82).isEmpty()) << "a mouse action is no controller activity";

    QElapsedTimer clock;
    clock.start();
    engine->invokeAndWait([&] {
        engine->received_controller_action(UA::crossfader, 0, centre);
        engine->received_controller_action(UA::crossfader, 0, centre);
    });
    while (sent(dj::AUDIO_PROPERTY_82).isEmpty() && clock.elapsed() < 2000)
        QThread::msleep(1);
    const qint64 latency = clock.elapsed();
    std::printf("controller activity reported after %lld ms (bound 40 on an idle machine)\n",
                static_cast<long long>(latency));
    EXPECT_LT(latency, 500) << "within a monitor tick or two, with room for a busy machine";
    QThread::msleep(150);
    const auto reports = sent(dj::AUDIO_PROPERTY_82);
    ASSERT_EQ(reports.size(), 1) << "two actions in one tick: one report";
    EXPECT_EQ(reports[0].channel, 0);
    EXPECT_EQ(reports[0].value.toInt(), 0);
}

TEST_F(ControllerActivityTest, MotorJogControllersTakeTheirDecksOffTheRamps)
{
    const QList<console_id> saved = dj::global_settings.controllers.get();
    console_id jog;
    jog.portNames = {QStringLiteral("Motor Jog")};
    console_id plain;
    plain.portNames = {QStringLiteral("Plain")};
    dj::global_settings.controllers.set({jog, plain});
    dj::global_settings.setDeviceDecks(jog, 2, 3);
    dj::global_settings.setDeviceMotorJog(jog, true);
    dj::global_settings.setDeviceDecks(plain, 4, 4);
    dj::global_settings.scratchAssist = true;
    engine->invokeAndWait([&] {
        engine->receive_settings_changed(dj::SETTINGS_MIDI);
        EXPECT_EQ(engine->noRampDecks(), (QList<int> {2, 3}));
        EXPECT_TRUE(engine->isScratchAssistDeck(2));
        EXPECT_TRUE(engine->isScratchAssistDeck(3));
    });
    dj::global_settings.setDeviceMotorJog(jog, false);
    engine->invokeAndWait([&] {
        engine->receive_settings_changed(dj::SETTINGS_MIDI);
        EXPECT_TRUE(engine->noRampDecks().isEmpty());
    });
    dj::global_settings.scratchAssist = false;
    dj::global_settings.controllers.set(saved);
}

} // namespace
} // namespace quvara::control::test
