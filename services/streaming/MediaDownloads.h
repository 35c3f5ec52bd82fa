#pragma once

// Media bodies downloaded on a thread of their own. A streamed track is tens of megabytes:
// taken in on the GUI thread its chunks held the window for tens of milliseconds at a time.
// The GUI thread sees only progress and, at the end, the whole body as one shared handle.
// Every request follows the streaming clients' rules (sendRequest, RequestKind::Media).
#include <QByteArray>
#include <QObject>
#include <QString>
#include <QUrl>

#include <memory>

class QThread;

namespace dj::streaming {

class MediaDownloads : public QObject
{
    Q_OBJECT
public:
    struct Outcome
    {
        QByteArray body; // the whole media when the download succeeded
        bool failed = false;
        bool cancelled = false; // aborted by cancel() or the destructor
        int status = 0; // the HTTP status, 0 without an answer
        QString errorText; // the network error's text when failed
    };

    MediaDownloads();
    ~MediaDownloads() override; // cancels what runs; no signal follows

    // Starts a download of url; the ticket (never 0) names it in the signals. GUI thread.
    quint64 start(const QUrl& url);
    // Aborts the download of ticket; its finished signal never comes. GUI thread.
    void cancel(quint64 ticket);

signals:
    void progressed(quint64 ticket, qint64 received, qint64 total);
    void finished(quint64 ticket, const dj::streaming::MediaDownloads::Outcome& outcome);

private:
    class Worker;
    std::unique_ptr<QThread> m_thread;
    Worker* m_worker = nullptr; // lives on m_thread
    quint64 m_nextTicket = 0;
};

} // namespace dj::streaming

Q_DECLARE_METATYPE(dj::streaming::MediaDownloads::Outcome)
