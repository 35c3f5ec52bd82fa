#pragma once

#include "audio/effects/zpeffects/ZPFilterBase.h"

#include <atomic>

namespace quvara::fx {
class FxProcessor;
class LfoFxProcessor;
} // namespace quvara::fx

namespace dj::audio {

// One row of a tempo-locked parameter's note table.
struct NoteLength
{
    const char* name;
    double bars;
};
// The delay's note lengths, 1/32 to one bar.
extern const NoteLength kDelayNoteLengths[7];
// The oscillator note lengths of the chorus/flanger, phaser and resonance: 16 bars to 1/16.
extern const NoteLength kLfoNoteLengths[11];

// Base of the filters that drive one effect component of platform/fx: processing with the
// sound state held (the component is the processing thread's; editors hand their changes
// over), the component's parameters, bypass and reset, the sample-rate change (a new
// component built by the editor and swapped in by the processing thread), the oscillator
// settings and their attributes, and an optional tempo-locked row whose value is a note index
// instead of a number.
class ZPKitFilter : public ZPFilterBase
{
    Q_OBJECT
public:
    ~ZPKitFilter() override;

    // audio thread
    int Process(float** in, float** out, int frames) override;
    float GetParam(int param) override;
    int SetBypass(bool bypass) override;
    bool GetBypass() override;
    int Reset() override;
    bool SetSampleRate(int rate) override;
    ZPFilterParamInfo GetParamInfo(int param, int knobPosition) override;
    void SaveConfig(QDomElement& element) override;
    // audio thread: filters that keep a tail clear it here, or on their next block when an
    // editor holds the sound state, so an effect switched on again never plays an old tail.
    void effectWasTurnedOff() override;
    void changeParam(
        int param, float value, float min, float max, int beatIndex, const QList<QPointF>& points) override;

    int GetLfoType();
    int GetLfoPhaseBetweenChannels();
    bool GetAddDenormalNoise();
    void SetLfoType(int type);
    void SetLfoPhaseBetweenChannels(int index);
    void SetAddDenormalNoise(bool on);

    bool useBpm() const { return m_useBpm.load(std::memory_order_relaxed); }
    // The tempo-locked row (-1 when the class has none) and its note table.
    int tempoRow() const { return m_tempoRow; }
    const NoteLength* noteTable() const { return m_notes; }
    int noteCount() const { return m_noteCount; }
    int noteIndex() const { return m_noteIndex.load(std::memory_order_relaxed); }
    void setNoteIndex(double index);
    // The deck tempo, or 90 BPM without a source or with a tempo that is not a positive number.
    double tempoBpm() const;
    // Seconds of the note length `index` at the current tempo.
    double noteSeconds(int index) const;
    quvara::fx::FxProcessor* kit() const { return m_kit; }

public slots:
    void receiveUseBPM(bool on);
    void receiveLfoTypeChanged(int index);
    void receivePhaseBetweenChanged(int index);
    void receiveNosieAdditionChanged(bool on);

protected:
    ZPKitFilter() = default;
    // A new component for `rate` with the class's initial settings; `code` takes the create code.
    virtual quvara::fx::FxProcessor* makeKit(float rate, int& code) = 0;
    // Copies every setting of `from` into `to` (both of this class's kind).
    virtual void copyKitState(const quvara::fx::FxProcessor& from, quvara::fx::FxProcessor& to);
    // audio thread, with the sound state held, before the component runs: the tempo lock of an
    // oscillator rate.
    virtual void beforeBlockLocked();
    // The block through the component, with the sound state held; returns its code.
    virtual int processLocked(float** in, float** out, int frames);
    // Clears the tail, with the sound state held.
    virtual void clearTailLocked();

    void applyPaneEdit(const FilterPaneEdit& edit) override;
    // Creates the component and sets up the tables; for constructors.
    void setUpKit(float sampleRate, int channels, const ZPFilter_minmax_struct* rows,
        const ZPFilterParamDescription* descriptions, int count);
    // The tempo-locked row, its note table and whether knob positions round to a note.
    void setTempoRow(int row, const NoteLength* notes, int noteCount, bool knobRounds);
    void setClearsTail(bool on) { m_clearsTail = on; }
    int setParamLocked(int param, float value) override;
    int applyKnobLocked(int param, int knobPosition) override;
    void saveAttributes(QDomElement& element) override;
    bool loadAttributes(const QDomElement& element) override;
    bool paramLoaded(int param, const QDomElement& element) const override;
    quvara::fx::LfoFxProcessor* lfoKit() const;
    // For the oscillator-rate lock: sets the rate from the note length when the period changed.
    void applyLockedRate();
    // The component value of the tempo-locked row for a note: the oscillator rate in hertz.
    virtual float lockedValue(int note) const { return float(1.0 / noteSeconds(note)); }

    quvara::fx::FxProcessor* m_kit = nullptr;
    int m_tempoRow = -1;
    const NoteLength* m_notes = nullptr;
    int m_noteCount = 0;
    bool m_knobRounds = true;

private:
    bool m_clearsTail = false;
    std::atomic<bool> m_clearPending {false};
    std::atomic<bool> m_useBpm {false};
    std::atomic<int> m_noteIndex {0};
};

} // namespace dj::audio
