#pragma once

#include <QObject>

namespace dj {

// What a deck offers the master tempo clock when it leads the tempo: its phase, its
// position in the measure and its tempo. Implemented by the deck.
class IBeatProgressSource : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;
    ~IBeatProgressSource() override = default;

    // Phase inside the current beat, 0 <= p < 1. Called on audio threads.
    virtual double getBeatProgress() = 0;
    // Position inside the current four-beat measure, in beats, 0 <= m < 4.
    virtual double getMeasureProgress() = 0;
    virtual double getBPM() = 0;
    virtual void setBPM(double bpm) = 0;
    virtual bool isSyncEnabled() = 0;
    // The deck index (deck number - 1).
    virtual int getSourceID() = 0;

signals:
    void BPMChanged(int deck, double tempo);
    // A beat of the source's track was just reached.
    void beatNow();
};

}  // namespace dj
