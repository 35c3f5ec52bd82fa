#pragma once

// The keyboard map: the list of key bindings in global_settings.keyboard_shortcuts, its
// file "keyboard.xml" (KeyboardML) and the text form of an entry's action.
#include "core/KeyboardShorcut.h"

#include <QList>
#include <QString>

namespace dj {

// Files above this size are refused before parsing.
inline constexpr qint64 kMaxKeyboardFileBytes = 4 * 1024 * 1024;

// <user directory>/keyboard/keyboard.xml (the folder is created); for reading without
// userFileOnly, the factory file while the user has none.
QString get_keyboard_map_path(bool userFileOnly);

// chann=<channel>  action=<name> value="<value>" of the keyboard list's entry at index.
QString get_keyboard_action_string(int index);
QString get_string_from_action(int index);
// The same text for one entry.
QString keyboardActionText(const KeyboardShorcut& entry);

// Parses an action text; true when action, channel and a valid value were all read.
bool get_keyboard_action_from_string(const QString& text, UIActionEnum& action, int& channel, control_value& value);

namespace keyboard {

// Ctrl+Z, action Undo on channel 0 with a default value.
KeyboardShorcut undoEntry();

// The factory defaults in table order (Space first, Ctrl+Z last).
QList<KeyboardShorcut> factoryDefaults();

// Appends the entries of a keyboard file (empty path: the path for reading) and then the
// Undo entry. False, with the list untouched, when the file is missing, too large or not
// XML; error then says why.
bool load(const QString& path, QString* error = nullptr);

// Writes the list atomically (empty path: the user's file). An empty list writes nothing
// and succeeds. On failure the old file is kept and error says why.
bool save(const QString& path, QString* error = nullptr);

// Inserts each missing default at the front of the list.
void addDefaults();

} // namespace keyboard

} // namespace dj
