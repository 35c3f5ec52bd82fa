/*
 * Runs a delay whose time can follow the beat, hiding each change of the synced time behind a
 * short fade. With tempo sync on, processLocked cuts a block into pieces and processPiece compares
 * the wanted time with the one in force. When they differ, the output fades to the dry input, the
 * new time is set while only dry sound is heard, and the wet signal fades back in.
 * m_transitionPosition carries the fade across blocks, from 0 (fully wet) to m_transitionLength
 * (fully dry).
 */
#include "audio/effects/zpeffects/ZPFilterDelay.h"

#include "core/settings_manager.h"
#include "platform/fx/Delay.h"

#include <cmath>

using quvara::fx::Delay;

namespace dj::audio {

// Upper bound in seconds for the synced time, one value shared by all instances. It is atomic
// because a constructor may store it while the audio thread reads it in lockedValue.
std::atomic<float> g_actual_max_delay {8.0f};

namespace {

std::atomic<int> g_transitionDurationMs {150};

constexpr float kDelayMaxSeconds = 8.0f;
constexpr int kMaxMixedChannels = 2;
// Sizes the pointer arrays on the stack in processLocked and processPiece; a filter with more
// channels goes straight to the kit, without the fades.
constexpr int kMaxPieceChannels = 16;

const ZPFilterDelay_minmax_struct kDelayRows[9] = {
    {0, 0.0f, 0.0f, 0.0f, false},
    {1, 0.1f, 0.7f, 10.0f, false},
    {2, 0.0f, 4.0f, 8.0f, false},
    {3, 0.0f, 0.49995f, 0.9999f, false},
    {4, 0.0f, 0.5f, 1.0f, false},
    {5, 0.0f, 0.5f, 1.0f, false},
    {6, 0.0f, 0.49995f, 0.9999f, false},
    {7, 0.0f, 0.5f, 1.0f, false},
    {8, 0.0f, 0.5f, 1.0f, false},
};

const ZPFilterParamDescription kDelayDescriptions[9] = {
    {0, Param_Number, "kDelParamLfoDepthRel",
        QT_TRANSLATE_NOOP("EffectsString", "modulation range in relation to current delay")},
    {1, Param_Hz, "kDelParamLfoFreqInHz", QT_TRANSLATE_NOOP("EffectsString", "modulation frequency(0.1...10)")},
    {2, Param_Beats, "kDelParamDelayInS", QT_TRANSLATE_NOOP("EffectsString", "delay ")},
    {3, Param_Percent, "kDelParamFeedbackRel", QT_TRANSLATE_NOOP("EffectsString", "amount of feedback (0...0.9999)")},
    {4, Param_Percent, "kDelParamBlendRel",
        QT_TRANSLATE_NOOP("EffectsString", "amount of dry (i.e. input + feedback) path (0...1)")},
    {5, Param_Percent, "kDelParamFeedForwardRel", QT_TRANSLATE_NOOP("EffectsString", "amount of wet path (0...1)")},
    {6, Param_Percent, "kDelParamLpInFeedbackRel",
        QT_TRANSLATE_NOOP("EffectsString", "low pass amount in feedback path (0...0.9999)")},
    {7, Param_Percent, "kDelParamStereoFadeRel",
        QT_TRANSLATE_NOOP("EffectsString", "amount of cross feedback between channels (0...1)")},
    {8, Param_Percent, "kDelParamWetnessRel", QT_TRANSLATE_NOOP("EffectsString", "amount of wetness (0...1)")},
};

// The longest time a line for 8 s holds: (8 x rate) - 1 raised to the next 2^k - 1 frames.
float actualMaxDelay(float rate)
{
    // The shifts by 1, 2, 4, 8 and 16 copy the top set bit into all lower ones. At 48000 Hz,
    // 383999 becomes 524287 frames, about 10.92 s.
    auto n = uint32_t(int64_t(8.0 * double(rate)) - 1);
    for (uint32_t bit = 1; bit < 32; bit <<= 1)
        n |= n >> bit;
    return float(double(n) / double(rate));
}

int transitionFrames(float rate)
{
    // 150 ms at 48000 Hz gives 7200 frames; fractions are cut off.
    return int(double(g_transitionDurationMs.load(std::memory_order_relaxed)) * rate / 1000.0);
}

} // namespace

int ZPFilterDelay::transitionDurationMs()
{
    return g_transitionDurationMs.load(std::memory_order_relaxed);
}

ZPFilterDelay::ZPFilterDelay(float sampleRate, int channels)
{
    bool ok = false;
    const int ms = settings_manager::instance()
                       ->get_property(SETTINGS_EFFECTS, QStringLiteral("delay-transition-duration-in-ms"))
                       .toInt(&ok, 10);
    // A setting that is not a number, or is negative, leaves the previous duration in force. Zero
    // is allowed and makes the time change at once, with no fade.
    if (ok && ms >= 0)
        g_transitionDurationMs.store(ms, std::memory_order_relaxed);
    setUpKit(sampleRate, channels, kDelayRows, kDelayDescriptions, 9);
    if (sampleRate > 0.0f)
        g_actual_max_delay.store(actualMaxDelay(sampleRate), std::memory_order_relaxed);
    setTempoRow(2, kDelayNoteLengths, 7, true);
    setClearsTail(true);
    m_transitionLength = transitionFrames(sampleRate);
    // Room for 100 ms, 4800 frames at 48000 Hz. The minimum of 1 keeps the piece loop in
    // processLocked moving forward.
    m_dryCapacity = std::max(1, int(sampleRate / 1000.0f * 100.0f));
    for (auto& d : m_dry)
        d.assign(size_t(m_dryCapacity), 0.0f);
}

ZPFilterDelay::ZPFilterDelay(ZPFilterDelay& source)
{
    setUpKit(source.m_sampleRate, int(source.m_channels), kDelayRows, kDelayDescriptions, 9);
    setTempoRow(2, kDelayNoteLengths, 7, true);
    setClearsTail(true);
    // Uses the shared duration as it stands; a copy does not read the setting again.
    m_transitionLength = transitionFrames(m_sampleRate);
    m_dryCapacity = std::max(1, int(m_sampleRate / 1000.0f * 100.0f));
    for (auto& d : m_dry)
        d.assign(size_t(m_dryCapacity), 0.0f);
    copyFrom(source);
}

quvara::fx::FxProcessor* ZPFilterDelay::makeKit(float rate, int& code)
{
    Delay* delay = nullptr;
    code = Delay::create(delay, int(m_channels), rate, kDelayMaxSeconds, 0.0f);
    // Set here so that each kit made gets the sine shape, not just the first; a null delay is
    // passed back with its code.
    if (delay)
        delay->setLfoType(quvara::fx::LfoFxProcessor::kSine);
    return delay;
}

float ZPFilterDelay::lockedValue(int note) const
{
    return std::clamp(float(noteSeconds(note)), 0.0f, g_actual_max_delay.load(std::memory_order_relaxed));
}

bool ZPFilterDelay::SetSampleRate(int rate)
{
    const bool ok = ZPKitFilter::SetSampleRate(rate);
    // Runs after the base call and reads m_sampleRate when executed, so the length matches the
    // rate then in force.
    soundEdit([this] {
        m_transitionLength = transitionFrames(m_sampleRate);
        // Keeps the position within the new length; beyond it, g would exceed 1 and the equality
        // test that triggers the time change would miss.
        m_transitionPosition = std::min(m_transitionPosition, m_transitionLength);
    });
    return ok;
}

// Blends so that g = 1 gives pure dry and g = 0 pure wet. In between, the product is subtracted:
// dry and wet both 0.5 at g = 0.5 give 0.25 + 0.25 - 0.0625 = 0.4375.
float ZPFilterDelay::transitionMix(float dry, float wet, float g)
{
    const float a = dry * g;
    const double oneMinus = 1.0 - double(g);
    const auto b = float(double(wet) * oneMinus);
    return a + b - a * b;
}

void ZPFilterDelay::mixFrames(float** out, int from, int count, int position, int step)
{
    // Channels past the second are left as the kit wrote them.
    const int channels = std::min(int(m_channels), kMaxMixedChannels);
    const auto length = float(m_transitionLength);
    for (int i = 0; i < count; ++i) {
        // Fading out: g rises from (P + 1) / L; fading in: it falls from (P - 1) / L.
        const float g = float(step > 0 ? position + i + 1 : position - 1 - i) / length;
        for (int c = 0; c < channels; ++c)
            out[c][from + i] = transitionMix(m_dry[c][size_t(from + i)], out[c][from + i], g);
    }
}

// audio thread
int ZPFilterDelay::processLocked(float** in, float** out, int frames)
{
    const int channels = int(m_channels);
    if (!useBpm() || channels > kMaxPieceChannels)
        return m_kit->process(in, out, frames);
    // Blocks longer than the dry copies go through in pieces: same result, no allocation.
    float* pieceIn[kMaxPieceChannels];
    float* pieceOut[kMaxPieceChannels];
    int code = 0;
    for (int done = 0; done < frames && code == 0;) {
        // With a capacity of 4800, a block of 10000 frames goes through as 4800, 4800 and 400. A
        // nonzero code ends the loop early.
        const int n = std::min(frames - done, m_dryCapacity);
        for (int c = 0; c < channels; ++c) {
            pieceIn[c] = in[c] + done;
            pieceOut[c] = out[c] + done;
        }
        code = processPiece(pieceIn, pieceOut, n);
        done += n;
    }
    return code;
}

int ZPFilterDelay::processPiece(float** in, float** out, int frames)
{
    // Taken before the kit runs, so the dry signal survives even when in and out are the same
    // buffers.
    for (int c = 0; c < std::min(int(m_channels), kMaxMixedChannels); ++c)
        std::copy(in[c], in[c] + frames, m_dry[c].begin());
    const float target = lockedValue(noteIndex());
    const int length = m_transitionLength;
    int& position = m_transitionPosition;
    int code = 0;
    int done = 0;
    // Fade out. With a length of 7200 and pieces of 512, fourteen pieces reach position 7168; the
    // fifteenth fades its first 32 frames and has 480 left.
    if (target != m_syncedPeriod && position < length) {
        const int n = std::min(length - position, frames);
        code = m_kit->process(in, out, n);
        mixFrames(out, 0, n, position, +1);
        position += n;
        done = n;
    }
    // The time changes only at full dry, where the jump is masked. If setParam fails,
    // m_syncedPeriod keeps its old value and a later piece tries again.
    if (target != m_syncedPeriod && position == length && m_kit->setParam(2, target) == 0)
        m_syncedPeriod = target;
    if (done < frames) {
        float* restIn[kMaxPieceChannels];
        float* restOut[kMaxPieceChannels];
        for (int c = 0; c < int(m_channels); ++c) {
            restIn[c] = in[c] + done;
            restOut[c] = out[c] + done;
        }
        code = m_kit->process(restIn, restOut, frames - done);
        // Fade in over what is left of the piece, 480 frames in that example, taking the position
        // to 6720. At position 0 nothing is mixed and the kit's output stands.
        const int m = std::min(frames - done, position);
        mixFrames(out, done, m, position, -1);
        position -= m;
    }
    return code;
}

} // namespace dj::audio
