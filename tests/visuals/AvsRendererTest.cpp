#include "AvsPresetBuilder.h"

#include "support/Gallery.h"
#include "support/OpenGLTestSupport.h"
#include "visuals/AvsRenderer.h"
#include "visuals/AvsWidget.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QImage>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLExtraFunctions>
#include <QOpenGLFramebufferObject>
#include <QOpenGLShaderProgram>
#include <QOpenGLVertexArrayObject>
#include <QVector2D>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <memory>
#include <set>
#include <vector>

using namespace dj::visuals;
using avs_test::PresetBuilder;

namespace {

// The picture as the window shows it: the colours as drawn, whatever alpha they left.
QImage shownPicture(const QOpenGLFramebufferObject& target)
{
    QImage image = target.toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    image.reinterpretAsFormat(QImage::Format_RGB32);
    return image;
}

// A SuperScope record in the string form: point, initialisation and frame code, colours, mode.
QByteArray scopeRecord(const QByteArray& point, const QByteArray& init, const std::vector<int32_t>& colors, bool lines,
    const QByteArray& frame = {})
{
    PresetBuilder b;
    b.byte(1);
    for (const QByteArray& s : {point, frame, QByteArray(), init})
        b.int32(int32_t(s.size())).bytes(s);
    b.int32(0).int32(int32_t(colors.size()));
    for (const int32_t c : colors)
        b.int32(c);
    b.int32(lines ? 1 : 0);
    return PresetBuilder().record(36, b.data()).data();
}

QByteArray scope(const QByteArray& point, int32_t color, const QByteArray& init = "n=2")
{
    return scopeRecord(point, init, {color}, true);
}

// A Set Render Mode record: on, blend mode, alpha bits and the line width of later scopes.
QByteArray renderModeRecord(bool on, int mode, int alpha, int width)
{
    return PresetBuilder()
        .record(40, PresetBuilder().int32(int32_t((on ? 0x80000000u : 0u) | uint32_t(width << 16)
                                              | uint32_t(alpha << 8) | uint32_t(mode))).data())
        .data();
}

// An OpenGL 3.3 core context on an offscreen surface, with a 64 × 36 target.
class GLRenderer : public ::testing::Test {
protected:
    void SetUp() override
    {
        quvara_test::pinOpenGLDriver();
        QSurfaceFormat format;
        format.setVersion(3, 3);
        format.setProfile(QSurfaceFormat::CoreProfile);
        m_context.setFormat(format);
        m_surface.setFormat(format);
        m_surface.create();
        if (!m_context.create() || !m_context.makeCurrent(&m_surface)
            || m_context.format().version() < qMakePair(3, 2)) {
            if (quvara_test::openGLMustRun())
                FAIL() << "no OpenGL 3.2 context";
            GTEST_SKIP() << "no OpenGL 3.2 context on this platform";
        }
        m_target = std::make_unique<QOpenGLFramebufferObject>(kSize);
    }
    void TearDown() override
    {
        if (m_context.isValid() && m_context.makeCurrent(&m_surface)) {
            m_renderer.reset();
            m_target.reset();
            m_context.doneCurrent();
        }
    }
    QImage frame(const AvsFrameState& state)
    {
        m_renderer->render(m_target->handle(), state);
        return shownPicture(*m_target);
    }
    bool build(const QByteArray& deckA, const QByteArray& deckB = {})
    {
        m_renderer = std::make_unique<AvsRenderer>();
        if (!m_renderer->initialize({deckA, deckB, QByteArray()}))
            return false;
        m_renderer->resize(kSize, 1);
        return true;
    }
    // Three frames of `drawn` against three of `own`, pixel for pixel (three, since a kept
    // picture carries any difference on), and enough of them lit to show something.
    void expectSameFrames(const QByteArray& own, const QByteArray& drawn, const AvsFrameState& s)
    {
        std::vector<QImage> expected;
        ASSERT_TRUE(build(own));
        for (int f = 0; f < 3; ++f)
            expected.push_back(frame(s));
        ASSERT_TRUE(build(drawn));
        int lit = 0;
        for (int f = 0; f < 3; ++f) {
            const QImage image = frame(s);
            int bad = 0;
            for (int y = 0; y < image.height(); ++y)
                for (int x = 0; x < image.width(); ++x) {
                    bad += image.pixel(x, y) != expected[size_t(f)].pixel(x, y) ? 1 : 0;
                    lit += qGray(image.pixel(x, y)) > 16 ? 1 : 0;
                }
            EXPECT_EQ(bad, 0) << "frame " << f + 1;
        }
        EXPECT_GT(lit, 100);
    }
    static AvsFrameState state(double crossfader, double left, double right)
    {
        AvsFrameState s;
        s.presetIndex = {0, 1};
        s.hasTrack = {true, true};
        s.crossfader = crossfader;
        s.leftVolume = left;
        s.rightVolume = right;
        s.enabledEffects = {-2, -1, 3, 6, 15, 18, 36, 37, 40, 43};
        return s;
    }

    static constexpr QSize kSize {64, 36};
    QOpenGLContext m_context;
    QOffscreenSurface m_surface;
    std::unique_ptr<QOpenGLFramebufferObject> m_target;
    std::unique_ptr<AvsRenderer> m_renderer;
};

// The CPU reference of the final mix: deck A's and deck B's pictures weighted by the
// crossfader and their volumes; the mix is drawn over black with its weight as its alpha.
QRgb mixReference(QRgb a, QRgb b, double crossfader, double left, double right)
{
    const double wa = (1 - crossfader) * left, wb = crossfader * right;
    const double alpha = std::clamp(wa + wb, 0.0, 1.0);
    const auto channel = [&](int ca, int cb) {
        return int(std::lround(std::clamp((ca * wa + cb * wb) / 255.0, 0.0, 1.0) * alpha * 255.0));
    };
    return qRgb(channel(qRed(a), qRed(b)), channel(qGreen(a), qGreen(b)), channel(qBlue(a), qBlue(b)));
}

// The CPU reference of the test scene: deck A black on white with a one-pixel line through
// the middle from x = -0.8 to 0.8 in black, deck B white, mixed by the final mix's rule.
QRgb reference(int x, int y, double crossfader, double left, double right)
{
    const double cx = (x + 0.5) / 64.0 * 2.0 - 1.0;
    const bool onLine = (y == 17 || y == 18) && cx > -0.8 && cx < 0.8;
    const int a = onLine ? 0 : 255;
    return mixReference(qRgb(a, a, a), qRgb(255, 255, 255), crossfader, left, right);
}

int mismatches(const QImage& image, double crossfader, double left, double right)
{
    int bad = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            // The line lands on one of the two middle rows: those are checked by LineRows.
            if (y >= 16 && y <= 19)
                continue;
            const QRgb want = reference(x, y, crossfader, left, right);
            const QRgb got = image.pixel(x, y);
            if (std::abs(qRed(got) - qRed(want)) > 3 || std::abs(qGreen(got) - qGreen(want)) > 3
                || std::abs(qBlue(got) - qBlue(want)) > 3) {
                if (bad == 0)
                    std::printf("first off pixel (%d,%d): got %08x want %08x\n", x, y, got, want);
                ++bad;
            }
        }
    return bad;
}

} // namespace

TEST_F(GLRenderer, ScopeInvertAndFinalMix)
{
    // Deck A: a white line, then an invert (black line on white). Deck B: an invert of
    // nothing (white), and one whose flag's low byte is 0 (a copy).
    const QByteArray invert = PresetBuilder().record(37, PresetBuilder().int32(1).data()).data();
    const QByteArray copy = PresetBuilder().record(37, PresetBuilder().int32(256).data()).data();
    ASSERT_TRUE(build(PresetBuilder::plainList(scope("x=i*1.6-0.8;y=0", 0xFFFFFF) + invert),
        PresetBuilder::plainList(invert + copy)));
    struct Case {
        const char* name;
        double crossfader, left, right;
    };
    const Case cases[] = {
        {"master deck A", 0.0, 1.0, 0.0}, {"crossfader 30", 0.3, 1.0, 1.0}, {"faders 100-50", 0.5, 1.0, 0.5}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (int f = 1; f <= 10; ++f) {
            const QImage image = frame(state(c.crossfader, c.left, c.right));
            if (f != 1 && f != 10)
                continue;
            const int bad = mismatches(image, c.crossfader, c.left, c.right);
            std::printf("%s frame %d: %d of %d pixels off the reference (bound 1%%)\n", c.name, f, bad,
                image.width() * image.height());
            EXPECT_LE(bad, image.width() * image.height() / 100);
            quvara::test::saveToGallery(image, QStringLiteral("visuals-mix-%1-frame%2").arg(QLatin1String(c.name)).arg(f));
        }
    }
}

TEST_F(GLRenderer, BufferSaveKeepsAPictureForALaterOne)
{
    // A black line on white is kept in buffer 0, the picture faded all the way to blue, and a
    // later Buffer Save of buffer 0 brings the kept picture back (code -1) or adds it (code 2).
    const QByteArray invertedLine = scope("x=i*1.6-0.8;y=0", 0xFFFFFF)
        + PresetBuilder().record(37, PresetBuilder().int32(1).data()).data();
    const auto bufferSave = [](int direction, int blend) {
        return PresetBuilder().record(18, PresetBuilder().int32(direction).int32(0).int32(blend).int32(255).data()).data();
    };
    const QByteArray toBlue = PresetBuilder().record(3, PresetBuilder().int32(255).int32(0x0000FF).data()).data();
    ASSERT_TRUE(build(PresetBuilder::plainList(invertedLine)));
    const QImage kept = frame(state(0.0, 1.0, 0.0));
    struct Case {
        const char* name;
        int blend;
        QRgb (*want)(QRgb);
    };
    const Case cases[] = {{"brought back", -1, [](QRgb k) { return k; }},
        {"added to blue", 2, [](QRgb k) { return qRgb(qRed(k), qGreen(k), 255); }}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(build(PresetBuilder::plainList(invertedLine + bufferSave(0, 0) + toBlue + bufferSave(1, c.blend))));
        for (int f = 1; f <= 2; ++f) {
            const QImage image = frame(state(0.0, 1.0, 0.0));
            int bad = 0;
            for (int y = 0; y < image.height(); ++y)
                for (int x = 0; x < image.width(); ++x) {
                    const QRgb want = c.want(kept.pixel(x, y)), got = image.pixel(x, y);
                    bad += std::abs(qRed(got) - qRed(want)) > 1 || std::abs(qGreen(got) - qGreen(want)) > 1
                            || std::abs(qBlue(got) - qBlue(want)) > 1
                        ? 1
                        : 0;
                }
            EXPECT_EQ(bad, 0) << "frame " << f;
        }
    }
}

