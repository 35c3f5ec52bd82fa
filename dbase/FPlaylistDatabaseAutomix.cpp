// The program's one automix queue, published to the engine, the browser and the suggestion
// panel under the automix lock.
#include "dbase/FPlaylistDatabase.h"

namespace dj::dbase {

dj::AUDIOTrackInfo FPlaylistDatabase::queueTrackInfo(const QString& path)
{
    // Reads what the library knows and requests no analysis; an unknown track gives just its path
    // and file name, an empty path an empty result. Callers release the automix mutex first,
    // because GetMediaInfo takes the analysis lock and the two are not to be held together.
    return GetMediaInfo(path, false, -1, dj::enAnalyzePriority(0), allAnalysisKinds());
}

dj::AUDIOTrackInfo FPlaylistDatabase::StartMix(int channel, bool smart, const QString& startTrack)
{
    // A plain mix needs a playlist to follow, while a smart one can start from any list of tracks.
    if (!smart && !m_isPlaylist)
        return {};
    const QList<TrackPtr> tracks = getChannelTracks(channel);
    if (tracks.isEmpty())
        return {};
    // Shared pointers are compared by the object they point to, and in order. Edited tags do not
    // count as a change, but a moved, added or removed track does.
    const bool unchanged = tracks == m_lastStartedList;
    m_lastStartedList = tracks;
    QString current;
    {
        QMutexLocker lock(&m_autoMixMutex);
        // Starting the same list again in the same mode continues the queue instead of restarting
        // it. startTrack matters only when a fresh queue is built.
        if (unchanged && m_autoMix.isSmart() == smart) {
            m_autoMix.UpdateTracks(false);
            m_autoMix.ContinueAutoMix();
            if (smart)
                m_autoMix.BuildSmartMixPlan();
        } else {
            const AutoMixManager fresh(channel, smart, startTrack);
            // The fresh queue's content is taken over by the existing object, so m_autoMix stays
            // the same sender and its one connection remains valid.
            m_autoMix.adoptQueue(fresh);
            // One relay for the life of the queue, however often it is installed.
            if (!m_autoMixRelayed) {
                connect(&m_autoMix, &AutoMixManager::send_ui_action, this, &FPlaylistDatabase::send_ui_action);
                m_autoMixRelayed = true;
            }
        }
        // Read under the same lock as the change, so no other thread can move the queue on in
        // between.
        current = m_autoMix.GetCurrentTrack();
    }
    // Emitted after the mutex is released, so a directly connected slot can read the new plan
    // back. The other methods that change the plan keep this order too.
    if (smart)
        emit smartMixPlanChanged();
    return queueTrackInfo(current);
}

bool FPlaylistDatabase::isSmartMix()
{
    QMutexLocker lock(&m_autoMixMutex);
    return m_autoMix.isSmart();
}

void FPlaylistDatabase::adjustSmartMixEnergyLevel(int delta)
{
    QMutexLocker lock(&m_autoMixMutex);
    m_autoMix.adjustSmartMixEnergyLevel(delta);
}

int FPlaylistDatabase::NumberOfAutomixTracks()
{
    QMutexLocker lock(&m_autoMixMutex);
    return int(m_autoMix.GetTrackList().size());
}

QList<QString> FPlaylistDatabase::GetAutomixTrackList()
{
    QMutexLocker lock(&m_autoMixMutex);
    return m_autoMix.GetTrackList();
}

void FPlaylistDatabase::RemoveTrackFromMix(const QString& path)
{
    bool smart = false;
    {
        QMutexLocker lock(&m_autoMixMutex);
        m_autoMix.RemoveTrack(path);
        // The mode is noted under the mutex and used after it, so the signal needs no second lock.
        smart = m_autoMix.isSmart();
    }
    if (smart)
        emit smartMixPlanChanged();
}

QList<QString> FPlaylistDatabase::GetSmartMixPlan()
{
    QMutexLocker lock(&m_autoMixMutex);
    return m_autoMix.plan();
}

int FPlaylistDatabase::GetSmartMixPlanCursor()
{
    QMutexLocker lock(&m_autoMixMutex);
    return m_autoMix.planCursor();
}

void FPlaylistDatabase::GetSmartMixPlanSnapshot(QList<QString>& plan, int& cursor)
{
    // Plan and cursor are copied under one lock. Fetched with two separate calls, they could come
    // from either side of a rebuild, and the cursor would point into another plan.
    QMutexLocker lock(&m_autoMixMutex);
    plan = m_autoMix.plan();
    cursor = m_autoMix.planCursor();
}

void FPlaylistDatabase::RebuildSmartMixPlan()
{
    bool smart = false;
    {
        QMutexLocker lock(&m_autoMixMutex);
        // A plain queue has no plan to rebuild, so it is left alone and nothing is signalled.
        smart = m_autoMix.isSmart();
        if (smart)
            m_autoMix.RebuildSmartMixPlanFromCursor();
    }
    if (smart)
        emit smartMixPlanChanged();
}

int FPlaylistDatabase::NumberOfAutomixTracksPlayed()
{
    QMutexLocker lock(&m_autoMixMutex);
    return m_autoMix.GetTracksPlayed();
}

bool FPlaylistDatabase::SetCurrentAutomixTrack(const QString& path, int channel)
{
    bool smart = false;
    {
        QMutexLocker lock(&m_autoMixMutex);
        // Tested under the same lock as the change: a channel that does not own the queue gets
        // false and changes nothing.
        if (m_autoMix.GetChannel() != channel)
            return false;
        m_autoMix.SetCurrentTrack(path);
        smart = m_autoMix.isSmart();
    }
    if (smart)
        emit smartMixPlanChanged();
    return true;
}

int FPlaylistDatabase::GetCurrentAutomixTrack()
{
    QMutexLocker lock(&m_autoMixMutex);
    // A plain queue knows which occurrence of a repeated track is playing.
    if (!m_autoMix.isSmart())
        return m_autoMix.GetTracksPlayed() - 1;
    // A smart queue is searched for its current track, giving the first place it occurs or -1 if
    // it is absent. The plain queue counts instead: the third track playing gives 3 - 1 = 2, and
    // nothing played gives -1.
    return int(m_autoMix.GetTrackList().indexOf(m_autoMix.GetCurrentTrack()));
}

QString FPlaylistDatabase::GetNextAutomixTrack()
{
    QMutexLocker lock(&m_autoMixMutex);
    return m_autoMix.GetNextTrack();
}

dj::AUDIOTrackInfo FPlaylistDatabase::SetNextAutomixTrack()
{
    QString next;
    bool smart = false;
    {
        QMutexLocker lock(&m_autoMixMutex);
        m_autoMix.SetNextTrack();
        // Read after the step, so the information returned describes the track that is next from
        // now on.
        next = m_autoMix.GetNextTrack();
        smart = m_autoMix.isSmart();
    }
    if (smart)
        emit smartMixPlanChanged();
    // At the end of the queue there is no next track, and the caller gets an empty result without
    // a library lookup.
    if (next.isEmpty())
        return {};
    return queueTrackInfo(next);
}

void FPlaylistDatabase::ForceNextAutomixTrack(const QString& path)
{
    QMutexLocker lock(&m_autoMixMutex);
    m_autoMix.setForcedNextTrack(path);
}

void FPlaylistDatabase::UpdateAutomixTracks(int channel)
{
    QMutexLocker lock(&m_autoMixMutex);
    // A changed list on another channel leaves the running queue untouched.
    if (m_autoMix.GetChannel() == channel)
        m_autoMix.UpdateTracks(false);
}

void FPlaylistDatabase::SetAutomixRepeat(bool repeat)
{
    QMutexLocker lock(&m_autoMixMutex);
    m_autoMix.setRepeat(repeat);
}

} // namespace dj::dbase
