#include "ClickTrack.h"
#include "DeckTestSupport.h"
#include "audio/deck/Scratcher.h"
#include "platform/bass/bass.h"
#include "platform/stretch/CElastiqueV3DirectIf.h"

#include <cmath>
#include <vector>

using dj::audio::BassCircularBuffer;
using dj::audio::PositionStruct;
using dj::audio::Scratcher;

namespace quvara::deck::test {
namespace {

constexpr double kBpm = kClickBpm;

// The deck's stream procedure: the scratcher fills the request piece by piece.
struct DeckSource
{
    BassCircularBuffer* buffer;
    Scratcher* scratcher;

    static DWORD proc(HSTREAM, void* out, DWORD length, void* user)
    {
        auto* self = static_cast<DeckSource*>(user);
        DWORD written = 0;
        while (written < length) {
            const unsigned got = Scratcher::WriteScratchStream(
                self->buffer, static_cast<char*>(out) + written, length - written, self->scratcher);
            if (got == 0xFFFFFFFFu)
                return BASS_STREAMPROC_END;
            if (got == 0)
                break;
            written += got;
        }
        return written;
    }
};

class EndToEndTest : public DeckTest
{
protected:
    // Plays the click track for ten seconds at `tempo` with key lock; returns the left channel.
    std::vector<float> play(double tempo)
    {
        QList<int> noRamp;
        int deckNumber = 1;
        PositionStruct position;
        BassCircularBuffer buffer(noRamp, deckNumber);
        Scratcher scratcher(&position);
        EXPECT_TRUE(buffer.loadTrack(writeTrack("clicks.wav", 12 * kRate, 2, clickSample), 0));
        buffer.setRampSettings(0, 640, true);
        scratcher.load();
        EXPECT_TRUE(scratcher.initElastique(2, buffer.sampleRate()));
        buffer.setFastBufferSize(scratcher.stretcherMaxFrames());
        scratcher.setDefaultPlayBackRate(buffer.sampleRate());
        scratcher.setTempo(tempo);
        waitDecoded(buffer);
        scratcher.requestPosition(0);
        scratcher.play();

        DeckSource source {&buffer, &scratcher};
        const HSTREAM stream
            = BASS_StreamCreate(kRate, 2, BASS_STREAM_DECODE | BASS_SAMPLE_FLOAT, &DeckSource::proc, &source);
        EXPECT_NE(stream, 0u);
        std::vector<float> left;
        std::vector<float> block(1024 * 2);
        while (left.size() < size_t(10 * kRate)) {
            waitDecoded(buffer);
            const DWORD got = BASS_ChannelGetData(stream, block.data(), DWORD(block.size() * 4));
            if (got == DWORD(-1) || got == 0)
                break;
            for (size_t i = 0; i < got / 8; ++i)
                left.push_back(block[2 * i]);
        }
        BASS_StreamFree(stream);
        return left;
    }
};

TEST_F(EndToEndTest, ClicksComeOnTimeAndKeepTheirPitch)
{
    for (double tempo : {1.0, 1.06}) {
        SCOPED_TRACE(tempo);
        const std::vector<float> out = play(tempo);
        ASSERT_GE(out.size(), size_t(10 * kRate));
        expectClicksOnTime(out, tempo);
    }
}

} // namespace
} // namespace quvara::deck::test
