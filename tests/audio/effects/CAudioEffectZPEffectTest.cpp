#include "audio/effects/zpeffects/CAudioEffectZPEffect.h"

#include "EffectsTestSupport.h"
#include "audio/effects/EffectSettings.h"
#include "audio/effects/zpeffects/ZPFilterBase.h"
#include "audio/effects/zpeffects/ZPFilterPramEQ.h"
#include "core/global_settings.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace dj::audio;
using namespace quvara::test;

namespace {

// A chain that halves the level exactly: make-up gain of -6.02 dB, nothing above 0 dBFS to compress.
const char* const kHalfGain = R"(<effect name="Half" always="0" on-transition-time="1000" off-transition-time="1000">
  <filter name="Dynamics" mode="0"><param1 value="0"/><param5 value="-6.0206"/></filter>
</effect>)";

std::unique_ptr<CAudioEffectZPEffect> loaded(const char* xml)
{
    auto e = std::make_unique<CAudioEffectZPEffect>(12000, -4900);
    e->LoadConfig(parseElement(QString::fromLatin1(xml)), false);
    e->SetChannel(0);
    return e;
}

struct Rate
{
    explicit Rate(int r) { setRate(r); }
    ~Rate() { setRate(44100); }
    static void setRate(int r)
    {
        dj::global_settings.sound.update([r](dj::cfg_sound_params& p) { p.sampleRate = r; });
    }
};

} // namespace

TEST(CAudioEffectZPEffect, NewEffectDefaults)
{
    CAudioEffectZPEffect e(1, 2);
    EXPECT_TRUE(e.getAllwayEnabled());
    EXPECT_EQ(e.getOnTransitionTime(), 1000);
    EXPECT_EQ(e.GetCurrentPriorityLevel(), 1);
    EXPECT_EQ(e.GetParamMin(6), 100000);
    EXPECT_EQ(e.GetParamDefault(6), 0);
    EXPECT_EQ(e.GetParamName(2), QStringLiteral("Param 2"));
    EXPECT_EQ(e.GetNumParams(), 6);
}

TEST(CAudioEffectZPEffect, FadeInLengthFollowsTheRateButNeverGoesBelow44100)
{
    struct Case
    {
        int rate;
        double frames;
    };
    for (Case c : {Case {44100, 44100}, Case {48000, 48000}, Case {22050, 44100}}) {
        SCOPED_TRACE(c.rate);
        Rate r(c.rate);
        CAudioEffectZPEffect e(0, 0);
        EXPECT_NEAR(1.0 / e.onStep(), c.frames, 1e-6);
    }
}

TEST(CAudioEffectZPEffect, SwitchingCrossFadesOverTheTransitionTime)
{
    auto e = loaded(kHalfGain);
    e->ActivateEffect(true);
    // A full fade-in lasts 44100 frames: the last frame before it ends is still partly dry.
    std::vector<float> ones(size_t(44100) * 2, 1.0f);
    render(*e, ones);
    EXPECT_GT(ones[2 * 44098], 0.5f);
    EXPECT_NEAR(ones[2 * 44099], 0.5f, 1e-6f);
    EXPECT_EQ(e->mixLevel(), 1.0);

    // Off: fades out, then passes the rest dry.
    e->ActivateEffect(false);
    std::vector<float> more(size_t(50000) * 2, 1.0f);
    render(*e, more);
    EXPECT_EQ(e->mixLevel(), 0.0);
    EXPECT_EQ(more[2 * 49000], 1.0f);
}

TEST(CAudioEffectZPEffect, ZeroTransitionSwitchesInOneFrameAndAnIdleEffectLeavesAudioAlone)
{
    auto e = loaded(kHalfGain);
    e->setOnTransitionTime(0);
    std::vector<float> idle(1024, 0.8f);
    const auto before = idle;
    render(*e, idle); // neither always enabled nor active, mix 0
    EXPECT_EQ(idle, before);

    e->ActivateEffect(true);
    std::vector<float> on(1024, 1.0f);
    render(*e, on);
    EXPECT_NEAR(on[0], 0.5f, 1e-3f);
}

