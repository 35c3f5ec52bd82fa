/*
 * Provides the bit crusher as a thin layer over ZPKitFilter: two tables describe its four
 * parameters in the same order, and makeKit creates the BitCrusher behind them. Both constructors
 * pass the same tables to setUpKit, and the wrap-around switch goes through the ordinary parameter
 * path.
 */
#include "audio/effects/zpeffects/ZPFilterBitCrush.h"

#include "platform/fx/BitCrusher.h"

using quvara::fx::BitCrusher;

namespace dj::audio {
namespace {

const ZPFilterBitCrush_minmax_struct kBitCrushRows[4] = {
    {0, 1.0f, 8.0f, 16.0f, true},
    {1, 1.0f, 5.0f, 10.0f, true},
    {2, -96.0f, 48.0f, 0.0f, false},
    {3, 0.0f, 1.0f, 1.0f, true},
};

const ZPFilterParamDescription kBitCrushDescriptions[4] = {
    {0, Param_Bits, "kBitCrushOutputBits",
        QT_TRANSLATE_NOOP("EffectsString", "is the (integer) number of output bits (1...16)")},
    {1, Param_Number, "kBitCrushDownsampleFactor",
        QT_TRANSLATE_NOOP("EffectsString", "is the (integer) factor for downsampling (0...10)")},
    {2, Param_dB, "kBitCrushClippingThreshold",
        QT_TRANSLATE_NOOP("EffectsString", "this is the maximum allowed sample value (in dB) (-96...0)")},
    {3, Param_OnOff, "kBitCrushWrapAround",
        QT_TRANSLATE_NOOP("EffectsString", "Enable overflow of values above clipping threshold(0...1)")},
};

} // namespace

ZPFilterBitCrush::ZPFilterBitCrush(float sampleRate, int channels)
{
    setUpKit(sampleRate, channels, kBitCrushRows, kBitCrushDescriptions, 4);
}

ZPFilterBitCrush::ZPFilterBitCrush(ZPFilterBitCrush& source)
{
    setUpKit(source.m_sampleRate, int(source.m_channels), kBitCrushRows, kBitCrushDescriptions, 4);
    // Comes last so that the source's ranges, curves and saved settings replace the defaults
    // setUpKit was just given.
    copyFrom(source);
}

quvara::fx::FxProcessor* ZPFilterBitCrush::makeKit(float rate, int& code)
{
    BitCrusher* crusher = nullptr;
    code = BitCrusher::create(crusher, int(m_channels), rate);
    return crusher;
}

void ZPFilterBitCrush::receiveParam4Changed(bool on)
{
    // Parameter 3 is the fourth when counted from 1. A nonzero value counts as on, and a switch
    // that already matches sets nothing.
    if (on != (GetParam(3) != 0.0f))
        SetParam(3, on ? 1.0f : 0.0f);
}

} // namespace dj::audio
