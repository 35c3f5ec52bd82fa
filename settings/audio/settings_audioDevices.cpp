// The process-wide device lists, the system default output, the built-in device for the
// master copy, the sound-card box and the sample rate.
#include "settings/audio/settings_audio.h"

#include "core/UsageEvents.h"
#include "core/global_settings.h"
#include "core/settings_manager.h"
#include "settings/audio/AudioDeviceSource.h"
#include "settings/audio/MasterOutComboBox.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFontMetrics>

namespace dj::audio {

// m_currentOutput is an index into this list, so adding to or removing from the list can make that
// index point at another card.
QList<AudioDevicePtr> settings_audio::output_devices;
QList<AudioDevicePtr> settings_audio::input_devices;
AudioDevicePtr g_built_audio;

namespace {

// Dynamic property names under which reconcile stores the latest enumeration on each device;
// acceptedRates and GetDevices read them back.
constexpr const char* kRatesProperty = "quvaraAcceptedRates";
constexpr const char* kDefaultProperty = "quvaraSystemDefault";
// The order is the preference: deviceRateToAccepted takes the first of these that the card
// accepts.
constexpr int kFallbackRates[] = {44100, 48000, 88200, 96000};

QString g_usbRoot = QStringLiteral("/sys/bus/usb/devices");

// Identity of a card across refreshes. Rates, card number and the default flag are left out, so a
// change in them keeps the existing object.
bool corresponds(const AudioDevice& d, const SoundCardInfo& info, bool input)
{
    return d.name() == info.name && d.driver() == info.driver && d.type() == AUDIO_DEVICE_SYSTEM
        && d.isInput() == input;
}

// Reconciles a process-wide list with a fresh enumeration: entries keep their objects and
// order, vanished ones go, new ones are appended.
void reconcile(QList<AudioDevicePtr>& list, const QList<SoundCardInfo>& fresh, bool input)
{
    // A disabled card is dropped here and is then treated exactly like one that vanished.
    QList<SoundCardInfo> enabled;
    for (const SoundCardInfo& info : fresh)
        if (info.enabled)
            enabled.append(info);
    // This releases the list's reference alone; an element or row that still shares the device
    // keeps the object alive.
    list.removeIf([&](const AudioDevicePtr& d) {
        return std::none_of(
            enabled.begin(), enabled.end(), [&](const SoundCardInfo& info) { return corresponds(*d, info, input); });
    });
    // Outputs count from 1 and inputs from 0 over the enabled cards. The skipped "Default" output
    // still uses up its number: for A, Default, B the new objects get 1 and 3.
    int number = input ? 0 : 1;
    for (const SoundCardInfo& info : enabled) {
        const int deviceNumber = number++;
        AudioDevicePtr existing;
        // The search also sees devices appended earlier in this pass, so a card enumerated twice
        // ends up with one object.
        for (const auto& d : list)
            if (corresponds(*d, info, input))
                existing = d;
        if (!existing) {
            // The layer's own "Default" output is the system's choice, not a card.
            if (!input && info.name == QLatin1String("Default"))
                continue;
            existing = AudioDevicePtr::create(
                info.name, info.name, info.driver, info.card, AUDIO_DEVICE_SYSTEM, deviceNumber, input);
            list.append(existing);
        }
        // Written to kept devices as well as new ones, since the rates and the system default can
        // change between two refreshes.
        existing->setProperty(kRatesProperty, QVariant::fromValue(info.rates));
        existing->setProperty(kDefaultProperty, info.isDefault);
    }
}

// Outputs are searched before inputs, so a driver string present in both lists yields the output.
// Null when neither has it.
AudioDevicePtr deviceByDriver(const QString& driver)
{
    for (const auto* list : {&settings_audio::output_devices, &settings_audio::input_devices})
        for (const auto& d : *list)
            if (d->driver() == driver)
                return d;
    return {};
}

} // namespace

// Takes no lock itself: the caller holds m_mutex, as readAudioDevices does. The selection is
// dropped first because reconciling can shift the indexes, so it has to be found again afterwards.
void settings_audio::GetDevices()
{
    m_currentOutput = -1;
    const auto source = audioDeviceSource();
    const QList<SoundCardInfo> outputs = source->outputs();
    const QList<SoundCardInfo> inputs = source->inputs();
    reconcile(output_devices, outputs, false);
    reconcile(input_devices, inputs, true);
    // Cleared before the search so that a former default which vanished or lost its role is not
    // kept; with no default reported it stays null.
    g_built_audio.reset();
    for (const auto& d : output_devices) {
        if (d->property(kDefaultProperty).toBool()) {
            g_built_audio = d;
            break;
        }
    }
}

void settings_audio::clearDevices()
{
    output_devices.clear();
    input_devices.clear();
    g_built_audio.reset();
}

QList<AudioDevicePtr> settings_audio::getOutputDevices()
{
    std::lock_guard lock(m_mutex);
    // The copy is made under the lock, so the caller walks a stable list, though its entries are
    // still the shared device objects.
    return output_devices;
}

QList<AudioDevicePtr> settings_audio::getInputDevices()
{
    std::lock_guard lock(m_mutex);
    return input_devices;
}

// The first output with this display name wins; an unknown name leaves the earlier choice in
// place.
void settings_audio::setBuiltInAudioDevice(const QString& displayName)
{
    for (const auto& d : output_devices) {
        if (d->displayName() == displayName) {
            m_builtIn = d;
            return;
        }
    }
}

// Without force the result is null unless the mix-out setting is "yes". Otherwise the chosen
// device comes before the system default, and the result is still null when neither exists.
AudioDevicePtr settings_audio::getBuiltInAudioDevice(bool force)
{
    const bool mixOut = settings_manager::instance()->get_property(SETTINGS_AUDIO, "internal-soundcard-mix-out")
        == QLatin1String("yes");
    if (!force && !mixOut)
        return {};
    return m_builtIn ? m_builtIn : g_built_audio;
}

// The arguments are driver strings. Two devices are related when their models are equal and not
// empty, so cards of unknown model never match each other.
bool settings_audio::are_devices_related(const QString& a, const QString& b)
{
    const AudioDevicePtr da = deviceByDriver(a);
    const AudioDevicePtr db = deviceByDriver(b);
    return da && db && !da->model().isEmpty() && da->model() == db->model();
}

QList<int> settings_audio::acceptedRates(const AudioDevice* device)
{
    return device ? device->property(kRatesProperty).value<QList<int>>() : QList<int>();
}

// Keeps the wanted rate if the card accepts it. With 96000 wanted and 44100 and 48000 accepted,
// the result is 44100; a card accepting just 16000 and 32000 gives 16000, its lowest. With no
// known rates it is 44100.
int settings_audio::deviceRateToAccepted(const AudioDevicePtr& device, int rate) const
{
    const QList<int> rates = acceptedRates(device.get());
    if (rates.contains(rate))
        return rate;
    for (int candidate : kFallbackRates)
        if (rates.contains(candidate))
            return candidate;
    return rates.isEmpty() ? 44100 : rates.first();
}

void settings_audio::set_global_sampling_rate()
{
    std::lock_guard lock(m_mutex);
    setGlobalSamplingRateLocked();
}

// The caller must hold m_mutex, which is not recursive; set_global_sampling_rate is the entry that
// takes it.
void settings_audio::setGlobalSamplingRateLocked()
{
    const AudioDevicePtr current = currentDeviceLocked();
    if (!current)
        return;
    // The card does not remember a rate chosen by a program: the program does.
    auto* s = settings_manager::instance();
    bool ok = false;
    const int stored = s->get_property(SETTINGS_AUDIO, "outputs-samplerate").toInt(&ok);
    // A missing or unreadable setting is passed as 0, which sends the choice to the fallback
    // rates.
    const int rate = deviceRateToAccepted(current, ok ? stored : 0);
    if (!ok || rate != stored)
        s->set_property(SETTINGS_AUDIO, "outputs-samplerate", QString::number(rate));
    // A card another program left at another rate is set back to ours, as the engine's
    // open would, so the page shows the rate that plays.
    if (const int cardRate = current->nominalSampleRate(); cardRate > 0 && cardRate != rate)
        current->SetSamplingRate(rate);
    global_settings.sound.update([rate](cfg_sound_params& p) { p.sampleRate = rate; });
}

void settings_audio::setUsbDeviceRoot(const QString& root)
{
    g_usbRoot = root;
}

bool settings_audio::isConsolePresent(const QString& ids)
{
    struct UsbId
    {
        uint vendor;
        uint product;
    };
    QList<UsbId> present;
    const QDir root(g_usbRoot);
    for (const QString& entry : root.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile vendor(root.filePath(entry + "/idVendor"));
        QFile product(root.filePath(entry + "/idProduct"));
        // Entries without both id files, such as the interface directories of sysfs, are skipped
        // here.
        if (!vendor.open(QIODevice::ReadOnly) || !product.open(QIODevice::ReadOnly))
            continue;
        bool okVendor = false;
        bool okProduct = false;
        // The file holds hexadecimal text with a line end, so "1d6b\n" is trimmed and read as
        // 0x1d6b.
        const uint v = QString::fromLatin1(vendor.read(16)).trimmed().toUInt(&okVendor, 16);
        const uint p = QString::fromLatin1(product.read(16)).trimmed().toUInt(&okProduct, 16);
        if (okVendor && okProduct)
            present.append({v, p});
    }
    for (const QString& entry : ids.split(';', Qt::SkipEmptyParts)) {
        const QStringList parts = entry.split(':');
        // A missing or unreadable half becomes 0. Comparing numbers rather than text makes letter
        // case and leading zeros irrelevant.
        const uint v = parts.value(0).toUInt(nullptr, 16);
        const uint p = parts.value(1).toUInt(nullptr, 16);
        for (const UsbId& id : present)
            if (id.vendor == v && id.product == p)
                return true;
    }
    return false;
}

void settings_audio::PopulateComboSoundcard()
{
    // Disconnected while the box is refilled, so that populateBox does not run the handler as if
    // the user had chosen a card; the connection is restored at the end.
    if (m_masterOut)
        disconnect(m_masterOut, &QComboBox::currentIndexChanged, this, &settings_audio::onCombobox_master_out_changed);
    // Makes onCombobox_audio_device_changed ignore the index changes that clear, insertItem and
    // setCurrentIndex cause below.
    m_updating = true;
    QStringList labels;
    for (const AudioDevicePtr& d : std::as_const(output_devices)) {
        switch (d->type()) {
        case AUDIO_DEVICE_SYSTEM:
            labels.append(d->displayName());
            break;
        case AUDIO_DEVICE_DRIVER1:
            labels.append(d->displayName() + " (ASIO)");
            break;
        case AUDIO_DEVICE_DRIVER2:
            labels.append(d->displayName() + " (WASAPI)");
            break;
        }
    }
    // The same cards as the box lists already: refilling it would only lay it out again.
    bool same = m_audioDeviceBox->count() == output_devices.size();
    // The device object is compared as well as the text, because a card that was removed and came
    // back has the same label but a new object.
    for (int i = 0; same && i < output_devices.size(); ++i)
        same = m_audioDeviceBox->itemText(i) == labels[i]
            && m_audioDeviceBox->itemData(i).value<AudioDevicePtr>() == output_devices[i];
    if (!same)
        m_audioDeviceBox->clear();
    int select = -1;
    const QFontMetrics metrics(m_audioDeviceBox->font());
    for (int i = 0; i < output_devices.size(); ++i) {
        const QString& label = labels[i];
        if (!same)
            m_audioDeviceBox->insertItem(i, label, QVariant::fromValue(output_devices[i]));
        // Text width plus 50 pixels, capped at half the page: a 230 pixel label asks for 280,
        // which an 800 pixel page grants and a 500 pixel page cuts to 250.
        const int wanted = metrics.horizontalAdvance(label) + 50;
        if (m_audioDeviceBox->width() < wanted)
            m_audioDeviceBox->setFixedWidth(std::min(wanted, width() / 2));
        if (m_masterOut)
            m_masterOut->setFixedWidth(m_audioDeviceBox->width());
        if (i == m_currentOutput)
            select = i;
    }
    // With no current output, select is -1 and the box keeps the row it has.
    if (select >= 0 && select < m_audioDeviceBox->count())
        m_audioDeviceBox->setCurrentIndex(select);
    if (m_masterOut)
        m_masterOut->populateBox(m_audioDeviceBox->currentIndex());
    // Seeds the built-in device from the system default once; a device already set is not
    // replaced.
    if (!m_builtIn && g_built_audio)
        setBuiltInAudioDevice(g_built_audio->displayName());
    if (m_masterOut)
        connect(m_masterOut, &QComboBox::currentIndexChanged, this, &settings_audio::onCombobox_master_out_changed);
}

void settings_audio::onCombobox_audio_device_changed(int row)
{
    if (row < 0 || m_updating)
        return;
    const AudioDevicePtr chosen = m_audioDeviceBox->itemData(row).value<AudioDevicePtr>();
    {
        // The lock ends with this block, before the calls below: other methods of the page lock
        // the same non-recursive mutex and would deadlock.
        std::lock_guard lock(m_mutex);
        // Looked up by device object, not by row. If the device has left the list, the previous
        // selection stands.
        const int at = output_devices.indexOf(chosen);
        if (at >= 0)
            m_currentOutput = at;
        if (m_currentOutput < 0)
            return;
        m_defaultOutput = outputText(currentDeviceLocked());
    }
    PopulateComboSoundcard();
    UpdateUI();
    PopulateBuiltInSoundcard();
    applySettingsOverride();
}

void settings_audio::readAudioDevices()
{
    // Rows are built from pointers to elements, so they go before the elements are cleared.
    removeAllRows();
    m_elements.clear();
    // Appending up to kElementCapacity elements does not reallocate, so pointers into the vector,
    // like those AddAudioElementWidget takes, stay valid.
    m_elements.reserve(kElementCapacity);
    {
        std::lock_guard lock(m_mutex);
        GetDevices();
    }
    for (const auto& d : output_devices) {
        if (d->displayName().isEmpty())
            continue;
        dj::reportUsageEvent(dj::TrackingEvents::audio_device, d->displayName());
        dj::trackUsageEvent(dj::TrackingEvents::audio_device, 0, 0, d->displayName(), QString());
    }
}

} // namespace dj::audio
