#pragma once

// The automix queue: the mixable tracks of one list channel, played in "#" order or, as
// smart mix, in a planned order where each track is the best match after the one before.
// The library database owns the one queue and calls it under its automix lock.
#include "core/UIActionEnum.h"
#include "core/control_value.h"
#include "dbase/Track.h"

#include <QList>
#include <QObject>
#include <QSet>
#include <QString>

namespace dj::dbase {

// "#" order: both numbers must read as whole numbers. A list sorted by it puts the tracks
// without a number after the numbered ones, in list order.
bool lessThanTrackListOrder(TrackPtr a, TrackPtr b);

class AutoMixManager : public QObject
{
    Q_OBJECT

public:
    // An empty queue on no channel.
    AutoMixManager();
    // The queue of a channel's list, starting on the start track (the first when it is not
    // queued).
    AutoMixManager(int channel, bool smart, const QString& startTrack);

    void UpdateTracks(bool resetSessionPlays);
    void SetNextTrack();
    QString GetNextTrack() const { return m_nextTrack; }
    QString GetCurrentTrack() const { return m_currentTrack; }
    QString GetLastTrack() const { return m_lastTrack; }
    QList<QString> GetTrackList() const { return m_tracks; }
    int GetChannel() const { return m_channel; }
    int GetTracksPlayed() const;
    void SetCurrentTrack(const QString& path);
    void ContinueAutoMix();
    void setRepeat(bool repeat) { m_repeat = repeat; }
    bool getRepeat() const { return m_repeat; }
    bool isSmart() const { return m_smart; }
    void setForcedNextTrack(const QString& path) { m_forcedNextTrack = path; }
    QString forcedNextTrack() const { return m_forcedNextTrack; }
    int targetEnergy() const { return m_targetEnergy; }

    void BuildSmartMixPlan();
    void RebuildSmartMixPlanFromCursor();
    int bestNextForPlan(const QString& from, const QSet<QString>& used);
    QList<QString> plan() const { return m_plan; }
    int planCursor() const { return m_planCursor; }

    void adjustSmartMixEnergyLevel(int delta);
    void checkTargetEnergyMatch();
    void RemoveTrack(const QString& path);

    // Takes over a freshly built queue; repeat and the forced next track stay.
    void adoptQueue(const AutoMixManager& other);

signals:
    void send_ui_action(dj::UIActionEnum action, int channel, dj::control_value value);

private:
    // Appends the best match after the plan's last entry until the queue is planned.
    void extendPlan();
    // The queue position of the current track: the one the queue reached, so a track
    // queued twice is left from where it was played; its first occurrence otherwise.
    qsizetype currentIndex() const;

    QString m_forcedNextTrack;
    bool m_smart = false;
    bool m_repeat = false;
    QString m_currentTrack;
    QString m_nextTrack;
    QString m_lastTrack;
    QList<QString> m_tracks;
    qsizetype m_currentIndex = -1;
    // No deck channel until a mix starts.
    int m_channel = -1;
    int m_targetEnergy = 0;
    QList<QString> m_plan;
    int m_planCursor = -1;
};

} // namespace dj::dbase
