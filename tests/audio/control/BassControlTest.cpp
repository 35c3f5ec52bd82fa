/*
 * Runs the engine against null outputs and checks the sound it makes, its reports and its
 * threading. Most tests follow one path: choose output elements, initialise, load a track and wait
 * for it, send actions, then render blocks by hand and measure them or read the reports. Report
 * handlers are connected directly, so they run on the thread that emits; data they share with the
 * test body is mostly kept under a mutex. Handlers often refer to locals of the test, so an engine
 * held by a fixture is destroyed before those locals go away.
 */
#include "../engine/EngineTestSupport.h"
#include "EngineFixture.h"
#include "audio/deck/BassStream.h"
#include "audio/engine/TempoClock.h"
#include "core/AudioRecords.h"
#include "core/Constants.h"
#include "core/global_settings.h"
#include "core/settings_manager.h"
#include "support/AllocationCounter.h"
#include "support/WavFixture.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>
#include <algorithm>
#include <cmath>

using namespace dj;
using UA = dj::UIActionEnum;
using namespace dj::audio;
using namespace quvara::control::test;
namespace et = quvara::engine::test;

namespace {

// Keeps the calling thread's event loop turning for at least `ms` milliseconds while the engine
// works on its own thread. A plain sleep would leave events for this thread undelivered. The short
// sleep between rounds keeps the loop from taking a whole core.
void pumpFor(int ms)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms) {
        QCoreApplication::processEvents();
        QThread::msleep(2);
    }
}

// `n` is also the number by which BASS_NullSetManual and BASS_NullRender address the output, so an
// element made with 3 is rendered with 3.
AudioElement nullElement(AudioElementType type, int n)
{
    AudioElement element;
    element.type = type;
    const QString name = QString("Null output %1").arg(n);
    element.device = QSharedPointer<AudioDevice>::create(
        name, name, QString("null:output%1").arg(n), QString(), AUDIO_DEVICE_SYSTEM, -1, false);
    return element;
}

// Engine tests that open outputs on the null devices.
class EngineOutputTest : public et::OutputTest
{
protected:
    void TearDown() override
    {
        // The engine is released before the base class tears down, so its mixers and streams are
        // gone by the time the outputs they use are cleaned up.
        engine.reset();
        et::OutputTest::TearDown();
    }
    std::unique_ptr<BassControl> engine;
};

// `from` counts floats and not frames: in stereo, 8192 skips 4096 frames. Leaving out the start
// keeps fades and level changes out of the mean. `from` has to be smaller than the number of
// samples, as their difference is the divisor.
double rms(const std::vector<float>& samples, size_t from)
{
    double sum = 0.0;
    for (size_t i = from; i < samples.size(); ++i)
        sum += double(samples[i]) * samples[i];
    return std::sqrt(sum / double(samples.size() - from));
}

} // namespace

namespace {

// Filled by a message handler that Qt may call from any thread, hence the lock around each use.
QMutex g_messagesLock;
QStringList g_messages;

void captureMessage(QtMsgType, const QMessageLogContext&, const QString& text)
{
    QMutexLocker lock(&g_messagesLock);
    g_messages.append(text);
}

// Looks for the warnings Qt prints when a timer is started or stopped from a thread other than its
// own. The list is emptied at the end, so the next test that captures messages starts with none.
void expectNoTimerComplaints()
{
    QMutexLocker lock(&g_messagesLock);
    for (const QString& message : std::as_const(g_messages))
        EXPECT_FALSE(
            message.contains("Timers cannot") || message.contains("timers cannot") || message.contains("killTimer"))
            << message.toStdString();
    g_messages.clear();
}

} // namespace

using BassControlSingletonTest = et::OutputTest;

// The only test that uses the process-wide engine: it starts, plays a track and is
// released on the GUI thread; after release() nothing creates it again.
TEST_F(BassControlSingletonTest, OneEngineOnItsOwnThreadUntilReleased)
{
    const QString path = QDir::home().filePath("tone.wav");
    ASSERT_TRUE(quvara::test::writeSine(path, 440.0, 2.0, 0.5));
    // Stored before the engine exists, because the clock takes its starting tempo from here. The
    // same value is expected in the store after release.
    settings_manager::instance()->set_property(SETTINGS_GENERAL, "master-bpm", "128.5");
    const QtMessageHandler previous = qInstallMessageHandler(captureMessage);
    DecksConfig a;
    DecksConfig b;
    b.mode = DecksConfig::MODE_4H;
    BassControl* first = BassControl::getInstance(a);
    ASSERT_NE(first, nullptr);
    // The second call passes another deck layout, but the engine exists already and keeps the
    // layout of the first call.
    EXPECT_EQ(BassControl::getInstance(b), first);
    EXPECT_EQ(BassControl::instanceIfCreated(), first);
    EXPECT_EQ(first->layoutMode(), a.mode);
    EXPECT_NE(first->thread(), QThread::currentThread());
    EXPECT_DOUBLE_EQ(first->clock().getBPM(false), 128.5);

    first->invokeAndWait([&] { first->setElements({nullElement(AUDIO_ELEMENT_MASTER, 1)}); });
    // The output elements have to be in place before initialisation, which opens them.
    first->initAndWait(0);
    ASSERT_TRUE(first->isAudioEngineInitialized());
    first->invokeAndWait([&] { first->received_ui_action(UA::load, 1, control_value::string(path)); });
    // Loading finishes on its own time, after the action has returned, so the test has to wait
    // before it can play.
    ASSERT_TRUE(waitLoaded(*first, 1));
    first->invokeAndWait([&] {
        // The clock keeps its own tempo: no deck is elected to lead it.
        first->received_ui_action(UA::toggle_auto_master, 0, control_value(CONTROL_AUTO));
        first->received_ui_action(UA::play, 1, control_value(CONTROL_AUTO));
        EXPECT_TRUE(first->stream(1)->isTrackPlaying());
    });
    // Gives the engine's timers time to run, so that the release below really has running timers
    // to stop.
    pumpFor(100);

    // The message handler is put back only after the release, since stopping timers on the wrong
    // thread would be reported during it.
    BassControl::release();
    qInstallMessageHandler(previous);
    expectNoTimerComplaints();
    EXPECT_EQ(BassControl::instanceIfCreated(), nullptr);
    EXPECT_EQ(BassControl::getInstance(a), nullptr);
    EXPECT_EQ(settings_manager::instance()->get_property(SETTINGS_GENERAL, "master-bpm"), "128.5");
}

TEST_F(EngineOutputTest, InitOnTheNullOutputsSetsTheClockRate)
{
    // The rate is chosen before the engine is created and initialised. At 48000 Hz and 120 BPM a
    // beat is 48000 * 60 / 120 = 24000 samples, which shows that the clock took the rate over.
    auto sound = global_settings.sound.get();
    sound.sampleRate = 48000;
    global_settings.sound.set(sound);
    engine = std::make_unique<BassControl>();
    engine->invokeAndWait([&] { engine->setElements({nullElement(AUDIO_ELEMENT_MASTER, 1)}); });
    engine->initAndWait(0);
    EXPECT_TRUE(engine->isAudioEngineInitialized());
    ASSERT_EQ(engine->outputMixers().size(), 1);
    EXPECT_TRUE(engine->failedDevices().isEmpty());
    engine->clock().setBPM(120.0);
    EXPECT_EQ(engine->clock().sampleRate(), 48000);
    EXPECT_EQ(engine->clock().samplesPerBeat(), 24000);

    // Re-applying announces the re-opened outputs.
    std::atomic<int> applied {0};
    QObject::connect(
        engine.get(), &BassControl::outputsSettingsApplied, engine.get(), [&] { ++applied; }, Qt::DirectConnection);
    // Switches from null output 1 to 2. One mixer afterwards means that the new output replaced
    // the old one instead of joining it.
    engine->invokeAndWait([&] { engine->applyOutputsSettings({nullElement(AUDIO_ELEMENT_MASTER, 2)}); });
    EXPECT_EQ(applied.load(), 1);
    EXPECT_EQ(engine->outputMixers().size(), 1);
    // The handler above refers to `applied`, a local that is gone before TearDown runs, so the
    // engine is destroyed here.
    engine.reset();
}

