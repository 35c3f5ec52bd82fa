// The fragment shaders rendered over a small framebuffer from synthetic textures and
// compared pixel by pixel with the CPU reference the software drawing uses.
#include "WaveformTestSupport.h"
#include "view/waveform/WaveformDisplay.h"
#include "view/waveform/WaveformShading.h"

#include <QFile>
#include <QGuiApplication>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>
#include <QOpenGLFunctions>
#include <QOpenGLShaderProgram>

#include <gtest/gtest.h>

using namespace dj::view::shading;

namespace {

// The blur test uploads a source of this same size, so there one texel falls on one pixel and can
// be indexed with the pixel's own coordinates.
constexpr int kW = 64;
constexpr int kH = 32;
// One pixel of height for the waveform's thin-column rule; not the framebuffer's, so that
// no extent falls exactly on a pixel centre, where float rounding decides either way.
constexpr float kResolutionY = 30.0f;

// Hands texCoord through untouched, so the fragment shader sees s and t running from 0 to 1 across
// the quad. build() ties both attribute names to the locations draw() feeds.
const char* const kVertex = R"(
attribute highp vec4 vertex;
attribute mediump vec4 texCoord;
uniform mediump mat4 matrix;
varying highp vec4 texc;
void main() { gl_Position = matrix * vertex; texc = texCoord; }
)";

