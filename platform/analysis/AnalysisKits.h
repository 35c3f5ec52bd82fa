#pragma once

// The analysis kits the track analysis pass feeds block by block: beat tracker, key
// detector, section analyser and loudness meter. Every operation returns a code (0 success)
// and no exception leaves the layer. Input blocks are planar 32-bit floats; non-finite
// samples count as silence.

#include <functional>
#include <memory>
#include <vector>

namespace quvara::analysis {

enum KitResult : int {
    kKitOk = 0,
    kKitBadRate = 1, // sample rate below what the kit handles
    kKitBadParameter = 2, // tempo range, beats per bar, gates or channels out of range
    kKitNotInitialised = 3,
    kKitNoResult = 4, // nothing found (too short, silence, too few beats)
    kKitFailed = 5,
    kKitZeroSize = 5000003, // the loudness meter was given a size of 0
    kKitCancelled = 6, // the end-of-track analysis was told to give up
};

inline constexpr int kKitMinSampleRate = 11025;
inline constexpr float kKitMinBpm = 40.0f;
inline constexpr float kKitMaxBpm = 250.0f;
// How many of the latest blocks a factory's block preparer keeps for its kits: the kits may
// lag the reader by up to this many blocks.
inline constexpr int kKitPreparedBlocks = 64;

// The end-of-track analyses (beats, sections) ask this between their stages and give up
// with kKitCancelled when it answers true, so a stopped pass ends promptly.
class Cancellable
{
public:
    void setCancelCheck(std::function<bool()> check) { m_cancelCheck = std::move(check); }

protected:
    ~Cancellable() = default;
    bool cancelled() const { return m_cancelCheck && m_cancelCheck(); }

private:
    std::function<bool()> m_cancelCheck;
};

class BeatTracker : public Cancellable
{
public:
    struct Beat
    {
        float seconds = 0.0f;
        int barPosition = 0; // 1 on a downbeat, counting up within the bar; 0 when unknown
        int value = 0;
    };
    virtual ~BeatTracker() = default;
    // An empty beatsPerBar list keeps the default of 4.
    virtual int init(
        int channels, int blockFrames, const std::vector<int>& beatsPerBar, int sampleRate, float minBpm, float maxBpm)
        = 0;
    virtual int setParameters(const std::vector<int>& beatsPerBar, float minBpm, float maxBpm) = 0;
    virtual int process(const float* const* channels, int frames) = 0;
    // Asked before the first block: a tracker that answers true takes the blocks for its
    // bar analysis (and whatever else it can take apart from the onset function) through
    // processBars from then on, and process feeds only the onset function.
    // The two may run on two threads at once (each from one thread at a time). Both read
    // the one decimated mix, made once per block in block order: unless the pass prepares
    // the blocks ahead, neither side runs more than kKitPreparedBlocks blocks ahead.
    virtual bool splitBars() { return false; }
    virtual int processBars(const float* const* /*channels*/, int /*frames*/) { return kKitOk; }
    virtual void setEndOfInput(bool end) = 0;
    // With linear, one constant tempo over the whole track; else the beats as tracked.
    virtual int analyse(bool linear) = 0;
    virtual float tempo() const = 0;
    virtual int meter() const = 0;
    virtual std::vector<Beat> beats() const = 0;
};

class KeyDetector
{
public:
    struct Result
    {
        int tonic = -1; // 0 = C ... 11 = B
        int mode = 0; // 1 minor
        float keyStrength = 0.0f;
        float margin = 0.0f;
    };
    virtual ~KeyDetector() = default;
    virtual int init(int channels, int sampleRate) = 0;
    virtual int process(const float* const* channels, int frames) = 0;
    virtual int result(int index, Result* out) = 0;
};

class SectionAnalyser : public Cancellable
{
public:
    struct Section
    {
        float startSeconds = 0.0f;
        int label = 0;
    };
    virtual ~SectionAnalyser() = default;
    virtual int init(int channels, int sampleRate) = 0;
    virtual int process(const float* const* channels, int frames) = 0;
    virtual void setEndOfInput(bool end) = 0;
    // Beat times the boundaries may snap to; optional, before analyse.
    virtual void setBeats(const std::vector<float>& seconds) = 0;
    // Optionally runs the costly part of analyse ahead, after the end of input and before
    // the beats are known (on another thread than the one feeding it, once feeding ended);
    // analyse then reuses it.
    virtual int analyseAhead(int /*sectionTypes*/) { return kKitOk; }
    virtual int analyse(int flags, bool useBeats, int sectionTypes) = 0;
    virtual int result(std::vector<Section>* out) = 0;
};

class LoudnessMeter
{
public:
    virtual ~LoudnessMeter() = default;
    // Gates in LU/LUFS; the meter measures with -70, -10 and -20 and refuses other values.
    virtual int init(int sampleRate, int channels, long long totalFrames, int blockFrames, float absoluteGate,
        float relativeGate, float rangeGate)
        = 0;
    virtual int process(const float* const* channels, int frames) = 0;
    // Programme loudness in LUFS; -10 for silence or nothing measured.
    virtual float loudness() = 0;
};

// Makes the kits of one pass; tests install scripted ones.
class KitFactory
{
public:
    virtual ~KitFactory() = default;
    // Called before the kits of each pass are made.
    virtual void beginPass() { }
    // Whether the kits of one pass may run on different threads at the same time (each kit
    // fed by one thread at a time). The pass then hands every block to the pass's block
    // preparer first, and keeps each block unchanged until all kits have processed it.
    virtual bool parallelSafe() const { return false; }
    // Does the work the kits of the pass begun last share for the next block, once, before
    // they read it; bound to that pass, so a pass nested inside it changes nothing. Empty
    // when the kits share nothing.
    using BlockPreparer = std::function<void(const float* const* channels, int channelCount, int frames)>;
    virtual BlockPreparer blockPreparer() { return {}; }
    virtual std::unique_ptr<BeatTracker> createBeatTracker() = 0;
    virtual std::unique_ptr<KeyDetector> createKeyDetector() = 0;
    virtual std::unique_ptr<SectionAnalyser> createSectionAnalyser() = 0;
    virtual std::unique_ptr<LoudnessMeter> createLoudnessMeter() = 0;
};

// The real kits. The kits made after each beginPass share that pass's mono mix; a factory
// serves one pass at a time.
std::shared_ptr<KitFactory> defaultKitFactory();
// Version text of the beat tracker and the segmenter, stored with every beat grid.
const char* beatTrackerVersion();

} // namespace quvara::analysis
