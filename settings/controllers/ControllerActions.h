#pragma once

// The mapped actions of one controller, as the per-controller list of the settings object
// holds them: row i of a mapping table is action i.
#include "core/global_settings.h"

#include <utility>

namespace dj {

inline QList<ConsoleAction> controllerActions(const console_id& id)
{
    const ControllerLists lists = global_settings.controllerLists.get();
    for (const auto& [key, actions] : lists.mappedActions) {
        if (key == id)
            return actions;
    }
    return {};
}

template<typename F> void editControllerActions(const console_id& id, F&& edit)
{
    global_settings.controllerLists.update(
        [&](ControllerLists& lists) { std::forward<F>(edit)(valueForConsole(lists.mappedActions, id)); });
}

inline void setControllerActions(const console_id& id, const QList<ConsoleAction>& actions)
{
    global_settings.controllerLists.update([&](ControllerLists& lists) {
        lists.removeMappedActions(id);
        valueForConsole(lists.mappedActions, id) = actions;
    });
}

} // namespace dj
