#pragma once

#include "platform/analysis/AnalysisKits.h"

#include <memory>

namespace quvara::analysis {

class SharedMono;

// Song sections on Queen Mary's ClusterMeltSegmenter (constant-Q features of the mono mix at
// about 11 kHz, one every 0.6 s, an HMM of 20 states); boundaries snap to the nearest beat
// when beats are given.
class QmSectionAnalyser final : public SectionAnalyser
{
public:
    // With a pass's shared mix, the mix and its decimation are made once for every kit.
    explicit QmSectionAnalyser(std::shared_ptr<SharedMono> mono = nullptr);
    ~QmSectionAnalyser() override;
    int init(int channels, int sampleRate) override;
    int process(const float* const* channels, int frames) override;
    void setEndOfInput(bool end) override { }
    void setBeats(const std::vector<float>& seconds) override { m_beats = seconds; }
    int analyseAhead(int sectionTypes) override;
    int analyse(int flags, bool useBeats, int sectionTypes) override;
    int result(std::vector<Section>* out) override;

private:
    struct State;
    std::shared_ptr<SharedMono> m_shared;
    std::unique_ptr<State> m_state;
    std::vector<float> m_beats;
    std::vector<Section> m_sections;
    bool m_analysed = false;
};

} // namespace quvara::analysis
