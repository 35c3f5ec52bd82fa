/*
 * Reads one controller on its own thread and turns what it delivers into actions. After a short
 * delay the thread enters a MIDI or a HID loop; both release idle jog wheels, read, hand the data
 * to the matching and then run the held controls. A MIDI read is limited to the room the action
 * flow grants, so a busy engine leaves events waiting in the port. Settings changes are handled on
 * the thread that emits them, alongside a running loop. The stop flag ends either loop, and stop()
 * then joins the thread.
 */
#include "midi/MidiInputThread.h"

#include "core/ControllerActionFlow.h"
#include "core/GetSeconds.h"
#include "core/global_settings.h"
#include "core/sched.h"
#include "midi/MidiController.h"
#include "platform/hid/HidBackend.h"
#include "platform/midi/MidiBackend.h"

#include <QLoggingCategory>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstring>
#include <limits>
#include <thread>

namespace dj::midi {

namespace layer = quvara::platform::midi;

namespace {

Q_LOGGING_CATEGORY(lcMidiInput, "quvara.midi", QtWarningMsg)

constexpr int kInputBufferEvents = 1024;
constexpr int32_t kInputFilter = layer::kFilterActive | layer::kFilterClock | layer::kFilterSysEx;
constexpr int kHidReportBytes = 2048;
constexpr auto kCycle = std::chrono::milliseconds(5);
constexpr auto kHeldBackCycle = std::chrono::milliseconds(1);
constexpr auto kOpenDelay = std::chrono::milliseconds(200);
constexpr int64_t kWheelReleaseMs = 50;

} // namespace

MidiInputThread::MidiInputThread(const dj::console_id& id)
    : m_id(id)
{
    // The maximum marks a wheel with no release due. The zeros of the initialiser would count as
    // long overdue in releaseWheels().
    for (auto& time : m_wheelTimes)
        time.store(std::numeric_limits<int64_t>::max());
    readSettings();
    midi_settings_changed(SETTINGS_MIDI);
    // The direct connection runs the slot at once on the emitting thread, without waiting for an
    // event loop. Connecting last keeps a change from arriving before the first load.
    connect(&dj::global_settings, &dj::app_settings::settings_changed, this, &MidiInputThread::midi_settings_changed,
            Qt::DirectConnection);
}

MidiInputThread::~MidiInputThread()
{
    // A QThread must not be destroyed while it runs, so the join comes before the members go.
    stop();
}

void MidiInputThread::stop()
{
    // The flag has to be set first: wait() has no time limit here, and the loops end only when
    // they see it.
    m_stop.store(true);
    wait();
}

void MidiInputThread::SetUseShadow(bool shadow)
{
    const QMutexLocker lock(&m_shadowMutex);
    m_shadow = shadow;
}

bool MidiInputThread::useShadow() const
{
    const QMutexLocker lock(&m_shadowMutex);
    return m_shadow;
}

void MidiInputThread::midi_settings_changed(dj::SettingsCategory_enum category)
{
    switch (category) {
    case SETTINGS_MIDI:
        loadActions();
        break;
    case SETTINGS_GENERAL:
    case SETTINGS_DECK:
    case SETTINGS_CONTROL_TO_STEMS_CHANGED:
    case SETTINGS_SLIP_COOLDOWN_CHANGED:
        readSettings();
        break;
    default:
        break;
    }
}

void MidiInputThread::releaseWheels()
{
    if (!m_wheelPending.load())
        return;
    const int64_t now = int64_t(dj::GetSeconds() * 1000.0);
    for (int j = 0; j < 4; ++j) {
        const int64_t stamped = m_wheelTimes[std::size_t(j)].load();
        // Exactly 50 ms still waits: a wheel stamped at 1000 is released from 1051 on.
        if (stamped == std::numeric_limits<int64_t>::max() || now - stamped <= kWheelReleaseMs)
            continue;
        // Cleared before the lookups, so a stamp is also dropped when no controller matches and
        // gives at most one stop. Slots 2 and 3 end here without an action.
        m_wheelTimes[std::size_t(j)].store(std::numeric_limits<int64_t>::max());
        if (j > 1)
            continue;
        // The decks of the first configured controller with a wheel stop.
        const QList<dj::console_id> configured = dj::global_settings.controllers.get();
        const auto wheel = std::find_if(configured.cbegin(), configured.cend(), [](const auto& c) { return c.wheelStop; });
        if (wheel == configured.cend())
            continue;
        QList<QPair<dj::console_id, ConsoleMapping>> headers = dj::global_settings.controllerLists.get().mappingHeaders;
        const dj::console_id& deckIds = dj::valueForConsole(headers, *wheel).id;
        // A deck of 0 falls back to 1 for slot 0 and to 2 for slot 1; a firstDeck of 3 gives
        // channel 3.
        const int channel = j == 0 ? (deckIds.firstDeck == 0 ? 1 : deckIds.firstDeck)
                                   : (deckIds.secondDeck == 0 ? 2 : deckIds.secondDeck);
        emit send_midi_action(dj::UIActionEnum::stop_wheel, channel, dj::control_value());
    }
}

int32_t MidiInputThread::noteOffAsNoteOn(int32_t message)
{
    if ((message & 0xF0) != 0x80)
        return message;
    // The mask clears the velocity byte and bits 4 to 6 of the status, then 0x10 makes it 0x9n:
    // 0x403C81 becomes 0x003C91.
    return int32_t((uint32_t(message) & 0xFF00FF8Fu) | 0x10u);
}

int MidiInputThread::deviceChannelFromReply(const QString& reply)
{
    if (reply.size() < 6)
        return 0;
    bool ok = false;
    const int channel = reply.mid(4, 2).toInt(&ok, 16);
    // toInt() also accepts a sign or a leading space, so both characters are checked as well. A
    // reply starting with F07E03 gives 3.
    return ok && reply[4].isLetterOrNumber() && reply[5].isLetterOrNumber() ? channel : 0;
}

int MidiInputThread::decodeHidField(const uint8_t* report, int length, int reportId, int bitOffset, int bitLength)
{
    if (!report || length <= 0 || reportId != report[0])
        return -1;
    if (bitOffset < 0 || bitOffset > 8192 || bitLength < 1 || bitLength > 64)
        return -1;
    const int bytes = bitLength / 8 + (bitLength % 8 ? 1 : 0);
    // Offsets count from the id byte, so the first bit after the id is bit 8.
    const int first = bitOffset / 8;
    // Only the bytes the field spans need to be in the report.
    if (first + bytes > length)
        return -1;
    uint64_t raw = 0;
    for (int k = 0; k < bytes; ++k)
        raw |= uint64_t(report[first + k]) << (8 * k);
    // Offset 12 with 2 bits reads byte 1 and keeps 4 + 2 = 6 bits, mask 0x3F. The value is not
    // shifted down.
    if (bitLength <= 7) {
        const int keep = bitOffset % 8 + bitLength;
        raw &= keep >= 8 ? 0xFFu : (uint64_t(1) << keep) - 1;
    }
    return int(uint32_t(raw));
}

void MidiInputThread::run()
{
    quvara::sched::setThreadRole(quvara::sched::ROLE_USER_INITIATED);
    // The 200 ms pass in steps of 5 ms, so a stop during the delay is seen after one step at most.
    for (auto waited = std::chrono::milliseconds(0); waited < kOpenDelay && !m_stop.load(); waited += kCycle)
        std::this_thread::sleep_for(kCycle);
    if (m_stop.load())
        return;
    if (m_id.hid)
        runHid();
    else
        runMidi();
}

void MidiInputThread::runMidi()
{
    const int index = MidiController::portIndexForHandle(MidiController::getInstance()->getDeviceInput(m_id), true);
    layer::Stream* stream = nullptr;
    const int opened = index < 0 ? int(layer::kInvalidDeviceId) : layer::openInput(&stream, index, kInputBufferEvents);
    if (opened != layer::kNoError || !stream) {
        const std::string hostError = opened == layer::kHostError ? layer::hostErrorText() : std::string();
        qCDebug(lcMidiInput, "input of %s not opened (%d) %s", qPrintable(m_id.portNames.value(0)), opened,
                hostError.c_str());
        m_stop.store(true);
        exit(1);
        return;
    }
    layer::setFilter(stream, kInputFilter);
    emit midi_input_running();

    m_run.deviceChannel = deviceChannelFromReply(m_id.identityReply);
    std::array<layer::Event, kEventBuffer> events {};
    std::array<int32_t, kEventBuffer> messages {};
    // Events kept from the last cycle sit at the front of the buffer, and the next read appends
    // behind them.
    int carry = 0;
    dj::ControllerActionFlow& flow = dj::controllerActionFlow();
    auto heldAt = std::chrono::steady_clock::now();
    auto nextCycle = heldAt;
    while (!m_stop.load()) {
        releaseWheels();
        int count = carry;
        // Read only what the engine has room for; the rest waits in the port's buffer.
        const int room = flow.reserve(kEventBuffer - carry);
        // Less room than asked for means the engine is behind. If 50 of 200 are granted and 50
        // events arrive, more may be waiting and the loop stays held back; with 49 the port was
        // emptied.
        bool heldBack = room < kEventBuffer - carry;
        if (room > 0 && layer::poll(stream) == layer::kGotData) {
            const int read = layer::read(stream, events.data() + carry, room);
            heldBack = heldBack && read == room;
            // An overflow or a read error processes nothing and drops the carried event: read
            // again it would resend its value at every failing cycle.
            count = read < 0 ? 0 : carry + read;
            // Learning gets newly read events before noteOffAsNoteOn() rewrites them, so a
            // note-off is still recognisable there.
            if (count > 0 && dj::global_settings.isLearnMode(LEARN_MODE_MIDI)) {
                for (int i = 0; i < count; ++i)
                    emit dj::global_settings.midi_control_learned(m_id, events[size_t(i)].message,
                                                                   events[size_t(i)].timestamp);
            }
            carry = 0;
            for (int i = 0; i < count; ++i) {
                layer::Event& event = events[size_t(i)];
                event.message = noteOffAsNoteOn(event.message);
                // The monitor gets at most the last 10 events of a cycle: of 60 events, those at
                // 50 to 59.
                if (count <= kMonitorTail || i >= count - kMonitorTail)
                    emit send_midi_input(m_id, event.message, event.timestamp);
                messages[size_t(i)] = event.message;
            }
            carry = processMidiEvents(messages.data(), count);
            // The matching leaves the kept message in messages[0]. It moves to the front of the
            // buffer with the time of the cycle's last event.
            if (carry)
                events[0] = layer::Event {messages[0], events[size_t(count - 1)].timestamp};
        } else {
            heldBack = heldBack && room == 0;
        }
        // The whole reservation goes back, even if the read returned less or nothing, and only
        // after the matching has run.
        flow.release(room);
        // Held back, the thread looks again soon so that it catches up once the engine has;
        // the held controls keep their 5 ms cycle.
        const auto now = std::chrono::steady_clock::now();
        if (!heldBack || now - heldAt >= kCycle) {
            processHeldControls();
            heldAt = now;
        }
        if (heldBack) {
            std::this_thread::sleep_for(kHeldBackCycle);
            continue;
        }
        // Cycles start 5 ms apart, whatever the work and the wake-up took (a late one is
        // followed at once, never by a burst of them).
        nextCycle = std::max(nextCycle + kCycle, now);
        std::this_thread::sleep_until(nextCycle);
    }
    layer::close(stream);
}

void MidiInputThread::runHid()
{
    MidiController* runtime = MidiController::getInstance();
    // The handle is obtained from the controller runtime and is given back through
    // closeHIDDevice(), not closed directly.
    quvara::platform::hid::Device* handle = runtime->getHIDHandleForDevice(m_id);
    if (!handle) {
        m_stop.store(true);
        exit(1);
        return;
    }
    emit midi_input_running();
    std::array<uint8_t, kHidReportBytes> report {};
    // The read's time-out paces the cycle.
    while (!m_stop.load()) {
        releaseWheels();
        const int read = quvara::platform::hid::readTimeout(handle, report.data(), int(report.size()),
                                                            int(kCycle.count()));
        if (read > 0)
            processHidReport(report.data(), read);
        // Runs after a time-out too, so a hold continues while the controller sends no reports.
        processHeldControls();
    }
    runtime->closeHIDDevice(m_id);
}

} // namespace dj::midi
