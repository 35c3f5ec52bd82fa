#pragma once

// The library database as the decks see it: the stored information of a track when a deck
// opens it, analysis requests for tracks without one, and the play count. The deck owns the
// interface, the library implements it, so the deck never links the library.
#include "audio/deck/ITrackLibrary.h"
#include "dbase/Track.h"

namespace dj::dbase {

class FPlaylistDatabase;

class DeckTrackLibrary : public dj::audio::ITrackLibrary
{
public:
    // Null uses the process-wide library.
    explicit DeckTrackLibrary(FPlaylistDatabase* database = nullptr);

    bool GetMediaInfo(const QString& path, dj::AUDIOTrackInfo& info) override;
    void requestAnalysis(const QString& path, int deck) override;
    void UpdateTrackPlayCount(const QString& path) override;
    int getEnergyLevel(const QString& path) override;
    int getTargetedEnergyLevel() override;
    void registerRecordedSample(const QString& path) override;
    dj::AUDIOTrackInfo StartMix(int channel, bool smart, const QString& startTrack) override;
    dj::AUDIOTrackInfo SetNextAutomixTrack() override;
    void RemoveTrackFromMix(const QString& path) override;
    int GetCurrentAutomixTrack() override;
    int NumberOfAutomixTracks() override;
    int NumberOfAutomixTracksPlayed() override;

    // The deck's record of a library track.
    static dj::AUDIOTrackInfo trackInfo(Track& track, const QString& path);

private:
    FPlaylistDatabase* database();

    FPlaylistDatabase* m_database;
};

} // namespace dj::dbase
