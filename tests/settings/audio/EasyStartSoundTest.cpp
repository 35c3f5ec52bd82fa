// The wizard's speaker tests on the real engine and null devices, measured at the
// controller's card (Null output 2, four channels). Its own suite: one engine per process.
#include "AudioPageFixture.h"

#include "app/MainController.h"
#include "audio/control/BassControl.h"
#include "audio/engine/AudioDevice.h"
#include "audio/engine/AudioMixer.h"
#include "core/global_settings.h"
#include "platform/bass/bass_ext.h"
#include "settings/audio/EasyStart.h"
#include "support/AudioThreadAllocations.h"
#include "view/widgets/ArrowButton.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <thread>
#include <vector>

namespace quvara::settings::test {

using dj::audio::BassControl;
using dj::audio::settings_audio;

namespace {

constexpr float kSilence = 0.001f; // -60 dBFS
constexpr double kRate = 44100.0;

// What a four-channel null device plays, kept whole (the buffer is made before the audio
// thread writes into it) and measured afterwards per channel.
struct Tap
{
    static constexpr int kChannels = 4;
    static constexpr int64_t kCapacity = int64_t(kRate) * 4;
    std::vector<float> samples = std::vector<float>(size_t(kCapacity) * kChannels, 0.0f);
    std::atomic<int64_t> frames {0};

    // audio thread (the device's clock)
    static void proc(DWORD, const float* buffer, DWORD count, void* user)
    {
        auto* self = static_cast<Tap*>(user);
        const int64_t at = self->frames.load();
        const int64_t n = std::min<int64_t>(count, kCapacity - at);
        if (n > 0)
            std::memcpy(self->samples.data() + at * kChannels, buffer, size_t(n) * kChannels * sizeof(float));
        self->frames.store(at + std::max<int64_t>(n, 0));
    }

