// The deck's equaliser, filter knob, effect banks and low-pass/high-pass stages. The
// effect components do the work; the deck owns them, hands them its mixer and forwards
// their reports as its own.
#include "audio/deck/BassStream.h"

#include "audio/effects/DeckEffectBanks.h"
#include "audio/effects/DeckEqualizer.h"
#include "audio/effects/DeckFilterKnob.h"
#include "audio/effects/dsp/EngineHelpers.h"
#include "core/global_settings.h"
#include "platform/bass/bass.h"
#include "platform/bass/bass_fx.h"

#include <algorithm>

namespace dj::audio {

namespace {
const QString kStageSource = QStringLiteral("BassStream");
constexpr int kPassStagePriority = 1000;

// Guards the casts to DeckEqualizer::Band and the index into m_bandDepths, so it has to be asked
// before either.
bool validBand(int band)
{
    return band >= 0 && band < DeckEqualizer::kBands;
}
} // namespace

// Must run before the other methods here, as they use the three components without a null check.
// The banks are made first because the filter knob is built on a list they supply.
void BassStream::initEffects()
{
    // The banks' tempo-synced effects follow the deck's own beat.
    m_effectBanks = std::make_unique<DeckEffectBanks>(m_deckNumber, &m_beatSource, this);
    // The equaliser reaches the deck's gain through these two callbacks: one writes the target
    // factor of the gain stage, the other applies the current gain value again. They capture the
    // deck, so they may not be called after it is gone.
    m_equalizer = std::make_unique<DeckEqualizer>(m_deckNumber,
        DeckEqualizer::GainStage {
            [this](float factor) { m_gainStage.target = factor; }, [this] { setGain(float(m_gain.value)); }},
        this);
    m_filterKnob = std::make_unique<DeckFilterKnob>(m_deckNumber, m_effectBanks->filterKnobList(),
        DeckFilterKnob::DeckHooks {[this] { m_gain.resetTakeover(); }, {}}, this);
    // Signals are connected straight to the deck's own signals, so listeners need to know the deck
    // alone and not its components.
    connect(m_effectBanks.get(), &DeckEffectBanks::stream_property_changed, this,
        &BassStream::stream_property_changed);
    connect(m_equalizer.get(), &DeckEqualizer::stream_property_changed, this, &BassStream::stream_property_changed);
    connect(
        m_filterKnob.get(), &DeckFilterKnob::stream_property_changed, this, &BassStream::stream_property_changed);
    connect(m_filterKnob.get(), &DeckFilterKnob::deckConfigEnded, this, &BassStream::deckConfigEnded);
}

void BassStream::updateCustomEffects(EffectConfig* list)
{
    m_effectBanks->updateCustomEffects(list);
}

void BassStream::resetEffects()
{
    // The deck's mixer is read at the moment of the call, so a mixer change has to come before it
    // to count.
    m_effectBanks->resetEffects(m_deckMixer);
}

void BassStream::sendEffects(int bank)
{
    m_effectBanks->sendEffects(bank);
}

// Goes to the filter knob and not to the banks, unlike sendEffects.
void BassStream::sendDoubleEffects()
{
    m_filterKnob->sendDoubleEffects();
}

void BassStream::deleteEffects()
{
    m_effectBanks->deleteEffects();
}

// The deck adds no check or state of its own to the bank calls: indexes and values go through as
// given, and where there is a result it is the banks' answer.
bool BassStream::ActivateEffect(int position, int on, int bank)
{
    return m_effectBanks->ActivateEffect(position, on, bank);
}

bool BassStream::ModifyEffectParam(int slot, int knob, float value, int bank)
{
    return m_effectBanks->ModifyEffectParam(slot, knob, value, bank);
}

bool BassStream::ModifyEffectParamLimits(int slot, int knob, double a, double b, int bank)
{
    return m_effectBanks->ModifyEffectParamLimits(slot, knob, a, b, bank);
}

void BassStream::setEffectBank(int bank, bool on, bool macro)
{
    m_effectBanks->setEffectBank(bank, on, macro);
}

void BassStream::toggleEffectBank(int bank, bool macro)
{
    m_effectBanks->toggleEffectBank(bank, macro);
}

void BassStream::setEffectBankWetness(int bank, float wetness)
{
    m_effectBanks->setEffectBankWetness(bank, wetness);
}

void BassStream::clampEffectBankWetness(int bank, float a, float b)
{
    m_effectBanks->clampEffectBankWetness(bank, a, b);
}

void BassStream::StoreRestoreNonMacroVal(bool store, int bank)
{
    m_effectBanks->StoreRestoreNonMacroVal(store, bank);
}

// ---------------------------------------------------------------- equaliser

void BassStream::SetDSP_EQ()
{
    // The type is read from the settings at each call, so calling this again on the same mixer
    // passes a changed setting on. The kill stages below are redone only when the mixer differs.
    const int type = int(dj::global_settings.mixer.get().eq_type);
    m_equalizer->SetDSP_EQ(m_deckMixer, type);
    if (m_deckMixer == m_eqMixer)
        return;
    // Kill stages live on the mixer they were put on (or on none, when killed without a
    // mixer): on a new mixer they are put on again, silently, since the state is unchanged.
    m_eqMixer = m_deckMixer;
    // m_eqMixer has been set to the missing mixer by now, so the next real one counts as new and
    // gets its kill stages then.
    if (!m_deckMixer)
        return;
    // Holds back the equaliser's signals, and with them the deck's forwarded reports, until the
    // method returns.
    const QSignalBlocker quiet(m_equalizer.get());
    for (int band = 0; band < DeckEqualizer::kBands; ++band) {
        const auto b = DeckEqualizer::Band(band);
        if (m_equalizer->killed(b)) {
            // The killed state outlives the change of mixer, so the band is released first and
            // then killed again; a single kill would ask for a state it already has. Bands that
            // are not killed are skipped.
            m_equalizer->kill(b, 0);
            m_equalizer->kill(b, 1);
        }
    }
}

bool BassStream::setBass(float value)
{
    return m_equalizer->setBass(value);
}

bool BassStream::setMid(float value)
{
    return m_equalizer->setMid(value);
}

bool BassStream::setTreble(float value)
{
    return m_equalizer->setTreble(value);
}

double BassStream::getBass(double* value) const
{
    return m_equalizer->getBand(DeckEqualizer::Low, value);
}

double BassStream::getMid(double* value) const
{
    return m_equalizer->getBand(DeckEqualizer::Mid, value);
}

double BassStream::getTreble(double* value) const
{
    return m_equalizer->getBand(DeckEqualizer::High, value);
}

// 1 kills the band and 0 releases it, which is how setEQKill and SetDSP_EQ use it. The value is
// handed on unchanged.
bool BassStream::killBass(int state)
{
    return m_equalizer->kill(DeckEqualizer::Low, state);
}

bool BassStream::killMid(int state)
{
    return m_equalizer->kill(DeckEqualizer::Mid, state);
}

bool BassStream::killTreble(int state)
{
    return m_equalizer->kill(DeckEqualizer::High, state);
}

bool BassStream::toggleKillBass()
{
    return m_equalizer->toggleKill(DeckEqualizer::Low);
}

bool BassStream::toggleKillMid()
{
    return m_equalizer->toggleKill(DeckEqualizer::Mid);
}

bool BassStream::toggleKillTreble()
{
    return m_equalizer->toggleKill(DeckEqualizer::High);
}

// An invalid band is answered with false before the cast is made.
bool BassStream::isBandKilled(int band) const
{
    return validBand(band) && m_equalizer->killed(DeckEqualizer::Band(band));
}

// Returns a copy, and a band out of range gets the knob of band 0 rather than an error. Use eqKnob
// when the caller has to notice a bad band.
AudioProperty BassStream::getBandProperty(int band) const
{
    return m_equalizer->knob(DeckEqualizer::Band(validBand(band) ? band : 0));
}

// The pointer leads into the equaliser's own knob, so it lives no longer than the equaliser.
// Writing through it bypasses setBass, setMid and setTreble.
AudioProperty* BassStream::eqKnob(int band)
{
    return validBand(band) ? &m_equalizer->knob(DeckEqualizer::Band(band)) : nullptr;
}

// Bands count from the bottom: 0 bass, 1 mid, 2 treble. Any other number returns false and leaves
// the equaliser untouched.
bool BassStream::setEQKnob(int band, float value)
{
    switch (band) {
    case 0:
        return setBass(value);
    case 1:
        return setMid(value);
    case 2:
        return setTreble(value);
    default:
        return false;
    }
}

bool BassStream::setEQKill(int band, bool on)
{
    switch (band) {
    case 0:
        return killBass(on ? 1 : 0);
    case 1:
        return killMid(on ? 1 : 0);
    case 2:
        return killTreble(on ? 1 : 0);
    default:
        return false;
    }
}

bool BassStream::applyEQFade(float factor, int band)
{
    return m_equalizer->applyEQFade(factor, band);
}

// Only stores the depth; the equaliser is not called. A value beyond the property's limits is
// pulled to the nearest one and still returns true, so false means just a bad band.
bool BassStream::setBandDepth(int band, float db)
{
    if (!validBand(band))
        return false;
    AudioProperty& depth = m_bandDepths[size_t(band)];
    depth.value = std::clamp(double(db), depth.minimum, depth.maximum);
    return true;
}

// An invalid band reads as 0, which a caller cannot tell from a stored depth of 0.
float BassStream::getBandDepth(int band) const
{
    return validBand(band) ? float(m_bandDepths[size_t(band)].value) : 0.0f;
}

// ---------------------------------------------------------------- filter knob, magic fader

void BassStream::SetDSP_MagicCrossfaderEffect()
{
    m_filterKnob->SetDSP_MagicCrossfaderEffect(m_deckMixer);
}

void BassStream::setMagicCrossfaderAmount(float amount)
{
    m_filterKnob->setMagicCrossfaderAmount(amount);
}

void BassStream::toggleMagicCrossfader()
{
    m_filterKnob->toggleMagicCrossfader();
}

// The returned configs and the normalised value both come from the filter knob. The deck hands the
// list to the caller without applying it.
QList<dj::DeckEffectConfig> BassStream::setPassFilterAmount(dj::control_value value, float* normalised)
{
    return m_filterKnob->setPassFilterAmount(value, normalised);
}

float BassStream::getPassFilterAmount() const
{
    return float(m_filterKnob->amount().value);
}

void BassStream::togglePassFiltering(int state)
{
    m_filterKnob->togglePassFiltering(state);
}

bool BassStream::isFilterEnabled() const
{
    return m_filterKnob->isFilterEnabled();
}

void BassStream::toggleFilterFX(dj::control_value value, bool keep)
{
    m_filterKnob->toggleFilterFX(value, keep);
}

// ---------------------------------------------------------------- low-pass and high-pass

int BassStream::setPassStage(unsigned int& fx, int kind, float cutoffHz, bool on)
{
    // Serves both stages; fx refers to the deck's own handle, where 0 means that no stage is
    // installed. The result is 1 on success and 0 on failure, and the method name built here goes
    // into the error output.
    const QString where = kind == BASS_BFX_BQF_LOWPASS ? QStringLiteral("SetLPF") : QStringLiteral("SetHPF");
    if (!on) {
        // Switching off a stage that is not there counts as success.
        if (!fx)
            return 1;
        // When the removal fails the handle is kept, so a later call can still try to remove the
        // stage. It is cleared only once BASS has let go of it.
        if (!BASS_ChannelRemoveFX(m_deckMixer, fx)) {
            PrintBassError(where, kStageSource, 2);
            return 0;
        }
        fx = 0;
        return 1;
    }
    if (!fx) {
        // An installed stage is reused, so moving the cutoff only changes its parameters and never
        // stacks a second filter. Without a mixer BASS is not asked at all and the 0 runs into the
        // error below.
        fx = m_deckMixer ? BASS_ChannelSetFX(m_deckMixer, BASS_FX_BFX_BQF, kPassStagePriority) : 0;
        if (!fx) {
            PrintBassError(where, kStageSource, 0);
            return 0;
        }
    }
    float centre = cutoffHz;
    if (kind == BASS_BFX_BQF_LOWPASS) {
        // Never above the loaded track's Nyquist frequency.
        const int rate = int(m_track.media.sampleRate > 0.0f ? m_track.media.sampleRate : 44100.0f);
        // At 44100 Hz the limit is 22050 - 1 = 22049, so a request for 30000 is lowered to 22049.
        // A track without a known sample rate is treated as 44100 Hz. The high-pass cutoff is used
        // as given.
        centre = std::min(cutoffHz, float(rate / 2 - 1));
    }
    BASS_BFX_BQF p {};
    p.lFilter = kind;
    p.fCenter = centre;
    p.fGain = 0.0f;
    // With the bandwidth at 0 the filter takes its width from fQ.
    p.fBandwidth = 0.0f;
    p.fQ = 0.1f;
    p.fS = 0.0f;
    p.lChannel = BASS_BFX_CHANALL;
    const BOOL ok = BASS_FXSetParameters(fx, &p);
    // The stage stays installed with its handle when the parameters are refused, so the next call
    // goes straight to setting them again.
    if (!ok) {
        PrintBassError(where, kStageSource, 1);
        return 0;
    }
    return int(ok);
}

// The low-pass and high-pass stages have separate handles, so both can be on at once and each is
// switched without touching the other.
int BassStream::SetLPF(float cutoffHz, bool on)
{
    return setPassStage(m_lowPassFx, BASS_BFX_BQF_LOWPASS, cutoffHz, on);
}

int BassStream::SetHPF(float cutoffHz, bool on)
{
    return setPassStage(m_highPassFx, BASS_BFX_BQF_HIGHPASS, cutoffHz, on);
}

} // namespace dj::audio
