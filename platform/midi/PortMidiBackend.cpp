#include "platform/midi/PortMidiBackend.h"

#include "platform/system/SoundLibraryMessages.h"

#include <QLoggingCategory>
#include <alsa/asoundlib.h>
#include <portmidi.h>
#include <porttime.h>
#include <unistd.h>

#include <chrono>
#include <cerrno>
#include <cstddef>
#include <set>
#include <thread>

namespace quvara::platform::midi {

namespace {

Q_LOGGING_CATEGORY(lcPortMidi, "quvara.midi.layer", QtWarningMsg)

PortMidiStream* pm(Stream* stream)
{
    return reinterpret_cast<PortMidiStream*>(stream);
}

// The ALSA sequencer through one client of our own ("Quvara port walk", no ports others
// see), which walks the ports and listens to the system's announcements.
class AlsaSequencer final : public Sequencer
{
public:
    ~AlsaSequencer() override
    {
        if (m_seq)
            snd_seq_close(m_seq);
    }

    bool open() override
    {
        if (m_seq)
            return true;
        // Without the kernel's sequencer device there is nothing to find, and opening it would
        // make ALSA complain at every attempt.
        if (::access("/dev/snd/seq", R_OK | W_OK) != 0)
            return false;
        quvara::platform::quietSoundLibraries();
        if (snd_seq_open(&m_seq, "default", SND_SEQ_OPEN_DUPLEX, SND_SEQ_NONBLOCK) < 0) {
            m_seq = nullptr;
            return false;
        }
        snd_seq_set_client_name(m_seq, "Quvara port walk");
        m_self = snd_seq_client_id(m_seq);
        const int port = snd_seq_create_simple_port(m_seq, "announcements",
                                                    SND_SEQ_PORT_CAP_WRITE | SND_SEQ_PORT_CAP_NO_EXPORT,
                                                    SND_SEQ_PORT_TYPE_APPLICATION);
        if (port < 0 || snd_seq_connect_from(m_seq, port, SND_SEQ_CLIENT_SYSTEM, SND_SEQ_PORT_SYSTEM_ANNOUNCE) < 0)
            qCDebug(lcPortMidi, "no sequencer announcements; only changed names count as a change");
        return true;
    }

    std::vector<SequencerPort> ports() override
    {
        std::vector<SequencerPort> ports;
        if (!m_seq)
            return ports;
        snd_seq_client_info_t* client = nullptr;
        snd_seq_port_info_t* port = nullptr;
        snd_seq_client_info_alloca(&client);
        snd_seq_port_info_alloca(&port);
        snd_seq_client_info_set_client(client, -1);
        while (snd_seq_query_next_client(m_seq, client) >= 0) {
            const int id = snd_seq_client_info_get_client(client);
            if (id == SND_SEQ_CLIENT_SYSTEM || ownClient(id, client))
                continue;
            snd_seq_port_info_set_client(port, id);
            snd_seq_port_info_set_port(port, -1);
            while (snd_seq_query_next_port(m_seq, port) >= 0) {
                const unsigned caps = snd_seq_port_info_get_capability(port);
                if (!(caps & (SND_SEQ_PORT_CAP_SUBS_READ | SND_SEQ_PORT_CAP_SUBS_WRITE)))
                    continue;
                SequencerPort entry;
                entry.client = id;
                entry.port = snd_seq_port_info_get_port(port);
                entry.name = snd_seq_port_info_get_name(port);
                entry.output = caps & SND_SEQ_PORT_CAP_SUBS_WRITE;
                entry.input = caps & SND_SEQ_PORT_CAP_SUBS_READ;
                ports.push_back(std::move(entry));
            }
        }
        return ports;
    }

