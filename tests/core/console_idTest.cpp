#include "core/console_id.h"

#include "core/MetaTypes.h"

#include <QVariant>
#include <gtest/gtest.h>

namespace {

using dj::console_id;

console_id withReply(const QString& reply)
{
    console_id id;
    id.identityReply = reply;
    return id;
}

console_id withIds(uint16_t vid, uint16_t pid)
{
    console_id id;
    id.vid = vid;
    id.pid = pid;
    return id;
}

console_id withNames(const QStringList& names, bool hid = false)
{
    console_id id;
    id.portNames = names;
    id.hid = hid;
    return id;
}

TEST(console_id, TolerantEquality)
{
    EXPECT_EQ(withReply("F07E00060200?1"), withReply("F07E0006020021"));
    EXPECT_NE(withReply("F07E00"), withReply("F07E0006")); // a prefix is not enough
    EXPECT_NE(withReply("F07E01"), withReply("F07E02"));

    console_id replyAndIds = withIds(0x1234, 0x5678);
    replyAndIds.identityReply = "F07E";
    EXPECT_EQ(replyAndIds, withIds(0x1234, 0x5678)); // an empty reply falls back to the ids
    EXPECT_EQ(withIds(0, 0x1234), withIds(0, 0x1234));

    console_id idsAndName = withIds(1, 2);
    idsAndName.portNames = {"X"};
    EXPECT_NE(idsAndName, withNames({"X"})); // ids on one side only

    EXPECT_EQ(withNames({"X"}), withNames({"Y", "X"}));
    EXPECT_NE(withNames({"X"}), withNames({"Y", "X"}, true));
    EXPECT_NE(withNames({"X"}), withNames({"Y"}));
    EXPECT_EQ(console_id(), console_id());
}

TEST(console_id, SettingsKeyText)
{
    console_id id = withNames({"DJ Ctl MIDI 1", "DJ Ctl MIDI 2"}, true);
    id.vid = 0x0A1B;
    id.pid = 0x00ff;
    id.identityReply = "F07E";
    id.known = true;
    EXPECT_EQ(dj::get_string_from_console_id(id), "DJ Ctl MIDI 1@DJ Ctl MIDI 2&a1b&ff&F07E&1&1");
    EXPECT_TRUE(dj::get_string_from_console_id(console_id()).startsWith("&"));
}

TEST(console_id, FindOrAddLookupsAndVariants)
{
    QList<QPair<console_id, bool>> masters;
    bool& flag = dj::valueForConsole(masters, withNames({"A"}));
    EXPECT_FALSE(flag);
    flag = true;
    EXPECT_EQ(masters.size(), 1);
    EXPECT_TRUE(dj::valueForConsole(masters, withNames({"B", "A"})));
    EXPECT_EQ(masters.size(), 1);

    QList<QPair<QString, bool>> active;
    dj::valueForDeviceName(active, "dev") = true;
    EXPECT_TRUE(dj::valueForDeviceName(active, "dev"));
    EXPECT_EQ(active.size(), 1);

    dj::registerCoreMetaTypes();
    EXPECT_TRUE(QMetaType::fromName("console_id").isValid());
    EXPECT_EQ(QVariant::fromValue(withIds(3, 4)), QVariant::fromValue(withIds(3, 4)));
}

} // namespace
