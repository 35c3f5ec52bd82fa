// The page and the picker against the process-wide engine on the null devices (Null output
// 1: two channels, the default; Null output 2: four channels), measured at the devices.
#include "AudioPageFixture.h"

#include "app/MainController.h"
#include "audio/control/BassControl.h"
#include "audio/engine/AudioDevice.h"
#include "audio/engine/AudioMixer.h"
#include "audio/engine/FDJManager.h"
#include "core/global_settings.h"
#include "platform/bass/bass_ext.h"
#include "settings/audio/MasterOutComboBox.h"
#include "support/AudioThreadAllocations.h"

#include <QComboBox>
#include <QFile>
#include <QSignalSpy>
#include <QSlider>
#include <QTest>
#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>

namespace quvara::settings::test {

using dj::audio::BassControl;
using dj::audio::settings_audio;

namespace {

// What one null device plays: frames rendered, and the first and last frame where a pair
// of channels sounds.
struct Tap
{
    std::atomic<int64_t> frames {0};
    std::atomic<int64_t> firstFront {-1};
    std::atomic<int64_t> lastFront {-1};
    std::atomic<int64_t> soundingBack {0}; // frames where channels 3-4 sound
    int channels = 2;

    // audio thread (the device's clock)
    static void proc(DWORD, const float* buffer, DWORD frames, void* user)
    {
        auto* self = static_cast<Tap*>(user);
        const int64_t base = self->frames.load();
        for (DWORD i = 0; i < frames; ++i) {
            const float* f = buffer + size_t(i) * size_t(self->channels);
            if (std::fabs(f[0]) > 1e-3f || std::fabs(f[1]) > 1e-3f) {
                if (self->firstFront.load() < 0)
                    self->firstFront.store(base + i);
                self->lastFront.store(base + i);
            }
            if (self->channels >= 4 && (std::fabs(f[2]) > 1e-3f || std::fabs(f[3]) > 1e-3f))
                self->soundingBack.fetch_add(1);
        }
        self->frames.fetch_add(frames);
    }
};


// The layer's devices and a card it does not have.
class WithAbsentCard : public dj::audio::AudioDeviceSource
{
public:
    std::shared_ptr<dj::audio::AudioDeviceSource> layer = dj::audio::audioDeviceSource();
    QList<dj::audio::SoundCardInfo> outputs() override
    {
        QList<dj::audio::SoundCardInfo> list = layer->outputs();
        dj::audio::SoundCardInfo absent;
        absent.name = "Absent Card";
        absent.driver = "absent-id";
        absent.channels = 2;
        absent.rates = {44100, 48000};
        absent.card = "9";
        dj::audio::FDJManager::instance().cache_device(
            dj::audio::AUDIO_DEVICE_SYSTEM, false, absent.name, absent.driver, absent.card, 2, 0, 256);
        list.append(absent);
        return list;
    }
    QList<dj::audio::SoundCardInfo> inputs() override { return layer->inputs(); }
};

QStringList itemTexts(QComboBox* box)
{
    QStringList texts;
    for (int i = 0; i < box->count(); ++i)
        texts << box->itemText(i);
    return texts;
}

} // namespace

// One engine per process (release() is final): every engine check is in this test.
TEST_F(AudioPageTest, MissingCardLatencyAndPickerOnTheEngine)
{
    dj::audio::setAudioDeviceSource(nullptr);
    dj::audio::settings_audio::clearDevices();
    auto sound = dj::global_settings.sound.get();
    sound.latency = 128;
    dj::global_settings.sound.set(sound);
    set("outputs-latency", "128");
    // A stored card that is gone: the start plays through the default card and its input,
    // says which card is missing, and stores nothing.
    set("default-output", "Gone Card;gone-id;0");
    set("audio-elements-num", "3");
    for (int n = 1; n <= 3; ++n)
        storeGroup(n, {{"type", QString::number(n - 1)}, {"device-name", "Gone Card"}, {"device-id", "gone-id"},
                          {"channel", "0"}});
    ASSERT_TRUE(dj::settings_manager::instance()->modifyWhileActive());
    QFile config(dj::settings_manager::instance()->configPath());
    ASSERT_TRUE(config.open(QIODevice::ReadOnly));
    const QByteArray stored = config.readAll();
    config.close();
    settings_audio* page = makePage();
    BassControl* engine = BassControl::getInstance();
    ASSERT_TRUE(engine);
    auto elements = dj::main::MainController::withNoDeviceFallback(page->getElements(false, false));
    ASSERT_EQ(elements.size(), 2u);
    EXPECT_EQ(elements[0].device->name(), "Null output 1");
    EXPECT_EQ(elements[0].channel, 0);
    EXPECT_EQ(elements[1].device->name(), "Null input 1");
    engine->invokeAndWait([engine, &elements] { engine->setElements(elements); });
    engine->initAndWait(0);
    const QString alert = dj::main::MainController::audioStartAlert(engine->failedDevices());
    EXPECT_TRUE(alert.contains("Gone Card") && alert.contains("Null output 1")) << alert.toStdString();
    ASSERT_TRUE(config.open(QIODevice::ReadOnly));
    EXPECT_EQ(config.readAll(), stored) << "config.xml is unchanged until the user saves";
    config.close();
    set("default-output", QString());
    QObject::connect(page, &settings_audio::settings_audio_changed, engine,
        [engine](std::vector<dj::audio::AudioElement> list) { engine->applyOutputsSettings(std::move(list)); });
    QObject::connect(engine, &BassControl::outputsSettingsApplied, page, &settings_audio::onOutputsSettingsApplied);
    page->open_settings();
    ASSERT_EQ(page->currentOutputIndex(), 0);

    // Latency: a click from notch 1 to 2 stores 256 and re-opens the device with it.
    {
        SCOPED_TRACE("latency");
        QSignalSpy applied(engine, &BassControl::outputsSettingsApplied);
        auto* slider = page->findChild<QSlider*>("_latencyHorizontalSlider");
        slider->setValue(2);
        EXPECT_EQ(get("outputs-latency"), "256");
        ASSERT_TRUE(applied.count() > 0 || applied.wait(10000));
        const DWORD period = BASS_NullGetPeriod(1);
        std::printf("Null output 1 period after the latency change: %u frames (expected 256)\n", unsigned(period));
        EXPECT_EQ(period, 256u);
        EXPECT_FALSE(page->isApplying());
    }

    // Picker: a one-second test on Null output 2 only, audible even when the card is muted.
    {
        SCOPED_TRACE("picker");
        MasterOutComboBox* picker = page->getMasterCombobox();
        picker->populateBox(0);
        ASSERT_EQ(picker->count(), 2);
        // Null output 2 opens once per preparation: not at a second opening, not per click.
        const DWORD opensBefore = BASS_GetDeviceOpenCount(2);
        const auto opensSince = [opensBefore] { return BASS_GetDeviceOpenCount(2) - opensBefore; };
        picker->showPopup();
        QTest::qWait(200);
        EXPECT_EQ(opensSince(), 1u);
        ASSERT_TRUE(picker->rowObject(1));
        ASSERT_EQ(picker->rowObject(1)->testOutputs().size(), 1);
        const auto device = picker->rowObject(1)->testOutputs().front()->element().device;
        ASSERT_TRUE(device->setDeviceVolume(0.0f));

        // A first test loads the sound; the measured one plays it as a user's second click.
        QRect button = picker->buttonRect(1);
        if (button.isNull())
            button = QRect(0, 0, 1, 1);
        picker->listView()->setPointer(button.center());
        picker->listView()->setInside(true);
        picker->activateRow(1);
        QTest::qWait(1500);
        ASSERT_EQ(picker->playingRow(), -1);

        Tap second;
        second.channels = 4;
        Tap first;
        ASSERT_TRUE(BASS_NullSetTap(2, &Tap::proc, &second));
        ASSERT_TRUE(BASS_NullSetTap(1, &Tap::proc, &first));
        const int64_t startFrame = second.frames.load();
        quvara::test::AudioThreadAllocations allocations;
        picker->activateRow(1);
        EXPECT_EQ(picker->playingRow(), 1);
        EXPECT_TRUE(picker->rowObject(1)->isShowingStop());
        EXPECT_NEAR(device->getDeviceVolume(), 0.025f, 1e-4f);
        QTest::qWait(1600);
        const long audioAllocations = allocations.stop();
        BASS_NullSetTap(2, nullptr, nullptr);
        BASS_NullSetTap(1, nullptr, nullptr);
        std::printf("allocations on the audio threads over the picker's test: %ld (bound 0)\n", audioAllocations);
        EXPECT_EQ(audioAllocations, 0);

        EXPECT_EQ(picker->playingRow(), -1);
        EXPECT_FALSE(picker->rowObject(1)->isShowingStop());
        EXPECT_NEAR(device->getDeviceVolume(), 0.0f, 1e-6f) << "the muted card is muted again";
        ASSERT_GE(second.firstFront.load(), 0) << "the test sounded on Null output 2";
        const double seconds = double(second.lastFront.load() - second.firstFront.load()) / 44100.0;
        std::printf("picker test on Null output 2: %.3f s of sound (bound 1.00 +- 0.05 s), onset %.1f ms after "
                    "the click\n",
            seconds, 1000.0 * double(second.firstFront.load() - startFrame) / 44100.0);
        EXPECT_NEAR(seconds, 1.0, 0.05);
        EXPECT_EQ(second.soundingBack.load(), 0) << "channels 3-4 stay silent";
        EXPECT_LT(first.firstFront.load(), 0) << "nothing reaches the engine's own card";

        // A re-application of the engine's outputs while a test plays: the picker's own
        // output is on another card and plays on; nothing is left on a closed mixer.
        QSignalSpy applied(engine, &BassControl::outputsSettingsApplied);
        picker->activateRow(1);
        page->applySettingsOverride();
        ASSERT_TRUE(applied.count() > 0 || applied.wait(10000));
        QTest::qWait(1200);
        EXPECT_EQ(picker->playingRow(), -1);

        picker->listView()->setInside(false);
        picker->hidePopup();
        picker->showPopup();
        picker->hidePopup();
        std::printf("opens of Null output 2 over one preparation, three tests and a second opening: %u (bound 1)\n",
            unsigned(opensSince()));
        EXPECT_EQ(opensSince(), 1u);
        EXPECT_TRUE(picker->deleteDelegates(true));
        picker->populateBox(0);
        picker->showPopup();
        picker->hidePopup();
        EXPECT_EQ(opensSince(), 2u) << "a reset and refilled list prepares, and opens the card, again";
        EXPECT_TRUE(picker->deleteDelegates(true));
    }

    // A card the device list has and the audio layer lacks cannot be prepared: its row is
    // hidden when the list opens and is not offered again.
    {
        SCOPED_TRACE("absent card");
        dj::audio::setAudioDeviceSource(std::make_shared<WithAbsentCard>());
        page->GetDevices();
        ASSERT_EQ(page->getOutputDevices().size(), 3);
        MasterOutComboBox* picker = page->getMasterCombobox();
        picker->populateBox(0);
        EXPECT_EQ(itemTexts(picker), QStringList({"Off", "Null output 2", "Absent Card"})) << "a new card comes last";
        // The failed card makes the engine re-open its outputs on its own thread: wait for
        // that before anything else reaches the devices from this thread. A re-opening at the
        // same rate is quick and may be over before the wait begins.
        QSignalSpy reopened(engine, &BassControl::outputsSettingsApplied);
        picker->showPopup();
        ASSERT_TRUE(reopened.count() > 0 || reopened.wait(10000));
        EXPECT_FALSE(picker->listView()->isRowHidden(1));
        EXPECT_TRUE(picker->listView()->isRowHidden(2));
        picker->listView()->setInside(false);
        picker->hidePopup();
        picker->populateBox(0);
        EXPECT_EQ(itemTexts(picker), QStringList({"Off", "Null output 2"}));
        picker->populateBox(1);
        EXPECT_EQ(itemTexts(picker), QStringList({"Off", "Null output 1"}));
        EXPECT_TRUE(picker->deleteDelegates(true));
        dj::audio::setAudioDeviceSource(nullptr);
        page->GetDevices();
        ASSERT_EQ(page->getOutputDevices().size(), 2);
    }

    // A re-application while the picker's output is prepared leaves no splitter behind.
    {
        SCOPED_TRACE("re-application");
        QSignalSpy applied(engine, &BassControl::outputsSettingsApplied);
        page->applySettingsOverride();
        ASSERT_TRUE(applied.count() > 0 || applied.wait(10000));
    }
    // Sample rate on the null card in use: the box shows the card's own rate and follows
    // every rate another program sets on it (from another thread), re-sending the
    // configuration and saving nothing; OK saves a chosen rate, which the card has taken.
    {
        SCOPED_TRACE("sample rate");
        page->open_settings();
        auto* box = page->findChild<QComboBox*>("combobox_samplerate");
        ASSERT_TRUE(box);
        EXPECT_EQ(itemTexts(box), QStringList({"44100", "48000", "88200", "96000"}));
        EXPECT_EQ(box->currentText().toUInt(), BASS_GetDeviceNominalRate(1));
        ASSERT_TRUE(dj::settings_manager::instance()->modifyWhileActive());
        const QByteArray before = [] {
            QFile file(dj::settings_manager::instance()->configPath());
            return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        }();
        for (DWORD rate : {48000u, 96000u, 88200u, 44100u}) {
            QSignalSpy applied(engine, &BassControl::outputsSettingsApplied);
            std::thread([rate] { BASS_SetDeviceNominalRate(1, rate); }).join();
            QTRY_COMPARE_WITH_TIMEOUT(box->currentText().toUInt(), rate, 10000);
            EXPECT_EQ(dj::global_settings.sound.get().sampleRate, int(rate));
            ASSERT_TRUE(applied.count() > 0 || applied.wait(10000)) << rate << " Hz was not sent to the engine";
        }
        QFile file(dj::settings_manager::instance()->configPath());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), before) << "a rate the card reports is not saved";
        file.close();
        EXPECT_FALSE(BASS_SetDeviceNominalRate(1, 22050)) << "a rate the null card does not accept";

        page->open_settings();
        QSignalSpy applied(engine, &BassControl::outputsSettingsApplied);
        QSignalSpy sent(page, &settings_audio::settings_audio_changed);
        box->setCurrentIndex(box->findData(48000));
        EXPECT_EQ(BASS_GetDeviceNominalRate(1), 48000u);
        ASSERT_TRUE(applied.count() > 0 || applied.wait(10000));
        EXPECT_TRUE(page->apply_settings());
        EXPECT_EQ(get("outputs-samplerate"), "48000");
        EXPECT_EQ(sent.size(), 1) << "OK re-sends nothing the engine plays already";
        QTest::qWait(100); // the card's own notice of 48000 comes queued: nothing follows
        EXPECT_EQ(sent.size(), 1);
        EXPECT_EQ(box->currentText(), "48000");
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_TRUE(file.readAll().contains("48000")) << "saved to disk";
    }
    dj::settings_manager::release();
    BassControl::release();
}

} // namespace quvara::settings::test
