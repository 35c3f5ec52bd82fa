// Contracts every effect filter type shares: the factory, the saved element, duplication, the
// sample-rate change, refusal of bad values, extreme settings and real-time processing.
#include "EffectsTestSupport.h"
#include "audio/effects/zpeffects/ZPFilterBase.h"
#include "audio/effects/zpeffects/ZPFilterPhaser.h"
#include "audio/effects/zpeffects/ZPFilterReverb.h"
#include "audio/effects/zpeffects/ZPKitFilter.h"

#include "support/AllocationCounter.h"

#include <QDomDocument>
#include <gtest/gtest.h>
#include <memory>
#include <random>
#include <string>

using namespace dj::audio;
using namespace quvara::test;

namespace {

const ZPFilterBaseType_enum kTypes[] = {ZPFilterType_BitCrush, ZPFilterType_ChorusFlanger, ZPFilterType_Delay,
    ZPFilterType_Phaser, ZPFilterType_ResonanceLowPass, ZPFilterType_ResonanceHighPass,
    ZPFilterType_ReverbHighQuality, ZPFilterType_ReverbQuality, ZPFilterType_ReverbFast, ZPFilterType_ReverbFastest,
    ZPFilterType_WahWah, ZPFilterType_LoopRoll, ZPFilterType_Gater, ZPFilterType_Noise};

using FilterPtr = std::unique_ptr<ZPFilterBase>;

FilterPtr make(ZPFilterBaseType_enum type, float rate = 44100.0f)
{
    return FilterPtr(ZPFilterBase::CreateFilterInstance(type, rate, 2));
}

// The element as text with attributes in name order, children in document order.
QString canonical(const QDomElement& e)
{
    QStringList attributes;
    const QDomNamedNodeMap map = e.attributes();
    for (int i = 0; i < map.count(); ++i)
        attributes << map.item(i).nodeName() + QLatin1Char('=') + map.item(i).nodeValue();
    attributes.sort();
    QString text = e.tagName() + QLatin1Char('[') + attributes.join(QLatin1Char(' ')) + QLatin1Char(']');
    for (QDomElement c = e.firstChildElement(); !c.isNull(); c = c.nextSiblingElement())
        text += QLatin1Char('{') + canonical(c) + QLatin1Char('}');
    return text;
}

QString saved(ZPFilterBase& f)
{
    QDomDocument doc;
    QDomElement e = doc.createElement(QStringLiteral("filter"));
    f.SaveConfig(e);
    return canonical(e);
}

// Moves every parameter off its initial value (into the middle of its knob range) and
// switches the filter off, so a round trip has something to carry.
void detune(ZPFilterBase& f)
{
    const auto rows = f.ranges();
    for (int p = 0; p < f.paramCount(); ++p)
        f.setParamFromUI(p, 437);
    f.SetBypass(true);
    f.updateParamMap(2, 1);
    ASSERT_EQ(int(rows.size()), f.paramCount());
}

PlanarStereo noiseBlock(size_t frames, float amplitude, unsigned seed = 3)
{
    std::mt19937 gen(seed);
    std::uniform_real_distribution<float> d(-amplitude, amplitude);
    PlanarStereo s(frames);
    for (size_t i = 0; i < frames; ++i) {
        s.left[i] = d(gen);
        s.right[i] = d(gen);
    }
    return s;
}

bool clean(const std::vector<float>& v, float bound)
{
    for (float x : v) {
        if (!std::isfinite(x) || std::fabs(x) > bound || (x != 0.0f && std::fabs(x) < 1.17549435e-38f))
            return false;
    }
    return true;
}

} // namespace

