/*
 * Runs each audio page test against its own settings store, default sound parameters and an empty
 * card list, and takes all of it down again afterwards. The static helpers reach the store through
 * the settings_manager singleton under SETTINGS_AUDIO, so a test can store values before
 * makePage() builds the page.
 */
#include "AudioPageFixture.h"

#include "audio/engine/AudioDevice.h"
#include "settings/audio/AudioDeviceSource.h"
#include "core/global_settings.h"
#include "core/paths.h"

#include <QFile>

namespace quvara::settings::test {

void AudioPageTest::freshStore()
{
    // The store owns the registered page, so a pointer from an earlier makePage() is dead after
    // this.
    dj::settings_manager::release();
    // The user folder is found once per process: start from an empty config.xml.
    QFile::remove(dj::get_user_directory() + "/config.xml");
}

void AudioPageTest::SetUp()
{
    freshStore();
    dj::global_settings.sound.set(dj::cfg_sound_params {});
    m_source = installCards({});
}

void AudioPageTest::TearDown()
{
    // The page goes with the store, before the device list and its source are taken away.
    dj::settings_manager::release();
    QFile::remove(dj::get_user_directory() + "/config.xml");
    dj::audio::settings_audio::clearDevices();
    dj::audio::setAudioDeviceSource(nullptr);
}

dj::audio::settings_audio* AudioPageTest::makePage()
{
    auto* page = new dj::audio::settings_audio;
    page->resize(900, 700);
    dj::settings_manager::instance()->register_settings_panel(dj::SETTINGS_AUDIO, page);
    return page;
}

void AudioPageTest::set(const QString& key, const QString& value)
{
    dj::settings_manager::instance()->set_property(dj::SETTINGS_AUDIO, key, value);
}

QString AudioPageTest::get(const QString& key)
{
    return dj::settings_manager::instance()->get_property(dj::SETTINGS_AUDIO, key);
}

void AudioPageTest::storeGroup(int n, const QMap<QString, QString>& group)
{
    dj::settings_manager::instance()->set_advanced_property(
        dj::SETTINGS_AUDIO, QString("audioelement%1").arg(n), group);
}

// The base TearDown() leaves this provider installed; a suite that calls this resets it with
// setControllerProvider(nullptr), as WizardSoundTest does.
void AudioPageTest::installPadOnNullOutput2()
{
    dj::audio::setControllerProvider([] {
        dj::console_id pad;
        pad.portNames = {"Null output 2 MIDI"};
        pad.soundcardChannels = 4;
        pad.soundcardVolume = true;
        return QList<dj::console_id>({pad});
    });
}

// A mono input of type 0 on channel 2 with monoType 1 reads "0:2m1i"; an element without a device
// gets no "i".
QStringList AudioPageTest::describe(const std::vector<dj::audio::AudioElement>& elements)
{
    QStringList out;
    for (const auto& e : elements) {
        QString text = QString("%1:%2").arg(int(e.type)).arg(e.channel);
        if (e.mono)
            text += QString("m%1").arg(e.monoType);
        if (e.device && e.device->isInput())
            text += "i";
        out << text;
    }
    return out;
}

} // namespace quvara::settings::test
