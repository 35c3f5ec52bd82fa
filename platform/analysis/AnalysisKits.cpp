#include "platform/analysis/AnalysisKits.h"

#include "platform/analysis/Ebur128Meter.h"
#include "platform/analysis/QmBeatTracker.h"
#include "platform/analysis/QmKeyDetector.h"
#include "platform/analysis/QmSectionAnalyser.h"

namespace quvara::analysis {

namespace {

class RealKitFactory final : public KitFactory
{
public:
    std::unique_ptr<BeatTracker> createBeatTracker() override { return std::make_unique<QmBeatTracker>(); }
    std::unique_ptr<KeyDetector> createKeyDetector() override { return std::make_unique<QmKeyDetector>(); }
    std::unique_ptr<SectionAnalyser> createSectionAnalyser() override
    {
        return std::make_unique<QmSectionAnalyser>();
    }
    std::unique_ptr<LoudnessMeter> createLoudnessMeter() override { return std::make_unique<Ebur128Meter>(); }
};

} // namespace

std::shared_ptr<KitFactory> defaultKitFactory()
{
    static const auto factory = std::make_shared<RealKitFactory>();
    return factory;
}

const char* beatTrackerVersion()
{
    // Raise the number whenever the beats this layer finds change.
    return "qm-dsp 1.7.1 / beats 1";
}

} // namespace quvara::analysis
