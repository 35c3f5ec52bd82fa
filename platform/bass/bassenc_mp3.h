#pragma once

// MP3 encoder attached to a channel.

#include "platform/bass/bassenc.h"

#ifdef __cplusplus
extern "C" {
#endif

HENCODE BASS_Encode_MP3_Start(DWORD handle, const char* options, DWORD flags, ENCODEPROCEX* proc, void* user);

#ifdef __cplusplus
}
#endif
