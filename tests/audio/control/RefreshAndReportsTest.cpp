// What the engine announces again when the interface asks for everything, the filter
// effect's text for the controllers, and pad recording without and with a recorder.
#include "EngineFixture.h"
#include "audio/control/BassControl.h"
#include "audio/deck/BassSample3.h"
#include "audio/deck/BassStream.h"
#include "audio/deck/SampleRecorder.h"
#include "audio/effects/DeckFilterKnob.h"
#include "audio/record/BassRecordStream.h"
#include "core/UIActionEnum.h"
#include "core/global_settings.h"
#include "core/paths.h"
#include "core/settings_manager.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMutex>
#include <QThread>
#include <QSet>
#include <QSignalSpy>
#include <gtest/gtest.h>

namespace quvara::control::test {
namespace {

using namespace dj;
using namespace dj::audio;
using UA = dj::UIActionEnum;

// Notes which properties were announced and for which channel, without their values. Reports of
// the engine and of its four decks land in one set, so a test can ask whether something was
// announced but not how often or in what order.
class RefreshAndReportsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        engine = engineWithOwnDecks(cfg_mixer {});
        // Initialisation runs before the signals are connected, so what is announced during it
        // does not count as seen.
        engine->invokeAndWait([&] { engine->receivePerformRealInit(1); });
        const auto record = [this](AUDIOEnum property, int channel, const QVariant&) {
            QMutexLocker lock(&m_lock);
            m_seen.insert({int(property), channel});
        };
        QObject::connect(engine.get(), &BassControl::send_audio_property_changed, engine.get(), record,
            Qt::DirectConnection);
        // The deck's own channel argument is dropped and the loop's deck number filed in its
        // place, so each deck's reports can be told apart. The lambda copies both, as it outlives
        // the loop.
        for (int d = 1; d <= 4; ++d)
            QObject::connect(engine->stream(d), &BassStream::stream_property_changed, engine.get(),
                [record, d](AUDIOEnum property, int, const QVariant& value) { record(property, d, value); },
                Qt::DirectConnection);
    }
    void TearDown() override
    {
        // The recorder is installed through a static call, so a fake left in place would still be
        // there for the next test.
        SampleRecorder::install(nullptr);
        engine.reset();
    }
    void act(UA action, int channel, control_value value)
    {
        // Waits for the engine to finish, so a test can look at the results on the next line
        // without polling.
        engine->invokeAndWait([&] { engine->received_ui_action(action, channel, value); });
    }
    bool seen(AUDIOEnum property, int channel)
    {
        QMutexLocker lock(&m_lock);
        return m_seen.contains({int(property), channel});
    }
    // A button going down: number 1 with the pressed flag raised.
    static control_value press()
    {
        control_value v = control_value::set(1);
        v.pressed = true;
        return v;
    }

    std::unique_ptr<BassControl> engine;
    QMutex m_lock;
    QSet<std::pair<int, int>> m_seen; // property, channel (deck reports: the deck)
};

TEST_F(RefreshAndReportsTest, RefreshAnnouncesTheWholeState)
{
    act(UA::refresh_ui, 0, control_value(CONTROL_AUTO));
    // Engine-wide properties are expected on channel 0, and the deck properties further down on
    // each deck's own number.
    for (AUDIOEnum p : {AUDIO_ABLETON_LINK_STATE, AUDIO_MASTER_ENERGY_LEVEL, AUDIO_PROPERTY_157, AUDIO_PROPERTY_159,
             AUDIO_MASTER_VOLUME, AUDIO_CROSSFADER, AUDIO_BASS_FADER, AUDIO_MEDIUM_FADER, AUDIO_HIGH_FADER,
             AUDIO_MASTER_DECK, AUDIO_PITCH_RANGE, AUDIO_PROPERTY_52, AUDIO_PROPERTY_53, AUDIO_MIC_VOLUME, AUDIO_PROPERTY_56,
             AUDIO_AUTOMIX, AUDIO_SNAP_SIZE, AUDIO_PROPERTY_127, AUDIO_PROPERTY_134, AUDIO_PROPERTY_138,
             AUDIO_PROPERTY_139, AUDIO_PROPERTY_140, AUDIO_PROPERTY_141})
        EXPECT_TRUE(seen(p, 0)) << "engine-wide " << int(p);
    for (int d = 1; d <= 4; ++d)
        for (AUDIOEnum p : {AUDIO_PROPERTY_62, AUDIO_PROPERTY_63, AUDIO_PROPERTY_64, AUDIO_PROPERTY_65,
                 AUDIO_PROPERTY_162, AUDIO_PROPERTY_175, AUDIO_SAMPLES, AUDIO_PROPERTY_39, AUDIO_DOUBLE_EFFECTS,
                 AUDIO_STEMS_STATES})
            EXPECT_TRUE(seen(p, d)) << "deck " << d << " property " << int(p);
}

