/*
 * Checks the catalogue of actions that can be mapped: the built-in one, the reading of value
 * lists, and a user file that takes its place. readMappingActions returns a list, while
 * loadMappingActions fills globalMappingActionList from the source that the option flags select.
 * Both the list and the flags are process-wide, so the last test puts them back.
 */
#include "midi/MappingAction.h"

#include "core/global_settings.h"
#include "core/paths.h"

#include <QFile>
#include <gtest/gtest.h>

namespace {

using namespace dj;

TEST(MappingAction, FactoryCatalogue)
{
    const QList<MappingAction> list = readMappingActions(QStringLiteral(":/midi/mapping/mappingActions.xml"));
    ASSERT_EQ(list.size(), 74);
    int counts[4] = {};
    for (const auto& entry : list)
        ++counts[entry.controlType];
    EXPECT_EQ(counts[MAPPING_CONTROL_BUTTON], 56);
    EXPECT_EQ(counts[MAPPING_CONTROL_KNOB], 12);
    EXPECT_EQ(counts[MAPPING_CONTROL_ENCODER], 6);
    // Entry numbers here count from 1, which is why the loop compares i + 1.
    const QList<int> noAssignment {2, 3, 4, 5, 6, 7, 8, 11, 21, 23, 24, 25};
    for (int i = 0; i < list.size(); ++i)
        EXPECT_EQ(list[i].noAssignment, noAssignment.contains(i + 1)) << "entry " << i + 1;

    EXPECT_EQ(list[26].shortText, QStringLiteral("Play/Pause"));
    EXPECT_EQ(list[26].action, UIActionEnum::play_pause);
    EXPECT_EQ(list[27].actionValue, control_value(CONTROL_AUTO, 0.0, true));
    const MappingAction& hotCue = list[44];
    EXPECT_EQ(hotCue.parameter1Text, QStringLiteral("cue number"));
    EXPECT_EQ(hotCue.valueList.size(), 8);
    EXPECT_EQ(hotCue.actionValue.kind, CONTROL_SET);
    EXPECT_EQ(list[53].actionValue.kind, CONTROL_SET); // "effect" with a value list
    const MappingAction& roll = list[46];
    ASSERT_EQ(roll.valueList.size(), 12);
    // The label keeps the fraction as written and the number is its quotient: 1/32 gives 0.03125.
    EXPECT_EQ(roll.valueList[0], qMakePair(QStringLiteral("1/32"), 0.03125));
    EXPECT_EQ(roll.valueList[3], qMakePair(QStringLiteral("1/4"), 0.25));
    EXPECT_EQ(list[0].channelMultiplier, 0);
}

TEST(MappingAction, ValueListsAreReadNeverRun)
{
    struct Case
    {
        const char* text;
        QList<QPair<QString, double>> expected;
    };
    // A range must rise and may hold at most 1024 values: 0...1024 has 1025 and yields nothing,
    // while 1...1024 below passes. In a semicolon list bad items are dropped one by one, so -1.5
    // and 1/4 survive beside a division by zero and script text.
    const Case cases[] = {
        {"1...3", {{"1", 1}, {"2", 2}, {"3", 3}}},
        {"8...1", {}},
        {"1...8...9", {}},
        {"0...1024", {}},
        {"-1.5;1/4;;x;1/0;while(true){};Math.PI", {{"-1.5", -1.5}, {"1/4", 0.25}}},
        {"2 / 8", {{"2 / 8", 0.25}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(parseMappingValueList(QString::fromLatin1(c.text)), c.expected);
    }
    EXPECT_EQ(parseMappingValueList(QStringLiteral("1...1024")).size(), 1024);
}

TEST(MappingAction, UserCatalogueReplacesTheFactoryOneWithTheOptionOn)
{
    QFile file(get_user_directory() + "/mappingActions.xml");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(R"(<actions>
 <!-- comment -->
 <action controlType="Knob" action="level"/>
 <action controlType="knob" action="no_such_action"/>
 <action controlType="output" action="play_pause" shortText="Play LED" channelMultiplier="x"/>
 <action controlType="button" action="PLAY_PAUSE"/>
 <action controlType="button" action="hot_cue" actionValue="auto" valueList="while(true){};2"/>
</actions>)");
    file.close();

    globalMappingActionList.clear();
    global_settings.internalFeatures = true;
    global_settings.loadConfigFromFile = true;
    loadMappingActions();
    // The flags are reset before the first ASSERT, so a failure cannot leave them on for other
    // tests.
    global_settings.internalFeatures = false;
    global_settings.loadConfigFromFile = false;
    // Of five entries two remain. Knob and PLAY_PAUSE fail because names are matched with their
    // case, and no_such_action is unknown.
    ASSERT_EQ(globalMappingActionList.size(), 2);
    EXPECT_EQ(globalMappingActionList[0].controlType, MAPPING_CONTROL_OUTPUT);
    EXPECT_EQ(globalMappingActionList[0].channelMultiplier, 0);
    EXPECT_EQ(globalMappingActionList[1].valueList, (QList<QPair<QString, double>> {{"2", 2}}));
    // The entry says auto, but a value list turns its kind into CONTROL_SET.
    EXPECT_EQ(globalMappingActionList[1].actionValue.kind, CONTROL_SET);
    EXPECT_TRUE(isMappableAction(UIActionEnum::hot_cue));
    EXPECT_FALSE(isMappableAction(UIActionEnum::level));

    // Without the option the built-in catalogue is read.
    globalMappingActionList.clear();
    // The user file is still on disk, so the flags alone decide which catalogue is read.
    loadMappingActions();
    EXPECT_EQ(globalMappingActionList.size(), 74);
    globalMappingActionList.clear();
}

} // namespace
