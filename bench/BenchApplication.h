#pragma once

// The Qt application object a benchmark needs for events, timers and queued signals; made
// once, on first use, and kept for the process.
#include <QCoreApplication>

namespace quvara::bench {

inline void ensureApplication()
{
    static int argc = 1;
    static char name[] = "bench";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance())
        new QCoreApplication(argc, argv);
}

} // namespace quvara::bench