TEST_F(RefreshAndReportsTest, FilterEffectChangesTellTheControllersItsName)
{
    // The spy has to exist before the first action, because the test counts one text for switching
    // the effect on and one for stepping to the next.
    QSignalSpy texts(engine.get(), &BassControl::send_controller_text);
    act(UA::toggle_filter_fx, 2, press());
    control_value next(CONTROL_INCREMENT, 1);
    next.pressed = true;
    act(UA::browse_filter_fx, 2, next);
    ASSERT_EQ(texts.count(), 2);
    QString expected;
    // The name is asked for after the step, so the second text must carry the newly chosen effect
    // and not the one before it.
    engine->invokeAndWait([&] { expected = engine->stream(2)->filterKnob().currentEffectName(); });
    EXPECT_FALSE(expected.isEmpty());
    EXPECT_EQ(texts.at(1).at(0).value<AUDIOEnum>(), AUDIO_PROPERTY_176);
    // The text goes out with 0 here although the action was for deck 2.
    EXPECT_EQ(texts.at(1).at(1).toInt(), 0);
    EXPECT_EQ(texts.at(1).at(2).toString(), expected);
}

TEST_F(RefreshAndReportsTest, SettingsPagesReachTheEngine)
{
    // A controller mapping that allows at most 10 % narrows a wider stored range.
    const int savedMax = global_settings.maxPitchRange.load();
    global_settings.maxPitchRange = 10;
    // Index 9 is stored first, then the settings change makes the engine check it against the new
    // limit. The index must drop to exactly the highest one allowed, which is below 9.
    engine->invokeAndWait([&] { engine->setPitchRange(9); });
    engine->invokeAndWait([&] { engine->receive_settings_changed(SETTINGS_MIDI); });
    int index = -1;
    engine->invokeAndWait([&] { index = engine->pitchRangeIndex(); });
    EXPECT_EQ(index, BassControl::getMaxPitchRange());
    EXPECT_LT(index, 9);
    // The limit is global to the process, so it is put back for the tests that follow.
    global_settings.maxPitchRange = savedMax;

    // Controls taking over the stems: every deck not in use by another computer reports its
    // stems again.
    act(UA::in_use_dual, 3, control_value::set(1));
    {
        // The steps above may already have announced stems. Emptying the set makes sure that only
        // the settings change is judged.
        QMutexLocker lock(&m_lock);
        m_seen.clear();
    }
    const cfg_gen savedGeneral = global_settings.general.get();
    global_settings.general.update([](cfg_gen& general) { general.useControlToStems = 1; });
    engine->invokeAndWait([&] { engine->receive_settings_changed(SETTINGS_CONTROL_TO_STEMS_CHANGED); });
    // The engine has handled the change by now, so the stored settings can go back before the
    // checks.
    global_settings.general.set(savedGeneral);
    // Channel -1 can come only from the engine's own signal, since deck reports are filed under 1
    // to 4.
    EXPECT_TRUE(seen(AUDIO_STEMS_STATES, -1));
    for (int d : {1, 2, 4})
        EXPECT_TRUE(seen(AUDIO_STEMS_STATES, d)) << d;
    // Deck 3 was marked as in use above and must stay silent.
    EXPECT_FALSE(seen(AUDIO_STEMS_STATES, 3));
}

// Marks the slot recording and remembers what it was asked.
class FakeRecorder final : public SampleRecorder
{
public:
    // Written while the engine handles an action and read after that action has returned, so no
    // lock is needed.
    QStringList calls;
    bool refuse = false;
    // A refused start is still logged, but the slot is left unmarked and the caller gets false.
    // The logged digit is 1 when a deck mixer was passed.
    bool recordSampleStart(BassSample3* slot, unsigned int deckMixer) override
    {
        calls << QStringLiteral("start %1").arg(deckMixer != 0);
        if (refuse)
            return false;
        slot->setRecording(1);
        return true;
    }
    // The logged digit tells the two endings apart: 0 for a recording that is kept, 1 for one that
    // is thrown away.
    void recordSampleStop(BassSample3* slot, bool abandon) override
    {
        calls << QStringLiteral("stop %1").arg(abandon);
        slot->setRecording(0);
    }
};

