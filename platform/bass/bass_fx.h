#pragma once

// Built-in effects for BASS_ChannelSetFX.

#include "platform/bass/bass.h"

#define BASS_FX_BFX_PEAKEQ 0x10004
#define BASS_FX_BFX_BQF 0x10013

// Biquad filter kinds.
#define BASS_BFX_BQF_LOWPASS 0
#define BASS_BFX_BQF_HIGHPASS 1
#define BASS_BFX_BQF_BANDPASS 2
#define BASS_BFX_BQF_BANDPASS_Q 3
#define BASS_BFX_BQF_NOTCH 4
#define BASS_BFX_BQF_ALLPASS 5
#define BASS_BFX_BQF_PEAKINGEQ 6
#define BASS_BFX_BQF_LOWSHELF 7
#define BASS_BFX_BQF_HIGHSHELF 8

#define BASS_BFX_CHANALL -1

typedef struct
{
    int lBand;          // band index within one effect
    float fBandwidth;   // octaves; 0 = use fQ
    float fQ;
    float fCenter;      // Hz
    float fGain;        // dB
    int lChannel;       // -1 = all channels, else a bit mask of channels
} BASS_BFX_PEAKEQ;

typedef struct
{
    int lFilter;        // BASS_BFX_BQF_*
    float fCenter;      // Hz
    float fGain;        // dB (peaking and shelves)
    float fBandwidth;   // octaves; 0 = use fQ
    float fQ;
    float fS;           // shelf slope
    int lChannel;       // -1 = all channels, else a bit mask of channels
} BASS_BFX_BQF;
