/*
 * Drives the recording ring with bytes computed from their position on the timeline, so whatever
 * comes back can be checked against where it belongs. The fixture tests feed the ring directly
 * through receiveRecordBuffer and cover filling, resuming, seeking and reset. The last test goes
 * through queueRecordingBuffer, where a thread of the ring takes the input in, and stops that
 * thread to check call times, allocations and lost input. Pseudo positions count from the start of
 * the recording and run on past the ring's size.
 */
#include "audio/record/RecordingCircularBuffer.h"

#include "support/AllocationCounter.h"
#include "support/TestHome.h"
#include "support/ThreadStall.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

using dj::audio::RecordingCircularBuffer;

namespace {

constexpr int64_t kMiB = 1048576;

// The byte recorded at a position of the pseudo timeline.
char patternAt(int64_t position)
{
    // The second term shifts the pattern by one every 4093 bytes. Without it the bytes would
    // repeat every 256, and data misplaced by 4096 would look right; with it position 0 gives 0
    // and position 4096 gives 1.
    return char((position * 7 + position / 4093) & 0xff);
}

class RecordingCircularBufferTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ring = std::make_unique<RecordingCircularBuffer>("CircularRecordingDeck9", nullptr, nullptr);
    }
    // Records `bytes` more of the pattern in blocks of an odd size.
    void record(int64_t bytes)
    {
        // 70001 divides neither the ring sizes nor the 4096-byte reads, so block edges fall at
        // uneven places.
        std::vector<char> block(70001);
        for (int64_t done = 0; done < bytes;) {
            const int64_t n = std::min<int64_t>(int64_t(block.size()), bytes - done);
            for (int64_t i = 0; i < n; ++i)
                block[size_t(i)] = patternAt(m_written + i);
            ring->receiveRecordBuffer(block.data(), n);
            // Advances even when the ring refuses the block. A test that records again after a
            // refusal through this helper would have a pattern that no longer matches the pseudo
            // positions.
            m_written += n;
            done += n;
        }
    }
    // Reads `bytes` and checks each against the pattern at its pseudo position.
    int64_t readAndCheck(int64_t bytes, int chunk)
    {
        std::vector<char> out(static_cast<size_t>(chunk));
        int64_t mismatches = 0;
        int64_t read = 0;
        while (read < bytes) {
            // Taken before the read, because the read moves the playback position on.
            const int64_t position = ring->getPseudoPosition();
            const int got = ring->getRecordingBuffer(out.data(), std::min<int64_t>(chunk, bytes - read));
            // A ring that runs dry ends the loop early; the count check below then fails, while
            // the result still covers only the bytes that arrived.
            if (got <= 0)
                break;
            for (int i = 0; i < got; ++i)
                mismatches += out[size_t(i)] != patternAt(position + i);
            read += got;
        }
        EXPECT_EQ(read, bytes);
        return mismatches;
    }

    std::unique_ptr<RecordingCircularBuffer> ring;
    int64_t m_written = 0;
};

TEST_F(RecordingCircularBufferTest, AFullRingStopsRecordingWithPlaybackAtTheStart)
{
    ring->setBufferSize(50);
    QSignalSpy canceled(ring.get(), &RecordingCircularBuffer::recordingCanceled);
    QSignalSpy level(ring.get(), &RecordingCircularBuffer::recordingBufferLevel);
    ring->setRecording(true);
    // After 748 whole blocks 52360748 bytes are in, so only 68052 bytes of the next block fit. The
    // exact length below shows that this part is kept, and the single cancel signal that the later
    // blocks do not raise it again.
    record(52 * kMiB);
    EXPECT_FALSE(ring->isRecording());
    EXPECT_EQ(canceled.count(), 1);
    EXPECT_EQ(ring->getPseudoLength(), 50 * kMiB);
    ASSERT_FALSE(level.isEmpty());
    EXPECT_DOUBLE_EQ(level.last()[0].toDouble(), 1.0);
    EXPECT_DOUBLE_EQ(double(ring->getPseudoPlaybackPosition(1.0)), double(50 * kMiB));
    EXPECT_EQ(ring->getPseudoPlaybackPosition(0.0), 0);
}

