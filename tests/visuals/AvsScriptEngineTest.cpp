/*
 * Checks how script text is rewritten and evaluated, and how audio is sampled into the rows that
 * scripts read. Translation cases pass through avsReplaceString, which edits a string in place
 * using the engine's variables and an audio block, while the later engine tests mostly call number
 * directly and expect NaN for refused, interrupted or failing text. The audio tests need no
 * engine: they fill a block by hand or through avsSampleReader and compare the results.
 */
#include "visuals/AvsAudio.h"
#include "visuals/AvsScriptEngine.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>

#include <cmath>

using namespace dj::visuals;

TEST(AvsScriptEngine, Translation)
{
    AvsAudioBlock audio;
    for (int k = 0; k < AvsAudioBlock::kWidth; ++k)
        audio.row(3)[k] = uint8_t(k * 255 / 575);
    const QString osc = QString::number(audio.oscSpec(0.3f, 0.1f, 2, false), 'g', 6);
    struct Case {
        QString code;
        double t;
        QString expected;
    };
    // Arguments end at the first closing parenthesis: below(sin(t),0) sees the single argument
    // "sin(t", gives false as below(1) does, and leaves ",0)" behind. A bare 1 as the condition of
    // if selects the last value; a below that gives true selects the first.
    const Case cases[] = {
        {u"if(below(t,-.9),1,t)"_qs, -1.0, u"1"_qs},
        {u"if(below(t,-.9),1,t)"_qs, 0.5, u"0.5"_qs},
        {u"below(1,2)"_qs, 0, u"true"_qs},
        {u"below(2,1)"_qs, 0, u"false"_qs},
        {u"below(1)"_qs, 0, u"false"_qs},
        {u"if(1,2,3)"_qs, 0, u"3"_qs},
        {u"getosc(.5,0)"_qs, 0, u"0"_qs},
        {u"below(sin(t),0)"_qs, 0, u"false,0)"_qs},
        {u"x=sin($pi*t)+asin(y)"_qs, 0, u"x=Math.sin(Math.PI*t)+Math.asin(y)"_qs},
        {u"rand(5)+rand()"_qs, 0, u"(Math.random() *5)+Math.random()"_qs},
        {u"a=getosc(0.3,0.1,2)*.2"_qs, 0, u"a="_qs + osc + u"*.2"_qs},
        {u"bnot(sqr(x))"_qs, 0, u"bnot(sqr(x))"_qs},
        {u"if(below(t,0),'a',1)"_qs, -1.0, u"NaN"_qs}, // a refused branch is NaN, never run
        {u"getosc("_qs, 0, u"0"_qs},
    };
    AvsScriptEngine engine;
    engine.setBudgetMs(500);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code.toStdString());
        engine.setVariable(u"t"_qs, c.t);
        QString code = c.code;
        avsReplaceString(code, engine, audio);
        EXPECT_EQ(code.toStdString(), c.expected.toStdString());
    }
    // Malformed getosc text also becomes 0, so a zero level would let the getosc case pass without
    // any sampling.
    EXPECT_NE(osc, u"0"_qs);
}

TEST(AvsScriptEngine, GateRefusesWhatIsNotAnExpression)
{
    const QString refused[] = {u"while(1)x"_qs, u"(f=()=>f())()"_qs, u"'a'"_qs, u"import(x)"_qs, u"x.constructor"_qs,
        u"Math.floor(1)"_qs, u"[1,2]"_qs, u"{}"_qs, u"new Array(5)"_qs, u"this"_qs, u"eval(x)"_qs, u"x=1"_qs,
        u"`t`"_qs, u"1;2"_qs, u"Math"_qs, u"1..toString"_qs, u"globalThis"_qs};
    AvsScriptEngine engine;
    engine.setBudgetMs(500);
    engine.setVariable(u"x"_qs, 3);
    for (const QString& text : refused) {
        SCOPED_TRACE(text.toStdString());
        EXPECT_FALSE(AvsScriptEngine::passesGate(text));
        EXPECT_TRUE(std::isnan(engine.number(text)));
    }
    // The refused list contains x=1. NaN alone would not show whether it ran; x still being 3
    // does.
    EXPECT_EQ(engine.variable(u"x"_qs), 3.0);
    const QString accepted[] = {u"Math.sin(Math.PI*t)+Math.asin(y)"_qs, u"1e-3*x"_qs, u"x>=1?2:3"_qs,
        u"(Math.random() *5)"_qs, u"a==b"_qs, u"-.5"_qs};
    for (const QString& text : accepted)
        EXPECT_TRUE(AvsScriptEngine::passesGate(text)) << text.toStdString();
    engine.setVariable(u"t"_qs, 0.5);
    engine.setVariable(u"y"_qs, 0);
    EXPECT_NEAR(engine.number(u"Math.sin(Math.PI*t)+Math.asin(y)"_qs), 1.0, 1e-12);
    // Non-finite results come through as they are.
    EXPECT_TRUE(std::isinf(engine.number(u"1/0"_qs)));
    EXPECT_TRUE(std::isnan(engine.number(u"unknownName+1"_qs)));
}