TEST_F(GLRenderer, ACopyAfterAListEndShowsWhatADrawnCopyShows)
{
    // An opaque picture (a line, inverted), then a list around a second line that ends by
    // one of its blends, then a Buffer Save copy by code 0, which hands the list's picture on
    // when its end left it opaque, against the same copy by code 11 at full value, which
    // always draws: both show the same. Inside the list the line ends by an Invert (opaque)
    // or a Movement without code (alpha 0.99).
    const QByteArray invert = PresetBuilder().record(37, PresetBuilder().int32(1).data()).data();
    const QByteArray still = PresetBuilder()
                                 .record(15, PresetBuilder().int32(32767).byte(1).text("").int32(0).int32(0).int32(0).data())
                                 .data();
    const auto copy = [](int blend) {
        return PresetBuilder().record(18, PresetBuilder().int32(0).int32(0).int32(blend).int32(255).data()).data();
    };
    struct Case {
        const char* name;
        int listBlend;
        bool innerOpaque;
    };
    const Case cases[] = {
        {"maximum", 2, false}, {"average", 3, false}, {"average of opaque", 3, true}, {"lines of opaque", 6, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray inner = scope("x=i*1.6-0.8;y=0.3", 0xFF8040) + (c.innerOpaque ? invert : still);
        const auto preset = [&](int copyBlend) {
            return PresetBuilder::plainList(scope("x=i*1.6-0.8;y=0", 0xFFFFFF) + invert
                + PresetBuilder().record(-2, PresetBuilder::extendedList(true, c.listBlend, 0, inner)).data()
                + copy(copyBlend));
        };
        std::vector<QImage> drawn;
        ASSERT_TRUE(build(preset(11)));
        for (int f = 0; f < 3; ++f)
            drawn.push_back(frame(state(0.0, 1.0, 0.0)));
        ASSERT_TRUE(build(preset(0)));
        for (int f = 0; f < 3; ++f) {
            const QImage image = frame(state(0.0, 1.0, 0.0));
            int bad = 0;
            for (int y = 0; y < image.height(); ++y)
                for (int x = 0; x < image.width(); ++x) {
                    const QRgb want = drawn[size_t(f)].pixel(x, y), got = image.pixel(x, y);
                    bad += std::abs(qRed(got) - qRed(want)) > 1 || std::abs(qGreen(got) - qGreen(want)) > 1
                            || std::abs(qBlue(got) - qBlue(want)) > 1
                        ? 1
                        : 0;
                }
            EXPECT_EQ(bad, 0) << "frame " << f + 1;
        }
    }
}

// The CPU reference of the fade-out rule: each channel steps towards the target by the
// fade length and stops on it.
QRgb fadedReference(QRgb input, int length, QRgb target)
{
    const auto channel
        = [length](int c, int t) { return c > t + length ? c - length : (c < t - length ? c + length : t); };
    return qRgb(channel(qRed(input), qRed(target)), channel(qGreen(input), qGreen(target)),
        channel(qBlue(input), qBlue(target)));
}

TEST_F(GLRenderer, FadeoutStepsTowardsItsColour)
{
    // A white line over black, drawn alone and then followed by a fade-out: the faded
    // picture is the reference rule applied to the plain one, pixel by pixel.
    const QByteArray line = scope("x=i*1.6-0.8;y=0", 0xFFFFFF);
    struct Case
    {
        const char* what;
        QByteArray payload;
        int length;
        QRgb target;
        const char* gallery;
    };
    const Case cases[] = {
        {"length 64 towards black", PresetBuilder().int32(64).int32(0).data(), 64, qRgb(0, 0, 0),
            "visuals-fadeout-line"},
        {"length 0 leaves the picture", PresetBuilder().int32(0).int32(0xFFFFFF).data(), 0, qRgb(255, 255, 255),
            nullptr},
        {"length 255 gives the target", PresetBuilder().int32(255).int32(0x336699).data(), 255, qRgb(0x33, 0x66, 0x99),
            "visuals-fadeout-colour"},
        {"both ways towards grey", PresetBuilder().int32(100).int32(0x808080).data(), 100, qRgb(128, 128, 128),
            nullptr},
        {"one channel each way", PresetBuilder().int32(30).int32(0xFF0040).data(), 30, qRgb(255, 0, 64), nullptr},
        {"no colour field: black", PresetBuilder().int32(40).data(), 40, qRgb(0, 0, 0), nullptr},
        {"no payload: a copy", QByteArray(), 0, qRgb(0, 0, 0), nullptr},
        {"a length above 255 is 255", PresetBuilder().int32(1000).int32(0x204060).data(), 255, qRgb(0x20, 0x40, 0x60),
            nullptr},
    };
    ASSERT_TRUE(build(PresetBuilder::plainList(line)));
    const QImage plain = frame(state(0.0, 1.0, 0.0));
    int lit = 0;
    for (int y = 0; y < plain.height(); ++y)
        for (int x = 0; x < plain.width(); ++x)
            lit += qRed(plain.pixel(x, y)) > 128 ? 1 : 0;
    ASSERT_GT(lit, 20) << "the plain scene draws its line";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(build(PresetBuilder::plainList(line + PresetBuilder().record(3, c.payload).data())));
        // Each frame redraws the line first, so every frame shows one fade of it.
        for (int f = 0; f < 2; ++f) {
            const QImage faded = frame(state(0.0, 1.0, 0.0));
            int bad = 0;
            for (int y = 0; y < faded.height(); ++y)
                for (int x = 0; x < faded.width(); ++x) {
                    const QRgb want = fadedReference(plain.pixel(x, y), c.length, c.target);
                    const QRgb got = faded.pixel(x, y);
                    if (std::abs(qRed(got) - qRed(want)) > 3 || std::abs(qGreen(got) - qGreen(want)) > 3
                        || std::abs(qBlue(got) - qBlue(want)) > 3) {
                        if (bad == 0)
                            std::printf("frame %d: first off pixel (%d,%d): got %08x want %08x\n", f, x, y, got, want);
                        ++bad;
                    }
                }
            EXPECT_EQ(bad, 0) << "frame " << f;
            if (f == 1 && c.gallery)
                quvara::test::saveToGallery(faded, QString::fromLatin1(c.gallery));
        }
    }
    // Before anything is drawn the picture is black: a fade-out takes it to its colour.
    for (const QRgb target : {qRgb(0, 0, 0), qRgb(0x80, 0x80, 0x80)}) {
        ASSERT_TRUE(build(PresetBuilder::plainList(
            PresetBuilder().record(3, PresetBuilder().int32(255).int32(int32_t(target & 0xFFFFFF)).data()).data())));
        for (int f = 1; f <= 2; ++f) {
            const QImage faded = frame(state(0.0, 1.0, 0.0));
            EXPECT_EQ(faded.pixel(0, 0) & 0xFFFFFF, target & 0xFFFFFF) << "frame " << f;
            EXPECT_EQ(faded.pixel(40, 20) & 0xFFFFFF, target & 0xFFFFFF) << "frame " << f;
        }
    }
}

// A "Color Map" payload with one enabled map (or, with `map` above 0, maps before it
// disabled), holding the given colours.
QByteArray colorMapRecord(int32_t key, int32_t blend, int blendValue, std::vector<std::pair<int32_t, int32_t>> colours,
    int map = 0, bool enabled = true)
{
    PresetBuilder w;
    w.int32(key).int32(blend).int32(0).byte(uint8_t(blendValue)).byte(0).byte(0).byte(0);
    for (int m = 0; m < 8; ++m) {
        w.int32(m == map && enabled ? 1 : 0).int32(m == map ? int32_t(colours.size()) : 0);
        for (int i = 0; i < 13; ++i)
            w.int32(0);
    }
    for (const auto& [position, colour] : colours)
        w.int32(position).int32(colour).int32(0);
    return PresetBuilder().named("Color Map", w.data()).data();
}

// The CPU reference of the colour map's blend rule: s the mapped colour, d the pixel, both
// 0..255 per channel.
QRgb colorMapReference(int blend, double blendValue, QRgb sRgb, QRgb dRgb)
{
    const auto channel = [&](int s, int d) {
        const double a = s / 255.0, b = d / 255.0;
        double o = 0;
        switch (blend) {
        case 0: o = a; break;
        case 1: o = std::min(1.0, a + b); break;
        case 2: o = std::max(a, b); break;
        case 3: o = std::min(a, b); break;
        case 4: o = (a + b) / 2; break;
        case 5: o = std::max(0.0, a - b); break;
        case 6: o = std::max(0.0, b - a); break;
        case 7: o = a * b; break;
        case 8: o = double(int(a * 1023) ^ int(b * 1023)) / 1023; break;
        case 9: o = a * blendValue + b * (1 - blendValue); break;
        default: o = 0; break;
        }
        return int(std::lround(o * 255));
    };
    return qRgb(channel(qRed(sRgb), qRed(dRgb)), channel(qGreen(sRgb), qGreen(dRgb)),
        channel(qBlue(sRgb), qBlue(dRgb)));
}

