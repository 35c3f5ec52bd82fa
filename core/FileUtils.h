#pragma once

#include <QFileDevice>
#include <QString>
#include <QStringList>
#include <functional>

// File and folder helpers shared by every subsystem. Nothing here overwrites a different
// file that is already at a target, and user files are deleted only into the Trash.
class FileUtils
{
public:
    // Folder holding fonts, demo content and factory files: $QUVARA_RESOURCE_ROOT when
    // set, else <app>/../share/quvara when it exists, else <app>/../Resources.
    static QString getResourceRoot();
    static QString getAppDir();
    static QString getMusicDir();
    static QString getMyDocumentsDir();

    // Paths of the files in a folder (and its sub-folders when recursive; symbolic links
    // to folders are not followed).
    static QStringList getFiles(const QString& folder, bool recursive);
    static bool fileExists(const QString& path);

    // Without confirmation: removes one of the program's own files at once. With it: asks
    // and moves the file to the Trash.
    static bool deleteFile(const QString& path, bool confirm);
    // Asks once, then moves every path to the Trash; true when at least one moved. Never
    // deletes permanently: without a Trash the move fails.
    static bool deleteFiles(const QStringList& paths, bool unused = false);

    // A target that exists and is not the source makes the operation fail; the target is
    // left untouched. Source and target the same: success at once.
    static bool moveFile(const QString& source, const QString& target);
    static bool moveFiles(const QStringList& sources, const QString& folder);
    static bool copyFile(const QString& source, const QString& target);
    static bool copyFiles(const QStringList& sources, const QString& folder);

    // Replaces the file in one step (temporary file, flush, rename): a crash mid-write
    // leaves the former file. The file gets the given permissions (owner only by default).
    static bool writeFileAtomically(const QString& path, const QByteArray& data,
        QFileDevice::Permissions permissions = QFileDevice::ReadOwner | QFileDevice::WriteOwner);

    // The question asked before deleting; a message box unless replaced (tests, scripts).
    using ConfirmHandler = std::function<bool(const QString& title, const QString& text)>;
    static void setConfirmHandler(ConfirmHandler handler);

private:
    static bool confirm(int count);
    static bool sameFile(const QString& a, const QString& b);
    static bool transferFiles(
        const QStringList& sources, const QString& folder, bool (*transfer)(const QString&, const QString&));
};
