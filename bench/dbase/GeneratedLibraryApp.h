#pragma once

// What the list and tool benchmarks start from: a widget application (offscreen) in a
// temporary home with no volumes mounted, and a generated library's track records.
#include "BenchLibrarySupport.h"
#include "GeneratedTracks.h"
#include "core/paths.h"

#include <QApplication>
#include <QTemporaryDir>
#include <memory>

namespace quvara::bench {

struct GeneratedLibraryApp
{
    QTemporaryDir dir;
    int argc = 1;
    char name[8] = "bench";
    char* argv[2] = {name, nullptr};
    std::unique_ptr<QApplication> app;
    QList<dj::dbase::TrackPtr> tracks;

    GeneratedLibraryApp(int count, int artists)
    {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        qputenv("HOME", dir.path().toUtf8());
        // Benchmarks of one executable may each start from here; the first makes the application.
        if (!QCoreApplication::instance())
            app = std::make_unique<QApplication>(argc, argv);
        dj::setUserDirectoryOverride(dir.path() + "/user");
        quvara::platform::VolumeProvider::setInstance(std::make_shared<NoVolumes>());
        tracks = generatedTracks(count, artists);
    }
    // The library singleton's SQL connections are torn down by Qt's own exit routines, which
    // must not run under a destroyed application object; the process ends here anyway.
    ~GeneratedLibraryApp() { (void)app.release(); }
};

} // namespace quvara::bench
