// The visuals renderer's frame time against a bare frame, in the same run on a private Xvfb
// display (Mesa's software rasteriser): a 1280 × 720 window, both visual decks on the same
// compiled-in preset, msaa 1, an audio block that moves every frame and a beat every 500 ms
// of the frames' clock. The bare frame clears the window's framebuffer, blits one 640 × 360
// picture onto it with linear filtering and finishes. Bare and preset frames alternate, so
// every kind meets the same machine; the medians are compared. The frames with and without
// FXAA take turns at going first, so neither always follows the same frame.
#include "VideoBenchSupport.h"
#include "visuals/AvsRenderer.h"
#include "visuals/AvsWidget.h"

#include <QOpenGLContext>
#include <QOpenGLExtraFunctions>
#include <QOpenGLFramebufferObject>
#include <QWindow>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

using namespace dj::visuals;

namespace {

constexpr QSize kWindow {1280, 720};
constexpr double kTickSeconds = 0.016;
constexpr double kBeatSeconds = 0.5;
constexpr int kWarmUp = 20;
// On a loaded machine one frame can take twice another; the medians of 60 frames then move
// by several per cent between runs, FXAA's share with them.
constexpr int kFrames = 180;

// The window and its context, made once; null when there is no OpenGL 3.2.
struct Surface {
    QWindow window;
    QOpenGLContext context;
    bool ready = false;
    Surface()
    {
        QSurfaceFormat format;
        format.setVersion(4, 5);
        format.setProfile(QSurfaceFormat::CoreProfile);
        format.setSamples(1);
        format.setSwapInterval(0);
        window.setSurfaceType(QSurface::OpenGLSurface);
        window.setFormat(format);
        window.resize(kWindow);
        window.show();
        context.setFormat(format);
        ready = context.create() && context.makeCurrent(&window) && context.format().version() >= qMakePair(3, 2);
    }
};

Surface* surface()
{
    static Surface* s = [] {
        qputenv("LIBGL_ALWAYS_SOFTWARE", "1");
        qputenv("MESA_SHADER_CACHE_DISABLE", "true");
        if (!quvara::bench::display())
            return static_cast<Surface*>(nullptr);
        quvara::bench::xvfbApplication();
        return new Surface;
    }();
    return s && s->ready ? s : nullptr;
}

double nowMs()
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// A renderer of the three presets and the bare frame it is compared with.
class FramePair {
public:
    FramePair(Surface& s, int divisor, bool fxaa, QList<int> enabled = AvsSettings {}.enabledEffects)
        : m_s(s)
        , m_gl(s.context.extraFunctions())
        , m_picture(QSize(640, 360))
    {
        m_renderer.initialize(AvsWidget::builtinPresets());
        m_renderer.resize(kWindow, divisor);
        m_state.hasTrack = {true, true};
        m_state.crossfader = 0.5;
        m_state.leftVolume = m_state.rightVolume = 1.0;
        m_state.enabledEffects = std::move(enabled);
        m_state.fxaa = fxaa;
    }
    bool ready() const { return m_renderer.initialized(); }
    std::vector<int> kinds(int slot) const
    {
        std::vector<int> found;
        for (int id : m_renderer.slotIndexes(slot))
            if (AvsSettings {}.enabledEffects.contains(id) && std::find(found.begin(), found.end(), id) == found.end())
                found.push_back(id);
        return found;
    }

    double bare()
    {
        const double start = nowMs();
        const GLuint target = m_s.context.defaultFramebufferObject();
        m_gl->glBindFramebuffer(GL_FRAMEBUFFER, target);
        m_gl->glViewport(0, 0, kWindow.width(), kWindow.height());
        m_gl->glClearColor(0, 0, 0, 1);
        m_gl->glClear(GL_COLOR_BUFFER_BIT);
        m_gl->glBindFramebuffer(GL_READ_FRAMEBUFFER, m_picture.handle());
        m_gl->glBindFramebuffer(GL_DRAW_FRAMEBUFFER, target);
        m_gl->glBlitFramebuffer(0, 0, 640, 360, 0, 0, kWindow.width(), kWindow.height(), GL_COLOR_BUFFER_BIT, GL_LINEAR);
        m_gl->glFinish();
        return nowMs() - start;
    }