// Records pads first with the recorder the engine brings along, then with a fake that shows which
// calls reach it. Channel 1002 means deck 1, slot 2.
TEST_F(RefreshAndReportsTest, PadsRecordTheirDeckThroughTheEnginesRecorder)
{
    QSignalSpy errors(engine->stream(1), &BassStream::stream_error);
    const QDir samples(dj::get_loop_samples_directory());
    // Files already in the folder are noted first, so that only the two added here are counted.
    const QStringList before = samples.entryList({"rec_*.wav"}, QDir::Files);
    // Two slots started in the same second get files of their own.
    act(UA::sample_record, 1002, press());
    act(UA::sample_record, 1003, press());
    EXPECT_TRUE(engine->stream(1)->samplerSlot(2)->isRecording());
    EXPECT_TRUE(engine->stream(1)->samplerSlot(3)->isRecording());
    QString second;
    // The path is read while slot 3 still records. The file must still be found under that name
    // once the recording is finished.
    engine->invokeAndWait([&] { second = engine->stream(1)->samplerSlot(3)->temporarySamplePath(); });
    act(UA::sample_record, 1002, press()); // again: finished and kept
    EXPECT_FALSE(engine->stream(1)->samplerSlot(2)->isRecording());
    act(UA::sample_record, 1003, press());
    EXPECT_EQ(samples.entryList({"rec_*.wav"}, QDir::Files).size(), before.size() + 2);
    EXPECT_TRUE(QFile::exists(second));

    // Shared, so the test can still change the fake and read its log after handing it over.
    auto recorder = std::make_shared<FakeRecorder>();
    SampleRecorder::install(recorder);
    act(UA::sample_record, 1002, press());
    EXPECT_TRUE(engine->stream(1)->samplerSlot(2)->isRecording());
    act(UA::sample_record, 1002, press()); // again: finished and kept
    EXPECT_FALSE(engine->stream(1)->samplerSlot(2)->isRecording());
    recorder->refuse = true;
    // The slot is idle here, so this press is a start, which the fake now refuses. The deck has to
    // report that as an error.
    act(UA::sample_record, 1002, press());
    QStringList texts;
    for (const auto& error : errors)
        texts << error.at(2).value<UIDJError>().text;
    // The spy has listened since the start of the test, so exactly one error of this kind also
    // shows that the earlier starts raised none.
    EXPECT_EQ(texts.count("Could not start recording the sample."), 1);
    EXPECT_EQ(texts.count("Recording into a sampler pad is not available in this version."), 0);

    // Another sample loaded into a recording slot throws the recording away.
    recorder->refuse = false;
    act(UA::sample_record, 1002, press());
    control_value load = press();
    // No such file is needed: asking for the load is enough to end the recording.
    load.extra = QStringLiteral("/nowhere/kick.wav");
    act(UA::sample_load, 1002, load);
    EXPECT_FALSE(engine->stream(1)->samplerSlot(2)->isRecording());
    // In order: a start and its kept stop, the refused start, then the last start and the stop
    // that abandons it.
    EXPECT_EQ(recorder->calls, (QStringList {"start 1", "stop 0", "start 1", "start 1", "stop 1"}));
}

TEST_F(RefreshAndReportsTest, APadRecordingEndsByItselfAtItsTimeOutAndIsKept)
{
    // A short limit, set before the recording begins, lets the test see the end without a second
    // press. Channel 2001 is deck 2, slot 1.
    engine->invokeAndWait([&] { engine->recorder()->setSampleTimeoutMs(300); });
    act(UA::sample_record, 2001, press());
    QString path;
    engine->invokeAndWait([&] { path = engine->stream(2)->samplerSlot(1)->temporarySamplePath(); });
    // The path is fetched while the recording runs, and an empty one would make the file check at
    // the end meaningless.
    ASSERT_FALSE(path.isEmpty());
    QElapsedTimer waited;
    waited.start();
    bool recording = true;
    // Asks every 20 ms on the engine's side, for at most ten seconds, so the exact moment of the
    // end does not matter.
    while (recording && waited.elapsed() < 10000) {
        QThread::msleep(20);
        engine->invokeAndWait([&] { recording = engine->stream(2)->samplerSlot(1)->isRecording(); });
    }
    EXPECT_FALSE(recording);
    EXPECT_TRUE(QFile::exists(path));
    // Only the recording slot's timer ran.
    engine->invokeAndWait([&] { EXPECT_FALSE(engine->stream(2)->samplerSlot(2)->isRecording()); });
}

} // namespace
} // namespace quvara::control::test
