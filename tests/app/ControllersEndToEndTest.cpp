// A MIDI controller as a person meets it: found at start-up through its mapping file,
// its buttons and faders reaching the real engine, its lights
// following the engine, and unplugged and plugged back while the program runs. Wired by the program's own functions.
// The MidiSeq suites play the same on the real MIDI backend with a sequencer client of the
// test's own, where the sequencer device exists.
#include "../midi/MidiTestSupport.h"
#include "../platform/midi/SequencerClient.h"
#include "DeckOneFixture.h"
#include "../browser/engine/GeneratedLibrary.h"

#include "app/ControllerWiring.h"
#include "audio/effects/DeckFilterKnob.h"
#include "core/global_settings.h"
#include "midi/ControllerSettings.h"
#include "midi/MidiController.h"
#include "midi/MidiDeviceFile.h"
#include "platform/midi/MidiBackend.h"
#include "platform/midi/ReferenceMidiBackend.h"
#include "support/Gallery.h"
#include "browser/TrackListView.h"
#include "browser/browser_view.h"
#include "view/skin/button_view.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QTest>
#include <QTimer>

#include <atomic>
#include <cstdio>
#include <mutex>
#include <thread>
#include <vector>

using namespace dj;

namespace {

namespace layer = quvara::platform::midi;
using Ref = layer::ReferenceMidiBackend;
using dj::midi::MidiController;

constexpr int32_t kPlayNote = 0x7F0B90; // the factory template's "Play 1", and its LED
constexpr int32_t kCrossfaderRight = 0x7F08B2;
constexpr int32_t kBrowseDown = 0x010AB2; // "Browse", one step clockwise
constexpr int32_t kLoad2 = 0x7F0292; // "Load 2"

constexpr const char* kPadName = "Quvara Test Pad";

// The controller the test plays and watches.
class Pad
{
public:
    virtual ~Pad() = default;
    virtual void press(int32_t message) = 0;
    // Short messages written to the pad since the last clear.
    virtual std::vector<int32_t> writes() = 0;
    virtual void clearWrites() = 0;
    virtual void unplug() = 0;
    virtual void plug() = 0;
};

// A two-way port of the reference backend.
class ReferencePad final : public Pad
{
public:
    explicit ReferencePad(std::shared_ptr<Ref> ref)
        : m_ref(std::move(ref))
    {
        m_ref->setPorts({m_port});
    }
    void press(int32_t message) override { m_ref->injectMessage(m_port.handle(), message); }
    std::vector<int32_t> writes() override
    {
        std::vector<int32_t> shorts;
        for (const auto& w : m_ref->writes())
            if (!w.sysex)
                shorts.push_back(w.message);
        return shorts;
    }
    void clearWrites() override { m_ref->clearWrites(); }
    void unplug() override { m_ref->setPorts({}); }
    void plug() override { m_ref->setPorts({m_port}); }

private:
    std::shared_ptr<Ref> m_ref;
    const Ref::Port m_port {kPadName, 20, 0};
};

// A duplex port of a sequencer client of the test's own, on the real backend. Its thread
// answers identity requests, as a controller does (an unanswered one costs the enumeration
// 20 s), and keeps what the program writes.
class SequencerPad final : public Pad
{
public:
    ~SequencerPad() override
    {
        m_running.store(false);
        if (m_reader.joinable())
            m_reader.join();
    }
    bool open()
    {
        if (!m_client.open("Quvara Test Controller", kPadName))
            return false;
        m_reader = std::thread([this] { read(); });
        return true;
    }
    void press(int32_t message) override
    {
        const std::lock_guard lock(m_mutex);
        m_client.sendShort(message);
    }
    std::vector<int32_t> writes() override
    {
        const std::lock_guard lock(m_mutex);
        return m_writes;
    }
    void clearWrites() override
    {
        const std::lock_guard lock(m_mutex);
        m_writes.clear();
    }
    void unplug() override
    {
        const std::lock_guard lock(m_mutex);
        m_client.unplug();
    }
    void plug() override
    {
        const std::lock_guard lock(m_mutex);
        m_client.plug();
    }

private:
    void read()
    {
        static const std::vector<uint8_t> request = {0xF0, 0x7E, 0x7F, 0x06, 0x01, 0xF7};
        // Our own maker id (non-commercial), family 1, member 2, version 1.
        static std::vector<uint8_t> reply
            = {0xF0, 0x7E, 0x00, 0x06, 0x02, 0x7D, 0x01, 0x00, 0x02, 0x00, 0x00, 0x00, 0x00, 0x01, 0xF7};
        while (m_running.load()) {
            {
                const std::lock_guard lock(m_mutex);
                snd_seq_event_t* event = nullptr;
                while (snd_seq_event_input(m_client.seq(), &event) >= 0 && event) {
                    if (event->type == SND_SEQ_EVENT_SYSEX) {
                        const auto* bytes = static_cast<const uint8_t*>(event->data.ext.ptr);
                        if (std::vector<uint8_t>(bytes, bytes + event->data.ext.len) == request) {
                            snd_seq_event_t answer;
                            snd_seq_ev_clear(&answer);
                            snd_seq_ev_set_sysex(&answer, reply.size(), reply.data());
                            m_client.send(answer);
                        }
                    } else if (const int32_t message = m_client.packed(event); message >= 0) {
                        m_writes.push_back(message);
                    }
                    event = nullptr;
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }

    quvara::test::SequencerClient m_client;
    std::mutex m_mutex;
    std::vector<int32_t> m_writes;
    std::atomic<bool> m_running {true};
    std::thread m_reader;
};

class ControllersEndToEnd : public quvara::test::DeckOneFixture
{
protected:
    // On a real sequencer every enumeration also asks the system's own two-way ports (a
    // "Midi Through" port never answers): seconds, not milliseconds.
    explicit ControllersEndToEnd(bool sequencer = false)
        : m_sequencer(sequencer)
        , m_connectMs(sequencer ? 60000 : 20000)
    {
    }
    void SetUp() override
    {
        if (m_sequencer) {
            QUVARA_REQUIRE_SEQUENCER();
            auto seqPad = std::make_unique<SequencerPad>();
            ASSERT_TRUE(seqPad->open());
            layer::installBackend(layer::makeRealBackend());
            pad = std::move(seqPad);
        } else {
            layer::installBackend(ref);
            // Identity requests to a port that never answers take no real time.
            ref->setVirtualClock(true);
            pad = std::make_unique<ReferencePad>(ref);
        }
        writeMapping();
        DeckOneFixture::SetUp();
        window->resize(1280, 800);
        settings.reset(main::createControllerSettings());
        main::wireControllerActionsToWindow(window.get(), nullptr);
        main::wireControllersToEngine(engine.get());
        connect();
    }
    void TearDown() override
    {
        if (!pad)
            return;
        MidiController::release();
        settings.reset();
        global_settings.controllers.set({});
        global_settings.controllerLists.set({});
        global_settings.activeDevices.set({});
        DeckOneFixture::TearDown();
        layer::installBackend(nullptr);
        pad.reset();
    }
    // The factory template with its root name set to the pad's port, in the user folder.
    static void writeMapping()
    {
        ASSERT_TRUE(quvara::midi::test::writeUserMapping(QStringLiteral(QUVARA_MIDI_FACTORY_ROOT "/midi/Generic MIDI.djm"),
            QStringLiteral("Quvara Test Pad"), QStringLiteral("Quvara Test Pad.djm")));
    }
    static bool connected()
    {
        return MidiController::getInstance()->outputCount() == 1 && MidiController::getInstance()->inputCount() == 1;
    }
    void connect() { ASSERT_TRUE(runUntil([] { return connected(); }, m_connectMs)) << "the pad connects at start-up"; }
    bool wrote(int32_t message)
    {
        const std::vector<int32_t> writes = pad->writes();
        return std::find(writes.cbegin(), writes.cend(), message) != writes.cend();
    }
    dj::view::button_view* midiIndicator()
    {
        return dynamic_cast<dj::view::button_view*>(window->findChild<QWidget*>(QStringLiteral("pushButton_18")));
    }
    void playsTheDeckMovesTheMixerAndSurvivesAReplug();
    void browsesAndLoadsDeckTwo();

    const bool m_sequencer;
    const int m_connectMs;
    std::shared_ptr<Ref> ref = std::make_shared<Ref>();
    std::unique_ptr<Pad> pad;
    std::unique_ptr<dj::midi::ControllerSettings> settings;
};

void ControllersEndToEnd::playsTheDeckMovesTheMixerAndSurvivesAReplug()
{
    // Connected at start: the start-up announces it once, as its connection would be.
    QStringList announced;
    main::announceConnectedController(settings.get(), [&](const QString& name, const QString&, console_id* id) {
        announced << name;
        EXPECT_TRUE(id && id->known);
    });
    EXPECT_EQ(announced, QStringList({QStringLiteral("Quvara Test Pad")}));

    ASSERT_TRUE(loadDeck1());
    dj::view::button_view* indicator = midiIndicator();
    ASSERT_NE(indicator, nullptr);

    // Play: the engine reports deck 1 playing, the pad's play LED lights, and so does the
    // title bar's MIDI indicator.
    // Shared with the handlers below, which may still run while the window goes.
    struct Seen
    {
        QElapsedTimer clock;
        qint64 playReportedMs = -1;
        int activityReports = 0;
        bool indicatorLit = false;
    };
    auto seen = std::make_shared<Seen>();
    QPointer<dj::view::button_view> watched(indicator);
    QObject::connect(engine.get(), &audio::BassControl::send_audio_property_changed_fps_rate, window.get(),
        [seen, watched](AUDIOEnum property, int deck, const QVariant& value) {
            if (property == AUDIO_PLAY_STATE && deck == 1 && value.toInt() == 0 && seen->playReportedMs < 0)
                seen->playReportedMs = seen->clock.elapsed();
            if (property == AUDIO_PROPERTY_82 && watched) {
                ++seen->activityReports;
                // The window lights the indicator for 100 ms as it takes the same report.
                QTimer::singleShot(0, watched, [seen, watched] { seen->indicatorLit |= watched && watched->isLit(); });
            }
        });
    pad->clearWrites();
    QElapsedTimer& clock = seen->clock;
    clock.start();
    pad->press(kPlayNote);
    ASSERT_TRUE(runUntil([&] {
        seen->indicatorLit = seen->indicatorLit || indicator->isLit();
        return seen->playReportedMs >= 0 && wrote(kPlayNote) && seen->indicatorLit;
    }, 10000)) << "reported " << seen->playReportedMs << " ms, LED " << wrote(kPlayNote) << ", indicator "
               << seen->indicatorLit << " after " << seen->activityReports << " activity reports";
    const qint64 ledMs = clock.elapsed();
    std::printf("play note to AUDIO_PLAY_STATE 0: %lld ms (bound 50 ms unloaded); to the play LED: <= %lld ms "
                "(bound 100 ms)\n",
        static_cast<long long>(seen->playReportedMs), static_cast<long long>(ledMs));
    EXPECT_TRUE(playing(1));
    quvara::test::saveToGallery(window->grab().toImage(), QStringLiteral("controllers-main-window"));

    // The crossfader control all the way moves the engine's crossfader to the right.
    pad->press(kCrossfaderRight);
    float crossfader = 0;
    EXPECT_TRUE(runUntil([&] {
        engine->invokeAndWait([&] { crossfader = engine->getCrossfader(); });
        return crossfader == 100.0f;
    }, 10000)) << crossfader;

    // The filter effect's name, as the engine tells it, reaches what the output devices take.
    auto filterName = std::make_shared<QString>();
    QObject::connect(MidiController::getInstance(), &MidiController::send_audio_property_changed, window.get(),
        [filterName](AUDIOEnum property, int channel, const QVariant& value) {
            if (property == AUDIO_PROPERTY_176 && channel == 0)
                *filterName = value.toString();
        });
    control_value toggle = control_value::set(1);
    toggle.pressed = true;
    engine->invokeAndWait([&] { engine->received_ui_action(UIActionEnum::toggle_filter_fx, 2, toggle); });
    QString expectedName;
    engine->invokeAndWait([&] { expectedName = engine->stream(2)->filterKnob().currentEffectName(); });
    EXPECT_TRUE(runUntil([&] { return !filterName->isEmpty(); }, 10000));
    EXPECT_EQ(*filterName, expectedName);

    // Unplugged: disconnected at the next poll and re-enumeration, and nothing more is sent.
    clock.restart();
    pad->unplug();
    ASSERT_TRUE(runUntil([] { return MidiController::getInstance()->outputCount() == 0; }, 20000));
    const qint64 goneMs = clock.elapsed();
    std::printf("unplugged to disconnected: %lld ms (bound 2500 ms)\n", static_cast<long long>(goneMs));
    pad->clearWrites();
    runUntil([] { return false; }, 600);
    EXPECT_TRUE(pad->writes().empty()) << "nothing goes to a controller that has gone";

    // Plugged back: connected again, and the play LED shows the deck still playing.
    pad->plug();
    ASSERT_TRUE(runUntil([] { return connected(); }, m_connectMs));
    EXPECT_TRUE(runUntil([&] { return wrote(kPlayNote); }, 10000)) << "the play LED lights again";
}

TEST_F(ControllersEndToEnd, PadPlaysTheDeckMovesTheMixerAndSurvivesAReplug)
{
    playsTheDeckMovesTheMixerAndSurvivesAReplug();
}

class MidiSeqControllersEndToEnd : public ControllersEndToEnd
{
protected:
    MidiSeqControllersEndToEnd()
        : ControllersEndToEnd(true)
    {
    }
};

TEST_F(MidiSeqControllersEndToEnd, PadPlaysTheDeckMovesTheMixerAndSurvivesAReplug)
{
    playsTheDeckMovesTheMixerAndSurvivesAReplug();
}

// The same pad over a library of two generated tracks.
class ControllersBrowserEndToEnd : public ControllersEndToEnd
{
protected:
    explicit ControllersBrowserEndToEnd(bool sequencer = false)
        : ControllersEndToEnd(sequencer)
    {
    }
    void SetUp() override
    {
        if (m_sequencer)
            QUVARA_REQUIRE_SEQUENCER();
        quvara::test::storeGeneratedLibrary({QStringLiteral("First Light"), QStringLiteral("Second Wind")});
        m_stored = true;
        if (!HasFatalFailure())
            ControllersEndToEnd::SetUp();
    }
    void TearDown() override
    {
        ControllersEndToEnd::TearDown();
        if (m_stored)
            quvara::test::closeGeneratedLibrary();
    }

private:
    bool m_stored = false;
};

void ControllersEndToEnd::browsesAndLoadsDeckTwo()
{
    window->show();
    view::browser_view* panel = window->browser();
    ASSERT_TRUE(panel);
    view::TrackListView* table = panel->table();
    ASSERT_TRUE(runUntil([&] { return table->model()->rowCount() == 2; }));
    const auto selectedPath = [&] {
        const QModelIndexList selected = table->GetSelectedIndexes();
        return selected.isEmpty() ? QString() : selected.first().data(dbase::kPathRole).toString();
    };

    // The first track clicked (the list takes the browsing), then one step of the knob moves
    // the selection to the second.
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {},
        table->visualRect(table->model()->index(0, dbase::ColTitle)).center());
    const QString first = table->model()->index(0, 0).data(dbase::kPathRole).toString();
    const QString second = table->model()->index(1, 0).data(dbase::kPathRole).toString();
    ASSERT_TRUE(runUntil([&] { return selectedPath() == first; }));
    pad->press(kBrowseDown);
    ASSERT_TRUE(runUntil([&] { return selectedPath() != first; }, 3000));
    EXPECT_EQ(selectedPath(), second) << "one step moves one row";

    QString deck2Path;
    QObject::connect(engine.get(), &audio::BassControl::send_audio_property_changed_fps_rate, panel,
        [&](AUDIOEnum property, int deck, const QVariant& value) {
            if (property == AUDIO_PROPERTY_8 && deck == 2)
                deck2Path = value.toString();
        });
    QElapsedTimer clock;
    clock.start();
    pad->press(kLoad2);
    EXPECT_TRUE(runUntil([&] { return deck2Path == second; }, 10000)) << deck2Path.toStdString();
    std::printf("load button to deck 2 reporting the selected track: %lld ms (bound 2000 ms)\n",
        static_cast<long long>(clock.elapsed()));
}

TEST_F(ControllersBrowserEndToEnd, TheBrowseKnobMovesTheSelectionAndLoadPutsItOnDeckTwo)
{
    browsesAndLoadsDeckTwo();
}

class MidiSeqControllersBrowserEndToEnd : public ControllersBrowserEndToEnd
{
protected:
    MidiSeqControllersBrowserEndToEnd()
        : ControllersBrowserEndToEnd(true)
    {
    }
};

TEST_F(MidiSeqControllersBrowserEndToEnd, TheBrowseKnobMovesTheSelectionAndLoadPutsItOnDeckTwo)
{
    browsesAndLoadsDeckTwo();
}

} // namespace
