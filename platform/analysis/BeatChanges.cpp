#include "platform/analysis/BeatChanges.h"

#include <algorithm>
#include <dsp/tempotracking/DownBeat.h>
#include <maths/MathUtilities.h>
#include <stdexcept>
#include <thread>

namespace quvara::analysis {

namespace {
// The fewest beats worth a stretch of their own.
constexpr std::size_t kBeatsPerPart = 64;

// The stretches a list of beats is cut into.
std::size_t stretches(int parts, const std::vector<double>& beats)
{
    const std::size_t segments = beats.empty() ? 0 : beats.size() - 1;
    return std::min<std::size_t>(std::size_t(std::max(1, parts)), segments / kBeatsPerPart);
}

} // namespace

std::vector<double> beatChanges(DownBeat& whole, float rate, std::size_t step, int parts, const std::vector<double>& beats)
{
    std::size_t length = 0;
    const float* audio = whole.getBufferedAudio(length);
    const std::size_t segments = beats.empty() ? 0 : beats.size() - 1;
    const std::size_t count = stretches(parts, beats);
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

std::vector<int> downbeatsOf(
    DownBeat& whole, float rate, std::size_t step, int parts, const std::vector<double>& beats, int beatsPerBar)
{
    whole.setBeatsPerBar(beatsPerBar);
    std::vector<int> downbeats;
    if (stretches(parts, beats) <= 1) {
        std::size_t length = 0;
        const float* audio = whole.getBufferedAudio(length);
        whole.findDownBeats(audio, length, beats, downbeats);
        return downbeats;
    }
    // As DownBeat decides: value i is the change across beat i + 1, averaged per place.
    const std::vector<double> changes = beatChanges(whole, rate, step, parts, beats);
    const int places = beatsPerBar > 0 ? beatsPerBar : 4;
    std::vector<double> candidates(std::size_t(places), 0.0);
    for (int place = 0; place < places; ++place) {
        int count = 0;
        for (int i = place - 1; i < int(changes.size()); i += places) {
            if (i < 0)
                continue;
            candidates[std::size_t(place)] += changes[std::size_t(i)] / places;
            ++count;
        }
        if (count > 0)
            candidates[std::size_t(place)] /= count;
    }
    for (int i = MathUtilities::getMax(candidates); i < int(beats.size()); i += places)
        downbeats.push_back(i);
    return downbeats;
}

} // namespace quvara::analysis
