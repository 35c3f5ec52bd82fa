#include "app/EngineDeckPositions.h"

#include "audio/control/BassControl.h"

EngineDeckPositions::EngineDeckPositions(dj::audio::BassControl* engine)
    : m_engine(engine)
{ }

void EngineDeckPositions::install(dj::audio::BassControl* engine)
{
    dj::view::DeckPositionSource::install(engine ? std::make_shared<EngineDeckPositions>(engine) : nullptr);
}

double EngineDeckPositions::playPosition(int deck) const
{
    return m_engine ? m_engine->getDeckSecondPosition(deck).second : 0.0;
}

double EngineDeckPositions::slipPosition(int deck) const
{
    return m_engine ? m_engine->getDeckSlipPosition(deck) : 0.0;
}

QList<dj::StemOutputType> EngineDeckPositions::activeStems(int) const
{
    // The decks report no separated stems yet.
    return {};
}
