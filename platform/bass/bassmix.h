#pragma once

// Mixers and splitters on top of bass.h.

#include "platform/bass/bass.h"

// Mixer creation flags.
#define BASS_MIXER_NONSTOP 0x20000

// Source flags (AddChannel and ChannelFlags).
#define BASS_MIXER_CHAN_BUFFER 0x10  // accepted and ignored
#define BASS_MIXER_CHAN_MATRIX 0x10000
#define BASS_MIXER_CHAN_PAUSE 0x20000
#define BASS_MIXER_CHAN_DOWNMIX 0x400000
#define BASS_MIXER_CHAN_NORAMPIN 0x800000

#ifdef __cplusplus
extern "C" {
#endif

HSTREAM BASS_Mixer_StreamCreate(DWORD freq, DWORD chans, DWORD flags);
BOOL BASS_Mixer_StreamAddChannel(HSTREAM handle, DWORD channel, DWORD flags);
BOOL BASS_Mixer_ChannelRemove(DWORD handle);
DWORD BASS_Mixer_ChannelFlags(DWORD handle, DWORD flags, DWORD mask);
BOOL BASS_Mixer_ChannelSetMatrix(DWORD handle, const void* matrix);
HSTREAM BASS_Mixer_ChannelGetMixer(DWORD handle);
DWORD BASS_Mixer_StreamGetChannels(DWORD handle, DWORD* channels, DWORD count);

HSTREAM BASS_Split_StreamCreate(DWORD channel, DWORD flags, const int* chanmap);
DWORD BASS_Split_StreamGetSource(DWORD handle);
DWORD BASS_Split_StreamGetAvailable(DWORD handle);
BOOL BASS_Split_StreamReset(DWORD handle);

#ifdef __cplusplus
}
#endif