TEST_F(GLRenderer, ColorMapRecoloursThroughItsGradient)
{
    // The picture under the map is one flat colour: a line faded all the way to it.
    constexpr QRgb kInput = qRgb(0x40, 0x80, 0xC0);
    const QByteArray flat = scope("x=i*1.6-0.8;y=0", 0xFFFFFF)
        + PresetBuilder().record(3, PresetBuilder().int32(255).int32(0x4080C0).data()).data();
    const std::vector<std::pair<int32_t, int32_t>> greys {{0, 0x000000}, {255, 0xFFFFFF}};
    const std::vector<std::pair<int32_t, int32_t>> one {{0, 0x802060}};
    struct Case {
        const char* what;
        QByteArray record;
        QRgb want;
    };
    const auto blended = [&](int blend, int value = 0) {
        return colorMapReference(blend, value / 255.0, qRgb(0x80, 0x20, 0x60), kInput);
    };
    const Case cases[] = {
        {"key 0: red", colorMapRecord(0, 0, 0, greys), qRgb(0x40, 0x40, 0x40)},
        {"key 1: green", colorMapRecord(1, 0, 0, greys), qRgb(0x80, 0x80, 0x80)},
        {"key 2: blue", colorMapRecord(2, 0, 0, greys), qRgb(0xC0, 0xC0, 0xC0)},
        {"key 3: half the sum", colorMapRecord(3, 0, 0, greys), qRgb(0xC0, 0xC0, 0xC0)},
        {"key 4: the largest", colorMapRecord(4, 0, 0, greys), qRgb(0xC0, 0xC0, 0xC0)},
        {"key 5: the mean", colorMapRecord(5, 0, 0, greys), qRgb(0x80, 0x80, 0x80)},
        {"key 7: the first entry", colorMapRecord(7, 0, 0, {{0, 0x00FF00}, {255, 0xFF0000}}), qRgb(0, 0xFF, 0)},
        {"a red gradient", colorMapRecord(2, 0, 0, {{0, 0x000000}, {255, 0xFF0000}}), qRgb(0xC0, 0, 0)},
        {"black up to 96", colorMapRecord(0, 0, 0, {{96, 0x000000}, {255, 0xFFFFFF}}), qRgb(0, 0, 0)},
        {"the first enabled map is map 3", colorMapRecord(0, 0, 0, {{0, 0x00FF00}}, 3), qRgb(0, 0xFF, 0)},
        {"no enabled map: unchanged", colorMapRecord(0, 0, 0, greys, 0, false), kInput},
        {"a payload cut short: unchanged", PresetBuilder().named("Color Map", PresetBuilder().int32(0).data()).data(),
            kInput},
        {"blend 1: saturated sum", colorMapRecord(0, 1, 0, one), blended(1)},
        {"blend 2: maximum", colorMapRecord(0, 2, 0, one), blended(2)},
        {"blend 3: minimum", colorMapRecord(0, 3, 0, one), blended(3)},
        {"blend 4: mean", colorMapRecord(0, 4, 0, one), blended(4)},
        {"blend 5: s - d", colorMapRecord(0, 5, 0, one), blended(5)},
        {"blend 6: d - s", colorMapRecord(0, 6, 0, one), blended(6)},
        {"blend 7: product", colorMapRecord(0, 7, 0, one), blended(7)},
        {"blend 8: exclusive or", colorMapRecord(0, 8, 0, one), blended(8)},
        {"blend 9: by the blend value", colorMapRecord(0, 9, 96, one), blended(9, 96)},
        {"blend 10: transparent black", colorMapRecord(0, 10, 0, one), qRgb(0, 0, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(build(PresetBuilder::plainList(flat + c.record)));
        const QImage picture = frame(state(0.0, 1.0, 0.0));
        int bad = 0;
        QRgb first = 0;
        for (int y = 0; y < picture.height(); ++y)
            for (int x = 0; x < picture.width(); ++x) {
                const QRgb got = picture.pixel(x, y);
                if (std::abs(qRed(got) - qRed(c.want)) > 3 || std::abs(qGreen(got) - qGreen(c.want)) > 3
                    || std::abs(qBlue(got) - qBlue(c.want)) > 3) {
                    first = bad == 0 ? got : first;
                    ++bad;
                }
            }
        EXPECT_EQ(bad, 0) << "first off pixel " << std::hex << first << " against " << c.want;
    }
    // The compiled-in gradient over a line, for the gallery.
    ASSERT_TRUE(build(PresetBuilder::plainList(scope("x=i*1.6-0.8;y=0", 0xFFFFFF)
        + colorMapRecord(4, 0, 0, {{0, 0x000000}, {90, 0x1B0A5C}, {180, 0xE0407A}, {255, 0xFFE8A0}}))));
    quvara::test::saveToGallery(frame(state(0.0, 1.0, 0.0)), QStringLiteral("visuals-colormap-line"));
}

TEST_F(GLRenderer, ARecolouringAndTheBlendBesideItShowWhatTheirOwnPassesShow)
{
    // An opaque picture (two crossing lines, inverted) kept in buffer 0, then a recolouring
    // of it, read by a Buffer Save averaging it with the kept picture, or the recolouring last
    // in a list whose end averages it with the picture before the list: the blend does the
    // recolouring as it reads, against the same preset with a blur between the two that the
    // frame leaves out, so the recolouring draws its own pass. And a list's end averaging
    // its lines with the picture before it, then the recolouring of that: the recolouring
    // does the blend as it reads, against the same preset with a Buffer Save copying the
    // list's picture between (code 11 at full value, which always draws). An average shows
    // whether the picture a pass was spared was rounded as that pass would have stored it.
    const QByteArray invert = PresetBuilder().record(37, PresetBuilder().int32(1).data()).data();
    const QByteArray lines = scope("x=i*1.6-0.8;y=x*0.5", 0xFF8040) + scope("x=i*1.6-0.8;y=-x*0.5", 0x40C0FF) + invert;
    const QByteArray others = scope("x=i*1.6-0.8;y=0.2", 0x80FF20) + scope("x=0.3;y=i*1.6-0.8", 0xFF2080) + invert;
    const auto bufferSave = [](int direction, int buffer, int blend) {
        return PresetBuilder()
            .record(18, PresetBuilder().int32(direction).int32(buffer).int32(blend).int32(255).data())
            .data();
    };
    const auto list = [](const QByteArray& records) {
        return PresetBuilder().record(-2, PresetBuilder::extendedList(true, 3, 0, records)).data();
    };
    const QByteArray skipped = PresetBuilder().record(6, PresetBuilder().int32(1).int32(0).data()).data();
    // An Invert whose flag's low byte is 0: a copy, so the recolouring before it is no blend's to do.
    const QByteArray copy = PresetBuilder().record(37, PresetBuilder().int32(256).data()).data();
    const std::vector<std::pair<int32_t, int32_t>> gradient {{0, 0x000000}, {90, 0x1B0A5C}, {180, 0xE0407A}, {255, 0xFFE8A0}};
    struct Recolour {
        const char* name;
        QByteArray record;
    };
    const Recolour recolours[] = {
        {"colour map by its blend value", colorMapRecord(4, 9, 160, gradient)},
        {"colour map of the mean", colorMapRecord(5, 0, 0, gradient)},
        {"invert", invert},
        {"fade-out", PresetBuilder().record(3, PresetBuilder().int32(40).int32(0x4080C0).data()).data()},
    };
    struct Form {
        const char* name;
        std::function<QByteArray(const QByteArray& recolour, bool apart)> preset;
    };
    const Form forms[] = {
        {"read by a buffer save",
            [&](const QByteArray& r, bool apart) {
                return lines + bufferSave(0, 0, 0) + r + (apart ? skipped : QByteArray()) + bufferSave(1, 0, 1);
            }},
        {"read by a list end", [&](const QByteArray& r, bool apart) { return lines + list(lines + r + (apart ? skipped : QByteArray())); }},
        {"reading a list end",
            [&](const QByteArray& r, bool apart) {
                // The list's lines end by a saturated sum with nothing (buffer 2 is empty): the
                // invert before is that blend's to do, so the list's end has none to do itself.
                return lines + list(others + bufferSave(1, 2, 2)) + (apart ? bufferSave(0, 1, 11) : QByteArray()) + r
                    + copy;
            }},
    };
    AvsFrameState s = state(0.0, 1.0, 0.0);
    s.enabledEffects.removeAll(6);
    for (const Recolour& r : recolours)
        for (const Form& form : forms) {
            SCOPED_TRACE(std::string(r.name) + ", " + form.name);
            std::vector<QImage> drawn;
            ASSERT_TRUE(build(PresetBuilder::plainList(form.preset(r.record, true))));
            for (int f = 0; f < 3; ++f)
                drawn.push_back(frame(s));
            ASSERT_TRUE(build(PresetBuilder::plainList(form.preset(r.record, false))));
            for (int f = 0; f < 3; ++f) {
                const QImage image = frame(s);
                int bad = 0;
                for (int y = 0; y < image.height(); ++y)
                    for (int x = 0; x < image.width(); ++x)
                        bad += image.pixel(x, y) != drawn[size_t(f)].pixel(x, y) ? 1 : 0;
                EXPECT_EQ(bad, 0) << "frame " << f + 1;
            }
        }
}

TEST_F(GLRenderer, SetRenderModeBlendsTheScopesAfterIt)
{
    // A red line drawn over a white one on the same picture, with a Set Render Mode between:
    // at the lines' centre the result is the mode's blend of red (source) over white.
    // Through the centres of row 18, where the lines cover their pixels whole.
    const QByteArray white = scope("x=i*1.6-0.8;y=0.0277778", 0xFFFFFF);
    const QByteArray red = scope("x=i*1.6-0.8;y=0.0277778", 0xFF0000);
    const auto lit = [&](const QByteArray& records) {
        EXPECT_TRUE(build(PresetBuilder::plainList(records)));
        return frame(state(0.0, 1.0, 0.0));
    };
    const QImage whiteOnly = lit(white);
    QPoint probe;
    for (int y = 0; y < whiteOnly.height(); ++y)
        if (qRed(whiteOnly.pixel(32, y)) > qRed(whiteOnly.pixel(32, probe.y())))
            probe = QPoint(32, y);
    const QRgb w = whiteOnly.pixel(probe);
    const QRgb r = lit(red).pixel(probe);
    ASSERT_GT(qRed(w), 200) << "the white line is drawn";
    ASSERT_GT(qRed(r), 200) << "the red line is drawn";
    const auto each = [&](auto&& f) {
        const auto c = [&](int s, int d) { return std::clamp(int(std::lround(f(s / 255.0, d / 255.0) * 255)), 0, 255); };
        return qRgb(c(qRed(r), qRed(w)), c(qGreen(r), qGreen(w)), c(qBlue(r), qBlue(w)));
    };
    const auto word = renderModeRecord;
    struct Case {
        const char* what;
        QByteArray mode;
        QRgb want;
    };
    const Case cases[] = {
        {"on, mode 0: blending off", word(true, 0, 0, 2), r},
        {"off whatever its mode", word(false, 3, 0, 5), r},
        {"a payload without its word: off", PresetBuilder().record(40, QByteArray()).data(), r},
        {"1: over", word(true, 1, 0, 2), r},
        {"2: maximum", word(true, 2, 0, 2), each([](double s, double d) { return std::max(s, d); })},
        {"3: half of the picture kept", word(true, 3, 0, 2), each([](double s, double d) { return s + 0.5 * d; })},
        {"4: subtract", word(true, 4, 0, 2), r},
        {"5: reverse subtract", word(true, 5, 0, 2), qRgb(0, 0, 0)},
        {"6: multiply", word(true, 6, 0, 2), each([](double s, double d) { return s * d; })},
        {"7: the alpha bits kept", word(true, 7, 0x80, 2),
            each([](double s, double d) { return s + 128.0 / 255.0 * d; })},
        {"8: the inverse of the picture", word(true, 8, 0, 2), each([](double s, double d) { return (1 - d) * s; })},
        {"9: minimum", word(true, 9, 0, 2), each([](double s, double d) { return std::min(s, d); })},
        {"200: over", word(true, 200, 0, 2), r},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QRgb got = lit(white + c.mode + red).pixel(probe);
        EXPECT_LE(std::abs(qRed(got) - qRed(c.want)), 4) << std::hex << got << " against " << c.want;
        EXPECT_LE(std::abs(qGreen(got) - qGreen(c.want)), 4) << std::hex << got << " against " << c.want;
        EXPECT_LE(std::abs(qBlue(got) - qBlue(c.want)), 4) << std::hex << got << " against " << c.want;
    }
}

TEST_F(GLRenderer, FxaaSoftensTheStairsOfASlantedLine)
{
    // A slanted line drawn with and without antialiasing: the steps along it change, the
    // picture away from it does not, and no light is made or lost wholesale.
    // Three pixels wide: at the default two the soft line is narrower than the filter's reach.
    ASSERT_TRUE(build(
        PresetBuilder::plainList(renderModeRecord(true, 1, 0, 3) + scope("x=i*1.6-0.8;y=x*0.6", 0xFFFFFF))));
    AvsFrameState plainState = state(0.0, 1.0, 0.0);
    const QImage plain = frame(plainState);
    AvsFrameState smoothState = plainState;
    smoothState.fxaa = true;
    const QImage smooth = frame(smoothState);
    const auto nearLine = [&](int x, int y) {
        for (int dy = -3; dy <= 3; ++dy)
            for (int dx = -3; dx <= 3; ++dx) {
                const QPoint p(x + dx, y + dy);
                if (plain.rect().contains(p) && qGreen(plain.pixel(p)) > 0)
                    return true;
            }
        return false;
    };
    int changed = 0, farChanged = 0;
    long plainLight = 0, smoothLight = 0;
    for (int y = 0; y < plain.height(); ++y)
        for (int x = 0; x < plain.width(); ++x) {
            const int a = qGreen(plain.pixel(x, y));
            const int b = qGreen(smooth.pixel(x, y));
            plainLight += a;
            smoothLight += b;
            if (std::abs(a - b) > 2)
                ++(nearLine(x, y) ? changed : farChanged);
        }
    std::printf("antialiasing changed %d pixels along the line, %d away from it (bound 0); light %ld against %ld\n",
        changed, farChanged, smoothLight, plainLight);
    EXPECT_GE(changed, 5);
    EXPECT_EQ(farChanged, 0);
    EXPECT_NEAR(double(smoothLight), double(plainLight), 0.25 * double(plainLight));
    quvara::test::saveToGallery(smooth, QStringLiteral("visuals-fxaa-line"));
}

// The final mix's shader text with its antialiasing filter spliced in and the given uniforms
// made constants.
QString mixShader(const std::vector<std::pair<QString, QString>>& constants)
{
    const auto text = [](const QString& name) {
        QFile file(u":/shaders/res/shaders/"_qs + name);
        return file.open(QIODevice::ReadOnly | QIODevice::Text) ? QString::fromUtf8(file.readAll()) : QString();
    };
    QString fragment = text(u"render.fsh"_qs);
    fragment.replace(u"FXAA_FILTER"_qs, text(u"fxaa.glsl"_qs));
    for (const auto& [name, value] : constants)
        fragment.replace(u"uniform bool "_qs + name + u";"_qs, u"const bool "_qs + name + u" = "_qs + value + u";"_qs);
    return fragment;
}

TEST_F(GLRenderer, FxaaOfAHalfSizePictureReadsFewerTexelsForTheSameColours)
{
    // A picture of hard-edged blocks between soft gradients, filtered linearly, drawn at
    // twice its size: the filter that blends its centre, corners and near reads from the
    // centre's 3 × 3 texels gives the colours of the one that reads them all from the
    // picture, edges included, but for the rasteriser's own rounding of its blends.
    constexpr QSize picture(37, 23);
    std::vector<uint32_t> texels(size_t(picture.width() * picture.height()));
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x) {
            const bool block = (x / 4 + y / 3) % 2 == 0;
            const uint32_t soft = uint32_t(x * 6) << 16 | uint32_t(y * 10) << 8 | uint32_t((x + y) * 4);
            texels[size_t(y * picture.width() + x)] = 0xFF000000u | (block ? ((x / 4) % 3 == 0 ? 0xFFFFFFu : 0u) : soft);
        }
    QOpenGLExtraFunctions* gl = m_context.extraFunctions();
    GLuint texture = 0;
    gl->glGenTextures(1, &texture);
    gl->glBindTexture(GL_TEXTURE_2D, texture);
    gl->glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, picture.width(), picture.height(), 0, GL_RGBA, GL_UNSIGNED_BYTE,
        texels.data());
    for (const auto& [parameter, value] : {std::pair {GL_TEXTURE_MIN_FILTER, GL_LINEAR}, {GL_TEXTURE_MAG_FILTER, GL_LINEAR},
             {GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE}, {GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE}})
        gl->glTexParameteri(GL_TEXTURE_2D, parameter, value);
    QOpenGLVertexArrayObject vao;
    vao.create();
    QOpenGLFramebufferObject target(picture * 2);
    const auto drawn = [&](const QString& fxaa, const QString& halves) {
        QOpenGLShaderProgram p;
        QFile vertex(u":/shaders/res/shaders/render.vsh"_qs);
        EXPECT_TRUE(vertex.open(QIODevice::ReadOnly | QIODevice::Text));
        EXPECT_TRUE(p.addShaderFromSourceCode(QOpenGLShader::Vertex, QString::fromUtf8(vertex.readAll())));
        EXPECT_TRUE(p.addShaderFromSourceCode(QOpenGLShader::Fragment,
            mixShader({{u"fxaaEnabled"_qs, fxaa}, {u"samePicture"_qs, u"true"_qs}, {u"halfPictures"_qs, halves}})));
        EXPECT_TRUE(p.link()) << p.log().toStdString();
        target.bind();
        gl->glViewport(0, 0, target.width(), target.height());
        gl->glDisable(GL_BLEND);
        p.bind();
        p.setUniformValue("leftTexture", 0);
        p.setUniformValue("rightTexture", 0);
        p.setUniformValue("crossfader", 0.0f);
        p.setUniformValue("leftVolume", 1.0f);
        p.setUniformValue("rightVolume", 1.0f);
        p.setUniformValue("avsRenderSize", QVector2D(float(target.width()), float(target.height())));
        vao.bind();
        gl->glActiveTexture(GL_TEXTURE0);
        gl->glBindTexture(GL_TEXTURE_2D, texture);
        gl->glDrawArrays(GL_TRIANGLE_FAN, 0, 3);
        vao.release();
        p.release();
        target.release();
        return target.toImage();
    };
    const QImage plain = drawn(u"false"_qs, u"false"_qs);
    const QImage allReads = drawn(u"true"_qs, u"false"_qs);
    const QImage fewerReads = drawn(u"true"_qs, u"true"_qs);
    gl->glDeleteTextures(1, &texture);
    int softened = 0, differing = 0, largest = 0;
    for (int y = 0; y < plain.height(); ++y)
        for (int x = 0; x < plain.width(); ++x) {
            softened += plain.pixel(x, y) != allReads.pixel(x, y);
            const QRgb a = fewerReads.pixel(x, y), b = allReads.pixel(x, y);
            const int off = std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                std::abs(qBlue(a) - qBlue(b))});
            largest = std::max(largest, off);
            differing += off > 2;
        }
    // The filter's step is divided by its smaller component, so a blend the rasteriser
    // rounds to its 8 bits can move the far reads of a few pixels on a hard edge.
    const int pixels = plain.width() * plain.height();
    std::printf("the filter changed %d of %d pixels; the half-size reads differ by more than 2/255 in %d (bound %d), "
                "by %d/255 at most (bound 48)\n",
        softened, pixels, differing, pixels / 200, largest);
    EXPECT_GT(softened, pixels / 4);
    EXPECT_LE(differing, pixels / 200);
    EXPECT_LE(largest, 48);
}

