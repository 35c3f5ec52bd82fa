/*
 * Feeds hand-built binary payloads to avsReadSuperScope and avsReadMovement and checks the
 * AvsScopeConfig that comes back. PresetBuilder writes the bytes, and scopePayload uses it for the
 * layout that scopes and dynamic movement share. Point code is expected as shader text, frame and
 * beat code as statement lists, and variables assigned by frame code as uniforms. Further cases
 * move the end argument to check that it bounds the reading.
 */
#include "AvsPresetBuilder.h"

#include "visuals/AvsSuperScope.h"

#include <gtest/gtest.h>

using namespace dj::visuals;
using avs_test::PresetBuilder;

namespace {

// Writes a leading byte, the four strings each behind a 32-bit length, then the tail words. No
// zero terminator is added, and a short tail gives a payload that stops early.
QByteArray scopePayload(const QByteArray& point, const QByteArray& frame, const QByteArray& beat,
    const QByteArray& init, std::vector<int32_t> tail)
{
    PresetBuilder b;
    b.byte(1);
    for (const QByteArray* s : {&point, &frame, &beat, &init})
        b.int32(int32_t(s->size())).bytes(*s);
    for (int32_t v : tail)
        b.int32(v);
    return b.data();
}

AvsScopeConfig read(const QByteArray& payload, int lineWidth = 2)
{
    return avsReadSuperScope(payload, int(payload.size()), 0, lineWidth);
}

} // namespace

