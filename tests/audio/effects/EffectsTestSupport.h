#pragma once

#include "audio/effects/IBeatProgressSource.h"
#include "audio/effects/zpeffects/CAudioEffectZPEffect.h"

#include <QDomDocument>
#include <QString>
#include <cmath>
#include <numbers>
#include <vector>

namespace quvara::test {

// The first element of an XML text (the text must parse).
inline QDomElement parseElement(const QString& xml)
{
    QDomDocument doc; // the element keeps its document alive
    doc.setContent(xml);
    return doc.documentElement();
}

// Interleaved stereo sine of `frames` frames.
inline std::vector<float> stereoSine(double hz, double amplitude, int frames, double rate = 44100.0)
{
    std::vector<float> v(size_t(frames) * 2);
    for (int i = 0; i < frames; ++i)
        v[2 * size_t(i)] = v[2 * size_t(i) + 1] = float(amplitude * std::sin(2 * std::numbers::pi * hz * i / rate));
    return v;
}

// Runs an effect's DSP function over an interleaved buffer in blocks of `block` frames.
inline void render(dj::audio::CAudioEffectZPEffect& effect, std::vector<float>& interleaved, int block = 512)
{
    const size_t total = interleaved.size();
    for (size_t at = 0; at < total; at += size_t(block) * 2) {
        const size_t n = std::min(total - at, size_t(block) * 2);
        dj::audio::CAudioEffectZPEffect::ZPDSPProc(0, 0, interleaved.data() + at, unsigned(n * 4), &effect);
    }
}

inline double peakDb(const std::vector<float>& v, size_t fromSample = 0)
{
    float p = 0;
    for (size_t i = fromSample; i < v.size(); ++i)
        p = std::max(p, std::fabs(v[i]));
    return 20 * std::log10(std::max(p, 1e-20f));
}

inline double rmsOf(const std::vector<float>& v, size_t fromSample = 0)
{
    double s = 0;
    for (size_t i = fromSample; i < v.size(); ++i)
        s += double(v[i]) * v[i];
    return std::sqrt(s / double(std::max<size_t>(1, v.size() - fromSample)));
}

// A beat source whose tempo and beat phase a test sets by hand, block by block.
class ScriptedBeatSource : public dj::IBeatProgressSource
{
public:
    double bpm = 120.0;
    double progress = 0.0;
    double getBeatProgress() override { return progress; }
    double getMeasureProgress() override { return 0.0; }
    double getBPM() override { return bpm; }
    void setBPM(double value) override { bpm = value; }
    bool isSyncEnabled() override { return false; }
    int getSourceID() override { return 0; }
};

// Planar stereo for driving one filter's Process directly.
struct PlanarStereo
{
    std::vector<float> left, right;
    explicit PlanarStereo(size_t frames = 0, float value = 0.0f)
        : left(frames, value)
        , right(frames, value)
    {
    }
    size_t frames() const { return left.size(); }
    // Runs `filter` over the whole signal in blocks, optionally calling `beforeBlock(at)`.
    template <typename Filter, typename Hook>
    void run(Filter& filter, int block, Hook beforeBlock)
    {
        for (size_t at = 0; at < frames(); at += size_t(block)) {
            const int n = int(std::min(frames() - at, size_t(block)));
            beforeBlock(at);
            float* ch[2] = {left.data() + at, right.data() + at};
            filter.Process(ch, ch, n);
        }
    }
    template <typename Filter>
    void run(Filter& filter, int block = 512)
    {
        run(filter, block, [](size_t) { });
    }
};

} // namespace quvara::test
