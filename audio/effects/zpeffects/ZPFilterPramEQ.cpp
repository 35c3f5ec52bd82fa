/*
 * Runs one ParamEq as a link in a filter chain and samples its frequency response for drawing. A
 * block takes over pending knob moves, is equalised in place in the output buffers and goes on to
 * the next filter. Setters change the equaliser through soundEdit, and its current type decides
 * which parameters are saved. A change of sample rate swaps in a second equaliser that has been
 * given the settings of the first.
 */
#include "audio/effects/zpeffects/ZPFilterPramEQ.h"

#include "core/ProfileProbe.h"
#include "platform/fx/ParamEq.h"

#include <cmath>

using quvara::fx::ParamEq;

namespace dj::audio {
namespace {

const ZPFilterPramEQ_minmax_struct kEqDefaultRows[3] = {
    {0, 20.0f, 1000.0f, 20000.0f, false},
    {1, 0.1f, 12.0f, 24.0f, false},
    {2, -96.0f, 0.0f, 24.0f, false},
};

const ZPFilterParamDescription kEqDescriptions[3] = {
    {0, Param_Hz, "kEqParamFrequency",
        QT_TRANSLATE_NOOP("EffectsString", "Frequency in Hz, CutOff or Mid (20...20kHz)")},
    {1, Param_Number, "kEqParamQ", QT_TRANSLATE_NOOP("EffectsString", "Q (0.1...24))")},
    {2, Param_dB, "kEqParamGain", QT_TRANSLATE_NOOP("EffectsString", "amplification in dB (-96...24)")},
};

} // namespace

ZPFilterPramEQ::ZPFilterPramEQ(float sampleRate, int channels)
{
    m_sampleRate = sampleRate;
    m_channels = unsigned(std::max(channels, 0));
    setLastResult(ParamEq::create(m_eq, channels, sampleRate));
    initRanges(kEqDefaultRows, kEqDescriptions, 3);
}

ZPFilterPramEQ::ZPFilterPramEQ(ZPFilterPramEQ& source)
{
    initRanges(kEqDefaultRows, kEqDescriptions, 3);
    // The copy gets an equaliser of its own, since each filter destroys its m_eq. copyFrom comes
    // last so that the defaults set above cannot replace what it takes over.
    setLastResult(ParamEq::create(m_eq, int(source.m_channels), source.m_sampleRate));
    copyFrom(source);
}

ZPFilterPramEQ::~ZPFilterPramEQ()
{
    ParamEq::destroy(m_eq);
}

// audio thread
int ZPFilterPramEQ::Process(float** in, float** out, int frames)
{
    if (!m_eq)
        return lastResult();
    // If enterSound refuses, the block goes on without being equalised here and lastResult keeps
    // its earlier code.
    if (enterSound()) {
        ProfileProbe probe(int(FilterProbeBase) + int(ZPFilterType_ParamEQ));
        applyPendingKnobsLocked();
        setLastResult(m_eq->process(out, frames));
        leaveSound();
    }
    return processNext(in, out, frames);
}

float ZPFilterPramEQ::GetParam(int param)
{
    settleSound();
    return m_eq ? m_eq->param(param) : 0.0f;
}

int ZPFilterPramEQ::setParamLocked(int param, float value)
{
    return m_eq ? m_eq->setParam(param, value) : quvara::fx::kFxInvalidArgument;
}

int ZPFilterPramEQ::SetBypass(bool bypass)
{
    return soundEdit([this, bypass] {
        const int code = m_eq ? m_eq->setBypass(bypass) : quvara::fx::kFxInvalidArgument;
        setLastResult(code);
        return code;
    });
}

bool ZPFilterPramEQ::GetBypass()
{
    settleSound();
    return m_eq && m_eq->bypass();
}

int ZPFilterPramEQ::Reset()
{
    return soundEdit([this] {
        const int code = m_eq ? m_eq->reset() : quvara::fx::kFxInvalidArgument;
        setLastResult(code);
        return code;
    });
}

int ZPFilterPramEQ::GetEQType()
{
    settleSound();
    return m_eq ? m_eq->type() : 0;
}

bool ZPFilterPramEQ::GetNoiseAddition()
{
    settleSound();
    return m_eq && m_eq->noiseAddition();
}

double ZPFilterPramEQ::GetResponse(double hz)
{
    if (!m_eq)
        return 0.0;
    double db = 0.0;
    // The graph draws the list's filters, which no deck processes; a deck's copy is read as it
    // stands (a point of the drawing may then mix two settings).
    if (!soundRead([&] { db = m_eq->magnitudeDb(hz); }))
        db = m_eq->magnitudeDb(hz);
    return db;
}

// Samples the response at 1 Hz and then at 11, 21, 31 Hz and so on, staying below half the sample
// rate: at 44100 Hz the last point is 22041 Hz. Each point is a separate GetResponse call.
QList<QPointF> ZPFilterPramEQ::responseCurve()
{
    QList<QPointF> points;
    const double nyquist = m_sampleRate / 2.0;
    auto add = [&](double f) {
        const double r = GetResponse(f);
        // Points that are not finite are left out, so the list can have gaps. The sign is turned,
        // a boost of 6 dB becoming -6, which suits Qt's paint coordinates, where y grows
        // downwards.
        if (std::isfinite(r))
            points.append(QPointF(f, -r));
    };
    if (nyquist > 1.0)
        add(1.0);
    for (double f = 11.0; f < nyquist; f += 10.0)
        add(f);
    return points;
}

void ZPFilterPramEQ::receiveEQTypeChanged(int index)
{
    // A Qt combo box reports -1 when nothing is selected; the type then stays. Other numbers go to
    // setType, and its code is kept in lastResult.
    if (index == -1 || !m_eq)
        return;
    soundEdit([this, index] { setLastResult(m_eq->setType(index)); });
}

void ZPFilterPramEQ::receiveNosieAdditionChanged(bool on)
{
    if (!m_eq)
        return;
    soundEdit([this, on] { m_eq->setNoiseAddition(on); });
}

bool ZPFilterPramEQ::paramSaved(int param) const
{
    settleSound();
    // Q and gain are saved only if the current type uses them, while the frequency is saved for
    // each type. Without an equaliser the question is put for type 0.
    const int type = m_eq ? m_eq->type() : 0;
    switch (param) {
    case 0:
        return true;
    case 1:
        return ParamEq::usesQ(type);
    case 2:
        return ParamEq::usesGain(type);
    default:
        return false;
    }
}

QString ZPFilterPramEQ::paramElementName(int param) const
{
    // These names identify the parameters in saved setups. Renaming one would stop existing setups
    // from matching it.
    static const char* const kNames[3] = {"paramFC", "paramQ", "paramGain"};
    return param >= 0 && param < 3 ? QString::fromLatin1(kNames[param]) : QString();
}

void ZPFilterPramEQ::saveAttributes(QDomElement& element)
{
    element.setAttribute(QStringLiteral("eq-type"), GetEQType());
    element.setAttribute(QStringLiteral("noise-addition"), GetNoiseAddition() ? 1 : 0);
}

bool ZPFilterPramEQ::loadAttributes(const QDomElement& element)
{
    bool ok = false;
    const int noise = element.attribute(QStringLiteral("noise-addition")).toInt(&ok);
    // Applied before the type is looked at, so noise addition can change even when the method goes
    // on to return false. A missing attribute leaves it as it was; any number other than 0
    // switches it on.
    if (ok)
        receiveNosieAdditionChanged(noise != 0);
    // Without a type nothing more is read: ranges and values stay as they were.
    const int type = element.attribute(QStringLiteral("eq-type")).toInt(&ok);
    if (ok)
        receiveEQTypeChanged(type);
    return ok;
}

bool ZPFilterPramEQ::SetSampleRate(int rate)
{
    // Held from the comparison to the swap, so two rate changes cannot both build a replacement at
    // once.
    std::scoped_lock lock(m_filterLock);
    if (float(rate) == m_sampleRate)
        return true;
    ParamEq* fresh = nullptr;
    const int code = ParamEq::create(fresh, int(m_channels), float(rate));
    setLastResult(code);
    // On failure the old equaliser stays in use, and the reason is in lastResult.
    if (!fresh)
        return false;
    // Type and noise addition are copied by name because they are not among the numbered
    // parameters. A setting left out here would be lost on a rate change.
    ParamEq* old = replaceSoundComponent(&m_eq, fresh, float(rate), [](const ParamEq& from, ParamEq& to) {
        to.setType(from.type());
        to.setNoiseAddition(from.noiseAddition());
        for (int p = 0; p < ParamEq::kParamCount; ++p)
            to.setParam(p, from.param(p));
        to.setBypass(from.bypass());
    });
    // The replaced equaliser is handed back to this method, which has to destroy it.
    if (old)
        ParamEq::destroy(old);
    return true;
}

} // namespace dj::audio
