#pragma once

// Deck tests open track files through the audio layer on its virtual no-sound device and
// read them with decode buffers, whose decode threads they wait for.
#include "audio/deck/BassCircularBuffer.h"

#include <QList>
#include <QString>
#include <functional>
#include <gtest/gtest.h>
#include <vector>

namespace quvara::deck::test {

constexpr int kRate = 44100;

class DeckTest : public ::testing::Test
{
protected:
    void SetUp() override;

    // A float WAV in the test's home whose sample at (frame, channel) is `sample`.
    QString writeTrack(const QString& name, int64_t frames, int channels,
        const std::function<float(int64_t frame, int channel)>& sample, int rate = kRate);
    // Frame i, channel c of the ramp track: distinct and exact in float.
    static float rampSample(int64_t frame, int channel) { return float(frame + 1) * (channel == 0 ? 1e-6f : -1e-6f); }

    // What a deck hands its decode buffers: the engine's no-ramp list and the deck number.
    QList<int> m_noRamp;
    int m_deckNumber = 1;
};

// Polls until the buffer's window is decoded (at most two seconds).
bool waitDecoded(dj::audio::BassCircularBuffer& buffer);

} // namespace quvara::deck::test
