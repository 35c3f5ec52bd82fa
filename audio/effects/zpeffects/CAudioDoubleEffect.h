#pragma once

#include "audio/effects/zpeffects/IAudioEffect.h"

namespace dj::audio {

class CAudioEffectZPEffect;

// Two filter-chain effects on one bipolar knob: left of centre plays the left half,
// right of centre the right half, the centre switches both off. May carry deck commands.
class CAudioDoubleEffect : public IAudioEffect
{
    Q_OBJECT
public:
    static constexpr int kKnobs = 6;

    CAudioDoubleEffect(QObject* parent, int priorityLevel0, int priorityLevel1);
    // A copy follows `source`'s halves and deck commands. It has no parent: the deck that
    // asked for it owns it (it lives on the deck's thread, not the source's).
    explicit CAudioDoubleEffect(CAudioDoubleEffect& source);
    ~CAudioDoubleEffect() override;

    IAudioEffect* Copy() override;
    void SetChannel(unsigned int channel) override;
    bool ActivateEffect(bool on) override;
    int GetNumParams() override { return kKnobs; }
    QString GetParamName(int knob) override;
    float GetParamMin(int knob) override;
    float GetParamMax(int knob) override;
    float GetParamDefault(int knob) override;
    QString GetFriendlyParamValue(int knob) override;
    void ModifyParam(int knob, float value) override;
    void ModifyDataValue(int row, int knob, float value) override;
    void restoreDefaults() override;
    bool SetSampleRate(int rate) override;
    QDomElement SaveConfig(QDomElement& parent) override;
    void LoadConfig(const QDomElement& element, bool settingsPanes) override;
    void setBeatSource(IBeatProgressSource* source) override;

    float GetParamValue(int knob) const;
    CAudioEffectZPEffect* leftEffect() const { return m_left; }
    CAudioEffectZPEffect* rightEffect() const { return m_right; }
    bool isCopy() const { return m_isCopy; }

    // Text form of one deck command: "action|off;x1xy1;x2xy2;".
    static QString deckCommandToString(const DeckEffectConfig& command);
    static DeckEffectConfig deckCommandFromString(const QString& text);

public slots:
    void receiveConfigChanged(dj::audio::IAudioEffect* source);

private:
    bool m_isCopy = false;
    CAudioEffectZPEffect* m_left = nullptr;
    CAudioEffectZPEffect* m_right = nullptr;
    double m_values[kKnobs] = {};
    EffectKnobRanges m_ranges;
};

} // namespace dj::audio
