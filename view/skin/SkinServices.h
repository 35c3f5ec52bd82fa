#pragma once

// Neighbours of the skin that live above it (the main window's help overlay and game, the
// sample-pack and recording dialogs, the controller catalogue). The application installs
// what exists; with nothing installed the skin logs once and carries on without it.
#include "core/UIActionEnum.h"
#include "core/control_value.h"

#include <QString>
#include <functional>

class QObject;
class QWidget;

namespace dj::view {

class HelpOverlay;

struct SkinServices
{
    // The main window's help overlay; default: a plain hidden HelpOverlay.
    std::function<HelpOverlay*(QWidget* window)> makeHelpOverlay;
    // Opens the unpack dialog of a ".djz" archive. The returned object's
    // send_ui_action(dj::UIActionEnum,int,dj::control_value) is relayed to the hub.
    std::function<QObject*(UIActionEnum action, int channel, const control_value& value, bool flag,
        QWidget* window)>
        openUnpackDialog;
    // Shows the hidden game.
    std::function<void(QWidget* window)> showGame;
    // Reports a screen name to the usage analytics.
    std::function<void(const QString& screen)> reportScreen;
    // True when the action is in the controller catalogue of mappable actions.
    std::function<bool(UIActionEnum action)> isMappable;

    // The services in force (empty members until the application fills them).
    static SkinServices& instance();
};

// Logs once per name that a service is missing; returns false so callers can write
// `if (!services.x) return missingService("x");`.
bool missingService(const char* name);

} // namespace dj::view
