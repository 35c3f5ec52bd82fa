#pragma once

#include <QMetaType>
#include <QString>
#include <cstdint>

namespace dj {

// Settings categories. 0-15 are the elements of config.xml; 17, 19, 20 and 21 are only
// announced through settings_changed and have no element (16 and 18 are unused).
enum SettingsCategory_enum : int32_t {
    SETTINGS_AUDIO = 0,
    SETTINGS_VJING = 1,
    SETTINGS_CONNECT = 2,
    SETTINGS_EFFECTS = 3,
    SETTINGS_SKIN = 4,
    SETTINGS_MIDI = 5,
    SETTINGS_MAPPING = 6,
    SETTINGS_KEYBOARD = 7,
    SETTINGS_DB = 8,
    SETTINGS_RECORD = 9,
    SETTINGS_EDITOR = 10,
    SETTINGS_GENERAL = 11,
    SETTINGS_DECK = 12,
    SETTINGS_MIXER = 13,
    SETTINGS_BROWSER = 14,
    SETTINGS_ABOUT = 15,
    SETTINGS_DECK_EQUALIZER_CHANGED = 17,
    SETTINGS_WAVEFORM_COLORS_CHANGED = 19,
    SETTINGS_CONTROL_TO_STEMS_CHANGED = 20,
    SETTINGS_SLIP_COOLDOWN_CHANGED = 21,
};

inline constexpr int SETTINGS_NAMED_CATEGORY_COUNT = 16;
inline constexpr int SETTINGS_CATEGORY_LAST = 21;

// Element name of a category in config.xml ("audio" ... "about"); empty for 16-21 and
// anything else, which have no element.
QString get_settings_category_name(int category);

// The inverse; -1 for an unknown name.
int get_settings_category_by_name(const QString& name);

constexpr bool hasSettingsElement(int category)
{
    return category >= 0 && category < SETTINGS_NAMED_CATEGORY_COUNT;
}

} // namespace dj

Q_DECLARE_METATYPE(dj::SettingsCategory_enum)