TEST(AvsScriptEngine, SandboxExposesNothing)
{
    AvsScriptEngine engine;
    for (const char* name : {"console", "Qt", "XMLHttpRequest", "print", "qsTr", "require"}) {
        // typeof gives "undefined" for an undeclared name instead of throwing, and evaluating on
        // the inner engine does not pass through number.
        EXPECT_EQ(engine.engine().evaluate(QStringLiteral("typeof ") + QLatin1String(name)).toString(),
            u"undefined"_qs)
            << name;
    }
}

TEST(AvsScriptEngine, BudgetInterruptsAnEndlessStatement)
{
    AvsScriptEngine engine;
    // With the gate on, the while text would be refused before running and the time limit would
    // not be exercised.
    engine.setGateEnabled(false);
    QElapsedTimer timer;
    timer.start();
    const double value = engine.number(u"while(1){}"_qs);
    const qint64 ms = timer.elapsed();
    std::printf("endless statement stopped after %lld ms (bound 50 ms)\n", static_cast<long long>(ms));
    EXPECT_TRUE(std::isnan(value));
    EXPECT_TRUE(engine.lastInterrupted());
    EXPECT_LT(ms, 500); // generous for a loaded machine; the figure is printed
    // The engine runs again afterwards.
    engine.setBudgetMs(500);
    EXPECT_EQ(engine.number(u"1+1"_qs), 2.0);
    EXPECT_FALSE(engine.lastInterrupted());
}

TEST(AvsAudio, SamplingAndCrossfader)
{
    AvsAudioBlock audio;
    audio.row(0)[0] = 255;
    audio.row(0)[575] = 51;
    EXPECT_FLOAT_EQ(audio.texture(0.0f, 0.0f), 1.0f);
    EXPECT_FLOAT_EQ(audio.texture(-3.0f, -1.0f), 1.0f); // edges clamp
    EXPECT_FLOAT_EQ(audio.texture(1.0f, 0.0f), 0.2f);
    EXPECT_FLOAT_EQ(audio.oscSpec(0.0f, 0.0f, 0, true), 0.5f); // one bilinear sample between rows 0 and 1

    struct Case {
        int a, b;
        double x, mix;
    };
    // At x = 30 these rows depend only on b - a: 0 gives 50, 2 gives x, -2 gives 100 - x, 1 gives
    // 50 + x/2 = 65 and -1 gives 100 - x/2 = 85.
    const Case cases[] = {{0, 0, 30, 50}, {-1, -1, 30, 50}, {-1, 1, 30, 30}, {1, -1, 30, 70}, {-1, 0, 30, 65},
        {0, 1, 30, 65}, {1, 0, 30, 85}, {0, -1, 30, 85}};
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(avsCrossfaderMix(c.a, c.b, c.x), c.mix) << c.a << " " << c.b;

    // Folding: the column's minimum around 128 becomes the amplitude.
    EXPECT_EQ(avsFoldWaveform(128), 2);
    EXPECT_EQ(avsFoldWaveform(127), 0);
    EXPECT_EQ(avsFoldWaveform(0), 254);
    // All four results fit 2*|v - 127| held in eight bits: 0 gives 254, while 255 gives 256, which
    // wraps to 0.
    EXPECT_EQ(avsFoldWaveform(255), 0);
}

TEST(AvsAudio, ReaderSamplesAroundThePosition)
{
    std::vector<uint8_t> wave(262144 * 4, 0), bands(262144 * 4, 0);
    for (int m = 0; m < 262144; ++m) {
        wave[size_t(m) * 4 + 3] = uint8_t(m & 0xFF);
        bands[size_t(m) * 4 + 3] = uint8_t((m >> 2) & 0xFF);
    }
    AvsAudioBlock block;
    // The images cover the whole track: the position at half the track is texel 131072.
    avsSampleReader(block, 1, wave.data(), bands.data(), 0.5, 0.0, 1.0);
    // 576 columns of 4 texels span 2304, so the window starts 1152 before the centre. With c =
    // 129920 the band byte is 224, and column 10 starts at wave byte 168, which folds to 82.
    const int c = 131072 - 1152;
    EXPECT_EQ(block.row(1)[0], uint8_t((c >> 2) & 0xFF));
    EXPECT_EQ(block.row(3)[10], avsFoldWaveform(uint8_t((c + 40) & 0xFF)));
    // Near the start the texels before 0 are zero.
    avsSampleReader(block, 0, wave.data(), bands.data(), 0.0, 0.0, 1.0);
    // Column 0 lies before the track and stays 0 without folding; column 288 lands on texel 0,
    // whose stored 0 folds to 254.
    EXPECT_EQ(block.row(2)[0], 0);
    EXPECT_EQ(block.row(2)[288], avsFoldWaveform(0));
    // An empty window or no images gives silence.
    avsSampleReader(block, 0, nullptr, nullptr, 0.5, 0.0, 1.0);
    // The block still holds samples from the calls above, so both readers have to overwrite their
    // rows with zeros, not just return early.
    avsSampleReader(block, 1, wave.data(), bands.data(), 0.5, 0.3, 0.3);
    for (uint8_t b : block.bytes)
        ASSERT_EQ(b, 0);
}
