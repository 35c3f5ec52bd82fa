#pragma once

// What a deck asks of the track library when it opens and plays a track: the stored
// information of a path (tags, beat grid, cues, gain, key), an analysis of a track that has
// none, and the play count. The library database implements it; a deck without one takes
// what it needs from the file itself.
#include "core/AudioRecords.h"

#include <QString>

namespace dj::audio {

class ITrackLibrary
{
public:
    virtual ~ITrackLibrary() = default;
    // False when the library knows nothing of the path. The record's analysed flag says
    // whether its tempo, key and sections come from an analysis.
    virtual bool GetMediaInfo(const QString& path, dj::AUDIOTrackInfo& info) = 0;
    // Queues a track that is not analysed yet for analysis on behalf of a deck.
    virtual void requestAnalysis(const QString& path, int deck) { }
    // One more play of the track: its play count and played dates.
    virtual void UpdateTrackPlayCount(const QString& path) { }
    // The energy level (1-10) of a track the library knows; -1 when it has none.
    virtual int getEnergyLevel(const QString& path) { return -1; }
    // The energy level the library's suggestions aim at; -1 when none is set.
    virtual int getTargetedEnergyLevel() { return -1; }
    // A sample recorded into a sampler slot joins the library as a sample.
    virtual void registerRecordedSample(const QString& path) { }

    // The automix queue. Until the library has one the queue is empty: automix cannot start.
    // Builds the queue from the list shown on `channel` (or resumes it when the list is
    // unchanged) and returns the track to start with; an empty path when nothing can be mixed.
    virtual dj::AUDIOTrackInfo StartMix(int channel, bool smart, const QString& startTrack) { return {}; }
    // Advances to the next queued track and returns it; an empty path when none is left.
    virtual dj::AUDIOTrackInfo SetNextAutomixTrack() { return {}; }
    virtual void RemoveTrackFromMix(const QString& path) { }
    virtual int GetCurrentAutomixTrack() { return -1; }
    virtual int NumberOfAutomixTracks() { return 0; }
    virtual int NumberOfAutomixTracksPlayed() { return 0; }
};

} // namespace dj::audio
