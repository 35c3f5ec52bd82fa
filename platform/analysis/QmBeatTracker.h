#pragma once

#include "platform/analysis/AnalysisKits.h"

#include <memory>
#include <vector>

namespace quvara::analysis {

class SharedMono;

// The beats TempoTrackV2::calculateBeats tracks along a path of periods (its dynamic program,
// alpha 0.9 and tightness 4), the same to the bit; the library works the transition weights
// anew for every onset frame, a few thousand exponentials and logarithms each, while the path
// keeps the same period for long stretches: they are worked once per period here.
void trackBeats(const std::vector<double>& df, const std::vector<double>& periods, std::vector<double>& beats);

// The path of beat periods (in onset frames, one per onset value) TempoTrackV2::calculateBeatPeriod
// finds with its default prior, the same to the bit into a list of df's size; its onset
// autocorrelation, a sum per lag waiting on each addition, is worked for several lags at once.
void beatPeriods(const std::vector<double>& df, std::vector<double>& periods);

// Beats on a complex-spectral-difference onset function (hop about 11.6 ms, on the mono mix
// decimated to about 11 kHz) tracked by Queen Mary's TempoTrackV2. The steady grid is the
// period and phase that line up the most onset strength over the whole track, the tracker's
// period and the onset autocorrelation's voting where they differ; a period at 3:2 or 4:3 of
// it wins where its comb is the sharper both broadband and over a few bands voting apart
// (dotted figures taken for the pulse). Where the sound changes more across the grid's
// half-beats than across its beats, the grid moves by half a beat: harmony changes on the
// beat, where a snare or off-beat chords may outweigh the kick. Bars by DownBeat on the
// shared decimated mix halved once more; the tempo range is enforced by octave folding.
class QmBeatTracker final : public BeatTracker
{
public:
    // With a pass's shared mix, the mix and its decimation are made once for every kit.
    explicit QmBeatTracker(std::shared_ptr<SharedMono> mono = nullptr);
    ~QmBeatTracker() override;

    int init(int channels, int blockFrames, const std::vector<int>& beatsPerBar, int sampleRate, float minBpm,
        float maxBpm) override;
    int setParameters(const std::vector<int>& beatsPerBar, float minBpm, float maxBpm) override;
    int process(const float* const* channels, int frames) override;
    bool splitBars() override;
    int processBars(const float* const* channels, int frames) override;
    void setEndOfInput(bool end) override;
    int analyse(bool linear) override;
    float tempo() const override { return m_tempo; }
    int meter() const override { return m_meter; }
    std::vector<Beat> beats() const override { return m_beats; }

private:
    struct State;
    // The attacks' levels and DownBeat's part of a block of the decimated mix.
    static void pushLevels(State& s, const float* decimated, int frames);
    static void pushBars(State& s, const float* decimated, int frames);
    std::shared_ptr<SharedMono> m_shared;
    std::unique_ptr<State> m_state;
    float m_tempo = 0.0f;
    int m_meter = 4;
    std::vector<Beat> m_beats;
};

} // namespace quvara::analysis
