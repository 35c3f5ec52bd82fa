/*
 * Connects the controllers that the settings mark active and carries data both ways between them
 * and the engine. Init starts the monitor and makes the first connection pass; a change of the
 * MIDI settings triggers another. A pass works from a copy of the lock-guarded device list and
 * keeps at most one input thread and one output device per controller. Actions leave directly from
 * the input threads, while engine reports come in through slots, pass the dual-USB filter and are
 * re-emitted to the outputs. Teardown ends the input threads first, then the outputs, then the
 * MIDI layer.
 */
#include "midi/MidiController.h"

#include "core/AudioRecords.h"
#include "core/ControllerActionFlow.h"
#include "core/MetaTypes.h"
#include "core/RepaintHints.h"
#include "core/global_settings.h"
#include "core/sched.h"
#include "midi/MidiDeviceFile.h"
#include "midi/MidiInputThread.h"
#include "midi/MidiMonitorThread.h"
#include "midi/MidiOutputDevice.h"
#include "platform/midi/MidiBackend.h"

#include <QCoreApplication>
#include <QDomDocument>
#include <QFile>

namespace dj::midi {

namespace layer = quvara::platform::midi;

namespace {

// Delay between Init and the one-time check that an input thread is running.
constexpr int kStatusCheckMs = 4000;

// Works on any list whose entries have an id member; end() means no match.
template<typename List> auto findEqual(List& list, const dj::console_id& id)
{
    return std::find_if(list.begin(), list.end(), [&](const auto& entry) { return entry.id == id; });
}

// Read from the file itself, as the identity's copy of the deck layout may be older; a file
// that cannot be read is skipped.
bool mappingDeclaresDualUsb(const dj::console_id& id)
{
    QFile file(dj::get_midi_device_file_path(id, false));
    QDomDocument document;
    if (!file.open(QIODevice::ReadOnly) || !document.setContent(&file))
        return false;
    // A mapping without a decks element or attribute yields an empty string here, which counts as
    // not declared.
    const QDomElement decks = document.documentElement().firstChildElement(QStringLiteral("decks"));
    return decks.attribute(QStringLiteral("hasDualUsb")).compare(QStringLiteral("true"), Qt::CaseInsensitive) == 0;
}

bool isConfigured(const QList<dj::console_id>& configured, const dj::console_id& id)
{
    return std::any_of(configured.cbegin(), configured.cend(), [&](const dj::console_id& c) { return c == id; });
}

} // namespace

MidiController* MidiController::_instance = nullptr;
// Static, so release() does not destroy it along with the controller.
HIDDeviceProvider MidiController::_hidDeviceProvider;

MidiController* MidiController::getInstance()
{
    // Created on first use and without a lock; exists() lets a caller ask without creating it.
    if (!_instance)
        _instance = new MidiController();
    return _instance;
}

bool MidiController::exists()
{
    return _instance != nullptr;
}

void MidiController::release()
{
    delete _instance;
    // Cleared so that a later getInstance() builds a new object, which needs its own Init().
    _instance = nullptr;
}

MidiController::MidiController()
{
    // Types carried by queued signals have to be registered before the first one is emitted across
    // threads.
    dj::registerCoreMetaTypes();
    qRegisterMetaType<MidiDeviceEntry>();
    m_statusTimer.setSingleShot(true);
    m_statusTimer.setInterval(kStatusCheckMs);
    // The engine's reports reach the controllers about sixty times a second even when
    // nothing plays; they light controllers, not the window.
    setProperty(dj::kQuietReceiverProperty, true);
    // Counted where it is emitted, on whichever thread: the engine acknowledges each one.
    connect(this, &MidiController::send_midi_action, this,
        [](dj::UIActionEnum, int, const dj::control_value&) { dj::controllerActionFlow().posted(); },
        Qt::DirectConnection);
}

MidiController::~MidiController()
{
    // Stop timers, then threads, then free: the monitor first, a running enumeration next
    // (PortMidi must not be terminated under it), then the controllers with their exit
    // messages.
    m_statusTimer.stop();
    m_cancelEnumeration.store(true);
    delete m_monitor;
    m_monitor = nullptr;
    stopEnumeration();
    DisconnectMIDIDevices(true);
    // Its connection to the engine goes with it.
    dj::controllerActionFlow().close();
}

void MidiController::Init()
{
    // A running enumeration is already rebuilding PortMidi, so it is not initialised a second time
    // here.
    if (!m_enumerating)
        layer::initialize();
    m_monitor = new MidiMonitorThread([this] { return Port_midi_needs_update(); });
    connect(m_monitor, &MidiMonitorThread::midiChanged, this, &MidiController::receiveMIDIDevChanged,
            Qt::QueuedConnection);
    // Re-arming runs on the emitting thread: the monitor looks again once the list is new.
    connect(this, &MidiController::portmidiUpdated, this, [this] {
        if (m_monitor)
            m_monitor->rearm();
    }, Qt::DirectConnection);
    connect(&m_statusTimer, &QTimer::timeout, this, &MidiController::CheckMidiStatus, Qt::UniqueConnection);
    quvara::sched::startThread(m_monitor);
    // Has to be set before the next call, which returns at once while it is false.
    m_initialised = true;
    ConnectMIDIDevices();
    connect(&dj::global_settings, &dj::app_settings::settings_changed, this, &MidiController::midi_settings_changed,
            Qt::UniqueConnection);
    // Set only after the first connection pass, so threads from that pass get SetUseShadow from
    // CheckMidiStatus four seconds later, while threads created afterwards get it before they
    // start.
    if (!m_started) {
        m_started = true;
        m_statusTimer.start();
    }
}

void MidiController::ConnectMIDIDevices()
{
    // During an enumeration PortMidi is being rebuilt; its end connects.
    if (!m_initialised || m_enumerating)
        return;
    // Closing goes by this list of configured controllers, whereas opening further down goes by
    // getIsActive. Connections that exist already are kept, so the method can be called
    // repeatedly.
    const QList<dj::console_id> configured = dj::global_settings.controllers.get();
    for (auto it = m_inputs.begin(); it != m_inputs.end();) {
        if (isConfigured(configured, it->id)) {
            ++it;
            continue;
        }
        delete it->thread;
        // erase returns the following entry, so the iterator is advanced by hand only when an
        // entry is kept.
        it = m_inputs.erase(it);
    }
    for (auto it = m_outputs.begin(); it != m_outputs.end();) {
        if (isConfigured(configured, (*it)->id())) {
            ++it;
            continue;
        }
        delete *it;
        it = m_outputs.erase(it);
    }

    bool appended = false;
    // The loop runs over a copy, so m_devicesLock is free while threads and devices start. They
    // may look up their endpoints through this class, which takes the same non-recursive lock.
    for (const MidiDeviceEntry& entry : enum_midi_device_names()) {
        if (!getIsActive(entry.id))
            continue;
        if (entry.hasInput && findEqual(m_inputs, entry.id) == m_inputs.end()) {
            auto* thread = new MidiInputThread(entry.id);
            // The relay is emitted on the input thread, so the engine gets each action
            // queued straight from there, never through the GUI thread.
            connect(thread, &MidiInputThread::send_midi_action, this, &MidiController::send_midi_action,
                    Qt::DirectConnection);
            connect(thread, &MidiInputThread::send_midi_input, this, &MidiController::send_midi_input,
                    Qt::DirectConnection);
            connect(thread, &MidiInputThread::midi_input_running, this, &MidiController::update_all_controls,
                    Qt::QueuedConnection);
            if (m_started)
                thread->SetUseShadow(true);
            quvara::sched::startThread(thread);
            m_inputs.append(InputEntry {entry.id, thread});
            if (entry.id.soundcardGain)
                emit send_midi_action(dj::UIActionEnum::set_autogain, 0, dj::control_value::set(0));
        }
        const bool hasDevice = std::any_of(m_outputs.cbegin(), m_outputs.cend(),
                                           [&](const MidiOutputDevice* d) { return d->id() == entry.id; });
        if (entry.hasOutput && !hasDevice) {
            ControllerLists lists = dj::global_settings.controllerLists.get();
            // The flag is looked up only if the lists hold an entry for this controller; without
            // one it is not master.
            const bool master = std::any_of(lists.masterFlags.cbegin(), lists.masterFlags.cend(),
                                            [&](const auto& e) { return e.first == entry.id; })
                                && dj::valueForConsole(lists.masterFlags, entry.id);
            auto* device = new MidiOutputDevice(entry.id, entry.outputEndpoint,
                                                dj::valueForConsole(lists.onstartMessages, entry.id),
                                                dj::valueForConsole(lists.onexitMessages, entry.id),
                                                dj::valueForConsole(lists.colorTables, entry.id), master);
            // A device that did not open is not kept, so the next pass tries it again.
            if (!device->isOpen()) {
                delete device;
                continue;
            }
            // Qt drops these connections when the device is deleted, so the places that delete one
            // need no disconnect.
            connect(this, &MidiController::send_audio_property_changed, device,
                    &MidiOutputDevice::received_audio_property_changed);
            connect(this, &MidiController::send_audio_visuals_changed, device,
                    &MidiOutputDevice::receive_audio_visuals_changed);
            connect(this, &MidiController::send_audio_position_changed, device,
                    &MidiOutputDevice::received_audio_position_changed);
            m_outputs.append(device);
            appended = true;
        }
    }
    // Sent once however many outputs were added, and only after the loop, when all of them are
    // connected to the engine's reports.
    if (appended) {
        dj::control_value value;
        emit send_midi_action(dj::UIActionEnum::refresh_ui, 0, value);
    }
}

void MidiController::DisconnectMIDIDevices(bool sendExit)
{
    // The input threads end first, so no further action arrives while the outputs are closed.
    for (InputEntry& entry : m_inputs)
        delete entry.thread;
    m_inputs.clear();
    for (MidiOutputDevice* device : std::as_const(m_outputs)) {
        if (sendExit)
            device->DisconnectConsole();
        delete device;
    }
    m_outputs.clear();
    // Comes last, since the exit messages still need the open ports. ConnectMIDIDevices does not
    // initialise the layer again by itself.
    layer::terminate();
}

bool MidiController::DisconnectMidiDevice(const dj::console_id& id)
{
    // True when an input or an output was found. The settings stay as they are, so a later
    // connection pass reopens the controller if it is still listed and active.
    bool matched = false;
    if (auto it = findEqual(m_inputs, id); it != m_inputs.end()) {
        delete it->thread;
        m_inputs.erase(it);
        matched = true;
    }
    for (auto it = m_outputs.begin(); it != m_outputs.end(); ++it) {
        if ((*it)->id() == id) {
            (*it)->DisconnectConsole();
            delete *it;
            m_outputs.erase(it);
            return true;
        }
    }
    return matched;
}

bool MidiController::getIsActive(const dj::console_id& id) const
{
    if (id.portNames.isEmpty())
        return false;
    // The active flag is stored under the first port name only; a name without an entry counts as
    // inactive.
    const QString name = id.portNames.first();
    for (const auto& [device, active] : dj::global_settings.activeDevices.get()) {
        if (device == name)
            return active;
    }
    return false;
}

int64_t MidiController::getDeviceInput(const dj::console_id& id) const
{
    const QList<MidiDeviceEntry> devices = enum_midi_device_names();
    const auto it = findEqual(devices, id);
    // 0 is returned when the controller is not in the current list.
    return it == devices.end() ? 0 : it->inputEndpoint;
}

int64_t MidiController::getDeviceOutput(const dj::console_id& id) const
{
    const QList<MidiDeviceEntry> devices = enum_midi_device_names();
    const auto it = findEqual(devices, id);
    return it == devices.end() ? 0 : it->outputEndpoint;
}

QList<MidiDeviceEntry> MidiController::enum_midi_device_names() const
{
    const QMutexLocker lock(&m_devicesLock);
    return m_devices;
}

void MidiController::setDevices(QList<MidiDeviceEntry> entries)
{
    // Readers get copies, so a list handed out earlier stays valid but does not see this change.
    const QMutexLocker lock(&m_devicesLock);
    m_devices = std::move(entries);
}

void MidiController::updateId(const dj::console_id& id)
{
    const QMutexLocker lock(&m_devicesLock);
    // The match uses the id's own equality, so this refreshes whatever that comparison does not
    // cover. Connected threads and outputs keep the id they were created with.
    if (auto it = findEqual(m_devices, id); it != m_devices.end())
        it->id = id;
}

QString MidiController::get_midi_device_file_path(const dj::console_id& id, bool newName)
{
    return dj::get_midi_device_file_path(id, newName);
}

HidHandle* MidiController::getHIDHandleForDevice(const dj::console_id& id)
{
    return _hidDeviceProvider.getHIDHandleForDevice(id);
}

bool MidiController::closeHIDDevice(const dj::console_id& id)
{
    return _hidDeviceProvider.closeHIDDevice(id);
}

int MidiController::portIndexForHandle(int64_t handle, bool input)
{
    if (handle < 0)
        return -1;
    const int count = layer::countDevices();
    for (int i = 0; i < count; ++i) {
        layer::DeviceInfo info;
        // The port must have exactly the requested direction as well as the handle. An index is
        // only good until PortMidi is rebuilt, which is why callers hold the handle and look it up
        // anew.
        if (layer::deviceInfo(i, info) && info.input == input && info.output == !input && info.handle == handle)
            return i;
    }
    return -1;
}

QList<MidiInputThread*> MidiController::inputThreads() const
{
    QList<MidiInputThread*> threads;
    for (const InputEntry& entry : m_inputs)
        threads.append(entry.thread);
    return threads;
}

void MidiController::midi_settings_changed(dj::SettingsCategory_enum category)
{
    if (category == SETTINGS_MIDI)
        ConnectMIDIDevices();
}

void MidiController::update_all_controls()
{
    // Requires exactly one output and goes through once. With none or several the flag stays
    // unset, so a later report from an input thread can still trigger it. The signal is queued, so
    // it is handled after the connection pass that started the thread has returned.
    if (m_outputs.size() != 1 || m_controlsSent)
        return;
    m_outputs.first()->update_all_controls();
    m_controlsSent = true;
}

void MidiController::CheckMidiStatus()
{
    if (m_inputs.isEmpty())
        return;
    bool running = false;
    for (InputEntry& entry : m_inputs) {
        if (entry.thread->isRunning()) {
            entry.thread->SetUseShadow(true);
            running = true;
        }
    }
    // One running input is enough to suppress the message; with no inputs at all the check has
    // already ended.
    if (running)
        return;
    dj::control_value value;
    value.text = QCoreApplication::translate("MidiController", "MIDI input device is being used in another application");
    emit send_midi_action(dj::UIActionEnum::midi_status, 0, value);
}

bool MidiController::isDeckInUseElsewhere(int deck) const
{
    // Decks 1 to 4 map to indices 0 to 3; the range test has to come before the array access.
    return deck >= 1 && deck <= 4 && m_inUse[std::size_t(deck - 1)];
}

bool MidiController::passesDualUsbFilter(int deck) const
{
    // Deck 0 passes regardless, and so does everything while dual USB is off. When it is on, deck
    // 5 is dropped, and deck 2 is dropped only while it is in use elsewhere.
    if (deck == 0 || !dj::global_settings.dualUsb.load())
        return true;
    return deck <= 4 && !isDeckInUseElsewhere(deck);
}

void MidiController::releaseInUseDeck(int deck, const QVariant& value)
{
    const auto record = value.value<dj::InUseDualData>();
    // The caller has checked that deck is 1 to 4. The new state is stored before the early return,
    // and only a change from in use to free goes on to restore the lights.
    bool& inUse = m_inUse[std::size_t(deck - 1)];
    const bool released = inUse && !record.inUse;
    inUse = record.inUse;
    if (!released)
        return;
    const auto cues = record.cues.value<dj::AudioCueMap>();
    // Only the first output whose mapping declares dual USB is restored, its pending deck lights
    // being flushed beforehand.
    for (MidiOutputDevice* device : std::as_const(m_outputs)) {
        if (!mappingDeclaresDualUsb(device->id()))
            continue;
        device->flushInUseDeckLeds(deck);
        device->restoreInUseDeckLeds(deck, cues, value);
        break;
    }
    // Emitted directly to all outputs, with 4 if the deck was playing and 5 if not.
    emit send_audio_property_changed(AUDIO_PLAY_STATE, deck, QVariant(record.wasPlaying ? 4 : 5));
}

void MidiController::received_audio_property_changed(dj::AUDIOEnum property, int deck, const QVariant& value)
{
    // For decks 1 to 4 this property only updates the in-use state and is not relayed. It is
    // handled ahead of the filter, which would otherwise drop the report that frees a deck.
    if (property == AUDIO_PROPERTY_175 && deck >= 1 && deck <= 4) {
        releaseInUseDeck(deck, value);
        return;
    }
    if (passesDualUsbFilter(deck))
        emit send_audio_property_changed(property, deck, value);
}

void MidiController::receive_audio_visuals_changed(dj::AUDIOEnum property, int deck, const QVariant& value)
{
    // Visuals and positions follow the same filter as properties but keep their own signals.
    if (passesDualUsbFilter(deck))
        emit send_audio_visuals_changed(property, deck, value);
}

void MidiController::received_audio_position_changed(dj::AUDIOEnum property, int deck, const QVariant& value)
{
    if (passesDualUsbFilter(deck))
        emit send_audio_position_changed(property, deck, value);
}

void MidiController::receive_RAW_midi_message(const dj::console_id& id, int message)
{
    // Every output gets the message together with the id; no selection is made here.
    for (MidiOutputDevice* device : std::as_const(m_outputs))
        device->send_RAW_midi_message(id, message);
}

} // namespace dj::midi
