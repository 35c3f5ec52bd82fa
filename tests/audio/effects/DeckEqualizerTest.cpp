#include "audio/effects/DeckEqualizer.h"

#include "EffectsTestSupport.h"
#include "audio/effects/zpeffects/CAudioDoubleEffect.h"
#include "audio/effects/zpeffects/CAudioEffectZPEffect.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace dj::audio;
using namespace quvara::test;

namespace {

struct Deck
{
    float gainFactor = 1.0f;
    int restores = 0;
    DeckEqualizer eq {1,
        DeckEqualizer::GainStage {[this](float f) { gainFactor = f; },
            [this] {
                gainFactor = 1.0f;
                ++restores;
            }}};

    // Renders the three bands and the gain stage over a buffer, as the deck's chain would.
    void render(std::vector<float>& audio)
    {
        for (int b = 0; b < DeckEqualizer::kBands; ++b) {
            auto* d = qobject_cast<CAudioDoubleEffect*>(eq.bandEffect(DeckEqualizer::Band(b)));
            ASSERT_NE(d, nullptr);
            quvara::test::render(*d->leftEffect(), audio);
            quvara::test::render(*d->rightEffect(), audio);
        }
        for (float& s : audio)
            s *= gainFactor;
    }
};

// Music-like test signal: three tones across the bands.
std::vector<float> mix(int frames)
{
    auto a = stereoSine(60, 0.3, frames);
    auto b = stereoSine(1000, 0.3, frames);
    auto c = stereoSine(12000, 0.3, frames);
    for (size_t i = 0; i < a.size(); ++i)
        a[i] += b[i] + c[i];
    return a;
}

} // namespace

TEST(DeckEqualizer, FirstBuildAlwaysLoadsAndUnknownTypesFallBackToTheFirst)
{
    Deck deck;
    deck.eq.SetDSP_EQ(0, 5);
    EXPECT_EQ(deck.eq.eqType(), 5);
    EXPECT_FALSE(deck.eq.isolator()); // "NORMAL" is the first type
    for (int b = 0; b < 3; ++b) {
        EXPECT_NE(qobject_cast<CAudioDoubleEffect*>(deck.eq.bandEffect(DeckEqualizer::Band(b))), nullptr);
        EXPECT_EQ(deck.eq.knob(DeckEqualizer::Band(b)).minimum, -1);
    }
}

TEST(DeckEqualizer, KnobsDriveTheBandHalvesWithinTheirRange)
{
    Deck deck;
    deck.eq.SetDSP_EQ(0, 0);
    QSignalSpy spy(&deck.eq, &DeckEqualizer::stream_property_changed);
    EXPECT_FALSE(deck.eq.setBass(-1.01f));
    EXPECT_EQ(spy.size(), 0);
    ASSERT_TRUE(deck.eq.setBass(-1));
    EXPECT_EQ(spy.size(), 1);
    auto* low = qobject_cast<CAudioDoubleEffect*>(deck.eq.bandEffect(DeckEqualizer::Low));
    EXPECT_TRUE(low->leftEffect()->GetActive());
    EXPECT_FLOAT_EQ(low->leftEffect()->GetParamValue(0), 0); // cut half at its -24 dB end
    ASSERT_TRUE(deck.eq.setBass(0));
    EXPECT_FALSE(low->leftEffect()->GetActive());
    EXPECT_FALSE(low->rightEffect()->GetActive());

    // Killed: the knob is reported but the band keeps its setting until the kill ends.
    deck.eq.kill(DeckEqualizer::Low, 1);
    deck.eq.setBass(0.5f);
    EXPECT_FLOAT_EQ(low->rightEffect()->GetParamValue(0), 0);
    EXPECT_FALSE(deck.eq.applyEQFade(0.5f, 0)); // no channel yet
    deck.eq.SetDSP_EQ(0, 0);
    deck.eq.kill(DeckEqualizer::Low, 0);
    EXPECT_FLOAT_EQ(low->rightEffect()->GetParamValue(0), 500);
}

TEST(DeckEqualizer, AllBandsCutSilencesTheGainStageAndRestoresIt)
{
    Deck deck;
    deck.eq.SetDSP_EQ(0, 0);
    deck.eq.kill(DeckEqualizer::Low, 1);
    deck.eq.kill(DeckEqualizer::Mid, 1);
    EXPECT_EQ(deck.gainFactor, 1.0f);
    deck.eq.kill(DeckEqualizer::High, 1);
    EXPECT_EQ(deck.gainFactor, 0.0f);
    deck.eq.toggleKill(DeckEqualizer::Mid);
    EXPECT_EQ(deck.gainFactor, 1.0f);
    EXPECT_EQ(deck.restores, 1);
}

TEST(DeckEqualizer, IsolatorAtFullCutIsSilentWhileNormalIsNot)
{
    for (int type : {0, 1}) {
        SCOPED_TRACE(type);
        Deck deck;
        deck.eq.SetDSP_EQ(0, type);
        EXPECT_EQ(deck.eq.isolator(), type == 1);
        deck.eq.setBass(-1);
        deck.eq.setMid(-1);
        deck.eq.setTreble(-1);
        auto audio = mix(44100);
        deck.render(audio);
        const double level = rmsOf(audio, 2 * 22050);
        if (type == 1) {
            EXPECT_EQ(level, 0.0);
        }
        else
            EXPECT_GT(20 * std::log10(level), -40.0); // cut by up to 24 dB per band, still audible
    }
}

TEST(DeckEqualizer, FadeScalesTheBandAndIsClamped)
{
    Deck deck;
    deck.eq.SetDSP_EQ(7, 0); // any non-zero channel; no device behind it in this test
    deck.eq.setMid(1);
    EXPECT_TRUE(deck.eq.applyEQFade(1.5f, 1));
    EXPECT_EQ(deck.eq.fade(DeckEqualizer::Mid), 1.0f);
    EXPECT_FALSE(deck.eq.applyEQFade(0.5f, 3));
    deck.eq.applyEQFade(0.0f, 1); // fade 0 is the band's full cut
    auto* mid = qobject_cast<CAudioDoubleEffect*>(deck.eq.bandEffect(DeckEqualizer::Mid));
    EXPECT_TRUE(mid->leftEffect()->GetActive() || mid->GetParamValue(0) == -1.0f);
    EXPECT_FLOAT_EQ(mid->GetParamValue(0), -1.0f);
}