TEST_F(EngineOutputTest, MasterOutputFollowsTheVolumeActions)
{
    engine = std::make_unique<BassControl>();
    engine->invokeAndWait([&] { engine->setElements({nullElement(AUDIO_ELEMENT_MASTER, 3)}); });
    engine->initAndWait(0);
    const auto mixers = engine->outputMixers();
    ASSERT_EQ(mixers.size(), 1);
    // In manual mode the output moves on only when the test renders it, so the number of frames
    // the engine has produced is known exactly.
    ASSERT_TRUE(BASS_NullSetManual(3, TRUE));

    et::FunctionSource source;
    // A 440 Hz sine of amplitude 0.25, the same on both channels. Its RMS is 0.25 / sqrt(2), about
    // 0.177, so the first measurement also shows that the master passes sound at unity gain.
    source.sample
        = [](int64_t frame, int) { return 0.25f * float(std::sin(2.0 * M_PI * 440.0 * double(frame) / et::kRate)); };
    const HSTREAM stream = source.create();
    ASSERT_TRUE(BASS_Mixer_StreamAddChannel(mixers[0]->handle(), stream, 0));

    const double full = rms(render(3, 8192), 4096);
    EXPECT_NEAR(full, 0.25 / std::sqrt(2.0), 0.02);
    // The position DSP ran on the first mixer: with no deck playing it parks the clock
    // one frame before a downbeat.
    const int spb = engine->clock().samplesPerBeat();
    // One frame before the downbeat means a progress of (spb - 1) / spb. With 22050 samples a beat
    // that would be 22049 / 22050, about 0.99995, so the first frame a deck plays falls on the
    // beat.
    EXPECT_NEAR(engine->clock().getBeatProgress(), double(spb - 1) / spb, 1e-9);

    engine->invokeAndWait([&] { engine->received_ui_action(UA::master_volume, 0, control_value::set(UI_MAX / 2.0)); });
    // Half the slider gives half the amplitude. Only the ratio to the first measurement is
    // compared, and the first 8192 samples are left out, so the moment of the change is not part
    // of it.
    const double half = rms(render(3, 16384), 8192);
    EXPECT_NEAR(half / full, 0.5, 0.02);
    // The test created this stream and frees it while `source`, whose function feeds it, is still
    // in scope.
    BASS_StreamFree(stream);
}

// The position DSP depends on the reported play states and the clock, so it can be tested with no
// output and no track: the test reports a state for deck 2 and calls the callback itself, passing
// the engine as the user pointer.
TEST(PositionDspTest, BlockAdvancesTheClockWhileADeckPlays)
{
    BassControl engine;
    std::vector<float> block(1024, 0.0f); // 4096 bytes of stereo float
    auto report = [&](int state) {
        engine.invokeAndWait([&] { engine.recieved_audio_property_changed(AUDIO_PLAY_STATE, 2, state); });
    };
    report(AUDIO_PLAY_STATE_PLAYING);
    const uint64_t before = engine.clock().samplePosition();
    // The length is given in bytes: 4096 / (4 bytes * 2 channels) = 512 frames, the distance by
    // which the clock must move.
    BassControl::DeckPositionInfoDSP(0, 0, block.data(), 4096, &engine);
    EXPECT_EQ(engine.clock().samplePosition() - before, 512u);

    report(AUDIO_PLAY_STATE_PAUSED);
    // With the one playing deck paused, the same block no longer advances the clock but parks it
    // before the next downbeat.
    BassControl::DeckPositionInfoDSP(0, 0, block.data(), 4096, &engine);
    const int spb = engine.clock().samplesPerBeat();
    EXPECT_NEAR(engine.clock().getBeatProgress(), double(spb - 1) / spb, 1e-9);
}

using MonitorTest = EngineTest;

TEST_F(MonitorTest, TickDrainsTheCacheAtFrameRate)
{
    // The handlers run on the engine's thread while the test body reads their lists and counters,
    // so both sides take this lock.
    QMutex lock;
    QList<AudioPropCacheMessage> fps;
    std::vector<qint64> ticks;
    QElapsedTimer clock;
    clock.start();
    QObject::connect(
        engine.get(), &BassControl::send_audio_property_changed_fps_rate, engine.get(),
        [&](AUDIOEnum p, int c, const QVariant& v) {
            QMutexLocker l(&lock);
            fps.append({p, c, v});
        },
        Qt::DirectConnection);
    int visualsReports = 0;
    QObject::connect(
        engine.get(), &BassControl::send_audio_visuals_changed, engine.get(),
        [&](AUDIOEnum, int, const QVariant&) {
            QMutexLocker l(&lock);
            ++visualsReports;
        },
        Qt::DirectConnection);
    int positionReports = 0;
    QObject::connect(
        engine.get(), &BassControl::send_audio_position_changed, engine.get(),
        [&](AUDIOEnum p, int c, const QVariant& v) {
            QMutexLocker l(&lock);
            ++positionReports;
            EXPECT_EQ(p, AUDIO_POSITION);
            EXPECT_EQ(c, 1);
            // -1 stands for a deck with no track, which is the state of deck 1 during this whole
            // test.
            EXPECT_EQ(v.value<AudioSongPos>().deckPosition(1), -1.0);
        },
        Qt::DirectConnection);

    // Both batches reach the engine within one pass of its event loop, so within one tick.
    engine->invokeAndWait([&] {
        // The cache keeps one entry for each property and channel, the newest value at the place
        // of its newest report. The crossfader's 10 is replaced by 20. Play state is reported
        // before the gain and again after it, so it moves behind the gain, and the drain gives
        // crossfader 20, gain 3, play state 1.
        engine->recieved_audio_property_changed(AUDIO_CROSSFADER, 0, 10);
        engine->recieved_audio_property_changed(AUDIO_CROSSFADER, 0, 20);
        engine->recieved_audio_property_changed(AUDIO_PLAY_STATE, 1, 0);
        engine->recieved_audio_property_changed(AUDIO_GAIN, 1, 3);
        engine->recieved_audio_property_changed(AUDIO_PLAY_STATE, 1, 1);
        engine->recieved_audio_property_changed(AUDIO_PITCH, 1, 0); // raises the pitch report only
    });
    pumpFor(800);

    QMutexLocker l(&lock);
    QList<std::pair<int, int>> seen;
    // The pitch report and the decks-heard report (which follows every play-state change)
    // are counted apart.
    for (const auto& m : std::as_const(fps))
        if (m.property != AUDIO_PITCH && m.property != AUDIO_PROPERTY_62)
            seen.append({int(m.property), m.value.toInt()});
    EXPECT_EQ(seen, (QList<std::pair<int, int>> {{AUDIO_CROSSFADER, 20}, {AUDIO_GAIN, 3}, {AUDIO_PLAY_STATE, 1}}));
    const auto pitch = std::count_if(fps.begin(), fps.end(), [](const auto& m) { return m.property == AUDIO_PITCH; });
    EXPECT_EQ(pitch, 1);

    // Nothing is loaded, so neither the positions nor the levels move: a report of each about
    // every half second, and one more position report when deck 1's play state flips.
    std::printf("over 800 ms with nothing moving: position reports %d, visuals reports %d (bound 1 to 5 each)\n",
        positionReports, visualsReports);
    EXPECT_GE(positionReports, 1);
    EXPECT_LE(positionReports, 5);
    EXPECT_GE(visualsReports, 1);
    EXPECT_LE(visualsReports, 5);
    fps.clear();
    // The lock must be released before the engine is called again: a handler waiting for it would
    // hold up the engine's thread, and invokeAndWait would then never return.
    l.unlock();

    // A gain that changes faster than the ticks come is drained once a tick, its latest value:
    // the drains are the ticks.
    QObject::connect(
        engine.get(), &BassControl::send_audio_property_changed_fps_rate, engine.get(),
        [&](AUDIOEnum p, int, const QVariant&) {
            QMutexLocker l(&lock);
            if (p == AUDIO_GAIN)
                ticks.push_back(clock.elapsed());
        },
        Qt::DirectConnection);
    QElapsedTimer changing;
    changing.start();
    // A new gain about every 3 ms means that each tick of some 33 ms finds a fresh value. Over 800
    // ms that makes roughly 24 drains, well above the 10 asked for below.
    for (int gain = 100; changing.elapsed() < 800; ++gain) {
        engine->invokeAndWait([&] { engine->recieved_audio_property_changed(AUDIO_GAIN, 1, gain); });
        QThread::msleep(3);
    }
    pumpFor(100);
    l.relock();
    ASSERT_GE(ticks.size(), 10u);
    std::vector<qint64> periods;
    for (size_t i = 1; i < ticks.size(); ++i)
        periods.push_back(ticks[i] - ticks[i - 1]);
    // The median is used instead of the mean, so a few ticks delayed by a busy machine do not
    // decide the result. There are at least nine periods here, because ten ticks were asserted.
    std::nth_element(periods.begin(), periods.begin() + long(periods.size() / 2), periods.end());
    std::printf("median tick period: %lld ms (bound 33 +- 5)\n", static_cast<long long>(periods[periods.size() / 2]));
    EXPECT_NEAR(double(periods[periods.size() / 2]), 33.0, 5.0);
    l.unlock();
    // The gain stopped changing about 100 ms ago, several ticks back, so an entry still in the
    // cache would be one that a tick had failed to drain.
    engine->invokeAndWait([&] { EXPECT_TRUE(engine->propertyCache().isEmpty()); });
    engine.reset(); // the timer would go on reaching the lambdas above
}

