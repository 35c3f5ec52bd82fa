/*
 * Downloads media bodies on a worker thread and reports them by ticket. start() and cancel() only
 * queue calls to Worker, which alone touches the network manager and the table of running replies,
 * so no lock is needed. Progress and the final Outcome come back as signals of MediaDownloads,
 * emitted on the worker thread and so queued to receivers living on another one. The destructor
 * stops the worker on its own thread before that thread ends.
 */
#include "services/streaming/MediaDownloads.h"

#include "core/sched.h"
#include "services/streaming/StreamingRequest.h"

#include <QHash>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSet>
#include <QThread>

namespace dj::streaming {

class MediaDownloads::Worker : public QObject
{
public:
    explicit Worker(MediaDownloads& owner)
        : m_owner(owner)
    {
    }

    // Worker thread, from here on.
    void start(quint64 ticket, const QUrl& url)
    {
        // Created at the first download and not in the constructor, which runs on the caller's
        // thread: a manager must be used on the thread it lives in.
        if (!m_manager)
            m_manager = new QNetworkAccessManager(this);
        m_lastStarted = ticket;
        if (m_cancelled.remove(ticket))
            return;
        QNetworkReply* reply = sendRequest(m_manager, "GET", url, RequestKind::Media);
        m_running.insert(ticket, reply);
        connect(reply, &QNetworkReply::downloadProgress, this, [this, ticket](qint64 received, qint64 total) {
            emit m_owner.progressed(ticket, received, total);
        });
        connect(reply, &QNetworkReply::finished, this, [this, ticket, reply] { finish(ticket, reply); });
    }

    void cancel(quint64 ticket)
    {
        QNetworkReply* reply = m_running.take(ticket);
        if (!reply) {
            // Asked before its start arrived; a ticket already finished is forgotten.
            if (ticket > m_lastStarted)
                m_cancelled.insert(ticket);
            return;
        }
        // abort() emits finished at once; with the connection cut first, finish() does not run, so
        // no outcome is reported and the reply is released here.
        reply->disconnect(this);
        reply->abort();
        reply->deleteLater();
    }

    void stopAll()
    {
        for (QNetworkReply* reply : std::as_const(m_running)) {
            reply->disconnect(this);
            reply->abort();
        }
        m_running.clear();
        delete m_manager; // with its replies
        m_manager = nullptr;
    }

private:
    void finish(quint64 ticket, QNetworkReply* reply)
    {
        if (m_running.take(ticket) != reply)
            return;
        Outcome outcome;
        outcome.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (reply->error() != QNetworkReply::NoError) {
            outcome.failed = true;
            // An abort after the status arrived counts as failed but not as cancelled: status 200
            // with OperationCanceledError gives failed true, cancelled false.
            outcome.cancelled = reply->error() == QNetworkReply::OperationCanceledError && outcome.status == 0;
            outcome.errorText = reply->errorString();
        } else {
            outcome.body = reply->readAll();
        }
        reply->deleteLater();
        emit m_owner.finished(ticket, outcome);
    }

    MediaDownloads& m_owner;
    QNetworkAccessManager* m_manager = nullptr;
    QHash<quint64, QNetworkReply*> m_running;
    QSet<quint64> m_cancelled;
    quint64 m_lastStarted = 0;
};

MediaDownloads::MediaDownloads()
    : m_thread(std::make_unique<QThread>())
{
    // A queued signal copies its arguments, so Outcome must be known to the meta-object system
    // under this name.
    qRegisterMetaType<Outcome>("dj::streaming::MediaDownloads::Outcome");
    m_thread->setObjectName(QStringLiteral("quvara-media-downloads"));
    m_worker = new Worker(*this);
    m_worker->moveToThread(m_thread.get());
    connect(m_thread.get(), &QThread::started, m_worker, [] { quvara::sched::setThreadRole(quvara::sched::ROLE_UTILITY); });
    m_thread->start();
}

MediaDownloads::~MediaDownloads()
{
    // Nothing of the worker reaches this object once it is gone: the worker's signals are
    // queued to this thread and this object's deletion drops them.
    QMetaObject::invokeMethod(m_worker, [worker = m_worker] {
        // Deleted on its own thread while the event loop still runs: after quit() this blocking
        // call would not be served.
        worker->stopAll();
        delete worker;
    }, Qt::BlockingQueuedConnection);
    m_thread->quit();
    m_thread->wait();
}

quint64 MediaDownloads::start(const QUrl& url)
{
    const quint64 ticket = ++m_nextTicket;
    QMetaObject::invokeMethod(m_worker, [worker = m_worker, ticket, url] { worker->start(ticket, url); });
    return ticket;
}

void MediaDownloads::cancel(quint64 ticket)
{
    if (ticket == 0)
        return;
    QMetaObject::invokeMethod(m_worker, [worker = m_worker, ticket] { worker->cancel(ticket); });
}

} // namespace dj::streaming
