/*
 * Feeds the audio settings page with made-up sound cards in place of the system's. A test hands
 * its cards to installCards(), which empties the old state and installs a source; the page then
 * asks that source for outputs and inputs, and info() turns each card into an entry while putting
 * its channel counts into the device cache. The lists are built anew on each call, so a change to
 * the source's cards shows at the next refresh.
 */
#include "ScriptedDevices.h"

#include "audio/engine/FDJManager.h"
#include "settings/audio/settings_audio.h"

#include <cstdlib>

namespace quvara::settings::test {

namespace {

// The engine tests of this folder run on null devices: two outputs of 2 and 4 channels and
// one input, set before the audio layer first enumerates.
const bool g_nullAudio = [] {
    ::setenv("QUVARA_NULL_AUDIO", "outputs:2,inputs:1,channels:2/4,silent", 1);
    // The value itself means nothing: the initialiser runs for its setenv, whose last argument 1
    // replaces a value already set.
    return true;
}();

dj::audio::SoundCardInfo info(const ScriptedCard& c, bool input)
{
    dj::audio::SoundCardInfo i;
    i.name = c.name;
    i.driver = c.id;
    i.isDefault = c.isDefault;
    i.channels = input ? c.inputs : c.outputs;
    i.rates = c.rates;
    i.card = c.card;
    // Cached separately for each direction, with the other direction's count as 0, so a card with
    // both is entered twice.
    dj::audio::FDJManager::instance().cache_device(dj::audio::AUDIO_DEVICE_SYSTEM, input, c.name, c.id, c.card,
        input ? 0 : c.outputs, input ? c.inputs : 0, 256);
    return i;
}

} // namespace

QList<dj::audio::SoundCardInfo> ScriptedDeviceSource::outputs()
{
    QList<dj::audio::SoundCardInfo> list;
    for (const ScriptedCard& c : cards)
        if (c.outputs > 0)
            list.append(info(c, false));
    return list;
}

QList<dj::audio::SoundCardInfo> ScriptedDeviceSource::inputs()
{
    QList<dj::audio::SoundCardInfo> list;
    for (const ScriptedCard& c : cards)
        if (c.inputs > 0)
            list.append(info(c, true));
    return list;
}

std::shared_ptr<ScriptedDeviceSource> installCards(const QList<ScriptedCard>& cards)
{
    (void)g_nullAudio;
    // Lists and cache are emptied before the new source is installed, so nothing from an earlier
    // test's cards is found again.
    dj::audio::settings_audio::clearDevices();
    dj::audio::FDJManager::instance().clear();
    auto source = std::make_shared<ScriptedDeviceSource>();
    source->cards = cards;
    dj::audio::setAudioDeviceSource(source);
    return source;
}

} // namespace quvara::settings::test