// Fixture that keeps one context current for a whole test. A test calls build() first, then sets
// textures and uniforms, then draw(), and gives the image to compare(). build() must precede the
// uniforms because they belong to the program it has just bound.
class ShaderBench : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Without a context the test is skipped, unless openGLMustRun() makes it a failure. Either
        // way SetUp returns before gl is assigned, so gl stays null.
        if (!dj::view::WaveformDisplay::openGLUsable()) {
            if (waveform_test::openGLMustRun())
                FAIL() << "no OpenGL context";
            GTEST_SKIP() << "no OpenGL context on platform " << qPrintable(QGuiApplication::platformName());
        }
        waveform_test::pinOpenGLDriver();
        surface.create();
        ASSERT_TRUE(context.create());
        ASSERT_TRUE(context.makeCurrent(&surface));
        gl = context.functions();
        // Needs the context to be current already, since the constructor allocates GL objects.
        fbo = std::make_unique<QOpenGLFramebufferObject>(QSize(kW, kH));
    }
    void TearDown() override
    {
        // GoogleTest calls TearDown even when SetUp skipped or failed. A null gl means no context
        // was made current, so there is nothing to release.
        if (!gl)
            return;
        for (GLuint t : textures)
            gl->glDeleteTextures(1, &t);
        // The framebuffer and program are dropped by hand while the context is still current,
        // because their destructors delete GL objects. Left to the member destructors, they would
        // go after doneCurrent().
        fbo.reset();
        program.reset();
        context.doneCurrent();
    }
    void build(const QString& file)
    {
        QFile f(QStringLiteral(":/shaders/res/shaders/") + file);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << qPrintable(file);
        program = std::make_unique<QOpenGLShaderProgram>();
        ASSERT_TRUE(program->addShaderFromSourceCode(QOpenGLShader::Vertex, kVertex));
        ASSERT_TRUE(program->addShaderFromSourceCode(QOpenGLShader::Fragment, QString::fromUtf8(f.readAll())))
            << qPrintable(program->log());
        // Attribute locations take effect only at link time, so both calls have to come before
        // link().
        program->bindAttributeLocation("vertex", 0);
        program->bindAttributeLocation("texCoord", 1);
        ASSERT_TRUE(program->link()) << qPrintable(program->log());
        // The program stays bound after build() returns; setUniformValue() here and in the tests
        // writes to the bound program.
        program->bind();
        QMatrix4x4 m;
        // The projection leaves x and y as they are and keeps depths 4 to 15. The quad lies at z =
        // 1, which the translation moves to -9, a depth of 9 and so inside that range.
        m.ortho(-1, 1, -1, 1, 4, 15);
        m.translate(0, 0, -10);
        program->setUniformValue("matrix", m);
    }
    // A texture of w × h texels, all equal to texel (RGBA bytes).
    GLuint texture(int unit, int w, int h, std::array<unsigned char, 4> texel)
    {
        std::vector<unsigned char> bytes(size_t(w) * size_t(h) * 4);
        for (size_t i = 0; i < bytes.size(); i += 4)
            std::copy(texel.begin(), texel.end(), bytes.begin() + long(i));
        return textureFrom(unit, w, h, bytes.data());
    }
    // Uploads tightly packed RGBA rows, the first row at t = 0, and leaves the texture bound to
    // the given unit for the next draw(). A later call for the same unit replaces the binding,
    // while the older texture lives on until TearDown.
    GLuint textureFrom(int unit, int w, int h, const unsigned char* bytes)
    {
        GLuint id = 0;
        gl->glGenTextures(1, &id);
        gl->glActiveTexture(GLenum(GL_TEXTURE0 + unit));
        gl->glBindTexture(GL_TEXTURE_2D, id);
        // Nearest filtering returns texel bytes unmixed, which an exact comparison needs. It also
        // matters that the minifying filter uses no mipmaps: only level 0 is uploaded, and GL's
        // default filter would treat the texture as incomplete.
        gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        gl->glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        gl->glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, bytes);
        textures.push_back(id);
        return id;
    }
    QImage draw()
    {
        // Four corners of five floats each, x, y, z, s, t, hence the stride of 20 bytes and the
        // texture coordinates starting at quad + 3. The bottom left corner has s = t = 0, so t
        // grows upwards.
        static const GLfloat quad[] = {1, -1, 1, 1, 0, -1, -1, 1, 0, 0, -1, 1, 1, 0, 1, 1, 1, 1, 1, 1};
        fbo->bind();
        gl->glViewport(0, 0, kW, kH);
        // With blending off, the shader's colour and alpha reach the framebuffer as written, so
        // alpha can be compared too.
        gl->glDisable(GL_BLEND);
        gl->glClearColor(0, 0, 0, 0);
        gl->glClear(GL_COLOR_BUFFER_BIT);
        // With no buffer bound, the attribute pointers below are taken as addresses in client
        // memory; with one bound they would be read as offsets into it.
        gl->glBindBuffer(GL_ARRAY_BUFFER, 0);
        gl->glEnableVertexAttribArray(0);
        gl->glEnableVertexAttribArray(1);
        gl->glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 20, quad);
        gl->glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, 20, quad + 3);
        gl->glDrawArrays(GL_TRIANGLE_FAN, 0, 4);
        gl->glFinish();
        // Raw bytes, rows from the bottom as GL counts them, alpha not premultiplied.
        QImage image(kW, kH, QImage::Format_RGBA8888);
        // A row is 64 × 4 = 256 bytes both in GL's packing and in the image, so the pixels can be
        // read straight into its bits.
        gl->glReadPixels(0, 0, kW, kH, GL_RGBA, GL_UNSIGNED_BYTE, image.bits());
        return image;
    }
    // Every pixel against the reference at its (s, t); returns the worst channel error.
    template<typename Ref> int compare(const QImage& image, Ref reference)
    {
        // The largest difference of a single channel, not a sum or mean, so one pixel with one
        // wrong channel is enough to exceed a test's bound.
        int worst = 0;
        for (int y = 0; y < kH; ++y) {
            for (int x = 0; x < kW; ++x) {
                const QRgb got = image.pixel(x, y); // RGBA8888 reads back unconverted
                // Fragments are evaluated at pixel centres, hence the half: column 0 is s = 0.5 /
                // 64 ≈ 0.0078. Row y needs no flip, because the image's rows and t both count from
                // the bottom.
                const uint32_t want = reference((x + 0.5f) / kW, (y + 0.5f) / kH).toArgb();
                worst = std::max({worst, std::abs(qRed(got) - int(want >> 16 & 255)),
                    std::abs(qGreen(got) - int(want >> 8 & 255)), std::abs(qBlue(got) - int(want & 255)),
                    std::abs(qAlpha(got) - int(want >> 24))});
            }
        }
        return worst;
    }

    // Declared before the context so that it is destroyed after it; members go in reverse order.
    QOffscreenSurface surface;
    QOpenGLContext context;
    // Null until the context is current; TearDown relies on this to know whether there is anything
    // to free.
    QOpenGLFunctions* gl = nullptr;
    std::unique_ptr<QOpenGLFramebufferObject> fbo;
    std::unique_ptr<QOpenGLShaderProgram> program;
    std::vector<GLuint> textures;
};

// Waveform texel bytes of a 16-bit maximum and minimum.
std::array<unsigned char, 4> extent(int maximum, int minimum)
{
    // Low byte first, maximum before minimum: extent(0xC000, 0x4000) gives {0, 192, 0, 64}.
    return {static_cast<unsigned char>(maximum & 255), static_cast<unsigned char>(maximum >> 8),
        static_cast<unsigned char>(minimum & 255), static_cast<unsigned char>(minimum >> 8)};
}

