#pragma once

// What every backend shares: argument checks, ratio limits, the staged block that later
// blocks are copied into and worked off step by step, and the input-position ledger. A
// backend supplies only the engine* hooks. Nothing here allocates after construction.

#include "platform/stretch/CElastiqueV3DirectIf.h"

#include <vector>

namespace quvara::stretch {

class StretcherBase : public CElastiqueV3DirectIf
{
public:
    // Frames one processing step works off, so that a block's work can be spread over callbacks.
    static constexpr int kStepFrames = 512;

    int setOption(int index) override;
    int maxFramesPerCall() const override { return kMaxFramesPerCall; }
    int setStretchFactor(double stretch, float& pitch, int pitchSynchronous = 0) override;
    int framesNeededForFirstBlock() const override;
    int framesNeeded() const override;
    int processFirstBlock(const float* const* in, int frames, float* const* out, int flag = 0) override;
    int processData(const float* const* in, int frames) override;
    int processStepCount() const override;
    int processStep() override;
    int fetchProcessedData(float* const* out) override;
    int64_t inputFramesConsumed() const override;
    int64_t position() const override;
    int flush(float* const* out, int maxFrames = kMaxOutputFrames) override;
    int reset() override;

protected:
    StretcherBase(int channels, double minStretch);

    int channels() const { return m_channels; }
    double timeRatio() const { return m_timeRatio; }
    double pitchRatio() const { return m_pitchRatio; }
    int64_t framesFed() const { return m_fed; }

    // Engine hooks, audio thread, must not throw. A false result becomes kBackendFailure.
    virtual int enginePreferredFrames() const = 0; // input frames the engine wants next
    virtual bool engineStart() = 0; // before the first input after a reset
    virtual bool engineConsume(const float* const* in, int frames) = 0;
    virtual int engineFetch(float* const* out, int maxFrames) = 0;
    virtual int engineTail(float* const* out, int maxFrames) = 0; // no more input follows
    virtual bool engineReset() = 0;
    virtual void engineRatiosChanged() = 0;
    // Input position reached after `fetched` more output frames; the base keeps the result
    // monotone and within the frames fed. By default an estimate from the time ratio.
    virtual double engineInputPosition(int fetched) const;

private:
    bool validPlanes(const float* const* planes) const;
    bool validPlanes(float* const* planes) const;
    bool runStep();
    bool runPendingSteps();
    bool consume(const float* const* in, int frames);
    void noteDelivered(int frames);

    int m_channels;
    double m_minStretch;
    double m_timeRatio = 1.0;
    double m_pitchRatio = 1.0;

    std::vector<std::vector<float>> m_staged; // kMaxFramesPerCall frames per channel
    std::vector<const float*> m_stepPlanes;
    int m_stagedFrames = 0;
    int m_stagedDone = 0;

    bool m_started = false;
    bool m_flushing = false;
    int64_t m_fed = 0;
    double m_consumed = 0.0;
};

} // namespace quvara::stretch
