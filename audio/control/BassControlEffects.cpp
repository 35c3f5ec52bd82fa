// The engine's effects services: the effect list it hands every deck, the effect-unit,
// effect-bank and filter-knob actions, the deck commands that double effects fire, linked
// strips' filter copies and macro mode.
#include "audio/control/BassControl.h"
#include "audio/deck/BassStream.h"
#include "audio/effects/DeckEffectBanks.h"
#include "audio/effects/DeckFilterKnob.h"
#include "audio/effects/IBeatProgressSource.h"
#include "audio/effects/zpeffects/EffectConfig.h"
#include "core/Constants.h"
#include "core/ValueHelpers.h"

#include <QSignalBlocker>
#include <algorithm>
#include <cmath>

namespace dj::audio {

namespace {

constexpr int kUnitPositions = 3; // effect slots an effect unit shows

// The effect's 1-based position an action carries as its extra value; 0 (the current
// effect) when there is none.
int positionFromExtra(const control_value& value)
{
    bool ok = false;
    const int position = value.extra.toInt(&ok);
    return ok && position >= 1 ? position : 0;
}

// The release of a momentary button: the press did the work.
bool isRelease(const control_value& value)
{
    return value.temporary && !value.pressed;
}

int effectParamKnob(UIActionEnum action)
{
    return int(action) - int(UIActionEnum::set_effect_param1);
}

int limitsParamKnob(UIActionEnum action)
{
    return int(action) - int(UIActionEnum::set_limits_param1);
}

} // namespace

// ---------------------------------------------------------------------------------------
// Set-up

void BassControl::setUpDeckEffects()
{
    for (BassStream* s : m_streams) {
        DeckEffectBanks& banks = s->effectBanks();
        // Quiet: the views learn the decks' effects when they ask for everything (refresh_ui).
        const QSignalBlocker quiet(&banks);
        // Tempo-synced effects follow the deck when the deck offers its tempo and beat.
        if (auto* source = dynamic_cast<IBeatProgressSource*>(s))
            banks.setBeatSource(source);
        s->updateCustomEffects(m_effectConfig);
        for (int bank = 0; bank < DeckEffectBanks::kBanks; ++bank) {
            s->setEffectBankWetness(bank, 1.0f);
            // No setting chooses the units' effects yet: position n shows the bank's n-th
            // effect, in the order of the effect list.
            QList<int> order;
            for (int slot = 0; slot < banks.slotCount(bank); ++slot)
                order.append(slot);
            banks.setOrder(bank, order);
        }
        connect(s, &BassStream::deckConfigEnded, this, &BassControl::receiveDeckConfigEnded);
    }
}

// ---------------------------------------------------------------------------------------
// Dispatch

bool BassControl::dispatchEffectAction(UIActionEnum action, int channel, control_value& value)
{
    using enum UIActionEnum;
    switch (action) {
    case effect_select:
    case toggle_effect:
    case bank_wetness:
    case set_effect_param1:
    case set_effect_param2:
    case set_effect_param3:
    case set_effect_param4:
    case set_effect_param5:
    case set_limits_param1:
    case set_limits_param2:
    case enable_macro_fx_panel:
    case disable_macro_fx_panel:
    case toggle_macro_fx_panel:
    case show_macrofx_range:
    case set_macro_fx_amount: {
        const ResolvedChannel target = resolveChannel(ChannelClass::Unit, channel, m_deckState);
        if (target.target == ResolvedChannel::Unit)
            dispatchUnitAction(action, target.deck, value);
        return true;
    }
    case toggle_effect_bank: {
        // The value names the unit; the channel a deck, or 0 for the master assignment.
        const int unit = int(value.number);
        if ((unit != 1 && unit != 2) || isRelease(value))
            return true;
        const int bank = unit - 1;
        const ResolvedChannel target = resolveChannel(ChannelClass::DeckOrAll, channel, m_deckState);
        if (target.target == ResolvedChannel::Deck) {
            if (BassStream* s = stream(target.deck))
                s->toggleEffectBank(bank, false);
        } else if (target.target == ResolvedChannel::AllDecks) {
            // One master assignment for all decks: every deck takes deck 1's new state.
            BassStream* first = stream(1);
            if (!first)
                return true;
            const bool on = !first->effectBanks().macroOn(bank);
            for (int d = 1; d <= kDecks; ++d)
                if (BassStream* s = stream(d))
                    s->setEffectBank(bank, on, true);
            sendProperty(AUDIO_EFFECT_BANK, 0, QVariant::fromValue(first->effectBanks().status()));
        }
        return true;
    }
    case set_pass_filter_amount:
    case toggle_pass_filter:
    case browse_filter_fx:
    case toggle_filter_fx:
    case magic_fade: {
        const ResolvedChannel target = resolveChannel(ChannelClass::Deck, channel, m_deckState);
        if (target.target != ResolvedChannel::Deck)
            return true;
        if (channel >= 1 && channel <= kDecks)
            m_deckState.activeDeck = channel;
        dispatchDeckEffectAction(action, target.deck, value);
        return true;
    }
    default:
        return false;
    }
}

void BassControl::dispatchUnitAction(UIActionEnum action, int unit, control_value& value)
{
    using enum UIActionEnum;
    const int bank = unit - 1;
    BassStream* first = stream(1);
    // Applies `change` to the slot at `position` of every deck that has one; the views hear
    // of the bank once when something changed.
    auto changeEverySlot = [&](int position, auto&& change) {
        bool changed = false;
        for (int d = 1; d <= kDecks; ++d) {
            BassStream* s = stream(d);
            const int slot = s ? s->effectBanks().slotForPosition(bank, position) : -1;
            if (slot >= 0)
                changed = change(*s, slot) || changed;
        }
        if (changed && first)
            first->sendEffects(bank);
    };
    // The effect picked from a position's list, by its place in the bank, takes the position
    // over; without one, effect_select makes the position's effect the current one (below).
    bool picked = false;
    const int chosen = value.extra.toInt(&picked);
    if (action == effect_select && picked && first && !isRelease(value)) {
        bool changed = false;
        for (int d = 1; d <= kDecks; ++d)
            if (BassStream* s = stream(d))
                changed = s->effectBanks().selectEffect(bank, int(value.number), chosen, kUnitPositions) || changed;
        if (changed)
            first->sendEffects(bank);
        return;
    }
    switch (action) {
    case effect_select:
    case toggle_effect: {
        if (isRelease(value) || !first)
            return;
        const int position = int(value.number);
        const int reference = first->effectBanks().slotForPosition(bank, position);
        if (reference < 0)
            return;
        const bool toggledOn = !first->effectBanks().slotAt(bank, reference).active;
        for (int d = 1; d <= kDecks; ++d) {
            BassStream* s = stream(d);
            if (!s)
                continue;
            // Selecting makes the effect the current one and keeps its state.
            const int slot = s->effectBanks().slotForPosition(bank, position);
            const bool on
                = action == toggle_effect ? toggledOn : slot >= 0 && s->effectBanks().slotAt(bank, slot).active;
            s->ActivateEffect(position, on, bank);
        }
        first->sendEffects(bank);
        return;
    }
    case bank_wetness: {
        AudioProperty& wetness = m_wetnessProps[size_t(bank)];
        wetness.value = getNewAudioPropertyValue(value, &wetness, 0.0, true);
        for (int d = 1; d <= kDecks; ++d)
            if (BassStream* s = stream(d))
                s->setEffectBankWetness(bank, float(wetness.value));
        return;
    }
    case set_effect_param1:
    case set_effect_param2:
    case set_effect_param3:
    case set_effect_param4:
    case set_effect_param5: {
        const int knob = effectParamKnob(action);
        changeEverySlot(positionFromExtra(value), [&](BassStream& s, int slot) {
            // Each deck's knob converts the interface value into its own range.
            AudioProperty knobProperty = s.effectBanks().slotAt(bank, slot).params[size_t(knob)];
            control_value v = value;
            const double target = getNewAudioPropertyValue(v, &knobProperty, 0.0, false);
            return s.ModifyEffectParam(slot, knob, float(target), bank);
        });
        return;
    }
    case set_limits_param1:
    case set_limits_param2: {
        if (value.kind != CONTROL_RANGE)
            return;
        const int knob = limitsParamKnob(action);
        // The range a position's slider gives its first parameter is what the macro knob sweeps.
        if (const int position = positionFromExtra(value); knob == 0 && position >= 1 && position <= kUnitPositions)
            m_macroRanges[size_t(bank)][size_t(position - 1)] = {value.rangeLow, value.rangeHigh};
        changeEverySlot(positionFromExtra(value), [&](BassStream& s, int slot) {
            return s.ModifyEffectParamLimits(slot, knob, value.rangeLow, value.rangeHigh, bank);
        });
        return;
    }
    case enable_macro_fx_panel:
    case disable_macro_fx_panel:
    case toggle_macro_fx_panel: {
        if (isRelease(value))
            return;
        const bool wasOn = m_macroMode[size_t(bank)];
        const bool on = action == enable_macro_fx_panel || (action == toggle_macro_fx_panel && !wasOn);
        m_macroMode[size_t(bank)] = on;
        sendProperty(AUDIO_PROPERTY_97, unit, on);
        // Saving again while macro mode is on would lose the values saved when it began.
        if (on != wasOn)
            toggleMacroMode(on, bank);
        if (on && !wasOn)
            applyMacroAmount(bank);
        return;
    }
    case show_macrofx_range:
        if (isRelease(value))
            return;
        m_macroRangeShown[size_t(bank)] = !m_macroRangeShown[size_t(bank)];
        sendProperty(AUDIO_PROPERTY_137, unit, m_macroRangeShown[size_t(bank)]);
        return;
    case set_macro_fx_amount: {
        // The macro knob only works while the unit is in macro mode.
        if (!m_macroMode[size_t(bank)])
            return;
        AudioProperty& amount = m_macroAmount[size_t(bank)];
        amount.value = getNewAudioPropertyValue(value, &amount, 0.0, false);
        sendProperty(AUDIO_PROPERTY_98, unit, int(std::lround(amount.value)));
        applyMacroAmount(bank);
        return;
    }
    default:
        return;
    }
}

void BassControl::dispatchDeckEffectAction(UIActionEnum action, int deckNumber, control_value& value)
{
    using enum UIActionEnum;
    BassStream* s = stream(deckNumber);
    if (!s)
        return;
    switch (action) {
    case set_pass_filter_amount: {
        float x = 0.0f;
        const QList<DeckEffectConfig> commands = s->setPassFilterAmount(value, &x);
        applyDeckEffectConfigList(commands, x, deckNumber);
        takeLinkedMixersActions(set_pass_filter_amount, deckNumber);
        return;
    }
    case toggle_pass_filter:
        if (isRelease(value))
            return;
        s->togglePassFiltering(-1);
        takeLinkedMixersActions(toggle_pass_filter, deckNumber);
        return;
    case browse_filter_fx:
    case toggle_filter_fx:
        s->toggleFilterFX(value, action == toggle_filter_fx);
        // Both change the strip's filter effect: a linked strip follows either.
        takeLinkedMixersActions(browse_filter_fx, deckNumber);
        emit send_controller_text(AUDIO_PROPERTY_176, 0, s->filterKnob().currentEffectName());
        return;
    case magic_fade:
        if (!isRelease(value))
            s->toggleMagicCrossfader();
        return;
    default:
        return;
    }
}

// ---------------------------------------------------------------------------------------
// Linked strips

void BassControl::copyFilterToLinkedDeck(UIActionEnum action, BassStream* source, BassStream* target, int targetDeck)
{
    switch (action) {
    case UIActionEnum::set_pass_filter_amount: {
        // The source's knob, as a set value on the interface scale.
        const control_value value = control_value::set(source->filterKnob().amount().uiValue());
        float x = 0.0f;
        const QList<DeckEffectConfig> commands = target->setPassFilterAmount(value, &x);
        applyDeckEffectConfigList(commands, x, targetDeck);
        return;
    }
    case UIActionEnum::toggle_pass_filter:
        target->togglePassFiltering(source->isFilterEnabled() ? 1 : 0);
        return;
    case UIActionEnum::browse_filter_fx: {
        control_value value = control_value::set(source->filterKnob().choice());
        value.pressed = true;
        // Keep: the linked strip takes the source's choice instead of toggling its own.
        target->toggleFilterFX(value, true);
        return;
    }
    default:
        return;
    }
}

// ---------------------------------------------------------------------------------------
// Deck commands

void BassControl::applyDeckEffectConfigList(QList<DeckEffectConfig> commands, float x, int channel)
{
    // A command's action may move the filter knob again (or switch a filter effect off):
    // commands fired from here never fire further deck commands, so that cannot loop.
    if (m_deckCommandDepth > 0)
        return;
    ++m_deckCommandDepth;
    for (const DeckEffectConfig& command : std::as_const(commands)) {
        if (command.action <= 0 || command.action >= UI_ACTION_COUNT)
            continue;
        received_ui_action(
            UIActionEnum(command.action), channel, control_value::set(XToYUsingPoints(x, command.points) * UI_MAX));
    }
    --m_deckCommandDepth;
}

void BassControl::receiveDeckConfigEnded(int channel, QList<DeckEffectConfig> commands)
{
    QList<DeckEffectConfig> ending;
    for (const DeckEffectConfig& command : std::as_const(commands))
        if (command.off == 0)
            ending.append(command);
    applyDeckEffectConfigList(ending, 0.5f, channel);
}

// ---------------------------------------------------------------------------------------
// Macro mode and the operations of actions without an id

void BassControl::toggleMacroMode(bool on, int row)
{
    if (row < 0 || row >= DeckEffectBanks::kBanks)
        return;
    bool changed = false;
    for (int d = 1; d <= kDecks; ++d) {
        BassStream* s = stream(d);
        if (!s)
            continue;
        DeckEffectBanks& banks = s->effectBanks();
        s->StoreRestoreNonMacroVal(on, row);
        for (int position = 1; position <= kUnitPositions; ++position) {
            // A position the bank does not fill would switch the current effect instead.
            if (position > banks.slotCount(row) || position > banks.order(row).size())
                continue;
            const int slot = banks.slotForPosition(row, position);
            if (slot < 0)
                continue;
            const bool before = banks.slotAt(row, slot).active;
            const bool copyBefore = banks.slotAt(row, slot).effect->GetActive();
            if (s->ActivateEffect(position, on, row)
                && (banks.slotAt(row, slot).active != before
                    || banks.slotAt(row, slot).effect->GetActive() != copyBefore))
                changed = true;
        }
    }
    if (BassStream* reporter = stream(row + 1); changed && reporter)
        reporter->sendEffects(row);
}

void BassControl::applyMacroAmount(int bank)
{
    const double share = m_macroAmount[size_t(bank)].value / double(UI_MAX);
    bool changed = false;
    for (int position = 1; position <= kUnitPositions; ++position) {
        const auto [low, high] = m_macroRanges[size_t(bank)][size_t(position - 1)];
        control_value at = control_value::set(low + share * (high - low));
        for (int d = 1; d <= kDecks; ++d) {
            BassStream* s = stream(d);
            const int slot = s ? s->effectBanks().slotForPosition(bank, position) : -1;
            if (slot < 0 || position > s->effectBanks().order(bank).size())
                continue;
            // Each deck converts the interface value into its own knob's range.
            AudioProperty knob = s->effectBanks().slotAt(bank, slot).params[0];
            changed = s->ModifyEffectParam(slot, 0, float(getNewAudioPropertyValue(at, &knob, 0.0, false)), bank)
                || changed;
        }
    }
    if (BassStream* first = stream(1); changed && first)
        first->sendEffects(bank);
}

void BassControl::refreshEffectUnits()
{
    for (int bank = 0; bank < DeckEffectBanks::kBanks; ++bank) {
        sendProperty(AUDIO_PROPERTY_97, bank + 1, m_macroMode[size_t(bank)]);
        sendProperty(AUDIO_PROPERTY_137, bank + 1, m_macroRangeShown[size_t(bank)]);
        sendProperty(AUDIO_PROPERTY_98, bank + 1, int(std::lround(m_macroAmount[size_t(bank)].value)));
    }
}

bool BassControl::eqReset(int deckNumber)
{
    Deck* d = deck(deckNumber);
    if (!d)
        return false;
    static constexpr UIActionEnum kBands[] = {UIActionEnum::bass, UIActionEnum::medium, UIActionEnum::high};
    for (int band = 0; band < 3; ++band) {
        const AudioProperty* knob = d->eqKnob(band);
        if (!knob)
            return false;
        d->setEQKnob(band, float(knob->defaultValue));
        takeLinkedMixersActions(kBands[band], deckNumber);
    }
    return true;
}

bool BassControl::enableEffect(int unit, int position, bool on)
{
    if (unit != 1 && unit != 2)
        return false;
    bool any = false;
    for (int d = 1; d <= kDecks; ++d)
        if (BassStream* s = stream(d))
            any = s->ActivateEffect(position, on ? 1 : 0, unit - 1) || any;
    if (BassStream* first = stream(1))
        first->sendEffects(unit - 1);
    return any;
}

bool BassControl::setEffectBank(int deckNumber, int bank, bool on)
{
    BassStream* s = stream(deckNumber);
    if (!s || bank < 0 || bank >= DeckEffectBanks::kBanks)
        return false;
    s->setEffectBank(bank, on, false);
    return true;
}

bool BassControl::resetAllEffects(int deckNumber)
{
    BassStream* s = stream(deckNumber);
    if (!s)
        return false;
    DeckEffectBanks& banks = s->effectBanks();
    for (int bank = 0; bank < DeckEffectBanks::kBanks; ++bank) {
        for (int slot = 0; slot < banks.slotCount(bank); ++slot) {
            const EffectSlot& effect = banks.slotAt(bank, slot);
            const int knobs = std::min(effect.effect->GetNumParams(), int(EFFECT_PARAM_COUNT));
            for (int knob = 0; knob < knobs; ++knob)
                banks.ModifyEffectParam(slot, knob, float(effect.params[size_t(knob)].defaultValue), bank);
            banks.activateSlot(bank, slot, false);
        }
        banks.sendEffects(bank);
    }
    return true;
}

} // namespace dj::audio
