#include "midi/MidiOutputDevice.h"

#include "midi/MidiController.h"
#include "midi/MidiInputThread.h"
#include "midi/MidiUtils.h"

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

// The lights follow the engine through the controller's mapped outputs.
void MidiOutputDevice::received_audio_property_changed(dj::AUDIOEnum, int, const QVariant&) { }
void MidiOutputDevice::receive_audio_visuals_changed(dj::AUDIOEnum, int, const QVariant&) { }
void MidiOutputDevice::received_audio_position_changed(dj::AUDIOEnum, int, const QVariant&) { }

} // namespace dj::midi
