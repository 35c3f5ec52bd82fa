// The audio settings page on null devices (8 outputs and 8 inputs of 16 channels): opening
// the page with 16 elements, warm and cold; switching the card with four loaded decks
// against the engine's own re-application of the same list; the picker's click to first
// sound and how often preparing it opens each card; the idle first-run wizard's share of
// the GUI thread and how soon it follows a move of the main window. Each figure is printed
// beside its bound.
#include "BenchSupport.h"
#include "audio/control/BassControl.h"
#include "audio/deck/BassStream.h"
#include "audio/deck/FloatWav.h"
#include "audio/engine/AudioDevice.h"
#include "audio/engine/FDJManager.h"
#include "core/settings_manager.h"
#include "platform/bass/bass_ext.h"
#include "settings/audio/EasyStart.h"
#include "settings/audio/MasterOutComboBox.h"
#include "settings/audio/settings_audio.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>
#include <atomic>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <memory>
#include <thread>

using dj::audio::BassControl;
using dj::audio::settings_audio;

namespace {

constexpr int kDevices = 16; // 8 outputs, 8 inputs

constexpr int kDecks = 4;
constexpr int kToneRate = 44100;

// 16 elements on Null output 1 and its card's input: 8 outputs, 8 inputs.
void storeRouting()
{
    auto* s = dj::settings_manager::instance();
    s->set_property(dj::SETTINGS_AUDIO, "default-output", "Null output 1;null:output1;0");
    struct Row
    {
        int type;
        int channel;
        bool mono;
        bool input;
    };
    const Row rows[] = {{0, 0, false, false}, {1, 2, false, false}, {2, 4, false, false}, {3, 6, false, false},
        {4, 8, false, false}, {5, 10, false, false}, {0, 12, true, false}, {1, 13, true, false}, {2, 0, false, true},
        {3, 2, false, true}, {4, 4, false, true}, {5, 6, false, true}, {6, 8, false, true}, {7, 10, false, true},
        {2, 12, true, true}, {3, 13, true, true}};
    int n = 1;
    for (const Row& r : rows) {
        QMap<QString, QString> group {{"type", QString::number(r.type)},
            {"device-name", r.input ? "Null input 1" : "Null output 1"},
            {"device-id", r.input ? "null:input1" : "null:output1"}, {"device-type", "0"},
            {"mono", r.mono ? "1" : "0"}, {"mono-type", "2"}, {"channel", QString::number(r.channel)}};
        if (r.input)
            group["input"] = "yes";
        s->set_advanced_property(dj::SETTINGS_AUDIO, QString("audioelement%1").arg(n++), group);
    }
    s->set_property(dj::SETTINGS_AUDIO, "audio-elements-num", QString::number(n - 1));
}

settings_audio* makePage()
{
    auto* page = new settings_audio;
    page->resize(900, 700);
    dj::settings_manager::instance()->register_settings_panel(dj::SETTINGS_AUDIO, page);
    return page;
}

// The page and the engine on its routing, made once for the process.
struct Rig
{
    settings_audio* page = nullptr;
    BassControl* engine = nullptr;
};

Rig& rig()
{
    static Rig r = [] {
        storeRouting();
        Rig made;
        made.page = makePage();
        made.engine = BassControl::getInstance();
        auto elements = made.page->getElements(false, false);
        made.engine->invokeAndWait([&] { made.engine->setElements(elements); });
        made.engine->initAndWait(0);
        QObject::connect(made.page, &settings_audio::settings_audio_changed, made.engine,
            [engine = made.engine](std::vector<dj::audio::AudioElement> list) {
                engine->applyOutputsSettings(std::move(list));
            });
        QObject::connect(made.engine, &BassControl::outputsSettingsApplied, made.page,
            &settings_audio::onOutputsSettingsApplied);
        return made;
    }();
    return r;
}

void BM_OpenPageWarm(benchmark::State& state)
{
    Rig& r = rig();
    r.page->open_settings();
    for (auto _ : state)
        r.page->open_settings();
    state.counters["elements"] = double(r.page->getElements(false, false).size());
    state.counters["bound_ms"] = 30;
}
BENCHMARK(BM_OpenPageWarm)->Unit(benchmark::kMillisecond);

// Four decks loaded with a tone and playing, so that every re-application re-attaches them.
int loadFourDecks(BassControl* engine)
{
    std::vector<float> tone(size_t(kToneRate) * 20 * 2);
    for (size_t i = 0; i < tone.size() / 2; ++i)
        tone[2 * i] = tone[2 * i + 1] = 0.3f * float(std::sin(2.0 * M_PI * 440.0 * double(i) / kToneRate));
    engine->invokeAndWait([&] {
        for (int d = 1; d <= kDecks; ++d) {
            const QString path = QDir::home().filePath(QString("deck%1.wav").arg(d));
            quvara::bench::writeFloatWav(path, tone, kToneRate);
            engine->received_ui_action(dj::UIActionEnum::load, d, dj::control_value::string(path));
        }
    });
    int loaded = 0;
    for (int tries = 0; tries < 1000 && loaded < kDecks; ++tries) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        engine->invokeAndWait([&] {
            loaded = 0;
            for (int d = 1; d <= kDecks; ++d)
                loaded += engine->stream(d) && engine->stream(d)->isTrackLoaded() ? 1 : 0;
        });
    }
    engine->invokeAndWait([&] {
        for (int d = 1; d <= kDecks; ++d)
            engine->received_ui_action(dj::UIActionEnum::play, d, dj::control_value(dj::CONTROL_AUTO));
    });
    return loaded;
}