TEST_F(MonitorTest, AbletonLinkToggleReportsThePeerState)
{
    act(UA::toggle_ableton_link, 0, control_value(CONTROL_AUTO));
    EXPECT_TRUE(engine->clock().getAbletonLinkState());
    act(UA::toggle_ableton_link, 0, control_value(CONTROL_AUTO));
    EXPECT_FALSE(engine->clock().getAbletonLinkState());
    const auto states = sent(AUDIO_ABLETON_LINK_STATE);
    // Peers that come or go may add reports in between, so just the first and the last are judged:
    // a count of 0 or more after switching on, and -1 after switching off.
    ASSERT_GE(states.size(), 2);
    EXPECT_GE(states.first().value.toInt(), 0); // peers on this machine, usually 0
    EXPECT_EQ(states.last().value.toInt(), -1);
}

TEST_F(MonitorTest, RefreshAnnouncesTheMixerState)
{
    // Checks that a report is sent for each of these properties and not what it holds, so the test
    // does not depend on the default values.
    act(UA::refresh_ui, 0, control_value(CONTROL_AUTO));
    for (AUDIOEnum p : {AUDIO_ABLETON_LINK_STATE, AUDIO_PROPERTY_157, AUDIO_PROPERTY_159, AUDIO_CROSSFADER,
             AUDIO_MASTER_VOLUME, AUDIO_MIC_VOLUME, AUDIO_SNAP_SIZE, AUDIO_PROPERTY_53, AUDIO_PROPERTY_62,
             AUDIO_PROPERTY_63, AUDIO_PROPERTY_162})
        EXPECT_FALSE(sent(p).isEmpty()) << int(p);
}

TEST_F(MonitorTest, DeckActionsOutsideTheDeckChannelsDoNothing)
{
    // The channels lie below, just outside and far beyond the deck numbers. A mistaken mapping
    // would show as a changed volume, a switched pre-listen flag or a report.
    for (int channel : {50, -2, 150, 7000}) {
        act(UA::level, channel, control_value::set(0));
        act(UA::pfl_select, channel, control_value(CONTROL_AUTO));
    }
    for (const auto& deck : decks) {
        EXPECT_FLOAT_EQ(deck.volume, 100.0f);
        EXPECT_FALSE(deck.m_prelisten);
    }
    EXPECT_TRUE(sent(AUDIO_PROPERTY_63).isEmpty());

    // The same action on a real deck does take effect, so the silence above comes from the channel
    // and not from the action. Deck 3 is element 2 of the array.
    act(UA::level, 3, control_value::set(0));
    EXPECT_FLOAT_EQ(decks[2].volume, 0.0f);
}

namespace {

// Renders null output 3 in blocks, giving the decks' decode threads time between them.
std::vector<float> renderPaced(int frames)
{
    std::vector<float> out;
    for (int done = 0; done < frames; done += 2048) {
        QThread::msleep(20);
        std::vector<float> block(2048 * 2, 0.0f);
        EXPECT_TRUE(BASS_NullRender(3, 2048, block.data()));
        out.insert(out.end(), block.begin(), block.end());
    }
    return out;
}

} // namespace