// The CPU reference of the blur: the picture convolved across and, separately, down with
// the level's kernel (edges clamped), the two added and clamped.
QImage blurredReference(const QImage& in, const std::vector<double>& kernel)
{
    QImage out(in.size(), QImage::Format_RGB32);
    const int w = in.width(), h = in.height(), r = int(kernel.size());
    const auto at = [&](int x, int y) { return in.pixel(std::clamp(x, 0, w - 1), std::clamp(y, 0, h - 1)); };
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            double sum[3] = {0, 0, 0};
            for (int i = -(r - 1); i <= r - 1; ++i) {
                const double k = kernel[size_t(std::abs(i))];
                for (const QRgb c : {at(x + i, y), at(x, y + i)}) {
                    sum[0] += k * qRed(c);
                    sum[1] += k * qGreen(c);
                    sum[2] += k * qBlue(c);
                }
            }
            out.setPixel(x, y, qRgb(std::min(255, int(std::lround(sum[0]))), std::min(255, int(std::lround(sum[1]))),
                                   std::min(255, int(std::lround(sum[2])))));
        }
    return out;
}

// The largest difference of red or green between two pictures, in levels.
int largestDifference(const QImage& a, const QImage& b)
{
    int worst = 0;
    for (int y = 0; y < b.height(); ++y)
        for (int x = 0; x < b.width(); ++x)
            worst = std::max({worst, std::abs(qRed(a.pixel(x, y)) - qRed(b.pixel(x, y))),
                std::abs(qGreen(a.pixel(x, y)) - qGreen(b.pixel(x, y)))});
    return worst;
}

// Blurs a slanted line on a context of the given version, against the reference.
void checkBlur(int major, int minor, const char* path)
{
    SCOPED_TRACE(path);
    QSurfaceFormat format;
    format.setVersion(major, minor);
    format.setProfile(QSurfaceFormat::CoreProfile);
    QOpenGLContext context;
    context.setFormat(format);
    QOffscreenSurface surface;
    surface.setFormat(format);
    surface.create();
    if (!context.create() || !context.makeCurrent(&surface) || context.format().version() < qMakePair(major, minor)) {
        if (quvara_test::openGLMustRun())
            FAIL() << "no OpenGL " << major << "." << minor << " context";
        GTEST_SKIP() << "no OpenGL " << major << "." << minor << " context on this platform";
    }
    constexpr QSize kSize {300, 40};
    {
        QOpenGLFramebufferObject target(kSize);
        const auto render = [&](const QByteArray& records) {
            AvsRenderer renderer;
            EXPECT_TRUE(renderer.initialize({PresetBuilder::plainList(records), QByteArray(), QByteArray()}));
            renderer.resize(kSize, 1);
            AvsFrameState s;
            s.presetIndex = {0, 1};
            s.hasTrack = {true, false};
            s.leftVolume = 1.0;
            s.enabledEffects = {6, 36, 40};
            renderer.render(target.handle(), s);
            return shownPicture(target);
        };
        const QByteArray line = scope("x=i*1.6-0.8;y=x*0.6", 0xFFFFFF);
        const QImage plain = render(line);
        int lit = 0;
        for (int y = 0; y < plain.height(); ++y)
            for (int x = 0; x < plain.width(); ++x)
                lit += qGreen(plain.pixel(x, y)) > 128 ? 1 : 0;
        ASSERT_GT(lit, 100) << "the plain scene draws its line";
        struct Level {
            int level;
            std::vector<double> kernel;
        };
        const Level levels[] = {
            {0, {1.0}},
            {1, {0.786986042161599, 0.106506978919201}},
            {2, {0.270682149496427, 0.216745321403708, 0.111280758478885, 0.036632845369194}},
            {3, {0.0918112541154816, 0.0895720676085877, 0.0831768822681949, 0.0735167051789659, 0.0618475914056152,
                    0.0495236797187922, 0.0377447349737531, 0.0273812463904135, 0.0189061633179093,
                    0.0124253020800273}},
            {7, {1.0}},
        };
        for (const Level& l : levels) {
            SCOPED_TRACE(l.level);
            const QImage blurred = render(line + PresetBuilder().record(6, PresetBuilder().int32(l.level).int32(0).data()).data());
            const QImage want = blurredReference(plain, l.kernel);
            const int worst = largestDifference(blurred, want);
            std::printf("%s blur level %d: largest difference from the reference %d levels (bound 3)\n", path, l.level,
                worst);
            EXPECT_LE(worst, 3);
            int spread = 0;
            for (int y = 0; y < want.height(); ++y)
                for (int x = 0; x < want.width(); ++x)
                    spread += qGreen(plain.pixel(x, y)) == 0 && qGreen(blurred.pixel(x, y)) > 0 ? 1 : 0;
            if (l.kernel.size() > 1) {
                EXPECT_GT(spread, lit) << "light spreads beside the line";
            }
            if (l.level == 3)
                quvara::test::saveToGallery(blurred, QStringLiteral("visuals-blur-%1").arg(QLatin1String(path)));
        }
        // Under a render mode the blur is blended in by it: the maximum with the cleared picture
        // is the blur itself.
        const QImage blended = render(line + renderModeRecord(true, 2, 255, 2)
            + PresetBuilder().record(6, PresetBuilder().int32(3).int32(0).data()).data());
        const int worst = largestDifference(blended, blurredReference(plain, levels[3].kernel));
        std::printf("%s blur under a render mode: largest difference from the reference %d levels (bound 3)\n", path,
            worst);
        EXPECT_LE(worst, 3);
    }
    context.doneCurrent();
}

TEST(GLBlur, FragmentPassesMatchTheReference)
{
    quvara_test::pinOpenGLDriver();
    checkBlur(3, 3, "fragment");
}

TEST(GLBlur, ComputePassesMatchTheReference)
{
    // 300 columns at level 3 take three work groups a row (110 columns each): their seams show
    // against the reference if they do not join.
    quvara_test::pinOpenGLDriver();
    checkBlur(4, 3, "compute");
}

// A Dynamic Movement record with the given point code, in its string form.
QByteArray dynamicMovement(const QByteArray& code, bool rectangular, bool blend = false, bool wrap = false,
    const QByteArray& frameCode = {})
{
    PresetBuilder w;
    w.byte(1);
    for (const QByteArray& text : {code, frameCode, QByteArray(), QByteArray()})
        w.int32(int32_t(text.size())).bytes(text);
    w.int32(wrap ? 1 : 0).int32(rectangular ? 1 : 0).int32(16).int32(12).int32(blend ? 1 : 0).int32(wrap ? 1 : 0);
    return PresetBuilder().record(43, w.data()).data();
}

TEST_F(GLRenderer, AWindowTwiceThePicturesSizeShowsThemScaledUpLinearly)
{
    // A line from edge to edge drawn at half the window's size: the window shows the very
    // picture the same preset draws at its own size, blended linearly between its texels
    // and clamped at its edges, and so soft along the line, frame after frame.
    const QByteArray preset = PresetBuilder::plainList(renderModeRecord(true, 1, 0, 3) + scope("x=i*2-1;y=x*0.6", 0xFFFFFF));
    const QSize half = kSize / 2;
    QOpenGLFramebufferObject small(half);
    AvsRenderer own;
    ASSERT_TRUE(own.initialize({preset, QByteArray(), QByteArray()}));
    own.resize(half, 1);
    ASSERT_TRUE(build(preset));
    m_renderer->resize(kSize, 2);
    const AvsFrameState s = state(0.0, 1.0, 0.0);
    for (int f = 1; f <= 3; ++f) {
        SCOPED_TRACE(f);
        own.render(small.handle(), s);
        const QImage picture = shownPicture(small);
        const QImage shown = frame(s);
        const auto texel = [&](int x, int y, int channel) {
            const QRgb c = picture.pixel(std::clamp(x, 0, half.width() - 1), std::clamp(y, 0, half.height() - 1));
            return double(channel == 0 ? qRed(c) : channel == 1 ? qGreen(c) : qBlue(c));
        };
        int off = 0, soft = 0, largest = 0;
        for (int y = 0; y < kSize.height(); ++y)
            for (int x = 0; x < kSize.width(); ++x) {
                const double sx = x * 0.5 - 0.25, sy = y * 0.5 - 0.25;
                const int x0 = int(std::floor(sx)), y0 = int(std::floor(sy));
                const double fx = sx - x0, fy = sy - y0;
                for (int channel = 0; channel < 3; ++channel) {
                    const double want = (1 - fy) * ((1 - fx) * texel(x0, y0, channel) + fx * texel(x0 + 1, y0, channel))
                        + fy * ((1 - fx) * texel(x0, y0 + 1, channel) + fx * texel(x0 + 1, y0 + 1, channel));
                    const QRgb got = shown.pixel(x, y);
                    const int value = channel == 0 ? qRed(got) : channel == 1 ? qGreen(got) : qBlue(got);
                    const int d = int(std::lround(std::abs(value - want)));
                    largest = std::max(largest, d);
                    off += d > 2 ? 1 : 0;
                    soft += channel == 1 && value > 24 && value < 231 ? 1 : 0;
                }
            }
        std::printf("frame %d: %d channels more than 2/255 off the picture scaled up (bound 0), %d/255 at most; "
                    "%d soft pixels\n",
            f, off, largest, soft);
        EXPECT_EQ(off, 0);
        EXPECT_GT(soft, 20);
    }
}

