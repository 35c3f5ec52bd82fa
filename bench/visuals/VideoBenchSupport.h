#pragma once

// What the video child's benchmarks share: a private Xvfb display, started once, and the
// widget application on it (with a private HOME).
#include "BenchSupport.h"
#include "support/XvfbDisplay.h"

#include <QApplication>
#include <memory>

namespace quvara::bench {

// Null when Xvfb did not start.
inline quvara::test::XvfbDisplay* display()
{
    static std::unique_ptr<quvara::test::XvfbDisplay> xvfb = [] {
        auto d = std::make_unique<quvara::test::XvfbDisplay>();
        if (!d->start(60000))
            return std::unique_ptr<quvara::test::XvfbDisplay>();
        return d;
    }();
    return xvfb.get();
}

inline QApplication* xvfbApplication()
{
    static int argc = 1;
    static char name[] = "bench";
    static char* argv[] = {name, nullptr};
    static QApplication* app = [] {
        privateHome();
        qputenv("DISPLAY", display()->display().toLocal8Bit());
        qputenv("QT_QPA_PLATFORM", "xcb");
        return new QApplication(argc, argv);
    }();
    return app;
}

} // namespace quvara::bench
