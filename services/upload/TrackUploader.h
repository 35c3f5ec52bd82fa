#pragma once

// The front a dialog holds for one upload: owns the manager and relays its signals.
#include <QObject>

namespace dj::upload {

class CommandLineInfo;
class UploadManager;

class TrackUploader : public QObject
{
    Q_OBJECT

public:
    TrackUploader(QObject* parent, CommandLineInfo* properties);
    ~TrackUploader() override;

    void UploadTrack();
    void CancelUpload();

signals:
    void uploadProgress(qint64 sent, qint64 total);
    void uploadFinished(bool success, const QString& message);

private slots:
    void uploadProgressReceived(qint64 sent, qint64 total) { emit uploadProgress(sent, total); }
    void uploadFinishedReceived(bool success, const QString& message) { emit uploadFinished(success, message); }

private:
    CommandLineInfo* m_properties;
    UploadManager* m_manager;
};

} // namespace dj::upload
