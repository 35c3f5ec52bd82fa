/*
 * Lists sound cards through a replaceable source and connected controllers through a replaceable
 * provider, both guarded by one mutex. The default source walks BASS afresh on each call. The name
 * and driver lookups handed to the scheduler ask BASS directly and do not go through the installed
 * source.
 */
#include "settings/audio/AudioDeviceSource.h"

#include "core/sched.h"
#include "platform/bass/bass.h"
#include "platform/bass/bass_ext.h"

#include <mutex>

namespace dj::audio {

namespace {

constexpr DWORD kMaxRates = 8;

// The audio layer, walked at every refresh. It enumerates once per process, so a card
// plugged in later shows at the next start.
class LayerDeviceSource final : public AudioDeviceSource
{
public:
    QList<SoundCardInfo> outputs() override { return walk(false); }
    QList<SoundCardInfo> inputs() override { return walk(true); }

private:
    static QList<SoundCardInfo> walk(bool input)
    {
        QList<SoundCardInfo> list;
        BASS_DEVICEINFO info;
        // The loop runs until BASS refuses a number. n stays the BASS device number, which the
        // rate and card queries below need as well.
        for (DWORD n = input ? 0 : 1; input ? BASS_RecordGetDeviceInfo(n, &info) : BASS_GetDeviceInfo(n, &info); ++n) {
            SoundCardInfo card;
            card.name = QString::fromUtf8(info.name);
            card.driver = QString::fromUtf8(info.driver);
            card.enabled = info.flags & BASS_DEVICE_ENABLED;
            card.isDefault = info.flags & BASS_DEVICE_DEFAULT;
            DWORD rates[kMaxRates];
            const DWORD count = BASS_GetDeviceRates(n, input, rates, kMaxRates);
            for (DWORD i = 0; i < count; ++i)
                card.rates.append(int(rates[i]));
            // A negative number means no card is known, and the identifier stays empty.
            const int number = BASS_GetDeviceCard(n, input);
            if (number >= 0)
                card.card = QString::number(number);
            list.append(card);
        }
        return list;
    }
};

std::mutex g_lock;
std::shared_ptr<AudioDeviceSource> g_source;
ControllerProvider g_controllers;

// Returns n + 1 so that 0 can mean "not found": device 1 gives 2. With duplicate names the lowest
// device number wins.
unsigned int lookup(const char* utf8, bool byDriver)
{
    const QString text = QString::fromUtf8(utf8);
    BASS_DEVICEINFO info;
    for (DWORD n = 1; BASS_GetDeviceInfo(n, &info); ++n) {
        if (text == QString::fromUtf8(byDriver ? info.driver : info.name))
            return n + 1;
    }
    return 0;
}

unsigned int lookupByName(const char* utf8)
{
    return lookup(utf8, false);
}

unsigned int lookupByUid(const char* utf8)
{
    return lookup(utf8, true);
}

} // namespace

std::shared_ptr<AudioDeviceSource> audioDeviceSource()
{
    std::lock_guard lock(g_lock);
    // Created on first use; after setAudioDeviceSource(nullptr) the next call builds the default
    // source again.
    if (!g_source)
        g_source = std::make_shared<LayerDeviceSource>();
    return g_source;
}

void setAudioDeviceSource(std::shared_ptr<AudioDeviceSource> source)
{
    std::lock_guard lock(g_lock);
    // The previous source may be destroyed here with the lock held, so its destructor must not
    // call back into functions that take g_lock.
    g_source = std::move(source);
}

void registerAudioDeviceLookups()
{
    quvara::sched::setAudioDeviceLookups(&lookupByName, &lookupByUid);
}

void setControllerProvider(ControllerProvider provider)
{
    std::lock_guard lock(g_lock);
    g_controllers = std::move(provider);
}

QList<dj::console_id> connectedControllers()
{
    // The provider is copied under the lock and called after its release, so it may use the
    // functions here without a deadlock.
    ControllerProvider provider;
    {
        std::lock_guard lock(g_lock);
        provider = g_controllers;
    }
    return provider ? provider() : QList<dj::console_id>();
}

QStringList controllerPortNames()
{
    QStringList names;
    // The cut is made on a copy, so the full name is returned: "Deck MIDI" is kept as it is, while
    // " MIDI" is dropped.
    for (const auto& controller : connectedControllers())
        for (const QString& port : controller.portNames)
            if (!QString(port).remove(QStringLiteral(" MIDI"), Qt::CaseInsensitive).trimmed().isEmpty())
                names.append(port);
    return names;
}

} // namespace dj::audio