TEST_F(EngineOutputTest, ActionsAloneLoadPlayAndMixATrack)
{
    const QString path = QDir::home().filePath("tone.wav");
    ASSERT_TRUE(quvara::test::writeSine(path, 440.0, 6.0, 0.5));
    engine = std::make_unique<BassControl>();
    // Errors and positions arrive on other threads than the test's, and one lock covers both.
    QMutex lock;
    QList<UIDJError> errors;
    QObject::connect(
        engine.get(), &BassControl::send_error, engine.get(),
        [&](DJErrorEnum, int, const QVariant& v) {
            QMutexLocker l(&lock);
            errors.append(v.value<UIDJError>());
        },
        Qt::DirectConnection);
    engine->invokeAndWait([&] { engine->setElements({nullElement(AUDIO_ELEMENT_MASTER, 3)}); });
    engine->initAndWait(0);
    ASSERT_TRUE(BASS_NullSetManual(3, TRUE));
    auto act = [&](UA action, int channel, control_value value) {
        engine->invokeAndWait([&] { engine->received_ui_action(action, channel, value); });
    };

    AudioSongPos lastPosition;
    QObject::connect(
        engine.get(), &BassControl::send_audio_position_changed, engine.get(),
        [&](AUDIOEnum, int, const QVariant& v) {
            QMutexLocker l(&lock);
            lastPosition = v.value<AudioSongPos>();
        },
        Qt::DirectConnection);

    act(UA::load, 0, control_value::string(path)); // deck 1 is the first free deck
    ASSERT_TRUE(waitLoaded(*engine, 1));
    act(UA::play, 1, control_value(CONTROL_AUTO));
    // The file is a sine of amplitude 0.5, so its RMS is about 0.354. This level is kept as the
    // reference for the master volume check further down.
    const double playing = rms(renderPaced(16384), 8192);
    EXPECT_NEAR(playing, 0.5 / std::sqrt(2.0), 0.05);
    // Positions are sent by the monitor tick, about every 33 ms. 80 ms leaves room for two of
    // them, so `lastPosition` was taken after the rendering ended.
    pumpFor(80);
    {
        QMutexLocker l(&lock);
        EXPECT_GT(lastPosition.deckPosition(1), 0.1); // 16384 frames rendered: about 0.37 s
        EXPECT_LT(lastPosition.deckPosition(1), 1.0);
        EXPECT_EQ(lastPosition.deckPosition(2), -1.0);
    }
    // The getters other threads call read the same tick's snapshot.
    EXPECT_GT(engine->getDeckSecondPosition(1).second, 0.1);
    EXPECT_GT(engine->getDeckSecondPosition(1).first, 0);
    EXPECT_EQ(engine->getDeckSecondPosition(2).second, 0.0);
    // Deck 2 is empty and 7 is no deck; both give 0 and not the -1 used in the position report.
    EXPECT_EQ(engine->getDeckSecondPosition(7).second, 0.0);

    // Puts deck 1 on the left side, so that moving the crossfader fully to the right has to
    // silence it.
    act(UA::crossfader_set_value_source_left, 1, control_value::set(1));
    act(UA::crossfader, 0, control_value::set(UI_MAX));
    EXPECT_LT(rms(renderPaced(16384), 8192), 0.01);

    act(UA::crossfader, 0, control_value::set(0));
    act(UA::master_volume, 0, control_value::set(UI_MAX / 2.0));
    EXPECT_NEAR(rms(renderPaced(16384), 8192) / playing, 0.5, 0.05);

    act(UA::pause, 1, control_value(CONTROL_AUTO)); // the deck brakes, then stays silent
    // 65536 frames are about 1.5 s at 44100 Hz, long enough for the brake to run out. Only the
    // last 8192 floats are measured, so the braking itself does not count.
    const auto paused = renderPaced(65536);
    EXPECT_LT(rms(paused, paused.size() - 8192), 0.01);

    // A deck that stopped at its end is announced by its track.
    QString ended;
    QObject::connect(
        engine.get(), &BassControl::send_audio_property_changed, engine.get(),
        [&](AUDIOEnum p, int, const QVariant& v) {
            if (p == AUDIO_PROPERTY_11)
                ended = v.toString();
        },
        Qt::DirectConnection);
    // The deck number is passed as the value, 1, while the channel is 0. The announcement must
    // carry the path of the track on that deck.
    engine->invokeAndWait([&] { engine->recieved_audio_property_changed(AUDIO_PROPERTY_59, 0, 1); });
    EXPECT_EQ(ended, path);

    // A missing file, and a document named like audio, are refused before the deck lets go
    // of anything: one notice each, and deck 1 keeps its track.
    const QString document = QDir::home().filePath("notes.wav");
    {
        QFile file(document);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // The text is 46 bytes long, so 200 copies give 9200 bytes: a file of some size whose name
        // promises audio and whose content is none.
        file.write(QByteArray("Set list for Friday\n1. opener\n2. the long one\n").repeated(200));
    }
    const std::pair<int, QString> refused[] = {{2, QDir::home().filePath("missing.wav")}, {1, document}};
    for (const auto& [deck, file] : refused) {
        act(UA::load, deck, control_value::string(file));
        QElapsedTimer waited;
        waited.start();
        while (waited.elapsed() < 10000) {
            QMutexLocker l(&lock);
            if (!errors.isEmpty())
                break;
            // The lock is given up before the sleep, as the handler needs it to add the error this
            // loop is waiting for.
            l.unlock();
            QThread::msleep(2);
        }
        QMutexLocker l(&lock);
        // Exactly one notice for each file. The list is cleared at the end of the round, so a
        // leftover from the first file cannot pass for the notice of the second.
        ASSERT_EQ(errors.size(), 1) << file.toStdString();
        EXPECT_EQ(errors[0].code, DJERROR_NOTICE);
        EXPECT_EQ(errors[0].text, QFileInfo(file).fileName() + ": Unsupported file format.");
        EXPECT_EQ(errors[0].priority, 95);
        EXPECT_EQ(errors[0].deck, deck);
        errors.clear();
    }
    engine->invokeAndWait([&] {
        EXPECT_TRUE(engine->stream(1)->isTrackLoaded());
        EXPECT_EQ(engine->stream(1)->loadedTrack().media.path, path);
    });
    engine.reset(); // its last reports still reach the lambdas above
}

TEST_F(EngineOutputTest, ReleaseStopsTheTimersOnTheEngineThread)
{
    const QString path = QDir::home().filePath("tone.wav");
    ASSERT_TRUE(quvara::test::writeSine(path, 440.0, 2.0, 0.5));
    const QtMessageHandler previous = qInstallMessageHandler(captureMessage);
    engine = std::make_unique<BassControl>();
    engine->invokeAndWait([&] { engine->setElements({nullElement(AUDIO_ELEMENT_MASTER, 1)}); });
    engine->initAndWait(0);
    // Load and play go out together without waiting for the track, so the engine may still be busy
    // with either when it is destroyed.
    engine->invokeAndWait([&] {
        engine->received_ui_action(UA::load, 1, control_value::string(path));
        engine->received_ui_action(UA::play, 1, control_value(CONTROL_AUTO));
    });
    pumpFor(100);
    // The engine is destroyed from the test's thread while its timers belong to the engine's own.
    // The message handler is still installed at this point and would record a complaint from Qt.
    engine.reset();
    qInstallMessageHandler(previous);
    expectNoTimerComplaints();
}

TEST_F(EngineOutputTest, TransportActionsReachTheResolvedDeck)
{
    const QString path = QDir::home().filePath("tone.wav");
    ASSERT_TRUE(quvara::test::writeSine(path, 440.0, 2.0, 0.5));
    engine = std::make_unique<BassControl>();
    QMutex lock;
    QMap<int, int> states; // deck -> last play state
    QList<bool> endWarnings; // deck 3's end-of-track warnings
    QObject::connect(
        engine.get(), &BassControl::send_audio_property_changed, engine.get(),
        [&](AUDIOEnum p, int c, const QVariant& v) {
            QMutexLocker l(&lock);
            if (p == AUDIO_PLAY_STATE)
                states[c] = v.toInt();
            if (p == AUDIO_PROPERTY_124 && c == 3)
                endWarnings.append(v.toBool());
        },
        Qt::DirectConnection);
    engine->invokeAndWait([&] { engine->setElements({nullElement(AUDIO_ELEMENT_MASTER, 2)}); });
    engine->initAndWait(0);
    auto act = [&](UA action, int channel, control_value value) {
        engine->invokeAndWait([&] { engine->received_ui_action(action, channel, value); });
    };
    auto state = [&](int deck) {
        QMutexLocker l(&lock);
        // -1 means that no play state was ever reported for the deck, which tells an untouched
        // deck from one that reported a pause or a stop.
        return states.value(deck, -1);
    };

    act(UA::load, 3, control_value::string(path));
    ASSERT_TRUE(waitLoaded(*engine, 3));
    act(UA::play, 3, control_value(CONTROL_AUTO));
    // Read without pumping events: the play state is reported before the action returns, unlike
    // the positions, which wait for a tick.
    EXPECT_EQ(state(3), AUDIO_PLAY_STATE_PLAYING);
    EXPECT_EQ(state(1), -1);

    // A 2 s track is within the default 30 s warning: raised once while it plays.
    pumpFor(150);
    {
        QMutexLocker l(&lock);
        // The warning is expected once although several ticks pass in 150 ms, so it is sent when
        // it changes and not on each tick. Pausing then withdraws it with a second false.
        EXPECT_EQ(endWarnings, QList<bool>({false, true})); // the load clears it first
    }
    act(UA::play_pause, 3, control_value(CONTROL_AUTO));
    EXPECT_EQ(state(3), AUDIO_PLAY_STATE_PAUSED);
    pumpFor(100);
    {
        QMutexLocker l(&lock);
        EXPECT_EQ(endWarnings, QList<bool>({false, true, false}));
    }
    act(UA::play_pause, 3, control_value(CONTROL_AUTO));
    EXPECT_EQ(state(3), AUDIO_PLAY_STATE_PLAYING);
    act(UA::play_pause, 3, control_value::set(0));
    EXPECT_EQ(state(3), AUDIO_PLAY_STATE_PAUSED);
    act(UA::stop, 3, control_value(CONTROL_AUTO));
    EXPECT_EQ(state(3), AUDIO_PLAY_STATE_STOPPED);

    // Channels outside the deck numbers reach no deck.
    act(UA::play, 50, control_value(CONTROL_AUTO));
    act(UA::play, -2, control_value(CONTROL_AUTO));
    EXPECT_EQ(state(3), AUDIO_PLAY_STATE_STOPPED);

    // Gain on the UI scale: full scale is the top of the gain range.
    act(UA::gain, 3, control_value::set(UI_MAX));
    // The top of the UI scale corresponds to a gain of 12, and the deck already holds it when the
    // action has returned.
    EXPECT_FLOAT_EQ(engine->stream(3)->getGain(), 12.0f);
    engine.reset(); // its last reports still reach the lambdas above
}

