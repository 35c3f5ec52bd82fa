#include "dbase/import/FileInfoThread.h"

#include "core/sched.h"
#include "dbase/FPlaylistDatabase.h"
#include "dbase/LibraryServices.h"
#include "platform/system/VolumeProvider.h"

#include <QFileInfo>
#include <cmath>

namespace dj::dbase {

FileInfoThread::FileInfoThread(const QList<QString>& paths, bool coverOnly)
    : m_pendingSet(paths.cbegin(), paths.cend())
    , m_pendingList(paths)
    , m_coverOnly(coverOnly)
{ }

FileInfoThread::~FileInfoThread()
{
    stop();
}

void FileInfoThread::UpdateTracksToProcess(const QList<QString>& paths, bool urgent)
{
    QMutexLocker lock(&m_mutex);
    m_urgent = urgent;
    for (const QString& path : paths) {
        if (!m_pendingSet.contains(path))
            continue;
        if (paths.size() == 1)
            m_savedPosition = m_readPosition;
        m_readPosition = int(m_pendingList.indexOf(path));
        // The rest of a longer request is still read, after what was pending: a folder's
        // files must not go unread because one of them had been asked for already.
        for (const QString& other : paths) {
            if (!m_pendingSet.contains(other)) {
                m_pendingSet.insert(other);
                m_pendingList.append(other);
            }
        }
        return;
    }
    for (qsizetype i = paths.size() - 1; i >= 0; --i) {
        m_pendingSet.insert(paths[i]);
        m_pendingList.prepend(paths[i]);
    }
    m_readPosition = 0;
}

void FileInfoThread::stop()
{
    m_stop = true;
    wait();
}

void FileInfoThread::stop_thread_recieved()
{
    m_stop = true;
}

bool FileInfoThread::hasPending() const
{
    QMutexLocker lock(&m_mutex);
    return !m_pendingSet.isEmpty();
}

int FileInfoThread::pendingCount() const
{
    QMutexLocker lock(&m_mutex);
    return int(m_pendingSet.size());
}

void FileInfoThread::run()
{
    quvara::sched::setThreadRole(quvara::sched::ROLE_UTILITY);
    ProcessTracks();
}

void FileInfoThread::ProcessTracks()
{
    m_stop = false;
    // Every record asks which volume holds its file: list the volumes once per run.
    const quvara::platform::VolumeProvider::Snapshot volumes;
    for (;;) {
        {
            QMutexLocker lock(&m_mutex);
            if (m_pendingSet.isEmpty())
                break;
            if (m_readPosition < 0 || m_readPosition >= m_pendingList.size())
                m_readPosition = 0;
            m_currentPath = m_pendingList.takeAt(m_readPosition);
            m_pendingSet.remove(m_currentPath);
            if (m_savedPosition != -1) {
                m_readPosition = m_savedPosition;
                m_savedPosition = -1;
            }
        }
        Job_Process_Tracks();
        if (m_stop)
            return;
    }
    sendFinished();
    m_stop = true;
}

void FileInfoThread::sendFinished()
{
    emit updateReadTagsNumber(0);
    if (!m_finished.isEmpty()) {
        emit updateTracks(m_finished, m_coverOnly);
        m_finished.clear();
    }
}

void FileInfoThread::Job_Process_Tracks()
{
    if (m_currentPath.isEmpty())
        return;
    dj::AudioMediaInfo info;
    info.key = -1;
    info.gain = dj::GAIN_NOT_MEASURED;
    // A file that cannot be read keeps the prepared values; its record is still sent.
    if (!FPlaylistDatabase::isStreamingPath(m_currentPath))
        LibraryServices::readTags(m_currentPath, &info, m_coverOnly);

    const QFileInfo file(m_currentPath);
    auto track = TrackPtr::create(file, false, false);
    if (!m_coverOnly) {
        FPlaylistDatabase::setTags(track, info, file);
        const QString suffix = file.suffix().toLower();
        if (info.key >= 0)
            track->setTag(ColKey, QString::number(info.key));
        else
            track->setTag(ColKey, suffix == u"djs" || suffix == u"djz" ? QStringLiteral("none") : QString());
        {
            QMutexLocker lock(&track->m_mutex);
            track->m_waveform = QList<unsigned char>(info.waveform.cbegin(), info.waveform.cend());
        }
        track->UpdateBeats(info.firstBeat);
        for (dj::AudioCue& cue : info.cues)
            cue.path = file.absoluteFilePath();
        // Non-finite gains never reach a record; -9999 stays "not measured".
        track->m_maxValGain = std::isfinite(info.gain) ? info.gain : dj::GAIN_NOT_MEASURED;
        track->setTrackCuePoints(info.cues);
        if (!std::isfinite(info.danceability))
            track->setDanceability(0.0f);
    }
    m_finished.append(track);
    emit updateReadTagsNumber(pendingCount());

    bool urgent = false;
    {
        QMutexLocker lock(&m_mutex);
        urgent = m_urgent;
        m_urgent = false;
    }
    if (urgent || m_finished.size() >= kBatchSize) {
        emit updateTracks(m_finished, m_coverOnly);
        m_finished.clear();
    }
}

} // namespace dj::dbase
