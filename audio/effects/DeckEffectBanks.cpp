#include "audio/effects/DeckEffectBanks.h"

#include "audio/effects/EffectSettings.h"
#include "audio/effects/zpeffects/EffectRetirement.h"
#include "audio/effects/dsp/EngineHelpers.h"
#include "audio/effects/zpeffects/CAudioDoubleEffect.h"
#include "audio/effects/zpeffects/CAudioEffectZPEffect.h"
#include "audio/effects/zpeffects/EffectConfig.h"
#include "core/ProfileProbe.h"
#include "core/control_value.h"
#include "platform/bass/bass.h"
#include "platform/bass/bass_ext.h"

#include <algorithm>
#include <cstring>

namespace dj::audio {

// audio thread
void DryStreamDSPProc(unsigned int, unsigned int, void* buffer, unsigned int length, void* user)
{
    auto* dry = static_cast<EffectBankDryRecord*>(user);
    if (!dry || !buffer)
        return;
    ProfileProbe probe(EffectBankDryCopy);
    // A block longer than the buffer keeps its first part; the wet mix blends only that.
    const unsigned int n = std::min<unsigned int>(length / 4u, unsigned(dry->buffer.size()));
    std::memcpy(dry->buffer.data(), buffer, size_t(n) * 4u);
    dry->copied.store(n, std::memory_order_release);
}

// audio thread
void WetStreamDSPProc(unsigned int, unsigned int, void* buffer, unsigned int length, void* user)
{
    auto* dry = static_cast<EffectBankDryRecord*>(user);
    if (!dry || !buffer || length <= 3)
        return;
    ProfileProbe probe(EffectBankWetMix);
    auto* out = static_cast<float*>(buffer);
    const unsigned int n = std::min(length / 4u, dry->copied.load(std::memory_order_acquire));
    const float* d = dry->buffer.data();
    // One wetness for the whole block, so both channels of a frame always agree.
    const double w = dry->wetness.load(std::memory_order_relaxed);
    const double dryShare = 1.0 - w;
    for (unsigned int i = 0; i + 1 < n; i += 2) {
        out[i] = float(w * out[i] + dryShare * d[i]);
        out[i + 1] = float(w * out[i + 1] + dryShare * d[i + 1]);
    }
}

DeckEffectBanks::DeckEffectBanks(int deckNumber, IBeatProgressSource* beatSource, QObject* parent)
    : QObject(parent)
    , m_deck(deckNumber)
    , m_beatSource(beatSource)
{
    // 0.2 s of interleaved stereo at the program rate.
    const size_t capacity = size_t(2 * std::max(effectSampleRate(), 44100) / 5);
    for (Bank& b : m_banks) {
        b.dry = std::make_unique<EffectBankDryRecord>();
        b.dry->buffer.assign(capacity, 0.0f);
    }
}

DeckEffectBanks::~DeckEffectBanks()
{
    removeEffectFollower(this);
    deleteEffects();
}

void DeckEffectBanks::deleteEffects()
{
    for (Bank& b : m_banks) {
        for (unsigned int& h : b.dsps) {
            if (h && m_channel)
                BASS_ChannelRemoveDSP(m_channel, h);
            h = 0;
        }
        for (EffectSlot& s : b.effectSlots)
            delete s.effect;
        b.effectSlots.clear();
        b.order.clear();
        b.savedKnobs.clear();
        b.dryWetSkipped = false;
    }
    for (EffectSlot& s : m_filterKnob)
        delete s.effect;
    m_filterKnob.clear();
}

void DeckEffectBanks::updateCustomEffects(EffectConfig* list)
{
    if (!list)
        return;
    addEffectFollower(this);
    for (int i = 0; IAudioEffect* e = list->getEffect(i); ++i)
        receiveCustomEffectListElementAdded(e);
    connect(
        list, &EffectConfig::customEffectListElementAdded, this, &DeckEffectBanks::receiveCustomEffectListElementAdded);
    connect(list, &EffectConfig::customEffectListElementAboutToBeRemoved, this,
        &DeckEffectBanks::receiveCustomEffectListElementAboutToBeRemoved);
    connect(list, &EffectConfig::customEffectEdit, this, &DeckEffectBanks::receiveCustomEffectListElementEdited);
}

EffectSlot DeckEffectBanks::makeSlot(IAudioEffect* source, int position)
{
    EffectSlot slot;
    slot.effect = source->Copy();
    slot.effect->restoreDefaults();
    slot.effect->setBeatSource(m_beatSource);
    slot.position = position;
    slot.name = slot.effect->GetName();
    followBypass(slot.effect);
    const int n = std::min(slot.effect->GetNumParams(), EFFECT_PARAM_COUNT);
    for (int k = 0; k < n; ++k) {
        slot.params[k]
            = AudioProperty(slot.effect->GetParamMin(k), slot.effect->GetParamMax(k), slot.effect->GetParamDefault(k));
    }
    return slot;
}

void DeckEffectBanks::followBypass(IAudioEffect* effect)
{
    auto* zp = qobject_cast<CAudioEffectZPEffect*>(effect);
    if (!zp)
        return;
    connect(
        zp, &CAudioEffectZPEffect::bypassChanged, this,
        [this, effect](bool bypassed) {
            for (int bank = 0; bank < kBanks; ++bank) {
                const QList<EffectSlot>& held = m_banks[bank].effectSlots;
                if (std::any_of(held.begin(), held.end(), [effect](const EffectSlot& s) { return s.effect == effect; }))
                    updateDryWetBypass(bank, !bypassed);
            }
        },
        Qt::DirectConnection);
}

// With no effect of the unit running, the wet mix gives back the dry copy sample for sample:
// the channel skips the pair until an effect starts (a stopped deck costs less). The pair
// comes back before the effect does and goes after it.
void DeckEffectBanks::updateDryWetBypass(int bank, bool effectStarting)
{
    Bank& b = m_banks[bank];
    if (!m_channel) {
        b.dryWetSkipped = false;
        return;
    }
    const bool skip = !effectStarting && std::all_of(b.effectSlots.begin(), b.effectSlots.end(), [](const EffectSlot& s) {
        const auto* zp = qobject_cast<const CAudioEffectZPEffect*>(s.effect);
        return zp && zp->isBypassed();
    });
    if (skip == b.dryWetSkipped)
        return;
    for (unsigned int h : b.dsps) {
        if (h)
            BASS_FXSetBypass(h, skip);
    }
    b.dryWetSkipped = skip;
}

void DeckEffectBanks::placeInBank(EffectSlot& slot, int bank)
{
    const int c = bankOffset(bank);
    slot.effect->SetSampleRate(effectSampleRate());
    slot.effect->SetPriorityLevel(IAudioEffect::PriorityBeforeVolume, 12000 - c);
    slot.effect->SetPriorityLevel(IAudioEffect::PriorityAfterVolume, -4900 - c);
    slot.effect->SetChannel(m_channel);
}

void DeckEffectBanks::receiveCustomEffectListElementAdded(IAudioEffect* effect)
{
    if (!effect)
        return;
    if (qobject_cast<CAudioDoubleEffect*>(effect)) {
        EffectSlot slot = makeSlot(effect, int(m_filterKnob.size()));
        if (m_channel)
            slot.effect->SetChannel(m_channel);
        m_filterKnob.append(slot);
        return;
    }
    for (int bank = 0; bank < kBanks; ++bank) {
        Bank& b = m_banks[bank];
        EffectSlot slot = makeSlot(effect, int(b.effectSlots.size()));
        if (m_channel)
            placeInBank(slot, bank);
        for (int s = 0; s < b.effectSlots.size(); ++s) {
            for (int k = 0; k < EFFECT_PARAM_COUNT; ++k)
                UpdateEffectFriendlyText(s, k, bank);
        }
        b.effectSlots.append(slot);
        updateDryWetBypass(bank);
        // An effect made while the program runs takes the next position of the unit's
        // list, so it can be chosen there like the others.
        b.order.append(int(b.effectSlots.size()) - 1);
        sendEffects(bank);
    }
}

void DeckEffectBanks::receiveCustomEffectListElementEdited(IAudioEffect* effect)
{
    if (!effect)
        return;
    // A renamed double effect is renamed in the filter knob's list too.
    for (EffectSlot& s : m_filterKnob) {
        if (s.effect->GetEffectId() == effect->GetEffectId()) {
            s.effect->SetName(effect->GetName());
            s.name = effect->GetName();
        }
    }
    for (int bank = 0; bank < kBanks; ++bank) {
        bool changed = false;
        for (EffectSlot& s : m_banks[bank].effectSlots) {
            if (qobject_cast<CAudioEffectZPEffect*>(s.effect) && s.effect->GetEffectId() == effect->GetEffectId()) {
                s.effect->SetName(effect->GetName());
                s.name = effect->GetName();
                changed = true;
            }
        }
        if (changed)
            sendEffects(bank);
    }
}

void DeckEffectBanks::receiveCustomEffectListElementAboutToBeRemoved(IAudioEffect*, int effectId)
{
    // Only the id is used: the list deletes its effect right after announcing it.
    for (int i = int(m_filterKnob.size()) - 1; i >= 0; --i) {
        if (m_filterKnob[i].effect->GetEffectId() == effectId) {
            delete m_filterKnob[i].effect;
            m_filterKnob.removeAt(i);
        }
    }
    for (int bank = 0; bank < kBanks; ++bank) {
        Bank& b = m_banks[bank];
        int removed = -1;
        for (int i = 0; i < b.effectSlots.size(); ++i) {
            if (qobject_cast<CAudioEffectZPEffect*>(b.effectSlots[i].effect)
                && b.effectSlots[i].effect->GetEffectId() == effectId) {
                removed = i;
                break;
            }
        }
        if (removed < 0)
            continue;
        delete b.effectSlots[removed].effect;
        b.effectSlots.removeAt(removed);
        updateDryWetBypass(bank);
        // The removed slot leaves the order; the slots above it move down by one.
        b.order.removeAll(removed);
        for (int& entry : b.order) {
            if (entry > removed)
                --entry;
        }
        if (m_current == removed)
            m_current = b.order.isEmpty() ? 0 : b.order.first();
        else if (m_current > removed)
            --m_current;
        if (removed < b.savedKnobs.size())
            b.savedKnobs.removeAt(removed);
        sendEffects(bank);
    }
}

void DeckEffectBanks::resetEffects(unsigned int channel)
{
    m_channel = channel;
    for (int bank = 0; bank < kBanks; ++bank) {
        Bank& b = m_banks[bank];
        const int c = bankOffset(bank);
        if (channel) {
            void* user = b.dry.get();
            b.dsps[0] = BASS_ChannelSetDSP(channel, &DryStreamDSPProc, user, 12001 - c);
            b.dsps[1] = BASS_ChannelSetDSP(channel, &WetStreamDSPProc, user, 11999 - c);
            b.dsps[2] = BASS_ChannelSetDSP(channel, &DryStreamDSPProc, user, -4899 - c);
            b.dsps[3] = BASS_ChannelSetDSP(channel, &WetStreamDSPProc, user, -4901 - c);
        }
        b.dryWetSkipped = false;
        for (EffectSlot& s : b.effectSlots) {
            placeInBank(s, bank);
            if (b.manualOn || b.macroOn)
                s.effect->ActivateEffect(s.active);
        }
        updateDryWetBypass(bank);
    }
    for (EffectSlot& s : m_filterKnob) {
        s.effect->SetSampleRate(effectSampleRate());
        s.effect->SetChannel(channel);
    }
}

void DeckEffectBanks::sendEffects(int bank)
{
    if (bank < 0 || bank >= kBanks)
        return;
    const Bank& b = m_banks[bank];
    AUDIOEffects report;
    for (const EffectSlot& s : b.effectSlots) {
        AUDIOEffectSlot r;
        r.position = s.position;
        r.name = s.name;
        r.active = s.active;
        r.params = s.reports;
        r.friendlyTexts = s.friendlyTexts;
        report.effects.append(r);
    }
    report.order = b.order;
    report.current = m_current;
    emit stream_property_changed(AUDIO_PROPERTY_39, bank + 1, QVariant::fromValue(report));
}

bool DeckEffectBanks::validKnob(int bank, int slot, int knob) const
{
    return bank >= 0 && bank < kBanks && slot >= 0 && slot < m_banks[bank].effectSlots.size() && knob >= 0
        && knob < EFFECT_PARAM_COUNT;
}

bool DeckEffectBanks::ModifyEffectParam(int slot, int knob, float value, int bank)
{
    if (!validKnob(bank, slot, knob))
        return false;
    EffectSlot& s = m_banks[bank].effectSlots[slot];
    s.effect->ModifyParam(knob, value);
    s.params[knob].value = value;
    const dj::AudioProp prop = audio_prop_variant(s.params[knob], false, false).value<dj::AudioProp>();
    s.reports[knob].uiValue = prop.uiValue;
    s.reports[knob].takeoverPending = prop.uiValueSet;
    UpdateEffectFriendlyText(slot, knob, bank);
    return true;
}

void DeckEffectBanks::UpdateEffectFriendlyText(int slot, int knob, int bank)
{
    if (!validKnob(bank, slot, knob))
        return;
    EffectSlot& s = m_banks[bank].effectSlots[slot];
    s.friendlyTexts[knob] = s.effect->GetFriendlyParamValue(knob);
    s.reports[knob].text = s.friendlyTexts[knob];
}

bool DeckEffectBanks::ModifyEffectParamLimits(int slot, int knob, double a, double b, int bank)
{
    if (!validKnob(bank, slot, knob))
        return false;
    EffectSlot& s = m_banks[bank].effectSlots[slot];
    const double u = s.reports[knob].uiValue;
    const double clamped = std::clamp(u, std::min(a, b), std::max(a, b));
    if (clamped == u)
        return false;
    dj::control_value cv = dj::control_value::set(clamped);
    const double v = dj::getNewAudioPropertyValue(cv, &s.params[knob], 0.0, false);
    return ModifyEffectParam(slot, knob, float(v), bank);
}

bool DeckEffectBanks::ActivateEffect(int position, int on, int bank)
{
    if (bank < 0 || bank >= kBanks)
        return false;
    const Bank& b = m_banks[bank];
    if (position >= 1 && position <= b.effectSlots.size() && position - 1 < b.order.size())
        m_current = b.order[position - 1];
    return activateSlot(bank, m_current, on != 0);
}

int DeckEffectBanks::slotForPosition(int bank, int position) const
{
    if (bank < 0 || bank >= kBanks)
        return -1;
    const Bank& b = m_banks[bank];
    int index = m_current;
    if (position >= 1 && position <= b.effectSlots.size() && position - 1 < b.order.size())
        index = b.order[position - 1];
    return index >= 0 && index < b.effectSlots.size() ? index : -1;
}

bool DeckEffectBanks::activateSlot(int bank, int index, bool on)
{
    if (bank < 0 || bank >= kBanks)
        return false;
    Bank& b = m_banks[bank];
    if (index < 0 || index >= b.effectSlots.size())
        return false;
    if ((b.manualOn || b.macroOn) && !b.effectSlots[index].effect->ActivateEffect(on))
        return false;
    if (on)
        m_current = index;
    b.effectSlots[index].active = on;
    return true;
}

bool DeckEffectBanks::selectEffect(int bank, int position, int slot, int shown)
{
    if (bank < 0 || bank >= kBanks)
        return false;
    Bank& b = m_banks[bank];
    if (position < 1 || position > b.order.size() || slot < 0 || slot >= b.effectSlots.size())
        return false;
    const int previous = b.order[position - 1];
    if (previous != slot) {
        const int other = int(b.order.indexOf(slot));
        const bool positionOn = previous >= 0 && previous < b.effectSlots.size() && b.effectSlots[previous].active;
        const bool otherOn = b.effectSlots[slot].active;
        b.order[position - 1] = slot;
        if (other >= 0)
            b.order[other] = previous;
        // Where no position shows the effect that gave way, nobody could switch it off.
        const bool previousStaysShown = other >= 0 && other < shown;
        if (previous >= 0 && previous < b.effectSlots.size())
            activateSlot(bank, previous, previousStaysShown && otherOn);
        activateSlot(bank, slot, positionOn);
    }
    m_current = slot;
    return true;
}

void DeckEffectBanks::setBeatSource(IBeatProgressSource* source)
{
    m_beatSource = source;
    for (Bank& b : m_banks)
        for (EffectSlot& s : b.effectSlots)
            s.effect->setBeatSource(source);
    for (EffectSlot& s : m_filterKnob)
        s.effect->setBeatSource(source);
}

void DeckEffectBanks::refreshStatus()
{
    m_status.wetness0 = m_banks[0].dry->wetness.load();
    m_status.wetness1 = m_banks[1].dry->wetness.load();
    m_status.manualOn0 = m_banks[0].manualOn;
    m_status.manualOn1 = m_banks[1].manualOn;
    m_status.macroOn0 = m_banks[0].macroOn;
    m_status.macroOn1 = m_banks[1].macroOn;
}

void DeckEffectBanks::setEffectBank(int bank, bool on, bool macro)
{
    if (bank < 0 || bank >= kBanks)
        return;
    Bank& b = m_banks[bank];
    bool& flag = macro ? b.macroOn : b.manualOn;
    if (flag == on)
        return;
    flag = on;
    for (EffectSlot& s : b.effectSlots)
        s.effect->ActivateEffect(s.active && (b.manualOn || b.macroOn));
    refreshStatus();
    if (!macro)
        emit stream_property_changed(AUDIO_EFFECT_BANK, m_deck, QVariant::fromValue(m_status));
}

void DeckEffectBanks::toggleEffectBank(int bank, bool macro)
{
    if (bank < 0 || bank >= kBanks)
        return;
    setEffectBank(bank, !(macro ? m_banks[bank].macroOn : m_banks[bank].manualOn), macro);
}

void DeckEffectBanks::setEffectBankWetness(int bank, float wetness)
{
    if (bank < 0 || bank >= kBanks)
        return;
    m_banks[bank].dry->wetness.store(wetness);
    refreshStatus();
    emit stream_property_changed(AUDIO_EFFECT_BANK_WETNESS, m_deck, QVariant::fromValue(m_status));
}

void DeckEffectBanks::clampEffectBankWetness(int bank, float a, float b)
{
    if (bank < 0 || bank >= kBanks)
        return;
    const float w = m_banks[bank].dry->wetness.load();
    const float clamped = std::clamp(w, std::min(a, b), std::max(a, b));
    if (clamped != w)
        setEffectBankWetness(bank, clamped);
}

void DeckEffectBanks::StoreRestoreNonMacroVal(bool store, int bank)
{
    if (bank < 0 || bank >= kBanks)
        return;
    Bank& b = m_banks[bank];
    if (store) {
        b.savedKnobs.clear();
        for (const EffectSlot& s : b.effectSlots) {
            std::array<double, EFFECT_PARAM_COUNT> values {};
            for (int k = 0; k < EFFECT_PARAM_COUNT; ++k)
                values[k] = s.params[k].value;
            b.savedKnobs.append(values);
        }
        b.savedWetness = b.dry->wetness.load();
        return;
    }
    for (int s = 0; s < std::min(b.savedKnobs.size(), b.effectSlots.size()); ++s) {
        for (int k = 0; k < EFFECT_PARAM_COUNT; ++k)
            ModifyEffectParam(s, k, float(b.savedKnobs[s][k]), bank);
    }
    setEffectBankWetness(bank, b.savedWetness);
}

} // namespace dj::audio