namespace {

// An engine on null output 3 with a rendered master and a log of what it reported.
class EngineRenderTest : public EngineOutputTest
{
protected:
    // Connects the log before the outputs are set up, so reports made while they open are kept as
    // well. Manual mode is chosen by the type of the element: a master has to be created with
    // output 3 and a headphone element with output 2, or the wrong output is switched.
    void start(std::vector<AudioElement> elements)
    {
        tone = QDir::home().filePath("tone.wav");
        ASSERT_TRUE(quvara::test::writeSine(tone, 440.0, 8.0, 0.5));
        engine = std::make_unique<BassControl>();
        QObject::connect(
            engine.get(), &BassControl::send_audio_property_changed, engine.get(),
            [this](AUDIOEnum p, int c, const QVariant& v) {
                QMutexLocker l(&lock);
                reports.append({p, c, v});
            },
            Qt::DirectConnection);
        engine->invokeAndWait([&] { engine->setElements(elements); });
        engine->initAndWait(0);
        for (const AudioElement& element : elements)
            ASSERT_TRUE(BASS_NullSetManual(element.type == AUDIO_ELEMENT_MASTER ? 3 : 2, TRUE));
    }
    void TearDown() override
    {
        // The engine is a member of the base class and would outlive `lock` and `reports`, which
        // belong to this class, so it has to be destroyed before they are.
        engine.reset(); // its last reports still reach the log
        EngineOutputTest::TearDown();
    }
    void act(UA action, int channel, control_value value)
    {
        engine->invokeAndWait([&] { engine->received_ui_action(action, channel, value); });
    }
    QVariant last(AUDIOEnum property, int channel)
    {
        QMutexLocker l(&lock);
        // Searches from the newest entry back. If the property was never reported on that channel,
        // the result is an invalid QVariant, which reads as 0 or false; where the difference
        // matters, a test asks isValid().
        for (auto it = reports.crbegin(); it != reports.crend(); ++it)
            if (it->property == property && it->channel == channel)
                return it->value;
        return {};
    }
    double position(int deck)
    {
        double seconds = -1.0;
        engine->invokeAndWait([&] {
            // The second part of the pair is a position in samples, which the proxy itself turns
            // into seconds. It is read on the engine's thread, which owns the deck.
            ScratcherProxy& proxy = engine->stream(deck)->proxy();
            seconds = proxy.samples2Seconds(proxy.getPosition().second);
        });
        return seconds;
    }
    void playSyncedPair(ITrackLibrary& library, const QString& lead, const QString& follower, bool keylock);
    static control_value button(bool pressed)
    {
        // A momentary value: the same action is sent once with `pressed` true and once with false,
        // and the engine tells the hold and the release apart by it.
        control_value v(CONTROL_AUTO, 0, true);
        v.pressed = pressed;
        return v;
    }

    QString tone;
    QMutex lock;
    QList<AudioPropCacheMessage> reports;
};

} // namespace

TEST_F(EngineRenderTest, LoadOnChannelZeroTakesTheFirstEmptyDeck)
{
    start({nullElement(AUDIO_ELEMENT_MASTER, 3)});
    act(UA::load, 1, control_value::string(tone));
    // Deck 1 must hold its track before the second load is sent, so that the search for an empty
    // deck passes it over and arrives at deck 2.
    ASSERT_TRUE(waitLoaded(*engine, 1));
    act(UA::load, 0, control_value::string(tone));
    ASSERT_TRUE(waitLoaded(*engine, 2));
    engine->invokeAndWait([&] {
        EXPECT_TRUE(engine->stream(1)->isTrackLoaded());
        EXPECT_TRUE(engine->stream(2)->isTrackLoaded());
        EXPECT_FALSE(engine->stream(3)->isTrackLoaded());
    });
    // The decks' headphone stages got the engine's levels when the outputs opened.
    act(UA::headphone_mix, 0, control_value::set(UI_MAX / 4.0));
    engine->invokeAndWait([&] {
        // A quarter of the slider gives 0.25 on each of the four decks, loaded or not. The volume
        // was never touched, so 1.0 is the level the engine handed out itself.
        for (int d = 1; d <= 4; ++d) {
            EXPECT_FLOAT_EQ(engine->stream(d)->headphoneMixTarget(), 0.25f);
            EXPECT_FLOAT_EQ(engine->stream(d)->headphoneVolumeTarget(), 1.0f);
        }
    });
}

TEST_F(EngineRenderTest, CueButtonSetsHoldsAndReturns)
{
    start({nullElement(AUDIO_ELEMENT_MASTER, 3)});
    act(UA::load, 1, control_value::string(tone));
    ASSERT_TRUE(waitLoaded(*engine, 1));
    EXPECT_DOUBLE_EQ(engine->cueSeconds(1), 0.0);

    // Playing: the press returns to the cue and stops, without a brake.
    act(UA::play, 1, control_value(CONTROL_AUTO));
    renderPaced(16384);
    // Press and release are both sent, since a press that is never released could count as a hold
    // in the steps that follow.
    act(UA::cue_stop, 1, button(true));
    act(UA::cue_stop, 1, button(false));
    EXPECT_EQ(last(AUDIO_PLAY_STATE, 1).toInt(), int(AUDIO_PLAY_STATE_PAUSED));
    EXPECT_NEAR(position(1), 0.0, 1e-6);
    const auto stopped = renderPaced(8192);
    EXPECT_LT(rms(stopped, 4096), 0.01);

    // Stopped away from the cue: the cue moves to the deck's place (no grid: no snap).
    engine->invokeAndWait([&] { engine->stream(1)->proxy().setPosition(2 * 44100, false); });
    act(UA::cue_stop, 1, button(true));
    act(UA::cue_stop, 1, button(false));
    EXPECT_NEAR(engine->cueSeconds(1), 2.0, 1e-6);
    EXPECT_NEAR(last(AUDIO_CUE, 1).value<AudioCue>().position, 2.0, 1e-6);
    EXPECT_EQ(last(AUDIO_CUE, 1).value<AudioCue>().number, 0);

    // At the cue: plays while held (state 3, cueing on), back to the cue on release.
    act(UA::cue_stop, 1, button(true));
    EXPECT_EQ(last(AUDIO_PLAY_STATE, 1).toInt(), int(AUDIO_PLAY_STATE_PLAYING_HELD));
    EXPECT_TRUE(last(AUDIO_PROPERTY_7, 1).toBool());
    EXPECT_GT(rms(renderPaced(16384), 8192), 0.2);
    // 16384 frames are about 0.37 s, so a deck that started from the cue at 2.0 s has passed 2.1 s
    // by now. The release must then undo this movement completely.
    EXPECT_GT(position(1), 2.1);
    act(UA::cue_stop, 1, button(false));
    EXPECT_FALSE(last(AUDIO_PROPERTY_7, 1).toBool());
    EXPECT_NEAR(position(1), 2.0, 1e-6);
    EXPECT_LT(rms(renderPaced(8192), 4096), 0.01);

    // cue_play: the held start goes on after the release.
    act(UA::cue_play, 1, button(true));
    act(UA::cue_play, 1, button(false));
    EXPECT_EQ(last(AUDIO_PLAY_STATE, 1).toInt(), int(AUDIO_PLAY_STATE_PLAYING));
    EXPECT_GT(rms(renderPaced(16384), 8192), 0.2);

    // Play pressed during a hold takes over: the release leaves the deck playing.
    act(UA::cue_stop, 1, button(true)); // playing: back to the cue
    act(UA::cue_stop, 1, button(false));
    act(UA::cue_stop, 1, button(true)); // held
    act(UA::play, 1, control_value(CONTROL_AUTO));
    act(UA::cue_stop, 1, button(false));
    EXPECT_EQ(last(AUDIO_PLAY_STATE, 1).toInt(), int(AUDIO_PLAY_STATE_PLAYING));
    engine->invokeAndWait([&] { EXPECT_TRUE(engine->stream(1)->isTrackPlaying()); });

    // A new track puts the cue back at its start; an empty deck ignores the button.
    const QString other = QDir::home().filePath("other.wav");
    ASSERT_TRUE(quvara::test::writeSine(other, 220.0, 4.0, 0.5));
    act(UA::load, 1, control_value::string(other));
    ASSERT_TRUE(waitLoaded(*engine, 1));
    EXPECT_DOUBLE_EQ(engine->cueSeconds(1), 0.0);
    act(UA::cue_stop, 2, button(true));
    // No cue report was ever made for deck 2, so the lookup gives an invalid value. This is
    // stronger than finding a report with position 0.
    EXPECT_FALSE(last(AUDIO_CUE, 2).isValid());
}

