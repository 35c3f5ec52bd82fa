#pragma once

// Reads one track file into its TrackFile on a pool thread, in about 200 chunks, reporting
// progress per chunk and stopping early when the file is cancelled. A large file is read by
// a few threads at once, each a consecutive range of the chunks, straight into the one buffer.
#include "audio/engine/TrackFile.h"

#include <QObject>
#include <QRunnable>
#include <QSharedPointer>
#include <QString>

namespace dj::audio {

class FileLoaderRunnable : public QObject, public QRunnable
{
    Q_OBJECT

public:
    static constexpr int kChunks = 200;

    FileLoaderRunnable(QSharedPointer<TrackFile> file, QString path, int64_t sizeLimit);
    void run() override;

signals:
    void done(QString path, bool ok, QString message);
    void progress(QString path, float fraction);

private:
    struct ReadState;
    // False with the message to report when the file could not be held in memory.
    bool readInto(QString& message);

    QSharedPointer<TrackFile> m_file;
    QString m_path;
    int64_t m_sizeLimit;
};

} // namespace dj::audio
