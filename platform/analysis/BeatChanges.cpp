#include "platform/analysis/BeatChanges.h"

#include <algorithm>
#include <dsp/tempotracking/DownBeat.h>
#include <stdexcept>
#include <thread>

namespace quvara::analysis {

namespace {
// The fewest beats worth a stretch of their own.
constexpr std::size_t kBeatsPerPart = 64;
} // namespace

std::vector<double> beatChanges(DownBeat& whole, float rate, std::size_t step, int parts, const std::vector<double>& beats)
{
    std::size_t length = 0;
    const float* audio = whole.getBufferedAudio(length);
    const std::size_t segments = beats.empty() ? 0 : beats.size() - 1;
    const std::size_t count = std::min<std::size_t>(std::size_t(std::max(1, parts)), segments / kBeatsPerPart);
    std::vector<double> all;
    const auto inOneCall = [&] {
        std::vector<int> downbeats;
        whole.findDownBeats(audio, length, beats, downbeats);
        whole.getBeatSD(all);
        return all;
    };
    if (count <= 1)
        return inOneCall();
    std::vector<std::vector<double>> found(count);
    enum : char { Done, Threw, OtherCount };
    std::vector<char> outcome(count, Done);
    const auto run = [&](std::size_t part) {
        try {
            const std::size_t from = segments * part / count;
            const std::size_t to = segments * (part + 1) / count;
            // From the beat before the stretch: the change across its first beat.
            const std::size_t start = part == 0 ? 0 : from - 1;
            const std::vector<double> stretch(beats.begin() + long(start), beats.begin() + long(to) + 1);
            DownBeat kit(rate, 1, step);
            std::vector<int> downbeats;
            kit.findDownBeats(audio, length, stretch, downbeats);
            kit.getBeatSD(found[part]);
            // One value per beat but the first and the last, else the stretches do not join.
            outcome[part] = found[part].size() + 2 == stretch.size() ? Done : OtherCount;
        } catch (...) {
            outcome[part] = Threw;
        }
    };
    std::vector<std::thread> helpers;
    try {
        for (std::size_t part = 1; part < count; ++part)
            helpers.emplace_back(run, part);
    } catch (...) {
        // No more threads to be had: the rest here.
        for (std::size_t part = helpers.size() + 1; part < count; ++part)
            run(part);
    }
    run(0);
    for (std::thread& helper : helpers)
        helper.join();
    if (std::find(outcome.begin(), outcome.end(), Threw) != outcome.end())
        throw std::runtime_error("beat spectral differences");
    if (std::find(outcome.begin(), outcome.end(), OtherCount) != outcome.end())
        return inOneCall();
    for (const auto& part : found)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

} // namespace quvara::analysis
