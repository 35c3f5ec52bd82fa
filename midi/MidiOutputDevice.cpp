#include "midi/MidiOutputDevice.h"

#include "core/global_settings.h"
#include "midi/MidiController.h"
#include "midi/MidiInputThread.h"
#include "midi/MidiUtils.h"
#include "platform/hid/HidBackend.h"

#include <algorithm>

namespace dj::midi {

namespace layer = quvara::platform::midi;

namespace {

constexpr int kOutputBufferEvents = 1024;
// Start and exit messages go only to controllers that answered the identity request.
constexpr int kMinReplyForMessages = 22;

} // namespace

MidiOutputDevice::MidiOutputDevice(const dj::console_id& id, int64_t outputEndpoint, const QStringList& onStartMessages,
                                   const QStringList& onExitMessages, bool master, QObject* parent)
    : QObject(parent)
    , m_id(id)
    , m_outputEndpoint(outputEndpoint)
    , m_onStartMessages(onStartMessages)
    , m_onExitMessages(onExitMessages)
    , m_master(master)
{
    m_sentValues.fill(0xFF);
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
    reloadActions();
    connect(&dj::global_settings, &dj::app_settings::settings_changed, this, &MidiOutputDevice::midi_settings_changed);
}

float MIDIValueFromUIValue(double ui)
{
    return float(std::clamp(ui / 32766.0, 0.0, 1.0));
}

bool setHIDValue(uint8_t* report, int length, int bitOffset, int bitLength, int value)
{
    if (!report || bitLength != 1 || bitOffset < 0 || bitOffset / 8 >= length)
        return false;
    uint8_t& byte = report[bitOffset / 8];
    const auto bit = uint8_t(1u << (bitOffset % 8));
    byte = value != 0 ? uint8_t(byte | bit) : uint8_t(byte & ~bit);
    return true;
}

void MidiOutputDevice::midi_settings_changed(dj::SettingsCategory_enum category)
{
    if (category == SETTINGS_MIDI)
        reloadActions();
}

void MidiOutputDevice::reloadActions()
{
    QList<QPair<dj::console_id, QList<dj::ConsoleAction>>> mapped = dj::global_settings.controllerLists.get().mappedActions;
    const bool known = std::any_of(mapped.cbegin(), mapped.cend(), [&](const auto& e) { return e.first == m_id; });
    QList<dj::ConsoleAction> actions;
    if (known)
        for (const dj::ConsoleAction& action : dj::valueForConsole(mapped, m_id))
            if (!action.control.outputs.isEmpty())
                actions.append(action);
    m_actions = std::move(actions);
}

bool MidiOutputDevice::resolve(const dj::OutputConsoleMessage& output, int32_t& base) const
{
    const dj::MidiMessageParser& pattern = output.message;
    if (!pattern.isValid())
        return false;
    int channel = -1;
    if (m_deviceChannel >= 0 && pattern.channelOffset >= 0)
        channel = m_deviceChannel + pattern.channelOffset;
    else
        channel = pattern.channel;
    base = pattern.message;
    if (channel >= 0 && channel <= 15)
        base = (base & ~0x0F) | channel;
    return true;
}

void MidiOutputDevice::setMidiOutWithValue(float x, dj::ConsoleAction& action, dj::ConsoleMessageType_enum type)
{
    const QMutexLocker lock(&m_sendMutex);
    const QList<dj::OutputConsoleMessage> outputs = action.control.outputs;
    if (outputs.isEmpty() || !action.outputEnabled)
        return;
    action.lastOutputValue = x;
    for (const dj::OutputConsoleMessage& output : outputs) {
        const bool selected = output.sendEnabled
            && (output.type == type || (x != 0 && type == dj::CONSOLE_MESSAGE_TOGGLE && output.type == dj::CONSOLE_MESSAGE_SET));
        if (!selected)
            continue;
        if (m_id.hid) {
            QByteArray& report = m_hidReports[output.hidMessage.getReportID()];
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
        const int v = int(double(float(output.max - output.min) * x + float(output.min)) + 0.05);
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
            message = (x > 0 ? (base | 0x10) : (base & ~0x10)) & 0xFFFF;
            message |= velocity;
        }
        layer::writeShort(m_stream, 0, message);
        const int channel = base & 0x0F;
        if (m_master && channel >= 9 && channel <= 11)
            m_sentValues[key] = 0xFF;
    }
}

void MidiOutputDevice::setChecked(bool checked, dj::ConsoleAction& action)
{
    setMidiOutWithValue(checked ? 1.0f : 0.0f, action, dj::CONSOLE_MESSAGE_TOGGLE);
}

MidiOutputDevice::~MidiOutputDevice()
{
    closePort();
    if (m_hidHandle)
        MidiController::getInstance()->closeHIDDevice(m_id);
}

QString MidiOutputDevice::serialForReport(const QString& serial)
{
    if (serial.size() < 20)
        return serial;
    return serial.mid(6, 5) + serial.mid(12, 6) + serial.mid(19, 1);
}

void MidiOutputDevice::sendTextMessages(const QStringList& messages)
{
    for (const QString& text : messages) {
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
        m_stream = nullptr;
    }
    m_opened = false;
}

void MidiOutputDevice::DisconnectConsole()
{
    if (m_id.hid || !m_stream)
        return;
    if (m_id.identityReply.size() >= kMinReplyForMessages)
        sendTextMessages(m_onExitMessages);
    closePort();
}

void MidiOutputDevice::update_all_controls()
{
    if (m_id.hid || !m_stream)
        return;
    const int channel = m_deviceChannel >= 0 && m_deviceChannel <= 15 ? m_deviceChannel : 0;
    layer::writeShort(m_stream, 0, (0xB0 | channel) | 0x7F << 8 | 0x7F << 16);
}

int MidiOutputDevice::sendCached(int32_t message)
{
    if (!m_stream)
        return layer::kBadPtr;
    const QMutexLocker lock(&m_sendMutex);
    const auto key = std::size_t(message & 0xFFFF);
    const auto value = uint8_t((message >> 16) & 0xFF);
    if (m_sentValues[key] == value)
        return layer::kNoError;
    const int result = layer::writeShort(m_stream, 0, message);
    if (result == layer::kNoError)
        m_sentValues[key] = value;
    return result;
}

void MidiOutputDevice::clearCache()
{
    const QMutexLocker lock(&m_sendMutex);
    m_sentValues.fill(0xFF);
}

void MidiOutputDevice::send_RAW_midi_message(const dj::console_id& id, int message)
{
    if (m_stream && id == m_id)
        layer::writeShort(m_stream, 0, message);
}

void MidiOutputDevice::received_audio_property_changed(dj::AUDIOEnum property, int deck, const QVariant& value)
{
    using UA = dj::UIActionEnum;
    for (dj::ConsoleAction& action : m_actions) {
        if (action.channel != deck)
            continue;
        const UA a = action.action;
        const bool transport = a == UA::play || a == UA::play_pause || a == UA::play_wheel;
        switch (property) {
        case AUDIO_PLAY_STATE: {
            const int v = value.toInt();
            if (transport && !(a == UA::play_wheel && v == 3)) {
                setMidiOutWithValue(v == 0 || v == 3 ? 1.0f : 0.0f, action, dj::CONSOLE_MESSAGE_TOGGLE);
                if (v == 5) {
                    setMidiOutWithValue(1.0f, action, dj::CONSOLE_MESSAGE_TOGGLE);
                    setMidiOutWithValue(0.0f, action, dj::CONSOLE_MESSAGE_TOGGLE);
                } else if (v == 4) {
                    setMidiOutWithValue(0.0f, action, dj::CONSOLE_MESSAGE_TOGGLE);
                    setMidiOutWithValue(1.0f, action, dj::CONSOLE_MESSAGE_TOGGLE);
                }
            } else if (a == UA::pause) {
                setChecked(v == 1, action);
            } else if (a == UA::stop) {
                setChecked(v == 2, action);
            }
            break;
        }
        case AUDIO_PROPERTY_8:
        case AUDIO_DECK_CLOSED:
            if (transport || a == UA::pause || a == UA::stop || a == UA::cue_stop)
                setChecked(false, action);
            break;
        default:
            break;
        }
    }
}
void MidiOutputDevice::receive_audio_visuals_changed(dj::AUDIOEnum, int, const QVariant&) { }
void MidiOutputDevice::received_audio_position_changed(dj::AUDIOEnum, int, const QVariant&) { }

} // namespace dj::midi
