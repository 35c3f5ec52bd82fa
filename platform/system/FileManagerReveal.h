#pragma once

// Shows a file selected in the desktop's file manager: the freedesktop FileManager1
// ShowItems call over the session bus when a file manager answers it, else the file's
// folder opened with xdg-open. The path always travels as an argument, never through a
// shell.
#include <QString>
#include <QStringList>

namespace quvara::system {

// The program and arguments of the fallback for a file path.
struct LaunchCommand
{
    QString program;
    QStringList arguments;
};
LaunchCommand folderOpenCommand(const QString& filePath);

// True when the request was handed to the file manager or to xdg-open.
bool revealInFileManager(const QString& filePath);

} // namespace quvara::system