// Each texture holds a single repeated texel, so the picture varies with t alone, and one set of
// column texels serves as the reference for the whole width.
TEST_F(ShaderBench, WaveformMatchesTheReference)
{
    struct Case
    {
        const char* name;
        std::array<float, 4> stems;
        std::array<unsigned char, 4> wave;
        std::array<unsigned char, 4> band;
        float gain;
    };
    // Symmetric about the middle value 0x8000, reaching 0x4000 to either side.
    const std::array<unsigned char, 4> full = extent(0xC000, 0x4000);
    const std::array<unsigned char, 4> band = {200, 100, 50, 200};
    const Case cases[] = {
        {"no stems", {0, 0, 0, 0}, full, band, 1.0f},
        {"all stems", {1, 1, 1, 1}, full, band, 1.0f},
        {"one stem", {1, 0, 0, 0}, full, band, 1.0f},
        {"two stems clipped", {1, 0, 1, 0}, full, band, 1.0f},
        {"fade midway", {0.5f, 1, 1, 1}, full, band, 1.0f},
        {"no data: overview", {1, 1, 1, 1}, {0, 0, 0, 0}, {0, 0, 0, 0}, 1.0f},
        {"thinner than a pixel", {1, 1, 1, 1}, extent(0x8000, 0x8000), band, 1.0f},
        {"gain", {1, 1, 1, 1}, full, {90, 220, 30, 220}, 1.6f},
        {"weak colours", {1, 1, 1, 1}, full, {40, 20, 10, 40}, 1.0f},
    };
    // Stems: vocals wider than the mix, bass narrow.
    const std::array<std::array<unsigned char, 4>, 4> stemWave {extent(0xE000, 0x2000), {0, 0, 0, 0}, extent(0x9000, 0x7000), {0, 0, 0, 0}};
    // Pure red for the first stem and pure blue for the third keep their shares apart in the
    // compared channels. The second and fourth stems carry no data.
    const std::array<std::array<unsigned char, 4>, 4> stemBand {std::array<unsigned char, 4> {255, 0, 0, 255}, {0, 0, 0, 0},
        {0, 0, 255, 255}, {0, 0, 0, 0}};
    const std::array<unsigned char, 4> overview = {30, 60, 90, 255};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Building anew for each case means no uniform value carries over from the case before.
        build(QStringLiteral("waveform.fsh"));
        texture(0, 512, 512, c.wave);
        texture(1, 512, 512, c.band);
        // Stem k takes units 2 + 2k for its wave and 3 + 2k for its band, so k = 2 uses units 6
        // and 7. The position of a name in samplers below is its unit, so that list must keep this
        // order.
        for (int k = 0; k < 4; ++k) {
            texture(2 + 2 * k, 512, 512, stemWave[size_t(k)]);
            texture(3 + 2 * k, 512, 512, stemBand[size_t(k)]);
        }
        texture(10, 4, 4, overview);
        static const char* const samplers[11] = {"texture", "textureFFT", "textureVocals", "fftVocals", "textureOthers",
            "fftOthers", "textureBass", "fftBass", "textureDrums", "fftDrums", "textureBlur"};
        for (int i = 0; i < 11; ++i)
            program->setUniformValue(samplers[i], i);
        program->setUniformValue("stemsModes", QVector4D(c.stems[0], c.stems[1], c.stems[2], c.stems[3]));
        program->setUniformValue("resolution", QVector2D(kW, kResolutionY));
        program->setUniformValue("textureSize", 512.0f);
        program->setUniformValue("colorMatrix", QMatrix4x4());
        program->setUniformValue("chunkStart", 0.0f);
        program->setUniformValue("chunkLength", 0.5f);
        // 262144 is 512 × 512, the number of texels in one wave or band texture.
        program->setUniformValue("pixelSize", 1.0f / 262144.0f);
        program->setUniformValue("light", false);
        program->setUniformValue("red2blue", 0.33f);
        program->setUniformValue("green2blue", 0.66f);
        program->setUniformValue("gain", c.gain);
        const QImage image = draw();

        ColumnTexels texels;
        texels.wave = Rgba::fromBytes(c.wave.data());
        texels.band = Rgba::fromBytes(c.band.data());
        for (size_t k = 0; k < 4; ++k) {
            texels.stemWave[k] = Rgba::fromBytes(stemWave[k].data());
            texels.stemBand[k] = Rgba::fromBytes(stemBand[k].data());
        }
        // Only the stem weights and the gain are set here; other members keep their defaults, so
        // the constants given to the shader above have to agree with those.
        WaveformUniforms u;
        u.stemsModes = c.stems;
        u.gain = c.gain;
        const Rgba over = Rgba::fromBytes(overview.data());
        // The pixel height passed here is the inverse of the resolution uniform's y value;
        // changing one without the other would make the two sides apply different thin-column
        // rules.
        const int worst = compare(image, [&](float, float t) { return waveformFragment(u, texels, t, 1.0f / kResolutionY, &over); });
        EXPECT_LE(worst, 2);
    }
}

