/*
 * Checks how StreamingConnection picks a channel, using hand-built lists and no network. Each
 * table case prepares a list of eight, passes in the requested channel and compares both the
 * return value and the channel written back. A second test ties the number of channels to the
 * count asked for.
 */
#include "services/streaming/StreamingConnection.h"

#include <gtest/gtest.h>

using dj::streaming::StreamingConnection;

namespace {

QList<StreamingConnection> channels(int count)
{
    return QList<StreamingConnection>(count);
}

// Gives a channel a path, data and a completion time, which makes it replaceable; a path alone
// stands for a download still running.
void hold(StreamingConnection& channel, const QString& path, const QDateTime& completed)
{
    channel.path = path;
    channel.data = "bytes";
    channel.lastUse = completed;
}

} // namespace

TEST(StreamingConnectionTest, ComputeChannelPicksOwnSameFreeThenOldest)
{
    const QDateTime ten(QDate(2026, 1, 1), QTime(10, 0));
    const QDateTime nine(QDate(2026, 1, 1), QTime(9, 0));
    struct Case
    {
        const char* name;
        std::function<void(QList<StreamingConnection>&)> setUp;
        int requested;
        bool ok;
        int expected;
    };
    const Case cases[] = {
        {"deck keeps its own channel", [](auto& list) { list[5].path = "SOUNDCLOUD://tracks/1"; }, 2, true, 2},
        {"holder preferred over a free channel", [](auto& list) { list[6].path = "SOUNDCLOUD://tracks/1"; }, 4, true, 6},
        {"letter case makes another track",
            [](auto& list) {
                list[4].path = "SOUNDCLOUD://TRACKS/1";
                list[5].path = "x";
            },
            4, true, 6},
        {"least recently completed",
            [&](auto& list) {
                // Channels 4 to 7 are taken, so none is free. Then 5 completed at 10:00 and 7 at
                // 9:00, while 4 and 6 have no data and are passed over, so 7 wins.
                for (int i = 4; i < 8; ++i)
                    list[i].path = "other";
                hold(list[5], "a", ten);
                hold(list[7], "b", nine);
            },
            4, true, 7},
        {"equal times take the lower",
            [&](auto& list) {
                for (int i = 4; i < 8; ++i)
                    list[i].path = "other";
                hold(list[5], "a", nine);
                hold(list[7], "b", nine);
            },
            4, true, 5},
        {"every channel downloading",
            [](auto& list) {
                for (int i = 4; i < 8; ++i)
                    list[i].path = "other";
            },
            4, false, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QList<StreamingConnection> list = channels(8);
        c.setUp(list);
        // Passed in as the requested channel and overwritten with the choice; in the failing case
        // it still holds 4.
        int channel = c.requested;
        EXPECT_EQ(StreamingConnection::computeChannel(list, "SOUNDCLOUD://tracks/1", channel), c.ok);
        EXPECT_EQ(channel, c.expected);
    }
}

TEST(StreamingConnectionTest, ChannelCountKeepsAtLeastOneBackgroundChannel)
{
    // The results fit four plus the larger of one and the count: 0 and 1 give 5, and 8 gives 12.
    EXPECT_EQ(StreamingConnection::channelCount(1), 5);
    EXPECT_EQ(StreamingConnection::channelCount(0), 5);
    EXPECT_EQ(StreamingConnection::channelCount(8), 12);
}
