/*
 * Records which track each channel serves and holds its bytes, and paces the background requests
 * that wait for a channel. Changes to path and data lock inside the small setters; the GUI thread,
 * as the only writer, searches without the lock, while file() takes it for readers elsewhere. The
 * queue turns completed downloads into delayed restarts.
 */
#include "services/streaming/StreamingChannels.h"

#include <QDateTime>
#include <QMutexLocker>
#include <QThread>

namespace dj::streaming {

StreamingChannels::StreamingChannels(int count)
{
    const int wanted = count > 0 ? count : StreamingConnection::channelCount(QThread::idealThreadCount());
    m_channels.resize(qMax(wanted, StreamingConnection::kDeckChannels + 1));
}

void StreamingChannels::setTrack(int channel, const QString& path, bool clear)
{
    QMutexLocker lock(&m_lock);
    StreamingConnection& target = m_channels[channel];
    // Dropped under the same lock that sets the new path, so a reader cannot get the old bytes
    // under the new name.
    if (clear || target.path != path)
        target.data.clear();
    target.path = path;
}

void StreamingChannels::clear(int channel)
{
    QMutexLocker lock(&m_lock);
    m_channels[channel].path.clear();
    m_channels[channel].data.clear();
}

void StreamingChannels::setData(int channel, const QByteArray& data)
{
    QMutexLocker lock(&m_lock);
    m_channels[channel].data = data;
    m_channels[channel].lastUse = QDateTime::currentDateTime();
}

void StreamingChannels::freeIfEmpty(int channel)
{
    QMutexLocker lock(&m_lock);
    if (m_channels[channel].data.isEmpty())
        m_channels[channel].path.clear();
}

QByteArray StreamingChannels::file(const QString& path) const
{
    QMutexLocker lock(&m_lock);
    for (const StreamingConnection& channel : m_channels) {
        // Two channels can serve one path, so one still waiting for its bytes is passed over and
        // the search goes on.
        if (channel.path == path && !channel.data.isEmpty())
            return channel.data;
    }
    return {};
}

int StreamingChannels::ofInfo(const QNetworkReply* reply) const
{
    for (int i = 0; reply && i < m_channels.size(); ++i) {
        if (m_channels[i].infoReply == reply)
            return i;
    }
    return -1;
}

int StreamingChannels::ofDownload(quint64 ticket) const
{
    // Ticket 0 marks a channel without a download and must not match the idle ones.
    for (int i = 0; ticket != 0 && i < m_channels.size(); ++i) {
        if (m_channels[i].downloadTicket == ticket)
            return i;
    }
    return -1;
}

int StreamingChannels::holder(const QString& path) const
{
    for (int i = 0; i < m_channels.size(); ++i) {
        if (m_channels[i].path == path)
            return i;
    }
    return -1;
}

bool StreamingChannels::copyFromOther(int channel)
{
    for (int i = 0; i < m_channels.size(); ++i) {
        if (i != channel && m_channels[i].path == m_channels[channel].path && !m_channels[i].data.isEmpty()) {
            // setData takes the lock itself; holding it here would deadlock, as the mutex is not
            // recursive.
            setData(channel, m_channels[i].data);
            return true;
        }
    }
    return false;
}

std::pair<int, int> StreamingChannels::span(int channel) const
{
    const int count = size();
    // With 5 channels, 2 gives {2, 2}, while -1 and 7 both give {0, 4}.
    if (channel < 0 || channel >= count)
        return {0, count - 1};
    return {channel, channel};
}

void StreamingChannels::stop(int channel, bool clear, const std::function<void(int)>& stopRequests)
{
    const auto [first, last] = span(channel);
    for (int i = first; i <= last; ++i) {
        if (clear)
            this->clear(i);
        // Called without the lock, because the client's stop emits signals whose listeners may
        // call file().
        stopRequests(i);
    }
}

void StreamingChannels::stopBackground(const std::function<void(int)>& stopRequests)
{
    for (int i = StreamingConnection::kDeckChannels; i < size(); ++i) {
        stopRequests(i);
        freeIfEmpty(i);
    }
}

PendingMediaQueue::PendingMediaQueue(Start start)
    : m_start(std::move(start))
{
    m_timer.setSingleShot(true);
    m_timer.setTimerType(Qt::PreciseTimer);
    m_timer.setInterval(kDelayMs);
    QObject::connect(&m_timer, &QTimer::timeout, &m_timer, [this] {
        if (m_requests.isEmpty()) {
            m_releasesOwed = 0;
            return;
        }
        const Request next = m_requests.dequeue();
        // With A, B and C waiting and two releases owed, A starts now, B one interval later, and C
        // stays until another release.
        if (--m_releasesOwed > 0 && !m_requests.isEmpty())
            m_timer.start();
        else
            m_releasesOwed = 0;
        // Comes last, when the count and timer are settled, so the callback may queue a request
        // again.
        m_start(next.path, next.analyze);
    });
}

void PendingMediaQueue::wait(const QString& path, bool analyze)
{
    m_requests.enqueue({path, analyze});
}

void PendingMediaQueue::release()
{
    // A release with nobody waiting is not saved up for later requests.
    if (m_requests.isEmpty())
        return;
    ++m_releasesOwed;
    if (!m_timer.isActive())
        m_timer.start();
}

} // namespace dj::streaming
