#include "dbase/DeckTrackLibrary.h"

#include <QFileInfo>

#include "dbase/FPlaylistDatabase.h"

#include "core/paths.h"

namespace dj::dbase {

DeckTrackLibrary::DeckTrackLibrary(FPlaylistDatabase* database)
    : m_database(database)
{ }

FPlaylistDatabase* DeckTrackLibrary::database()
{
    return m_database ? m_database : FPlaylistDatabase::getInstance();
}

dj::AUDIOTrackInfo DeckTrackLibrary::trackInfo(Track& track, const QString& path)
{
    return FPlaylistDatabase::trackInfoOf(track, path);
}

bool DeckTrackLibrary::GetMediaInfo(const QString& path, dj::AUDIOTrackInfo& info)
{
    if (path.isEmpty())
        return false;
    FPlaylistDatabase* db = database();
    // A path new to the library gets its record and its tags queued; the deck then reads
    // the file itself.
    const bool known = db->m_allTracksContains(dj::toUniversalSeparators(path));
    dj::AUDIOTrackInfo stored = db->GetMediaInfo(path, false, -1, dj::ANALYZE_PRIORITY_LOW, {});
    if (!known)
        return false;
    info = std::move(stored);
    return true;
}

void DeckTrackLibrary::requestAnalysis(const QString& path, int deck)
{
    database()->GetMediaInfo(path, true, deck, dj::ANALYZE_PRIORITY_HIGH, {});
}

void DeckTrackLibrary::UpdateTrackPlayCount(const QString& path)
{
    // The deck calls this on the engine thread: memory only, the save thread writes.
    database()->UpdateTrackPlayCount(path);
}

void DeckTrackLibrary::registerRecordedSample(const QString& path)
{
    if (path.isEmpty())
        return;
    const QString key = dj::toUniversalSeparators(path);
    FPlaylistDatabase* db = database();
    if (!db->m_allTracksContains(key)) {
        const TrackPtr track = TrackPtr::create(QFileInfo(key), true, false);
        db->m_allTracksInsert(key, track);
        db->SaveTrackToDB(track);
    }
    db->CheckAndAddSample(key);
    db->SaveSampleToDB(key);
}

int DeckTrackLibrary::getEnergyLevel(const QString& path)
{
    if (path.isEmpty())
        return -1;
    const TrackPtr track = database()->m_allTracksValue(dj::toUniversalSeparators(path));
    return track ? track->getEnergyLevel() : -1;
}

int DeckTrackLibrary::getTargetedEnergyLevel()
{
    return database()->getTargetedEnergyLevel();
}

dj::AUDIOTrackInfo DeckTrackLibrary::StartMix(int channel, bool smart, const QString& startTrack)
{
    return database()->StartMix(channel, smart, startTrack);
}

dj::AUDIOTrackInfo DeckTrackLibrary::SetNextAutomixTrack()
{
    return database()->SetNextAutomixTrack();
}

void DeckTrackLibrary::RemoveTrackFromMix(const QString& path)
{
    database()->RemoveTrackFromMix(path);
}

int DeckTrackLibrary::GetCurrentAutomixTrack()
{
    return database()->GetCurrentAutomixTrack();
}

int DeckTrackLibrary::NumberOfAutomixTracks()
{
    return database()->NumberOfAutomixTracks();
}

int DeckTrackLibrary::NumberOfAutomixTracksPlayed()
{
    return database()->NumberOfAutomixTracksPlayed();
}

} // namespace dj::dbase
