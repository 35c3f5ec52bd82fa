#include "core/UIActionEnum.h"

#include <QSet>
#include <gtest/gtest.h>

namespace {

using dj::UIActionEnum;

TEST(UIActionEnum, NameLookupStripsBlanksAndQuotesAndIgnoresCase)
{
    struct Case
    {
        const char* name;
        UIActionEnum id;
    };
    const Case cases[] = {
        {" \"Play_Pause\" ", UIActionEnum::play_pause},
        {"BROWSER_FOLDER/FILES", UIActionEnum::browser_folder_files},
        {"update all tracks tables", UIActionEnum::update_all_tracks_tables},
        {"updatealltrackstables", UIActionEnum::update_all_tracks_tables},
        {"bpm_tap", UIActionEnum::BPM_tap},
        {"AutoHotCue", UIActionEnum::AutoHotCue},
        {"nothing", UIActionEnum::nothing},
        {"bogus", UIActionEnum::nothing},
        {"", UIActionEnum::nothing},
        {"play_pause_", UIActionEnum::nothing},
        {"set_wetness_lmits", UIActionEnum::set_wetness_lmits},
        {"\tloop_in\n", UIActionEnum::loop_in},
        {"pl\xC3\xA0y_pause", UIActionEnum::nothing},
        {"play_pause_play_pause_play_pause_play_pause_play_pause_play_pause_play_pause", UIActionEnum::nothing},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(dj::get_action_id_by_name(QString::fromUtf8(c.name)), c.id);
    }
    EXPECT_EQ(dj::toInt(dj::get_action_id_by_name(" \"Play_Pause\" ")), 15);
    EXPECT_EQ(dj::toInt(dj::get_action_id_by_name("BROWSER_FOLDER/FILES")), 139);
    EXPECT_EQ(dj::toInt(dj::get_action_id_by_name("update all tracks tables")), 168);
}

TEST(UIActionEnum, TableHas273DistinctRowsAndEveryNameResolvesToItself)
{
    const auto table = dj::actionTable();
    ASSERT_EQ(table.size(), 273u);
    QSet<QString> names;
    for (size_t i = 0; i < table.size(); ++i) {
        const auto& row = table[i];
        SCOPED_TRACE(row.name);
        EXPECT_EQ(static_cast<size_t>(row.id), i);
        EXPECT_GE(row.group, 0);
        EXPECT_LT(row.group, dj::UI_ACTION_GROUP_COUNT);
        const QString name = QString::fromUtf8(row.name);
        EXPECT_FALSE(names.contains(name));
        names.insert(name);
        EXPECT_EQ(dj::get_action_id_by_name(name), row.id);
        EXPECT_EQ(dj::get_action_name(row.id), name);
    }
    EXPECT_EQ(dj::get_action_name(UIActionEnum::action_49), "action_49");
    EXPECT_EQ(dj::get_action_name(static_cast<UIActionEnum>(273)), QString());
    EXPECT_EQ(dj::get_action_help(UIActionEnum::browser_folder_files),
        "Toggles selection between tree and file view of the browser");
    EXPECT_EQ(dj::get_action_group_name(13), "Output LED");
    EXPECT_EQ(dj::get_action_group_name(14), QString());
}

} // namespace
