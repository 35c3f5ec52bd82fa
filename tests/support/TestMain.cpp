// The one main of every test executable: a QApplication on the offscreen platform (so
// widgets and QSignalSpy work headless) and a private HOME for each test.
#include "support/TestHome.h"

#include <gmock/gmock.h>

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>

#include <cstdlib>

int main(int argc, char** argv)
{
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    ::setenv("QT_LOGGING_RULES", "*.debug=false", 0);
    // Start-up paths run in-process and as child programs: no modal first-run wizard
    // unless a test asks for it.
    ::setenv("QUVARA_SKIP_START_SCREEN", "1", 0);
    // The suite runs many programs side by side: analysis and other background workers at
    // their usual nice 10 would wait minutes behind the other tests' threads.
    ::setenv("QUVARA_BACKGROUND_NICE", "0", 0);
    ::testing::InitGoogleMock(&argc, argv);
    // Until the first test sets its own, the process gets a private runtime folder.
    QTemporaryDir runtime;
    QFile::setPermissions(runtime.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    ::setenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()).constData(), 1);
    QApplication app(argc, argv);
    quvara::test::installTestHomeListener();
    return RUN_ALL_TESTS();
}