TEST(FilterFamily, FactoryByNameAndByType)
{
    for (ZPFilterBaseType_enum type : kTypes) {
        SCOPED_TRACE(int(type));
        FilterPtr byType = make(type);
        ASSERT_TRUE(byType);
        EXPECT_EQ(byType->GetFilterType(), type);
        const QString name = QString::fromLatin1(kZPFilterTypeTable[int(type)].name);
        EXPECT_EQ(byType->GetFilterName(), name);
        FilterPtr byName(ZPFilterBase::CreateFilterInstance(name, 44100.0f, 2));
        ASSERT_TRUE(byName);
        EXPECT_EQ(byName->GetFilterType(), type);
        EXPECT_EQ(byName->lastResult(), 0);
    }
    FilterPtr fast(ZPFilterBase::CreateFilterInstance(QStringLiteral("Reverb Fast"), 44100.0f, 2));
    EXPECT_EQ(fast->GetFilterType(), ZPFilterType_ReverbFast);
    EXPECT_EQ(ZPFilterBase::CreateFilterInstance(QStringLiteral("reverb fast"), 44100.0f, 2), nullptr);
}

TEST(FilterFamily, SaveLoadDuplicateAndSampleRateKeepEverySetting)
{
    for (ZPFilterBaseType_enum type : kTypes) {
        SCOPED_TRACE(int(type));
        FilterPtr source = make(type);
        detune(*source);
        const QString element = saved(*source);

        QDomDocument doc;
        doc.setContent(QStringLiteral("<x/>"));
        QDomElement e = doc.createElement(QStringLiteral("filter"));
        source->SaveConfig(e);
        FilterPtr loaded = make(type);
        loaded->LoadConfig(e);
        EXPECT_EQ(saved(*loaded), element);

        FilterPtr copy(ZPFilterBase::DuplicateFilterInstance(source.get()));
        ASSERT_TRUE(copy);
        EXPECT_TRUE(copy->isCopy());
        EXPECT_EQ(saved(*copy), element);
        if (auto* kit = dynamic_cast<ZPKitFilter*>(copy.get())) {
            EXPECT_NE(kit->kit(), static_cast<ZPKitFilter*>(source.get())->kit());
        }

        EXPECT_TRUE(source->SetSampleRate(48000));
        EXPECT_EQ(source->sampleRate(), 48000.0f);
        EXPECT_EQ(saved(*source), element);
        EXPECT_EQ(source->GetFilterType(), type);
    }
}

TEST(FilterFamily, BadValuesNeverReachTheSound)
{
    ScriptedBeatSource source;
    for (ZPFilterBaseType_enum type : kTypes) {
        SCOPED_TRACE(int(type));
        FilterPtr f = make(type);
        f->setBeatSource(&source);
        for (int p = 0; p < f->paramCount(); ++p) {
            const float before = f->GetParam(p);
            for (float bad : {std::nanf(""), INFINITY, -INFINITY}) {
                f->SetParam(p, bad);
                EXPECT_EQ(f->GetParam(p), before) << p;
            }
        }
        // A file of bad values: refused, and the next block's own code replaces the refusal.
        f->LoadConfig(parseElement(QStringLiteral(
            "<filter enabled=\"1\"><param1 value=\"nan\"/><param2 value=\"inf\"/><param3 value=\"1e30\"/></filter>")));
        for (double bpm : {std::nan(""), -1.0, 0.0, -120.0, 1e9}) {
            source.bpm = bpm;
            source.progress = std::isnan(bpm) ? bpm : -1.0;
            PlanarStereo s = noiseBlock(4096, 1.0f);
            s.run(*f);
            EXPECT_TRUE(clean(s.left, 1e3f) && clean(s.right, 1e3f)) << bpm;
        }
        EXPECT_EQ(f->lastResult(), 0);
        float* none[2] = {nullptr, nullptr};
        EXPECT_EQ(f->Process(none, none, 0), 0);
    }
}

// Extreme rows: full-scale noise, then silence on a thread without flush-to-zero.
struct ExtremeCase
{
    ZPFilterBaseType_enum type;
    const char* config;
    bool sustains; // meant to keep sounding after the input stops
};