TEST(CAudioEffectZPEffect, SmoothingMovesKnobsOneStepPerFrame)
{
    auto e = loaded(R"(<effect always="1" on-transition-time="0" smooth-factor="0.01">
      <filter name="ParamEQ" eq-type="9"><paramFC value="1000"/><paramQ value="1"/>
        <paramGain value="0" min="0" max="10" mappings="1"/></filter></effect>)");
    ASSERT_TRUE(e->getSmoothingEnabled());
    ZPFilterBase* f = e->getFilterList().first();
    e->ModifyParam(0, 1.0f);
    std::vector<float> buf(2 * 50, 0.0f);
    render(*e, buf);
    EXPECT_NEAR(e->getKnobValue(0), 0.5, 1e-9);
    std::vector<float> more(2 * 60, 0.0f);
    render(*e, more);
    EXPECT_NEAR(e->getKnobValue(0), 1.0, 1e-9);
    EXPECT_FLOAT_EQ(f->GetParam(2), 0.01f); // knob position 1 of 1000 over 0..10 dB

    // A move smaller than one step waits while every other knob is at its target.
    e->ModifyParam(0, 1.005f);
    render(*e, more);
    EXPECT_NEAR(e->getKnobValue(0), 1.0, 1e-9);

    // Smoothing off: the target applies at once.
    e->setSmoothingEnabled(false);
    e->ModifyParam(0, 1000.0f);
    std::vector<float> one(2, 0.0f);
    render(*e, one);
    EXPECT_FLOAT_EQ(f->GetParam(2), 10.0f);
}

TEST(CAudioEffectZPEffect, LoadConfigReadsTheEffectElement)
{
    CAudioEffectZPEffect empty(0, 0);
    empty.LoadConfig(parseElement(QStringLiteral("<effect/>")), false);
    EXPECT_TRUE(empty.getAllwayEnabled());
    EXPECT_EQ(empty.GetName(), QString());
    EXPECT_EQ(empty.GetCurrentPriorityLevel(), 1);
    EXPECT_FALSE(empty.getSmoothingEnabled());
    EXPECT_TRUE(empty.getFilterList().isEmpty());

    for (const char* priority : {"-1", "2", "x"}) {
        CAudioEffectZPEffect e(0, 0);
        e.LoadConfig(parseElement(QStringLiteral(R"(<effect priority="%1"/>)").arg(QLatin1String(priority))), false);
        EXPECT_EQ(e.GetCurrentPriorityLevel(), 1) << priority;
    }
    CAudioEffectZPEffect texts(0, 0);
    texts.LoadConfig(
        parseElement(QStringLiteral(
            R"(<effect priority="0" effect-param-text1="0;2" effect-param-text2="5" effect-param-text3="a;b"/>)")),
        false);
    EXPECT_EQ(texts.GetCurrentPriorityLevel(), 0);
    EXPECT_EQ(texts.getEffectText(0), (EffectText {0, 2}));
    EXPECT_EQ(texts.getEffectText(1), (EffectText {-1, -1}));
    EXPECT_EQ(texts.getEffectText(2), (EffectText {0, 0}));

    // Filters already there: a second load changes nothing; unknown filter names are skipped.
    auto e = loaded(kHalfGain);
    e->LoadConfig(
        parseElement(QStringLiteral(R"(<effect name="Other"><filter name="ParamEQ" eq-type="1"/></effect>)")), false);
    EXPECT_EQ(e->GetName(), QStringLiteral("Half"));
    EXPECT_EQ(e->getFilterList().size(), 1);
    auto skipped = loaded(R"(<effect><filter name="paramEQ"/><filter name="Nothing"/></effect>)");
    EXPECT_TRUE(skipped->getFilterList().isEmpty());
}

TEST(CAudioEffectZPEffect, CopiesFollowTheirSource)
{
    auto source = loaded(kHalfGain);
    std::unique_ptr<CAudioEffectZPEffect> copy(static_cast<CAudioEffectZPEffect*>(source->Copy()));
    EXPECT_EQ(copy->GetEffectId(), source->GetEffectId());
    EXPECT_EQ(copy->parent(), nullptr);
    ASSERT_EQ(copy->getFilterList().size(), 1);
    EXPECT_NE(copy->getFilterList().first(), source->getFilterList().first());

    auto* extra = new ZPFilterPramEQ(44100, 2);
    ASSERT_TRUE(source->addFilter(extra));
    ASSERT_EQ(copy->getFilterList().size(), 2);
    EXPECT_NE(copy->getFilterList()[1], extra); // a duplicate, not the filter itself
    source->setOffTransitionTime(250);
    EXPECT_EQ(copy->getOffTransitionTime(), 250);
    source->removeFilter(0);
    EXPECT_EQ(copy->getFilterList().size(), 1);

    // Save and load give the same element back.
    QDomDocument doc;
    QDomElement root = doc.createElement(QStringLiteral("effects"));
    const QDomElement saved = source->SaveConfig(root);
    CAudioEffectZPEffect reloaded(0, 0);
    reloaded.LoadConfig(saved, false);
    QDomElement again = reloaded.SaveConfig(root);
    QDomDocument a, b;
    a.appendChild(a.importNode(saved, true));
    b.appendChild(b.importNode(again, true));
    EXPECT_EQ(a.toString(), b.toString());
}
