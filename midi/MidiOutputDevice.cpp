/*
 * Sends feedback to one controller over a MIDI port or a HID handle. The constructor opens the
 * output, then loads the settings and the mapped actions, which are sorted into special lists and
 * a general one. For MIDI, a value or colour is resolved to a message, compared with the last byte
 * sent under the same status and first data byte, and normally written only on a change. For HID,
 * it sets a bit in a kept report that is written whole. MIDI teardown sends zeros and exit
 * messages while the port is still open, then closes it.
 */
#include "midi/MidiOutputDevice.h"

#include "core/GetSeconds.h"
#include "core/UsageEvents.h"
#include "core/global_settings.h"
#include "midi/MidiController.h"
#include "midi/MidiInputThread.h"
#include "midi/MidiUtils.h"
#include "platform/hid/HidBackend.h"

#include <QTimer>

#include <algorithm>
#include <limits>

namespace dj::midi {

namespace layer = quvara::platform::midi;

namespace {

constexpr int kOutputBufferEvents = 1024;
// Start and exit messages go only to controllers that answered the identity request.
constexpr int kMinReplyForMessages = 22;
constexpr int kMaxHidReportBytes = 2048;

} // namespace

MidiOutputDevice::MidiOutputDevice(const dj::console_id& id, int64_t outputEndpoint, const QStringList& onStartMessages,
                                   const QStringList& onExitMessages, const dj::ConsoleColorTable& colors, bool master,
                                   QObject* parent)
    : QObject(parent)
    , m_id(id)
    , m_outputEndpoint(outputEndpoint)
    , m_onStartMessages(onStartMessages)
    , m_onExitMessages(onExitMessages)
    , m_master(master)
    , m_colors(colors)
    , m_clock(dj::GetSeconds)
{
    // 0xFF lies above the 0 to 127 of a MIDI data byte, so the first such value for a key counts
    // as changed and is sent.
    m_sentValues.fill(0xFF);
    // NaN compares unequal to everything, itself included, so no position can match an entry that
    // was never set.
    m_mainCuePositions.fill(std::numeric_limits<double>::quiet_NaN());
    MidiController* runtime = MidiController::getInstance();
    if (m_id.hid) {
        m_hidHandle = runtime->getHIDHandleForDevice(m_id);
        m_opened = m_hidHandle != nullptr;
    } else {
        const int index = MidiController::portIndexForHandle(runtime->getDeviceOutput(m_id), false);
        if (index >= 0 && layer::openOutput(&m_stream, index, kOutputBufferEvents, 0) == layer::kNoError && m_stream) {
            m_opened = true;
            m_deviceChannel = MidiInputThread::deviceChannelFromReply(m_id.identityReply);
            if (m_id.identityReply.size() >= kMinReplyForMessages)
                sendTextMessages(m_onStartMessages);
        }
    }
    if (!m_id.serialNumber.isEmpty())
        emit sendMidiSerial(serialForReport(m_id.serialNumber));
    readSettings(SETTINGS_GENERAL);
    readSettings(SETTINGS_DECK);
    // Has to follow the opening and the device channel: loading the actions also sends zeros,
    // which go through resolve() and the port.
    reloadActions();
    for (int channel = 0; channel <= 4; ++channel)
        flushInUseDeckLeds(channel);
    connect(&dj::global_settings, &dj::app_settings::settings_changed, this, &MidiOutputDevice::midi_settings_changed);
}

float MIDIValueFromUIValue(double ui)
{
    // 16383 gives 0.5, while -5 gives 0 and 40000 gives 1, so values outside the range are held at
    // its ends.
    return float(std::clamp(ui / 32766.0, 0.0, 1.0));
}

bool setHIDValue(uint8_t* report, int length, int bitOffset, int bitLength, int value)
{
    // Only single bits can be set: a wider field returns false and leaves the report unchanged.
    if (!report || bitLength != 1 || bitOffset < 0 || bitOffset / 8 >= length)
        return false;
    uint8_t& byte = report[bitOffset / 8];
    // Bit 19 is byte 2 with mask 0x08. The other bits keep their state, because controls with the
    // same report id share the buffer.
    const auto bit = uint8_t(1u << (bitOffset % 8));
    byte = value != 0 ? uint8_t(byte | bit) : uint8_t(byte & ~bit);
    return true;
}

void MidiOutputDevice::midi_settings_changed(dj::SettingsCategory_enum category)
{
    // readSettings() ignores categories it has no use for, so every other change can be passed on.
    if (category == SETTINGS_MIDI)
        reloadActions();
    else
        readSettings(category);
}

void MidiOutputDevice::readSettings(dj::SettingsCategory_enum category)
{
    // The records are copied whole under their lock: once per change, never per message.
    if (category == SETTINGS_GENERAL || category == SETTINGS_CONTROL_TO_STEMS_CHANGED) {
        m_controlToStems = dj::global_settings.general.get().useControlToStems;
    } else if (category == SETTINGS_DECK) {
        const auto deck = dj::global_settings.deck.get();
        m_startTime = deck.breakStartTime;
        m_stopTime = deck.breakStopTime;
    }
}

void MidiOutputDevice::reloadActions()
{
    using UA = dj::UIActionEnum;
    // This is a copy, so the sends below can update lastOutputValue without touching the shared
    // settings.
    dj::ControllerLists lists = dj::global_settings.controllerLists.get();
    auto& mapped = lists.mappedActions;
    auto mappedFor = [&](const dj::console_id& id) {
        const bool known = std::any_of(mapped.cbegin(), mapped.cend(), [&](const auto& e) { return e.first == id; });
        return known ? dj::valueForConsole(mapped, id) : QList<dj::ConsoleAction> {};
    };
    QList<dj::ConsoleAction> all = mappedFor(m_id);
    // A master device also serves the actions mapped to the console named Master, placed after its
    // own.
    if (m_master) {
        dj::console_id masterId;
        masterId.portNames = QStringList {QStringLiteral("Master")};
        all += mappedFor(masterId);
    }
    for (auto& list : m_special)
        list.clear();
    if (!m_id.portNames.isEmpty())
        dj::trackUsageEvent(dj::TrackingEvents::midi_opened, 0, 0, m_id.portNames.first(), QString());

    QHash<int, int> reportLengths;
    m_actions.clear();
    for (dj::ConsoleAction& action : all) {
        SpecialList list = SpecialListCount;
        switch (action.action) {
        case UA::play:
        case UA::play_pause:
            // Play actions end up in two lists: the variable list stays at SpecialListCount, so
            // those with outputs are added to m_actions as well. The other special actions leave
            // the loop after their own list.
            m_special[PlayList].append(action);
            break;
        case UA::cue_stop: list = CueStopList; break;
        case UA::level:
        case UA::level_left:
        case UA::level_right: list = LevelList; break;
        case UA::sample_play:
        case UA::sample_play_now: list = SampleList; break;
        case UA::track_beat: list = BeatList; break;
        case UA::track_speed: list = SpeedList; break;
        case UA::track_phase: list = PhaseList; break;
        case UA::led_jog: list = JogLedList; break;
        case UA::led_pos: list = PositionLedList; break;
        case UA::loop_slice:
        case UA::slice_position: list = SliceList; break;
        default: break;
        }
        if (list != SpecialListCount) {
            m_special[list].append(action);
            continue;
        }
        if (action.control.outputs.isEmpty())
            continue;
        // Enabled outputs are set to 0 on loading. On a reload the cache drops the MIDI messages
        // whose value was already sent. Play and play_pause are not reset here.
        if (action.outputEnabled && action.action != UA::play && action.action != UA::play_pause)
            setMidiOutWithValue(0.0f, action, dj::CONSOLE_MESSAGE_TOGGLE);
        if (m_id.hid)
            for (const dj::OutputConsoleMessage& output : std::as_const(action.control.outputs)) {
                const int length = output.hidMessage.getReportLength();
                // Outputs with the same report id share one buffer of the longest length: 8 and 12
                // bytes for id 3 give 12.
                int& longest = reportLengths[output.hidMessage.getReportID()];
                longest = std::max(longest, length);
            }
        m_actions.append(action);
    }
    if (m_id.hid) {
        m_hidReports.clear();
        for (auto it = reportLengths.cbegin(); it != reportLengths.cend(); ++it) {
            if (it.value() <= 0 || it.value() > kMaxHidReportBytes)
                continue;
            QByteArray report(it.value(), '\0');
            // Byte 0 carries the report id and is written along with the data. The zero lengths
            // skipped above would have no room for it.
            report[0] = char(it.key());
            m_hidReports.insert(it.key(), report);
        }
    }
}

bool MidiOutputDevice::resolve(const dj::OutputConsoleMessage& output, int32_t& base) const
{
    const dj::MidiMessageParser& pattern = output.message;
    if (!pattern.isValid())
        return false;
    int channel = -1;
    // The offset is relative to the device channel: channel 2 and offset 1 give 3, so a 0x90
    // pattern becomes 0x93. Otherwise the pattern's fixed channel applies.
    if (m_deviceChannel >= 0 && pattern.channelOffset >= 0)
        channel = m_deviceChannel + pattern.channelOffset;
    else
        channel = pattern.channel;
    base = pattern.message;
    // A channel outside 0 to 15 does not fit the low four bits of the status, so the pattern's own
    // bits stay: 14 + 3 = 17 changes nothing.
    if (channel >= 0 && channel <= 15)
        base = (base & ~0x0F) | channel;
    return true;
}

void MidiOutputDevice::setMidiOutWithValue(float x, dj::ConsoleAction& action, dj::ConsoleMessageType_enum type)
{
    // Held for the whole call, so that comparing with m_sentValues, storing and writing cannot mix
    // with another thread's send.
    const QMutexLocker lock(&m_sendMutex);
    const QList<dj::OutputConsoleMessage> outputs = action.control.outputs;
    if (outputs.isEmpty() || !action.outputEnabled)
        return;
    // Remembered even if no output is selected below.
    action.lastOutputValue = x;
    for (const dj::OutputConsoleMessage& output : outputs) {
        // SET outputs also answer a toggle, but only to a non-zero value; a toggle to 0 reaches
        // the TOGGLE outputs alone.
        const bool selected = output.sendEnabled
            && (output.type == type || (x != 0 && type == dj::CONSOLE_MESSAGE_TOGGLE && output.type == dj::CONSOLE_MESSAGE_SET));
        if (!selected)
            continue;
        if (m_id.hid) {
            const auto found = m_hidReports.find(output.hidMessage.getReportID());
            if (found == m_hidReports.end())
                continue;
            QByteArray& report = *found;
            // int(x) cuts off fractions, so 0.9 clears the bit and 1.0 sets it. The cache is not
            // used for HID: the full report is written even if the bit did not change.
            if (setHIDValue(reinterpret_cast<uint8_t*>(report.data()), int(report.size()),
                            output.hidMessage.getBitOffeset(), output.hidMessage.getBitLength(), int(x))
                && m_hidHandle)
                quvara::platform::hid::write(m_hidHandle, reinterpret_cast<const uint8_t*>(report.constData()),
                                             int(report.size()));
            continue;
        }
        int32_t base = 0;
        if (!m_stream || !resolve(output, base))
            continue;
        // An x of 0 gives min and 1 gives max: for 0 to 127, 0.5 becomes 63.55 and so 63. The
        // added 0.05 lifts a result just below a whole number, such as 99.98, to that number.
        const int v = int(double(float(output.max - output.min) * x + float(output.min)) + 0.05);
        // The key is the status and the first data byte, so a base of 0x403C90 uses entry 0x3C90
        // whatever its third byte is.
        const auto key = std::size_t(base & 0xFFFF);
        // Only this output is up to date; another action may have changed the next one.
        if (int8_t(m_sentValues[key]) == int8_t(v))
            continue;
        m_sentValues[key] = uint8_t(v);
        int32_t message = (base & 0xFFFF) | ((v & 0xFF) << 16);
        if (output.note) {
            // A note keeps its pattern's velocity; a pattern that leaves the velocity to the
            // value gets the value, so "{value}" notes do not light at velocity 0.
            const int32_t velocity = (output.message.valueMask & 0xFF0000u) ? ((v & 0xFF) << 16) : (base & 0xFF0000);
            // The 0x10 bit switches the status between 0x8n and 0x9n, so 0 goes out as a note-off:
            // 0x3C90 becomes 0x3C80. The key was taken from the unchanged base, so on and off
            // share one entry.
            message = (x > 0 ? (base | 0x10) : (base & ~0x10)) & 0xFFFF;
            message |= velocity;
        }
        layer::writeShort(m_stream, 0, message);
        const int channel = base & 0x0F;
        // For channels 9 to 11, counted from 0, a master device forgets what it sent, so the same
        // value is written again next time.
        if (m_master && channel >= 9 && channel <= 11)
            m_sentValues[key] = 0xFF;
    }
}

void MidiOutputDevice::setChecked(bool checked, dj::ConsoleAction& action)
{
    setMidiOutWithValue(checked ? 1.0f : 0.0f, action, dj::CONSOLE_MESSAGE_TOGGLE);
}

// Returns false without enabled outputs, for a colour code that does not parse and for an unknown
// mode. True does not prove that a message went out: a list with no colour output gives it too.
bool MidiOutputDevice::setMidiOutWithColor(dj::ConsoleAction& action, const dj::ConsoleColor& color,
                                           modeColors_enum mode)
{
    const QMutexLocker lock(&m_sendMutex);
    const QList<dj::OutputConsoleMessage> outputs = action.control.outputs;
    if (outputs.isEmpty() || !action.outputEnabled)
        return false;
    for (const dj::OutputConsoleMessage& output : outputs) {
        if (output.type != dj::CONSOLE_MESSAGE_COLOR)
            continue;
        int64_t code = 0;
        bool ok = true;
        switch (mode) {
        // The codes are hexadecimal text, so 7F gives 127.
        case MODE_COLOR_OFF: code = int64_t(color.off.toUInt(&ok, 16)); break;
        case MODE_COLOR_ON: code = int64_t(color.on.toUInt(&ok, 16)); break;
        case MODE_COLOR_MIN:
        case MODE_COLOR_MIN_CACHED: code = output.min; break;
        case MODE_COLOR_MAX: code = output.max; break;
        default: ok = false; break;
        }
        if (!ok)
            return false;
        int32_t base = 0;
        if (m_id.hid || !resolve(output, base))
            continue;
        const auto key = std::size_t(base & 0xFFFF);
        const auto byte = uint8_t(code & 0xFF);
        // This mode records the value as sent without writing it, so a MODE_COLOR_MIN that follows
        // for the same key finds nothing to send.
        if (mode == MODE_COLOR_MIN_CACHED) {
            m_sentValues[key] = byte;
            return true;
        }
        if (m_sentValues[key] == byte)
            return true;
        m_sentValues[key] = byte;
        int32_t message = (base & 0xFFFF) | (int32_t(byte) << 16);
        if (output.note)
            message = ((code > 0 ? (base | 0x10) : (base & ~0x10)) & 0xFFFF) | (base & 0xFF0000);
        if (m_stream)
            layer::writeShort(m_stream, 0, message);
        const int channel = base & 0x0F;
        if (m_master && channel >= 9 && channel <= 11)
            m_sentValues[key] = 0xFF;
    }
    return true;
}

// The zeros take the normal value path, so on MIDI an output that is already at its zero value is
// usually not written again.
void MidiOutputDevice::flushActions(QList<dj::ConsoleAction>& list, const int& channel)
{
    for (dj::ConsoleAction& action : list)
        if (action.channel == channel)
            setMidiOutWithValue(0.0f, action, dj::CONSOLE_MESSAGE_TOGGLE);
}

void MidiOutputDevice::updateHWInputState()
{
    // One deck in mode 2 is enough: modes 0, 2 and 1 give state 2 and send hwInMixOff. With no
    // deck in mode 2, state 1 sends hwInMixOn.
    const bool external = std::any_of(m_deckModes.cbegin(), m_deckModes.cend(), [](int mode) { return mode == 2; });
    const int state = external ? 2 : 1;
    // The message goes out on a change of state only, so this may be called after every deck
    // change.
    if (m_hwInMixState == state)
        return;
    m_hwInMixState = state;
    if (m_stream)
        MidiUtils::sendSysex(m_stream, external ? m_id.hwInMixOff : m_id.hwInMixOn);
}

MidiOutputDevice::~MidiOutputDevice()
{
    // Timers first: none may fire into a device being taken apart.
    for (TimedDisplay& timed : m_timed)
        delete timed.timer;
    m_timed.clear();
    // The zeros and exit messages need the open port, so they come before closePort(). A HID
    // device skips them and only has its handle closed.
    if (m_opened && !m_id.hid && m_stream)
        DisconnectConsole();
    // DisconnectConsole() may have closed the port already; the stream is then null and nothing is
    // closed twice.
    closePort();
    if (m_hidHandle)
        MidiController::getInstance()->closeHIDDevice(m_id);
}

QString MidiOutputDevice::serialForReport(const QString& serial)
{
    // The last piece taken is character 19, so a shorter serial is returned unchanged.
    if (serial.size() < 20)
        return serial;
    // The pieces of 5, 6 and 1 characters make 12. Positions 0 to 5, 11, 18 and everything after
    // 19 are dropped.
    return serial.mid(6, 5) + serial.mid(12, 6) + serial.mid(19, 1);
}

void MidiOutputDevice::sendTextMessages(const QStringList& messages)
{
    for (const QString& text : messages) {
        // Six characters hold three bytes in hexadecimal, the length of a short message; longer
        // text goes out as SysEx. The stream must be open, which the constructor and
        // DisconnectConsole() check first.
        if (text.size() < 7)
            MidiUtils::sendMIDI(m_stream, text);
        else
            MidiUtils::sendSysex(m_stream, text);
    }
}

void MidiOutputDevice::closePort()
{
    if (m_stream) {
        layer::close(m_stream);
        // Null marks the port as closed: the senders test for it, and a second call has nothing
        // left to close.
        m_stream = nullptr;
    }
    m_opened = false;
}

void MidiOutputDevice::DisconnectConsole()
{
    for (const dj::ConsoleAction& stored : std::as_const(m_actions)) {
        stopTimer(stored.control.name);
        // The list is walked as const, but sending writes lastOutputValue, so it works on a copy
        // and the stored action keeps its last value.
        dj::ConsoleAction copy = stored;
        setMidiOutWithValue(0.0f, copy, dj::CONSOLE_MESSAGE_TOGGLE);
    }
    // Play actions were already reset through m_actions if they have outputs; on MIDI the cache
    // usually stops the second zero.
    for (auto& list : m_special)
        for (dj::ConsoleAction& action : list)
            setMidiOutWithValue(0.0f, action, dj::CONSOLE_MESSAGE_TOGGLE);
    if (m_id.hid || !m_stream)
        return;
    for (int channel = 0; channel <= 4; ++channel)
        flushInUseDeckLeds(channel);
    // Exit messages follow the zeros and are the last thing sent before the port closes, so no
    // reset can undo what they set.
    if (m_id.identityReply.size() >= kMinReplyForMessages)
        sendTextMessages(m_onExitMessages);
    closePort();
}

void MidiOutputDevice::update_all_controls()
{
    if (m_id.hid || !m_stream)
        return;
    const int channel = m_deviceChannel >= 0 && m_deviceChannel <= 15 ? m_deviceChannel : 0;
    // A control change with controller 127 and value 127; device channel 3 gives 0x7F7FB3. It is
    // written directly, without the cache.
    layer::writeShort(m_stream, 0, (0xB0 | channel) | 0x7F << 8 | 0x7F << 16);
}

int MidiOutputDevice::sendCached(int32_t message)
{
    if (!m_stream)
        return layer::kBadPtr;
    const QMutexLocker lock(&m_sendMutex);
    const auto key = std::size_t(message & 0xFFFF);
    const auto value = uint8_t((message >> 16) & 0xFF);
    // A value that was already sent counts as success, although nothing is written.
    if (m_sentValues[key] == value)
        return layer::kNoError;
    const int result = layer::writeShort(m_stream, 0, message);
    // Stored only after a successful write, so a failed message is tried again on the next call
    // and not taken as sent.
    if (result == layer::kNoError)
        m_sentValues[key] = value;
    return result;
}

void MidiOutputDevice::clearCache()
{
    const QMutexLocker lock(&m_sendMutex);
    // Nothing is sent here, but the next data byte for each key is written even if it equals the
    // last one.
    m_sentValues.fill(0xFF);
}

void MidiOutputDevice::send_RAW_midi_message(const dj::console_id& id, int message)
{
    // Messages for another console's id are ignored. The write goes past the cache and leaves
    // m_sentValues as it was.
    if (m_stream && id == m_id)
        layer::writeShort(m_stream, 0, message);
}

} // namespace dj::midi
