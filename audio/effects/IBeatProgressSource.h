#pragma once

#include <QObject>

namespace dj {

// Tempo and beat phase of a deck. The deck implements it; effects and filters read it (on
// the audio thread) and the master tempo clock follows the leading deck through it. None
// of them owns it.
class IBeatProgressSource : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    // Elapsed fraction of the current beat in [0, 1); -1 without a beat grid.
    virtual double getBeatProgress() = 0;
    virtual double getMeasureProgress() = 0;
    // Current tempo in BPM; 0 or less means no tempo.
    virtual double getBPM() = 0;
    virtual void setBPM(double bpm) = 0;
    // Used when the deck leads the engine's master tempo clock.
    virtual bool isSyncEnabled() = 0;
    // The deck index (deck number - 1).
    virtual int getSourceID() = 0;

signals:
    void BPMChanged(int deck, double tempo);
    // A beat of the source's track was just reached.
    void beatNow();
};

} // namespace dj
