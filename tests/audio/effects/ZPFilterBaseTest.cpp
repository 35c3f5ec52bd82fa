#include "audio/effects/zpeffects/ZPFilterBase.h"

#include "EffectsTestSupport.h"
#include "audio/effects/zpeffects/MFilterDynamics.h"
#include "audio/effects/zpeffects/ZPFilterPramEQ.h"

#include <gtest/gtest.h>
#include <memory>

using dj::audio::ZPFilterBase;
using quvara::test::parseElement;

namespace {

std::unique_ptr<ZPFilterBase> makeEq(const QString& xml)
{
    std::unique_ptr<ZPFilterBase> f(ZPFilterBase::CreateFilterInstance(QStringLiteral("ParamEQ"), 44100, 2));
    f->LoadConfig(parseElement(xml));
    return f;
}

} // namespace

TEST(ZPFilterBase, KnobPositionsMapThroughRangeAndCurve)
{
    // Knob 1 drives the frequency over 20..8000 without a curve.
    auto f = makeEq(
        QStringLiteral(R"(<filter eq-type="9"><paramFC value="1000" min="20" max="8000" mappings="1"/>)"
                       R"(<paramQ value="1" min="0.1" max="24"/><paramGain value="0" min="-96" max="24"/></filter>)"));
    EXPECT_EQ(f->SetEffectParam(0, 500), 1);
    EXPECT_FLOAT_EQ(f->GetParam(0), 4010);
    f->SetEffectParam(0, 999.9f); // applied as position 999
    EXPECT_NEAR(f->GetParam(0), 20 + 7980 * 0.999, 0.01);

    const QList<QPointF> curve = {{0, 0}, {0.5, 0.1}, {1, 1}};
    EXPECT_FLOAT_EQ(ZPFilterBase::computeValueFromUI(500, 0, 0, 1, false, curve), 0.1f);
    EXPECT_FLOAT_EQ(ZPFilterBase::computeValueFromUI(750, 0, 0, 1, false, curve), 0.55f);
    // A reversed range runs the knob backwards; min == max gives that value everywhere.
    EXPECT_FLOAT_EQ(ZPFilterBase::computeValueFromUI(0, 1000, 0, 100, false, {}), 1000);
    EXPECT_FLOAT_EQ(ZPFilterBase::computeValueFromUI(1000, 1000, 0, 100, false, {}), 100);
    EXPECT_FLOAT_EQ(ZPFilterBase::computeValueFromUI(321, 7, 0, 7, false, {}), 7);
    EXPECT_FLOAT_EQ(ZPFilterBase::computeValueFromUI(333, 0, 0, 10, true, {}), 3);
}

TEST(ZPFilterBase, MapAndCurveTextsSkipMalformedParts)
{
    EXPECT_EQ(ZPFilterBase::intVectorFromString(QStringLiteral("1,,3,x")), (QList<int> {1, 3}));
    EXPECT_EQ(ZPFilterBase::intVectorFromString(QStringLiteral("99999999999,2")), (QList<int> {2}));
    EXPECT_EQ(ZPFilterBase::stringFromIntVector({1, 3}), QStringLiteral("1,3"));
    EXPECT_EQ(ZPFilterBase::QPointFVectorFromString(QStringLiteral("0=0:bad:1=1:")), (QList<QPointF> {{0, 0}, {1, 1}}));
    const QString text = QStringLiteral("0=0:0.25=0.0115115:0.5=0.0890891:0.75=0.296247:1=1");
    EXPECT_EQ(ZPFilterBase::stringFromQPointFVector(ZPFilterBase::QPointFVectorFromString(text)), text);
}

TEST(ZPFilterBase, UpdateParamMapMovesAParameterBetweenKnobs)
{
    auto f = makeEq(QStringLiteral(R"(<filter eq-type="9"><paramFC value="1000" mappings="1"/>)"
                                   R"(<paramQ value="1" mappings="1"/></filter>)"));
    EXPECT_EQ(f->getParamMapingsForFilter(0), (QList<int> {1, 2}));
    f->updateParamMap(3, 2);
    EXPECT_EQ(f->getParamMapingsForFilter(0), (QList<int> {1}));
    EXPECT_EQ(f->getParamMapingsForFilter(2), (QList<int> {2}));
    EXPECT_EQ(f->getEffectMapingsForFilterParam(1), (QList<int> {3}));
    f->updateParamMap(0, 2);
    EXPECT_TRUE(f->getEffectMapingsForFilterParam(1).isEmpty());
}

