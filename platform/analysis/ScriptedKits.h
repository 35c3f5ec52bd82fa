#pragma once

// Kits that return what a test scripts and log every call, for testing the analysis pass
// without measuring anything.

#include "platform/analysis/AnalysisKits.h"

#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace quvara::analysis {

struct KitScript
{
    // Codes of each operation (0 success).
    int beatInit = 0, beatProcess = 0, beatAnalyse = 0;
    int keyInit = 0, keyProcess = 0, keyResult = 0;
    int sectionInit = 0, sectionProcess = 0, sectionAnalyse = 0, sectionResult = 0;
    int loudnessInit = 0;
    // Fail process on this call number (1-based; 0 never) instead of every call.
    int beatProcessFailAt = 0;
    // Results.
    float tempo = 120.0f;
    int meter = 4;
    std::vector<BeatTracker::Beat> beats;
    KeyDetector::Result key;
    std::vector<SectionAnalyser::Section> sections;
    float loudness = -14.0f;
};

// Shared by the kits of one factory: the script and the log of calls ("beat.init", ...).
class ScriptedKitFactory final : public KitFactory
{
public:
    KitScript script;

    std::unique_ptr<BeatTracker> createBeatTracker() override;
    std::unique_ptr<KeyDetector> createKeyDetector() override;
    std::unique_ptr<SectionAnalyser> createSectionAnalyser() override;
    std::unique_ptr<LoudnessMeter> createLoudnessMeter() override;

    // Called after each logged call, on the calling thread (a test stops the pass in it).
    std::function<void(const std::string&)> onCall;
    void log(std::string entry);
    std::vector<std::string> calls() const;
    void clearCalls();
    // Beat tracker init arguments and parameters seen last.
    float lastMinBpm = 0.0f, lastMaxBpm = 0.0f;
    bool lastLinear = false;
    long long processedFrames = 0;

private:
    mutable std::mutex m_mutex;
    std::vector<std::string> m_calls;
};

} // namespace quvara::analysis