    int takeAnnouncements() override
    {
        if (!m_seq)
            return 0;
        int count = 0;
        snd_seq_event_t* event = nullptr;
        for (;;) {
            const int result = snd_seq_event_input(m_seq, &event);
            if (result == -ENOSPC) {
                ++count; // announcements were lost
                break;
            }
            if (result < 0 || !event)
                break;
            const int type = event->type;
            if (type != SND_SEQ_EVENT_CLIENT_START && type != SND_SEQ_EVENT_CLIENT_EXIT
                && type != SND_SEQ_EVENT_PORT_START && type != SND_SEQ_EVENT_PORT_EXIT)
                continue;
            const int id = event->data.addr.client;
            if (!ownClient(id, nullptr))
                ++count;
            if (type == SND_SEQ_EVENT_CLIENT_EXIT)
                m_own.erase(id); // its number may be given out again
        }
        return count;
    }

private:
    // The walk's own client, and PortMidi's of this process (unnamed: "Client-…"), which
    // holds the ports of open streams. A client already gone counts as ours only when it was
    // seen as ours before.
    bool ownClient(int id, snd_seq_client_info_t* known)
    {
        if (id == m_self || m_own.count(id))
            return true;
        snd_seq_client_info_t* info = known;
        if (!info) {
            snd_seq_client_info_alloca(&info);
            if (snd_seq_get_any_client_info(m_seq, id, info) < 0)
                return false;
        }
        const std::string name = snd_seq_client_info_get_name(info);
        const bool own = snd_seq_client_info_get_pid(info) == int(::getpid()) && name.rfind("Client-", 0) == 0;
        if (own)
            m_own.insert(id);
        return own;
    }

