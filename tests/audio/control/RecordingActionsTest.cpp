// The engine's side of the mix recorder: the record button's action, the save question's
// answer and the recorder's errors.
#include "../engine/EngineTestSupport.h"
#include "audio/control/BassControl.h"
#include "audio/record/BassRecordStream.h"
#include "../record/RecordFolder.h"
#include "core/AudioRecords.h"
#include "core/Constants.h"
#include "core/global_settings.h"
#include "support/TestHome.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QMutex>
#include <QThread>
#include <cstdio>
#include <gtest/gtest.h>

namespace et = quvara::engine::test;
using namespace dj;
using namespace dj::audio;

namespace {

// Runs a BassControl on null outputs and collects what it announces. The signal handlers run on
// whichever thread emits, so both lists are guarded by m_lock. Tests reach the engine through
// invokeAndWait and read the lists through the copying helpers below.
class RecordingActionsTest : public et::OutputTest
{
protected:
    void SetUp() override
    {
        et::OutputTest::SetUp();
        // The folder has to exist before a recording starts, because a missing one ends the
        // recording with an error, as a later test shows.
        folder = quvara::test::useRecordFolder(0);
        ASSERT_TRUE(QDir(folder).exists());

        engine = std::make_unique<BassControl>();
        // Connected before the engine is initialised, so reports sent during initialisation are
        // collected too. The direct connection needs no event loop in the test thread.
        QObject::connect(
            engine.get(), &BassControl::send_audio_property_changed, engine.get(),
            [this](AUDIOEnum property, int, const QVariant& value) {
                QMutexLocker lock(&m_lock);
                m_properties.append({property, value});
            },
            Qt::DirectConnection);
        QObject::connect(
            engine.get(), &BassControl::send_error, engine.get(),
            [this](DJErrorEnum kind, int, const QVariant& value) {
                QMutexLocker lock(&m_lock);
                // The error's text sits in a UIDJError inside the variant. It is unpacked here so
                // tests can compare plain strings.
                m_errors.append({int(kind), value.value<UIDJError>().text});
            },
            Qt::DirectConnection);
        AudioElement master;
        master.type = AUDIO_ELEMENT_MASTER;
        master.device = nullOutput(2);
        engine->invokeAndWait([&] { engine->setElements({master}); });
        engine->initAndWait(0);
        // From here on the master's card moves only when a test renders, which makes the amount of
        // recorded audio depend on the test and not on the clock.
        ASSERT_TRUE(BASS_NullSetManual(2, TRUE));
    }
    void TearDown() override
    {
        // The engine must go before the base fixture is torn down. It must also go before the
        // members are destroyed: the lists and the lock are declared after it and would die first,
        // while its handlers still write to them.
        engine.reset();
        et::OutputTest::TearDown();
    }

    // Returns once the engine has handled the action, so anything it sent while doing so is
    // already in the lists. The default automatic value makes the record action a toggle.
    void act(UIActionEnum action, control_value value = control_value(CONTROL_AUTO))
    {
        engine->invokeAndWait([&] { engine->received_ui_action(action, 0, value); });
    }
    bool recording()
    {
        bool on = false;
        // The flag is read on the engine's side and written to a local by reference, which works
        // because the call waits for the lambda to finish.
        engine->invokeAndWait([&] { on = engine->recorder()->isRecording(); });
        return on;
    }
    void renderSeconds(double seconds)
    {
        // Renders whole blocks of 1024 frames, so the length is rounded up: 2000 frames would
        // become 2048. The short sleep gives the other threads time to take the audio.
        for (int done = 0; done < int(seconds * et::kRate); done += 1024) {
            render(2, 1024);
            QThread::msleep(1);
        }
    }
    // Waits for a property the engine sent since the test began.
    bool waitFor(AUDIOEnum property, int count = 1)
    {
        QElapsedTimer t;
        t.start();
        // Counts all matching reports since the fixture connected, not since the last call. A test
        // expecting a second report must therefore pass 2. Gives up after ten seconds.
        while (t.elapsed() < 10000) {
            {
                // The lock is held only for the count and released before the sleep, otherwise the
                // emitting thread could not add the report being waited for.
                QMutexLocker lock(&m_lock);
                int n = 0;
                for (const auto& p : std::as_const(m_properties))
                    n += p.first == property;
                if (n >= count)
                    return true;
            }
            QThread::msleep(5);
        }
        return false;
    }
    // Hands out a copy made under the lock, in the order the reports arrived, so a test can go
    // through it while the engine keeps sending.
    QList<std::pair<AUDIOEnum, QVariant>> properties(AUDIOEnum property)
    {
        QMutexLocker lock(&m_lock);
        QList<std::pair<AUDIOEnum, QVariant>> out;
        for (const auto& p : std::as_const(m_properties))
            if (p.first == property)
                out.append(p);
        return out;
    }
    QList<std::pair<int, QString>> errors()
    {
        QMutexLocker lock(&m_lock);
        return m_errors;
    }

