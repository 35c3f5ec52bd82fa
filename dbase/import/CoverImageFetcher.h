#pragma once

// Fetches one cover picture over HTTP(S) and saves it as a JPEG in the Covers folder, under
// the name the cover worker looks for; or asks the album lookup service for an album's picture
// first. Used synchronously on the thread that makes it: each wait runs that thread's events
// in a nested loop. Only http and https are requested; slow and oversized replies are aborted.
#include <QByteArray>
#include <QObject>
#include <QString>

class QNetworkAccessManager;
class QNetworkReply;

namespace dj {

class CoverImageFetcher : public QObject
{
    Q_OBJECT

public:
    CoverImageFetcher();
    ~CoverImageFetcher() override;

    void init(const QString& artist, const QString& album, const QString& folder, const QString& trackKey);
    // The Covers file name without extension: MD5 of the lower-cased album and artist joined,
    // or of the track key when both are empty (so unrelated tracks never share a picture).
    static QString getCoverFilename(const QString& album, const QString& artist, const QString& trackKey);
    // Runs a nested event loop until the sender emits the signal ("2finished()") or the time
    // runs out; true when the signal came first.
    static bool waitForSignal(QObject* sender, const char* signal, int timeoutMs);

    void startImageDownload(const QString& url);
    // The album lookup; false at once while the service root or key setting is empty.
    // True when the lookup reply did not come in time.
    bool startCoverDownload();
    // The saved file's path once a save happened, else the folder.
    QString target() const { return m_folder; }

    // Where the album lookup goes, and with which key; empty sends nothing. The application
    // sets them from the browser settings; tests point them at a local server.
    static void setLookupService(const QString& root, const QString& key);

public slots:
    void onFinishedCover();
    void gotCover(QNetworkReply* reply);
    void onReplyFinished();
    void gotData(QNetworkReply* reply);

private:
    QNetworkReply* get(const QString& url, qint64 maxBytes);
    void saveCover(const QByteArray& bytes);
    void readLookup(const QString& text, bool largeToo);

    QNetworkAccessManager* m_network;
    QString m_folder;
    QString m_album;
    QString m_artist;
    QString m_trackKey;
    QString m_replyText;
    QByteArray m_imageBytes;
};

} // namespace dj
