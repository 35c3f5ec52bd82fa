#pragma once

#include "audio/effects/DeckEffectBanks.h"
#include "audio/effects/zpeffects/IAudioEffect.h"
#include "core/AUDIOEnum.h"
#include "core/AudioProperty.h"
#include "core/control_value.h"

#include <QList>
#include <QObject>
#include <QVariant>
#include <functional>

namespace dj::audio {

class CAudioEffectZPEffect;

// A deck's filter knob (the pass filter or one of four filter effects from the deck's
// filter-knob list) and its magic-crossfader effect. The deck owns it; engine thread only.
class DeckFilterKnob : public QObject
{
    Q_OBJECT
public:
    struct DeckHooks
    {
        std::function<void()> clearGainTakeover; // the deck's gain knob meets its value again
        std::function<void()> pitchResetStart; // gradual return of the pitch to zero
    };

    DeckFilterKnob(int deckNumber, QList<EffectSlot>& filterKnobList, DeckHooks hooks, QObject* parent = nullptr);
    ~DeckFilterKnob() override;

    QList<DeckEffectConfig> setPassFilterAmount(dj::control_value value, float* normalised);
    void togglePassFiltering(int request);
    void toggleFilterFX(dj::control_value value, bool keep);
    bool isFilterEnabled() const;
    void sendDoubleEffects();
    // After the mixer settings changed: only the effect the knob's slot now names stays on.
    void applySlotSettings();

    void SetDSP_MagicCrossfaderEffect(unsigned int channel);
    void setMagicCrossfaderAmount(float amount);
    void toggleMagicCrossfader();

    int choice() const { return m_choice; }
    // The name of the effect the knob drives now; empty when its slot names none.
    QString currentEffectName() const;
    const AudioProperty& amount() const { return m_amount; }
    CAudioEffectZPEffect* magicFader() const { return m_magic; }
    bool magicMode() const { return m_magicMode; }

signals:
    void stream_property_changed(dj::AUDIOEnum property, int deck, QVariant value);
    void deckConfigEnded(int deck, QList<dj::DeckEffectConfig> commands);

private:
    int currentIndex() const;
    IAudioEffect* effectAt(int index) const;
    void switchOffOthers(int keepIndex);
    bool magicPitchReset() const;

    int m_deck;
    QList<EffectSlot>& m_list;
    DeckHooks m_hooks;
    int m_choice = 0;
    AudioProperty m_amount {-1, 1, 0};
    dj::control_value m_lastValue;
    CAudioEffectZPEffect* m_magic = nullptr;
    float m_magicAmount = 1.0f;
    bool m_magicMode = false;
};

} // namespace dj::audio
