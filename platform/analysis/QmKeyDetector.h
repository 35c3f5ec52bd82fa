#pragma once

#include "platform/analysis/AnalysisKits.h"

#include <memory>

namespace quvara::analysis {

// Key on Queen Mary's GetKeyMode (tuning 440 Hz) over the mono mix: the global key is the
// most frequent of the per-frame keys.
class QmKeyDetector final : public KeyDetector
{
public:
    QmKeyDetector();
    ~QmKeyDetector() override;
    int init(int channels, int sampleRate) override;
    int process(const float* const* channels, int frames) override;
    int result(int index, Result* out) override;

private:
    struct State;
    std::unique_ptr<State> m_state;
};

} // namespace quvara::analysis
