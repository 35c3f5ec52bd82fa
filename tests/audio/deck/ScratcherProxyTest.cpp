#include "audio/deck/ScratcherProxy.h"

#include "DeckTestSupport.h"

#include <cmath>

using namespace dj::audio;

namespace quvara::deck::test {
namespace {

class ScratcherProxyTest : public DeckTest
{
protected:
    PositionStruct m_playPosition, m_recordPosition;
    BassCircularBuffer m_playBuffer {m_noRamp, m_deckNumber}, m_recordBuffer {m_noRamp, m_deckNumber};
    Scratcher m_play {&m_playPosition}, m_record {&m_recordPosition};
    ScratcherProxy m_proxy {&m_playPosition, &m_recordPosition};

    void SetUp() override
    {
        DeckTest::SetUp();
        m_proxy.SetPlayScratcher(&m_play, &m_playBuffer);
        m_proxy.SetRecordScratcher(&m_record, &m_recordBuffer);
    }
};

TEST_F(ScratcherProxyTest, SpeedGoesToBothPairsAndIsClamped)
{
    m_proxy.setPitch(3.0f);
    EXPECT_EQ(m_play.varispeed(), 2.0);
    EXPECT_EQ(m_record.varispeed(), 2.0);
    m_proxy.setPitch(-3.0f);
    EXPECT_EQ(m_play.varispeed(), -2.0);
    EXPECT_EQ(m_record.varispeed(), -2.0);
    m_proxy.setTempo(1.5f);
    m_proxy.setKey(0.5);
    EXPECT_EQ(m_record.tempo(), 1.5);
    EXPECT_EQ(m_play.key(), 0.5);
    EXPECT_EQ(m_proxy.getStrechRatio(), -3.0);
}

TEST_F(ScratcherProxyTest, RecordPairReportsNoFile)
{
    ASSERT_TRUE(m_playBuffer.loadTrack(writeTrack("t.wav", 2 * kRate, 2, rampSample), 0));
    EXPECT_TRUE(m_proxy.isLoaded());
    EXPECT_NEAR(m_proxy.getLengthInSeconds(), 2.0, 1e-6);
    m_proxy.setScratchMode(SCRATCH_MODE_RECORD);
    EXPECT_FALSE(m_proxy.isLoaded());
    EXPECT_EQ(m_proxy.getLengthInSeconds(), 0.0);
    EXPECT_EQ(m_proxy.getAvailableDataInSeconds(), 0.0);
    EXPECT_EQ(m_proxy.getScratcher(), &m_record);
}

TEST_F(ScratcherProxyTest, PlayTimeCountsOnlyOnceTheTrackWasPlayed)
{
    m_proxy.pause(false);
    EXPECT_EQ(m_proxy.GetTotalPlaybackMSeconds(), 0);
    EXPECT_FALSE(m_proxy.HasPlayedTrack());
    m_proxy.play();
    EXPECT_TRUE(m_proxy.isPlaying());
    QThread::msleep(30);
    m_proxy.pause(true);
    EXPECT_FALSE(m_proxy.isPlaying());
    EXPECT_GE(m_proxy.GetTotalPlaybackMSeconds(), 25);
    m_proxy.ResetPlaybackMSeconds();
    EXPECT_EQ(m_proxy.GetTotalPlaybackMSeconds(), 0);
}

TEST_F(ScratcherProxyTest, SeekIsHandedOverAsAPendingPosition)
{
    EXPECT_TRUE(m_proxy.setPosition(12345, true));
    EXPECT_EQ(m_playPosition.playPosition.load(), 12345.0);
    EXPECT_EQ(m_proxy.getPosition().first, 12345);
}

} // namespace
} // namespace quvara::deck::test
