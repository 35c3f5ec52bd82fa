#include "core/UsageEvents.h"

#include <atomic>
#include <memory>
#include <mutex>

namespace dj {

namespace {

constexpr int kInstalled = 1;
constexpr int kOpen = 2;

// Per channel: its receivers' installed bits and the open bit. A receiver is called only
// while both are set; channels start open so that any installed receiver hears reports
// until its reporter closes the channel.
std::atomic<int> g_trackerState {kOpen};
std::atomic<int> g_analyticsState {kOpen};

void setBit(std::atomic<int>& state, int bit, bool on)
{
    if (on)
        state.fetch_or(bit, std::memory_order_acq_rel);
    else
        state.fetch_and(~bit, std::memory_order_acq_rel);
}

// One receiver: the state is read before anything is locked or copied, so a report without
// a receiver, or on a closed channel, costs one atomic load.
template <typename Function>
class Channel
{
public:
    explicit Channel(std::atomic<int>& open, int installedBit)
        : m_state(open)
        , m_installedBit(installedBit)
    {
    }

    void install(Function function)
    {
        const std::lock_guard lock(m_mutex);
        m_function = std::move(function);
        setBit(m_state, m_installedBit, bool(m_function));
    }

    template <typename... Args>
    void call(Args&&... args)
    {
        const int wanted = m_installedBit | kOpen;
        if ((m_state.load(std::memory_order_acquire) & wanted) != wanted)
            return;
        Function function;
        {
            const std::lock_guard lock(m_mutex);
            function = m_function;
        }
        if (function)
            function(std::forward<Args>(args)...);
    }

private:
    std::atomic<int>& m_state;
    int m_installedBit;
    std::mutex m_mutex;
    Function m_function;
};

Channel<UsageEventSink>& trackerChannel()
{
    static Channel<UsageEventSink> channel(g_trackerState, kInstalled);
    return channel;
}

Channel<UsageRecorder>& notificationChannel()
{
    static Channel<UsageRecorder> channel(g_analyticsState, 4);
    return channel;
}

Channel<UsageScreenSink>& screenChannel()
{
    static Channel<UsageScreenSink> channel(g_analyticsState, 8);
    return channel;
}

} // namespace

QString trackingEventToString(TrackingEvents event)
{
    using enum TrackingEvents;
    switch (event) {
    case CPU_Archi: return QStringLiteral("CPU_Archi");
    case exit: return QStringLiteral("exit");
    case automix: return QStringLiteral("automix");
    case magic_fade: return QStringLiteral("magic_fade");
    case toggle_auto_master: return QStringLiteral("toggle_auto_master");
    case cue_loop: return QStringLiteral("cue_loop");
    case TrackToggleMode: return QStringLiteral("TrackToggleMode");
    case toggle_snap: return QStringLiteral("toggle_snap");
    case favorite: return QStringLiteral("favorite");
    case check_lib: return QStringLiteral("check_lib");
    case analyze_lib: return QStringLiteral("analyze_lib");
    case import_lib: return QStringLiteral("import_lib");
    case playlist: return QStringLiteral("playlist");
    case SoundCloud_upload: return QStringLiteral("SoundCloud_upload");
    case MixCloud_upload: return QStringLiteral("MixCloud_upload");
    case store_mode: return QStringLiteral("store_mode");
    case update_accepted: return QStringLiteral("update_accepted");
    case update_refused: return QStringLiteral("update_refused");
    case midi_opened: return QStringLiteral("midi_opened");
    case audio_device: return QStringLiteral("audio_device");
    case news: return QStringLiteral("news");
    case DI_Reduviz: return QStringLiteral("DI_Reduviz");
    case IMA: return QStringLiteral("IMA");
    case set_energy: return QStringLiteral("set_energy");
    case SoundCloud_login: return QStringLiteral("SoundCloud_login");
    case SoundCloud_Track: return QStringLiteral("SoundCloud_Track");
    case Beatport_login: return QStringLiteral("Beatport_login");
    case Beatport_Track: return QStringLiteral("Beatport_Track");
    case demo_download: return QStringLiteral("demo_download");
    case TIDAL_login: return QStringLiteral("TIDAL_login");
    case TIDAL_Track: return QStringLiteral("TIDAL_Track");
    case stem_enable: return QStringLiteral("stem_enable");
    case auto_hotcue: return QStringLiteral("auto_hotcue");
    case serato_crates: return QStringLiteral("serato_crates");
    case demo_delete: return QStringLiteral("demo_delete");
    case midi_detected: return QStringLiteral("midi_detected");
    case vjing: return QStringLiteral("vjing");
    default: return QStringLiteral("unknown");
    }
}

void setUsageChannelOpen(UsageChannel channel, bool open)
{
    setBit(channel == UsageChannel::Tracker ? g_trackerState : g_analyticsState, kOpen, open);
}

bool isUsageChannelOpen(UsageChannel channel)
{
    return (channel == UsageChannel::Tracker ? g_trackerState : g_analyticsState).load() & kOpen;
}

void setUsageEventSink(UsageEventSink sink)
{
    trackerChannel().install(std::move(sink));
}

void trackUsageEvent(unsigned int code, unsigned char deck, unsigned int value, const QString& label,
    const QString& text)
{
    trackerChannel().call(code, deck, value, label, text);
}

void setUsageRecorder(UsageRecorder recorder)
{
    notificationChannel().install(std::move(recorder));
}

void reportUsageEvent(int event, const QString& label)
{
    notificationChannel().call(event, label);
}

void setUsageScreenSink(UsageScreenSink sink)
{
    screenChannel().install(std::move(sink));
}

void reportUsageScreen(const QString& screen)
{
    screenChannel().call(screen);
}

void reportUsagePageShown(const QString& label, const QString& screen)
{
    trackUsageEvent(TrackingEvents::screen, 0, 0, label, QString());
    reportUsageScreen(screen);
}

} // namespace dj