TEST_F(GLRenderer, MovementSamplesThePictureThroughItsMesh)
{
    // A slanted line, then movements of it: no code leaves it where it is (rectangular and
    // polar alike), a halved d draws it twice as large about the centre (each point takes
    // its colour from halfway to the centre).
    const QByteArray line = scope("x=i*1.6-0.8;y=x*0.5", 0xFFFFFF);
    ASSERT_TRUE(build(PresetBuilder::plainList(line)));
    const QImage plain = frame(state(0.0, 1.0, 0.0));
    const auto litOf = [](const QImage& image) {
        int lit = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                lit += qGreen(image.pixel(x, y)) > 128 ? 1 : 0;
        return lit;
    };
    const auto differing = [](const QImage& a, const QImage& b) {
        int n = 0;
        for (int y = 0; y < a.height(); ++y)
            for (int x = 0; x < a.width(); ++x)
                n += std::abs(qGreen(a.pixel(x, y)) - qGreen(b.pixel(x, y))) > 24 ? 1 : 0;
        return n;
    };
    ASSERT_GT(litOf(plain), 20);
    for (const bool rectangular : {true, false, false}) {
        SCOPED_TRACE(rectangular ? "rectangular" : "polar");
        static int round = 0;
        ASSERT_TRUE(build(PresetBuilder::plainList(line + dynamicMovement("", rectangular, false, ++round == 3))));
        const QImage same = frame(state(0.0, 1.0, 0.0));
        std::printf("%s movement without code: %d of %d pixels off the picture (bound 8)\n",
            rectangular ? "rectangular" : "polar", differing(same, plain), plain.width() * plain.height());
        EXPECT_LE(differing(same, plain), 8);
    }
    ASSERT_TRUE(build(PresetBuilder::plainList(line + dynamicMovement("d=d*0.5", false))));
    const QImage larger = frame(state(0.0, 1.0, 0.0));
    // The corners of the line move out: a pixel lit at (x, y) from the centre shows at 2x, 2y.
    const QPoint centre(plain.width() / 2, plain.height() / 2);
    int moved = 0, checked = 0;
    for (int y = 0; y < plain.height(); ++y)
        for (int x = 0; x < plain.width(); ++x) {
            if (qGreen(plain.pixel(x, y)) < 200)
                continue;
            const QPoint far = centre + 2 * (QPoint(x, y) - centre);
            if (!plain.rect().adjusted(1, 1, -1, -1).contains(far))
                continue;
            ++checked;
            int best = 0;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx)
                    best = std::max(best, qGreen(larger.pixel(far + QPoint(dx, dy))));
            moved += best > 100 ? 1 : 0;
        }
    std::printf("halved d: %d of %d lit points found twice as far out\n", moved, checked);
    EXPECT_GT(checked, 5);
    EXPECT_GE(moved, checked * 8 / 10);
}

TEST_F(GLRenderer, MovementWithVariablesMovesThePictureAsItsMeshDoes)
{
    // Code with variables moves the mesh's points each frame and weighs them per pixel;
    // code without draws the mesh. The same movements both ways (a variable that adds 0)
    // give the same picture, at a size whose mesh has thousands of points; a second
    // movement after each case's keeps its points in rows of its own.
    constexpr QSize kPicture {640, 360};
    const QByteArray lines = scope("x=i*1.6-0.8;y=x*0.5", 0xFFFFFF) + scope("x=i*1.2-0.6;y=0.3-x", 0xFF4000)
        + scope("x=0.1-i*0.5;y=i*1.8-0.9", 0x20A0FF);
    struct Case {
        const char* name;
        QByteArray plain, withVariable;
        bool rectangular, blend;
    };
    const Case cases[] = {{"polar", "r=r+0.3;d=d*0.71", "r=r+0.3+q;d=d*0.71", false, false},
        {"rectangular, blended", "x=x*0.813;y=y*0.907+0.1*x", "x=x*0.813+q;y=y*0.907+0.1*x", true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::array<QImage, 2> pictures;
        for (size_t k = 0; k < 2; ++k) {
            AvsRenderer renderer;
            const QByteArray movement = k == 0
                ? dynamicMovement(c.plain, c.rectangular, c.blend) + dynamicMovement("r=r-0.2;d=d*1.13", false)
                : dynamicMovement(c.withVariable, c.rectangular, c.blend, false, "q=0")
                    + dynamicMovement("r=r-0.2+q;d=d*1.13", false, false, false, "q=0");
            ASSERT_TRUE(renderer.initialize({PresetBuilder::plainList(lines + movement), QByteArray(), QByteArray()}));
            renderer.resize(kPicture, 1);
            QOpenGLFramebufferObject target(kPicture);
            for (int f = 0; f < 3; ++f)
                renderer.render(target.handle(), state(0.0, 1.0, 0.0));
            pictures[k] = shownPicture(target);
        }
        int off = 0, worst = 0, lit = 0;
        for (int y = 0; y < kPicture.height(); ++y)
            for (int x = 0; x < kPicture.width(); ++x) {
                const QRgb a = pictures[0].pixel(x, y), b = pictures[1].pixel(x, y);
                const int d = std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                    std::abs(qBlue(a) - qBlue(b))});
                worst = std::max(worst, d);
                off += d > 2 ? 1 : 0;
                lit += qGray(a) > 32 ? 1 : 0;
            }
        // Both ways round alike only to the last bit: a source that lands on a texel's edge
        // may take its neighbour, which moves a one-pixel line by a pixel here and there.
        const int bound = kPicture.width() * kPicture.height() / 5000;
        std::printf("%s: %d of %d pixels more than 2 levels off the mesh's picture (bound %d), largest %d; %d lit\n",
            c.name, off, kPicture.width() * kPicture.height(), bound, worst, lit);
        EXPECT_GT(lit, 1000);
        EXPECT_LE(off, bound);
    }
}

TEST_F(GLRenderer, AMovementLastInAListShowsWhatItsOwnPassShows)
{
    // A movement last in a list is drawn by the list's end as it reads it, the movement's own
    // 8-bit picture (its alpha 0.99 blended over the cleared one) worked out in the pass:
    // against the same preset with a Set Render Mode that is off between the two, after which
    // the movement draws its own pass. With and without variables, under render modes that
    // blend as usual or keep a constant part of the picture under it, and by list ends that
    // add, average or keep 90 % of their last picture; three frames, since a kept picture
    // carries any difference on.
    const QByteArray lines = scope("x=i*1.6-0.8;y=x*0.5", 0xFF8040) + scope("x=i*1.2-0.6;y=0.3-x", 0x40C0FF)
        + scope("x=0.1-i*0.5;y=i*1.8-0.9", 0xC0FF20);
    const QByteArray off = renderModeRecord(false, 0, 0, 1);
    const auto list = [](bool clear, int blend, const QByteArray& records) {
        return PresetBuilder().record(-2, PresetBuilder::extendedList(clear, blend, 0, records)).data();
    };
    const QByteArray moving = dynamicMovement("r=r+0.3+q;d=d*0.8", false, true, false, "q=0");
    const QByteArray fixed = dynamicMovement("x=x*0.9;y=y*0.8+0.1*x", true);
    const QByteArray modeOne = renderModeRecord(true, 1, 0, 1);
    const QByteArray half = renderModeRecord(true, 3, 0, 1);
    const QByteArray constant = renderModeRecord(true, 7, 90, 1);
    const auto adding = [&](const QByteArray& r) { return lines + list(true, 5, r); };
    const auto averaging = [&](const QByteArray& r) { return lines + list(true, 3, r); };
    const auto keeping = [&](const QByteArray& r) { return list(false, 0, lines + list(false, 2, r)); };
    struct Case {
        const char* name;
        QByteArray movement, mode;
        std::function<QByteArray(const QByteArray& records)> preset;
    };
    const Case cases[] = {
        {"with variables, no render mode, adding", moving, {}, adding},
        {"with variables, render mode 1, keeping", moving, modeOne, keeping},
        {"with variables, constant half, averaging", moving, half, averaging},
        {"with variables, constant alpha, adding", moving, constant, adding},
        {"without variables, constant alpha, keeping", fixed, constant, keeping},
        {"without variables, no render mode, averaging", fixed, {}, averaging},
    };
    const AvsFrameState s = state(0.0, 1.0, 0.0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray drawn = lines + c.mode + c.movement;
        expectSameFrames(PresetBuilder::plainList(c.preset(drawn + off)), PresetBuilder::plainList(c.preset(drawn)), s);
    }
}

TEST_F(GLRenderer, AMovementKeptByTheListAfterItShowsWhatItsOwnPassShows)
{
    // A movement right before a list, whose end draws the list's last movement as it reads
    // it, is drawn by that end too as it reads its kept picture: against the same preset with
    // a Set Render Mode between the movement and the list that changes nothing (the mode in
    // force again), after which the movement draws its own pass. With and without variables,
    // under blending as usual, a constant alpha and a constant half, in a list that clears or
    // not, by list ends that add, average or keep 90 % of their last picture; and once with
    // the list's first movement reading the kept picture as well, which then draws as it
    // always did. Three frames, since a kept picture carries any difference on.
    const QByteArray lines = scope("x=i*1.6-0.8;y=x*0.5", 0xFF8040) + scope("x=i*1.2-0.6;y=0.3-x", 0x40C0FF);
    const QByteArray inner = scope("x=0.1-i*0.5;y=i*1.8-0.9", 0xC0FF20);
    const auto list = [](bool clear, int blend, const QByteArray& records) {
        return PresetBuilder().record(-2, PresetBuilder::extendedList(clear, blend, 0, records)).data();
    };
    const QByteArray moving = dynamicMovement("r=r+0.3+q;d=d*0.8", false, true, false, "q=0");
    const QByteArray fixed = dynamicMovement("x=x*0.9;y=y*0.8+0.1*x", true);
    const QByteArray last = dynamicMovement("r=r-0.2+q;d=d*1.1", false, false, false, "q=0");
    const QByteArray off = renderModeRecord(false, 0, 0, 1);
    const QByteArray half = renderModeRecord(true, 3, 0, 1);
    const QByteArray constant = renderModeRecord(true, 7, 90, 1);
    struct Case {
        const char* name;
        QByteArray movement, mode;
        bool clear;
        int blend;
        bool firstReads;
    };
    const Case cases[] = {
        {"with variables, as usual, adding", moving, {}, true, 5, false},
        {"with variables, constant alpha, keeping", moving, constant, false, 5, false},
        {"without variables, constant half, averaging", fixed, half, true, 3, false},
        {"without variables, as usual, keeping", fixed, {}, false, 2, false},
        {"read by the list's first movement too", moving, {}, true, 5, true},
    };
    const AvsFrameState s = state(0.0, 1.0, 0.0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto preset = [&](bool apart) {
            const QByteArray contents = (c.firstReads ? fixed : inner) + last;
            const QByteArray records
                = lines + c.mode + c.movement + (apart ? (c.mode.isEmpty() ? off : c.mode) : QByteArray())
                + list(true, c.blend, contents);
            // A list end keeps 90 % of its last picture inside a list that does not clear.
            return PresetBuilder::plainList(c.clear ? records : list(false, 0, records));
        };
        expectSameFrames(preset(true), preset(false), s);
    }
}

