#include "services/streaming/StreamingConnection.h"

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

} // namespace dj::streaming
