#include "audio/effects/DeckEqualizer.h"

#include "audio/effects/EffectSettings.h"
#include "audio/effects/dsp/EngineHelpers.h"
#include "audio/effects/zpeffects/CAudioDoubleEffect.h"
#include "audio/effects/zpeffects/CAudioEffectZPEffect.h"
#include "platform/bass/bass.h"
#include "platform/bass/bass_fx.h"

#include <QDomDocument>
#include <QFile>
#include <algorithm>

namespace dj::audio {
namespace {

constexpr int kBandPriority = 1000;
constexpr float kKillGainDb = -15.0f;

struct KillBand
{
    int band;
    float centre;
    float octaves;
};

// The peaking bands each of a band's three identical kill effects carries.
const QList<KillBand> kKillBands[DeckEqualizer::kBands] = {
    {{0, 30.0f, 2.0f}, {1, 100.0f, 1.0f}},
    {{0, 500.0f, 1.0f}, {1, 1200.0f, 1.0f}},
    {{0, 16000.0f, 1.8f}},
};

const char* const kBandNames[DeckEqualizer::kBands] = {"LowEQ", "MidEQ", "HighEQ"};
const AUDIOEnum kBandProperty[DeckEqualizer::kBands] = {AUDIO_BASS, AUDIO_MID, AUDIO_TREBLE};
const AUDIOEnum kKillProperty[DeckEqualizer::kBands] = {AUDIO_KILL_BASS, AUDIO_KILL_MID, AUDIO_KILL_TREBLE};

void resetIfDifferent(AudioProperty& p, double min, double max, double def)
{
    if (p.minimum != min || p.maximum != max || p.defaultValue != def)
        p.reset(min, max, def);
}

} // namespace

DeckEqualizer::DeckEqualizer(int deckNumber, GainStage gainStage, QObject* parent)
    : QObject(parent)
    , m_deck(deckNumber)
    , m_gain(std::move(gainStage))
{ }

DeckEqualizer::~DeckEqualizer()
{
    for (IAudioEffect*& e : m_bands) {
        delete e;
        e = nullptr;
    }
}

void DeckEqualizer::SetDSP_EQ(unsigned int channel, int configuredType)
{
    m_channel = channel;
    if (configuredType != m_eqType)
        Update_EQ(configuredType);
    for (IAudioEffect* e : m_bands) {
        if (e)
            e->SetChannel(channel);
    }
}

void DeckEqualizer::Update_EQ(int configuredType)
{
    m_eqType = configuredType;
    QFile file(effectConfigPath(QStringLiteral("eq.xml")));
    QDomDocument doc;
    if (file.open(QIODevice::ReadOnly) && doc.setContent(&file)) {
        const QDomElement root = doc.documentElement();
        QDomElement chosen;
        for (QDomElement eq = root.firstChildElement(); !eq.isNull(); eq = eq.nextSiblingElement()) {
            bool ok = false;
            if (eq.attribute(QStringLiteral("id")).toInt(&ok) == configuredType && ok) {
                chosen = eq;
                break;
            }
        }
        if (chosen.isNull())
            chosen = root.firstChildElement();
        if (!chosen.isNull()) {
            m_isolator
                = chosen.attribute(QStringLiteral("iso")).compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
            for (QDomElement b = chosen.firstChildElement(); !b.isNull(); b = b.nextSiblingElement()) {
                const QString name = b.attribute(QStringLiteral("name"));
                for (int band = 0; band < kBands; ++band) {
                    if (name == QLatin1String(kBandNames[band]))
                        UpdateEQeffectFromQDomNode(Band(band), b);
                }
            }
        }
    }
    for (int band = 0; band < kBands; ++band) {
        if (m_bands[band])
            continue;
        m_bands[band] = new CAudioEffectZPEffect(kBandPriority, kBandPriority, this);
        m_knobs[band].reset(0, 1000, 500);
    }
}

void DeckEqualizer::UpdateEQeffectFromQDomNode(Band band, const QDomNode& node)
{
    delete m_bands[band];
    m_bands[band] = nullptr;
    const QDomElement element = node.toElement();
    if (element.tagName() == QLatin1String("effect")) {
        auto* effect = new CAudioEffectZPEffect(kBandPriority, kBandPriority, this);
        effect->LoadConfig(element, false);
        resetIfDifferent(m_knobs[band], 0, 1000, 500);
        m_bands[band] = effect;
    } else if (element.tagName() == QLatin1String("double-effect")) {
        auto* effect = new CAudioDoubleEffect(this, kBandPriority, kBandPriority);
        resetIfDifferent(m_knobs[band], -1, 1, 0);
        effect->LoadConfig(element, false);
        effect->ActivateEffect(true);
        m_bands[band] = effect;
    }
}

void DeckEqualizer::applyBand(Band band)
{
    IAudioEffect* e = m_bands[band];
    if (!e)
        return;
    const AudioProperty& k = m_knobs[band];
    e->ModifyParam(0, float(k.minimum + m_fade[band] * (k.value - k.minimum)));
}

void DeckEqualizer::report(Band band)
{
    emit stream_property_changed(kBandProperty[band], m_deck, audio_prop_variant(m_knobs[band], true, false));
}

bool DeckEqualizer::setBand(Band band, float v)
{
    AudioProperty& k = m_knobs[band];
    if (v < k.minimum || v > k.maximum)
        return false;
    k.value = v;
    UpdateKillAllBands();
    if (!m_killed[band])
        applyBand(band);
    report(band);
    return true;
}

double DeckEqualizer::getBand(Band band, double* out) const
{
    if (out)
        *out = m_knobs[band].value;
    if (auto* d = qobject_cast<CAudioDoubleEffect*>(m_bands[band]))
        return d->GetParamValue(0);
    if (auto* s = qobject_cast<CAudioEffectZPEffect*>(m_bands[band]))
        return s->GetParamValue(0);
    return 0.0;
}

bool DeckEqualizer::kill(Band band, int on)
{
    const bool wasKilled = m_killed[band];
    m_killed[band] = on != 0;
    UpdateKillAllBands();
    if (on) {
        if (!wasKilled) {
            for (unsigned int& fx : m_killFx[band]) {
                fx = m_channel ? BASS_ChannelSetFX(m_channel, BASS_FX_BFX_PEAKEQ, kBandPriority) : 0;
                if (!fx) {
                    if (m_channel)
                        PrintBassError(QStringLiteral("killBand"), QStringLiteral("deckequalizer"), 0);
                    continue;
                }
                for (const KillBand& kb : kKillBands[band]) {
                    BASS_BFX_PEAKEQ p {};
                    p.lBand = kb.band;
                    p.fBandwidth = kb.octaves;
                    p.fCenter = kb.centre;
                    p.fGain = kKillGainDb;
                    p.lChannel = BASS_BFX_CHANALL;
                    BASS_FXSetParameters(fx, &p);
                }
            }
        }
    } else {
        for (unsigned int& fx : m_killFx[band]) {
            if (fx)
                BASS_ChannelRemoveFX(m_channel, fx);
            fx = 0;
        }
        applyBand(band);
    }
    emit stream_property_changed(kKillProperty[band], m_deck, QVariant(on ? 1 : 0));
    return true;
}

int DeckEqualizer::killEffectCount(Band band) const
{
    return int(std::count_if(m_killFx[band].begin(), m_killFx[band].end(), [](unsigned int h) { return h != 0; }));
}

bool DeckEqualizer::applyEQFade(float fade, int band)
{
    if (!m_channel || band < 0 || band >= kBands)
        return false;
    m_fade[band] = std::clamp(fade, 0.0f, 1.0f);
    if (!m_killed[band])
        applyBand(Band(band));
    return true;
}

void DeckEqualizer::UpdateKillAllBands()
{
    const bool noneOpen = m_killed[Low] && m_killed[Mid] && m_killed[High];
    bool allAtMinimum = true;
    for (const AudioProperty& k : m_knobs)
        allAtMinimum = allAtMinimum && k.value == k.minimum;
    if (noneOpen || (m_isolator && allAtMinimum)) {
        if (!m_allCut) {
            m_allCut = true;
            if (m_gain.setFactor)
                m_gain.setFactor(0.0f);
        }
    } else if (m_allCut) {
        m_allCut = false;
        if (m_gain.restore)
            m_gain.restore();
    }
}

} // namespace dj::audio