// From the card box's change to the engine's report, beside the engine's own
// re-application of the list the page sent, both in this run, with four loaded decks.
void BM_CardSwitchFourDecks(benchmark::State& state)
{
    Rig& r = rig();
    const int loaded = loadFourDecks(r.engine);
    r.page->open_settings();
    QComboBox* box = r.page->getAudioDeviceCombobox(false);
    bool applied = false;
    QEventLoop wait;
    const auto connection = QObject::connect(r.engine, &BassControl::outputsSettingsApplied, &wait, [&] {
        applied = true;
        wait.quit();
    });
    double switchSeconds = 0;
    double engineSeconds = 0;
    int row = 0;
    for (auto _ : state) {
        row = row == 0 ? 1 : 0;
        applied = false;
        QElapsedTimer switching;
        switching.start();
        box->setCurrentIndex(row); // the box's change handler applies the card
        if (!applied)
            wait.exec();
        switchSeconds += double(switching.nsecsElapsed()) * 1e-9;

        state.PauseTiming();
        auto list = r.page->getElements(false, false);
        double inside = 0;
        r.engine->invokeAndWait([&] {
            QElapsedTimer t;
            t.start();
            r.engine->applyOutputsSettings(list);
            inside = double(t.nsecsElapsed()) * 1e-9;
        });
        QCoreApplication::processEvents();
        engineSeconds += inside;
        state.ResumeTiming();
    }
    QObject::disconnect(connection);
    const double n = double(state.iterations());
    state.counters["switch_ms"] = 1000.0 * switchSeconds / n;
    state.counters["engine_ms"] = 1000.0 * engineSeconds / n;
    state.counters["page_share_pct"] = 100.0 * (switchSeconds - engineSeconds) / std::max(engineSeconds, 1e-9);
    state.counters["bound_pct"] = 20;
    state.counters["loaded_decks"] = loaded;
    r.engine->invokeAndWait([&] {
        for (int d = 1; d <= kDecks; ++d)
            r.engine->received_ui_action(dj::UIActionEnum::stop, d, dj::control_value(dj::CONTROL_AUTO));
    });
}
BENCHMARK(BM_CardSwitchFourDecks)->Unit(benchmark::kMillisecond)->Iterations(10)->UseRealTime();