    QString folder;
    std::unique_ptr<BassControl> engine;

private:
    QMutex m_lock;
    QList<std::pair<AUDIOEnum, QVariant>> m_properties;
    QList<std::pair<int, QString>> m_errors;
};

// Takes one recording through stop, Save and Cancel, then a second one through Save And Share. The
// answer is the value's extra: 1 keeps the file, 0 deletes it, 2 asks for the upload.
TEST_F(RecordingActionsTest, RecordTogglesAndTheSaveAnswerDecides)
{
    act(UIActionEnum::record);
    ASSERT_TRUE(recording());
    ASSERT_TRUE(waitFor(AUDIO_PROPERTY_45));
    EXPECT_EQ(properties(AUDIO_PROPERTY_45)[0].second.value<AudioRecord>().state, 1);
    renderSeconds(0.5);
    act(UIActionEnum::record);
    EXPECT_FALSE(recording());
    ASSERT_TRUE(waitFor(AUDIO_PROPERTY_118));
    const auto ended = properties(AUDIO_PROPERTY_45);
    // More than two state reports may arrive during a recording, so only the first and the last
    // are checked for their state.
    ASSERT_GE(ended.size(), 2);
    EXPECT_EQ(ended.last().second.value<AudioRecord>().state, 0);
    ASSERT_EQ(QDir(folder).entryList(QDir::Files).size(), 1);

    // Save keeps the file, Cancel deletes it.
    control_value save;
    save.extra = 1;
    act(UIActionEnum::encode_start, save);
    EXPECT_EQ(QDir(folder).entryList(QDir::Files).size(), 1);
    // Save does not close the matter: a Cancel sent afterwards still applies to the same recording
    // and removes its file.
    control_value cancel;
    cancel.extra = 0;
    act(UIActionEnum::encode_start, cancel);
    EXPECT_TRUE(QDir(folder).entryList(QDir::Files).isEmpty());
    EXPECT_TRUE(errors().isEmpty());

    // Save And Share asks for the upload of the last part.
    act(UIActionEnum::record);
    renderSeconds(0.3);
    act(UIActionEnum::record);
    // The first recording's question is still in the list, so waiting for a count of 1 would
    // return at once without the second one.
    ASSERT_TRUE(waitFor(AUDIO_PROPERTY_118, 2));
    control_value share;
    share.extra = 2;
    act(UIActionEnum::encode_start, share);
    ASSERT_TRUE(waitFor(AUDIO_PROPERTY_122));
    const auto upload = properties(AUDIO_PROPERTY_122);
    ASSERT_EQ(upload.size(), 1);
    // The upload property carries the full path of the recording, which must also still be on
    // disk.
    EXPECT_TRUE(upload[0].second.toString().startsWith(folder + "/My Mix - "));
    EXPECT_TRUE(QFile::exists(upload[0].second.toString()));
}

// A routing change that keeps the master's row keeps its mixer, and with it the recording's
// tap: a headphone row added goes on recording into the same file. A master moved to
// another card ends the recording (and asks what to do with it).
TEST_F(RecordingActionsTest, ARoutingChangeKeepsTheRecordingWhileTheMasterStays)
{
    AudioElement master;
    master.type = AUDIO_ELEMENT_MASTER;
    master.device = nullOutput(2);
    AudioElement headphones;
    headphones.type = AUDIO_ELEMENT_HEADPHONES;
    headphones.device = nullOutput(3);
    act(UIActionEnum::record);
    ASSERT_TRUE(recording());
    renderSeconds(0.3);
    engine->invokeAndWait([&] { engine->applyOutputsSettings({master, headphones}); });
    EXPECT_TRUE(recording()) << "adding the headphones ended the recording";
    // Gives the size of the single file in the folder, or -1 when there is none or more than one.
    // A recording that went on in a second file would therefore fail the growth check.
    const auto bytes = [&] {
        const QFileInfoList files = QDir(folder).entryInfoList(QDir::Files);
        return files.size() == 1 ? files.first().size() : -1;
    };
    // The encoder drains what it had; with the manual card idle nothing more arrives.
    qint64 before = -2;
    // Waits until two readings 200 ms apart agree, for at most 30 rounds or about six seconds.
    // Starting at -2 forces a first round even when the size reads -1.
    for (int i = 0; i < 30 && bytes() != before; ++i) {
        before = bytes();
        QThread::msleep(200);
    }
    QElapsedTimer waited;
    waited.start();
    // Encoding lags behind rendering, so a tenth of a second is rendered at a time until the file
    // grows or ten seconds pass.
    while (bytes() <= before && waited.elapsed() < 10000)
        renderSeconds(0.1);
    std::printf("recording file %lld bytes before more of the master, %lld after (bound: grows)\n",
        static_cast<long long>(before), static_cast<long long>(bytes()));
    EXPECT_GT(bytes(), before) << "the recording no longer receives the master";

    AudioElement moved = master;
    // Only the device differs from the master used so far, 1 in place of 2, which is enough to end
    // the recording.
    moved.device = nullOutput(1);
    engine->invokeAndWait([&] { engine->applyOutputsSettings({moved, headphones}); });
    EXPECT_FALSE(recording()) << "the recording taps a master that is gone";
    EXPECT_TRUE(waitFor(AUDIO_PROPERTY_118)) << "no save question for the ended recording";
}

TEST_F(RecordingActionsTest, ARecorderErrorStopsTheRecordingAndReachesTheViews)
{
    cfg_record record = global_settings.record.get();
    // This folder is never created here, so the recorder has nowhere to write its file.
    record.directory = QDir(quvara::test::testHome()).filePath("missing");
    global_settings.record.set(record);
    act(UIActionEnum::record);
    QElapsedTimer t;
    t.start();
    // The failure may surface after the action has returned, so the state is polled for up to five
    // seconds before the errors are read.
    while (t.elapsed() < 5000 && recording())
        QThread::msleep(5);
    EXPECT_FALSE(recording());
    const auto seen = errors();
    ASSERT_FALSE(seen.isEmpty());
    EXPECT_EQ(seen[0].first, 7);
    EXPECT_EQ(seen[0].second, "Recording Error: destination folder not valid!");
}

TEST_F(RecordingActionsTest, RecordingVolumeIsReportedInRange)
{
    // Half of the control's full scale must come out as 0.5, both in the report and as the gain
    // the recorder itself holds.
    act(UIActionEnum::set_recording_volume, control_value::set(UI_MAX / 2.0));
    const auto reported = properties(AUDIO_PROPERTY_94);
    ASSERT_EQ(reported.size(), 1);
    EXPECT_NEAR(reported[0].second.toDouble(), 0.5, 1e-3);
    float gain = 0.0f;
    engine->invokeAndWait([&] { gain = engine->recorder()->recordingGain(); });
    EXPECT_NEAR(gain, 0.5f, 1e-3f);
}

} // namespace
