#pragma once

// A helper process a test starts (a display, a window manager, the program itself) ends with
// the test's process, also when the test crashes or is killed: left behind, it would go on
// loading the machine for the rest of the suite.
#include <QProcess>
#include <csignal>
#include <sys/prctl.h>

namespace quvara::test {

// Before `process` starts. The signal comes when the thread that starts it ends: start
// helpers from the test's main thread.
inline void endWithTheTest(QProcess& process)
{
    process.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
}

} // namespace quvara::test
