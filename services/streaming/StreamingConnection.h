#pragma once

// One download channel of a streaming client. Channels 0 to 3 belong to decks 1 to 4; 4 and
// up are background channels, and a request for channel 4 means any of them.
#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

class QNetworkReply;

namespace dj::streaming {

struct StreamingConnection
{
    static constexpr int kDeckChannels = 4;
    static constexpr int kAnyBackground = 4;

    QString path; // empty: the channel is free
    QByteArray data; // the whole media of path; empty while it downloads
    QDateTime lastUse; // when data arrived
    QNetworkReply* infoReply = nullptr;
    quint64 downloadTicket = 0; // the running media download (MediaDownloads), 0 for none
    bool reportsProgress = false; // the download's progress still goes to the deck
    QString reportPath;
    bool analyze = false;

    // Picks the channel for path (see the channel rules in the .cpp); false, with channel
    // left at 4, when every background channel is downloading another track.
    static bool computeChannel(const QList<StreamingConnection>& channels, const QString& path, int& channel);
    // 5 channels below an ideal thread count of 2, else that count plus 4.
    static int channelCount(int idealThreadCount);
};

} // namespace dj::streaming
