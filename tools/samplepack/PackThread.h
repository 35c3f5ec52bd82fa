#pragma once

// Builds a pack folder (request kind 1) or a ".djz" pack archive (kind 2) from a deck's
// pack request, off the GUI thread.
#include "core/AudioRecords.h"

#include <QString>
#include <QThread>

namespace dj {

class PackThread : public QThread
{
    Q_OBJECT

public:
    PackThread(const AUDIOPackInfo& request, const QString& destinationFolder);
    ~PackThread() override;

    // Set by the export dialog before the start; empty for a pack folder.
    QString m_archivePath;

    // Why the pack failed (names the file); read once UploadFinished(false) arrived.
    QString errorText() const { return m_error; }

    static void progress_func(float percent, void* context);

    // The picture a pack without a cover of its own gets.
    static QImage defaultCover();

signals:
    void statusChanged(float percent);
    void UploadFinished(bool success);

public slots:
    void onStatusChanged(float percent);

protected:
    void run() override;

private:
    bool makeFolder(const struct PackPlan& plan);
    bool makeArchive(const struct PackPlan& plan);

    QString m_destination; // ends with "/"
    int m_mode = 0;
    AudioMediaInfo m_pack;
    SampleType m_defaultType = SAMPLE_TRIGGER_LOOP;
    QList<QList<SampleInfo>> m_cells;
    QString m_coverPath;
    float m_quantizationSize = 1.0f;
    bool m_quantization = true;
    QString m_error;
};

} // namespace dj