TEST(AvsSuperScope, PayloadTable)
{
    struct Case {
        const char* name;
        QByteArray payload;
        int points;
        std::vector<int32_t> colors;
        bool lines;
        float size;
    };
    // After its first word the tail holds a colour count, the colours and a draw mode, where 0
    // means dots. Counts 17 and -1 consume no colours, so in {0, 17, 0} the last 0 is the mode. A
    // missing mode gives lines, and missing colours read as 0. Lines take the width 3 passed
    // below; dots stay at 8.
    const std::vector<Case> cases = {
        {"white polyline", scopePayload("x=i", "", "", "n=5", {2, 1, 0xFFFFFF, 1}), 5, {0xFFFFFF}, true, 3},
        {"dots are 8 px", scopePayload("x=i", "", "", "", {0, 1, 0xFF, 0}), 80, {0xFF}, false, 8},
        {"17 colours leave none", scopePayload("", "", "", "", {0, 17, 0}), 80, {}, false, 8},
        {"-1 colours leave none", scopePayload("", "", "", "", {0, -1}), 80, {}, true, 3},
        {"no count keeps the default three", scopePayload("", "", "", "n=w/2", {0}), 80,
            {0xFF0000, 0x00FF00, 0x0000FF}, true, 3},
        {"n=0 keeps 80", scopePayload("", "", "", "n=0", {}), 80, {0xFF0000, 0x00FF00, 0x0000FF}, true, 3},
        {"huge n is capped", scopePayload("", "", "", "n=99999999", {}), kMaxScopePoints,
            {0xFF0000, 0x00FF00, 0x0000FF}, true, 3},
        {"short colour list", scopePayload("", "", "", "", {0, 3, 0x10}), 80, {0x10, 0, 0}, true, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const AvsScopeConfig config = read(c.payload, 3);
        EXPECT_EQ(config.pointCount, c.points);
        EXPECT_EQ(config.colors, c.colors);
        EXPECT_EQ(config.drawLines, c.lines);
        EXPECT_FLOAT_EQ(config.sizeInPixels, c.size);
    }
}

TEST(AvsSuperScope, CodeBecomesShaderTextAndStatements)
{
    const AvsScopeConfig c = read(scopePayload(
        "x1=x ; x1=x1*2;red=1;vv=getosc(i*10%3,0,1);y=vv;skip=0;linesize=2;i=i", "t=t-0.05;u=1", "t=1;b=2", "", {}));
    // Each point variable declared once, none for the shader's own names.
    EXPECT_EQ(c.shaderCode.toStdString(),
        "float x1 = 0.0;float vv = 0.0;x1=x;x1=x1*2;red=1;vv=getosc(mod(i*10,3),0,1);y=vv;skip=0;linesize=2;i=i;");
    EXPECT_EQ(c.frameStatements, (QStringList {u"t=t-0.05"_qs, u"u=1"_qs}));
    EXPECT_EQ(c.beatStatements, (QStringList {u"t=1"_qs, u"b=2"_qs}));
    // b is assigned only by the beat code, so it is not listed; t is assigned in both and listed
    // once.
    EXPECT_EQ(c.uniforms, (QStringList {u"t"_qs, u"u"_qs}));
}

TEST(AvsSuperScope, StringsStayInsideTheLevel)
{
    // A length with the top bit and no zero byte before the level end stops at the end.
    PresetBuilder b;
    b.byte(1).int32(int32_t(0x80000005u)).bytes("x=i*2-1;y=0");
    QByteArray payload = b.data();
    payload += "garbage-after-the-level";
    // Measured on the builder, so the limit excludes the appended garbage. The low bits of the
    // length say 5, yet all 11 characters are expected.
    const int end = int(b.data().size());
    const AvsScopeConfig c = avsReadSuperScope(payload, end, 0, 2);
    EXPECT_EQ(c.shaderCode.toStdString(), "x=i*2-1;y=0;");
    // Truncations at every length read nothing outside the payload.
    const QByteArray full = scopePayload("x=i", "t=1", "b=1", "n=9", {0, 2, 1, 2, 1});
    // Only the end moves, from 0 up to the full size. No result is compared, so a bad read shows
    // up only as a crash or a checker report.
    for (int cut = 0; cut <= full.size(); ++cut)
        avsReadSuperScope(full, cut, 0, 2);
}

TEST(AvsMovement, Payloads)
{
    // Movement: the code form of effect 32767, then blend, source mapped, rectangular.
    const QByteArray polar = PresetBuilder()
                                 .int32(32767)
                                 .byte(1)
                                 .int32(9)
                                 .bytes(QByteArray("d=d*.98;\0", 9))
                                 .int32(1)
                                 .int32(0)
                                 .int32(0)
                                 .int32(1)
                                 .int32(0)
                                 .data();
    // Starts as true so that the false expected below proves the call wrote it. The flag comes
    // from the third word after the code string, 0 here, not from the 1 that follows.
    bool rectangular = true;
    AvsScopeConfig c = avsReadMovement(polar, int(polar.size()), 0, 15, rectangular);
    EXPECT_EQ(c.shaderCode.toStdString(), "d=d*.98;");
    EXPECT_FALSE(rectangular);
    // Another effect number has no code; a cut payload reads what fits.
    const QByteArray preset5 = PresetBuilder().int32(5).int32(0).int32(0).int32(1).data();
    c = avsReadMovement(preset5, int(preset5.size()), 0, 15, rectangular);
    EXPECT_TRUE(c.shaderCode.isEmpty());
    EXPECT_TRUE(rectangular);
    // The last pass reads the whole payload and leaves rectangular false, so the true expected at
    // the end has to come from the dynamic call.
    for (int cut = 0; cut <= polar.size(); ++cut)
        avsReadMovement(polar, cut, 0, 15, rectangular);

    // Dynamic movement: frame variables become uniforms, point variables are declared once.
    const QByteArray dynamic = scopePayload("x1=x ; x1=x1*2;d=d*x1", "xt=xt+xtd; yt=yt+ytd;",
        "xtd=rand(100)/1000-0.05", "", {0, 1});
    c = avsReadMovement(dynamic, int(dynamic.size()), 0, 43, rectangular);
    EXPECT_EQ(c.uniforms, (QStringList {u"xt"_qs, u"yt"_qs}));
    EXPECT_EQ(c.beatStatements, (QStringList {u"xtd=rand(100)/1000-0.05"_qs}));
    EXPECT_EQ(c.shaderCode.toStdString(), "float x1 = 0.0;x1=x;x1=x1*2;d=d*x1;");
    EXPECT_TRUE(rectangular);
}