// The open wizard over an idle window: the GUI thread's load, and the time from a move of
// the window to the wizard centred again.
void BM_IdleWizard(benchmark::State& state)
{
    rig();
    QWidget window;
    window.resize(1400, 900);
    window.show();
    EasyStart wizard(&window);
    wizard.reload(true, false);
    wizard.show();
    QCoreApplication::processEvents();
    double cpu = 0;
    double wall = 0;
    double follow = 0;
    int moves = 0;
    for (auto _ : state) {
        const double c0 = quvara::bench::cpuSeconds(CLOCK_THREAD_CPUTIME_ID);
        QElapsedTimer idle;
        idle.start();
        QEventLoop loop;
        QTimer::singleShot(1000, &loop, &QEventLoop::quit);
        loop.exec();
        cpu += quvara::bench::cpuSeconds(CLOCK_THREAD_CPUTIME_ID) - c0;
        wall += double(idle.nsecsElapsed()) * 1e-9;

        const QPoint before = wizard.geometry().center();
        QElapsedTimer moving;
        moving.start();
        window.move(window.pos() + QPoint(moves % 2 ? -40 : 40, 0));
        ++moves;
        while (wizard.geometry().center() == before && moving.elapsed() < 1000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        follow = std::max(follow, double(moving.nsecsElapsed()) * 1e-6);
    }
    state.counters["gui_thread_pct"] = 100.0 * cpu / std::max(wall, 1e-9);
    state.counters["bound_pct"] = 2;
    state.counters["recentre_max_ms"] = follow;
    state.counters["recentre_bound_ms"] = 16;
    wizard.hide();
}
BENCHMARK(BM_IdleWizard)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// Frames a null device has played, and the first that sounds.
struct Onset
{
    std::atomic<int64_t> frames {0};
    std::atomic<int64_t> first {-1};
    std::atomic<int64_t> firstAtNs {0}; // steady clock when that period was rendered, plus its offset
    int channels = 16;

    // audio thread (the device's clock)
    static void proc(DWORD, const float* buffer, DWORD count, void* user)
    {
        auto* self = static_cast<Onset*>(user);
        const int64_t base = self->frames.load();
        if (self->first.load() < 0) {
            for (DWORD i = 0; i < count; ++i) {
                const float* f = buffer + size_t(i) * size_t(self->channels);
                if (std::fabs(f[0]) > 1e-3f || std::fabs(f[1]) > 1e-3f) {
                    const auto now = std::chrono::steady_clock::now().time_since_epoch();
                    self->firstAtNs.store(std::chrono::duration_cast<std::chrono::nanoseconds>(now).count()
                        + int64_t(i) * 1000000000 / 44100);
                    self->first.store(base + i);
                    break;
                }
            }
        }
        self->frames.fetch_add(count);
    }
};

// A picker test: from the click on a row's play button to the first sounding sample on
// that card (Null output 2), against two device periods and 10 ms.
void BM_PickerTestOnset(benchmark::State& state)
{
    Rig& r = rig();
    r.page->open_settings();
    MasterOutComboBox* picker = r.page->getMasterCombobox();
    picker->populateBox(0);
    picker->showPopup();
    QEventLoop settle;
    QTimer::singleShot(200, &settle, &QEventLoop::quit);
    settle.exec();
    QRect button = picker->buttonRect(1);
    if (button.isNull())
        button = QRect(0, 0, 1, 1);
    picker->listView()->setPointer(button.center());
    picker->listView()->setInside(true);
    const auto waitUntil = [](const std::function<bool()>& done, int ms) {
        QElapsedTimer t;
        t.start();
        while (!done() && t.elapsed() < ms)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    };
    // The first click loads the sound; the measured ones play it as later clicks do.
    picker->activateRow(1);
    waitUntil([picker] { return picker->playingRow() == -1; }, 3000);
    double onsetMs = 0;
    double worstMs = 0;
    double worstWallMs = 0; // the same on the steady clock: the device clock counts whole periods
    int misses = 0;
    double handlerMs = 0; // the click's own work on the GUI thread
    DWORD period = 0; // read while the test output holds the card open
    for (auto _ : state) {
        Onset onset;
        BASS_NullSetTap(2, &Onset::proc, &onset);
        const int64_t at = onset.frames.load();
        QElapsedTimer clicking;
        clicking.start();
        const int64_t clickNs
            = std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
                  .count();
        picker->activateRow(1);
        handlerMs = std::max(handlerMs, double(clicking.nsecsElapsed()) * 1e-6);
        waitUntil([&onset] { return onset.first.load() >= 0; }, 1000);
        BASS_NullSetTap(2, nullptr, nullptr);
        period = std::max(period, BASS_NullGetPeriod(2));
        if (onset.first.load() < 0) {
            ++misses;
        } else {
            const double ms = 1000.0 * double(onset.first.load() - at) / 44100.0;
            onsetMs += ms;
            worstMs = std::max(worstMs, ms);
            worstWallMs = std::max(worstWallMs, double(onset.firstAtNs.load() - clickNs) * 1e-6);
        }
        state.PauseTiming();
        waitUntil([picker] { return picker->playingRow() == -1; }, 3000);
        state.ResumeTiming();
    }
    picker->listView()->setInside(false);
    picker->hidePopup();
    picker->deleteDelegates(true);
    state.counters["onset_ms"] = onsetMs / std::max(1.0, double(state.iterations() - misses));
    state.counters["onset_max_ms"] = worstMs;
    state.counters["onset_wall_max_ms"] = worstWallMs;
    state.counters["period_frames"] = double(period);
    state.counters["bound_ms"] = 2.0 * 1000.0 * double(period) / 44100.0 + 10.0;
    state.counters["silent_clicks"] = misses;
    state.counters["click_handler_max_ms"] = handlerMs;
}
BENCHMARK(BM_PickerTestOnset)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

// Opens of each offered card (Null outputs 2-8) by the picker: a preparation opens each
// once; a second opening of the list and the play clicks open none.
void BM_PickerDeviceOpens(benchmark::State& state)
{
    Rig& r = rig();
    r.page->open_settings();
    MasterOutComboBox* picker = r.page->getMasterCombobox();
    const auto opens = [] {
        std::vector<DWORD> counts;
        for (DWORD device = 2; device <= 8; ++device)
            counts.push_back(BASS_GetDeviceOpenCount(device));
        return counts;
    };
    const auto most = [](const std::vector<DWORD>& after, const std::vector<DWORD>& before) {
        DWORD m = 0;
        for (size_t i = 0; i < after.size(); ++i)
            m = std::max(m, after[i] - before[i]);
        return double(m);
    };
    double preparing = 0;
    double reopening = 0;
    double clicking = 0;
    double fewest = 1e9;
    for (auto _ : state) {
        picker->populateBox(0);
        picker->deleteDelegates(true);
        picker->populateBox(0);
        const auto before = opens();
        picker->showPopup();
        const auto prepared = opens();
        picker->hidePopup();
        picker->showPopup();
        const auto reopened = opens();
        QRect button = picker->buttonRect(1);
        if (button.isNull())
            button = QRect(0, 0, 1, 1);
        picker->listView()->setPointer(button.center());
        picker->listView()->setInside(true);
        for (int click = 0; click < 3; ++click)
            picker->activateRow(click % 2 ? 1 : 2);
        picker->activateRow(0); // "Off": ends the test
        const auto clicked = opens();
        picker->listView()->setInside(false);
        picker->hidePopup();
        preparing = std::max(preparing, most(prepared, before));
        reopening = std::max(reopening, most(reopened, prepared));
        clicking = std::max(clicking, most(clicked, reopened));
        for (size_t i = 0; i < before.size(); ++i)
            fewest = std::min(fewest, double(prepared[i] - before[i]));
    }
    picker->deleteDelegates(true);
    state.counters["opens_per_preparation_max"] = preparing;
    state.counters["opens_per_preparation_min"] = fewest;
    state.counters["preparation_bound"] = 1;
    state.counters["opens_second_opening"] = reopening;
    state.counters["opens_clicks"] = clicking;
    state.counters["reopen_click_bound"] = 0;
}
BENCHMARK(BM_PickerDeviceOpens)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// Every device probed once: a new page over a cleared device list and cache. Last: it
// replaces the page the other benchmarks use.
void BM_OpenPageColdPerDevice(benchmark::State& state)
{
    rig();
    double seconds = 0;
    for (auto _ : state) {
        state.PauseTiming();
        dj::settings_manager::instance()->unregister_settings_panel(dj::SETTINGS_AUDIO);
        settings_audio::clearDevices();
        dj::audio::FDJManager::instance().clear();
        state.ResumeTiming();
        QElapsedTimer t;
        t.start();
        settings_audio* page = makePage();
        page->open_settings();
        seconds += double(t.nsecsElapsed()) * 1e-9;
    }
    state.counters["per_device_ms"] = 1000.0 * seconds / double(state.iterations()) / kDevices;
}
BENCHMARK(BM_OpenPageColdPerDevice)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

int main(int argc, char** argv)
{
    static QTemporaryDir home;
    qputenv("HOME", home.path().toLocal8Bit());
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Before the audio layer first enumerates.
    qputenv("QUVARA_NULL_AUDIO", "outputs:8,inputs:8,channels:16,inputchannels:16,silent");
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // The store deletes the page, whose picker leaves its cards before the engine goes;
    // both go before the application object.
    dj::settings_manager::release();
    BassControl::release();
    return 0;
}