    snd_seq_t* m_seq = nullptr;
    int m_self = -1;
    std::set<int> m_own;
};

} // namespace

std::unique_ptr<Sequencer> makeAlsaSequencer()
{
    return std::make_unique<AlsaSequencer>();
}

PortMidiBackend::PortMidiBackend(std::unique_ptr<Sequencer> sequencer)
    : m_sequencer(std::move(sequencer))
    , m_changes(*m_sequencer)
{
}

PortMidiBackend::~PortMidiBackend()
{
    if (m_initialised)
        Pm_Terminate();
}

std::vector<PortHandle> PortMidiBackend::pairHandles(
    const std::vector<std::pair<bool, std::string>>& devices, const std::vector<SequencerPort>& ports, bool& ok)
{
    ok = true;
    std::vector<PortHandle> handles;
    std::map<std::pair<bool, std::string>, int> seen;
    for (const auto& device : devices) {
        const int occurrence = seen[device]++;
        int match = 0;
        PortHandle found = -1;
        for (const SequencerPort& p : ports) {
            const bool direction = device.first ? p.input : p.output;
            if (direction && p.name == device.second && match++ == occurrence) {
                found = makePortHandle(p.client, p.port);
                break;
            }
        }
        if (found < 0)
            ok = false;
        handles.push_back(found);
    }
    std::size_t walked = 0;
    for (const SequencerPort& p : ports)
        walked += (p.input ? 1 : 0) + (p.output ? 1 : 0);
    if (walked != devices.size())
        ok = false;
    return handles;
}

int PortMidiBackend::initialize()
{
    if (m_initialised)
        return pmNoError;
    m_handles.clear();
    m_walkDisagreed = false;
    if (!m_sequencer->open()) {
        m_changes.takeBaseline();
        return pmNoError;
    }
    const int result = Pm_Initialize();
    if (result != pmNoError) {
        m_changes.takeBaseline();
        return result;
    }
    m_initialised = true;
    const std::vector<SequencerPort> ports = m_changes.takeBaseline();
    std::vector<std::pair<bool, std::string>> devices;
    for (int i = 0; i < Pm_CountDevices(); ++i) {
        const PmDeviceInfo* info = Pm_GetDeviceInfo(i);
        devices.emplace_back(info && info->input, info && info->name ? info->name : "");
    }
    bool ok = true;
    m_handles = pairHandles(devices, ports, ok);
    // A port came or went between PortMidi's walk and ours: enumerate again.
    m_walkDisagreed = !ok;
    if (!ok)
        qCDebug(lcPortMidi, "PortMidi's %zu ports and the sequencer's disagree", devices.size());
    return pmNoError;
}

int PortMidiBackend::terminate()
{
    if (!m_initialised)
        return pmNoError;
    m_initialised = false;
    m_handles.clear();
    return Pm_Terminate();
}

int PortMidiBackend::countDevices()
{
    initialize();
    return m_initialised ? Pm_CountDevices() : 0;
}

bool PortMidiBackend::deviceInfo(int index, DeviceInfo& info)
{
    if (!m_initialised || index < 0 || index >= Pm_CountDevices())
        return false;
    const PmDeviceInfo* pmInfo = Pm_GetDeviceInfo(index);
    if (!pmInfo)
        return false;
    info.interfaceName = pmInfo->interf ? pmInfo->interf : "";
    info.name = pmInfo->name ? pmInfo->name : "";
    info.input = pmInfo->input;
    info.output = pmInfo->output;
    info.handle = size_t(index) < m_handles.size() ? m_handles[size_t(index)] : -1;
    return true;
}

int PortMidiBackend::openInput(Stream** stream, int index, int bufferSize)
{
    if (!m_initialised)
        return pmInvalidDeviceId;
    if (!Pt_Started())
        Pt_Start(1, nullptr, nullptr);
    PortMidiStream* opened = nullptr;
    const int result = Pm_OpenInput(&opened, index, nullptr, bufferSize, nullptr, nullptr);
    if (result == pmNoError)
        *stream = reinterpret_cast<Stream*>(opened);
    return result;
}

int PortMidiBackend::openOutput(Stream** stream, int index, int bufferSize, int32_t latencyMs)
{
    if (!m_initialised)
        return pmInvalidDeviceId;
    PortMidiStream* opened = nullptr;
    const int result = Pm_OpenOutput(&opened, index, nullptr, bufferSize, nullptr, nullptr, latencyMs);
    if (result == pmNoError)
        *stream = reinterpret_cast<Stream*>(opened);
    return result;
}

int PortMidiBackend::setFilter(Stream* stream, int32_t filters)
{
    return Pm_SetFilter(pm(stream), filters);
}

int PortMidiBackend::poll(Stream* stream)
{
    return Pm_Poll(pm(stream));
}

int PortMidiBackend::read(Stream* stream, Event* buffer, int length)
{
    static_assert(sizeof(PmEvent) == sizeof(Event) && offsetof(PmEvent, timestamp) == offsetof(Event, timestamp));
    return Pm_Read(pm(stream), reinterpret_cast<PmEvent*>(buffer), length);
}

int PortMidiBackend::writeShort(Stream* stream, int32_t when, int32_t message)
{
    return Pm_WriteShort(pm(stream), when, message);
}

int PortMidiBackend::writeSysEx(Stream* stream, int32_t when, const uint8_t* bytes, int /*length*/)
{
    // The front has checked that the bytes end with F7, where PortMidi stops.
    return Pm_WriteSysEx(pm(stream), when, const_cast<unsigned char*>(bytes));
}

int PortMidiBackend::abort(Stream* stream)
{
    return Pm_Abort(pm(stream));
}

int PortMidiBackend::close(Stream* stream)
{
    return Pm_Close(pm(stream));
}

std::string PortMidiBackend::hostErrorText()
{
    char text[PM_HOST_ERROR_MSG_LEN] = {};
    Pm_GetHostErrorText(text, sizeof text);
    return text;
}

bool PortMidiBackend::needsUpdate()
{
    return m_walkDisagreed || m_changes.changed();
}

int32_t PortMidiBackend::timeMs()
{
    if (!Pt_Started())
        Pt_Start(1, nullptr, nullptr);
    return Pt_Time();
}

double PortMidiBackend::seconds()
{
    static const auto start = std::chrono::steady_clock::now();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void PortMidiBackend::sleep(double seconds)
{
    if (seconds > 0)
        std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}

std::shared_ptr<Backend> makeRealBackend()
{
    return std::make_shared<PortMidiBackend>();
}

} // namespace quvara::platform::midi