const ExtremeCase kExtremeCases[] = {
    {ZPFilterType_Delay,
        "<filter enabled=\"1\"><param1 value=\"1\"/><param2 value=\"10\"/><param3 use-bpm=\"0\" value=\"0\"/>"
        "<param4 value=\"0.9999\"/><param5 value=\"1\"/><param6 value=\"1\"/><param7 value=\"0\"/>"
        "<param8 value=\"1\"/><param9 value=\"1\"/></filter>",
        false},
    {ZPFilterType_ChorusFlanger,
        "<filter enabled=\"1\"><param1 value=\"0.005\"/><param2 use-bpm=\"0\" value=\"0.1\"/>"
        "<param3 value=\"0\"/><param4 value=\"0.7071\"/><param5 value=\"0.7071\"/><param6 value=\"0.7071\"/>"
        "<param7 value=\"0.3\"/><param8 value=\"1\"/><param9 value=\"1\"/></filter>",
        false},
    {ZPFilterType_ResonanceLowPass,
        "<filter enabled=\"1\" lfo-type=\"0\"><param1 value=\"20000\"/><param2 use-bpm=\"0\" value=\"20\"/>"
        "<param3 value=\"20\"/><param4 value=\"4\"/><param5 value=\"3\"/></filter>",
        false},
    {ZPFilterType_ResonanceHighPass,
        "<filter enabled=\"1\"><param1 value=\"20\"/><param2 value=\"15\"/><param3 value=\"20000\"/>"
        "<param4 value=\"4\"/><param5 value=\"3\"/></filter>",
        false},
    {ZPFilterType_Phaser,
        "<filter enabled=\"1\" number-of-stages=\"10\"><param1 value=\"1\"/><param2 use-bpm=\"0\" value=\"8\"/>"
        "<param3 value=\"0.9999\"/><param4 value=\"1\"/><param5 value=\"1\"/><param6 value=\"0\"/>"
        "<param7 value=\"1\"/><param8 value=\"1\"/></filter>",
        false},
    {ZPFilterType_WahWah,
        "<filter enabled=\"1\"><param1 value=\"1\"/><param2 value=\"1\"/><param3 value=\"20\"/>"
        "<param4 value=\"0.9999\"/><param5 value=\"1\"/><param6 value=\"1\"/><param7 value=\"0.9999\"/>"
        "<param8 value=\"1\"/><param9 value=\"1\"/></filter>",
        false},
    {ZPFilterType_ReverbHighQuality,
        "<filter enabled=\"1\"><param1 value=\"1\"/><param6 value=\"100\"/><hold value=\"0\"/></filter>", true},
    {ZPFilterType_ReverbFastest,
        "<filter enabled=\"1\"><param1 value=\"1\"/><param6 value=\"100\"/><hold value=\"2\"/></filter>", true},
    {ZPFilterType_LoopRoll,
        "<filter enabled=\"1\" crossfader-type=\"2\"><param1 value=\"1\"/><param2 value=\"1000\"/>"
        "<param3 value=\"1\"/></filter>",
        true},
    {ZPFilterType_BitCrush,
        "<filter enabled=\"1\"><param1 value=\"1\"/><param2 value=\"128\"/><param3 value=\"-100\"/>"
        "<param4 value=\"1\"/></filter>",
        false},
    {ZPFilterType_Gater, "<filter enabled=\"1\"><param3 value=\"5\"/></filter>", false},
    {ZPFilterType_Noise, "<filter enabled=\"1\"><param2 value=\"1\"/><param3 value=\"2\"/></filter>", true},
};

class FilterExtremes : public testing::TestWithParam<ExtremeCase>
{
};

