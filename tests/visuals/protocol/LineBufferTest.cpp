#include "visuals/protocol/LineBuffer.h"

#include <gtest/gtest.h>

using dj::visuals::LineBuffer;

namespace {

// Feeds the reads one after another and collects every line handed out.
QList<QByteArray> feed(LineBuffer& buffer, const QList<QByteArray>& reads)
{
    QList<QByteArray> lines;
    for (const QByteArray& read : reads)
        lines += buffer.append(read);
    return lines;
}

} // namespace

TEST(LineBufferTest, LinesCutAcrossReadsAreJoinedAndOverlongLinesDroppedWhole)
{
    // A small cap keeps the cases readable; the channel's own cap is tested below.
    constexpr qsizetype kCap = 8;
    const QByteArray atCap(kCap, 'a');
    const QByteArray overCap(kCap + 1, 'x');
    struct Case
    {
        const char* what;
        QList<QByteArray> reads;
        QList<QByteArray> lines;
    };
    const Case cases[] = {
        {"two lines in one read", {"rect 1\nfull 1\n"}, {"rect 1", "full 1"}},
        {"a line cut in two", {"rec", "t 1\n"}, {"rect 1"}},
        {"cut right before its end", {"rect 1", "\n", "b\n"}, {"rect 1", "b"}},
        {"a line cut in three, the next one whole", {"a", "b", "c\nd\n"}, {"abc", "d"}},
        {"empty lines skipped", {"\n\na\n\n"}, {"a"}},
        {"an unfinished line waits", {"a\nb"}, {"a"}},
        {"a line of the cap is kept", {atCap + "\nb\n"}, {atCap, "b"}},
        {"over the cap in one read: dropped, the next line kept", {overCap + "\nb\n"}, {"b"}},
        // The tail of an over-long line must never be read as a line of its own.
        {"over the cap across reads", {"xxxxx", "xxxxx", "hide\n", "b\n"}, {"b"}},
        {"over the cap, its end in a later read", {overCap, "yyyy", "yy\nb\n"}, {"b"}},
        {"a cap-sized line after a dropped one", {overCap + "\n", atCap + "\n"}, {atCap}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LineBuffer buffer(kCap);
        EXPECT_EQ(feed(buffer, c.reads), c.lines);
        EXPECT_LE(buffer.pendingBytes(), kCap);
    }
}

TEST(LineBufferTest, ClearForgetsAPartialLineAndAnOverlongOne)
{
    LineBuffer buffer(4);
    EXPECT_TRUE(buffer.append("abc").isEmpty());
    buffer.clear();
    EXPECT_EQ(buffer.append("d\n"), QList<QByteArray> {"d"});
    EXPECT_TRUE(buffer.append("toolong").isEmpty());
    buffer.clear();
    EXPECT_EQ(buffer.append("e\n"), QList<QByteArray> {"e"});
}

TEST(LineBufferTest, TheChannelsCapHoldsAtMostOneLineOfItsSize)
{
    LineBuffer buffer;
    // A line that never ends, sent in 4 KiB reads: the buffer stays within the cap.
    const QByteArray chunk(4096, 'z');
    for (int i = 0; i < 64; ++i)
        EXPECT_TRUE(buffer.append(chunk).isEmpty());
    EXPECT_LE(buffer.pendingBytes(), LineBuffer::kMaxLineBytes) << "pending " << buffer.pendingBytes();
    EXPECT_EQ(buffer.append("zzz\nalpha\t0.25\n"), QList<QByteArray> {"alpha\t0.25"});
}
