// The routing as stored in category audio: finding the stored card again, keeping the
// elements that fit the cards present, the default routing and the output parameters.
#include "settings/audio/settings_audio.h"

#include "audio/control/BassControl.h"
#include "core/global_settings.h"
#include "core/settings_manager.h"

#include <cstdlib>

namespace dj::audio {

namespace {

// Turns the stored audio settings into a list of elements bound to devices that are present, and
// writes such a list back. readAudioElements loads under m_mutex: it refreshes the devices,
// settles m_currentOutput, resolves and repairs the stored elements, and falls back to a default
// routing when none remain. getElements adds the built-in device and can probe the result against
// the engine. Saving takes the card from m_currentOutput, so that index must be set first.
// currentDeviceLocked takes no lock itself and expects the caller to hold m_mutex.
constexpr const char* kElementsNum = "audio-elements-num";
constexpr const char* kElementGroup = "audioelement";
constexpr const char* kDefaultOutput = "default-output";
constexpr const char* kDefaultOutputSet = "default-output_set";
constexpr const char* kDefaultMaster = "default-master";
constexpr const char* kMixOut = "internal-soundcard-mix-out";
// onLatencySlider_released writes the same key as a literal, so the two must change together.
constexpr const char* kLatency = "outputs-latency";
constexpr const char* kSampleRate = "outputs-samplerate";

settings_manager& store()
{
    return *settings_manager::instance();
}

QString beforeBackslash(const QString& id)
{
    const int at = id.indexOf('\\');
    return at < 0 ? id : id.left(at);
}

bool firstTwoPiecesEqual(const QString& a, const QString& b)
{
    const QStringList pa = a.split('&');
    const QStringList pb = b.split('&');
    return pa.size() >= 2 && pb.size() >= 2 && pa[0] == pb[0] && pa[1] == pb[1];
}

bool sameIdentity(const AudioDevice& d, const QString& name, const QString& id, int kind, bool input)
{
    return d.name() == name && d.driver() == id && int(d.type()) == kind && d.isInput() == input;
}

int toInt(const QString& text, int fallback)
{
    bool ok = false;
    const int value = text.toInt(&ok);
    return ok ? value : fallback;
}

AudioElement makeElement(AudioElementType type, const AudioDevicePtr& device, int channel, bool mono)
{
    AudioElement e;
    e.type = type;
    e.device = device;
    e.channel = channel;
    e.mono = mono;
    e.monoType = 0;
    return e;
}

// A stereo element only where both channels exist; a lone last channel gets a mono
// element of both sides.
void appendOnChannels(AudioElements& elements, AudioElementType type, const AudioDevicePtr& device, int channel,
    int channels)
{
    // A start beyond the last channel adds nothing, so callers may ask for channel 2 on a
    // two-channel card.
    if (channel >= channels)
        return;
    AudioElement e = makeElement(type, device, channel, channels == 1);
    // Channel 2 of a three-channel device has no neighbour and becomes mono with monoType 2. A
    // device with a single channel is mono too, but keeps the 0 from makeElement.
    if (channels > 1 && channel + 1 >= channels) {
        e.mono = true;
        e.monoType = 2;
    }
    elements.push_back(e);
}

} // namespace

QString settings_audio::outputText(const AudioDevicePtr& device) const
{
    if (!device)
        return {};
    // findStoredOutput takes this text apart again, so order and separator have to stay the same
    // in both.
    return device->name() + ";" + device->driver() + ";" + QString::number(int(device->type()));
}

AudioDevicePtr settings_audio::currentDeviceLocked() const
{
    return m_currentOutput >= 0 && m_currentOutput < output_devices.size() ? output_devices[m_currentOutput]
                                                                           : AudioDevicePtr();
}

void settings_audio::findStoredOutput()
{
    m_currentOutput = -1;
    if (m_defaultOutput.isEmpty())
        return;
    // From the right: a card's name may itself contain ";".
    const int kindAt = m_defaultOutput.lastIndexOf(';');
    // The guard on kindAt matters: lastIndexOf takes a start of -1 as the last character and would
    // search the whole text again. As an example, "Mix;A;pci&1\7;2" splits into the name "Mix;A",
    // the id "pci&1" and the type 2.
    const int idAt = kindAt > 0 ? m_defaultOutput.lastIndexOf(';', kindAt - 1) : -1;
    if (kindAt < 0 || idAt < 0)
        return;
    const QString name = m_defaultOutput.left(idAt);
    const QString id = beforeBackslash(m_defaultOutput.mid(idAt + 1, kindAt - idAt - 1));
    const int kind = toInt(m_defaultOutput.mid(kindAt + 1), 0);
    // Name and type decide first, whatever the driver id says, so a card whose id has changed is
    // still found. Only when no device matches does the id count, first up to the backslash and
    // then by its first two pieces.
    for (int i = 0; i < output_devices.size(); ++i) {
        if (output_devices[i]->name() == name && int(output_devices[i]->type()) == kind) {
            m_currentOutput = i;
            return;
        }
    }
    for (int i = 0; i < output_devices.size(); ++i) {
        if (beforeBackslash(output_devices[i]->driver()) == id) {
            m_currentOutput = i;
            return;
        }
    }
    if (id.isEmpty())
        return;
    for (int i = 0; i < output_devices.size(); ++i) {
        if (firstTwoPiecesEqual(output_devices[i]->driver(), id)) {
            m_currentOutput = i;
            return;
        }
    }
}

AudioDevicePtr settings_audio::relatedInputOf(const AudioDevicePtr& output) const
{
    if (!output)
        return {};
    const QString key = beforeBackslash(output->driver());
    // The three tests run for one input before the next is tried, so list order decides: an
    // earlier input that matches by id wins over a later one with the same name.
    for (const auto& input : input_devices) {
        if (input->name() == output->name() && input->type() == output->type())
            return input;
        if (!key.isEmpty() && beforeBackslash(input->driver()) == key && input->type() == output->type())
            return input;
        if (are_devices_related(input->driver(), key))
            return input;
    }
    return {};
}

void settings_audio::buildDefaultRouting(AudioElements& elements)
{
    const AudioDevicePtr output = currentDeviceLocked();
    if (!output)
        return;
    // Four channels give master on 0 and headphones on 2; three make the headphones mono, and two
    // leave them out. The decks follow the same scheme on the related input.
    const int n = output->outputChannels();
    appendOnChannels(elements, AUDIO_ELEMENT_MASTER, output, 0, n);
    if (n >= 3)
        appendOnChannels(elements, AUDIO_ELEMENT_HEADPHONES, output, 2, n);
    if (const AudioDevicePtr input = relatedInputOf(output)) {
        const int m = input->inputChannels();
        appendOnChannels(elements, AUDIO_ELEMENT_DECK1, input, 0, m);
        if (m >= 3)
            appendOnChannels(elements, AUDIO_ELEMENT_DECK2, input, 2, m);
    }
}

dj::UIDJError settings_audio::readAudioElements(AudioElements& elements, bool defaultsOnly)
{
    std::lock_guard lock(m_mutex);
    GetDevices();
    dj::UIDJError status;
    elements.clear();
    m_missingOutput.clear();
    m_routingNotices.clear();

    const QString master = store().get_property(SETTINGS_AUDIO, kDefaultMaster);
    if (!master.isEmpty())
        setBuiltInAudioDevice(master);
    findStoredOutput();
    if (output_devices.isEmpty()) {
        // With no output there is nothing to route to: the caller gets an empty list and the code
        // that getElements tests for, and m_defaultOutput keeps its text.
        status.code = DJERROR_DEVICE;
        return status;
    }
    if (m_currentOutput < 0) {
        if (!m_defaultOutput.isEmpty()) {
            // Keeps only the name: "Card;id;1" gives "Card". Text without two separators is kept
            // whole, and max stops the start position from going negative, which lastIndexOf would
            // count from the end.
            const int idAt = m_defaultOutput.lastIndexOf(';', std::max(0, int(m_defaultOutput.lastIndexOf(';')) - 1));
            m_missingOutput = idAt > 0 ? m_defaultOutput.left(idAt) : m_defaultOutput;
        }
        // A missing card plays through the system default output, else the first.
        m_currentOutput = 0;
        for (int i = 0; i < output_devices.size(); ++i) {
            if (output_devices[i] == g_built_audio) {
                m_currentOutput = i;
                break;
            }
        }
    }
    // Not null from here on: output_devices has entries and m_currentOutput points at one of them.
    const AudioDevicePtr current = currentDeviceLocked();

    if (!defaultsOnly) {
        // A count outside 0 to kMaxStoredElements is clamped, which bounds the loop whatever the
        // store holds.
        const int count = std::clamp(toInt(store().get_property(SETTINGS_AUDIO, kElementsNum), 0), 0,
            kMaxStoredElements);
        for (int n = 1; n <= count; ++n) {
            const auto group = store().get_advanced_property(SETTINGS_AUDIO, QString("%1%2").arg(kElementGroup).arg(n));
            const int type = toInt(group.value("type"), 0);
            const int channel = toInt(group.value("channel"), 0);
            if (type < AUDIO_ELEMENT_MASTER || type > AUDIO_ELEMENT_TIMECODE2 || channel < 0)
                continue;
            AudioElement e;
            e.type = AudioElementType(type);
            e.mono = toInt(group.value("mono"), 0) != 0;
            e.monoType = toInt(group.value("mono-type"), 0);
            if (e.monoType < 0 || e.monoType > 2)
                e.monoType = 0;
            e.channel = channel;
            const bool input = group.value("input").compare("yes", Qt::CaseInsensitive) == 0;
            const QString name = group.value("device-name");
            const QString id = group.value("device-id");
            const int kind = toInt(group.value("device-type"), 0);
            for (const auto& device : input ? input_devices : output_devices) {
                // All four values must agree here, where findStoredOutput accepts a name with a
                // type, or an id alone.
                if (sameIdentity(*device, name, id, kind, input)) {
                    e.device = device;
                    break;
                }
            }
            // Only devices present now; an unresolved element is never kept, and the page
            // says so before an OK would store the routing without it.
            if (!e.device) {
                m_routingNotices << tr("A %1 row on \"%2\" was left out: that sound card is not connected.")
                                        .arg(audioElementTypeName(e.type), name);
                continue;
            }
            // Outputs have to be on the current card itself; inputs pass here and are judged by
            // the filter below.
            const bool onCurrent = !input && sameIdentity(*e.device, current->name(), current->driver(),
                int(current->type()), current->isInput());
            if (onCurrent || input)
                elements.push_back(e);
        }
        // Elements of other cards go; inputs of the same or a related card stay.
        std::erase_if(elements, [&](const AudioElement& e) {
            const QString a = e.device->driver().split('&').first();
            const QString b = current->driver().split('&').first();
            return !(e.device->name() == current->name() || firstTwoPiecesEqual(e.device->driver(), current->driver())
                || are_devices_related(a, b));
        });
        // A channel the device does not have (a smaller card under the same name) never
        // reaches the engine; a pair that starts between two pairs, or runs past the last
        // channel, moves onto the pair that holds its first channel.
        std::erase_if(elements, [this](AudioElement& e) {
            const int channels = e.device->isInput() ? e.device->inputChannels() : e.device->outputChannels();
            // Must come before the pair repair, which counts on the first channel existing.
            // Channel 4 of a four-channel card is dropped; the notice calls it 5, since the texts
            // count from 1.
            if (e.channel >= channels) {
                m_routingNotices << tr("A %1 row on channel %2 was left out: \"%3\" has %4 channels.")
                                        .arg(audioElementTypeName(e.type))
                                        .arg(e.channel + 1)
                                        .arg(e.device->displayName())
                                        .arg(channels);
                return true;
            }
            if (!e.mono && channels > 1 && (e.channel % 2 != 0 || e.channel + 1 >= channels)) {
                // A pair starting on 3 of a four-channel card becomes min(3 - 1, 4 - 2) = 2,
                // reported as 4&5 moved to 3&4. The test for more than one channel keeps channels
                // - 2 from falling below 0.
                const int repaired = std::min(e.channel - e.channel % 2, channels - 2);
                m_routingNotices << tr("A %1 row on channels %2&%3 was moved to %4&%5 of \"%6\".")
                                        .arg(audioElementTypeName(e.type))
                                        .arg(e.channel + 1)
                                        .arg(e.channel + 2)
                                        .arg(repaired + 1)
                                        .arg(repaired + 2)
                                        .arg(e.device->displayName());
                e.channel = repaired;
            }
            return false;
        });
    }
    // Only the member follows a fallback card here; the stored property is written by
    // saveAudioElements or updateOutput.
    m_defaultOutput = outputText(current);
    if (elements.empty())
        buildDefaultRouting(elements);
    // Runs after the repair, because moving a pair can put it on top of another of the same type.
    elements = removeDuplicates(std::move(elements));
    setGlobalSamplingRateLocked();
    return status;
}

void settings_audio::saveAudioElements(AudioElements elements)
{
    AudioDevicePtr current;
    {
        std::lock_guard lock(m_mutex);
        current = currentDeviceLocked();
    }
    if (!current)
        return;
    auto& s = store();
    s.set_property(SETTINGS_AUDIO, kDefaultOutputSet, "yes");
    m_defaultOutput = outputText(current);
    s.set_property(SETTINGS_AUDIO, kDefaultOutput, m_defaultOutput);
    if (const AudioDevicePtr builtIn = getBuiltInAudioDevice(true))
        s.set_property(SETTINGS_AUDIO, kDefaultMaster, builtIn->displayName());
    s.set_property(SETTINGS_AUDIO, kElementsNum, QString::number(elements.size()));
    int n = 1;
    for (const AudioElement& e : elements) {
        if (!e.device)
            continue;
        QMap<QString, QString> group;
        group["type"] = QString::number(int(e.type));
        group["device-name"] = e.device->name();
        group["device-id"] = e.device->driver();
        group["device-type"] = QString::number(int(e.device->type()));
        group["mono"] = e.mono ? "1" : "0";
        group["mono-type"] = QString::number(e.monoType);
        group["channel"] = QString::number(e.channel);
        // The key is left out for outputs: readAudioElements takes anything but "yes" as an
        // output.
        if (e.device->isInput())
            group["input"] = "yes";
        s.set_advanced_property(SETTINGS_AUDIO, QString("%1%2").arg(kElementGroup).arg(n++), group);
    }
    s.modifyWhileActive();
}

AudioElements settings_audio::getElements(bool defaultsOnly, bool probe)
{
    AudioElements elements;
    const dj::UIDJError status = readAudioElements(elements, defaultsOnly);
    if (const AudioDevicePtr builtIn = getBuiltInAudioDevice(false))
        elements.push_back(makeElement(AUDIO_ELEMENT_MASTER, builtIn, 0, builtIn->outputChannels() == 1));
    if (!probe)
        return elements;
    auto* engine = BassControl::instanceIfCreated();
    // One output that opens is enough to accept the whole list. A failing output moves on to the
    // next element; without an engine, or on reaching an input, the list is returned untested.
    for (const AudioElement& e : elements) {
        AudioMixer* mixer = engine ? engine->getOutputMixerForAudioElement(m_pending.sampleRate, e) : nullptr;
        if (mixer) {
            // The mixer serves only as a test and is owned here, so it is freed before returning.
            delete mixer;
            return elements;
        }
        if (!engine || (e.device && e.device->isInput()))
            return elements;
    }
    // The stored elements failed, so the default routing is probed next; passing true for
    // defaultsOnly ends the recursion after one more call.
    if (!defaultsOnly)
        return getElements(true, true);
    if (status.code == DJERROR_DEVICE) {
        // One element without a device on channel -1 lets the caller tell a lack of output devices
        // from the empty list below, where devices exist but no element was accepted.
        AudioElement placeholder;
        placeholder.channel = -1;
        return {placeholder};
    }
    return {};
}

void settings_audio::updateOutput(const QString& output, bool probe)
{
    // Set before getElements, because findStoredOutput picks the card from this member.
    m_defaultOutput = output;
    store().set_property(SETTINGS_AUDIO, kDefaultOutput, output);
    sendToEngine(getElements(false, probe));
    UpdateUI();
}

AudioDevicePtr settings_audio::getCurrentOutputDevice()
{
    std::lock_guard lock(m_mutex);
    return currentDeviceLocked();
}

QString settings_audio::currentOutputName()
{
    const AudioDevicePtr device = getCurrentOutputDevice();
    return device ? device->displayName() : QString();
}

void settings_audio::addAudioElement(AudioElements& elements, int deviceIndex, AudioElementType type)
{
    if (deviceIndex < 0 || deviceIndex >= output_devices.size())
        return;
    const AudioDevicePtr& device = output_devices[deviceIndex];
    // Types other than master start on channel 2, so on a two-channel card they add nothing.
    appendOnChannels(elements, type, device, type == AUDIO_ELEMENT_MASTER ? 0 : 2, device->outputChannels());
}

bool settings_audio::setCurrentOutputDevice(int index, bool mixOut)
{
    if (index < 0 || index >= output_devices.size())
        return false;
    // The new routing is built from outputs alone; input elements of the previous routing are not
    // carried over.
    AudioElements elements;
    const int n = output_devices[index]->outputChannels();
    if (n > 0)
        addAudioElement(elements, index, AUDIO_ELEMENT_MASTER);
    if (n > 2)
        addAudioElement(elements, index, AUDIO_ELEMENT_HEADPHONES);
    {
        // The index must change before saveAudioElements, which looks up the card itself, and the
        // lock ends here because that method takes it again.
        std::lock_guard lock(m_mutex);
        m_currentOutput = index;
    }
    saveAudioElements(elements);
    store().set_property(SETTINGS_AUDIO, kMixOut, mixOut ? "yes" : "no");
    store().modifyWhileActive();
    m_savedOutput = index;
    PopulateComboSoundcard();
    UpdateUI();
    PopulateBuiltInSoundcard();
    applySettingsOverride();
    return true;
}

AudioElements settings_audio::removeDuplicates(AudioElements elements)
{
    AudioElements result;
    result.reserve(std::max<size_t>(elements.size(), kElementCapacity));
    for (AudioElement& e : elements)
        if (std::find(result.begin(), result.end(), e) == result.end())
            result.push_back(std::move(e));
    return result;
}

void settings_audio::readAudioOutputParams(cfg_sound_params& params)
{
    params.flag = false;
    AudioDevicePtr current;
    {
        std::lock_guard lock(m_mutex);
        current = currentDeviceLocked();
    }
    if (current) {
        params.sampleRate = global_settings.sound.get().sampleRate;
    }
    bool ok = false;
    const QString text = store().get_property(SETTINGS_AUDIO, kLatency);
    const int stored = text.toInt(&ok);
    // A missing or non-numeric latency becomes 128 and is written back, so the next read finds a
    // number.
    if (!ok) {
        params.latency = 128;
        store().set_property(SETTINGS_AUDIO, kLatency, "128");
        return;
    }
    params.latency = cfg_sound_params::snapLatency(stored);
    // A value off the notches is replaced in the store as well, so the next read finds the snapped
    // one.
    if (params.latency != stored)
        store().set_property(SETTINGS_AUDIO, kLatency, QString::number(params.latency));
}

void settings_audio::saveAudioOutputParams(cfg_sound_params params)
{
    store().set_property(SETTINGS_AUDIO, kSampleRate, QString::number(params.sampleRate));
    store().modifyWhileActive();
    store().set_property(SETTINGS_AUDIO, kLatency, QString::number(params.latency));
}

} // namespace dj::audio