TEST_P(FilterExtremes, StayFiniteAndFallSilent)
{
    const ExtremeCase& c = GetParam();
    ScriptedBeatSource source;
    FilterPtr f = make(c.type);
    f->setBeatSource(&source);
    source.bpm = c.type == ZPFilterType_Gater ? 0.0 : 300.0;
    source.progress = c.type == ZPFilterType_Gater ? std::nan("") : 0.5;
    f->LoadConfig(parseElement(QString::fromLatin1(c.config)));
    f->Activate();
    PlanarStereo loud = noiseBlock(44100 * 10, 1.0f);
    loud.run(*f, 1024);
    PlanarStereo quiet(44100 * 30);
    quiet.run(*f, 1024);
    EXPECT_TRUE(clean(loud.left, 100.0f) && clean(loud.right, 100.0f));
    EXPECT_TRUE(clean(quiet.left, 100.0f) && clean(quiet.right, 100.0f));
    if (!c.sustains) {
        const std::vector<float> end(quiet.left.end() - 4410, quiet.left.end());
        EXPECT_LT(peakDb(end), -120.0);
    }
}

INSTANTIATE_TEST_SUITE_P(EveryType, FilterExtremes, testing::ValuesIn(kExtremeCases),
    [](const testing::TestParamInfo<ExtremeCase>& info) {
        return std::string(kZPFilterTypeTable[int(info.param.type)].name).substr(0, 6) + std::to_string(info.index);
    });

TEST(FilterFamily, SwitchedOffNoOldTailComesBack)
{
    ScriptedBeatSource source;
    for (ZPFilterBaseType_enum type : {ZPFilterType_Delay, ZPFilterType_ReverbHighQuality, ZPFilterType_ReverbFastest,
             ZPFilterType_LoopRoll}) {
        SCOPED_TRACE(int(type));
        FilterPtr f = make(type);
        f->setBeatSource(&source);
        f->LoadConfig(parseElement(QStringLiteral(
            "<filter enabled=\"1\"><param1 value=\"1\"/><param3 value=\"1\"/><param4 value=\"0.7\"/>"
            "<param6 value=\"1\"/><param9 value=\"1\"/></filter>")));
        f->Activate();
        PlanarStereo loud = noiseBlock(44100, 0.8f);
        loud.run(*f);
        f->effectWasTurnedOff();
        f->Activate();
        PlanarStereo after(44100 * 3);
        after.run(*f);
        EXPECT_LT(peakDb(after.left), -120.0);
    }
}

TEST(FilterFamily, ProcessingAllocatesNothing)
{
    ScriptedBeatSource source;
    for (ZPFilterBaseType_enum type : kTypes) {
        SCOPED_TRACE(int(type));
        FilterPtr f = make(type);
        f->setBeatSource(&source);
        f->updateParamMap(1, 1);
        f->Activate();
        PlanarStereo block = noiseBlock(1024, 0.5f);
        int knob = 0;
        auto renderSeconds = [&](int seconds) {
            for (int i = 0; i < seconds * 43; ++i) {
                source.bpm = 120.0 + (i % 100) * 0.1;
                source.progress = (i % 40) / 40.0;
                // A knob gliding: one-frame calls with a knob value each.
                for (int g = 0; g < 16; ++g) {
                    f->SetEffectParam(0, float(knob = (knob + 7) % 1001));
                    float* one[2] = {block.left.data() + g, block.right.data() + g};
                    f->Process(one, one, 1);
                }
                float* ch[2] = {block.left.data(), block.right.data()};
                f->Process(ch, ch, 1024);
                if (i % 200 == 199)
                    f->effectWasTurnedOff();
                if (auto* phaser = dynamic_cast<ZPFilterPhaser*>(f.get()))
                    phaser->SetNumOfStages(i % 11);
                if (auto* reverb = dynamic_cast<ZPFilterReverb*>(f.get()))
                    reverb->SetHold(i % 3);
            }
        };
        renderSeconds(1);
        AllocationCounter counter;
        renderSeconds(3);
        EXPECT_EQ(counter.count(), 0);
    }
}
