/*
 * Unpacks a sample-pack archive on a worker thread and installs it in the destination folder. Once
 * the thread starts, run calls unpack and sends its result with UploadFinished; progress goes out
 * as statusChanged. The files are extracted into a temporary folder beside the destination and
 * moved in only after default.djs is found, so a failed extraction leaves an installed pack as it
 * was. A failing step puts its reason in m_error.
 */
#include "tools/samplepack/UnpackThread.h"

#include "core/sched.h"
#include "tools/samplepack/LibarchiveUtil.h"
#include "tools/samplepack/RemoveDir.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cstdio>

namespace dj {

UnpackThread::UnpackThread(const QString& archivePath, const QString& destinationFolder)
    : m_archivePath(archivePath)
    , m_destination(destinationFolder)
{
    if (!m_destination.endsWith(QLatin1Char('/')))
        m_destination += QLatin1Char('/');
}

UnpackThread::~UnpackThread()
{
    // run works on this object's members, so destruction blocks until it has finished.
    wait();
}

// A static function can serve as a plain callback; the context is the thread that unpack passes
// along with it.
void UnpackThread::progress_func(float percent, void* context)
{
    if (auto* thread = static_cast<UnpackThread*>(context))
        emit thread->statusChanged(percent);
}

void UnpackThread::onStatusChanged(float percent)
{
    emit statusChanged(percent);
}

void UnpackThread::run()
{
    quvara::sched::setThreadRole(quvara::sched::ROLE_UTILITY);
    emit UploadFinished(unpack());
}

bool UnpackThread::unpack()
{
    // cleanPath drops the trailing slash the constructor ensures, without which dirName would be
    // empty: "/packs/Kit/" gives the name "Kit" and the parent "/packs".
    const QDir destination(QDir::cleanPath(m_destination));
    const QString packName = destination.dirName();
    const QString parent = QFileInfo(destination.absolutePath()).absolutePath();
    if (packName.isEmpty() || packName == QLatin1String(".") || packName == QLatin1String("..")) {
        m_error = tr("The archive has no name to unpack it under.");
        return false;
    }
    if (!QDir().mkpath(parent)) {
        m_error = tr("Cannot create %1").arg(QDir::toNativeSeparators(parent));
        return false;
    }
    // On the destination's file system, so the result moves into place by renaming.
    QTemporaryDir fresh(parent + QStringLiteral("/.unpack-XXXXXX"));
    if (!fresh.isValid()) {
        m_error = tr("Cannot write into %1").arg(QDir::toNativeSeparators(parent));
        return false;
    }
    // On success the folder itself may become the pack, so removal is left to discard and the last
    // step.
    fresh.setAutoRemove(false);
    const QString freshFolder = fresh.path() + QLatin1Char('/');
    auto discard = [&](const QString& reason) {
        m_error = reason;
        removeDir(fresh.path());
        return false;
    };

    LibarchiveUtil archive(&UnpackThread::progress_func, this);
    // Named arrays keep the bytes alive while extractUtf8 uses their pointers.
    QByteArray archivePath = m_archivePath.toUtf8();
    QByteArray prefix = freshFolder.toUtf8();
    if (!archive.extractUtf8(archivePath.data(), prefix.data(), QFileInfo(m_archivePath).size()))
        return discard(archive.lastError());
    if (!QFileInfo(freshFolder + QStringLiteral("default.djs")).isFile())
        return discard(tr("The archive holds no sample pack (no default.djs)."));

    const QString target = destination.absolutePath();
    if (!QFileInfo::exists(target)) {
        if (std::rename(QFile::encodeName(fresh.path()).constData(), QFile::encodeName(target).constData()) != 0)
            return discard(tr("Cannot create %1").arg(QDir::toNativeSeparators(target)));
        // QTemporaryDir creates its folder for the owner alone; this lets others read and enter
        // the pack.
        QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup
                | QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther);
        return true;
    }
    // Over an installed pack: each extracted file replaces its namesake; the pack's other
    // files stay.
    QDirIterator files(fresh.path(), QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString source = files.next();
        const QString relative = QDir(fresh.path()).relativeFilePath(source);
        const QString into = target + QLatin1Char('/') + relative;
        // rename creates no folders, so the subfolder of a file such as "loops/a.wav" has to exist
        // first.
        if (!QDir().mkpath(QFileInfo(into).absolutePath())
            || std::rename(QFile::encodeName(source).constData(), QFile::encodeName(into).constData()) != 0)
            return discard(tr("Cannot replace %1").arg(QDir::toNativeSeparators(into)));
    }
    removeDir(fresh.path());
    return true;
}

} // namespace dj