TEST_F(EngineRenderTest, FaderStartStopsOnTheCueAndStarts)
{
    // The setting is switched on before the engine is created and put back at the end of the test,
    // because it is shared by the whole process.
    const cfg_deck before = global_settings.deck.get();
    auto deck = before;
    deck.faderStart = true;
    global_settings.deck.set(deck);
    start({nullElement(AUDIO_ELEMENT_MASTER, 3)});
    act(UA::load, 1, control_value::string(tone));
    ASSERT_TRUE(waitLoaded(*engine, 1));
    act(UA::play, 1, control_value(CONTROL_AUTO));
    renderPaced(8192);
    act(UA::level, 1, control_value::set(0));
    EXPECT_EQ(last(AUDIO_PLAY_STATE, 1).toInt(), int(AUDIO_PLAY_STATE_PAUSED));
    // Closing the fader does more than pause: the deck is back at its cue, at 0, ready to start
    // from there.
    EXPECT_NEAR(position(1), 0.0, 1e-6);

    struct Case
    {
        double fraction;
        bool starts;
    };
    // The fader has to open by a certain amount before the deck starts: 3 % of the scale is too
    // little, 6 % is enough. It is closed before each case, so both begin with the deck stopped.
    for (const Case c : {Case {0.03, false}, Case {0.06, true}}) {
        act(UA::level, 1, control_value::set(0));
        act(UA::level, 1, control_value::set(UI_MAX * c.fraction));
        engine->invokeAndWait([&] { EXPECT_EQ(engine->stream(1)->isTrackPlaying(), c.starts) << c.fraction; });
    }
    global_settings.deck.set(before);
}

TEST_F(EngineRenderTest, DecksHeardInTheMixAreReportedAfterMixerActions)
{
    start({nullElement(AUDIO_ELEMENT_MASTER, 3)});
    act(UA::load, 1, control_value::string(tone));
    ASSERT_TRUE(waitLoaded(*engine, 1));
    act(UA::play, 1, control_value(CONTROL_AUTO));
    EXPECT_TRUE(last(AUDIO_PROPERTY_62, 1).toBool());
    EXPECT_FALSE(last(AUDIO_PROPERTY_62, 2).toBool()); // no track

    // Deck 1 is put on the right side, so a crossfader at 0 shuts it out and one at UI_MAX lets it
    // through. After that the channel fader alone is enough to take it out of the mix again.
    act(UA::crossfader_set_value_source_right, 1, control_value::set(1));
    act(UA::crossfader, 0, control_value::set(0)); // fully on side A
    EXPECT_FALSE(last(AUDIO_PROPERTY_62, 1).toBool());
    act(UA::crossfader, 0, control_value::set(UI_MAX));
    EXPECT_TRUE(last(AUDIO_PROPERTY_62, 1).toBool());
    act(UA::level, 1, control_value::set(0));
    EXPECT_FALSE(last(AUDIO_PROPERTY_62, 1).toBool());
}

TEST_F(EngineRenderTest, ADeckThatStopsAtItsEndIsNoLongerHeard)
{
    // Stopping at the track's end is no action: the heard report follows the play state.
    const dj::cfg_deck before = global_settings.deck.get();
    // Has to be set before the deck reaches the end of its track; the earlier record is written
    // back at the end.
    global_settings.deck.update([](dj::cfg_deck& deck) { deck.stopRewind = true; });
    start({nullElement(AUDIO_ELEMENT_MASTER, 3)});
    const QString shortTone = QDir::home().filePath("short.wav");
    ASSERT_TRUE(quvara::test::writeSine(shortTone, 440.0, 1.0, 0.5));
    act(UA::load, 1, control_value::string(shortTone));
    ASSERT_TRUE(waitLoaded(*engine, 1));
    act(UA::play, 1, control_value(CONTROL_AUTO));
    EXPECT_TRUE(last(AUDIO_PROPERTY_62, 1).toBool());
    std::vector<float> block(1024 * 2, 0.0f);
    bool playing = true;
    QElapsedTimer waited;
    waited.start();
    // The end is found by asking the deck after each block, not by counting frames: a 1 s file
    // needs about 43 blocks of 1024 frames at 44100 Hz. The limit of 60 s merely keeps a deck that
    // never stops from hanging the test.
    while (playing && waited.elapsed() < 60000) {
        ASSERT_TRUE(BASS_NullRender(3, 1024, block.data()));
        QCoreApplication::processEvents();
        engine->invokeAndWait([&] { playing = engine->stream(1)->isTrackPlaying(); });
    }
    ASSERT_FALSE(playing);
    // An empty call, made to wait until the engine's thread has got through the work queued before
    // it, so the reports that follow the stop are in the log.
    engine->invokeAndWait([] { });
    EXPECT_FALSE(last(AUDIO_PROPERTY_62, 1).toBool());
    global_settings.deck.set(before);
}