TEST_F(ShaderBench, OverlayMatchesTheReference)
{
    struct Case
    {
        const char* name;
        OverlayUniforms u;
    };
    // The variants are built by copying, so order matters: slicer and dark start from the finished
    // loop, and half from the finished slicer.
    OverlayUniforms loop;
    loop.loopStart = 0.25f;
    loop.loopLength = 0.3f;
    OverlayUniforms slicer = loop;
    slicer.slicerStart = 0.1f;
    slicer.slicerLength = 0.1f;
    slicer.sliceNumberSize = 0.2f;
    OverlayUniforms tint;
    tint.introPos = 0.2f;
    tint.outroPos = 0.7f;
    OverlayUniforms dark = loop;
    dark.blink = 0.0f;
    OverlayUniforms half = slicer;
    half.blink = 0.5f;
    const Case cases[] = {{"loop", loop}, {"slicer strip and loop", slicer}, {"intro and outro tint", tint},
        {"blink 0", dark}, {"blink midway", half}, {"nothing", OverlayUniforms {}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        build(QStringLiteral("beatgrid.fsh"));
        // Shader and reference both read this one struct, so a case is written once. A member
        // added to OverlayUniforms also needs its uniform set below, or the two sides would work
        // from different values.
        const OverlayUniforms& u = c.u;
        program->setUniformValue("loopColor", QVector4D(u.loopColor.r, u.loopColor.g, u.loopColor.b, u.loopColor.a));
        program->setUniformValue("sliceNumberSize", u.sliceNumberSize);
        program->setUniformValue("loopStart", u.loopStart);
        program->setUniformValue("loopLength", u.loopLength);
        program->setUniformValue("slicerStart", u.slicerStart);
        program->setUniformValue("slicerLength", u.slicerLength);
        program->setUniformValue("blink", u.blink);
        program->setUniformValue("introPos", u.introPos);
        program->setUniformValue("outroPos", u.outroPos);
        const QImage image = draw();
        EXPECT_LE(compare(image, [&](float s, float t) { return overlayFragment(u, s, t); }), 2);
    }
}

TEST_F(ShaderBench, BlurAndCompositeMatchTheReference)
{
    // A checker of 4-texel squares to soften.
    std::vector<unsigned char> bytes(size_t(kW) * kH * 4);
    // Integer division makes the squares: (3, 0) gives 0 + 0, even, so 20, while (4, 0) gives 1 +
    // 0, odd, so 220.
    auto source = [](int x, int y) { return ((x / 4 + y / 4) % 2) ? 220 : 20; };
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            unsigned char* p = &bytes[(size_t(y) * kW + size_t(x)) * 4];
            p[0] = p[1] = p[2] = static_cast<unsigned char>(source(x, y));
            p[3] = 255;
        }
    build(QStringLiteral("blur.fsh"));
    textureFrom(0, kW, kH, bytes.data());
    program->setUniformValue("texture", 0);
    // The true height is used here rather than kResolutionY, since the reference below steps by
    // whole texels of this kW × kH texture.
    program->setUniformValue("resolution", QVector2D(kW, kH));
    const QImage blurred = draw();
    const auto& k = blurKernel();
    int worst = 0;
    // The outermost pixels are left out: their 3 × 3 neighbourhood reaches beyond the texture,
    // where the result depends on edge clamping and source() has no matching texel.
    for (int y = 1; y < kH - 1; ++y)
        for (int x = 1; x < kW - 1; ++x) {
            float sum = 0;
            for (int i = -1; i <= 1; ++i)
                for (int j = -1; j <= 1; ++j)
                    sum += k[size_t(i + 1)][size_t(j + 1)] * source(x + i, y + j);
            // The sum is already on the 0 to 255 scale because source() returns byte values. Red
            // alone is checked, as the three colour channels were filled alike.
            worst = std::max(worst, std::abs(qRed(blurred.pixel(x, y)) - int(std::lround(sum))));
        }
    EXPECT_LE(worst, 2);

    build(QStringLiteral("default.fsh"));
    texture(0, 4, 4, {200, 40, 40, 255});
    // An alpha of 127 lets both layers count in the result; an opaque or empty grid layer would
    // test less of the mixing.
    texture(1, 4, 4, {20, 96, 255, 127});
    program->setUniformValue("texture", 0);
    program->setUniformValue("textureGrid", 1);
    for (bool light : {false, true}) {
        program->setUniformValue("light", light);
        const QImage image = draw();
        // Both textures are uniform, so one reference colour holds for the whole image. The bytes
        // are divided by 255 just as GL normalises them, and the same program and textures serve
        // both themes.
        const Rgba want = compositeFragment(
            Rgba {200 / 255.f, 40 / 255.f, 40 / 255.f, 1}, Rgba {20 / 255.f, 96 / 255.f, 1, 127 / 255.f}, light);
        EXPECT_LE(compare(image, [&](float, float) { return want; }), 2) << "light " << light;
    }
}

} // namespace
