/*
 * Answers position and stem queries from the engine, and gives the waveform reader a callback that
 * wraps a deck's stems manager. install sets both sources together, and a null engine clears both.
 * The engine is held through QPointer, so once it is deleted the queries give 0 or an empty list.
 */
#include "app/EngineDeckPositions.h"

#include "analysis/WaveformReaderThread.h"
#include "audio/control/BassControl.h"
#include "audio/deck/StemsManager.h"

namespace {

// A deck's separated stems as the waveform reader reads them.
class EngineStemAudio final : public WaveformReaderThread::StemAudio
{
public:
    explicit EngineStemAudio(QSharedPointer<dj::audio::StemsManager> manager)
        : m_manager(std::move(manager))
    { }
    qint64 read(float (*destination)[2], qint64 frame, qint64 count, int stem) override
    {
        // The single stem goes in as an array of length 1.
        return m_manager->getOutputBuffer(destination, frame, count, &stem, 1, false);
    }
    qint64 separatedFrames() const override
    {
        // The voice store's fill stands for the stems' progress. A stereo float frame takes 8
        // bytes, so start frame 1000 with a fill of 8000 gives 2000.
        return m_manager->startFrame() + qint64(m_manager->storeFill(dj::STEM_VOICE) / (2 * sizeof(float)));
    }

private:
    // Shared ownership keeps the manager alive for as long as the reader holds this object.
    QSharedPointer<dj::audio::StemsManager> m_manager;
};

} // namespace

EngineDeckPositions::EngineDeckPositions(dj::audio::BassControl* engine)
    : m_engine(engine)
{ }

void EngineDeckPositions::install(dj::audio::BassControl* engine)
{
    dj::view::DeckPositionSource::install(engine ? std::make_shared<EngineDeckPositions>(engine) : nullptr);
    if (!engine) {
        WaveformReaderThread::setStemsSource({});
        return;
    }
    QPointer<dj::audio::BassControl> guarded(engine);
    WaveformReaderThread::setStemsSource([guarded](int deckIndex) {
        WaveformReaderThread::DeckStems stems;
        dj::audio::BassControl* control = guarded.data();
        if (!control)
            return stems;
        // Without a manager the audio stays unset, but the active stems are still reported.
        if (auto manager = control->getStemsManager(deckIndex))
            stems.audio = std::make_shared<EngineStemAudio>(std::move(manager));
        stems.activeStems = control->getActiveStems(deckIndex);
        return stems;
    });
}

double EngineDeckPositions::playPosition(int deck) const
{
    return m_engine ? m_engine->getDeckSecondPosition(deck).second : 0.0;
}

double EngineDeckPositions::slipPosition(int deck) const
{
    return m_engine ? m_engine->getDeckSlipPosition(deck) : 0.0;
}

QList<dj::StemOutputType> EngineDeckPositions::activeStems(int deck) const
{
    QList<dj::StemOutputType> stems;
    // Decks count from 1 here and from 0 in getActiveStems: deck 3 asks for index 2. The position
    // calls above pass the deck unchanged.
    if (m_engine)
        for (int stem : m_engine->getActiveStems(deck - 1))
            stems << dj::StemOutputType(stem);
    return stems;
}