TEST_F(EngineRenderTest, HeadphonesFollowThePreListenAndTheCueMix)
{
    start({nullElement(AUDIO_ELEMENT_MASTER, 3), nullElement(AUDIO_ELEMENT_HEADPHONES, 2)});
    // The headphone feed is pushed while the master pulls the deck: render both in step.
    auto render = [](int frames, std::vector<float>& master, std::vector<float>& phones) {
        master.clear();
        phones.clear();
        for (int done = 0; done < frames; done += 2048) {
            QThread::msleep(20);
            std::vector<float> block(2048 * 2, 0.0f);
            EXPECT_TRUE(BASS_NullRender(3, 2048, block.data()));
            // One buffer serves both outputs, so the master's samples must be copied out before
            // the headphones are rendered into it.
            master.insert(master.end(), block.begin(), block.end());
            EXPECT_TRUE(BASS_NullRender(2, 2048, block.data()));
            phones.insert(phones.end(), block.begin(), block.end());
        }
    };
    act(UA::load, 1, control_value::string(tone));
    ASSERT_TRUE(waitLoaded(*engine, 1));
    act(UA::play, 1, control_value(CONTROL_AUTO));
    act(UA::level, 1, control_value::set(0));
    act(UA::headphone_mix, 0, control_value::set(0)); // cue only
    act(UA::headphone_volume, 0, control_value::set(UI_MAX));
    act(UA::pfl_select, 1, control_value(CONTROL_AUTO));
    std::vector<float> master;
    std::vector<float> phones;
    render(16384, master, phones);
    EXPECT_LT(rms(master, 8192), 0.01); // the fader is closed
    EXPECT_GT(rms(phones, 8192), 0.2); // the cue is taken before it

    act(UA::headphone_volume, 0, control_value::set(UI_MAX / 2.0));
    render(16384, master, phones);
    // Volume is judged by the ratio of two renderings with nothing else changed, so the level of
    // the cue feed itself need not be known.
    const double half = rms(phones, 8192);
    act(UA::headphone_volume, 0, control_value::set(UI_MAX));
    render(16384, master, phones);
    EXPECT_NEAR(half / rms(phones, 8192), 0.5, 0.05);

    act(UA::pfl_select, 1, control_value(CONTROL_AUTO)); // off: nothing to cue
    render(16384, master, phones);
    EXPECT_LT(rms(phones, 8192), 0.01);

    act(UA::headphone_mix, 0, control_value::set(UI_MAX)); // the mix alone, fader still closed
    render(16384, master, phones);
    EXPECT_LT(rms(phones, 8192), 0.01);
    act(UA::level, 1, control_value::set(UI_MAX));
    render(16384, master, phones);
    EXPECT_GT(rms(phones, 8192), 0.2);
}

namespace {

// Steady grids at the tempo each test track was written with.
class SteadyGridLibrary : public ITrackLibrary
{
public:
    bool GetMediaInfo(const QString& path, AUDIOTrackInfo& info) override
    {
        const double bpm = tempos.value(path, 0.0);
        // A path without a tempo is refused, unlike in a library that makes up a default grid, so
        // a test that forgets to enter its file notices it.
        if (bpm <= 0.0)
            return false;
        info = steadyGridInfo(path, bpm, seconds);
        return true;
    }
    QMap<QString, double> tempos;
    // One length for all tracks. It is set before the files are written, and the tests use it for
    // writing as well, so that the grid and the audio end together.
    double seconds = 0.0;
};

// A 2 ms, 2 kHz burst on every beat, on one channel only (the other stays silent), so that
// two decks summed into the master stay apart.
bool writeChannelClicks(const QString& path, double bpm, double seconds, int channel)
{
    constexpr int rate = 44100;
    std::vector<float> samples(size_t(seconds * rate) * 2, 0.0f);
    for (int beat = 0;; ++beat) {
        // Each beat is placed from its number and not from the beat before, so rounding never adds
        // up. At 123 BPM a beat is 21512.195 frames: beat 5 lands on 107561, while adding up
        // rounded beats would give 107560.
        const auto start = int64_t(std::llround(beat * 60.0 / bpm * rate));
        // 88 frames are 2 ms at 44100 Hz. Writing stops at the first burst that would not fit
        // completely, so no click is cut off by the end of the file.
        if (size_t(start + 88) * 2 > samples.size())
            break;
        for (int k = 0; k < 88; ++k)
            samples[size_t(start + k) * 2 + size_t(channel)] = float(0.8 * std::sin(2.0 * M_PI * 2000.0 * k / rate));
    }
    return quvara::test::writeWav(path, samples);
}

} // namespace

// Deck 1 plays `lead` as the master, deck 2 `follower` synced to it, both opened at once.
void EngineRenderTest::playSyncedPair(ITrackLibrary& library, const QString& lead, const QString& follower, bool keylock)
{
    engine->invokeAndWait([&] {
        for (int d : {1, 2}) {
            BassStream* s = engine->stream(d);
            // The library has to be set before the file is opened, since the grid comes from it
            // and syncing needs a grid on both decks.
            s->setTrackLibrary(&library);
            s->setTrackLoadManager(nullptr);
            bool ok = false;
            s->OpenStream(d == 1 ? lead : follower, [&](bool opened) { ok = opened; });
            EXPECT_TRUE(ok);
            s->setKeylock(keylock);
        }
    });
    // Deck 1 plays first and so becomes the master; deck 2 then has a master to sync to before it
    // starts. With the order changed, deck 2 could end up leading.
    act(UA::play, 1, control_value(CONTROL_AUTO));
    act(UA::sync_on, 2, control_value(CONTROL_AUTO));
    act(UA::play, 2, control_value(CONTROL_AUTO));
}

// Two synced decks keep their beats together over five minutes of audio: deck 1 leads at
// 120 BPM, deck 2 plays a 123 BPM track at 120. Whole-Hz rates (key lock off) and the
// stretcher's estimated position (key lock on) both drift on their own.
TEST_F(EngineRenderTest, SyncedDecksStayInPhaseForFiveMinutes)
{
    constexpr double kMinutes = 5.0;
    constexpr double kBoundMs = 1.0;
    SteadyGridLibrary library;
    // Ten seconds more than are rendered, so deck 1 does not reach its end during the measurement.
    // Deck 2 plays slower than it was recorded and uses up even less of its file.
    library.seconds = kMinutes * 60.0 + 10.0;
    const QString lead = QDir::home().filePath("lead.wav");
    const QString follower = QDir::home().filePath("follower.wav");
    ASSERT_TRUE(writeChannelClicks(lead, 120.0, library.seconds, 0));
    ASSERT_TRUE(writeChannelClicks(follower, 123.0, library.seconds, 1));
    library.tempos.insert(lead, 120.0);
    library.tempos.insert(follower, 123.0);
    start({nullElement(AUDIO_ELEMENT_MASTER, 3)});
    const int rate = engine->clock().sampleRate();
    ASSERT_GT(rate, 0);

    for (const bool keylock : {false, true}) {
        playSyncedPair(library, lead, follower, keylock);
        ASSERT_EQ(engine->masterDeckIndex(), 0);
        double followerBpm = 0.0;
        engine->invokeAndWait([&] { followerBpm = engine->stream(2)->getBPM(); });
        ASSERT_NEAR(followerBpm, 120.0, 0.01);

        // Onsets of each channel's bursts over the last 30 s.
        const auto total = int64_t(kMinutes * 60.0 * rate);
        // Measuring at the very end lets small drifts add up first: even one part in 100000 would
        // amount to 3 ms after five minutes, well over the bound of 1 ms.
        const int64_t measureFrom = total - int64_t(30.0 * rate);
        std::array<std::vector<int64_t>, 2> onsets;
        // Starts one second in the past, so the first burst of each channel counts as following a
        // silence.
        std::array<int64_t, 2> lastLoud {-rate, -rate};
        std::vector<float> block(2048 * 2, 0.0f);
        for (int64_t done = 0; done < total; done += 2048) {
            // The test renders much faster than real time, so before each block it waits until
            // both decks have decoded what they need, for at most 200 * 2 ms a deck. Otherwise a
            // gap in the sound could be taken for a fault in the sync.
            for (int d : {1, 2})
                for (int i = 0; i < 200 && !engine->stream(d)->playBuffer().windowDecoded(); ++i)
                    QThread::msleep(2);
            ASSERT_TRUE(BASS_NullRender(3, 2048, block.data()));
            for (int k = 0; k < 2048; ++k)
                for (int c = 0; c < 2; ++c) {
                    if (std::abs(block[size_t(2 * k + c)]) < 0.2f)
                        continue;
                    const int64_t frame = done + k;
                    // A click counts once, at its first loud sample: further samples of the same
                    // burst follow within 2 ms, far less than the 100 ms of quiet asked for here,
                    // while the next beat is 500 ms away.
                    if (frame - lastLoud[size_t(c)] > rate / 10 && frame >= measureFrom)
                        onsets[size_t(c)].push_back(frame);
                    lastLoud[size_t(c)] = frame;
                }
        }
        act(UA::stop, 1, control_value(CONTROL_AUTO));
        act(UA::stop, 2, control_value(CONTROL_AUTO));

        // 30 s at 120 BPM hold about 60 beats, so 55 leaves some room at the edges but catches a
        // deck that fell silent, which the phase comparison alone could miss.
        ASSERT_GE(onsets[0].size(), 55u) << "key lock " << keylock;
        ASSERT_GE(onsets[1].size(), 55u) << "key lock " << keylock;
        double worst = 0.0;
        for (const int64_t a : onsets[0]) {
            // Pairs each beat of the master with the follower's closest one. A missing click would
            // therefore show as an error of around 500 ms instead of shifting the pairs after it.
            const auto nearest = std::min_element(onsets[1].begin(), onsets[1].end(),
                [a](int64_t x, int64_t y) { return std::llabs(x - a) < std::llabs(y - a); });
            worst = std::max(worst, double(std::llabs(*nearest - a)) * 1000.0 / rate);
        }
        std::printf("sync phase after %.0f min, key lock %s: %.3f ms (bound %.1f ms)\n", kMinutes,
            keylock ? "on" : "off", worst, kBoundMs);
        EXPECT_LE(worst, kBoundMs) << "key lock " << keylock;
    }
}

