#pragma once

// Another X client holding files: a press on its window starts a drag of them, as a file
// manager does, so the program receives a real drop from outside. The window is the
// journeys' own helper (JourneyHelper.DISABLED_DragSource), run as a process of its own.
#include "JourneyProgram.h"

#include <QByteArray>
#include <QProcess>
#include <QRect>
#include <QStringList>
#include <QUrl>
#include <functional>

namespace quvara::test {

class DragSource
{
public:
    DragSource(JourneyProgram& program, const QStringList& files, QRect where);
    DragSource(JourneyProgram& program, const QString& file, QRect where)
        : DragSource(program, QStringList {file}, where)
    {
    }
    // Files given as URLs, for names a QString cannot carry (bytes that are not UTF-8, a line
    // break): the source drags them as given.
    DragSource(JourneyProgram& program, const QList<QUrl>& urls, QRect where);
    ~DragSource();
    bool waitReady();
    QString output();
    // Drags the files from `from` (on the source's window) to `to` and drops them there; true
    // once the source reports that the drop was taken. On a busy machine the source may see
    // the press late, so the pointer only moves after the drag has begun, and an attempt the
    // target did not take is made again.
    bool dropOn(QPoint from, QPoint to);

private:
    // Starts the source's process with the files in the environment variable `key`.
    void launch(const QString& key, const QString& value, QRect where);
    bool waitForOutput(const std::function<bool()>& seen);

    JourneyProgram& m_program;
    QProcess m_process;
    QByteArray m_output;
};

} // namespace quvara::test
