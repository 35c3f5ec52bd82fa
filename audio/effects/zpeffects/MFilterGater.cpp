/*
 * Silences every other slice of the beat in `out`, in place, and passes the block on through
 * processNext even when bypassed. Process takes tempo and beat progress from the beat source,
 * works out the beat position of each frame and turns it into a target gain, which the ring
 * smooths. The position at the block's end is carried to the next block, so the gate runs on when
 * the source reports no new progress. Settings change through soundEdit or setParamLocked; only
 * the bypass flag is written directly.
 */
#include "audio/effects/zpeffects/MFilterGater.h"

#include "core/ProfileProbe.h"

#include <cmath>

namespace dj::audio {
namespace {

const MFilterGater_minmax_struct kGaterRows[3] = {
    {0, 1.0f, 3.0f, 500.0f, false},
    {1, 1.0f, 3.0f, 500.0f, false},
    {2, 0.0f, 3.0f, 5.0f, true},
};

const ZPFilterParamDescription kGaterDescriptions[3] = {
    {0, Param_Milliseconds, "kDecay",
        QT_TRANSLATE_NOOP("EffectsString", "how fast should the audio decay in milliseconds (1...500)")},
    {1, Param_Milliseconds, "kRampIn",
        QT_TRANSLATE_NOOP("EffectsString", "how fast should the audio ramp up in milliseconds (1...500)")},
    {2, Param_Beats, "kRate", QT_TRANSLATE_NOOP("EffectsString", "the rate of on/off toggle")},
};

int clampedRateIndex(double value)
{
    return int(std::clamp(value, 0.0, 5.0));
}

} // namespace

// Slice lengths in beats. The sign of the first row is a phase, not a length: "1/2" silences the
// second half of each beat, "-1/2" the first half.
const MFilterGater::GateRow MFilterGater::kGateTable[6] = {
    {-0.5, "-1/2"},
    {0.5, "1/2"},
    {0.25, "1/4"},
    {0.125, "1/8"},
    {0.0625, "1/16"},
    {0.03125, "1/32"},
};

MFilterGater::MFilterGater(float sampleRate, int channels)
    : m_rate(int(sampleRate))
{
    m_sampleRate = sampleRate;
    m_channels = unsigned(std::max(channels, 0));
    initRanges(kGaterRows, kGaterDescriptions, 3);
    resetState();
}

MFilterGater::MFilterGater(MFilterGater& source)
    : m_rate(int(source.m_sampleRate))
{
    initRanges(kGaterRows, kGaterDescriptions, 3);
    // Runs before copyFrom, since the defaults would otherwise overwrite settings taken from the
    // source.
    resetState();
    copyFrom(source);
}

// Needs m_rate to be set already, because framesOf converts milliseconds with it: 3 ms at 44100 Hz
// is 132 frames. Rate index 2 selects the "1/4" row.
void MFilterGater::resetState()
{
    m_decayMs = 3.0;
    m_decayFrames = framesOf(m_decayMs);
    m_rampMs = 3.0;
    m_rampFrames = framesOf(m_rampMs);
    m_rateIndex = 2;
    m_ring.clear();
    m_lastProgress = 0.0;
    m_blockEnd = 0.0;
    m_bypass = false;
}

// audio thread
int MFilterGater::Process(float** in, float** out, int frames)
{
    // A bypassed block leaves the ring and the block position as they were.
    if (!m_bypass) {
        ProfileProbe probe(int(FilterProbeBase) + int(ZPFilterType_Gater));
        const double bpm = m_beatSource ? m_beatSource->getBPM() : 0.0;
        const double progress = m_beatSource ? m_beatSource->getBeatProgress() : 0.0;
        if (enterSound()) {
            applyPendingKnobsLocked();
            // Without a tempo the gate opens: the ring takes the gain to unity and the block
            // position stays where it was.
            const bool haveTempo = std::isfinite(bpm) && bpm > 0.0;
            const double beatFrames = haveTempo ? 60.0 / bpm * m_rate : 0.0;
            double start = m_blockEnd;
            if (haveTempo && beatFrames > 0.0) {
                if (std::isfinite(progress) && progress != m_lastProgress) {
                    m_lastProgress = progress;
                    // The reported progress is taken as the position at the block's end, so the
                    // start lies one block earlier. At 120 BPM and 44100 Hz a beat is 22050
                    // frames; 512 frames are about 0.023 beats, and progress 0.5 gives a start
                    // near 0.477.
                    start = progress - frames / beatFrames;
                    m_blockEnd = progress;
                } else {
                    // Progress that has not changed, or is not a number, is replaced by counting
                    // on from the previous block's end.
                    m_blockEnd = start + frames / beatFrames;
                }
            }
            const GateRow& row = kGateTable[clampedRateIndex(m_rateIndex)];
            const double length = row.beats;
            const double span = std::fabs(length);
            // The added whole beat keeps the position positive when a block begins just before
            // beat zero. It does not alter which slices are silenced, because every row divides a
            // beat into an even number of slices. The negative row adds its half beat, which is
            // one slice, and so swaps the two halves.
            const double u0 = start + 1.0 + (length < 0.0 ? -length : 0.0);
            const double decay = m_decayFrames;
            const double ramp = m_rampFrames;
            const int channels = int(m_channels);
            for (int j = 0; j < frames; ++j) {
                double target = 1.0;
                if (haveTempo && beatFrames > 0.0 && span > 0.0) {
                    const double u = u0 + j / beatFrames;
                    const double slices = u / span;
                    // Odd slices are the silenced ones: with span 0.5, beat position 0.6 gives u =
                    // 1.6 and slice 3, while 0.1 gives slice 2 and stays open. A value that is not
                    // finite must not reach the integer cast.
                    if (std::isfinite(slices) && (int64_t(std::trunc(slices)) & 1) != 0) {
                        const double a = std::fmod(u, span) * beatFrames;
                        const double b = span * beatFrames - a;
                        // `a` counts frames since the slice began and `b` frames until it ends.
                        // With a decay of 132 frames, a = 33 gives 99 / 132 = 0.75. A fade of 0
                        // frames fails the comparison, so it never divides by zero.
                        const double fadeOut = a < decay ? (decay - a) / decay : 0.0;
                        const double fadeIn = b < ramp ? (ramp - b) / ramp : 0.0;
                        // In short slices the two fades can overlap; the louder one wins.
                        target = std::max(fadeOut, fadeIn);
                    }
                }
                // Pushed once per frame, outside the channel loop, so all channels share one gain.
                const auto gain = float(m_ring.push(target));
                for (int c = 0; c < channels; ++c)
                    out[c][j] *= gain;
            }
            leaveSound();
        }
    }
    return processNext(in, out, frames);
}

float MFilterGater::GetParam(int param)
{
    settleSound();
    switch (param) {
    case 0:
        return float(m_decayMs);
    case 1:
        return float(m_rampMs);
    case 2:
        return float(m_rateIndex);
    default:
        return 0.0f;
    }
}

int MFilterGater::setParamLocked(int param, float value)
{
    // Values that are not numbers are refused; the old setting stays.
    if (!std::isfinite(value))
        return lastResult();
    switch (param) {
    case 0:
        m_decayMs = std::clamp(double(value), 0.0, 10000.0);
        m_decayFrames = framesOf(m_decayMs);
        break;
    case 1:
        m_rampMs = std::clamp(double(value), 0.0, 10000.0);
        m_rampFrames = framesOf(m_rampMs);
        break;
    case 2:
        // The fraction is dropped before clamping: 2.9 selects row 2, "1/4", and 9 selects row 5,
        // "1/32".
        m_rateIndex = clampedRateIndex(std::trunc(value));
        break;
    default:
        break;
    }
    return lastResult();
}

ZPFilterParamInfo MFilterGater::GetParamInfo(int param, int knobPosition)
{
    ZPFilterParamInfo info = ZPFilterBase::GetParamInfo(param, knobPosition);
    // Shows the slice label instead of the row number, so a value of 3 reads "1/8".
    if (param == 2)
        info.valueText = QString::fromLatin1(kGateTable[clampedRateIndex(info.value)].label);
    return info;
}

int MFilterGater::SetBypass(bool bypass)
{
    // Written without soundEdit because Process tests the flag before it enters the sound state.
    // Relaxed order is enough, as no other data is published through it.
    m_bypass.store(bypass, std::memory_order_relaxed);
    return lastResult();
}

bool MFilterGater::GetBypass()
{
    settleSound();
    return m_bypass;
}

int MFilterGater::Reset()
{
    soundEdit([this] { resetState(); });
    return lastResult();
}

bool MFilterGater::SetSampleRate(int rate)
{
    soundEdit([this, rate] {
        if (rate != m_rate) {
            m_rate = rate;
            m_sampleRate = float(rate);
        }
    });
    return true;
}

} // namespace dj::audio
