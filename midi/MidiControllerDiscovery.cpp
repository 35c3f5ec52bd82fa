// Device discovery and hot-plug: the device-change test, the re-enumeration on a worker
// thread, and the joining and identification of the enumerated ports.
#include "core/UsageEvents.h"
#include "core/global_settings.h"
#include "core/sched.h"
#include "midi/MidiController.h"
#include "midi/MidiMonitorThread.h"
#include "midi/MidiProtocol.h"
#include "midi/MidiUtils.h"
#include "platform/midi/MidiBackend.h"

#include <QLoggingCategory>
#include <QThread>

namespace dj::midi {

namespace layer = quvara::platform::midi;

namespace {

Q_LOGGING_CATEGORY(lcMidi, "quvara.midi", QtWarningMsg)

constexpr int kIdentityRequests = 5;

// Ports join when they belong to the same sequencer client, the same port first: a duplex
// port joins its own two sides, a client with separate ports joins them, two units of one
// model are two clients.
bool joins(int64_t handle, int64_t other, bool samePort)
{
    if (other < 0)
        return false;
    if (samePort)
        return handle == other;
    return layer::handleClient(handle) == layer::handleClient(other);
}

void joinPort(QList<MidiDeviceEntry>& entries, const QString& name, const QString& interfaceName, bool input,
              int64_t handle, int index)
{
    for (const bool samePort : {true, false}) {
        for (MidiDeviceEntry& entry : entries) {
            const bool candidate = input ? !entry.hasInput && joins(handle, entry.outputEndpoint, samePort)
                                         : !entry.hasOutput && joins(handle, entry.inputEndpoint, samePort);
            if (!candidate)
                continue;
            if (!std::any_of(entry.id.portNames.cbegin(), entry.id.portNames.cend(),
                             [&](const QString& n) { return n.startsWith(name); }))
                continue;
            if (input) {
                entry.hasInput = true;
                entry.inputEndpoint = handle;
                entry.inputIndex = index;
            } else {
                entry.hasOutput = true;
                entry.outputEndpoint = handle;
                entry.outputIndex = index;
            }
            return;
        }
    }
    int counter = 1;
    for (const MidiDeviceEntry& entry : std::as_const(entries))
        for (const QString& n : entry.id.portNames)
            if (n.startsWith(name))
                ++counter;
    MidiDeviceEntry entry;
    entry.interface = interfaceName;
    entry.id.portNames = {counter == 1 ? name : QStringLiteral("%1 (%2)").arg(name).arg(counter)};
    entry.hasInput = input;
    entry.hasOutput = !input;
    (input ? entry.inputEndpoint : entry.outputEndpoint) = handle;
    (input ? entry.inputIndex : entry.outputIndex) = index;
    entries.append(entry);
}

} // namespace

QList<MidiDeviceEntry> MidiController::enumeratePorts(const std::atomic<bool>* cancel)
{
    QList<MidiDeviceEntry> entries;
    for (int k = 0; k < layer::countDevices(); ++k) {
        layer::DeviceInfo info;
        if (!layer::deviceInfo(k, info))
            continue;
        const QString name = QString::fromStdString(info.name);
        if (info.input)
            dj::trackUsageEvent(dj::TrackingEvents::midi_detected, 0, 0, name, QString());
        joinPort(entries, name, QString::fromStdString(info.interfaceName), info.input, info.handle, k);
    }
    for (MidiDeviceEntry& entry : entries) {
        if (!entry.hasInput || !entry.hasOutput)
            continue;
        if (cancel && cancel->load())
            break;
        if (entry.id.portNames.first().contains(protocol::kTalkoverPortName, Qt::CaseInsensitive))
            MidiUtils::sendTalkover(entry.outputIndex);
        for (int attempt = 0; attempt < kIdentityRequests && entry.id.identityReply.isEmpty(); ++attempt) {
            if (cancel && cancel->load())
                break;
            entry.id.identityReply = MidiUtils::getSysex(entry.inputIndex, entry.outputIndex, cancel);
        }
        MidiUtils::getVIDandPIDFromMIDIId(entry.inputEndpoint, entry.outputEndpoint, entry.id.vid, entry.id.pid);
    }
    const bool configuredDualUsb = dj::global_settings.dualUsb.load();
    for (MidiDeviceEntry& entry : entries) {
        const QString reply = QString(entry.id.identityReply).replace(QLatin1Char('?'), QLatin1Char('0'));
        entry.id.wheelStop = reply == protocol::kLongWheelStopReply || reply == protocol::kWheelStopReplyA
                             || reply == protocol::kWheelStopReplyB;
        entry.id.dualUsb = reply == protocol::kLongWheelStopReply || configuredDualUsb;
        // What a user needs to name a controller in a mapping file.
        qCInfo(lcMidi, "controller %s: ports [%s], identity reply \"%s\", %s%s", qPrintable(entry.id.portNames.first()),
               qPrintable(entry.id.portNames.join(QStringLiteral(", "))), qPrintable(entry.id.identityReply),
               entry.hasInput ? "input" : "", entry.hasOutput ? (entry.hasInput ? " and output" : "output") : "");
    }
    return entries;
}

bool MidiController::Port_midi_needs_update()
{
    // While an enumeration holds the mutex the answer does not matter (its end re-arms the
    // monitor), and waiting would keep the monitor from stopping.
    if (!m_enumerationMutex.tryLock())
        return false;
    const bool changed = layer::needsUpdate();
    m_enumerationMutex.unlock();
    return changed;
}

bool MidiController::update_port_midi_if_needed()
{
    if (m_enumerating)
        return false;
    {
        const QMutexLocker lock(&m_enumerationMutex);
        if (!layer::needsUpdate())
            return false;
        DisconnectMIDIDevices(false);
    }
    // Identity requests of a silent controller take seconds; the GUI keeps turning.
    m_enumerating = true;
    m_cancelEnumeration.store(false);
    m_enumerationWorker = QThread::create([this] {
        quvara::sched::setThreadRole(quvara::sched::ROLE_USER_INITIATED);
        QList<MidiDeviceEntry> entries;
        {
            const QMutexLocker lock(&m_enumerationMutex);
            entries = enumeratePorts(&m_cancelEnumeration);
        }
        QMetaObject::invokeMethod(this, [this, entries] { finishEnumeration(entries); }, Qt::QueuedConnection);
    });
    quvara::sched::startThread(m_enumerationWorker);
    return true;
}

void MidiController::finishEnumeration(QList<MidiDeviceEntry> entries)
{
    if (!m_enumerating)
        return;
    stopEnumeration();
    setDevices(std::move(entries));
    emit portmidiUpdated();
    if (m_announceChange) {
        m_announceChange = false;
        emit midi_device_changed();
    }
    // Controllers in use stay connected after an unrelated device came or went.
    ConnectMIDIDevices();
}

void MidiController::stopEnumeration()
{
    if (!m_enumerationWorker)
        return;
    m_cancelEnumeration.store(true);
    m_enumerationWorker->wait();
    delete m_enumerationWorker;
    m_enumerationWorker = nullptr;
    m_enumerating = false;
}

void MidiController::receiveMIDIDevChanged()
{
    m_announceChange = true;
    if (!update_port_midi_if_needed()) {
        // Nothing to re-enumerate after all (a quick unplug and re-plug with no trace):
        // look again from the next poll.
        if (!m_enumerating) {
            m_announceChange = false;
            if (m_monitor)
                m_monitor->rearm();
        }
    }
}

} // namespace dj::midi
