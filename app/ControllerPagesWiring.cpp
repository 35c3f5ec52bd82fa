#include "app/ControllerPagesWiring.h"

#include "browser/MappingEditor.h"
#include "core/AudioRecords.h"
#include "core/settings_manager.h"
#include "settings/controllers/mapping/midi_mapping_widget2.h"
#include "settings/KeyboardShortcutItemDelegate.h"
#include "settings/audio/settings_audio.h"
#include "settings/controllers/settings_hardware_control.h"
#include "settings/controllers/settings_mapping.h"
#include "settings/controllers/value_edit.h"
#include "view/main/DJMainWindow.h"

#include <QPointer>

namespace dj::main {

namespace {

// A controller's own sound card, as a page reports it, becomes the audio page's default
// output. The audio page is looked up at each report: the settings store owns it.
void outputToAudioPage(const QString& output, bool probe)
{
    if (auto* audio = qobject_cast<dj::audio::settings_audio*>(
            settings_manager::instance()->getSettingsPannel(SETTINGS_AUDIO)))
        audio->updateOutput(output, probe);
}

} // namespace

dj::settings_mapping* buildControllerPages(
    dj::midi::ControllerSettings* controllers, dj::view::DJMainWindow* window, const std::function<void(dj::settings_panel*)>& buttons)
{
    dj::view::MappingEditor::maker() = [](QWidget* parent) -> dj::view::MappingEditor* {
        return new dj::midi_mapping_widget2(parent);
    };
    // The keyboard page's action texts that do not parse open the mapped-action dialog.
    dj::KeyboardShortcutItemDelegate::setValueDialog(
        [](QWidget* parent, const QString& title, dj::UIActionEnum& action, int& channel, dj::control_value& value) {
            return dj::value_edit::editAction(parent, title, action, channel, value, nullptr);
        });
    // The Controllers page: one tab per connected controller with its mapping editor.
    auto* hardware = new dj::settings_hardware_control(controllers);
    QObject::connect(hardware, &dj::settings_hardware_control::updateOutput, hardware,
        [](const QString& output) { outputToAudioPage(output, true); }, Qt::DirectConnection);
    if (const QString output = hardware->getOutput(); !output.isEmpty())
        outputToAudioPage(output, false);
    if (buttons)
        buttons(hardware);
    settings_manager::instance()->register_settings_panel(SETTINGS_MIDI, hardware);

    auto* page = new dj::settings_mapping(controllers);
    QObject::connect(page, &dj::settings_mapping::updateOutput, page,
        [](const QString& output) { outputToAudioPage(output, true); }, Qt::DirectConnection);
    if (buttons)
        buttons(page);
    settings_manager::instance()->register_settings_panel(SETTINGS_MAPPING, page);
    if (window) {
        QPointer<dj::view::DJMainWindow> target(window);
        QObject::connect(page, &dj::settings_mapping::mappingModeRefused, window, [target](const QString& reason) {
            if (target)
                target->received_error(dj::DJERROR_NOTICE, 0,
                    QVariant::fromValue(dj::UIDJError(dj::DJERROR_NOTICE, reason, 95, 0)));
        });
    }
    return page;
}

} // namespace dj::main
