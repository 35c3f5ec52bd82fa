#pragma once

// The program's pending alert, read by every alert text zone when it is built, and the
// time of the last on-screen button press (for latency measurements).
#include "core/AudioRecords.h"

namespace dj {

// The pending alert; empty text when none.
UIDJError getAlert();
void setAlert(const UIDJError& alert);
void clearAlert();

// GetSeconds of the last skin-button press.
extern std::atomic<double> g_test_control_latency;

} // namespace dj
