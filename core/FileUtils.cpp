#include "core/FileUtils.h"

#include "core/paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QMessageBox>
#include <QMutex>
#include <QSaveFile>
#include <QStandardPaths>

namespace {

Q_LOGGING_CATEGORY(lcFiles, "quvara.core.files")

QMutex g_confirmLock;
FileUtils::ConfirmHandler g_confirm;

QString firstLocation(QStandardPaths::StandardLocation location)
{
    const QStringList all = QStandardPaths::standardLocations(location);
    return all.isEmpty() ? QDir::homePath() : QDir::cleanPath(all.first());
}

} // namespace

QString FileUtils::getResourceRoot()
{
    const QString fromEnvironment = qEnvironmentVariable("QUVARA_RESOURCE_ROOT");
    if (!fromEnvironment.isEmpty())
        return QDir(fromEnvironment).absolutePath();
    const QString installed = QDir::cleanPath(getAppDir() + "/../share/quvara");
    if (QFileInfo(installed).isDir())
        return installed;
    return QDir::cleanPath(getAppDir() + "/../Resources");
}

QString FileUtils::getAppDir()
{
    return QCoreApplication::applicationDirPath();
}

QString FileUtils::getMusicDir()
{
    return firstLocation(QStandardPaths::MusicLocation);
}

QString FileUtils::getMyDocumentsDir()
{
    return firstLocation(QStandardPaths::DocumentsLocation);
}

QStringList FileUtils::getFiles(const QString& folder, bool recursive)
{
    QStringList files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot,
        recursive ? QDirIterator::Subdirectories : QDirIterator::NoIteratorFlags);
    while (it.hasNext())
        files << it.next();
    return files;
}

bool FileUtils::fileExists(const QString& path)
{
    const QFileInfo info(path);
    return info.exists() && info.isFile();
}

bool FileUtils::deleteFile(const QString& path, bool confirmFirst)
{
    if (!confirmFirst)
        return QFile::remove(path);
    return deleteFiles({path});
}

bool FileUtils::deleteFiles(const QStringList& paths, bool)
{
    if (paths.isEmpty() || !confirm(int(paths.size())))
        return false;
    // The home Trash lives in the data folder, which a fresh account may not have yet.
    QDir().mkpath(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation));
    int moved = 0;
    for (const QString& path : paths) {
        if (QFile::moveToTrash(path))
            ++moved;
        else
            qCWarning(lcFiles) << "could not move to the Trash:" << path;
    }
    return moved > 0;
}

void FileUtils::setConfirmHandler(ConfirmHandler handler)
{
    QMutexLocker lock(&g_confirmLock);
    g_confirm = std::move(handler);
}

bool FileUtils::confirm(int count)
{
    const QString title = QCoreApplication::translate("FileUtils", "Are you sure?");
    const QString text = QCoreApplication::translate("FileUtils", "\nDeleting %1 files:\n").arg(count);
    ConfirmHandler handler;
    {
        QMutexLocker lock(&g_confirmLock);
        handler = g_confirm;
    }
    if (handler)
        return handler(title, text);
    return QMessageBox::critical(nullptr, title, text, QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
}

bool FileUtils::sameFile(const QString& a, const QString& b)
{
    if (QDir::cleanPath(QFileInfo(a).absoluteFilePath()) == QDir::cleanPath(QFileInfo(b).absoluteFilePath()))
        return true;
    const QString ca = QFileInfo(a).canonicalFilePath();
    return !ca.isEmpty() && ca == QFileInfo(b).canonicalFilePath();
}

namespace {

// One file, never over a different existing one.
bool transferFile(const QString& source, const QString& target, bool sameFile, const char* verb,
    bool (*transfer)(const QString&, const QString&))
{
    if (sameFile)
        return true;
    if (QFileInfo::exists(target)) {
        qCWarning(lcFiles) << "not" << verb << "- the target exists:" << target;
        return false;
    }
    return transfer(source, target);
}

} // namespace

bool FileUtils::moveFile(const QString& source, const QString& target)
{
    return transferFile(source, target, sameFile(source, target), "moved",
        [](const QString& a, const QString& b) { return QFile::rename(a, b); });
}

bool FileUtils::copyFile(const QString& source, const QString& target)
{
    return transferFile(source, target, sameFile(source, target), "copied",
        [](const QString& a, const QString& b) { return QFile::copy(a, b); });
}

bool FileUtils::transferFiles(
    const QStringList& sources, const QString& folder, bool (*transfer)(const QString&, const QString&))
{
    QString base = dj::toUniversalSeparators(folder);
    if (!base.endsWith('/'))
        base += '/';
    bool all = true;
    for (const QString& source : sources)
        all = transfer(source, base + QFileInfo(source).fileName()) && all;
    return all;
}

bool FileUtils::moveFiles(const QStringList& sources, const QString& folder)
{
    return transferFiles(sources, folder, &FileUtils::moveFile);
}

bool FileUtils::copyFiles(const QStringList& sources, const QString& folder)
{
    return transferFiles(sources, folder, &FileUtils::copyFile);
}

bool FileUtils::writeFileAtomically(const QString& path, const QByteArray& data, QFileDevice::Permissions permissions)
{
    QSaveFile file(path);
    // Unbuffered, so a short write (a full disk) shows in write() rather than being lost in
    // the flush that commit() does.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        qCWarning(lcFiles) << "cannot write" << path << file.errorString();
        return false;
    }
    file.setPermissions(permissions);
    if (file.write(data) != data.size()) {
        qCWarning(lcFiles) << "cannot write" << path << file.errorString();
        file.cancelWriting();
        return false;
    }
    if (!file.commit()) {
        qCWarning(lcFiles) << "cannot replace" << path << file.errorString();
        return false;
    }
    return true;
}
