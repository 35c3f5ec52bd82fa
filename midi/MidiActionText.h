#pragma once

#include "core/ConsoleMapping.h"

#include <QString>
#include <QStringList>

namespace dj {

// The one-line text of a mapped action, as the "action" attribute of a mapping file holds it:
// chann=<channel>  action=<name> value="<value>" [conditionK="n"] [takeover="1"]
// [takeover-buddy="a;b"].
QString get_string_from_midi_action(const ConsoleAction& action);

// Reads such a text; keys may come in any order. An absent "value=" leaves value as the
// caller set it; the buddy list is replaced only when "takeover-buddy=" occurs. Always true.
bool get_midi_action_from_string(const QString& text, UIActionEnum& action, int& channel, control_value& value,
    int32_t conditions[4], bool& takeover, QStringList& takeoverBuddies);

} // namespace dj
