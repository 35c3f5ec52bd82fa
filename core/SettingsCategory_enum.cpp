#include "core/SettingsCategory_enum.h"

#include "core/NameTable.h"

#include <array>

namespace dj {

namespace {

constexpr std::array<const char*, SETTINGS_NAMED_CATEGORY_COUNT> kCategoryNames = {
    "audio",
    "vjing",
    "connect",
    "effects",
    "skin",
    "midi",
    "mapping",
    "keyboard",
    "db",
    "record",
    "editor",
    "general",
    "deck",
    "mixer",
    "browser",
    "about",
};

} // namespace

QString get_settings_category_name(int category)
{
    if (!hasSettingsElement(category))
        return {};
    return QString::fromLatin1(kCategoryNames[static_cast<size_t>(category)]);
}

int get_settings_category_by_name(const QString& name)
{
    return indexOfName(kCategoryNames, name);
}

} // namespace dj
