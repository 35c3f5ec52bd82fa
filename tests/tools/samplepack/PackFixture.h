#pragma once

// Small sample packs on disk and the readers the pack tests compare with.
#include "core/AudioRecords.h"

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QThread>

namespace packtest {

// A pack of `samples` one-second WAV files (distinct tones) in `folder`, on one page.
dj::AUDIOPackInfo makePack(const QString& folder, int samples = 4, const QString& title = QStringLiteral("Drums"));

struct Entry
{
    QString name;
    int perm = 0;
    bool regular = false;
    QByteArray data;
};
// Every entry of an archive, in order; empty when it does not read. `complete` tells whether
// the read reached the archive's end with every entry's data whole.
QList<Entry> readArchive(const QString& path, bool* complete = nullptr);

// Every file below a folder (relative path -> contents), to compare folders byte for byte.
QMap<QString, QByteArray> snapshot(const QString& folder);
QByteArray readAll(const QString& path);
bool writeFile(const QString& path, const QByteArray& data);

// Runs the thread to its end (bounded generously) and returns what UploadFinished said.
template <typename Thread>
bool runToEnd(Thread& thread, QList<float>* progress = nullptr)
{
    bool result = false;
    bool finished = false;
    QObject::connect(&thread, &Thread::UploadFinished, &thread, [&](bool ok) {
        result = ok;
        finished = true;
    }, Qt::DirectConnection);
    if (progress)
        QObject::connect(&thread, &Thread::statusChanged, &thread, [progress](float p) { progress->append(p); },
            Qt::DirectConnection);
    thread.start();
    thread.wait(QDeadlineTimer(60000));
    return finished && result;
}

} // namespace packtest
