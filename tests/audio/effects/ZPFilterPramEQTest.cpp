#include "audio/effects/zpeffects/ZPFilterPramEQ.h"

#include "EffectsTestSupport.h"

#include <gtest/gtest.h>

using dj::audio::ZPFilterPramEQ;
using quvara::test::parseElement;

TEST(ZPFilterPramEQ, LoadsOnlyTheParametersItsTypeUses)
{
    ZPFilterPramEQ eq(44100, 2);
    eq.LoadConfig(parseElement(QStringLiteral(R"(<filter eq-type="3"><paramFC value="300"/>)"
                                              R"(<paramQ value="2"/><paramGain value="6"/></filter>)")));
    EXPECT_EQ(eq.GetEQType(), 3);
    EXPECT_FLOAT_EQ(eq.GetParam(0), 300);
    EXPECT_FLOAT_EQ(eq.GetParam(1), 2);
    const float gainBefore = eq.GetParam(2);
    EXPECT_NE(gainBefore, 6.0f);

    QDomDocument doc;
    QDomElement saved = doc.createElement(QStringLiteral("filter"));
    eq.SaveConfig(saved);
    EXPECT_FALSE(saved.firstChildElement(QStringLiteral("paramFC")).isNull());
    EXPECT_FALSE(saved.firstChildElement(QStringLiteral("paramQ")).isNull());
    EXPECT_TRUE(saved.firstChildElement(QStringLiteral("paramGain")).isNull());

    // Without a type nothing else is read; a frequency without value falls to 20 Hz.
    eq.LoadConfig(parseElement(QStringLiteral(R"(<filter><paramFC value="5000"/></filter>)")));
    EXPECT_FLOAT_EQ(eq.GetParam(0), 300);
    eq.LoadConfig(parseElement(QStringLiteral(R"(<filter eq-type="9"><paramFC/></filter>)")));
    EXPECT_FLOAT_EQ(eq.GetParam(0), 20);
}

TEST(ZPFilterPramEQ, SampleRateChangeKeepsEverySetting)
{
    ZPFilterPramEQ eq(44100, 2);
    eq.LoadConfig(parseElement(QStringLiteral(
        R"(<filter enabled="0" eq-type="8" noise-addition="1"><paramFC value="2500"/><paramQ value="0.9"/>)"
        R"(<paramGain value="-7"/></filter>)")));
    ASSERT_TRUE(eq.SetSampleRate(48000));
    EXPECT_EQ(eq.sampleRate(), 48000);
    EXPECT_EQ(eq.GetEQType(), 8);
    EXPECT_TRUE(eq.GetNoiseAddition());
    EXPECT_TRUE(eq.GetBypass());
    EXPECT_FLOAT_EQ(eq.GetParam(0), 2500);
    EXPECT_FLOAT_EQ(eq.GetParam(1), 0.9f);
    EXPECT_FLOAT_EQ(eq.GetParam(2), -7);
}

TEST(ZPFilterPramEQ, ProcessesThroughTheChainAndDrawsItsResponse)
{
    ZPFilterPramEQ eq(44100, 2);
    eq.LoadConfig(parseElement(QStringLiteral(
        R"(<filter eq-type="6"><paramFC value="200"/><paramQ value="0.7"/><paramGain value="-24"/></filter>)")));
    // Low shelf cut: a 30 Hz tone drops by about 24 dB, a 5 kHz tone passes.
    for (auto [hz, expectDb] : {std::pair {30.0, -24.0}, std::pair {5000.0, 0.0}}) {
        SCOPED_TRACE(hz);
        std::vector<float> l(44100), r(44100);
        for (size_t i = 0; i < l.size(); ++i)
            l[i] = r[i] = float(0.5 * std::sin(2 * std::numbers::pi * hz * double(i) / 44100));
        float* ch[2] = {l.data(), r.data()};
        eq.Reset();
        ASSERT_EQ(eq.Process(ch, ch, 44100), 0);
        float p = 0;
        for (size_t i = 22050; i < l.size(); ++i)
            p = std::max(p, std::fabs(l[i]));
        EXPECT_NEAR(20 * std::log10(p / 0.5), expectDb, 0.6);
    }
    const QList<QPointF> curve = eq.responseCurve();
    ASSERT_FALSE(curve.isEmpty());
    EXPECT_EQ(curve.first().x(), 1.0);
    EXPECT_EQ(curve.last().x(), 22041.0);
}
