#pragma once

#include "audio/effects/zpeffects/ZPKitFilter.h"

namespace quvara::fx {
class LoopRoll;
}

namespace dj::audio {

using ZPFilterLoopRoll_minmax_struct = ZPFilter_minmax_struct;

// Initialises `instance` for a tempo while keeping its parameters and fade curve, then runs an
// empty block; returns that block's code.
int InitLoopRollAndKeepParams(quvara::fx::LoopRoll* instance, int bpm, int maxBeats, int maxCrossfadeMs);

// Beat repeat: while its effect runs, a loop of whole beats captured from the next beat plays
// over and over, mixed with the live stream.
class ZPFilterLoopRoll : public ZPKitFilter
{
    Q_OBJECT
public:
    ZPFilterLoopRoll(float sampleRate, int channels);
    ZPFilterLoopRoll(ZPFilterLoopRoll& source);

    QString GetFilterName() const override { return QStringLiteral("LoopRoll"); }
    ZPFilterBaseType_enum GetFilterType() const override { return ZPFilterType_LoopRoll; }
    int SetBypass(bool bypass) override;
    bool SetSampleRate(int rate) override;
    // Re-tunes a stopped loop to the deck tempo (runs where the effect is switched on).
    void Activate() override;

    float loopTempo() const
    {
        settleSound();
        return m_loopTempo;
    }
    int GetFadeType();

protected:
    void applyPaneEdit(const FilterPaneEdit& edit) override
    {
        switch (edit.kind) {
        case FilterPaneEdit::Mode:
            receiveFadeTypeChanged(edit.index);
            return;
        default:
            ZPKitFilter::applyPaneEdit(edit);
        }
    }

public slots:
    void receiveFadeTypeChanged(int index);

protected:
    quvara::fx::FxProcessor* makeKit(float rate, int& code) override;
    void copyKitState(const quvara::fx::FxProcessor& from, quvara::fx::FxProcessor& to) override;
    int processLocked(float** in, float** out, int frames) override;
    void clearTailLocked() override;
    void beforeBlockLocked() override { }
    void saveAttributes(QDomElement& element) override;
    bool loadAttributes(const QDomElement& element) override;

private:
    quvara::fx::LoopRoll* roll() const;

    float m_loopTempo = 120.0f;
};

} // namespace dj::audio
