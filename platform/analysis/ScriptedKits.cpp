/*
 * Supplies beat, key, section and loudness kits that measure nothing: their init and process calls
 * log a name to the factory, then answer with a code, mostly one read from the factory's script.
 * Each kit keeps a reference to the factory that made it, so the factory must outlive its kits,
 * and a change to the script shows at the next call even on kits already made. Log entries go into
 * one list under a mutex and then to the onCall hook, which lets a test act at an exact point of
 * the call sequence.
 */
#include "platform/analysis/ScriptedKits.h"

namespace quvara::analysis {

namespace {

class ScriptedBeatTracker final : public BeatTracker
{
public:
    explicit ScriptedBeatTracker(ScriptedKitFactory& f)
        : m_f(f)
    { }
    int init(int, int, const std::vector<int>&, int rate, float minBpm, float maxBpm) override
    {
        // Logged before the rate is checked, so a refused rate still leaves its entry; a rate
        // below kKitMinSampleRate wins over the scripted code.
        m_f.log("beat.init");
        if (rate < kKitMinSampleRate)
            return kKitBadRate;
        return m_f.script.beatInit;
    }
    int setParameters(const std::vector<int>&, float minBpm, float maxBpm) override
    {
        m_f.log("beat.parameters");
        m_f.lastMinBpm = minBpm;
        m_f.lastMaxBpm = maxBpm;
        return kKitOk;
    }
    int process(const float* const*, int frames) override
    {
        m_f.log("beat.process");
        // Adds up over the trackers of the factory, and the frames of a failing call count too.
        m_f.processedFrames += frames;
        ++m_calls;
        // The count starts at 1 for each tracker. With beatProcessFailAt = 3, calls 1 and 2
        // succeed, call 3 fails and call 4 succeeds again; beatProcess is not read in this mode.
        if (m_f.script.beatProcessFailAt > 0)
            return m_calls == m_f.script.beatProcessFailAt ? kKitFailed : kKitOk;
        return m_f.script.beatProcess;
    }
    void setEndOfInput(bool) override { m_f.log("beat.end"); }
    int analyse(bool linear) override
    {
        m_f.log("beat.analyse");
        m_f.lastLinear = linear;
        // Tested after the log call, so a cancellation made inside onCall for this entry can take
        // effect in this same call, ahead of the scripted code.
        return cancelled() ? kKitCancelled : m_f.script.beatAnalyse;
    }
    // These getters leave no log entry and answer from the script whether or not analyse ran or
    // succeeded.
    float tempo() const override { return m_f.script.tempo; }
    int meter() const override { return m_f.script.meter; }
    std::vector<Beat> beats() const override { return m_f.script.beats; }

private:
    ScriptedKitFactory& m_f;
    int m_calls = 0;
};

class ScriptedKeyDetector final : public KeyDetector
{
public:
    explicit ScriptedKeyDetector(ScriptedKitFactory& f)
        : m_f(f)
    { }
    int init(int, int) override
    {
        m_f.log("key.init");
        return m_f.script.keyInit;
    }
    int process(const float* const*, int) override
    {
        m_f.log("key.process");
        return m_f.script.keyProcess;
    }
    int result(int, Result* out) override
    {
        m_f.log("key.result");
        // On a scripted failure *out keeps whatever the caller had in it.
        if (m_f.script.keyResult == kKitOk)
            *out = m_f.script.key;
        return m_f.script.keyResult;
    }

private:
    ScriptedKitFactory& m_f;
};

class ScriptedSectionAnalyser final : public SectionAnalyser
{
public:
    explicit ScriptedSectionAnalyser(ScriptedKitFactory& f)
        : m_f(f)
    { }
    int init(int, int) override
    {
        m_f.log("section.init");
        return m_f.script.sectionInit;
    }
    int process(const float* const*, int) override
    {
        m_f.log("section.process");
        return m_f.script.sectionProcess;
    }
    void setEndOfInput(bool) override { m_f.log("section.end"); }
    // Drops the beats and leaves no log entry, so a test cannot see this call in the log.
    void setBeats(const std::vector<float>&) override { }
    int analyse(int, bool, int) override
    {
        m_f.log("section.analyse");
        return cancelled() ? kKitCancelled : m_f.script.sectionAnalyse;
    }
    int result(std::vector<Section>* out) override
    {
        m_f.log("section.result");
        // The scripted list replaces the caller's; an empty one is still a success, with no
        // sections.
        if (m_f.script.sectionResult == kKitOk)
            *out = m_f.script.sections;
        return m_f.script.sectionResult;
    }

private:
    ScriptedKitFactory& m_f;
};

class ScriptedLoudnessMeter final : public LoudnessMeter
{
public:
    explicit ScriptedLoudnessMeter(ScriptedKitFactory& f)
        : m_f(f)
    { }
    int init(int, int, long long, int, float, float, float) override
    {
        m_f.log("loudness.init");
        return m_f.script.loudnessInit;
    }
    int process(const float* const*, int) override
    {
        m_f.log("loudness.process");
        return kKitOk;
    }
    float loudness() override
    {
        m_f.log("loudness.value");
        return m_f.script.loudness;
    }

private:
    ScriptedKitFactory& m_f;
};

} // namespace

// Each create call gives a new kit with its own state, while script and log stay common to all
// kits of this factory.
std::unique_ptr<BeatTracker> ScriptedKitFactory::createBeatTracker()
{
    return std::make_unique<ScriptedBeatTracker>(*this);
}
std::unique_ptr<KeyDetector> ScriptedKitFactory::createKeyDetector()
{
    return std::make_unique<ScriptedKeyDetector>(*this);
}
std::unique_ptr<SectionAnalyser> ScriptedKitFactory::createSectionAnalyser()
{
    return std::make_unique<ScriptedSectionAnalyser>(*this);
}
std::unique_ptr<LoudnessMeter> ScriptedKitFactory::createLoudnessMeter()
{
    return std::make_unique<ScriptedLoudnessMeter>(*this);
}

void ScriptedKitFactory::log(std::string entry)
{
    {
        std::lock_guard lock(m_mutex);
        m_calls.push_back(entry);
    }
    // Called with the mutex released, because a hook that calls calls() or clearCalls() would
    // otherwise lock it a second time on the same thread.
    if (onCall)
        onCall(entry);
}

std::vector<std::string> ScriptedKitFactory::calls() const
{
    // The caller gets a copy made under the lock, so it can walk the list while kits go on
    // logging.
    std::lock_guard lock(m_mutex);
    return m_calls;
}

void ScriptedKitFactory::clearCalls()
{
    std::lock_guard lock(m_mutex);
    m_calls.clear();
}

} // namespace quvara::analysis
