#include "core/ConstantsTables.h"

#include "core/AUDIOEnum.h"
#include "core/SettingsCategory_enum.h"

#include <QColor>
#include <QSet>
#include <gtest/gtest.h>

namespace {

using namespace dj;

TEST(ConstantsTables, KeyTables)
{
    EXPECT_STREQ(key_name[0], "A  Maj");
    EXPECT_STREQ(key_name[12], "a  min");
    EXPECT_STREQ(open_key_name[3], "1D");
    EXPECT_STREQ(camelot_key_name[0], "11B");
    EXPECT_STREQ(camelot_key_name[23], "1A");
    EXPECT_STREQ(openKeyColors[23], "#40ff81");
    QSet<QString> open, camelot;
    for (int k = 0; k < KEY_COUNT; ++k) {
        SCOPED_TRACE(k);
        EXPECT_TRUE(QColor::fromString(QLatin1String(openKeyColors[static_cast<size_t>(k)])).isValid());
        open.insert(QLatin1String(open_key_name[static_cast<size_t>(k)]));
        camelot.insert(QLatin1String(camelot_key_name[static_cast<size_t>(k)]));
    }
    EXPECT_EQ(open.size(), KEY_COUNT);
    EXPECT_EQ(camelot.size(), KEY_COUNT);
}

TEST(ConstantsTables, TrackColumns)
{
    EXPECT_EQ(trackColumnTitles.size(), 39u);
    EXPECT_STREQ(trackColumnTitles[0], "Title");
    EXPECT_STREQ(trackColumnTitles[30], "#");
    EXPECT_STREQ(trackColumnTitles[38], "Publisher");
    // The default order names every column exactly once.
    QSet<int> seen;
    for (const auto& entry : trackColumnDefaultOrder)
        seen.insert(entry.column);
    EXPECT_EQ(seen.size(), TRACK_COLUMN_COUNT);
    EXPECT_EQ(trackColumnDefaultOrder[8].column, 0);
    EXPECT_EQ(trackColumnDefaultOrder[8].width, 232);
    EXPECT_TRUE(trackColumnSizing[2].fixed);
    EXPECT_EQ(trackColumnSizing[2].minimumWidth, 67);
    EXPECT_FALSE(trackColumnSizing[0].fixed);
    EXPECT_TRUE(trackColumnDefaultVisible(31));
    EXPECT_FALSE(trackColumnDefaultVisible(7));
}

TEST(ConstantsTables, SmallTables)
{
    EXPECT_EQ(bpm_detection_ranges[3].id, 3);
    EXPECT_EQ(bpm_detection_ranges[3].min, 78.0);
    EXPECT_EQ(bpm_detection_ranges[3].max, 156.0);
    EXPECT_STREQ(bpm_detection_ranges[3].label, "78-156");
    EXPECT_STREQ(bpm_detection_ranges[0].label, "none (OFF)");
    EXPECT_EQ(searchByKeys.size(), 11u);
    EXPECT_STREQ(searchByKeys[10], "SEARCHBY_KEY");
    EXPECT_EQ(interfaceLanguages.size(), 14u);
    EXPECT_EQ(QString::fromUtf8(interfaceLanguages[8].name), QString::fromUtf8("русский"));
    EXPECT_EQ(colorNumberByName("Red"), 4);
    EXPECT_EQ(colorNumberByName("mauve"), -1);
    EXPECT_EQ(pitchRanges[9], 100);
    EXPECT_EQ(slipCoolDownTable[1].beats, 0.5);
    EXPECT_TRUE(pushButtonStyleSheet().startsWith("QPushButton { background-color: #191919; border-style: solid;"));
    EXPECT_TRUE(
        commonDialogStyleSheet().startsWith("QDialog{ font-weight=bold;border-width: 4px; background:#000000;}"));
}

TEST(ConstantsTables, PropertyAndCategoryNames)
{
    EXPECT_EQ(get_audio_property_name(AUDIO_PLAY_STATE), "AUDIO_PLAY_STATE");
    EXPECT_EQ(get_audio_property_name(5), "AUDIO_PROPERTY_5");
    EXPECT_EQ(get_audio_property_name(178), "AUDIO_PROPERTY_178");
    EXPECT_EQ(get_audio_property_name(0), QString());
    EXPECT_EQ(get_audio_property_by_name("AUDIO_BPM_RESULTS"), 35);
    EXPECT_EQ(static_cast<int>(AUDIO_STEM_POSITION), 171);
    int named = 0;
    for (int p = AUDIO_ENUM_FIRST; p <= AUDIO_ENUM_LAST; ++p) {
        const QString name = get_audio_property_name(p);
        EXPECT_EQ(get_audio_property_by_name(name), p);
        named += !name.startsWith("AUDIO_PROPERTY_");
    }
    EXPECT_EQ(named, 72); // the named properties and the position messages

    EXPECT_EQ(get_settings_category_name(SETTINGS_AUDIO), "audio");
    EXPECT_EQ(get_settings_category_name(SETTINGS_ABOUT), "about");
    EXPECT_EQ(get_settings_category_name(SETTINGS_SLIP_COOLDOWN_CHANGED), QString());
    EXPECT_EQ(get_settings_category_name(22), QString());
    EXPECT_EQ(get_settings_category_by_name("browser"), 14);
    EXPECT_EQ(get_settings_category_by_name("nope"), -1);
}

} // namespace
