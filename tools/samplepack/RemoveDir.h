#pragma once

#include <QString>

namespace dj {

// Removes a folder and everything in it. A symbolic link is removed as a link and never
// followed, so nothing outside the folder is touched. True when the folder is gone.
bool removeDir(const QString& path);

} // namespace dj
