#include "services/streaming/StreamingConnection.h"

#include "services/streaming/StreamingRequest.h"

#include <QNetworkReply>

namespace dj::streaming {

bool StreamingConnection::computeChannel(const QList<StreamingConnection>& channels, const QString& path, int& channel)
{
    // A deck always gets its own channel, even when another holds the same track.
    if (channel != kAnyBackground)
        return true;
    const int count = int(channels.size());
    for (int i = kAnyBackground; i < count; ++i) {
        if (channels[i].path == path) {
            channel = i;
            return true;
        }
    }
    for (int i = kAnyBackground; i < count; ++i) {
        if (channels[i].path.isEmpty()) {
            channel = i;
            return true;
        }
    }
    // The least recently completed; channels still downloading hold no data and are skipped.
    QDateTime best = QDateTime::currentDateTime();
    int candidate = -1;
    for (int i = kAnyBackground; i < count; ++i) {
        if (channels[i].data.isEmpty())
            continue;
        if (channels[i].lastUse < best) {
            best = channels[i].lastUse;
            candidate = i;
        }
    }
    if (candidate < 0)
        return false;
    channel = candidate;
    return true;
}

int StreamingConnection::channelCount(int idealThreadCount)
{
    return idealThreadCount < 2 ? 5 : idealThreadCount + kDeckChannels;
}

void StreamingConnection::takeIncoming()
{
    if (!downloadReply)
        return;
    const qint64 available = downloadReply->bytesAvailable();
    if (available <= 0)
        return;
    if (incoming.isEmpty()) {
        // Room for the announced body at once; a body beyond the cap is refused anyway.
        const qint64 announced = downloadReply->header(QNetworkRequest::ContentLengthHeader).toLongLong();
        if (announced > 0 && announced <= kMaxMediaBytes)
            incoming.reserve(qsizetype(announced));
    }
    const qsizetype before = incoming.size();
    incoming.resize(before + qsizetype(available));
    const qint64 read = downloadReply->read(incoming.data() + before, available);
    incoming.resize(before + qsizetype(std::max<qint64>(read, 0)));
}

} // namespace dj::streaming