    // One tick of the decks (their audio moved on, a beat when the clock passes one) and the
    // frame drawn into the window.
    double preset(uint32_t slot)
    {
        m_state.presetIndex = {slot, slot};
        m_seconds += kTickSeconds;
        ++m_frame;
        for (int deck = 0; deck < 2; ++deck) {
            AvsAudioBlock& block = m_audio[size_t(deck)];
            for (int k = 0; k < AvsAudioBlock::kWidth; ++k) {
                const double phase = double(k) / 40.0 + double(m_frame) * 0.21 + deck;
                block.row(0)[k] = block.row(1)[k] = uint8_t(128 + 100 * std::sin(phase * 0.5));
                block.row(2)[k] = block.row(3)[k] = uint8_t(128 + 120 * std::sin(phase));
            }
        }
        const double start = nowMs();
        const bool beat = std::floor(m_seconds / kBeatSeconds) != std::floor((m_seconds - kTickSeconds) / kBeatSeconds);
        for (int deck = 0; deck < 2; ++deck) {
            m_renderer.updateData(deck, m_audio[size_t(deck)]);
            if (beat)
                m_renderer.updateBeat(deck, m_audio[size_t(deck)]);
        }
        m_renderer.render(m_s.context.defaultFramebufferObject(), m_state);
        m_gl->glFinish();
        return nowMs() - start;
    }

private:
    Surface& m_s;
    QOpenGLExtraFunctions* m_gl;
    QOpenGLFramebufferObject m_picture;
    AvsRenderer m_renderer;
    AvsFrameState m_state;
    std::array<AvsAudioBlock, 2> m_audio {};
    double m_seconds = 0.0;
    int m_frame = 0;
};

// Median milliseconds of the bare frame and of the three preset frames, taken in turn.
struct Medians {
    double bare = 0.0;
    double plain = 0.0; // quality 2
    double fxaa = 0.0; // quality 2, FXAA on
    double fine = 0.0; // quality 4
};

Medians measure(Surface& s, uint32_t slot)
{
    FramePair plain(s, 2, false);
    FramePair fxaa(s, 2, true);
    FramePair fine(s, 4, false);
    if (!plain.ready() || !fxaa.ready() || !fine.ready())
        return {};
    std::vector<double> b, p, x, f;
    for (int frame = 0; frame < kWarmUp + kFrames; ++frame) {
        const double tb = plain.bare();
        double tp = 0.0, tx = 0.0;
        if (frame % 2 == 0) {
            tp = plain.preset(slot);
            tx = fxaa.preset(slot);
        } else {
            tx = fxaa.preset(slot);
            tp = plain.preset(slot);
        }
        const double tf = fine.preset(slot);
        if (frame >= kWarmUp) {
            b.push_back(tb);
            p.push_back(tp);
            x.push_back(tx);
            f.push_back(tf);
        }
    }
    using quvara::bench::median;
    return {median(b), median(p), median(x), median(f)};
}

const char* kindName(int id)
{
    using namespace avs_index;
    switch (id) {
    case kEffectList: return "effect list";
    case kColorMap: return "colour map";
    case kMovement: return "movement";
    case kDynamicMovement: return "dynamic movement";
    case kBufferSave: return "buffer save";
    case kSuperScope: return "superscope";
    case kInvert: return "invert";
    case kSetRenderMode: return "set render mode";
    case kFadeout: return "fade-out";
    case kBlur: return "blur";
    default: return "other";
    }
}

// Milliseconds a frame of the preset spends on each kind of effect in it: the median frame
// with every kind against the one without that kind, taken in turn.
void printKinds(Surface& s, uint32_t slot)
{
    FramePair all(s, 2, false);
    for (int kind : all.kinds(int(slot))) {
        QList<int> without = AvsSettings {}.enabledEffects;
        without.removeAll(kind);
        FramePair less(s, 2, false, without);
        std::vector<double> with, lacking;
        for (int frame = 0; frame < 32; ++frame) {
            const double a = all.preset(slot);
            const double b = less.preset(slot);
            if (frame >= 8) {
                with.push_back(a);
                lacking.push_back(b);
            }
        }
        std::printf("preset %u: %s %.2f ms a frame (%.2f with it, %.2f without)\n", slot, kindName(kind),
            quvara::bench::median(with) - quvara::bench::median(lacking), quvara::bench::median(with),
            quvara::bench::median(lacking));
    }
}

void BM_PresetFrame(benchmark::State& state)
{
    Surface* s = surface();
    if (!s) {
        state.SkipWithError("no OpenGL 3.2 context on a private Xvfb display");
        return;
    }
    const auto slot = uint32_t(state.range(0));
    const double bound = slot == 1 ? 12.0 : 8.0;
    for (auto _ : state) {
        const Medians m = measure(*s, slot);
        const double ratio = m.plain / m.bare;
        const double fxaa = m.fxaa / m.plain - 1.0;
        const double quality4 = m.fine / m.bare;
        std::printf("preset %u, quality 2: %.2f ms a frame (%.1f frames a second), bare %.2f ms: %.2fx (bound %.0fx)\n",
            slot, m.plain, 1000.0 / m.plain, m.bare, ratio, bound);
        std::printf("preset %u, quality 2 with FXAA: %.2f ms: adds %+.1f %% (bound +25 %%)\n", slot, m.fxaa, fxaa * 100.0);
        std::printf("preset %u, quality 4: %.2f ms (%.1f frames a second): %.2fx the bare frame (bound 5x)\n", slot, m.fine,
            1000.0 / m.fine, quality4);
        state.counters["ratio"] = ratio;
        state.counters["fxaa_added"] = fxaa;
        state.counters["quality4_ratio"] = quality4;
        state.counters["frame_ms"] = m.plain;
        state.counters["bare_ms"] = m.bare;
        printKinds(*s, slot);
    }
}
BENCHMARK(BM_PresetFrame)->Arg(0)->Arg(1)->Arg(2)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
