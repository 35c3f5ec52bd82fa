#pragma once

// The offscreen application of the skin benchmarks, at device pixel ratio 2, with a
// throw-away home folder.
#include "core/MetaTypes.h"

#include <QApplication>
#include <QTemporaryDir>
#include <memory>

inline QApplication& app()
{
    static QTemporaryDir home;
    static int argc = 1;
    static char name[] = "quvara_view_skin_bench";
    static char* argv[] = {name, nullptr};
    static std::unique_ptr<QApplication> instance = [] {
        qputenv("HOME", home.path().toLocal8Bit());
        qputenv("QT_QPA_PLATFORM", "offscreen");
        qputenv("QT_SCALE_FACTOR", "2");
        auto created = std::make_unique<QApplication>(argc, argv);
        dj::registerCoreMetaTypes();
        return created;
    }();
    return *instance;
}
