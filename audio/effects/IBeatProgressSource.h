#pragma once

#include <QObject>

namespace dj {

// Tempo and beat phase of the deck that plays an effect. The deck implements it; effects
// and filters only read it (on the audio thread) and never own it.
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
};

} // namespace dj