TEST(ZPFilterBase, FactoryFollowsTheTypeTable)
{
    struct Case
    {
        const char* name;
        bool made;
    };
    for (Case c : {Case {"ParamEQ", true}, Case {"Dynamics", true}, Case {"AGC", true}, Case {"paramEQ", false},
             Case {"Compressor/Limiter (by Morvellan)", false}, Case {"Nothing", false}}) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<ZPFilterBase> f(ZPFilterBase::CreateFilterInstance(QString::fromLatin1(c.name), 44100, 2));
        EXPECT_EQ(f != nullptr, c.made);
    }
    std::unique_ptr<ZPFilterBase> m(ZPFilterBase::CreateFilterInstance(dj::audio::ZPFilterType_MDynamics, 44100, 2));
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->GetFilterType(), dj::audio::ZPFilterType_MDynamics);
    EXPECT_TRUE(m->GetFilterName().isEmpty());
    EXPECT_EQ(ZPFilterBase::CreateFilterInstance(dj::audio::ZPFilterBaseType_enum(17), 44100, 2), nullptr);
}

TEST(ZPFilterBase, ParamInfoStringsFormatByUnit)
{
    using namespace dj::audio;
    EXPECT_EQ(ZPFilterBase::GetParamInfoString(Param_Percent, 0.257f), QStringLiteral("25%"));
    EXPECT_EQ(ZPFilterBase::GetParamInfoString(Param_Milliseconds, 12.9f), QStringLiteral("12 ms"));
    EXPECT_EQ(ZPFilterBase::GetParamInfoString(Param_OnOff, 0), QStringLiteral("disabled"));
    EXPECT_EQ(ZPFilterBase::GetParamInfoString(Param_Beats, 4), QString());
    EXPECT_EQ(ZPFilterBase::GetParamInfoString(Param_dB, -6), QStringLiteral("-6.00dB"));
    EXPECT_EQ(ZPFilterBase::GetParamInfoString(Param_Hz, 440.7f), QStringLiteral("440Hz"));
}

TEST(ZPFilterBase, DuplicateCarriesEverySettingButOwnsItsState)
{
    auto f = makeEq(QStringLiteral(
        R"(<filter enabled="0" eq-type="6" noise-addition="1"><paramFC value="250" min="30" max="900" mappings="2"/>)"
        R"(<paramQ value="0.5" min="0.1" max="3" intermediate-points="0=0:0.5=0.2:1=1"/>)"
        R"(<paramGain value="-12" min="-24" max="0" mappings="1"/></filter>)"));
    std::unique_ptr<ZPFilterBase> copy(ZPFilterBase::DuplicateFilterInstance(f.get()));
    ASSERT_NE(copy, nullptr);
    EXPECT_TRUE(copy->isCopy());
    for (int p = 0; p < 3; ++p) {
        EXPECT_EQ(copy->GetParam(p), f->GetParam(p)) << p;
        EXPECT_EQ(copy->ranges()[size_t(p)].min, f->ranges()[size_t(p)].min) << p;
        EXPECT_EQ(copy->ranges()[size_t(p)].max, f->ranges()[size_t(p)].max) << p;
        EXPECT_EQ(copy->getEffectMapingsForFilterParam(p), f->getEffectMapingsForFilterParam(p)) << p;
    }
    EXPECT_EQ(copy->curve(1), f->curve(1));
    EXPECT_TRUE(copy->GetBypass());
    // Its own instance: changing the copy leaves the source alone.
    copy->SetParam(0, 400);
    EXPECT_FLOAT_EQ(f->GetParam(0), 250);
}

TEST(ZPFilterBase, CurvesAreSortedCleanedAndWrittenBackSorted)
{
    struct Case
    {
        const char* text;
        QList<QPointF> expected;
    };
    const Case cases[] = {
        {"1=1:0=0:0.5=0.2", {{0, 0}, {0.5, 0.2}, {1, 1}}},
        {"0=0:0.5=0.3:0.5=0.9:1=1", {{0, 0}, {0.5, 0.3}, {1, 1}}}, // the first of equal x kept
        {"-2=0.1:0.4=nan:0.6=0.6:3=1:inf=0", {{0, 0.1}, {0.6, 0.6}, {1, 1}}}, // x clamped, non-finite dropped
        {"", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ZPFilterBase::QPointFVectorFromString(QString::fromLatin1(c.text)), c.expected);
    }
    // A row maps its knob as the points describe, and the file gets them sorted.
    auto f = makeEq(QStringLiteral(R"(<filter eq-type="9"><paramFC value="1000" min="0" max="1000" mappings="1" )"
                                   R"(intermediate-points="1=1:0=0:0.5=0.8"/></filter>)"));
    f->SetEffectParam(0, 500);
    EXPECT_FLOAT_EQ(f->GetParam(0), 800);
    QDomDocument doc;
    QDomElement e = doc.createElement(QStringLiteral("filter"));
    f->SaveConfig(e);
    EXPECT_EQ(e.firstChildElement(QStringLiteral("paramFC")).attribute(QStringLiteral("intermediate-points")),
        QStringLiteral("0=0:0.5=0.8:1=1"));
}