TEST_F(GLRenderer, AScopeRunStartingAClearedListShowsWhatItsOwnTurnShows)
{
    // A run of scopes first in a list that clears reads no picture: it is drawn beside an
    // earlier run, into an output of its own, and the movement without variables after it
    // beside the next full-screen pass. Against the same preset with a Set Render Mode first
    // in the later list that changes nothing (the mode in force again), after which both draw
    // at their turns. Under a render mode that a list end switches off or one carried into
    // the list, with the earlier run in a list that does not clear, with two later runs, with
    // a wrapping movement and FXAA. Three frames: the movement's map is drawn at the first.
    const QByteArray lines = scope("x=i*1.6-0.8;y=x*0.5", 0xFF8040) + scope("x=i*1.2-0.6;y=0.3-x", 0x40C0FF);
    const QByteArray later = scope("x=0.1-i*0.5;y=i*1.8-0.9", 0xC0FF20);
    const QByteArray second = scope("x=i*1.8-0.9;y=0.2", 0x8040FF);
    const auto list = [](bool clear, int blend, const QByteArray& records) {
        return PresetBuilder().record(-2, PresetBuilder::extendedList(clear, blend, 0, records)).data();
    };
    const QByteArray moving = dynamicMovement("r=r+0.3+q;d=d*0.8", false, true, false, "q=0");
    const QByteArray fixed = dynamicMovement("x=x*0.9;y=y*0.8+0.1*x", true);
    const QByteArray wrapping = dynamicMovement("d=d*1.3", false, false, true);
    const QByteArray off = renderModeRecord(false, 0, 0, 1);
    // Modes that show over black, both taking the scope's colour whole where its alpha is
    // below 1: the larger of the two, and the colour by one minus the picture's. The first is
    // of the width a mode that is off leaves later scopes, which the record first in the list
    // sets as the preset is read.
    const QByteArray larger = renderModeRecord(true, 2, 0, 2);
    const QByteArray inverse = renderModeRecord(true, 8, 0, 1);
    struct Case {
        const char* name;
        std::function<QByteArray(const QByteArray& first)> preset;
        bool fxaa;
    };
    const Case cases[] = {
        {"after a list end that switches a render mode off",
            [&](const QByteArray& first) {
                return list(true, 2, larger + lines + moving) + moving + list(true, 5, first + later + fixed + moving);
            },
            false},
        {"under a render mode carried into the list",
            [&](const QByteArray& first) {
                return lines + inverse + moving + list(true, 5, (first.isEmpty() ? first : inverse) + later + fixed);
            },
            false},
        {"beside a run in a list that does not clear",
            [&](const QByteArray& first) {
                return list(false, 0, lines + moving + list(true, 3, first + later + fixed + moving));
            },
            false},
        {"two later runs",
            [&](const QByteArray& first) {
                return lines + moving + list(true, 5, first + later + fixed) + moving + list(true, 3, first + second);
            },
            false},
        {"a wrapping movement, with FXAA",
            [&](const QByteArray& first) { return lines + moving + list(true, 5, first + later + wrapping + moving); },
            true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AvsFrameState s = state(0.0, 1.0, 0.0);
        s.fxaa = c.fxaa;
        expectSameFrames(PresetBuilder::plainList(c.preset(off)), PresetBuilder::plainList(c.preset({})), s);
    }
}

TEST_F(GLRenderer, LineRowsAndNoTrack)
{
    // Through the centres of row 18, where the line covers its pixels whole.
    ASSERT_TRUE(build(PresetBuilder::plainList(scope("x=i*1.6-0.8;y=0.0277778", 0xFFFFFF))));
    AvsFrameState s = state(0.0, 1.0, 0.0);
    s.presetIndex = {0, 0};
    QImage image = frame(s);
    // The line crosses the middle rows between 10 % and 90 % of the width.
    int lit = 0;
    for (int x = 0; x < 64; ++x)
        if (qRed(image.pixel(x, 17)) > 200 || qRed(image.pixel(x, 18)) > 200)
            ++lit;
    std::printf("lit line pixels: %d (expected about 51)\n", lit);
    EXPECT_GE(lit, 48);
    EXPECT_LE(lit, 54);
    EXPECT_EQ(qRed(image.pixel(2, 17)), 0);
    // Without a track a deck draws only its final mix: black.
    s.hasTrack = {false, false};
    image = frame(s);
    for (int x = 0; x < 64; ++x)
        ASSERT_EQ(qRed(image.pixel(x, 17)), 0) << x;
}

TEST_F(GLRenderer, BuiltinPresetsBuildAndDraw)
{
    ASSERT_TRUE(build(QByteArray()));
    m_renderer = std::make_unique<AvsRenderer>();
    ASSERT_TRUE(m_renderer->initialize(AvsWidget::builtinPresets()));
    m_renderer->resize(kSize, 1);
    // Slot 2 flattens to the fixed structure.
    const int S = 36, E = -3, L = -2;
    EXPECT_EQ(m_renderer->slotIndexes(2), (std::vector<int> {L, S, S, S, S, S, S, E, 43, -1, 15, -1, E, 0}));
    AvsAudioBlock audio;
    for (int k = 0; k < AvsAudioBlock::kWidth; ++k)
        audio.row(2)[k] = audio.row(3)[k] = uint8_t((k * 37) & 0xFF);
    for (int slot = 0; slot < 3; ++slot) {
        AvsFrameState s = state(0.0, 1.0, 0.0);
        s.presetIndex = {uint32_t(slot), uint32_t(slot)};
        m_renderer->updateData(0, audio);
        m_renderer->updateBeat(0, audio);
        QImage image;
        for (int f = 0; f < 5; ++f)
            image = frame(s);
        int lit = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                lit += qGray(image.pixel(x, y)) > 16 ? 1 : 0;
        std::printf("preset %d: %d lit pixels of %d\n", slot, lit, image.width() * image.height());
        EXPECT_GT(lit, 0) << slot;
        quvara::test::saveToGallery(image, QStringLiteral("visuals-preset-%1").arg(slot));
    }
}

namespace {

// The CPU reference of a scope's coverage. Points are placed as the point code places them;
// the reference makes the primitives the geometry stages make of them (a square per dot; per
// polyline segment a quad mitred at gentle turns, and a bevel triangle at a sharp one), fills
// them at pixel centres with the shaders' coverage and blends them in order over black, as
// the renderer blends a scope (source alpha over what is there).
struct ScopePoint {
    double x = 0, y = 0;
    std::array<double, 3> colour {1, 1, 1};
};

struct ReferenceScope {
    std::vector<ScopePoint> points;
    bool lines = true;
    double size = 2; // the line width, or 8 for dots
};

using Vec = std::array<double, 2>;
Vec operator+(Vec a, Vec b) { return {a[0] + b[0], a[1] + b[1]}; }
Vec operator-(Vec a, Vec b) { return {a[0] - b[0], a[1] - b[1]}; }
Vec operator*(double k, Vec a) { return {k * a[0], k * a[1]}; }
double dot(Vec a, Vec b) { return a[0] * b[0] + a[1] * b[1]; }
Vec normalised(Vec a) { return (1.0 / std::sqrt(dot(a, a))) * a; }
Vec normalTo(Vec t) { return {-t[1], t[0]}; }

struct Corner {
    Vec p; // pixels from the centre, y up
    std::array<double, 3> colour;
};

// One primitive: a triangle strip, and what its fragments measure their distance from.
struct Primitive {
    std::vector<Corner> strip;
    bool dot = false;
    Vec centre {}, start {}, end {};
    double size = 2;
};

std::vector<Primitive> primitives(const ReferenceScope& scope, QSize picture)
{
    const double w = picture.width() / 2.0, h = picture.height() / 2.0;
    const auto place = [&](const ScopePoint& p) { return Vec {p.x * w, -p.y * h}; };
    std::vector<Primitive> out;
    const std::vector<ScopePoint>& pts = scope.points;
    const double s = scope.size;
    if (!scope.lines) {
        for (const ScopePoint& p : pts) {
            Primitive dot;
            dot.dot = true;
            dot.centre = place(p);
            dot.size = s / 2; // corner units: half the dot across
            for (const Vec c : {Vec {-1, -1}, Vec {1, -1}, Vec {-1, 1}, Vec {1, 1}})
                dot.strip.push_back({dot.centre + (s / 2) * c, p.colour});
            out.push_back(dot);
        }
        return out;
    }
    const int n = int(pts.size());
    if (n < 2)
        return out;
    const auto at = [&](int k) { return pts[size_t(std::clamp(k, 0, n - 1))]; };
    constexpr double kMiterLimit = 0.75;
    for (int k = 0; k + 1 < n; ++k) {
        const Vec p0 = place(at(k - 1)), p1 = place(at(k)), p2 = place(at(k + 1)), p3 = place(at(k + 2));
        const auto c1 = at(k).colour, c2 = at(k + 1).colour;
        Primitive quad;
        quad.start = p1;
        quad.end = p2;
        quad.size = s;
        if (dot(p2 - p1, p2 - p1) <= 1e-4) {
            for (const Vec c : {Vec {-1, -1}, Vec {1, -1}, Vec {-1, 1}, Vec {1, 1}})
                quad.strip.push_back({p1 + s * c, c1});
            out.push_back(quad);
            continue;
        }
        const Vec t1 = normalised(p2 - p1), m1 = normalTo(t1);
        Vec miter1 = m1, miter2 = m1;
        double width1 = s, width2 = s;
        if (dot(p1 - p0, p1 - p0) > 1e-4) {
            const Vec t0 = normalised(p1 - p0), m0 = normalTo(t0);
            if (dot(t0, t1) >= -kMiterLimit) {
                miter1 = normalised(m0 + m1);
                width1 = s / dot(miter1, m1);
            } else {
                Primitive bevel = quad;
                if (dot(t0, m1) > 0)
                    bevel.strip = {{p1 + s * m0, c1}, {p1 + s * m1, c1}, {p1, c1}};
                else
                    bevel.strip = {{p1 - s * m1, c1}, {p1 - s * m0, c1}, {p1, c1}};
                out.push_back(bevel);
            }
        }
        if (dot(p3 - p2, p3 - p2) > 1e-4) {
            const Vec t2 = normalised(p3 - p2);
            if (dot(t1, t2) >= -kMiterLimit) {
                miter2 = normalised(m1 + normalTo(t2));
                width2 = s / dot(miter2, m1);
            }
        }
        quad.strip = {{p1 + width1 * miter1, c1}, {p1 - width1 * miter1, c1}, {p2 + width2 * miter2, c2},
            {p2 - width2 * miter2, c2}};
        out.push_back(quad);
    }
    return out;
}

// The primitive's fragment at q (pixels from the centre, y up): its alpha, or -1 when it
// draws nothing there; its colour interpolated as the rasteriser does.
double fragmentAt(const Primitive& prim, Vec q, std::array<double, 3>& colour)
{
    for (size_t k = 0; k + 2 < prim.strip.size(); ++k) {
        const Vec a = prim.strip[k].p, b = prim.strip[k + 1].p, c = prim.strip[k + 2].p;
        const double area = (b[0] - a[0]) * (c[1] - a[1]) - (c[0] - a[0]) * (b[1] - a[1]);
        if (std::abs(area) < 1e-12)
            continue;
        const double wa = ((b[0] - q[0]) * (c[1] - q[1]) - (c[0] - q[0]) * (b[1] - q[1])) / area;
        const double wb = ((c[0] - q[0]) * (a[1] - q[1]) - (a[0] - q[0]) * (c[1] - q[1])) / area;
        const double wc = 1 - wa - wb;
        if (wa < 0 || wb < 0 || wc < 0)
            continue;
        for (size_t ch = 0; ch < 3; ++ch)
            colour[ch]
                = wa * prim.strip[k].colour[ch] + wb * prim.strip[k + 1].colour[ch] + wc * prim.strip[k + 2].colour[ch];
        double alpha = 0;
        if (prim.dot) {
            const Vec corner = (1.0 / prim.size) * (q - prim.centre);
            alpha = std::exp(-4.0 * dot(corner, corner));
        } else {
            const Vec d = prim.end - prim.start;
            Vec offset = q - prim.start;
            if (dot(d, d) >= 1e-4)
                offset = offset - std::clamp(dot(offset, d) / dot(d, d), 0.0, 1.0) * d;
            const double distance2 = dot(offset, offset), size2 = prim.size * prim.size;
            if (!(distance2 < size2))
                return -1;
            alpha = std::exp(-4.158883083 * distance2 / size2);
        }
        return alpha < 0.666 ? -1 : alpha;
    }
    return -1;
}

// Within 1.5 px of where a primitive's drawing starts or stops, as `drawnAt` (which
// primitives draw at a point of the picture, pixels, y down) tells.
bool nearEdge(const std::function<std::vector<bool>(double, double)>& drawnAt, int x, int y)
{
    const auto here = drawnAt(x + 0.5, y + 0.5);
    for (const double r : {0.75, 1.5})
        for (int k = 0; k < 16; ++k) {
            const double a = k * M_PI / 8;
            if (drawnAt(x + 0.5 + r * std::cos(a), y + 0.5 + r * std::sin(a)) != here)
                return true;
        }
    return false;
}

struct Reference {
    QImage picture;
    std::vector<Primitive> prims;
    QSize size;

    Vec fromPixel(double px, double py) const { return {px - size.width() / 2.0, size.height() / 2.0 - py}; }
    // Which primitives draw at a point of the picture (pixels, y down).
    std::vector<bool> drawnAt(double px, double py) const
    {
        std::vector<bool> drawn;
        std::array<double, 3> unused {};
        for (const Primitive& prim : prims)
            drawn.push_back(fragmentAt(prim, fromPixel(px, py), unused) >= 0);
        return drawn;
    }
    // Within 1.5 px of where a primitive's drawing starts or stops.
    bool nearEdge(int x, int y) const
    {
        return ::nearEdge([this](double px, double py) { return drawnAt(px, py); }, x, y);
    }
};

Reference scopeReference(QSize size, const std::vector<ReferenceScope>& scopes)
{
    Reference ref;
    ref.size = size;
    for (const ReferenceScope& scope : scopes)
        for (Primitive& prim : primitives(scope, size))
            ref.prims.push_back(std::move(prim));
    std::vector<std::array<double, 3>> picture(size_t(size.width() * size.height()), {0, 0, 0});
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x)
            for (const Primitive& prim : ref.prims) {
                std::array<double, 3> colour {};
                const double alpha = fragmentAt(prim, ref.fromPixel(x + 0.5, y + 0.5), colour);
                if (alpha < 0)
                    continue;
                auto& d = picture[size_t(y * size.width() + x)];
                for (size_t ch = 0; ch < 3; ++ch)
                    d[ch] = alpha * colour[ch] + (1 - alpha) * d[ch];
            }
    ref.picture = QImage(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x) {
            const auto& c = picture[size_t(y * size.width() + x)];
            const auto level = [](double v) { return int(std::lround(std::clamp(v, 0.0, 1.0) * 255)); };
            ref.picture.setPixel(x, y, qRgb(level(c[0]), level(c[1]), level(c[2])));
        }
    return ref;
}

// At least 99 % of the pixels within 3/255 of the reference in every channel, the rest
// within 1.5 px of a primitive's edge.
void expectMatches(const QImage& got, const QImage& want, const std::function<bool(int, int)>& nearEdge,
    const QString& what)
{
    int close = 0, far = 0, lit = 0;
    for (int y = 0; y < got.height(); ++y)
        for (int x = 0; x < got.width(); ++x) {
            const QRgb a = got.pixel(x, y), b = want.pixel(x, y);
            lit += qGray(b) > 32 ? 1 : 0;
            const int worst = std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                std::abs(qBlue(a) - qBlue(b))});
            if (worst <= 3) {
                ++close;
            } else if (!nearEdge(x, y)) {
                if (far == 0)
                    std::printf("  first pixel off away from an edge (%d,%d): got %08x want %08x\n", x, y, a, b);
                ++far;
            }
        }
    const int total = got.width() * got.height();
    std::printf("%s: %.2f %% of the pixels within 3/255 of the reference (bound 99 %%), %d off farther than 1.5 px "
                "from an edge (bound 0); %d lit in the reference\n",
        qPrintable(what), 100.0 * close / total, far, lit);
    EXPECT_GE(close, total * 99 / 100) << qPrintable(what);
    EXPECT_EQ(far, 0) << qPrintable(what);
}

