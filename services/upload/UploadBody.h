#pragma once

// A multipart/form-data body read in order from its pieces: header bytes, a file's bytes
// read as they are sent, trailer bytes. A several-hour recording never sits in memory, and
// the length is known before the first byte goes out.
#include <QFile>
#include <QIODevice>
#include <QList>
#include <memory>

namespace dj::upload {

class UploadBody : public QIODevice
{
    Q_OBJECT

public:
    explicit UploadBody(QObject* parent = nullptr);
    ~UploadBody() override;

    void appendBytes(const QByteArray& bytes);
    // False (nothing appended) when the file cannot be opened for reading.
    bool appendFile(const QString& path);

    bool isSequential() const override { return true; }
    qint64 size() const override { return m_size; }
    qint64 bytesAvailable() const override { return m_size - m_read + QIODevice::bytesAvailable(); }
    bool atEnd() const override { return m_read >= m_size && QIODevice::bytesAvailable() == 0; }
    // Everything at once; for tests and small bodies.
    QByteArray readEverything();

protected:
    qint64 readData(char* data, qint64 maxSize) override;
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    struct Piece
    {
        QByteArray bytes;
        std::unique_ptr<QFile> file;
        qint64 size = 0;
        qint64 done = 0;
    };
    QList<std::shared_ptr<Piece>> m_pieces;
    qint64 m_size = 0;
    qint64 m_read = 0;
    int m_current = 0;
};

} // namespace dj::upload
