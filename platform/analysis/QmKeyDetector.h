#pragma once

#include "platform/analysis/AnalysisKits.h"

#include <memory>

namespace quvara::analysis {

class SharedMono;

// Key on Queen Mary's chromagram (tuning 440 Hz) over the mono mix, and on the notes the
// mix holds (NoteSalience): for each, the twelve pitch-class levels that stand out of each
// frame, summed over the whole track, against the major and minor key profiles with their
// notes' partials; a key's score is the mean of the two. No key for silence or a track
// without a tonal centre.
class QmKeyDetector final : public KeyDetector
{
public:
    // With a pass's shared mix, the mix is made once for every kit.
    explicit QmKeyDetector(std::shared_ptr<SharedMono> mono = nullptr);
    ~QmKeyDetector() override;
    int init(int channels, int sampleRate) override;
    int process(const float* const* channels, int frames) override;
    int result(int index, Result* out) override;

private:
    struct State;
    std::shared_ptr<SharedMono> m_shared;
    std::unique_ptr<State> m_state;
};

} // namespace quvara::analysis