TEST_F(RecordingCircularBufferTest, PositionsOutsideTheHeldSpanAreRefused)
{
    ring->setBufferSize(2);
    ring->setRecording(true);
    record(2 * kMiB);
    // Filling the ring stopped the recording. Playing more than 1 MiB makes room for the next 1
    // MiB, and recording has to be switched on again to take it.
    EXPECT_EQ(readAndCheck(kMiB + 12345, 4096), 0);
    ring->setRecording(true);
    record(kMiB);
    const int64_t length = ring->getPseudoLength();
    ASSERT_EQ(length, 3 * kMiB);
    struct Case
    {
        int64_t position;
        bool accepted;
    };
    // With 3 MiB recorded and 2 MiB held, the valid positions are 1048576 to 3145727. The lowest
    // one lies behind the playback position of 1060921, so data already played can be returned to
    // while it is still held.
    const Case cases[] = {{length - 2 * kMiB - 1, false}, {length - 2 * kMiB, true}, {length - 1, true},
        {length, false}, {-5, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.position);
        EXPECT_EQ(ring->setPseudoPosition(c.position), c.accepted);
    }
}

TEST_F(RecordingCircularBufferTest, AfterAFullRingResumedRecordingReadsBackExactly)
{
    ring->setBufferSize(2);
    ring->setRecording(true);
    record(2 * kMiB); // fills the ring
    std::vector<char> more(5000, 'x');
    // Sent past the helper so that m_written stays at 2 MiB; the recording resumed below then
    // continues the pattern exactly where the ring's timeline stopped.
    ring->receiveRecordBuffer(more.data(), int64_t(more.size())); // refused: recording stopped
    EXPECT_EQ(ring->getPseudoLength(), 2 * kMiB);
    EXPECT_EQ(readAndCheck(kMiB + kMiB / 2, 4096), 0);
    ring->setRecording(true);
    record(kMiB + 200000);
    // One read from the middle of the file across its end to the live edge.
    const int64_t rest = ring->getDataAvailableUntilTheEndOfBuffer();
    EXPECT_EQ(rest, kMiB / 2 + kMiB + 200000);
    // The chunk equals the whole rest, so one call must deliver it: 524288 bytes up to the 2 MiB
    // end of the ring, then 1248576 from its beginning.
    const int64_t mismatches = readAndCheck(rest, int(rest));
    std::cout << "bytes read back " << rest << ", differing " << mismatches << " (bound 0)\n";
    EXPECT_EQ(mismatches, 0);
    EXPECT_EQ(ring->getDataAvailableUntilTheEndOfBuffer(), 0);
}

TEST_F(RecordingCircularBufferTest, ResetWhileRecordingCancelsAndTheLiveEdgeIsServedFromMemory)
{
    ring->setBufferSize(4);
    ring->setRecording(true);
    record(600000);
    char near[1000];
    const int64_t edge = ring->getPseudoLength() - 1000;
    ASSERT_EQ(ring->getFastBuffer(near, edge, 1000), 1000);
    for (int i = 0; i < 1000; ++i)
        ASSERT_EQ(near[i], patternAt(edge + i));
    EXPECT_EQ(ring->getFastBuffer(near, 10, 1000), 0); // older than the recent input

    // The spies are made only now, so level signals sent during the recording above are not
    // counted with those of the reset.
    QSignalSpy canceled(ring.get(), &RecordingCircularBuffer::recordingCanceled);
    QSignalSpy level(ring.get(), &RecordingCircularBuffer::recordingBufferLevel);
    ring->resetBuffer();
    EXPECT_EQ(canceled.count(), 1);
    ASSERT_EQ(level.count(), 1);
    EXPECT_DOUBLE_EQ(level[0][0].toDouble(), 0.0);
    EXPECT_EQ(ring->getPseudoLength(), 0);
    char out[16];
    EXPECT_EQ(ring->getRecordingBuffer(out, 16), 0);
}

