#pragma once

// Usage reporting hook, in two channels: the usage tracker's events (code, deck, beat,
// label, value) and the analytics channel's notifications and screens. The application
// installs one receiver per channel; the subsystems report through the functions below.
// A report with no receiver costs one atomic load. Any thread may report, except an audio
// callback (the receivers allocate); a receiver runs on the reporting thread.
#include <QString>
#include <functional>

namespace dj {

// The usage event codes. The tracker sends the bare number; analytics sends the name of
// trackingEventToString. Codes without a name are the tracker's only.
enum class TrackingEvents : unsigned int {
    screen = 1, // label: the screen's name
    deck_layout = 2, // label: "2", "2+2" or "4"
    CPU_Archi = 3,
    exit = 4,
    automix = 10,
    magic_fade = 11,
    toggle_auto_master = 12,
    cue_loop = 13,
    TrackToggleMode = 14,
    toggle_snap = 15,
    favorite = 16,
    check_lib = 17,
    analyze_lib = 18,
    import_lib = 19,
    playlist = 20,
    SoundCloud_upload = 21,
    smart_mix = 22,
    vinyl_break = 23,
    mapping_selected = 24,
    mapping_imported = 25,
    MixCloud_upload = 26,
    store_mode = 30,
    update_accepted = 33,
    update_refused = 34,
    midi_opened = 35,
    audio_device = 36,
    midi_serial = 37,
    news = 38,
    track_loaded = 42,
    cue_stored = 60,
    DI_Reduviz = 75,
    IMA = 76,
    set_energy = 77,
    SoundCloud_login = 80,
    SoundCloud_Track = 81,
    Beatport_login = 82,
    Beatport_Track = 83,
    demo_download = 86,
    TIDAL_login = 87,
    TIDAL_Track = 88,
    stem_enable = 92,
    library_loaded = 100,
    auto_hotcue = 113,
    serato_crates = 114,
    demo_delete = 115,
    midi_detected = 116,
    vjing = 117,
};

// The analytics name of a code, "unknown" for codes without one.
QString trackingEventToString(TrackingEvents event);

// The tracker channel: code, deck, beat (or a count), label and value.
using UsageEventSink = std::function<void(unsigned int, unsigned char, unsigned int, const QString&, const QString&)>;
// Installs the tracker channel's receiver (an empty function removes it).
void setUsageEventSink(UsageEventSink sink);
void trackUsageEvent(unsigned int code, unsigned char deck, unsigned int value, const QString& label,
    const QString& text);
inline void trackUsageEvent(
    TrackingEvents event, unsigned char deck, unsigned int value, const QString& label, const QString& text)
{
    trackUsageEvent(static_cast<unsigned int>(event), deck, value, label, text);
}

// The analytics channel's notifications: an event number and a label (such as 86
// "demo_download"), no deck.
using UsageRecorder = std::function<void(int event, const QString& label)>;
// Installs the notification receiver (an empty function removes it).
void setUsageRecorder(UsageRecorder recorder);
void reportUsageEvent(int event, const QString& label);
inline void reportUsageEvent(TrackingEvents event, const QString& label)
{
    reportUsageEvent(static_cast<int>(event), label);
}

// The analytics channel's screen views ("home", a layout's name, "settings_audio").
using UsageScreenSink = std::function<void(const QString& screen)>;
void setUsageScreenSink(UsageScreenSink sink);
void reportUsageScreen(const QString& screen);

// A page or window shown: the tracker's screen event with the page's label, and the
// analytics screen view under its screen name (most pages use the label for both).
void reportUsagePageShown(const QString& label, const QString& screen);
inline void reportUsagePageShown(const QString& name)
{
    reportUsagePageShown(name, name);
}

// Whether a channel's receivers hear reports (open until closed): the application's
// reporters keep their channel open only while the user has opted in and its endpoint is
// configured. A closed channel drops a report after one atomic load.
enum class UsageChannel { Tracker, Analytics };
void setUsageChannelOpen(UsageChannel channel, bool open);
bool isUsageChannelOpen(UsageChannel channel);

} // namespace dj
