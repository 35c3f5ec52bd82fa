#pragma once

#include <QString>

namespace quvara::test {

// Every test runs with HOME, the XDG folders and XDG_RUNTIME_DIR inside a temporary
// folder of its own, so Documents/Quvara, config.xml and the library are private to it.
// The folder is created before the test's fixture and removed after it.
QString testHome();

// Installed once by the shared test main.
void installTestHomeListener();

}  // namespace quvara::test
