#pragma once

#include <QByteArray>
#include <QString>

namespace quvara::test {

// Every test runs with HOME, the XDG folders and XDG_RUNTIME_DIR inside a temporary
// folder of its own, so Documents/Quvara, config.xml and the library are private to it.
// The folder is created before the test's fixture and removed after it.
QString testHome();

// Writes bytes to a file of that name in the test's home (a failure fails the test) and
// answers its path.
QString writeHomeFile(const QString& name, const QByteArray& bytes);

// Installed once by the shared test main.
void installTestHomeListener();

}  // namespace quvara::test
