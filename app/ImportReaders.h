#pragma once

namespace dj::main {

// The library's workers and the readers of other programs' libraries (the browser's reader
// factories, the iTunes importer's file chooser). Before the skin is built: the browser tree
// prepares its crate reader while it is constructed.
void installImports();

} // namespace dj::main
