#pragma once

#include <QString>

namespace quvara::bench {

// The generated 100,000-track library file, made on first use.
QString benchLibraryFile();

} // namespace quvara::bench
