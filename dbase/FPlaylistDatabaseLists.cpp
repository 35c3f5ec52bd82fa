// Track lists shown per list channel, and the visible track-list columns.
#include "core/settings_manager.h"
#include "dbase/FPlaylistDatabase.h"

namespace dj::dbase {

namespace {

// Null entries are skipped but still counted, so a row stays a position in the given list. A path
// listed twice keeps its last row: A, null, A gives A → 2.
QHash<QString, int> indexByPath(const QList<TrackPtr>& tracks)
{
    QHash<QString, int> index;
    for (int row = 0; row < tracks.size(); ++row) {
        if (tracks[row])
            index.insert(tracks[row]->getTag(ColAbsolutePath), row);
    }
    return index;
}

} // namespace

QList<TrackPtr> FPlaylistDatabase::getChannelTracks(int channel)
{
    QMutexLocker lock(&m_channelTracksMutex);
    return m_channelTracks.value(channel);
}

// List and stamp are read under one lock, so the stamp belongs to exactly the returned content.
QList<TrackPtr> FPlaylistDatabase::getChannelTracks(int channel, quint64& stamp)
{
    QMutexLocker lock(&m_channelTracksMutex);
    stamp = m_channelTracksStamp;
    return m_channelTracks.value(channel);
}

void FPlaylistDatabase::setChannelTracks(QList<TrackPtr> tracks, int channel)
{
    storeChannelTracks(std::move(tracks), channel);
}

quint64 FPlaylistDatabase::storeChannelTracks(QList<TrackPtr> tracks, int channel)
{
    QMutexLocker lock(&m_channelTracksMutex);
    m_channelTracks.insert(channel, std::move(tracks));
    // The path index follows the channel changed last; it is only marked stale here and rebuilt on
    // the next look-up.
    m_trackIndexChannel = channel;
    m_trackIndexStale = true;
    return ++m_channelTracksStamp;
}

void FPlaylistDatabase::clearChannelTracks(int channel)
{
    setChannelTracks({}, channel);
}

void FPlaylistDatabase::removeFromChannelTracks(TrackPtr track, int channel)
{
    QMutexLocker lock(&m_channelTracksMutex);
    const auto it = m_channelTracks.find(channel);
    if (it == m_channelTracks.end())
        return;
    // Drops every occurrence. The stamp rises even if none was found, but an unknown channel
    // returns above without touching it.
    it->removeAll(track);
    m_trackIndexChannel = channel;
    m_trackIndexStale = true;
    ++m_channelTracksStamp;
}

// Searches the channel last stored or removed from. An unknown path gives 0, which is also the
// first row's number.
int FPlaylistDatabase::getTrackIndexFromTrackID(const QString& path)
{
    QMutexLocker lock(&m_channelTracksMutex);
    if (m_trackIndexStale) {
        m_trackIndexById = indexByPath(m_channelTracks.value(m_trackIndexChannel));
        m_trackIndexStale = false;
    }
    return m_trackIndexById.value(path, 0);
}

// Null tracks are left out, so the result can be shorter than the input and positions need not
// match.
QList<QString> FPlaylistDatabase::GetTracksIds(const QList<TrackPtr>& tracks)
{
    QList<QString> ids;
    ids.reserve(tracks.size());
    for (const TrackPtr& track : tracks) {
        if (track)
            ids << track->getTag(ColAbsolutePath);
    }
    return ids;
}

void FPlaylistDatabase::UpdateVisibleColumnList()
{
    // Keeps the previous list until every column has an order entry, which also keeps the indexing
    // below in range.
    if (m_columnOrder.size() != kColumnCount)
        return;
    m_visibleColumns.clear();
    for (int column = 0; column < kColumnCount; ++column) {
        const QString value = dj::settings_manager::instance()->get_property(
            dj::SETTINGS_BROWSER, QStringLiteral("SHOWCOL%1").arg(column));
        const QStringList pieces = value.split(u' ', Qt::SkipEmptyParts);
        bool ok = false;
        if (pieces.size() < 2) {
            // A lone number shows the column under its own number; empty or non-numeric text hides
            // it.
            if (value.toInt(&ok, 10) != 0 && ok)
                m_visibleColumns.append(column);
        } else if (pieces.first().toInt(&ok, 10) != 0 && ok) {
            // With two or more pieces the first is the flag and the order entry is added: "1 80"
            // for column 3 with m_columnOrder[3] = 5 adds 5.
            m_visibleColumns.append(m_columnOrder[column]);
        }
    }
    std::sort(m_visibleColumns.begin(), m_visibleColumns.end());
}

QList<int> FPlaylistDatabase::GetVisibleColumnList() const
{
    return m_visibleColumns;
}

} // namespace dj::dbase
