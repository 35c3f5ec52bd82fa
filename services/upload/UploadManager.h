#pragma once

// One track upload to SoundCloud: a multipart/form-data POST streamed from the recording,
// its progress and its result (the new track's link). The part builders also serve the
// Mixcloud upload.
#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSslError>
#include <QUrl>

class QNetworkAccessManager;
#include <QNetworkReply>

class QNetworkRequest;

namespace dj::upload {

class CommandLineInfo;
class UploadBody;

class UploadManager : public QObject
{
    Q_OBJECT

public:
    static constexpr const char* kBoundary = "------------------------abcdef1234567890";
    // Answers larger than this are cut and read as unreadable.
    static constexpr qint64 kMaxReplyBytes = 1024 * 1024;

    UploadManager(QObject* parent, CommandLineInfo* properties);
    ~UploadManager() override;

    // One part, LF framing. Text and file names go as UTF-8; a quote in them becomes "%22" and
    // CR and LF are dropped, so a name can never end the header.
    static QByteArray AddTextPart(const QString& name, const QByteArray& value, const QString& fileName);
    // A file part built in memory (small files such as covers); empty when the file can't be read.
    static QByteArray AddBinaryPart(const QString& name, const QString& filePath);
    // The header of a file part whose bytes follow from the file itself.
    static QByteArray filePartHeader(const QString& name, const QString& fileName);
    static QByteArray headerValue(const QString& text);
    // The same bytes with every LF written as CR LF (the Mixcloud framing).
    static QByteArray withCrLf(const QByteArray& lf);
    // https anywhere; plain http only to this machine.
    static bool endpointAllowed(const QUrl& url);
    // A multipart request whose body of `bytes` streams from its device: without this, the
    // network layer copies a sequential body into memory before sending it.
    static void setStreamedMultipartBody(QNetworkRequest& request, qint64 bytes);

    // The body UploadFile sends (the request is built from it).
    UploadBody* buildBody(QObject* parent) const;
    void UploadFile();
    void CancelUpload();
    bool isUploading() const { return !m_reply.isNull(); }

signals:
    void uploadProgress(qint64 sent, qint64 total);
    void uploadFinished(bool success, const QString& message);

public slots:
    void finishedSlot(QNetworkReply* reply);
    void sslErrorHandler(QNetworkReply* reply, const QList<QSslError>& errors);
    void uploadProgressReceived(qint64 sent, qint64 total);

private:
    QNetworkAccessManager* m_network;
    QPointer<QNetworkReply> m_reply;
    CommandLineInfo* m_properties;
};

} // namespace dj::upload