void expectMatches(const QImage& got, const Reference& ref, const QString& what)
{
    expectMatches(got, ref.picture, [&](int x, int y) { return ref.nearEdge(x, y); }, what);
}

// Renders a preset on deck A alone at the given size; the pictures of the frames asked for.
std::vector<QImage> renderScopes(QSize size, const QByteArray& preset, const std::vector<int>& frames,
    const AvsAudioBlock& audio = {})
{
    QOpenGLFramebufferObject target(size);
    AvsRenderer renderer;
    EXPECT_TRUE(renderer.initialize({preset, QByteArray(), QByteArray()}));
    renderer.resize(size, 1);
    renderer.updateData(0, audio);
    AvsFrameState s;
    s.presetIndex = {0, 1};
    s.hasTrack = {true, false};
    s.leftVolume = 1.0;
    s.enabledEffects = {36, 40};
    std::vector<QImage> out;
    for (int f = 0; f <= frames.back(); ++f) {
        renderer.render(target.handle(), s);
        if (std::find(frames.begin(), frames.end(), f) == frames.end())
            continue;
        out.push_back(shownPicture(target));
    }
    return out;
}

// n points i = 0 … 1 placed by f(i).
std::vector<ScopePoint> pointsOf(int n, const std::function<ScopePoint(double)>& f)
{
    std::vector<ScopePoint> out;
    for (int k = 0; k < n; ++k)
        out.push_back(f(n > 1 ? double(k) / (n - 1) : 0.0));
    return out;
}

std::array<double, 3> rgbOf(int32_t c)
{
    return {((c >> 16) & 255) / 255.0, ((c >> 8) & 255) / 255.0, (c & 255) / 255.0};
}

} // namespace

