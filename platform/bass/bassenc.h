#pragma once

// Encoders attached to channels: WAV/RF64 writers.

#include "platform/bass/bass.h"

typedef DWORD HENCODE;

// Receives encoded data in order; `offset` equals the bytes delivered before.
typedef void(ENCODEPROCEX)(HENCODE handle, DWORD channel, const void* buffer, DWORD length, QWORD offset, void* user);

#define BASS_ENCODE_PCM 0x40
#define BASS_ENCODE_RF64 0x80
#define BASS_ENCODE_QUEUE 0x200
#define BASS_ENCODE_AUTOFREE 0x40000

#define BASS_ENCODE_COUNT_IN 0
#define BASS_ENCODE_COUNT_OUT 1
#define BASS_ENCODE_COUNT_QUEUE 2

#ifdef __cplusplus
extern "C" {
#endif

// `proc` must be null: only the PCM file writers are offered.
HENCODE BASS_Encode_Start(DWORD handle, const char* file, DWORD flags, void* proc, void* user);
BOOL BASS_Encode_Stop(DWORD handle);
BOOL BASS_Encode_StopEx(DWORD handle, BOOL queue);
QWORD BASS_Encode_GetCount(DWORD handle, DWORD count);
DWORD BASS_Encode_IsActive(DWORD handle);

#ifdef __cplusplus
}
#endif
