#include "audio/effects/DeckFilterKnob.h"

#include "audio/effects/EffectSettings.h"
#include "audio/effects/dsp/EngineHelpers.h"
#include "audio/effects/zpeffects/CAudioEffectZPEffect.h"
#include "core/AudioRecords.h"
#include "core/global_settings.h"

#include <QDomDocument>
#include <QFile>
#include <cmath>

namespace dj::audio {
namespace {

constexpr int kMagicPriority = 1000;
constexpr float kMagicThreshold = 0.001f;

} // namespace

DeckFilterKnob::DeckFilterKnob(int deckNumber, QList<EffectSlot>& filterKnobList, DeckHooks hooks, QObject* parent)
    : QObject(parent)
    , m_deck(deckNumber)
    , m_list(filterKnobList)
    , m_hooks(std::move(hooks))
{ }

DeckFilterKnob::~DeckFilterKnob()
{
    delete m_magic;
}

int DeckFilterKnob::currentIndex() const
{
    if (m_choice == 0)
        return 0;
    const auto fxSlots = dj::global_settings.mixer.get().effects_slots;
    return m_choice >= 1 && m_choice <= int(fxSlots.size()) ? fxSlots[size_t(m_choice - 1)] : -1;
}

IAudioEffect* DeckFilterKnob::effectAt(int index) const
{
    return index >= 0 && index < m_list.size() ? m_list[index].effect : nullptr;
}

QString DeckFilterKnob::currentEffectName() const
{
    const IAudioEffect* e = effectAt(currentIndex());
    return e ? e->GetName() : QString();
}

bool DeckFilterKnob::isFilterEnabled() const
{
    const IAudioEffect* e = effectAt(currentIndex());
    return e && e->GetActive();
}

bool DeckFilterKnob::magicPitchReset() const
{
    return dj::global_settings.mixer.get().magic_fade_pitch_reset;
}

QList<DeckEffectConfig> DeckFilterKnob::setPassFilterAmount(dj::control_value value, float* normalised)
{
    m_lastValue = value;
    IAudioEffect* current = effectAt(currentIndex());
    if (!current)
        return {};
    const bool wasOn = current->GetActive();
    double v = dj::getNewAudioPropertyValue(value, &m_amount, 0.0, true);
    const double span = m_amount.maximum - m_amount.minimum;
    if (normalised)
        *normalised = span != 0.0 ? float((v - m_amount.minimum) / span) : 0.0f;
    // Dead zone around the centre: the knob snaps there.
    const double halfWidth = 0.02 * span;
    if (std::fabs(v - m_amount.defaultValue) <= halfWidth) {
        v = m_amount.defaultValue;
        if (value.temporary && wasOn && m_choice == 0)
            togglePassFiltering(0);
    } else if (value.temporary && !wasOn && m_choice == 0) {
        togglePassFiltering(1);
    }
    m_amount.value = v;
    for (EffectSlot& s : m_list)
        s.effect->ModifyParam(0, float(v));
    emit stream_property_changed(AUDIO_PASS_FILTER_AMOUNT, m_deck, audio_prop_variant(m_amount, false, true));
    return current->GetDeckCommands();
}

void DeckFilterKnob::switchOffOthers(int keepIndex)
{
    for (int i = 0; i < m_list.size(); ++i) {
        if (i == keepIndex || !m_list[i].effect->GetActive())
            continue;
        m_list[i].effect->ActivateEffect(false);
        emit deckConfigEnded(m_deck, m_list[i].effect->GetDeckCommands());
    }
}

void DeckFilterKnob::togglePassFiltering(int request)
{
    IAudioEffect* pass = effectAt(0);
    bool on = request != 0;
    if (request == -1)
        on = !(m_choice == 0 && pass && pass->GetActive());
    m_amount.resetTakeover();
    if (m_hooks.clearGainTakeover)
        m_hooks.clearGainTakeover();
    switchOffOthers(0);
    if (m_choice == 0 || m_amount.value != 0.0) {
        if (pass) {
            if (!on && pass->GetActive())
                emit deckConfigEnded(m_deck, pass->GetDeckCommands());
            pass->ActivateEffect(on);
        }
    }
    m_choice = 0;
    sendDoubleEffects();
}

void DeckFilterKnob::toggleFilterFX(dj::control_value value, bool keep)
{
    if (!value.pressed)
        return;
    switch (value.kind) {
    case CONTROL_RESET:
    case CONTROL_AUTO:
        m_choice = 0;
        break;
    case CONTROL_INCREMENT:
        m_choice += int(value.number);
        break;
    case CONTROL_DECREMENT:
        m_choice -= int(value.number);
        break;
    case CONTROL_SET:
        m_choice = int(value.number);
        break;
    case CONTROL_STRING:
        for (int i = 0; i < m_list.size(); ++i) {
            if (m_list[i].effect->GetName().compare(value.text, Qt::CaseInsensitive) == 0) {
                dj::global_settings.mixer.update([i](dj::cfg_mixer& m) { m.effects_slots[0] = i; });
                m_choice = 1;
                break;
            }
        }
        break;
    default:
        break;
    }
    if (value.number != 0.0 || !value.text.isEmpty()) {
        if (value.extra.toBool()) {
            if (m_choice <= 0) {
                m_choice = 0;
                togglePassFiltering(m_amount.value != 0.0 ? 1 : 0);
            } else if (m_choice > 4) {
                m_choice = 4;
            }
        } else {
            if (m_choice <= 0)
                m_choice = 1;
            m_choice = ((m_choice - 1) % 4) + 1;
        }
    }
    const int target = currentIndex();
    if (m_choice > 0 && !effectAt(target))
        return;
    IAudioEffect* effect = effectAt(target);
    bool on = true;
    if (effect && effect->GetActive() && !keep) {
        if (m_choice > 0) {
            m_choice = 0;
            togglePassFiltering(m_amount.value != 0.0 ? 1 : 0);
            return;
        }
        on = false;
    }
    m_amount.resetTakeover();
    if (m_hooks.clearGainTakeover)
        m_hooks.clearGainTakeover();
    switchOffOthers(target);
    if (effect) {
        if (target == 0) {
            const bool stringZero = value.kind == CONTROL_STRING && value.number == 0.0;
            effect->ActivateEffect(stringZero ? true : on && m_amount.value != 0.0);
        } else {
            if (!on && effect->GetActive())
                emit deckConfigEnded(m_deck, effect->GetDeckCommands());
            effect->ActivateEffect(on);
        }
    }
    sendDoubleEffects();
}

void DeckFilterKnob::applySlotSettings()
{
    const int chosen = currentIndex();
    if (chosen < 0)
        return;
    switchOffOthers(chosen);
    IAudioEffect* effect = effectAt(chosen);
    if (effect && !effect->GetActive() && m_choice > 0)
        effect->ActivateEffect(true);
    sendDoubleEffects();
}

void DeckFilterKnob::sendDoubleEffects()
{
    AUDIODoubleEffects record;
    const auto fxSlots = dj::global_settings.mixer.get().effects_slots;
    for (int s : fxSlots) {
        const IAudioEffect* e = effectAt(s);
        record.names.append(e ? e->GetName() : QString());
    }
    record.selected = m_choice;
    emit stream_property_changed(AUDIO_DOUBLE_EFFECTS, m_deck, QVariant::fromValue(record));
    emit stream_property_changed(AUDIO_PROPERTY_100, m_deck, QVariant(isFilterEnabled()));
}

void DeckFilterKnob::SetDSP_MagicCrossfaderEffect(unsigned int channel)
{
    if (m_magic) {
        m_magic->SetSampleRate(effectSampleRate());
        m_magic->SetChannel(channel);
        return;
    }
    QFile file(effectConfigPath(QStringLiteral("magicFader.xml")));
    QDomDocument doc;
    if (!file.open(QIODevice::ReadOnly) || !doc.setContent(&file))
        return;
    for (QDomElement e = doc.documentElement().firstChildElement(); !e.isNull(); e = e.nextSiblingElement()) {
        if (e.attribute(QStringLiteral("name")) != QLatin1String("MagicFader"))
            continue;
        delete m_magic; // with several, the last one is the deck's
        m_magic = new CAudioEffectZPEffect(kMagicPriority, kMagicPriority, nullptr);
        m_magic->LoadConfig(e, false);
        m_magic->SetChannel(channel);
    }
}

void DeckFilterKnob::setMagicCrossfaderAmount(float amount)
{
    m_magicAmount = amount;
    if (!m_magic)
        return;
    if (amount >= kMagicThreshold && m_magicMode) {
        m_magic->ActivateEffect(true);
        m_magic->ModifyParam(0, amount * 1000.0f);
    } else {
        m_magic->ActivateEffect(false);
        if (m_magicMode && magicPitchReset() && m_hooks.pitchResetStart)
            m_hooks.pitchResetStart();
    }
}

void DeckFilterKnob::toggleMagicCrossfader()
{
    const bool wasOn = m_magicMode;
    m_magicMode = !m_magicMode;
    if (m_magic) {
        if (wasOn || m_magicAmount < kMagicThreshold) {
            m_magic->ActivateEffect(false);
            if (m_magicMode && magicPitchReset() && m_hooks.pitchResetStart)
                m_hooks.pitchResetStart();
        } else {
            m_magic->ActivateEffect(true);
            m_magic->ModifyParam(0, m_magicAmount * 1000.0f);
        }
    }
    emit stream_property_changed(AUDIO_MAGIC_CROSSFADER, m_deck, QVariant(m_magicMode));
}

} // namespace dj::audio
