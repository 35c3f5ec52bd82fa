/*
 * Deletes a folder tree depth first, since rmdir takes only an empty folder, and stops at the
 * first entry that cannot be removed.
 */
#include "tools/samplepack/RemoveDir.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace dj {

bool removeDir(const QString& path)
{
    const QFileInfo root(path);
    // Tested before exists(), which follows the link and would report a dangling one as absent.
    if (root.isSymLink())
        return QFile::remove(root.absoluteFilePath());
    if (!root.exists())
        return true;
    const QFileInfoList entries = QDir(path).entryInfoList(
        QDir::NoDotAndDotDot | QDir::System | QDir::Hidden | QDir::AllDirs | QDir::Files, QDir::DirsFirst);
    for (const QFileInfo& entry : entries) {
        const bool removed = entry.isDir() && !entry.isSymLink() ? removeDir(entry.absoluteFilePath())
                                                                  : QFile::remove(entry.absoluteFilePath());
        if (!removed)
            return false;
    }
    return QDir().rmdir(root.absoluteFilePath());
}

} // namespace dj
