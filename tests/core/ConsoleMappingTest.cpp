#include "core/ConsoleMapping.h"

#include "core/MetaTypes.h"
#include "core/global_settings.h"

#include <QVariant>
#include <algorithm>
#include <gtest/gtest.h>

namespace {

using namespace dj;

TEST(ConsoleMapping, Defaults)
{
    const ConsoleAction action;
    EXPECT_EQ(action.conditions, (std::array<int32_t, 4> {-1, -1, -1, -1}));
    EXPECT_FALSE(action.takeover);
    EXPECT_TRUE(action.outputEnabled);
    EXPECT_EQ(action.lastOutputValue, -1.0f);
    EXPECT_EQ(action.value.kind, CONTROL_AUTO);

    EXPECT_TRUE(OutputConsoleMessage().sendEnabled);
    const InputConsoleMessage input;
    EXPECT_EQ(input.sendRatio, 100);
    EXPECT_EQ(input.max, 0x7F);
    EXPECT_EQ(input.stepsPerTurn, 128);
    EXPECT_EQ(ConsoleMapping().filePath, QStringLiteral("error"));
    EXPECT_FALSE(HidMessage().isValid());
    EXPECT_EQ(consoleMessageTypeText(CONSOLE_MESSAGE_PAD_INTERVAL), QStringLiteral("pad_interval"));
    EXPECT_EQ(consoleMessageTypeText(ConsoleMessageType_enum(17)), QStringLiteral("toggle"));
}

TEST(ConsoleMapping, EqualityLeavesOutHidSliceAndOutputExtras)
{
    InputConsoleMessage a;
    a.message = QStringLiteral("B0 10 {value}");
    InputConsoleMessage b = a;
    b.hidMessage.setBitLength(8);
    EXPECT_EQ(a, b);
    b.incrementRange.last = 3;
    EXPECT_FALSE(a == b);

    OutputConsoleMessage out1, out2;
    out2.note = true;
    out2.name = QStringLiteral("led");
    EXPECT_EQ(out1, out2);
    out2.values = {1};
    EXPECT_FALSE(out1 == out2);
}

TEST(ConsoleMapping, ActionsSortByControlNameWithoutCaseAndTravelAsMetaTypes)
{
    registerCoreMetaTypes();
    ConsoleAction upper, lower, other;
    upper.control.name = QStringLiteral("PLAY");
    lower.control.name = QStringLiteral("play");
    other.control.name = QStringLiteral("Cue");
    EXPECT_FALSE(upper < lower);
    EXPECT_FALSE(lower < upper);
    QList<ConsoleAction> list {upper, other};
    std::stable_sort(list.begin(), list.end());
    EXPECT_EQ(list.first().control.name, QStringLiteral("Cue"));

    const QVariant a = QVariant::fromValue(lower);
    const QVariant b = QVariant::fromValue(lower);
    EXPECT_TRUE(a == b);
    EXPECT_TRUE(QMetaType::fromName("dj::ConsoleAction").isValid());
    EXPECT_TRUE(QMetaType::fromType<QList<ConsoleMapping>>().isRegistered());
}

TEST(ConsoleMapping, PerControllerListsRemoveOneIdentity)
{
    console_id a, b;
    a.portNames = {QStringLiteral("Pad A")};
    b.portNames = {QStringLiteral("Pad B")};
    global_settings.controllerLists.update([&](ControllerLists& lists) {
        lists = {};
        valueForConsole(lists.mappedActions, a).append(ConsoleAction());
        valueForConsole(lists.mappedActions, b).append(ConsoleAction());
        lists.mappedActions.append(qMakePair(a, QList<ConsoleAction>()));
        EXPECT_EQ(valueForConsole(lists.mappingHeaders, a).filePath, QStringLiteral("error"));
    });
    global_settings.controllerLists.update([&](ControllerLists& lists) { lists.removeMappedActions(a); });
    const ControllerLists copy = global_settings.controllerLists.get();
    ASSERT_EQ(copy.mappedActions.size(), 1);
    EXPECT_EQ(copy.mappedActions.first().first.portNames, b.portNames);
    global_settings.controllerLists.set({});
}

} // namespace