    float at(int64_t frame, int c) const { return std::fabs(samples[size_t(frame) * kChannels + size_t(c)]); }
    int64_t first(int c) const
    {
        for (int64_t f = 0; f < frames.load(); ++f)
            if (at(f, c) > kSilence)
                return f;
        return -1;
    }
    int64_t last(int c) const
    {
        for (int64_t f = frames.load() - 1; f >= 0; --f)
            if (at(f, c) > kSilence)
                return f;
        return -1;
    }
    // How long the channel sounds, from its first to its last sample above -60 dBFS.
    double seconds(int c) const { return first(c) < 0 ? 0.0 : double(last(c) - first(c)) / kRate; }
    // How long the first side of a sequence lasts as heard: until the second side starts
    // (its own stop ramp fades under the second side).
    double until(int c, int next) const
    {
        return first(c) < 0 || first(next) < 0 ? 0.0 : double(first(next) - first(c)) / kRate;
    }
    float peak(int c, int64_t from = 0, int64_t to = -1) const
    {
        if (to < 0)
            to = frames.load();
        float p = 0.0f;
        for (int64_t f = std::max<int64_t>(from, 0); f < std::min(to, frames.load()); ++f)
            p = std::max(p, at(f, c));
        return p;
    }
    // The partner channel (1-2, 3-4) while channel c sounds, away from its start and end,
    // where one side's stop ramp meets the other's start.
    float partnerInside(int c) const
    {
        const int64_t margin = int64_t(kRate * 0.05);
        return first(c) < 0 ? 0.0f : peak(c ^ 1, first(c) + margin, last(c) - margin);
    }
    static double dbfs(float v) { return v > 0.0f ? 20.0 * std::log10(double(v)) : -999.0; }
};

class WizardSoundTest : public AudioPageTest
{
protected:
    void TearDown() override
    {
        dj::audio::setControllerProvider(nullptr);
        AudioPageTest::TearDown();
    }
};

} // namespace

TEST_F(WizardSoundTest, SpeakerTestsSoundOnTheControllersChannelsOnly)
{
    dj::audio::setAudioDeviceSource(nullptr);
    settings_audio::clearDevices();
    installPadOnNullOutput2();
    // Short device periods, so that a command's place within a period moves the sound little.
    auto sound = dj::global_settings.sound.get();
    sound.latency = 128;
    dj::global_settings.sound.set(sound);
    set("outputs-latency", "128");
    settings_audio* page = makePage();
    BassControl* engine = BassControl::getInstance();
    ASSERT_TRUE(engine);
    auto elements = dj::main::MainController::withNoDeviceFallback(page->getElements(false, false));
    engine->invokeAndWait([engine, &elements] { engine->setElements(elements); });
    engine->initAndWait(0);
    dj::main::MainController::connectAudioPage(page, engine);

    QWidget window;
    window.resize(1400, 900);
    window.show();
    auto* wizard = new EasyStart(&window);
    wizard->reload(true, false);
    wizard->show();
    wizard->reload(false, true); // a controller connected during the language stage
    wizard->nextActivated();
    ASSERT_EQ(wizard->GetStage(), 1);
    wizard->leftActivated(); // "CONTROLLER OUTPUT"
    wizard->nextActivated();
    ASSERT_EQ(wizard->GetStage(), 2);
    wizard->nextActivated();
    ASSERT_EQ(wizard->GetStage(), 3);
    wizard->nextActivated();
    ASSERT_EQ(wizard->GetStage(), 5);
    ASSERT_NE(wizard->titleLabel()->text(), "The sound card does not answer");
    ASSERT_FALSE(page->isApplying()) << "the test entry waited for the re-application";
    {
        QStringList routing;
        engine->invokeAndWait([engine, &routing] {
            for (auto* mixer : engine->outputMixers())
                routing << QString("%1:%2:%3")
                               .arg(int(mixer->element().type))
                               .arg(mixer->element().device->name())
                               .arg(mixer->element().channel);
        });
        EXPECT_EQ(routing, QStringList({"0:Null output 2:0", "1:Null output 2:2"}));
    }

    // A click on the test button, and the two seconds of its sequence on the card.
    // The audio threads allocate nothing while the tones play.
    const auto runTestSequence = [wizard](Tap& tap) {
        ASSERT_TRUE(BASS_NullSetTap(2, &Tap::proc, &tap));
        ASSERT_TRUE(wizard->testButton()->isVisible());
        quvara::test::AudioThreadAllocations allocations;
        wizard->testButton()->click();
        QTest::qWait(2600);
        const long allocated = allocations.stop();
        BASS_NullSetTap(2, nullptr, nullptr);
        std::printf("allocations on the audio threads over stage %d's test: %ld (bound 0)\n", wizard->GetStage(), allocated);
        EXPECT_EQ(allocated, 0);
    };

    // Stage 5: the right tone on channel 2 for a second, then the left tone on channel 1.
    {
        SCOPED_TRACE("stage 5");
        Tap tap;
        ASSERT_NO_FATAL_FAILURE(runTestSequence(tap));
        std::printf("stage 5: right tone on channel 2 %.3f s until the left one (%.3f s with its stop ramp), left "
                    "tone on channel 1 %.3f s (bounds 1.00 +- 0.15 s, together 2.00 +- 0.1 s); the other channel "
                    "meanwhile %.1f / %.1f dBFS, "
                    "channels 3-4 %.1f / %.1f dBFS (bound -60)\n",
            tap.until(1, 0), tap.seconds(1), tap.seconds(0), Tap::dbfs(tap.partnerInside(1)),
            Tap::dbfs(tap.partnerInside(0)), Tap::dbfs(tap.peak(2)), Tap::dbfs(tap.peak(3)));
        // The wizard switches the tones with GUI-thread timers, which a loaded machine fires tens
        // of milliseconds late: the switch may move, the whole sequence keeps its two seconds.
        EXPECT_NEAR(tap.until(1, 0), 1.0, 0.15);
        EXPECT_NEAR(tap.seconds(0), 1.0, 0.15);
        EXPECT_NEAR(tap.until(1, 0) + tap.seconds(0), 2.0, 0.1);
        EXPECT_LT(tap.first(1), tap.first(0)) << "right first, then left";
        EXPECT_LT(tap.partnerInside(1), kSilence);
        EXPECT_LT(tap.partnerInside(0), kSilence);
        EXPECT_LT(tap.peak(2), kSilence);
        EXPECT_LT(tap.peak(3), kSilence);
    }

    // Stage 6: the same sequence reaches the headphones only, on channels 3-4.
    {
        SCOPED_TRACE("stage 6");
        wizard->nextActivated();
        ASSERT_EQ(wizard->GetStage(), 6);
        Tap tap;
        ASSERT_NO_FATAL_FAILURE(runTestSequence(tap));
        std::printf("stage 6: channel 4 %.3f s until channel 3 (%.3f s with its stop ramp), channel 3 %.3f s "
                    "(bounds 1.00 +- 0.15 s, together 2.00 +- 0.1 s); channels 1-2 %.1f / %.1f dBFS (bound -60)\n",
            tap.until(3, 2), tap.seconds(3), tap.seconds(2), Tap::dbfs(tap.peak(0)), Tap::dbfs(tap.peak(1)));
        // The wizard switches the tones with GUI-thread timers, which a loaded machine fires tens
        // of milliseconds late: the switch may move, the whole sequence keeps its two seconds.
        EXPECT_NEAR(tap.until(3, 2), 1.0, 0.15);
        EXPECT_NEAR(tap.seconds(2), 1.0, 0.15);
        EXPECT_NEAR(tap.until(3, 2) + tap.seconds(2), 2.0, 0.1);
        EXPECT_LT(tap.first(3), tap.first(2)) << "right first, then left";
        EXPECT_LT(tap.peak(0), kSilence);
        EXPECT_LT(tap.peak(1), kSilence);
    }

    // The engine thread is held busy while the page waits for a re-application: the test
    // entry gives up after its bound with a message, keeps the window's timers running and
    // plays nothing.
    {
        SCOPED_TRACE("engine busy");
        QSignalSpy applied(engine, &BassControl::outputsSettingsApplied);
        QMetaObject::invokeMethod(
            engine, [] { std::this_thread::sleep_for(std::chrono::milliseconds(7000)); }, Qt::QueuedConnection);
        page->applySettingsOverride();
        ASSERT_TRUE(page->isApplying());
        bool fired = false;
        QTimer::singleShot(100, [&fired] { fired = true; });
        Tap tap;
        ASSERT_TRUE(BASS_NullSetTap(2, &Tap::proc, &tap));
        wizard->setStage(5);
        QElapsedTimer waited;
        waited.start();
        wizard->nextActivated();
        const qint64 ms = waited.elapsed();
        BASS_NullSetTap(2, nullptr, nullptr);
        std::printf("test entry with a busy engine gave up after %lld ms (bound 5000, engine busy 7000)\n",
            static_cast<long long>(ms));
        EXPECT_EQ(wizard->GetStage(), 6);
        EXPECT_GE(ms, EasyStart::kEngineWaitMs * 95 / 100) << "a coarse timer may fire 5 % early";
        EXPECT_LT(ms, 6900);
        EXPECT_TRUE(fired) << "a timer set before the wait fired during it";
        EXPECT_EQ(wizard->titleLabel()->text(), "The sound card does not answer");
        EXPECT_FALSE(wizard->testButton()->isVisible());
        for (int c = 0; c < Tap::kChannels; ++c)
            EXPECT_LT(tap.peak(c), kSilence) << "channel " << c + 1;
        ASSERT_TRUE(applied.wait(20000));
    }

    wizard->hide();
    delete wizard;
    dj::settings_manager::release();
    BassControl::release();
}

} // namespace quvara::settings::test
