#include "platform/stems/StemSeparator.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <gtest/gtest.h>
#include <random>
#include <vector>

namespace quvara::stems {
namespace {

constexpr int kRate = 44100;
constexpr int kBlock = StemSeparator::kBlockFrames;

// Four sources, stereo interleaved, in the separator's stem order (voice, bass, drums, melody).
struct SyntheticMix
{
    std::array<std::vector<float>, 4> sources;
    std::vector<float> mix;
};

SyntheticMix makeMix(int frames)
{
    SyntheticMix m;
    for (auto& s : m.sources)
        s.assign(size_t(frames) * 2, 0.0f);
    std::mt19937 random(7);
    std::uniform_real_distribution<float> noise(-1.0f, 1.0f);
    const double beat = 0.5; // 120 BPM
    double voicePhase = 0.0;
    double bassPhase = 0.0;
    double melodyPhase = 0.0;
    const double bassNotes[] = {55.0, 61.7, 73.4, 82.4};
    const double melodyNotes[] = {523.3, 659.3, 784.0, 1046.5};
    const auto formant = [](double f) {
        const auto peak = [f](double centre, double width) { return std::exp(-0.5 * std::pow((f - centre) / width, 2.0)); };
        return 0.15 + peak(700.0, 150.0) + 0.7 * peak(1220.0, 200.0) + 0.4 * peak(2600.0, 300.0);
    };
    for (int i = 0; i < frames; ++i) {
        const double t = double(i) / kRate;
        // Voice: harmonics of 220 Hz with a 5.5 Hz vibrato, shaped by formants, centred.
        const double f0 = 220.0 * (1.0 + 0.006 * std::sin(2.0 * M_PI * 5.5 * t));
        voicePhase += 2.0 * M_PI * f0 / kRate;
        double voice = 0.0;
        for (int h = 1; h <= 16; ++h)
            voice += formant(h * f0) * std::sin(h * voicePhase) / h;
        voice *= 0.12;
        // Bass: a sine stepping every 2 s, centred.
        bassPhase += 2.0 * M_PI * bassNotes[int(t / 2.0) % 4] / kRate;
        const double bass = 0.3 * std::sin(bassPhase);
        // Drums: a decaying noise burst on every beat, centred.
        const double sinceBeat = std::fmod(t, beat);
        const double drums = 0.5 * std::exp(-sinceBeat / 0.025) * noise(random);
        // Melody: a sawtooth-like tone stepping every 0.5 s, 70 % to the left.
        melodyPhase += 2.0 * M_PI * melodyNotes[int(t / 0.5) % 4] / kRate;
        double melody = 0.0;
        for (int h = 1; h <= 10; ++h)
            melody += std::sin(h * melodyPhase) / h;
        melody *= 0.1;
        const double values[] = {voice, bass, drums, melody};
        for (int s = 0; s < 4; ++s) {
            const double left = s == 3 ? 0.85 : 0.5;
            const double right = s == 3 ? 0.15 : 0.5;
            m.sources[size_t(s)][size_t(2 * i)] = float(values[s] * left * 2.0);
            m.sources[size_t(s)][size_t(2 * i + 1)] = float(values[s] * right * 2.0);
        }
    }
    m.mix.assign(size_t(frames) * 2, 0.0f);
    for (const auto& s : m.sources)
        for (size_t i = 0; i < s.size(); ++i)
            m.mix[i] += s[i];
    return m;
}

// Runs the separator over an interleaved stereo signal the way the stem thread does.
std::array<std::vector<float>, 4> separate(StemSeparator& kit, const std::vector<float>& input)
{
    const int frames = int(input.size() / 2);
    std::vector<float> left(size_t(kit.maxInputFrames()));
    std::vector<float> right(size_t(kit.maxInputFrames()));
    std::vector<std::vector<float>> outs(8, std::vector<float>(kBlock));
    std::array<float*, 2> in {left.data(), right.data()};
    std::array<float*, 8> out {};
    for (int c = 0; c < 8; ++c)
        out[size_t(c)] = outs[size_t(c)].data();
    std::array<std::vector<float>, 4> stems;
    const auto append = [&](int n) {
        for (int s = 0; s < 4; ++s) {
            const int index = kit.outputIndex(s);
            for (int i = 0; i < n; ++i) {
                stems[size_t(s)].push_back(outs[size_t(index)][size_t(i)]);
                stems[size_t(s)].push_back(outs[size_t(index + 1)][size_t(i)]);
            }
        }
    };
    int at = 0;
    for (;;) {
        const int wanted = kit.framesWanted();
        if (frames - at < wanted) {
            const int rest = frames - at;
            for (int i = 0; i < rest; ++i) {
                left[size_t(i)] = input[size_t(2 * (at + i))];
                right[size_t(i)] = input[size_t(2 * (at + i) + 1)];
            }
            EXPECT_EQ(kit.flush(in.data(), rest), 0);
            int n = 0;
            while (kit.drain(out.data(), n) == 0 && n > 0)
                append(n);
            break;
        }
        for (int i = 0; i < wanted; ++i) {
            left[size_t(i)] = input[size_t(2 * (at + i))];
            right[size_t(i)] = input[size_t(2 * (at + i) + 1)];
        }
        at += wanted;
        EXPECT_EQ(kit.process(in.data(), wanted, out.data()), 0);
        append(kBlock);
    }
    return stems;
}

double sdr(const std::vector<float>& source, const std::vector<float>& estimate)
{
    double signal = 0.0;
    double error = 0.0;
    for (size_t i = 0; i < source.size(); ++i) {
        signal += double(source[i]) * source[i];
        const double e = double(source[i]) - estimate[i];
        error += e * e;
    }
    return 10.0 * std::log10(signal / std::max(error, 1e-30));
}

TEST(StemSeparatorTest, SeparatesASyntheticMix)
{
    const SyntheticMix m = makeMix(20 * kRate);
    auto kit = StemSeparator::create(StemSeparator::Backend::Spectral);
    ASSERT_EQ(kit->init(2, kBlock, 2, 0, kRate), 0);
    const auto stems = separate(*kit, m.mix);
    const char* names[] = {"voice", "bass", "drums", "melody"};
    const double bounds[] = {6.0, 10.0, 5.0, 6.0};
    for (int s = 0; s < 4; ++s) {
        ASSERT_EQ(stems[size_t(s)].size(), m.mix.size()) << names[s];
        const double measured = sdr(m.sources[size_t(s)], stems[size_t(s)]);
        std::printf("SDR %-6s %5.2f dB (bound %.0f dB)\n", names[s], measured, bounds[s]);
        EXPECT_GE(measured, bounds[s]) << names[s];
    }
    std::vector<float> sum(m.mix.size(), 0.0f);
    for (const auto& s : stems)
        for (size_t i = 0; i < s.size(); ++i)
            sum[i] += s[i];
    const double residual = -sdr(m.mix, sum);
    std::printf("stems minus mix: %.1f dB below the mix (bound 60 dB)\n", -residual);
    EXPECT_LE(residual, -60.0);
}

TEST(StemSeparatorTest, OutputLengthEqualsInputLength)
{
    for (StemSeparator::Backend backend : {StemSeparator::Backend::Spectral, StemSeparator::Backend::Fake}) {
        for (int frames : {4096 * 3, 4096 * 3 + 123, 100, 0}) {
            SCOPED_TRACE(frames);
            auto kit = StemSeparator::create(backend);
            ASSERT_EQ(kit->init(2, kBlock, 1, 0, kRate), 0);
            std::vector<float> input(size_t(frames) * 2);
            for (size_t i = 0; i < input.size(); ++i)
                input[i] = float(std::sin(0.01 * double(i)));
            const auto stems = separate(*kit, input);
            for (const auto& s : stems)
                EXPECT_EQ(s.size(), input.size());
            // Output frame p is input frame p: the stems add up to the input sample by sample.
            for (size_t i = 0; i < input.size(); ++i) {
                const float sum = stems[0][i] + stems[1][i] + stems[2][i] + stems[3][i];
                ASSERT_NEAR(sum, input[i], 1e-3f) << i;
            }
        }
    }
}

TEST(StemSeparatorTest, RefusesBadArguments)
{
    struct Case
    {
        int channels, block, threads, rate;
    };
    const Case bad[] = {{3, 4096, 1, 44100}, {2, 4096, 1, 8000}, {2, 4096, 1, 200000}, {2, 4096, 0, 44100},
        {2, 0, 1, 44100}, {2, 128001, 1, 44100}};
    for (const Case& c : bad) {
        auto kit = StemSeparator::create(StemSeparator::Backend::Spectral);
        EXPECT_NE(kit->init(c.channels, c.block, c.threads, 0, c.rate), 0)
            << c.channels << " " << c.block << " " << c.threads << " " << c.rate;
    }
    auto kit = StemSeparator::create(StemSeparator::Backend::Spectral);
    EXPECT_EQ(kit->init(2, 128000, 1, 0, 44100), 0);
}

} // namespace
} // namespace quvara::stems
