#pragma once

#include "core/AUDIOEnum.h"
#include "core/AudioProperty.h"
#include "core/AudioRecords.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QVariant>
#include <array>
#include <atomic>
#include <vector>

namespace dj {
class IBeatProgressSource;
}

namespace dj::audio {

class EffectConfig;
class IAudioEffect;

// Dry copy of a bank, shared by the bank's dry-copy and wet-mix DSPs.
struct EffectBankDryRecord
{
    std::vector<float> buffer; // interleaved samples, allocated once
    std::atomic<unsigned int> copied {0};
    std::atomic<float> wetness {0.0f};
};

// audio thread: BASS DSP functions bracketing a bank; `user` is the bank's dry record.
void DryStreamDSPProc(unsigned int handle, unsigned int channel, void* buffer, unsigned int length, void* user);
void WetStreamDSPProc(unsigned int handle, unsigned int channel, void* buffer, unsigned int length, void* user);

// One effect of a bank (or of the filter-knob list): the deck's own copy and its knobs.
struct EffectSlot
{
    IAudioEffect* effect = nullptr; // owned
    int position = 0;
    QString name;
    bool active = false;
    std::array<AUDIOEffectParam, EFFECT_PARAM_COUNT> reports {};
    std::array<QString, EFFECT_PARAM_COUNT> friendlyTexts;
    std::array<AudioProperty, EFFECT_PARAM_COUNT> params;
};

// A deck's two effect banks and its filter-knob list, following the effect list. The deck
// owns it and forwards its reports. Engine thread only; the DSPs run on the audio thread.
class DeckEffectBanks : public QObject
{
    Q_OBJECT
public:
    static constexpr int kBanks = 2;

    DeckEffectBanks(int deckNumber, IBeatProgressSource* beatSource, QObject* parent = nullptr);
    ~DeckEffectBanks() override;

    void updateCustomEffects(EffectConfig* list);
    void resetEffects(unsigned int channel);
    void sendEffects(int bank);
    bool ModifyEffectParam(int slot, int knob, float value, int bank);
    void UpdateEffectFriendlyText(int slot, int knob, int bank);
    bool ModifyEffectParamLimits(int slot, int knob, double a, double b, int bank);
    bool ActivateEffect(int position, int on, int bank);
    // The slot index a 1-based position names through the order list (the current effect
    // for 0 or a position without an entry); -1 for an invalid bank or slot.
    int slotForPosition(int bank, int position) const;
    // Switches one slot by its index, as ActivateEffect does for a position.
    bool activateSlot(int bank, int slot, bool on);
    // Puts the effect of slot index `slot` at the 1-based `position` and makes it the current
    // effect. The effect that stood there moves to where the new one was, when another of
    // the first `shown` positions showed it, and else leaves the positions switched off; each
    // position keeps its on state. False for an invalid bank, position or slot.
    bool selectEffect(int bank, int position, int slot, int shown);
    // The effects' new beat source, for slots made from now on and the slots already made.
    void setBeatSource(IBeatProgressSource* source);
    void setEffectBank(int bank, bool on, bool macro);
    void toggleEffectBank(int bank, bool macro);
    void setEffectBankWetness(int bank, float wetness);
    void clampEffectBankWetness(int bank, float a, float b);
    void StoreRestoreNonMacroVal(bool store, int bank);
    void deleteEffects();

    void setOrder(int bank, const QList<int>& order) { m_banks[bank].order = order; }
    QList<int> order(int bank) const { return m_banks[bank].order; }
    int slotCount(int bank) const { return int(m_banks[bank].effectSlots.size()); }
    const EffectSlot& slotAt(int bank, int index) const { return m_banks[bank].effectSlots[index]; }
    bool bankOn(int bank) const { return m_banks[bank].manualOn || m_banks[bank].macroOn; }
    bool manualOn(int bank) const { return m_banks[bank].manualOn; }
    bool macroOn(int bank) const { return m_banks[bank].macroOn; }
    IBeatProgressSource* beatSource() const { return m_beatSource; }
    QList<EffectSlot>& filterKnobList() { return m_filterKnob; }
    int currentEffect() const { return m_current; }
    EffectBankDryRecord& dryRecord(int bank) { return *m_banks[bank].dry; }
    // Whether the channel skips the unit's dry copy and wet mix (no effect of it runs).
    bool dryWetSkipped(int bank) const { return m_banks[bank].dryWetSkipped; }
    AUDIOEffectBankActivationStatus status() const { return m_status; }

public slots:
    void receiveCustomEffectListElementAdded(dj::audio::IAudioEffect* effect);
    void receiveCustomEffectListElementAboutToBeRemoved(dj::audio::IAudioEffect* effect, int effectId);
    void receiveCustomEffectListElementEdited(dj::audio::IAudioEffect* effect);

signals:
    void stream_property_changed(dj::AUDIOEnum property, int deck, QVariant value);

private:
    struct Bank
    {
        QList<EffectSlot> effectSlots;
        QList<int> order;
        std::unique_ptr<EffectBankDryRecord> dry;
        QList<std::array<double, EFFECT_PARAM_COUNT>> savedKnobs;
        float savedWetness = 0.0f;
        bool manualOn = false;
        bool macroOn = false;
        unsigned int dsps[4] = {};
        bool dryWetSkipped = false; // dsps bypassed: no effect of the bank runs
    };

    EffectSlot makeSlot(IAudioEffect* source, int position);
    void placeInBank(EffectSlot& slot, int bank);
    void followBypass(IAudioEffect* effect);
    void updateDryWetBypass(int bank, bool effectStarting = false);
    void refreshStatus();
    bool validKnob(int bank, int slot, int knob) const;
    static int bankOffset(int bank) { return bank == 0 ? 6 : 3; }

    int m_deck;
    IBeatProgressSource* m_beatSource;
    unsigned int m_channel = 0;
    std::array<Bank, kBanks> m_banks;
    QList<EffectSlot> m_filterKnob;
    int m_current = 0;
    AUDIOEffectBankActivationStatus m_status;
};

} // namespace dj::audio