// The phase follower runs on the audio thread: trimming a small error away and jumping over
// a large one, with key lock off and on, without a single allocation on that thread. (A seek
// of a playing deck lands a block or so later than asked: the pushes are measured, not
// assumed.)
TEST_F(EngineRenderTest, PhaseFollowingDoesNotAllocateOnTheAudioThread)
{
    SteadyGridLibrary library;
    library.seconds = 60.0;
    const QString lead = QDir::home().filePath("lead.wav");
    const QString follower = QDir::home().filePath("follower.wav");
    ASSERT_TRUE(writeChannelClicks(lead, 120.0, library.seconds, 0));
    ASSERT_TRUE(writeChannelClicks(follower, 123.0, library.seconds, 1));
    library.tempos.insert(lead, 120.0);
    library.tempos.insert(follower, 123.0);
    start({nullElement(AUDIO_ELEMENT_MASTER, 3)});
    const int rate = engine->clock().sampleRate();
    ASSERT_GT(rate, 0);
    // Renders, and gives the largest distance between the two decks' click onsets in the
    // last half second (ms).
    std::vector<float> block(1024 * 2, 0.0f);
    auto render = [&](double seconds) {
        // Fixed arrays and not vectors: this function runs while allocations on its thread are
        // being counted, so its own bookkeeping must not allocate. For the same reason the sample
        // block is created once, outside.
        std::array<int64_t, 2> lastLoud {-rate, -rate};
        std::array<std::array<int64_t, 8>, 2> onsets {};
        std::array<size_t, 2> found {};
        const auto total = int64_t(seconds * rate);
        for (int64_t done = 0; done < total; done += 1024) {
            for (int d : {1, 2})
                for (int i = 0; i < 200 && !engine->stream(d)->playBuffer().windowDecoded(); ++i)
                    QThread::msleep(2);
            if (!BASS_NullRender(3, 1024, block.data()))
                return 1e9;
            for (int k = 0; k < 1024; ++k)
                for (size_t c = 0; c < 2; ++c) {
                    if (std::abs(block[2 * size_t(k) + c]) < 0.2f)
                        continue;
                    const int64_t frame = done + k;
                    // Only the last half second is recorded, about one beat of 120 BPM, so eight
                    // places are plenty, and the check on `found` keeps the index within the array
                    // in any case.
                    if (frame - lastLoud[c] > rate / 10 && frame >= total - rate / 2 && found[c] < 8)
                        onsets[c][found[c]++] = frame;
                    lastLoud[c] = frame;
                }
        }
        // If either deck gave no click, the result is a huge error, as it is when rendering fails,
        // so silence cannot pass for perfect sync.
        double worst = found[0] > 0 && found[1] > 0 ? 0.0 : 1e9;
        for (size_t i = 0; i < found[0]; ++i) {
            int64_t nearest = rate;
            for (size_t j = 0; j < found[1]; ++j)
                nearest = std::min<int64_t>(nearest, std::llabs(onsets[1][j] - onsets[0][i]));
            worst = std::max(worst, double(nearest) * 1000.0 / rate);
        }
        return worst;
    };
    // Puts the follower `ms` off the master's beat (on the engine thread, not counted).
    auto pushOff = [&](double ms) {
        engine->invokeAndWait([&] {
            BassStream* s = engine->stream(2);
            const int64_t frame = s->proxy().getPosition().second;
            // The offset is worked out in frames: at 44100 Hz, 80 ms are 3528 frames and 4 ms are
            // 176. A positive value puts the follower ahead of the master.
            s->setBytesPosition(frame + int64_t(ms / 1000.0 * s->proxy().getAudioRate()), false, false);
        });
    };

    for (const bool keylock : {false, true}) {
        playSyncedPair(library, lead, follower, keylock);
        // Warm-up through both paths: every first-use cost is paid here.
        render(1.0);
        pushOff(80.0);
        render(1.0);
        pushOff(4.0);
        render(3.0);

        // Only the rendering is counted: this thread is the audio thread while it renders.
        long allocations = 0;
        auto countedRender = [&](double seconds) {
            // The counter lives just as long as one rendering, so the push made between two
            // renderings and the printing afterwards are not included. The sum covers all three
            // measured stretches.
            quvara::test::AllocationCounter counter;
            const double worst = render(seconds);
            allocations += counter.count();
            return worst;
        };
        // A small error is trimmed away at up to 0.2 % of speed (1 ms a beat at 120 BPM).
        pushOff(4.0);
        // Measured soon after the push to prove that there was an error to correct; without this,
        // a push that had no effect would make the later checks pass for nothing.
        const double pushedMs = countedRender(0.5);
        const double trimmedMs = countedRender(20.0);
        pushOff(80.0); // one crossfaded jump
        // Trimming 80 ms at 1 ms a beat would take about 80 beats, or 40 s. Being back within 1 ms
        // after 1.5 s is possible only by jumping.
        const double jumpedMs = countedRender(1.5);
        std::printf("key lock %s: phase error %.3f ms pushed, %.3f ms after 20 s of trimming, %.3f ms after an 80 ms "
                    "push (bound 1 ms); audio-thread allocations %ld (bound 0)\n",
            keylock ? "on" : "off", pushedMs, trimmedMs, jumpedMs, allocations);
        EXPECT_EQ(allocations, 0) << "key lock " << keylock;
        EXPECT_GT(pushedMs, 1.0) << "key lock " << keylock;
        // The upper limit is wide, because the push lands late and its real size varies, but it
        // still rules out a deck that lost the beat or gave no clicks, which would be reported as
        // 1e9.
        EXPECT_LT(pushedMs, 50.0) << "key lock " << keylock;
        EXPECT_LT(trimmedMs, 1.0) << "key lock " << keylock;
        EXPECT_LT(jumpedMs, 1.0) << "key lock " << keylock;
        act(UA::stop, 1, control_value(CONTROL_AUTO));
        act(UA::stop, 2, control_value(CONTROL_AUTO));
    }
}
