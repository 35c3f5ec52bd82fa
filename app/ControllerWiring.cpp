#include "app/ControllerWiring.h"

#include "app/MainController.h"
#include "audio/control/BassControl.h"
#include "core/AudioRecords.h"
#include "core/ControllerActionFlow.h"
#include "midi/ControllerSettings.h"
#include "midi/MidiController.h"
#include "settings/audio/AudioDeviceSource.h"
#include "view/main/DJMainWindow.h"

#include <QPointer>

namespace dj::main {

using dj::audio::BassControl;
using dj::midi::MidiController;

dj::midi::ControllerSettings* createControllerSettings()
{
    auto* settings = new dj::midi::ControllerSettings();
    QObject::connect(MidiController::getInstance(), &MidiController::midi_device_changed, settings,
        &dj::midi::ControllerSettings::update_midi_device_list, Qt::UniqueConnection);
    return settings;
}

void wireControllerActionsToWindow(dj::view::DJMainWindow* window, QObject* errorSink)
{
    MidiController* runtime = MidiController::getInstance();
    auto* controller = qobject_cast<MainController*>(errorSink);
    // Input threads emit the relay themselves: the window as context puts this on the GUI
    // thread, never on an input thread that holds its action lock.
    QObject* context = window ? static_cast<QObject*>(window) : errorSink;
    if (!context || context->property("quvara.controllerActionsWired").toBool())
        return;
    context->setProperty("quvara.controllerActionsWired", true);
    QPointer<dj::view::DJMainWindow> target(window);
    QObject::connect(runtime, &MidiController::send_midi_action, context,
        [target, controller](dj::UIActionEnum action, int, const dj::control_value& value) {
            if (action == dj::UIActionEnum::midi_status && !value.text.isEmpty() && controller) {
                emit controller->send_error(dj::DJERROR_NOTICE, 0,
                    QVariant::fromValue(dj::UIDJError(dj::DJERROR_NOTICE, value.text, 95, 0)));
                return;
            }
            if (target)
                target->handleScreenActions(action, false);
        });
    if (controller && window)
        QObject::connect(controller, &MainController::send_error, window, &dj::view::GUIView::received_error,
            Qt::UniqueConnection);
}

void announceConnectedController(dj::midi::ControllerSettings* controllers, const ConsoleAnnouncement& announce)
{
    if (!controllers || !announce)
        return;
    for (const dj::midi::ControllerSettings::InUse& entry : controllers->inUse()) {
        if (!entry.id.known)
            continue;
        // The receiver gets the entry's own identity, as the load's announcement gives it.
        dj::midi::ControllerSettings::InUse* live = controllers->entry(entry.serial);
        if (!live)
            return;
        announce(live->id.portNames.isEmpty() ? QString() : live->id.portNames.last(),
            QString::fromUtf8(live->picture.toLatin1()), &live->id);
        return;
    }
}

QList<dj::console_id> enumeratedControllers()
{
    QList<dj::console_id> controllers;
    // Asked after the runtime went (shutdown), there are none: asking must not make another.
    if (!MidiController::exists())
        return controllers;
    for (const dj::midi::MidiDeviceEntry& entry : MidiController::getInstance()->enum_midi_device_names())
        controllers.append(entry.id);
    return controllers;
}

void wireControllersToEngine(BassControl* engine)
{
    MidiController* runtime = MidiController::getInstance();
    // Before Init, so the first enumeration is what the audio settings see.
    dj::audio::setControllerProvider(&enumeratedControllers);
    if (runtime->isInitialised())
        return;
    if (engine) {
        QObject::connect(runtime, &MidiController::send_midi_action, engine, &BassControl::received_controller_action,
            Qt::UniqueConnection);
        // The engine acknowledges every action: a flood waits in the ports, not in its queue.
        dj::controllerActionFlow().open();
        QObject::connect(engine, &BassControl::send_audio_property_changed_fps_rate, runtime,
            &MidiController::received_audio_property_changed, Qt::UniqueConnection);
        QObject::connect(engine, &BassControl::send_audio_visuals_changed, runtime,
            &MidiController::receive_audio_visuals_changed, Qt::UniqueConnection);
        QObject::connect(engine, &BassControl::send_audio_position_changed, runtime,
            &MidiController::received_audio_position_changed, Qt::UniqueConnection);
        // The filter effect's name for the controllers' displays, as every property goes.
        QObject::connect(engine, &BassControl::send_controller_text, runtime,
            [runtime](dj::AUDIOEnum property, int channel, const QString& text) {
                emit runtime->send_audio_property_changed(property, channel, QVariant(text));
            });
    }
    runtime->Init();
}

} // namespace dj::main