TEST_F(GLRenderer, ScopeCoverageMatchesTheReference)
{
    constexpr QSize kPicture {160, 90};
    // Two opposite ramps of even values: every average the texture's filtering takes is a
    // whole byte, which the card's 8-bit filtering gives exactly.
    AvsAudioBlock audio;
    for (int k = 0; k < AvsAudioBlock::kWidth; ++k) {
        audio.row(2)[k] = uint8_t(2 * (k * 127 / 575));
        audio.row(3)[k] = uint8_t(254 - audio.row(2)[k]);
    }
    const std::array<double, 3> white {1, 1, 1};
    const auto line = [&](int n, double size, const std::function<ScopePoint(double)>& f) {
        return ReferenceScope {pointsOf(n, f), true, size};
    };
    const auto zigzag = [](double i) {
        return ScopePoint {i * 1.6 - 0.8, std::abs((i * 2 - std::floor(i * 2)) - 0.5) * 1.2 - 0.3, {1, 1, 1}};
    };
    const auto hairpin = [](double i) { return ScopePoint {0.6 - std::abs(i - 0.5) * 2.4, i * 0.5 - 0.25}; };
    const auto circle = [](double i) {
        return ScopePoint {0.6 * std::sin(i * 6.2831853), 0.8 * std::cos(i * 6.2831853), {i, 1 - i, 0.5}};
    };
    struct Case {
        const char* name;
        QByteArray records;
        std::vector<ReferenceScope> scopes;
        const char* gallery = nullptr;
    };
    const Case cases[] = {
        {"straight", scope("x=i*1.6-0.8;y=0", 0xFFFFFF),
            {line(2, 2, [&](double i) { return ScopePoint {i * 1.6 - 0.8, 0, white}; })}},
        {"code assigning the shader's own i, skip and linesize",
            scope("skip=1;linesize=4;i=i*0.5;x=i*1.6-0.8;y=0.2", 0xFFFFFF, "n=3"),
            {line(3, 2, [&](double i) { return ScopePoint {i * 0.8 - 0.8, 0.2, white}; })}},
        {"zigzag mitred, width 6",
            renderModeRecord(true, 1, 0, 6) + scope("x=i*1.6-0.8;y=abs(fract(i*2.0)-0.5)*1.2-0.3", 0xFFFFFF, "n=5"),
            {line(5, 6, zigzag)}, "zigzag"},
        {"hairpin bevelled, width 6",
            renderModeRecord(true, 1, 0, 6) + scope("x=0.6-abs(i-0.5)*2.4;y=i*0.5-0.25", 0xFFFFFF, "n=3"),
            {line(3, 6, hairpin)}, "hairpin"},
        {"circle coloured by its code",
            scope("x=0.6*sin(i*6.2831853);y=0.8*cos(i*6.2831853);red=i;green=1-i;blue=0.5", 0, "n=40"),
            {line(40, 2, circle)}, "circle"},
        {"dots are 8 px whatever the width",
            renderModeRecord(true, 1, 0, 5) + scopeRecord("x=i*1.6-0.8;y=0.3*sin(i*3.0)", "n=7", {0x00FF80}, false),
            {ReferenceScope {pointsOf(7,
                                 [](double i) {
                                     return ScopePoint {i * 1.6 - 0.8, 0.3 * std::sin(i * 3.0), rgbOf(0x00FF80)};
                                 }),
                false, 8}},
            "dots"},
        {"one point: one dot at the start", scopeRecord("x=i-0.5;y=0.2", "n=1", {0xFFFFFF}, false),
            {ReferenceScope {{ScopePoint {-0.5, 0.2}}, false, 8}}},
        {"negative n draws nothing", scope("x=i*1.6-0.8;y=0", 0xFFFFFF, "n=-5"), {}},
        {"two scopes on one picture; no colours draw black",
            renderModeRecord(true, 1, 0, 6) + scope("x=i*1.6-0.8;y=0", 0xFFFFFF)
                + scopeRecord("x=0.1;y=i*1.6-0.8", "n=2", {}, true),
            {line(2, 6, [&](double i) { return ScopePoint {i * 1.6 - 0.8, 0, white}; }),
                line(2, 6, [](double i) { return ScopePoint {0.1, i * 1.6 - 0.8, {0, 0, 0}}; })},
            "two-scopes"},
        {"getosc reads each channel of the audio texture",
            scope("x=i*1.6-0.8;y=getosc(i,0,1)-0.5", 0xFF0000, "n=12")
                + scope("x=i*1.6-0.8;y=getosc(i,0.2,2)-0.5", 0x00FF00, "n=12")
                + scope("x=i*1.6-0.8;y=getosc(i,0.1,0)*0.5+0.2", 0x0000FF, "n=12"),
            {line(12, 2,
                 [&](double i) {
                     return ScopePoint {i * 1.6 - 0.8, audio.oscSpec(float(i), 0, 1, false) - 0.5, {1, 0, 0}};
                 }),
                line(12, 2,
                    [&](double i) {
                        return ScopePoint {i * 1.6 - 0.8, audio.oscSpec(float(i), 0.2f, 2, false) - 0.5, {0, 1, 0}};
                    }),
                line(12, 2, [&](double i) {
                    return ScopePoint {i * 1.6 - 0.8, audio.oscSpec(float(i), 0.1f, 0, false) * 0.5 + 0.2, {0, 0, 1}};
                })},
            "getosc"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<QImage> frames = renderScopes(kPicture, PresetBuilder::plainList(c.records), {0, 9}, audio);
        const Reference ref = scopeReference(kPicture, c.scopes);
        for (size_t f = 0; f < frames.size(); ++f)
            expectMatches(
                frames[f], ref, QStringLiteral("%1, frame %2").arg(QLatin1String(c.name)).arg(f == 0 ? 1 : 10));
        if (c.gallery)
            quvara::test::saveToGallery(
                frames.back(), QStringLiteral("visuals-scope-%1").arg(QLatin1String(c.gallery)));
    }
}

TEST_F(GLRenderer, ScopeColoursCycle)
{
    // Red, green, blue: 64 frames from each colour to the next, back to red at 192.
    constexpr QSize kPicture {80, 45};
    const std::vector<int32_t> colors {0xFF0000, 0x00FF00, 0x0000FF};
    const std::vector<int> frames {0, 32, 63, 64, 100, 128, 191, 192, 200};
    const std::vector<QImage> images = renderScopes(kPicture,
        PresetBuilder::plainList(renderModeRecord(true, 1, 0, 6) + scopeRecord("x=i*1.6-0.8;y=0", "n=2", colors, true)),
        frames);
    ASSERT_EQ(images.size(), frames.size());
    for (size_t k = 0; k < frames.size(); ++k) {
        const int position = frames[k] % 192;
        const auto from = rgbOf(colors[size_t(position / 64)]), to = rgbOf(colors[size_t((position / 64 + 1) % 3)]);
        const double f = (position % 64) / 64.0;
        ScopePoint point;
        for (size_t ch = 0; ch < 3; ++ch)
            point.colour[ch] = from[ch] + (to[ch] - from[ch]) * f;
        std::vector<ScopePoint> points(2, point);
        points[0].x = -0.8;
        points[1].x = 0.8;
        expectMatches(images[k], scopeReference(kPicture, {ReferenceScope {points, true, 6}}),
            QStringLiteral("frame %1").arg(frames[k]));
    }
}

TEST_F(GLRenderer, OneSlotOnBothDecksDrawsOnce)
{
    // Both decks on one slot share its effects: the slot draws once a frame, to the audio of
    // the deck that leads the mix, so its colour cycle keeps one deck's pace and the picture is
    // the one that deck alone would show. Drawn for each deck, the cycle ran twice as fast and
    // the second drawing replaced the first deck's picture.
    constexpr QSize kPicture {80, 45};
    const QByteArray preset = PresetBuilder::plainList(renderModeRecord(true, 1, 0, 6)
        + scopeRecord("x=i*1.6-0.8;y=getosc(i,0,0)-0.5", "n=2", {0xFF0000, 0x00FF00, 0x0000FF}, true));
    AvsAudioBlock low, high;
    low.bytes.fill(64);
    high.bytes.fill(224);
    const std::vector<int> frames {0, 40, 100};
    struct Case {
        const char* name;
        std::array<bool, 2> tracks;
        double crossfader;
        const AvsAudioBlock& alone; // the audio of the deck the picture follows
    };
    const Case cases[] = {
        {"deck A leads", {true, true}, 0.5, low},
        {"deck B leads", {true, true}, 1.0, high},
        {"only deck B has a track", {false, true}, 0.6, high},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QOpenGLFramebufferObject target(kPicture);
        AvsRenderer renderer;
        ASSERT_TRUE(renderer.initialize({preset, QByteArray(), QByteArray()}));
        renderer.resize(kPicture, 1);
        renderer.updateData(0, low);
        renderer.updateData(1, high);
        AvsFrameState s;
        s.presetIndex = {0, 0};
        s.hasTrack = c.tracks;
        s.crossfader = c.crossfader;
        s.leftVolume = s.rightVolume = 1.0;
        s.enabledEffects = {36, 40};
        const std::vector<QImage> alone = renderScopes(kPicture, preset, frames, c.alone);
        ASSERT_EQ(alone.size(), frames.size());
        size_t next = 0;
        for (int f = 0; f <= frames.back(); ++f) {
            renderer.render(target.handle(), s);
            if (f != frames[next])
                continue;
            const QImage image = shownPicture(target);
            // Each deck with a track shows the one picture; a deck without one, black.
            int off = 0;
            for (int y = 0; y < kPicture.height(); ++y)
                for (int x = 0; x < kPicture.width(); ++x) {
                    const QRgb one = alone[next].pixel(x, y);
                    const QRgb a = image.pixel(x, y), b = mixReference(c.tracks[0] ? one : qRgb(0, 0, 0),
                                                          c.tracks[1] ? one : qRgb(0, 0, 0), c.crossfader, 1.0, 1.0);
                    const auto near = [](int got, int want) { return std::abs(got - want) <= 2; };
                    off += near(qRed(a), qRed(b)) && near(qGreen(a), qGreen(b)) && near(qBlue(a), qBlue(b)) ? 0 : 1;
                }
            std::printf("%s, frame %d: %d pixels off the one-deck picture (bound 0)\n", c.name, f + 1, off);
            EXPECT_EQ(off, 0) << "frame " << f + 1;
            ++next;
        }
    }
}

TEST_F(GLRenderer, ScopeRandFollowsTheFrame)
{
    // rand(0.5) lies in 0 … 0.6 (its first call in a vertex adds 0.1 to the seed) and is
    // seeded by the frame number, which is 0 on the first frame: all dots then sit at y = 0.
    constexpr QSize kPicture {160, 90};
    const std::vector<QImage> images = renderScopes(kPicture,
        PresetBuilder::plainList(scopeRecord("x=i*1.6-0.8;y=rand(0.5)", "n=40", {0xFFFFFF}, false)), {0, 1, 2});
    ASSERT_EQ(images.size(), 3u);
    ReferenceScope flat {pointsOf(40, [](double i) { return ScopePoint {i * 1.6 - 0.8, 0}; }), false, 8};
    expectMatches(images[0], scopeReference(kPicture, {flat}), QStringLiteral("frame 1"));
    for (size_t f = 1; f < images.size(); ++f) {
        // Dot centres at rows 45 (y = 0) to 72 (y = 0.6), each dot within 2 px of its centre.
        int outside = 0;
        std::set<int> rows;
        for (int y = 0; y < kPicture.height(); ++y)
            for (int x = 0; x < kPicture.width(); ++x)
                if (qGray(images[f].pixel(x, y)) > 32) {
                    rows.insert(y);
                    outside += (y < 42 || y > 75) ? 1 : 0;
                }
        std::printf("frame %zu: dots on %zu rows, %d lit pixels outside rows 42-75 (bound 0)\n", f + 1, rows.size(),
            outside);
        EXPECT_EQ(outside, 0);
        EXPECT_GE(rows.size(), 10u) << "the dots scatter";
    }
    EXPECT_NE(images[1], images[2]) << "each frame draws other values";
    quvara::test::saveToGallery(images[2], QStringLiteral("visuals-scope-rand"));
}

namespace {

// A read of a picture through the texture's linear filter at texture coordinates (0 … 1, y
// down, edges clamped), per channel 0 … 255.
std::array<double, 3> sampleLinear(const QImage& picture, double u, double v)
{
    const int w = picture.width(), h = picture.height();
    const double fx = u * w - 0.5, fy = v * h - 0.5;
    const int x0 = int(std::floor(fx)), y0 = int(std::floor(fy));
    const double ax = fx - x0, ay = fy - y0;
    std::array<double, 3> out {};
    for (int dy = 0; dy <= 1; ++dy)
        for (int dx = 0; dx <= 1; ++dx) {
            const QRgb p = picture.pixel(std::clamp(x0 + dx, 0, w - 1), std::clamp(y0 + dy, 0, h - 1));
            const double k = (dx ? ax : 1 - ax) * (dy ? ay : 1 - ay);
            out[0] += k * qRed(p);
            out[1] += k * qGreen(p);
            out[2] += k * qBlue(p);
        }
    return out;
}

int byteOf(double level)
{
    return int(std::lround(std::clamp(level, 0.0, 255.0)));
}

} // namespace

TEST_F(GLRenderer, BothDecksAndTheMixMatchTheReferenceScene)
{
    // Deck A: a white line; inverted; its red channel mapped through a black-to-red gradient;
    // a movement that zooms it by 1/0.98 and blends that with the unmoved picture; then a
    // list that does not clear around a green scope moving right by its frame code (so it
    // leaves a trail), added onto the picture by the list's blend. Deck B: a fade-out all the
    // way to blue. Both are mixed by the three mixing modes, against a CPU reference of each
    // step, at frames 1 and 10.
    constexpr QSize kPicture {640, 360};
    constexpr int kFrames = 10;
    const QByteArray movement = PresetBuilder()
                                    .record(15,
                                        PresetBuilder()
                                            .int32(32767)
                                            .byte(1)
                                            .text("d=d*.98;")
                                            .int32(1) // blend with the unmoved picture
                                            .int32(0)
                                            .int32(0) // polar
                                            .int32(1) // subpixel
                                            .int32(0)
                                            .data())
                                    .data();
    const QByteArray trail = scopeRecord("x=t-0.5;y=i*1.2-0.6", "n=2", {0x00FF00}, true, "t=t+0.1");
    const QByteArray deckA = PresetBuilder::plainList(scope("x=i*1.6-0.8;y=0", 0xFFFFFF)
        + PresetBuilder().record(37, PresetBuilder().int32(1).data()).data()
        + colorMapRecord(0, 0, 0, {{0, 0x000000}, {255, 0xFF0000}}) + movement
        + PresetBuilder().record(-2, PresetBuilder::extendedList(false, 5, 0, trail)).data());
    const QByteArray deckB
        = PresetBuilder::plainList(PresetBuilder().record(3, PresetBuilder().int32(255).int32(0x0000FF).data()).data());

    // The reference, step by step, each picture in bytes as the effects' buffers hold it.
    const Reference line = scopeReference(kPicture,
        {ReferenceScope {pointsOf(2, [](double i) { return ScopePoint {i * 1.6 - 0.8, 0}; }), true, 2}});
    QImage moved(kPicture, QImage::Format_RGB32);
    {
        QImage mapped(kPicture, QImage::Format_RGB32);
        for (int y = 0; y < kPicture.height(); ++y)
            for (int x = 0; x < kPicture.width(); ++x) {
                // Inverted, then the red channel through the 256-entry gradient (entry k is
                // red k), read through the map texture's linear filter.
                const double key = (255 - qRed(line.picture.pixel(x, y))) / 255.0;
                mapped.setPixel(x, y, qRgb(byteOf(key * 256.0 - 0.5), 0, 0));
            }
        for (int y = 0; y < kPicture.height(); ++y)
            for (int x = 0; x < kPicture.width(); ++x) {
                // d = d * 0.98 reads each point from 0.98 of its distance to the centre; the
                // blend takes the even mix with the point itself; alpha 0.99 over black.
                const double u = (x + 0.5) / kPicture.width(), v = (y + 0.5) / kPicture.height();
                const auto zoomed = sampleLinear(mapped, 0.5 + 0.98 * (u - 0.5), 0.5 + 0.98 * (v - 0.5));
                const QRgb here = mapped.pixel(x, y);
                const auto level = [&](double a, int b) { return byteOf(0.99 * 0.5 * (a + b)); };
                moved.setPixel(x, y,
                    qRgb(level(zoomed[0], qRed(here)), level(zoomed[1], qGreen(here)), level(zoomed[2], qBlue(here))));
            }
    }
    // The scope's t reaches its shader one frame after its frame code ran: frame k draws at
    // x = 0.1 (k - 1) - 0.5.
    std::vector<Primitive> trailSteps;
    double t = 0;
    for (int k = 1; k <= kFrames; ++k, t += 0.1) {
        const double x = t - 0.5;
        for (Primitive& prim : primitives(
                 ReferenceScope {pointsOf(2, [&](double i) { return ScopePoint {x, i * 1.2 - 0.6, {0, 1, 0}}; }), true, 2},
                 kPicture))
            trailSteps.push_back(std::move(prim));
    }
    const auto fromPixel = [&](double px, double py) { return Vec {px - kPicture.width() / 2.0, kPicture.height() / 2.0 - py}; };
    // Deck A at a frame: the trail's steps so far (the list keeps its picture; each step
    // replaces what it covers) added onto the moved picture, clamped.
    const auto deckAReference = [&](int frames) {
        QImage out(kPicture, QImage::Format_RGB32);
        for (int y = 0; y < kPicture.height(); ++y)
            for (int x = 0; x < kPicture.width(); ++x) {
                int green = 0;
                std::array<double, 3> unused {};
                for (int k = 0; k < frames; ++k) {
                    const double alpha = fragmentAt(trailSteps[size_t(k)], fromPixel(x + 0.5, y + 0.5), unused);
                    if (alpha >= 0)
                        green = byteOf(alpha * 255);
                }
                const QRgb m = moved.pixel(x, y);
                out.setPixel(x, y, qRgb(qRed(m), std::min(255, qGreen(m) + green), qBlue(m)));
            }
        return out;
    };
    // Which primitives draw at a point: the line, the line where the movement reads it, the
    // trail's steps so far.
    const auto drawnAt = [&](int frames) {
        return [&, frames](double px, double py) {
            std::vector<bool> drawn = line.drawnAt(px, py);
            const std::vector<bool> read = line.drawnAt(kPicture.width() / 2.0 + 0.98 * (px - kPicture.width() / 2.0),
                kPicture.height() / 2.0 + 0.98 * (py - kPicture.height() / 2.0));
            drawn.insert(drawn.end(), read.begin(), read.end());
            std::array<double, 3> unused {};
            for (int k = 0; k < frames; ++k)
                drawn.push_back(fragmentAt(trailSteps[size_t(k)], fromPixel(px, py), unused) >= 0);
            return drawn;
        };
    };

    struct Mode {
        const char* name;
        int mixMode;
        double mix, volumeA, volumeB;
    };
    const Mode modes[] = {
        {"master deck A", 0, 50, 100, 100}, {"crossfader at 30", 2, 30, 100, 100}, {"faders at 100 and 50", 1, 50, 100, 50}};
    for (const Mode& mode : modes) {
        SCOPED_TRACE(mode.name);
        // The frame's mixing numbers as the visuals widget gives them from its settings.
        std::array<AvsDeck, 2> decks;
        AvsSettings settings;
        settings.mixMode = mode.mixMode;
        settings.mix = mode.mix;
        settings.deckAVolume = mode.volumeA;
        settings.deckBVolume = mode.volumeB;
        settings.masterDeckIndex = settings.deckANumber - 1;
        for (size_t v = 0; v < 2; ++v) {
            decks[v].presetIndex = uint32_t(v);
            decks[v].hasTrack = true;
        }
        const AvsFrameState state = AvsWidget(decks, settings, AvsEngineReader {}).frameState();

        QOpenGLFramebufferObject target(kPicture);
        AvsRenderer renderer;
        ASSERT_TRUE(renderer.initialize({deckA, deckB, QByteArray()}));
        renderer.resize(kPicture, 1);
        for (int f = 1; f <= kFrames; ++f) {
            renderer.render(target.handle(), state);
            if (f != 1 && f != kFrames)
                continue;
            const QImage got = shownPicture(target);
            const QImage a = deckAReference(f);
            QImage want(kPicture, QImage::Format_RGB32);
            for (int y = 0; y < kPicture.height(); ++y)
                for (int x = 0; x < kPicture.width(); ++x)
                    want.setPixel(x, y,
                        mixReference(a.pixel(x, y), qRgb(0, 0, 255), state.crossfader, state.leftVolume, state.rightVolume));
            const auto drawn = drawnAt(f);
            expectMatches(got, want, [&](int x, int y) { return nearEdge(drawn, x, y); },
                QStringLiteral("%1, frame %2").arg(QLatin1String(mode.name)).arg(f));
            if (f == kFrames)
                quvara::test::saveToGallery(got, QStringLiteral("visuals-scene-%1").arg(mode.mixMode));
        }
    }
}
