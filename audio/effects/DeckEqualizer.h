#pragma once

#include "core/AUDIOEnum.h"
#include "core/AudioProperty.h"

#include <QDomNode>
#include <QObject>
#include <QVariant>
#include <array>
#include <functional>

namespace dj::audio {

class IAudioEffect;

// A deck's three-band equaliser: band effects built from eq.xml, band kills, band fades and
// the all-bands-cut rule. The deck owns it, hands it its channel and gain stage, and
// forwards its reports. Engine thread only.
class DeckEqualizer : public QObject
{
    Q_OBJECT
public:
    enum Band { Low = 0, Mid = 1, High = 2 };
    static constexpr int kBands = 3;

    struct GainStage
    {
        // Sets the deck gain stage's linear factor (0 silences the deck).
        std::function<void(float)> setFactor;
        // Recomputes the factor from the deck's gain (the deck's setGain with its gain).
        std::function<void()> restore;
    };

    DeckEqualizer(int deckNumber, GainStage gainStage, QObject* parent = nullptr);
    ~DeckEqualizer() override;

    // Builds the bands when `configuredType` differs from the last build, then attaches them.
    void SetDSP_EQ(unsigned int channel, int configuredType);
    void Update_EQ(int configuredType);
    void UpdateEQeffectFromQDomNode(Band band, const QDomNode& node);

    bool setBass(float v) { return setBand(Low, v); }
    bool setMid(float v) { return setBand(Mid, v); }
    bool setTreble(float v) { return setBand(High, v); }
    bool setBand(Band band, float v);
    double getBand(Band band, double* out) const;
    bool kill(Band band, int on);
    bool toggleKill(Band band) { return kill(band, m_killed[band] ? 0 : 1); }
    bool applyEQFade(float fade, int band);
    void UpdateKillAllBands();

    IAudioEffect* bandEffect(Band band) const { return m_bands[band]; }
    const AudioProperty& knob(Band band) const { return m_knobs[band]; }
    // The knob itself, for the engine's soft takeover state; values go through the setters.
    AudioProperty& knob(Band band) { return m_knobs[band]; }
    bool killed(Band band) const { return m_killed[band]; }
    float fade(Band band) const { return m_fade[band]; }
    bool isolator() const { return m_isolator; }
    bool allBandsCut() const { return m_allCut; }
    int eqType() const { return m_eqType; }
    int killEffectCount(Band band) const;

signals:
    void stream_property_changed(dj::AUDIOEnum property, int deck, QVariant value);

private:
    void applyBand(Band band);
    void report(Band band);

    int m_deck;
    GainStage m_gain;
    unsigned int m_channel = 0;
    int m_eqType = -1;
    bool m_isolator = false;
    bool m_allCut = false;
    std::array<IAudioEffect*, kBands> m_bands {};
    std::array<AudioProperty, kBands> m_knobs {
        AudioProperty(-1, 1, 0), AudioProperty(-1, 1, 0), AudioProperty(-1, 1, 0)};
    std::array<float, kBands> m_fade {1.0f, 1.0f, 1.0f};
    std::array<bool, kBands> m_killed {};
    std::array<std::array<unsigned int, 3>, kBands> m_killFx {};
};

} // namespace dj::audio
