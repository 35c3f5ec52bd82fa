#pragma once

// Installs a ".djz" pack archive into a pack folder, off the GUI thread. The archive is
// extracted into a fresh private folder beside the destination and moved into place only
// when the whole archive came out: a broken archive never touches an installed pack.
#include <QString>
#include <QThread>

namespace dj {

class UnpackThread : public QThread
{
    Q_OBJECT

public:
    UnpackThread(const QString& archivePath, const QString& destinationFolder);
    ~UnpackThread() override;

    // Why the unpack failed; read once UploadFinished(false) arrived.
    QString errorText() const { return m_error; }

    static void progress_func(float percent, void* context);

signals:
    void statusChanged(float percent);
    void UploadFinished(bool success);

public slots:
    void onStatusChanged(float percent);

protected:
    void run() override;

private:
    bool unpack();

    QString m_archivePath;
    QString m_destination; // ends with "/"
    QString m_error;
};

} // namespace dj
