#include "core/MetaTypes.h"

#include "core/AUDIOEnum.h"
#include "core/AudioRecords.h"
#include "core/DecksConfig.h"
#include "core/UIActionEnum.h"
#include "core/control_value.h"

#include <QMetaType>
#include <QObject>
#include <QSignalSpy>
#include <QThread>
#include <QVariant>
#include <gtest/gtest.h>

namespace {

TEST(MetaTypes, QualifiedAndBareNamesResolve)
{
    dj::registerCoreMetaTypes();
    dj::registerCoreMetaTypes(); // a second call is harmless
    const char* names[] = {"dj::UIDJError", "dj::AudioCue", "dj::AUDIOBPMResults", "dj::AudioMediaInfo",
        "dj::AUDIOTrackInfo", "dj::BeatInfo", "dj::AUDIOLength", "dj::AudioSongPos", "dj::control_value",
        "control_value", "dj::UIActionEnum", "UIActionEnum", "DecksConfig", "DragAndDropData", "dj::AudioAnalyzeData",
        "QMap<int,dj::AudioCue>"};
    for (const char* name : names) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(QMetaType::fromName(name).isValid());
    }
    EXPECT_EQ(QMetaType::fromName("control_value"), QMetaType::fromType<dj::control_value>());
}

TEST(MetaTypes, RecordsKeepTheirDefaultsThroughAVariant)
{
    dj::registerCoreMetaTypes();
    const dj::UIDJError error;
    EXPECT_EQ(error.code, 9);
    EXPECT_EQ(error.priority, 4096);
    EXPECT_EQ(QVariant::fromValue(error).value<dj::UIDJError>(), error);

    const dj::AUDIOTrackInfo empty;
    EXPECT_TRUE(empty.isEmpty());
    EXPECT_EQ(empty.media.length, -1.0);
    EXPECT_EQ(empty.bpmResults.bpm, 90.0);
    EXPECT_EQ(empty.media.key, -1);
    EXPECT_EQ(empty.media.gain, -9999.0f);

    // A failed conversion yields the default position record: every entry "none".
    const dj::AudioSongPos pos = QVariant(42).value<dj::AudioSongPos>();
    EXPECT_EQ(pos.deckPosition(1), -1.0);
    EXPECT_EQ(pos.slotSampleIndex(4, 4), -1);
    EXPECT_EQ(pos.deckPosition(5), -1.0);
}

TEST(MetaTypes, CueEqualityIgnoresTheFramePosition)
{
    dj::AudioCue a;
    a.path = "/m/a.mp3";
    a.number = 1;
    a.position = 12.5;
    a.positionFrames = 551250;
    dj::AudioCue b = a;
    b.positionFrames = 0;
    EXPECT_EQ(a, b);
    b.loopLength = 4;
    EXPECT_NE(a, b);
}

class ActionSender : public QObject
{
    Q_OBJECT
signals:
    void send_ui_action(dj::UIActionEnum action, int channel, dj::control_value value);
};

class ActionReceiver : public QObject
{
    Q_OBJECT
signals:
    void received(dj::UIActionEnum action, int channel, dj::control_value value);
};

TEST(MetaTypes, ActionsCrossAQueuedConnectionByBareName)
{
    dj::registerCoreMetaTypes();
    ActionSender sender;
    ActionReceiver receiver;
    // A string-based connection written with the bare type names.
    ASSERT_TRUE(QObject::connect(&sender, SIGNAL(send_ui_action(UIActionEnum, int, control_value)), &receiver,
        SIGNAL(received(UIActionEnum, int, control_value)), Qt::QueuedConnection));
    QSignalSpy spy(&receiver, &ActionReceiver::received);
    emit sender.send_ui_action(dj::UIActionEnum::play_pause, 2, dj::control_value::set(16383));
    ASSERT_TRUE(spy.wait(1000));
    EXPECT_EQ(spy.at(0).at(0).value<dj::UIActionEnum>(), dj::UIActionEnum::play_pause);
    EXPECT_EQ(spy.at(0).at(2).value<dj::control_value>().number, 16383.0);
}

} // namespace

#include "MetaTypesTest.moc"
