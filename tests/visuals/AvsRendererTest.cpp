#include "AvsPresetBuilder.h"

#include "support/Gallery.h"
#include "support/OpenGLTestSupport.h"
#include "visuals/AvsRenderer.h"
#include "visuals/AvsWidget.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

using namespace dj::visuals;
using avs_test::PresetBuilder;

namespace {

QByteArray scope(const QByteArray& point, int32_t color, const QByteArray& init = "n=2")
{
    PresetBuilder b;
    b.byte(1);
    for (const QByteArray& s : {point, QByteArray(), QByteArray(), init})
        b.int32(int32_t(s.size())).bytes(s);
    b.int32(0).int32(1).int32(color).int32(1);
    return PresetBuilder().record(36, b.data()).data();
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
        // The mix's alpha is its colour's weight: the picture as it shows over black is the
        // premultiplied colour.
        QImage image = m_target->toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
        image.reinterpretAsFormat(QImage::Format_RGB32);
        return image;
    }
    bool build(const QByteArray& deckA, const QByteArray& deckB = {})
    {
        m_renderer = std::make_unique<AvsRenderer>();
        if (!m_renderer->initialize({deckA, deckB, QByteArray()}))
            return false;
        m_renderer->resize(kSize, 1);
        return true;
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

// The CPU reference of the test scene: deck A black on white with a one-pixel line through
// the middle from x = -0.8 to 0.8 in black, deck B white, mixed by the final mix's rule.
QRgb reference(int x, int y, double crossfader, double left, double right)
{
    const double cx = (x + 0.5) / 64.0 * 2.0 - 1.0;
    const bool onLine = (y == 17 || y == 18) && cx > -0.8 && cx < 0.8;
    const double a = onLine ? 0.0 : 1.0;
    const int v = int(std::clamp(a * (1 - crossfader) * left + crossfader * right, 0.0, 1.0) * 255.0 + 0.5);
    return qRgb(v, v, v);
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
            s.enabledEffects = {6, 36};
            renderer.render(target.handle(), s);
            QImage image = target.toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
            image.reinterpretAsFormat(QImage::Format_RGB32);
            return image;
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
            int worst = 0;
            for (int y = 0; y < want.height(); ++y)
                for (int x = 0; x < want.width(); ++x)
                    worst = std::max({worst, std::abs(qRed(blurred.pixel(x, y)) - qRed(want.pixel(x, y))),
                        std::abs(qGreen(blurred.pixel(x, y)) - qGreen(want.pixel(x, y)))});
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
QByteArray dynamicMovement(const QByteArray& code, bool rectangular, bool blend = false, bool wrap = false)
{
    PresetBuilder w;
    w.byte(1);
    for (const QByteArray& text : {code, QByteArray(), QByteArray(), QByteArray()})
        w.int32(int32_t(text.size())).bytes(text);
    w.int32(wrap ? 1 : 0).int32(rectangular ? 1 : 0).int32(16).int32(12).int32(blend ? 1 : 0).int32(wrap ? 1 : 0);
    return PresetBuilder().record(43, w.data()).data();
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

