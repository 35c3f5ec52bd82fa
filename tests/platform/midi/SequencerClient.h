#pragma once

// A sequencer client of the test's own on the real ALSA sequencer, playing a controller with
// one duplex port that can be unplugged and plugged back. The tests that use it need the
// kernel's sequencer device; without it they skip, except on CI, where a missing device fails
// them unless the CI script has checked for it and set QUVARA_NO_MIDI_SEQ=1.
#include <alsa/asoundlib.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

namespace quvara::test {

// Why the sequencer tests cannot run here (empty when they can), and whether that fails them.
struct SequencerAbsence
{
    std::string reason;
    bool fails = false;
};

inline SequencerAbsence sequencerAbsence()
{
    if (::access("/dev/snd/seq", R_OK | W_OK) == 0)
        return {};
    const auto is = [](const char* name, const char* value) {
        const char* set = std::getenv(name);
        return set && std::strcmp(set, value) == 0;
    };
    if (is("CI", "true") && !is("QUVARA_NO_MIDI_SEQ", "1"))
        return {"no sequencer device (/dev/snd/seq) on CI, and the CI script did not say so", true};
    return {"no sequencer device (/dev/snd/seq) on this machine", false};
}

// Skips the test (or fails it on CI) where the sequencer device is missing.
#define QUVARA_REQUIRE_SEQUENCER()                                                                                     \
    do {                                                                                                               \
        const quvara::test::SequencerAbsence absence = quvara::test::sequencerAbsence();                               \
        if (absence.fails)                                                                                             \
            FAIL() << absence.reason;                                                                                  \
        if (!absence.reason.empty())                                                                                   \
            GTEST_SKIP() << absence.reason;                                                                            \
    } while (false)

template<typename F> bool waitUntil(F&& done, int ms = 3000)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!done() && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    return done();
}

class SequencerClient
{
public:
    SequencerClient() = default;
    SequencerClient(const SequencerClient&) = delete;
    SequencerClient& operator=(const SequencerClient&) = delete;
    ~SequencerClient()
    {
        if (m_coder)
            snd_midi_event_free(m_coder);
        if (m_seq)
            snd_seq_close(m_seq);
    }

    // Opens the client (non-blocking) and plugs its port; false when the sequencer refuses.
    bool open(const char* clientName, const char* portName)
    {
        if (snd_seq_open(&m_seq, "default", SND_SEQ_OPEN_DUPLEX, SND_SEQ_NONBLOCK) < 0) {
            m_seq = nullptr;
            return false;
        }
        snd_seq_set_client_name(m_seq, clientName);
        m_client = snd_seq_client_id(m_seq);
        m_portName = portName;
        if (snd_midi_event_new(256, &m_coder) < 0)
            return false;
        // Every decoded message with its status byte.
        snd_midi_event_no_status(m_coder, 1);
        return plug();
    }

    // One duplex port, as a USB controller has.
    bool plug()
    {
        m_port = snd_seq_create_simple_port(m_seq, m_portName.c_str(),
            SND_SEQ_PORT_CAP_READ | SND_SEQ_PORT_CAP_SUBS_READ | SND_SEQ_PORT_CAP_WRITE | SND_SEQ_PORT_CAP_SUBS_WRITE,
            SND_SEQ_PORT_TYPE_MIDI_GENERIC | SND_SEQ_PORT_TYPE_HARDWARE);
        return m_port >= 0;
    }
    void unplug() { snd_seq_delete_simple_port(m_seq, m_port); }

    // To every subscriber of the port, at once.
    void send(snd_seq_event_t& event)
    {
        snd_seq_ev_set_source(&event, m_port);
        snd_seq_ev_set_subs(&event);
        snd_seq_ev_set_direct(&event);
        snd_seq_event_output_direct(m_seq, &event);
    }
    // A short message packed as the MIDI layer packs it (status in the low byte).
    void sendShort(int32_t message)
    {
        const unsigned char bytes[3] = {uint8_t(message), uint8_t(message >> 8), uint8_t(message >> 16)};
        snd_seq_event_t event;
        snd_seq_ev_clear(&event);
        snd_midi_event_reset_encode(m_coder);
        if (snd_midi_event_encode(m_coder, bytes, 3, &event) == 3 && event.type != SND_SEQ_EVENT_NONE)
            send(event);
    }
    // The next event sent to the port, or nullptr after `ms`.
    snd_seq_event_t* received(int ms = 3000)
    {
        snd_seq_event_t* event = nullptr;
        waitUntil([&] { return snd_seq_event_input(m_seq, &event) >= 0 && event; }, ms);
        return event;
    }
    // A short event as the MIDI layer packs it, or -1 for anything else.
    int32_t packed(const snd_seq_event_t* event)
    {
        unsigned char bytes[3] = {0, 0, 0};
        snd_midi_event_reset_decode(m_coder);
        const long n = event && event->type != SND_SEQ_EVENT_SYSEX
            ? snd_midi_event_decode(m_coder, bytes, sizeof bytes, event) : -1;
        return n > 0 ? int32_t(bytes[0] | (bytes[1] << 8) | (bytes[2] << 16)) : -1;
    }

    snd_seq_t* seq() const { return m_seq; }
    int client() const { return m_client; }
    int port() const { return m_port; }

private:
    snd_seq_t* m_seq = nullptr;
    snd_midi_event_t* m_coder = nullptr;
    std::string m_portName;
    int m_client = -1;
    int m_port = -1;
};

} // namespace quvara::test
