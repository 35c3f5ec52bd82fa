// Harmonic matching: how well one track mixes after another, and ranked suggestions.
#include "core/ConstantsTables.h"
#include "dbase/FPlaylistDatabase.h"
#include "dbase/LibraryServices.h"

#include <cmath>

namespace dj::dbase {

// Scores how well one track mixes after another and gathers the scores into a map of paths. Key
// distance feeds the pair score, which adds energy, tempo and key points up to 10, and the match
// list applies that score to candidates from the chosen source. One source is answered
// asynchronously: the first call returns an empty map, and the reply handler calls the same method
// again with the received tracks and emits the result. The pending connection for that reply is
// shared state guarded by its own mutex.
int FPlaylistDatabase::keyWheelDistance(int a, int b)
{
    // 24 exceeds any real distance (at most 6 + 1), so an unknown key earns no key points.
    if (a < 0 || a >= dj::KEY_COUNT || b < 0 || b >= dj::KEY_COUNT)
        return 24;
    const QLatin1String first(dj::camelot_key_name[size_t(a)]);
    const QLatin1String second(dj::camelot_key_name[size_t(b)]);
    const auto number = [](QLatin1String name) {
        bool ok = false;
        const int n = name.chopped(1).toString().toInt(&ok, 10);
        return ok ? n : 0;
    };
    const int n = std::abs(number(first) - number(second));
    // The numbers sit on a ring of 12, so 12 and 1 differ by 11 but lie min(11, 1) = 1 step apart.
    const int wheel = std::min(n, 12 - n);
    return wheel + (first.back() != second.back() ? 1 : 0);
}

int FPlaylistDatabase::getMatchScore(
    TrackPtr reference, int targetEnergy, TrackPtr candidate, bool useEnergy, bool allowUnanalysed)
{
    if (!reference || !candidate)
        return 0;
    const bool candidateAnalysed = candidate->CheckIsAnalyzed();
    if (!allowUnanalysed && (!reference->CheckIsAnalyzed() || !candidateAnalysed))
        return 0;
    int score = 5;
    if (useEnergy) {
        const int d = std::abs(targetEnergy - candidate->getEnergyLevel());
        // Energy replaces the flat 5: a gap of 2 gives 3, and a gap of 5 or more, or an unanalysed
        // candidate, gives 0.
        score = !candidateAnalysed || d > 5 ? 0 : 5 - d;
    }
    const float a = reference->getFloatBpm();
    const float b = candidate->getFloatBpm();
    if (a > 0.0f && b > 0.0f) {
        // Larger over smaller makes the order irrelevant: 120 against 126 is 1.05 and earns 2.
        // Double tempo counts as a ratio of 2 and earns nothing.
        const float ratio = std::max(a, b) / std::min(a, b);
        score += ratio <= 1.03f ? 3 : ratio <= 1.1f ? 2 : ratio <= 1.25f ? 1 : 0;
    }
    const int k = keyWheelDistance(reference->getKey(), candidate->getKey());
    score += k == 0 ? 2 : k == 1 ? 1 : 0;
    return score;
}

// Keys are scores, so iteration runs from worst to best and equal scores coexist. A negative
// targetEnergy means the reference's own level.
QMultiMap<int, QString> FPlaylistDatabase::computeMatchList(const QString& referencePath, int targetEnergy,
    int count, int location, bool useEnergy, bool includePlayed, QList<TrackPtr> tracks)
{
    QMultiMap<int, QString> matches;
    {
        // A newer request always replaces a pending one; each connection goes exactly once.
        QMutexLocker lock(&m_relatedMutex);
        if (m_relatedConnection) {
            disconnect(*m_relatedConnection);
            m_relatedConnection.reset();
        }
        if (location == 3 && tracks.isEmpty()) {
            const auto service = LibraryServices::soundCloudService();
            if (service) {
                m_relatedConnection = std::make_unique<QMetaObject::Connection>(connect(service.get(),
                    &SoundCloudService::setSCRelated, this,
                    [this, referencePath, targetEnergy, count, useEnergy, includePlayed](QList<TrackPtr> related) {
                        // An empty reply leaves the connection in place, so a later signal can
                        // still answer the request.
                        if (related.isEmpty())
                            return;
                        QList<TrackPtr> records;
                        for (const TrackPtr& track : std::as_const(related)) {
                            if (!track)
                                continue;
                            const QString path = track->getTag(ColAbsolutePath);
                            QString free;
                            if (path.startsWith(QLatin1String("SOUNDCLOUD://"))
                                && !path.startsWith(QLatin1String("SOUNDCLOUD://free/")))
                                free = QStringLiteral("SOUNDCLOUD://free/") + path.mid(13);
                            TrackPtr record = free.isEmpty() ? TrackPtr() : m_allTracksValue(free);
                            if (!record)
                                record = m_allTracksValue(path);
                            if (!record) {
                                record = track;
                                m_allTracksInsert(path, record);
                            }
                            UpdateTracksToSave(record);
                            records.append(record);
                        }
                        // With records filled, the nested call skips the request branch, drops
                        // this connection and goes straight to scoring.
                        emit setRelatedMatchList(computeMatchList(
                            referencePath, targetEnergy, count, 3, useEnergy, includePlayed, records));
                    },
                    Qt::DirectConnection));
            }
        }
    }
    // This must stay outside the lock: a reply delivered synchronously re-enters this method,
    // which takes m_relatedMutex again.
    if (location == 3 && tracks.isEmpty()) {
        emit getSCRelated(referencePath);
        if (const auto service = LibraryServices::soundCloudService())
            QMetaObject::invokeMethod(service.get(), "getSCRelated", Qt::AutoConnection, Q_ARG(QString, referencePath));
        return matches;
    }
    const TrackPtr reference = m_allTracksValue(referencePath);
    if (!reference)
        return matches;
    if (targetEnergy < 0)
        targetEnergy = reference->getEnergyLevel();

    QList<TrackPtr> candidates;
    if (location == 0) {
        candidates = m_allTracksValues();
    } else if (location == 1) {
        candidates = getChannelTracks(0);
    } else if (location == 3) {
        candidates = tracks;
    } else {
        QList<QString> queued;
        {
            QMutexLocker lock(&m_autoMixMutex);
            queued = m_autoMix.GetTrackList();
        }
        for (const QString& path : std::as_const(queued)) {
            if (const TrackPtr track = m_allTracksValue(path))
                candidates.append(track);
        }
    }
    candidates.removeAll(reference);
    if (!includePlayed) {
        const bool queue = location != 0 && location != 1 && location != 3;
        const int referencePlays = reference->getSessionPlayedCount();
        candidates.removeIf([&](const TrackPtr& track) {
            if (!track)
                return true;
            // For queued tracks, play counts are compared: if the reference has 2 plays, a
            // candidate with 1 stays and one with 2 is dropped.
            if (queue)
                return track->getSessionPlayedCount() > 0 && track->getSessionPlayedCount() >= referencePlays;
            return track->getWasPlayed();
        });
    }
    int perfect = 0;
    for (const TrackPtr& candidate : std::as_const(candidates)) {
        if (!candidate || candidate->getIsSample())
            continue;
        // Unanalysed tracks qualify only with both a tempo and a key, which is why scoring below
        // allows them.
        if (!candidate->CheckIsAnalyzed() && !(candidate->getFloatBpm() > 0.0f && candidate->getKey() >= 0))
            continue;
        const int score = getMatchScore(reference, targetEnergy, candidate, useEnergy, true);
        matches.insert(score, candidate->getTag(ColAbsolutePath));
        // count limits perfect scores, not the size of the result; lower scores met on the way
        // stay in the map, and a count of zero or less never stops the loop.
        if (score == 10 && ++perfect == count)
            break;
    }
    return matches;
}

} // namespace dj::dbase
