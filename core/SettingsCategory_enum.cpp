#include "core/SettingsCategory_enum.h"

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
    for (size_t i = 0; i < kCategoryNames.size(); ++i) {
        if (name == QLatin1String(kCategoryNames[i]))
            return static_cast<int>(i);
    }
    return -1;
}

} // namespace dj
