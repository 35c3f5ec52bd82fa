#pragma once

// The download channels of a streaming client and the background requests waiting for one.
// The GUI thread changes the channels; the stream opener reads a track's bytes from other
// threads, so a channel's path and media change only under the lock, and file() hands out a
// shared handle (no byte is copied under it).
#include "services/streaming/StreamingConnection.h"

#include <QByteArray>
#include <QList>
#include <QMutex>
#include <QQueue>
#include <QString>
#include <QTimer>
#include <functional>
#include <utility>

class QNetworkReply;

namespace dj::streaming {

class StreamingChannels
{
public:
    // count <= 0: from the machine's ideal thread count; never fewer than 5.
    explicit StreamingChannels(int count);

    int size() const { return int(m_channels.size()); }
    const QList<StreamingConnection>& all() const { return m_channels; }
    // For the fields other than path and data (GUI thread).
    StreamingConnection& operator[](int channel) { return m_channels[channel]; }
    const StreamingConnection& operator[](int channel) const { return m_channels[channel]; }

    // A channel never answers with the media of the track it served before: its media is
    // dropped whenever its track changes (and always with clear).
    void setTrack(int channel, const QString& path, bool clear);
    void clear(int channel);
    // The whole media of the channel's track has arrived.
    void setData(int channel, const QByteArray& data);
    // A channel stopped before its media arrived holds nothing and is free again.
    void freeIfEmpty(int channel);
    // Any thread: the media held for path, or nothing.
    QByteArray file(const QString& path) const;

    int ofInfo(const QNetworkReply* reply) const;
    int ofDownload(quint64 ticket) const;
    // The first channel serving path, or -1.
    int holder(const QString& path) const;
    // Takes the media of the channel's track from another channel that holds it; false when
    // none does.
    bool copyFromOther(int channel);
    // The first and last channel a cancellation of channel concerns: all of them for a
    // negative or unknown number.
    std::pair<int, int> span(int channel) const;
    // Runs the client's stop of a channel's requests on each channel of span(channel),
    // emptying the channel first when clear.
    void stop(int channel, bool clear, const std::function<void(int)>& stopRequests);
    // The same on every background channel; one stopped before its media arrived holds
    // nothing and is free for the next track (kept under its old name it was never picked
    // again, and every later background request waited for it for good).
    void stopBackground(const std::function<void(int)>& stopRequests);

private:
    mutable QMutex m_lock;
    QList<StreamingConnection> m_channels;
};

// Background requests that found every background channel busy. Each completed download
// releases one of them a step later (1 s by default), oldest first, one at a time.
class PendingMediaQueue
{
public:
    using Start = std::function<void(const QString& path, bool analyze)>;
    static constexpr int kDelayMs = 1000;

    explicit PendingMediaQueue(Start start);

    void wait(const QString& path, bool analyze);
    // A download completed: one waiting request may try again.
    void release();
    void setInterval(int ms) { m_timer.setInterval(ms); }
    bool isEmpty() const { return m_requests.isEmpty(); }

private:
    struct Request
    {
        QString path;
        bool analyze = false;
    };
    Start m_start;
    QQueue<Request> m_requests;
    QTimer m_timer;
    int m_releasesOwed = 0;
};

} // namespace dj::streaming
