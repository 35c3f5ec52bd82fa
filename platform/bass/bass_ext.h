#pragma once

// Extensions beyond the interface the program calls: clock control of the null
// devices (for headless runs and tests) and an output tap.

#include "platform/bass/bass.h"

// Receives every period a null device renders: interleaved float, `frames` frames of the
// device's channel count. Runs on the device's clock thread (or the manual caller).
typedef void(NULLTAPPROC)(DWORD device, const float* buffer, DWORD frames, void* user);

// Told when a device's nominal sample rate changes (an open at another rate, or a set):
// runs on the thread that changed it, which may be an engine or a test thread.
typedef void(RATECHANGEPROC)(DWORD device, DWORD rate, void* user);

// Called first thing on every audio thread the layer starts (device clocks, sound-server
// callbacks, record threads), so the program can give it a role and real-time priority.
typedef void(THREADSTARTPROC)(void* user);

#ifdef __cplusplus
extern "C" {
#endif

BOOL BASS_SetThreadStartHook(THREADSTARTPROC* proc, void* user);

// A bypassed DSP or FX keeps its place in its channel's chain but is not called, from the
// next block on, until it is bypassed FALSE again: an effect that is off costs nothing.
BOOL BASS_FXSetBypass(DWORD handle, BOOL bypass);

// Manual clock: the clock thread stops and only BASS_NullRender advances the device.
BOOL BASS_NullSetManual(DWORD device, BOOL manual);
// Renders exactly `frames` frames of a null device in the calling thread. `out` may be null.
BOOL BASS_NullRender(DWORD device, DWORD frames, float* out);
// Real-time pace of a null device's clock in frames per second (0 = its nominal rate).
BOOL BASS_NullSetClockRate(DWORD device, double framesPerSecond);
BOOL BASS_NullSetTap(DWORD device, NULLTAPPROC* proc, void* user);
// Frames per period of a null device's clock thread.
DWORD BASS_NullGetPeriod(DWORD device);

// How many times an output device has been opened (BASS_Init) since the process started:
// a device that stays open counts once, however many holders share it.
DWORD BASS_GetDeviceOpenCount(DWORD device);

// Blocks rendered as silence since the process started because their stream was reached
// again from inside its own render (a routing loop) on the same thread.
QWORD BASS_GetReentryCount(void);

// Sample rates in Hz that an output (input FALSE) or recording device accepts, ascending,
// from 44100, 48000, 88200, 96000, 176400 and 192000 (under JACK the server's rate only;
// an open device at least its open rate). Writes up to `max` and returns how many.
DWORD BASS_GetDeviceRates(DWORD device, BOOL input, DWORD* rates, DWORD max);
// The nominal sample rate of an output device in Hz: an open device's rate; a closed null
// device keeps the rate it was last opened at or set to (44100 at first), a closed
// sound-server device reports its default. 0 for an unknown device.
DWORD BASS_GetDeviceNominalRate(DWORD device);
// Sets the nominal rate of a null output to one of the rates it accepts, as another
// program would change a card's rate: an open device plays on at its open rate until it is
// opened again. Other devices take their rate from the program's open: FALSE.
BOOL BASS_SetDeviceNominalRate(DWORD device, DWORD rate);
// One process-wide receiver of nominal rate changes (null proc: none).
BOOL BASS_SetRateChangeNotify(RATECHANGEPROC* proc, void* user);
// The sound card a device belongs to (the ALSA card number, a null device's number, 0 for
// JACK's one card); -1 when unknown.
int BASS_GetDeviceCard(DWORD device, BOOL input);

#ifdef __cplusplus
}
#endif
