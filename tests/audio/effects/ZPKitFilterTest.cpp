// The tempo lock of the oscillator rate, shared by the chorus/flanger, phaser and resonance
// filters, and the phaser's stage count.
#include "EffectsTestSupport.h"
#include "audio/effects/zpeffects/ZPFilterChorusFlanger.h"
#include "audio/effects/zpeffects/ZPFilterPhaser.h"
#include "audio/effects/zpeffects/ZPFilterResonance.h"

#include <gtest/gtest.h>
#include <memory>

using namespace dj::audio;
using namespace quvara::test;

namespace {

std::unique_ptr<ZPKitFilter> makeLocked(ZPFilterBaseType_enum type)
{
    ZPFilterBase* f = ZPFilterBase::CreateFilterInstance(type, 44100.0f, 2);
    return std::unique_ptr<ZPKitFilter>(static_cast<ZPKitFilter*>(f));
}

const ZPFilterBaseType_enum kLockedTypes[] = {
    ZPFilterType_ChorusFlanger, ZPFilterType_Phaser, ZPFilterType_ResonanceLowPass};

} // namespace

TEST(ZPKitFilter, OscillatorRateFollowsTheNoteAndTempo)
{
    struct Case
    {
        bool withSource;
        double bpm;
        int note;
        float hz;
    } cases[] = {
        {true, 120.0, 7, 2.0f},
        {true, 120.0, 0, 0.03125f},
        {true, 60.0, 7, 1.0f},
        {false, 0.0, 7, 1.5f},
        {true, 0.0, 7, 1.5f},
        {true, -5.0, 7, 1.5f},
        {true, std::nan(""), 7, 1.5f},
    };
    for (ZPFilterBaseType_enum type : kLockedTypes) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << "type " << int(type) << " bpm " << c.bpm << " note " << c.note);
            ScriptedBeatSource source;
            source.bpm = c.bpm;
            auto f = makeLocked(type);
            if (c.withSource)
                f->setBeatSource(&source);
            f->LoadConfig(parseElement(
                QStringLiteral("<filter enabled=\"1\"><param2 use-bpm=\"1\" value=\"%1\"/></filter>").arg(c.note)));
            PlanarStereo s(256);
            s.run(*f);
            EXPECT_FLOAT_EQ(f->GetParam(1), c.hz);
            EXPECT_EQ(f->lastResult(), 0);
        }
    }
}

TEST(ZPKitFilter, NoteIndexFromFilesAndKnobs)
{
    for (ZPFilterBaseType_enum type : kLockedTypes) {
        SCOPED_TRACE(int(type));
        struct Case
        {
            const char* param2;
            bool locked;
            int note;
        } cases[] = {
            {"use-bpm=\"1\" value=\"15\"", true, 10},
            {"use-bpm=\"1\" value=\"-3\"", true, 0},
            {"value=\"4\"", true, 4},
            {"use-bpm=\"0\" value=\"4\"", false, 0},
        };
        for (const Case& c : cases) {
            auto f = makeLocked(type);
            f->LoadConfig(parseElement(
                QStringLiteral("<filter enabled=\"1\"><param2 %1/></filter>").arg(QString::fromLatin1(c.param2))));
            EXPECT_EQ(f->useBpm(), c.locked) << c.param2;
            EXPECT_EQ(f->noteIndex(), c.note) << c.param2;
            if (!c.locked) {
                EXPECT_EQ(f->GetParam(1), 4.0f);
                EXPECT_TRUE(f->GetParamInfo(1, 500).valueText.isEmpty());
            } else {
                EXPECT_FALSE(f->GetParamInfo(1, 500).valueText.isEmpty());
            }
        }
    }
    // A knob on a reversed note range: the chorus truncates, the others round.
    auto chorus = makeLocked(ZPFilterType_ChorusFlanger);
    chorus->changeParam(1, 3.0f, 10.0f, 0.0f, 0, {});
    EXPECT_EQ(chorus->setParamFromUI(1, 999), 0);
    EXPECT_EQ(chorus->noteIndex(), 0);
    chorus->setParamFromUI(1, 500);
    EXPECT_EQ(chorus->noteIndex(), 5);
    auto phaser = makeLocked(ZPFilterType_Phaser);
    phaser->changeParam(1, 3.0f, 10.0f, 0.0f, 0, {});
    phaser->setParamFromUI(1, 999);
    EXPECT_EQ(phaser->noteIndex(), 0);
    phaser->setParamFromUI(1, 960);
    EXPECT_EQ(phaser->noteIndex(), 0);
    phaser->setParamFromUI(1, 940);
    EXPECT_EQ(phaser->noteIndex(), 1);
}

TEST(ZPKitFilter, PhaserStageCountHasItsOwnPaths)
{
    ZPFilterPhaser phaser(44100.0f, 2);
    EXPECT_EQ(phaser.GetNumOfStages(), 5);
    EXPECT_EQ(phaser.SetParam(8, 7.0f), 2);
    EXPECT_EQ(phaser.GetNumOfStages(), 5);
    phaser.LoadConfig(parseElement(QStringLiteral("<filter number-of-stages=\"11\"/>")));
    EXPECT_EQ(phaser.GetNumOfStages(), 5);
    phaser.changeParam(8, 7.0f, 1.0f, 10.0f, 0, {});
    EXPECT_EQ(phaser.GetNumOfStages(), 7);
    EXPECT_EQ(phaser.GetParam(8), 7.0f);
    phaser.LoadConfig(parseElement(QStringLiteral("<filter number-of-stages=\"10\"><param9 value=\"3\"/></filter>")));
    EXPECT_EQ(phaser.GetNumOfStages(), 10);
    EXPECT_TRUE(phaser.useBpm()); // a new phaser is tempo-locked
}

TEST(ZPKitFilter, ChorusPresetAndResonanceKindSurviveChanges)
{
    ZPFilterChorusFlanger chorus(44100.0f, 2);
    chorus.receiveLoadPreset(4);
    EXPECT_EQ(chorus.GetParam(5), 0.0f);
    EXPECT_EQ(chorus.GetParam(1), 3.0f);
    EXPECT_EQ(chorus.GetLfoType(), 0);
    EXPECT_EQ(chorus.GetLfoPhaseBetweenChannels(), 1);
    chorus.receiveLoadPreset(5);
    chorus.receiveLoadPreset(-1);
    EXPECT_EQ(chorus.GetParam(1), 3.0f);

    ZPFilterResonance high(44100.0f, 2, ZPFilterResonance::kHighPass);
    EXPECT_EQ(high.GetParam(2), 1000.0f);
    EXPECT_EQ(high.GetParam(3), 3.0f);
    EXPECT_EQ(high.GetLfoType(), 3);
    high.SetBypass(true);
    high.SetSampleRate(48000);
    EXPECT_EQ(high.GetFilterType(), ZPFilterType_ResonanceHighPass);
    EXPECT_TRUE(high.GetBypass());
    // Still a high pass: a low tone is cut.
    PlanarStereo s(4800);
    for (size_t i = 0; i < s.frames(); ++i)
        s.left[i] = s.right[i] = float(std::sin(2.0 * std::numbers::pi * 50.0 * double(i) / 48000.0));
    high.SetBypass(false);
    s.run(high);
    EXPECT_LT(rmsOf(std::vector<float>(s.left.begin() + 2400, s.left.end())), 0.05);
}
