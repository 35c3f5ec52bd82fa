// Cue points and beat grids edited on the decks or imported, and automatic hot cues
// placed on a track's song sections.
#include "core/global_settings.h"
#include "core/paths.h"
#include "dbase/FPlaylistDatabase.h"

#include <algorithm>
#include <cmath>

namespace dj::dbase {

namespace {

// Automatic cues mark at most this many sections.
constexpr int kMaxAutoCues = 8;

} // namespace

void FPlaylistDatabase::UpdateTrackBPM(const QString& path, float bpm, int key)
{
    if (path.isEmpty())
        return;
    // The path is used as the record's key without conversion, so callers must pass it with
    // universal separators. An unknown path is ignored.
    const TrackPtr track = m_allTracksValue(path);
    if (!track)
        return;
    // A deck's tempo edits are above 0; the 0 of a deck whose track has no tempo leaves
    // the record as it was.
    if (bpm > 0.0f && std::isfinite(bpm))
        track->setTag(ColBpm, QString::number(double(bpm), 'g', 6));
    // A negative key means "not given" and keeps the stored one; 0 counts as a real key.
    if (key >= 0)
        track->setTag(ColKey, QString::number(key));
    m_allTracksInsert(path, track);
}

void FPlaylistDatabase::UpdateTrackBeats(const dj::AUDIOBPMResults& results)
{
    if (results.path.isEmpty())
        return;
    const TrackPtr track = m_allTracksValue(results.path);
    if (!track)
        return;
    {
        // Comparing and writing happen under the lock that bpm_results_received also holds, so an
        // edit and a finished analysis cannot interleave their grids.
        AnalysisLock lock(this);
        QList<std::pair<double, double>> grid;
        grid.reserve(results.beats.size());
        for (const dj::BeatInfo& beat : results.beats)
            grid.append({beat.position, beat.bpm});
        // An edit that leaves grid and downbeat as they are returns here and does not queue the
        // track for saving.
        if (grid == track->getBeats() && results.downbeat == track->getDownbeat())
            return;
        track->setBeats(grid, dj::cfg_gen::BpmType(int(results.smoothing) + 1));
        track->m_timeSignature = results.timeSignature;
        track->setDownbeat(results.downbeat);
    }
    m_allTracksInsert(results.path, track);
    UpdateTracksToSave(track);
}

void FPlaylistDatabase::UpdateTrackCues(const dj::AudioCue& cue)
{
    if (cue.path.isEmpty())
        return;
    const TrackPtr track = m_allTracksValue(cue.path);
    if (!track)
        return;
    const QMap<int, dj::AudioCue> cues = track->getTrackCuePoints();
    // Setting a cue to the value it already has is no change, so the track is not queued for
    // saving.
    const auto it = cues.constFind(cue.number);
    if (it != cues.cend() && *it == cue)
        return;
    track->setTrackCuePoint(cue.number, cue);
    UpdateTracksToSave(track);
}

void FPlaylistDatabase::DeleteTrackCue(const dj::AudioCue& cue)
{
    if (cue.path.isEmpty())
        return;
    const TrackPtr track = m_allTracksValue(cue.path);
    if (!track)
        return;
    track->removeCuePoint(cue.number);
    UpdateTracksToSave(track);
}

QMap<int, dj::AudioCue> FPlaylistDatabase::GetTrackCueInfo(const QString& path)
{
    const TrackPtr track = m_allTracksValue(dj::toUniversalSeparators(path));
    return track ? track->getTrackCuePoints() : QMap<int, dj::AudioCue>();
}

int FPlaylistDatabase::addSeratoHotCues(const QString& path, const QMap<int, dj::AudioCue>& cues)
{
    TrackPtr track;
    {
        AnalysisLock lock(this);
        if (path.isEmpty())
            return 0;
        track = m_allTracksValue(dj::toUniversalSeparators(path));
        if (!track)
            return 0;
        // The whole map is handed over at once, unlike UpdateTrackCues, which sets one number. An
        // empty map leaves the track without cues and returns 0, the same value as for an unknown
        // track.
        track->setTrackCuePoints(cues);
        const QString absolutePath = track->getTag(ColAbsolutePath);
        deferWhileLocked(
            [this, absolutePath] { sendLibraryAction(dj::UIActionEnum::database, absolutePath, QVariant(0)); });
    }
    // The lock has been released here and the deferred action already sent, so the table update
    // follows it.
    emit updateTracksTable(path, false);
    UpdateTracksToSave(track);
    return int(cues.size());
}

int FPlaylistDatabase::AutoCueTrack(const QString& path, bool notify)
{
    TrackPtr track;
    QMap<int, dj::AudioCue> placed;
    {
        AnalysisLock lock(this);
        if (path.isEmpty())
            return 0;
        // Queued before any check, so the notice goes out when the lock is released even if the
        // function then returns 0 without placing cues.
        if (notify)
            deferWhileLocked([this, path] { sendLibraryAction(dj::UIActionEnum::AutoHotCue, path); });
        track = m_allTracksValue(dj::toUniversalSeparators(path));
        if (!track)
            return 0;
        const QMap<int, dj::AudioCue> cues = track->getTrackCuePoints();
        const QList<std::pair<double, double>> grid = track->getBeats();
        const double bpm = track->getFloatBpm();
        bool rateOk = false;
        const double rate = track->getTag(ColSampleRate).toDouble(&rateOk);
        // Grid, tempo and sample rate are all needed to turn seconds into frames and beats. The
        // negated comparisons also refuse values that are not numbers, which a plain "<= 0" would
        // let through.
        if (cues.isEmpty() || grid.isEmpty() || !(bpm > 0.0) || !rateOk || !(rate > 0.0))
            return 0;

        QList<std::pair<double, int>> sections;
        // placed becomes the track's whole cue set, so only the main cue and the sections are
        // carried over. Keeping the sections lets a later run start from them again.
        if (cues.contains(dj::CUE_MAIN))
            placed.insert(dj::CUE_MAIN, cues.value(dj::CUE_MAIN));
        for (auto it = cues.cbegin(); it != cues.cend(); ++it) {
            if (it.key() >= dj::CUE_FIRST_SECTION) {
                placed.insert(it.key(), *it);
                sections.append({it->position, it.key()});
            }
        }
        if (sections.isEmpty())
            return 0;
        // Pairs sort by position first and by cue number second, which the gap search below
        // depends on.
        std::sort(sections.begin(), sections.end());

        // Drop the section closest to its predecessor (the later one on a tie) until eight
        // are left; the first and the last always stay.
        while (sections.size() > kMaxAutoCues) {
            // There are at least nine sections here, so index 1 exists. Positions 0, 10, 12 and 30
            // have gaps of 10, 2 and 18, which makes 12 the one to drop.
            qsizetype nearest = 1;
            double smallest = sections[1].first - sections[0].first;
            for (qsizetype i = 2; i < sections.size(); ++i) {
                const double gap = sections[i].first - sections[i - 1].first;
                if (gap <= smallest) {
                    smallest = gap;
                    nearest = i;
                }
            }
            // If the last section is the nearest, the one before it goes instead, which keeps the
            // end of the track marked.
            sections.removeAt(nearest == sections.size() - 1 ? nearest - 1 : nearest);
        }

        const float snap = dj::global_settings.general.get().snapSize;
        // The length of one snap step in frames: at 120 BPM, 44100 Hz and a snap of 1 it is 0.5 *
        // 44100 = 22050. A snap of 0 counts as one beat here and turns off the rounding below.
        const double beatFrames = 60.0 / bpm * rate * (snap > 0.0f ? double(snap) : 1.0);
        const double firstBeatFrames = grid.first().first * rate;
        // Runs from the last section to the first, because a cue's name is worked out from the cue
        // after it. That one has number n + 2 and must already be in placed.
        for (qsizetype n = sections.size() - 1; n >= 0; --n) {
            dj::AudioCue cue = cues.value(sections[n].second);
            bool isNumber = false;
            // A section whose name is a number takes its colour from it, so "10" gives colour 2.
            // Other names keep the colour they had.
            const int colour = cue.name.toInt(&isNumber);
            if (isNumber)
                cue.color = colour % 8;
            cue.number = int(n + 1);
            // A negative frame position means it was not set, so it is derived from the seconds:
            // 2.5 s at 44100 Hz gives 110250.
            if (cue.positionFrames < 0)
                cue.positionFrames = int64_t(cue.position * rate);
            if (snap > 0.0f) {
                // Rounds to the nearest step counted from the first beat. With steps of 22050 and
                // a first beat at 1000, frame 45500 lies 2.02 steps away and moves to 45100. The
                // seconds are then derived again, so both positions agree.
                const auto beats = int64_t(std::round((double(cue.positionFrames) - firstBeatFrames) / beatFrames));
                cue.positionFrames = int64_t(double(beats) * beatFrames + firstBeatFrames);
                cue.position = double(cue.positionFrames) / rate;
            }
            // The last section has no successor to measure against, so it gets a fixed name; a
            // lone section is therefore named this way.
            if (n == sections.size() - 1) {
                cue.name = tr("OUTRO");
            } else {
                const double bars
                    = double(placed.value(int(n + 2)).positionFrames - cue.positionFrames) / beatFrames * 0.25;
                cue.name = tr("AUTO ") + QString::number(std::lround(bars));
            }
            placed.insert(cue.number, cue);
        }
        track->setTrackCuePoints(placed);
        const QString absolutePath = track->getTag(ColAbsolutePath);
        deferWhileLocked(
            [this, absolutePath] { sendLibraryAction(dj::UIActionEnum::database, absolutePath, QVariant(0)); });
    }
    emit updateTracksTable(path, false);
    UpdateTracksToSave(track);
    // Counts the carried-over cues too: a main cue and three sections give 1 + 3 + 3 = 7 when no
    // numbers coincide.
    return int(placed.size());
}

} // namespace dj::dbase
