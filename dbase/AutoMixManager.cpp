#include "dbase/AutoMixManager.h"

#include <algorithm>

#include "core/UsageEvents.h"
#include "core/global_settings.h"
#include "core/paths.h"
#include "dbase/FPlaylistDatabase.h"
#include "dbase/LibraryServices.h"
#include "dbase/TrackFileTypes.h"

#include <cmath>

namespace dj::dbase {

namespace {

std::optional<int> listNumber(const TrackPtr& track)
{
    bool ok = false;
    const int number = track->getTag(ColPlaylistPosition).toInt(&ok, 10);
    return ok ? std::optional<int>(number) : std::nullopt;
}

QSet<dj::AnalyzeType> allKinds()
{
    return FPlaylistDatabase::allAnalysisKinds();
}

bool playable(const QString& path)
{
    return dj::isTrackOnline(path) || QFileInfo::exists(path);
}

} // namespace

bool lessThanTrackListOrder(TrackPtr a, TrackPtr b)
{
    const std::optional<int> first = listNumber(a);
    if (!first)
        return false;
    const std::optional<int> second = listNumber(b);
    return second && *first < *second;
}

AutoMixManager::AutoMixManager() = default;

AutoMixManager::AutoMixManager(int channel, bool smart, const QString& startTrack)
    : m_smart(smart)
    , m_channel(channel)
{
    UpdateTracks(true);
    if (!m_tracks.isEmpty()) {
        m_currentTrack = !startTrack.isEmpty() && m_tracks.contains(startTrack) ? startTrack : m_tracks.first();
        m_currentIndex = m_tracks.indexOf(m_currentTrack);
        m_lastTrack = m_currentTrack;
        checkTargetEnergyMatch();
    }
    if (m_smart)
        BuildSmartMixPlan();
}

void AutoMixManager::adoptQueue(const AutoMixManager& other)
{
    m_channel = other.m_channel;
    m_tracks = other.m_tracks;
    m_currentIndex = other.m_currentIndex;
    m_currentTrack = other.m_currentTrack;
    m_nextTrack = other.m_nextTrack;
    m_lastTrack = other.m_lastTrack;
    m_smart = other.m_smart;
    m_targetEnergy = other.m_targetEnergy;
    m_plan = other.m_plan;
    m_planCursor = other.m_planCursor;
}

void AutoMixManager::UpdateTracks(bool resetSessionPlays)
{
    FPlaylistDatabase* db = FPlaylistDatabase::getInstance();
    // Which occurrence of the current track the queue stands on, to find it again.
    const qsizetype at = currentIndex();
    const qsizetype occurrence = at < 0 ? 0 : std::count(m_tracks.cbegin(), m_tracks.cbegin() + at, m_currentTrack);
    m_tracks.clear();
    QList<TrackPtr> tracks = db->getChannelTracks(m_channel);
    if (!m_smart) {
        // Numbered tracks first in "#" order, the others after them in list order.
        std::stable_sort(tracks.begin(), tracks.end(), [](const TrackPtr& a, const TrackPtr& b) {
            const std::optional<int> x = a ? listNumber(a) : std::nullopt;
            const std::optional<int> y = b ? listNumber(b) : std::nullopt;
            if (x && y)
                return *x < *y;
            return x.has_value() && !y.has_value();
        });
    }
    const bool introOutro = dj::global_settings.general.get().useIntroOutro;
    const qint64 fade = dj::global_settings.mixer.get().automix_fader_duration;
    for (const TrackPtr& track : std::as_const(tracks)) {
        if (!track)
            continue;
        const QString path = track->getTag(ColAbsolutePath);
        const bool online = dj::isTrackOnline(path);
        if (online) {
            if (!track->CheckIsAnalyzed() && !(track->getFloatBpm() > 0.0f && track->getKey() >= 0))
                continue;
        } else {
            const QString suffix = QFileInfo(path).suffix().toLower();
            if (suffix == QLatin1String("djs") || suffix == QLatin1String("djz") || !isSupportedExtension(suffix)
                || !QFileInfo::exists(path))
                continue;
        }
        qint64 beats = 0;
        if (introOutro) {
            const dj::AUDIOTrackInfo info = db->GetMediaInfo(path, false, -1, dj::enAnalyzePriority(0), allKinds());
            const double bpm = info.media.bpm;
            if (info.analysed && bpm > 0.0) {
                const double in = info.getAutomixInPoint();
                double out = info.getAutomixOutPoint();
                if (out < 0.0)
                    out = track->getTag(ColLength).toDouble();
                beats = qint64(std::ceil((out - in) / (60.0 / bpm)));
            } else if (online) {
                beats = track->getBeatsCount();
            }
        } else {
            beats = track->getBeatsCount();
        }
        if (beats <= 2 * fade)
            continue;
        m_tracks.append(path);
        if (resetSessionPlays)
            track->setCurrentSessionPlayedCount(0);
    }
    m_currentIndex = -1;
    for (qsizetype i = 0, seen = 0; i < m_tracks.size(); ++i) {
        if (m_tracks[i] != m_currentTrack)
            continue;
        if (m_currentIndex < 0)
            m_currentIndex = i;
        if (seen++ == occurrence) {
            m_currentIndex = i;
            break;
        }
    }
}

qsizetype AutoMixManager::currentIndex() const
{
    if (m_currentIndex >= 0 && m_currentIndex < m_tracks.size() && m_tracks[m_currentIndex] == m_currentTrack)
        return m_currentIndex;
    return m_tracks.indexOf(m_currentTrack);
}

int AutoMixManager::GetTracksPlayed() const
{
    if (m_smart)
        return m_planCursor + 1;
    return int(currentIndex()) + 1;
}

void AutoMixManager::SetCurrentTrack(const QString& path)
{
    m_currentTrack = path;
    m_currentIndex = m_tracks.indexOf(path);
    checkTargetEnergyMatch();
    if (m_smart)
        BuildSmartMixPlan();
}

void AutoMixManager::ContinueAutoMix()
{
    m_lastTrack = m_currentTrack;
}

void AutoMixManager::SetNextTrack()
{
    if (!m_forcedNextTrack.isEmpty()) {
        m_nextTrack = m_forcedNextTrack;
        m_lastTrack = m_currentTrack;
        m_currentTrack = m_nextTrack;
        m_currentIndex = m_tracks.indexOf(m_currentTrack);
        m_forcedNextTrack.clear();
        checkTargetEnergyMatch();
        return;
    }
    if (!m_smart) {
        const qsizetype at = currentIndex();
        qsizetype next = -1;
        if (!m_tracks.isEmpty()) {
            if (at < 0)
                next = 0;
            else if (at + 1 < m_tracks.size())
                next = at + 1;
            else if (m_repeat)
                next = 0;
        }
        m_nextTrack = next >= 0 ? m_tracks[next] : QString();
        m_lastTrack = m_currentTrack;
        m_currentTrack = m_nextTrack;
        m_currentIndex = next;
        return;
    }
    if (m_plan.isEmpty())
        BuildSmartMixPlan();
    m_nextTrack.clear();
    for (qsizetype i = m_planCursor + 1; i < m_plan.size(); ++i) {
        if (playable(m_plan[i])) {
            m_planCursor = int(i);
            m_nextTrack = m_plan[i];
            break;
        }
    }
    m_lastTrack = m_currentTrack;
    m_currentTrack = m_nextTrack;
    checkTargetEnergyMatch();
}

void AutoMixManager::BuildSmartMixPlan()
{
    m_plan.clear();
    m_planCursor = -1;
    if (m_currentTrack.isEmpty())
        return;
    m_plan.append(m_currentTrack);
    extendPlan();
    m_planCursor = 0;
}

void AutoMixManager::extendPlan()
{
    QSet<QString> used(m_plan.cbegin(), m_plan.cend());
    QString reference = m_plan.last();
    while (m_plan.size() < m_tracks.size()) {
        const int i = bestNextForPlan(reference, used);
        if (i < 0)
            break;
        reference = m_tracks[i];
        m_plan.append(reference);
        used.insert(reference);
    }
}

void AutoMixManager::RebuildSmartMixPlanFromCursor()
{
    if (m_planCursor < 0 || m_plan.isEmpty() || m_planCursor >= m_plan.size()) {
        BuildSmartMixPlan();
        return;
    }
    m_plan.resize(m_planCursor + 1);
    extendPlan();
}

int AutoMixManager::bestNextForPlan(const QString& from, const QSet<QString>& used)
{
    FPlaylistDatabase* db = FPlaylistDatabase::getInstance();
    const TrackPtr reference = db->m_allTracksValue(from);
    if (!reference)
        return -1;
    const int target = m_targetEnergy != 0 ? m_targetEnergy : reference->getEnergyLevel();
    const bool online = dj::isTrackOnline(from);
    int best = -1;
    int bestScore = -1;
    for (qsizetype i = 0; i < m_tracks.size(); ++i) {
        if (used.contains(m_tracks[i]))
            continue;
        const TrackPtr candidate = db->m_allTracksValue(m_tracks[i]);
        if (!candidate)
            continue;
        const int score = db->getMatchScore(reference, target, candidate, true, online);
        if (score > bestScore) {
            best = int(i);
            bestScore = score;
        }
    }
    return best;
}

void AutoMixManager::adjustSmartMixEnergyLevel(int delta)
{
    int target = m_targetEnergy;
    if (target == 0) {
        const TrackPtr last = FPlaylistDatabase::getInstance()->m_allTracksValue(m_lastTrack);
        if (!last)
            return;
        target = last->getEnergyLevel();
    }
    target = std::min(target + delta, 6);
    if (target < 2)
        target = 1;
    m_targetEnergy = target;
    LibraryServices::trackEvent(unsigned(TrackingEvents::set_energy), 0, 0, QString::number(target), QString());
    checkTargetEnergyMatch();
}

void AutoMixManager::checkTargetEnergyMatch()
{
    FPlaylistDatabase* db = FPlaylistDatabase::getInstance();
    const TrackPtr last = db->m_allTracksValue(m_lastTrack);
    if (last && last->getEnergyLevel() == m_targetEnergy)
        m_targetEnergy = 0;
    if (!m_smart)
        return;
    if (m_targetEnergy <= 0) {
        db->setTargetedEnergyLevel(-1);
        emit send_ui_action(dj::UIActionEnum::send_energy, 0, dj::control_value());
    } else {
        db->setTargetedEnergyLevel(m_targetEnergy);
        emit send_ui_action(dj::UIActionEnum::send_energy_target, 0, dj::control_value());
    }
}

void AutoMixManager::RemoveTrack(const QString& path)
{
    m_tracks.removeAll(path);
    for (qsizetype i = m_plan.size() - 1; i >= 0; --i) {
        if (m_plan[i] != path)
            continue;
        m_plan.removeAt(i);
        if (m_planCursor >= i)
            --m_planCursor;
    }
}

} // namespace dj::dbase
