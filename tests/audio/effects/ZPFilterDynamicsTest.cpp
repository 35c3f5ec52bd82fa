#include "audio/effects/zpeffects/ZPFilterDynamics.h"

#include "EffectsTestSupport.h"
#include "audio/effects/EffectSettings.h"
#include "audio/effects/zpeffects/CAudioEffectZPEffect.h"
#include "core/global_settings.h"

#include <QFile>
#include <gtest/gtest.h>

using namespace dj::audio;
using namespace quvara::test;

namespace {

struct LimiterSwitch
{
    explicit LimiterSwitch(bool on) { dj::global_settings.masterLimiter = on ? 1 : 0; }
    ~LimiterSwitch() { dj::global_settings.masterLimiter = 1; }
};

std::unique_ptr<CAudioEffectZPEffect> loadMasterLimiter()
{
    QFile file(QStringLiteral(":/config/master-limiter.xml"));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    QDomDocument doc;
    EXPECT_TRUE(doc.setContent(&file));
    auto effect = std::make_unique<CAudioEffectZPEffect>(0, 0);
    effect->LoadConfig(doc.documentElement().firstChildElement(QStringLiteral("effect")), false);
    effect->SetChannel(0); // work buffer, no device
    return effect;
}

} // namespace

TEST(ZPFilterDynamics, ShippedMasterLimiterLoadsAsALimiter)
{
    auto effect = loadMasterLimiter();
    ASSERT_EQ(effect->getFilterList().size(), 1);
    auto* dyn = qobject_cast<ZPFilterDynamics*>(effect->getFilterList().first());
    ASSERT_NE(dyn, nullptr);
    EXPECT_EQ(dyn->GetMode(), 1);
    EXPECT_FALSE(dyn->GetChannelLink());
    const float expected[6] = {-0.1f, 2.0f, 0.00001f, 0.2f, -0.0001f, 0.002f};
    for (int p = 0; p < 6; ++p)
        EXPECT_FLOAT_EQ(dyn->GetParam(p), expected[p]) << p;
}

TEST(ZPFilterDynamics, MasterLimiterHoldsTheCeilingOnlyWhileSwitchedOn)
{
    for (bool on : {true, false}) {
        SCOPED_TRACE(on);
        LimiterSwitch sw(on);
        auto effect = loadMasterLimiter();
        // A full-scale sine with 6 dB of gain before the limiter.
        std::vector<float> audio = stereoSine(1000, 2.0, 44100);
        const std::vector<float> input = audio;
        render(*effect, audio);
        if (on) {
            // Past the 2 ms look-ahead every peak stays at or below -0.1 dBFS.
            EXPECT_LE(peakDb(audio, 2 * 200), -0.1 + 1e-3);
            EXPECT_GT(peakDb(audio, 2 * 200), -1.0);
        } else {
            EXPECT_EQ(audio, input);
        }
    }
}

TEST(ZPFilterDynamics, ModeDecidesWhetherTheRatioIsSavedAndLoaded)
{
    ZPFilterDynamics dyn(44100, 2);
    dyn.LoadConfig(
        parseElement(QStringLiteral(R"(<filter mode="3"><param1 value="-20"/><param2 value="8"/></filter>)")));
    EXPECT_EQ(dyn.GetMode(), 3);
    EXPECT_FLOAT_EQ(dyn.GetParam(1), 2.0f); // untouched
    QDomDocument doc;
    QDomElement saved = doc.createElement(QStringLiteral("filter"));
    dyn.SaveConfig(saved);
    EXPECT_TRUE(saved.firstChildElement(QStringLiteral("param2")).isNull());
    EXPECT_FALSE(saved.firstChildElement(QStringLiteral("param1")).isNull());

    // An out-of-range threshold is refused and kept; the refusal is the last result.
    EXPECT_EQ(dyn.SetParam(0, 3.0f), 2);
    EXPECT_FLOAT_EQ(dyn.GetParam(0), -20.0f);

    const ZPFilterParamInfo info = dyn.GetParamInfo(0, 500);
    EXPECT_FLOAT_EQ(info.value, -60);
    EXPECT_EQ(info.valueText, QStringLiteral("-60.00dB"));
    EXPECT_FLOAT_EQ(info.percent, 50);

    dyn.SetChannelLink(true);
    ASSERT_TRUE(dyn.SetSampleRate(48000));
    EXPECT_EQ(dyn.GetMode(), 3);
    EXPECT_TRUE(dyn.GetChannelLink());
    EXPECT_FLOAT_EQ(dyn.GetParam(0), -20.0f);
}
