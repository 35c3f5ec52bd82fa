#pragma once

// The controller runtime's place in the program: its actions to the engine and the window,
// the engine's state to the controllers' lights, and its start. The program and the
// controllers' end-to-end test wire it through these functions.

#include "core/console_id.h"

#include <QList>
#include <QString>

#include <functional>

class QObject;

namespace dj::audio {
class BassControl;
}
namespace dj::view {
class DJMainWindow;
}
namespace dj::midi {
class ControllerSettings;
}

namespace dj::main {

// Show step 15, step 1: the controllers in use and their mappings, in the controllers page's
// place; its first refresh starts the first enumeration, and every re-enumeration refreshes
// it. The caller owns it.
dj::midi::ControllerSettings* createControllerSettings();

// Show step 14, row 3: each controller action reaches the window's screen handling on the
// GUI thread; a status text (midi_status) becomes a notice through errorSink's send_error,
// which row 9 takes to the window's alert zone. errorSink is the application controller.
void wireControllerActionsToWindow(dj::view::DJMainWindow* window, QObject* errorSink);

// Show step 16: rows 7, 8, 10 and 11, the engine's controller texts, the audio settings'
// controller provider, then Init.
void wireControllersToEngine(dj::audio::BassControl* engine);

// Show step 25, when step 23 found a controller with a sound card of its own: the first
// recognised controller in use is announced as its connection is (its last port name, the
// picture text of its mapping read back as UTF-8, its identity). Nothing when none is.
using ConsoleAnnouncement = std::function<void(const QString& name, const QString& picture, dj::console_id* id)>;
void announceConnectedController(dj::midi::ControllerSettings* controllers, const ConsoleAnnouncement& announce);

// The identities of the enumerated controllers, in enumeration order (with the sound card
// their mappings declare once loaded): what the audio settings' picker, reset and wizard
// read. Empty once the runtime is released.
QList<dj::console_id> enumeratedControllers();

} // namespace dj::main