// The buffer thread stopped where it stands (a stalled disk or a descheduled worker) while
// the mixing thread queues input: its calls never wait, the live edge is served from memory,
// and input the staging could not hold is recorded as silence of its length, so everything
// after it plays back at the position it was heard.
TEST(RecordingCircularBufferStall, AStalledBufferThreadNeverStallsTheMixingThreadAndKeepsTheTimeline)
{
    constexpr int64_t kBytesPerSecond = 44100 * 8;
    constexpr int64_t kBlock = 4096; // 512 frames of stereo float
    // Yields 1 to 255 and never 0, so a zero byte read back can only be recorded silence, not
    // input.
    const auto byteAt = [](int64_t position) { return char(1 + (position * 7 + position / 4093) % 255); };
    // The thread lists are taken right around the constructor; the one new entry is the buffer
    // thread, whose id the stall below needs.
    const auto before = quvara::test::ThreadStall::threads();
    RecordingCircularBuffer ring("CircularRecordingDeck8", nullptr, nullptr);
    const auto started = quvara::test::ThreadStall::started(before, quvara::test::ThreadStall::threads());
    ASSERT_EQ(started.size(), 1u);
    ring.setBufferSize(50);
    ring.setRecording(true);

    std::vector<char> block(static_cast<size_t>(kBlock));
    int64_t queued = 0;
    double worstMs = 0.0;
    QElapsedTimer each;
    // Rounds up to whole blocks: one second is 352800 bytes, so 87 blocks or 356352 bytes go in.
    // The pattern is filled in before the timer starts, leaving only the ring's calls in the
    // measurement.
    const auto queue = [&](int64_t bytes) {
        for (const int64_t end = queued + bytes; queued < end; queued += kBlock) {
            for (int64_t i = 0; i < kBlock; ++i)
                block[size_t(i)] = byteAt(queued + i);
            each.start();
            ring.queueRecordingBuffer(block.data(), kBlock);
            ring.getPseudoLength();
            ring.getDataAvailableUntilTheEndOfBuffer();
            worstMs = std::max(worstMs, each.nsecsElapsed() / 1e6);
        }
    };
    queue(kBytesPerSecond);
    // Everything queued so far must be taken in before the stall, otherwise beforeStall would not
    // be the live edge that the checks below rely on.
    ASSERT_TRUE(QTest::qWaitFor([&] { return ring.getPseudoLength() == queued; }, 10000));
    const int64_t beforeStall = queued;
    {
        // Holds the thread until the end of this block; the wait further down depends on its
        // running again.
        quvara::test::ThreadStall stall(started[0].tid);
        ASSERT_TRUE(stall.ok());
        char edge[1000];
        long allocations = 0;
        {
            quvara::test::AllocationCounter counter;
            // More than the staging holds (about 3 s).
            queue(5 * kBytesPerSecond);
            each.start();
            EXPECT_EQ(ring.getFastBuffer(edge, beforeStall - 1000, 1000), 1000);
            worstMs = std::max(worstMs, each.nsecsElapsed() / 1e6);
            // Read while the counter is still in scope and before anything is printed, so output
            // does not add to the count.
            allocations = counter.count();
        }
        std::cout << "allocations on the mixing thread's calls " << allocations << " (bound 0)\n";
        EXPECT_EQ(allocations, 0);
        EXPECT_EQ(edge[999], byteAt(beforeStall - 1));
        EXPECT_EQ(ring.getPseudoLength(), beforeStall) << "nothing is taken in while the thread is stopped";
    }
    std::cout << "slowest mixing-thread call while the buffer thread was stopped " << worstMs
              << " ms (bound: a 512-frame block, 11.6 ms)\n";
    EXPECT_LT(worstMs, 11.6);
    queue(kBytesPerSecond);
    // Equality also proves that lost input still takes up its length: had it simply been dropped,
    // the length would stay short of queued and the wait would run out.
    ASSERT_TRUE(QTest::qWaitFor([&] { return ring.getPseudoLength() == queued; }, 10000))
        << ring.getPseudoLength() << " of " << queued;

    // Every block reads back as its input or, for the lost stretch, as silence.
    ASSERT_TRUE(ring.setPseudoPosition(0));
    std::vector<char> out(static_cast<size_t>(kBlock));
    int64_t silentBlocks = 0, wrongBlocks = 0, silentRuns = 0;
    bool inSilence = false;
    // All 605 blocks, 2478080 bytes, fit well inside the 50 MiB ring, so the recording can be read
    // from position 0. A block that mixes silence and input counts as wrong, which means input may
    // only be lost in whole blocks.
    for (int64_t at = 0; at < queued; at += kBlock) {
        ASSERT_EQ(ring.getRecordingBuffer(out.data(), kBlock), kBlock) << at;
        const bool silent = std::all_of(out.begin(), out.end(), [](char c) { return c == 0; });
        bool heard = true;
        for (int64_t i = 0; i < kBlock && heard; ++i)
            heard = out[size_t(i)] == byteAt(at + i);
        silentBlocks += silent;
        wrongBlocks += !silent && !heard;
        // Counts only the step from sound into silence, so a long gap is one run and scattered
        // gaps are several.
        silentRuns += silent && !inSilence;
        inSilence = silent;
    }
    std::cout << "lost to the stall " << double(silentBlocks * kBlock) / kBytesPerSecond
              << " s, recorded as one stretch of silence; misplaced blocks " << wrongBlocks << " (bound 0)\n";
    EXPECT_EQ(wrongBlocks, 0);
    // Guards the test itself: with no silent block the stall would not have overrun the staging,
    // and the lost-input path would have gone unchecked.
    EXPECT_GT(silentBlocks, 0);
    EXPECT_EQ(silentRuns, 1);
}

} // namespace
