#pragma once

#include <QString>

namespace quvara::crash {

// Installs handlers for the fatal signals (SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT).
// On a crash the handler writes a report - the signal, the faulting address and a
// backtrace - to <folder>/crash-<start time>-<pid>.txt (owner-only), then lets the signal
// end the process as it would have. Nothing is sent anywhere. False when the folder can't
// be made.
bool install(const QString& folder);

// The file the next crash will be written to; empty before install.
QString reportPath();

} // namespace quvara::crash

// Starts the crash reporter: reports go to the user folder's "Logs".
void startBugsplat();
