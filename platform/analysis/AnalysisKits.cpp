#include "platform/analysis/AnalysisKits.h"

#include "platform/analysis/Ebur128Meter.h"
#include "platform/analysis/QmBeatTracker.h"
#include "platform/analysis/QmKeyDetector.h"
#include "platform/analysis/QmSectionAnalyser.h"
#include "platform/analysis/SharedMono.h"

namespace quvara::analysis {

namespace {

// The kits of one pass share the pass's mono mix and its decimation.
class RealKitFactory final : public KitFactory
{
public:
    void beginPass() override { m_mono = std::make_shared<SharedMono>(); }
    bool parallelSafe() const override { return true; }
    BlockPreparer blockPreparer() override
    {
        return [mono = m_mono](const float* const* channels, int channelCount, int frames) {
            mono->prepare(channels, channelCount, frames);
        };
    }
    std::unique_ptr<BeatTracker> createBeatTracker() override { return std::make_unique<QmBeatTracker>(m_mono); }
    std::unique_ptr<KeyDetector> createKeyDetector() override { return std::make_unique<QmKeyDetector>(m_mono); }
    std::unique_ptr<SectionAnalyser> createSectionAnalyser() override
    {
        return std::make_unique<QmSectionAnalyser>(m_mono);
    }
    std::unique_ptr<LoudnessMeter> createLoudnessMeter() override { return std::make_unique<Ebur128Meter>(); }

private:
    std::shared_ptr<SharedMono> m_mono = std::make_shared<SharedMono>();
};

} // namespace

std::shared_ptr<KitFactory> defaultKitFactory()
{
    return std::make_shared<RealKitFactory>();
}

const char* beatTrackerVersion()
{
    // Stored with the beats and the sections of a pass: raise the beats' number whenever the
    // beats this layer finds change, the sections' ("s") whenever the sections do. It fits the
    // library's 25-character column.
    return "qm-dsp 1.7.1 / beats 7 s2";
}

} // namespace quvara::analysis
