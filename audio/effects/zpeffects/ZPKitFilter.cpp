/*
 * Drives one effect component, from creation through processing to saving, for the filters derived
 * from it. Process takes the sound state, applies waiting knob moves, a waiting tail clear and the
 * tempo lock, runs the component and passes the block on to the next filter. Editors reach the
 * component through soundEdit. With the tempo lock on, one row holds an index into a note table,
 * and the component's value is worked out from that note and the current tempo.
 */
#include "audio/effects/zpeffects/ZPKitFilter.h"

#include "core/ProfileProbe.h"
#include "platform/fx/FxProcessor.h"

#include <QDomDocument>
#include <cmath>

using quvara::fx::FxProcessor;
using quvara::fx::kFxInvalidArgument;
using quvara::fx::LfoFxProcessor;

namespace dj::audio {

// Lengths are fractions of a four-beat bar: 3/16 is 0.1875 bar, or 0.75 beat.
const NoteLength kDelayNoteLengths[7] = {
    {"1/32", 0.03125},
    {"1/16", 0.0625},
    {"1/8", 0.125},
    {"3/16", 0.1875},
    {"1/4", 0.25},
    {"3/8", 0.375},
    {"4/4", 1.0},
};

// Runs from long to short, so a higher index means a faster oscillator. SaveConfig stores the
// index, so reordering the rows would change the meaning of saved settings.
const NoteLength kLfoNoteLengths[11] = {
    {"16 bars", 16.0},
    {"8 bars", 8.0},
    {"4 bars", 4.0},
    {"2 bars", 2.0},
    {"4/4", 1.0},
    {"2/4", 0.5},
    {"3/8", 0.375},
    {"1/4", 0.25},
    {"3/16", 0.1875},
    {"1/8", 0.125},
    {"1/16", 0.0625},
};

namespace {

constexpr double kFallbackBpm = 90.0;

} // namespace

ZPKitFilter::~ZPKitFilter()
{
    delete m_kit;
    m_kit = nullptr;
}

// Must be called from the constructor of the concrete class, as makeKit is pure virtual here. With
// no channels the component stays null and the stored code is kFxInvalidArgument.
void ZPKitFilter::setUpKit(float sampleRate, int channels, const ZPFilter_minmax_struct* rows,
    const ZPFilterParamDescription* descriptions, int count)
{
    m_sampleRate = sampleRate;
    m_channels = unsigned(std::max(channels, 0));
    int code = kFxInvalidArgument;
    m_kit = channels > 0 ? makeKit(sampleRate, code) : nullptr;
    setLastResult(code);
    initRanges(rows, descriptions, count);
}

void ZPKitFilter::setTempoRow(int row, const NoteLength* notes, int noteCount, bool knobRounds)
{
    m_tempoRow = row;
    m_notes = notes;
    m_noteCount = noteCount;
    m_knobRounds = knobRounds;
    m_useBpm.store(true, std::memory_order_relaxed);
}

// Gives null both without a component and for one that has no oscillator, so callers need a single
// test.
LfoFxProcessor* ZPKitFilter::lfoKit() const
{
    return dynamic_cast<LfoFxProcessor*>(m_kit);
}

// ---- processing -----------------------------------------------------------------------------

// audio thread
int ZPKitFilter::Process(float** in, float** out, int frames)
{
    if (!m_kit)
        return lastResult();
    // When the sound state cannot be taken, the block skips this component but still goes on to
    // the next filter.
    if (enterSound()) {
        ProfileProbe probe(int(FilterProbeBase) + int(GetFilterType()));
        // Knob moves come first because one may pick a new note, which beforeBlockLocked then
        // turns into a rate within the same block.
        applyPendingKnobsLocked();
        // The exchange reads and clears the request in one step, so one request clears the tail
        // once. It pairs with the release store in effectWasTurnedOff.
        if (m_clearPending.exchange(false, std::memory_order_acquire))
            clearTailLocked();
        beforeBlockLocked();
        setLastResult(processLocked(in, out, frames));
        leaveSound();
    }
    return processNext(in, out, frames);
}

int ZPKitFilter::processLocked(float** in, float** out, int frames)
{
    return m_kit->process(in, out, frames);
}

void ZPKitFilter::beforeBlockLocked()
{
    if (m_tempoRow >= 0)
        applyLockedRate();
}

void ZPKitFilter::applyLockedRate()
{
    if (!useBpm())
        return;
    const double period = noteSeconds(noteIndex());
    // Sets the rate just when the period has moved, in the float precision it is remembered in.
    // The period is remembered after a successful setParam, so a refused one is tried again on the
    // next block.
    if (float(period) != m_syncedPeriod && m_kit->setParam(m_tempoRow, float(1.0 / period)) == 0)
        m_syncedPeriod = float(period);
}

void ZPKitFilter::clearTailLocked()
{
    m_kit->reset();
}

// audio thread
void ZPKitFilter::effectWasTurnedOff()
{
    if (m_clearsTail && m_kit) {
        if (enterSound()) {
            clearTailLocked();
            leaveSound();
        } else {
            m_clearPending.store(true, std::memory_order_release);
        }
    }
    if (ZPFilterBase* next = m_next)
        next->effectWasTurnedOff();
}

// ---- tempo ----------------------------------------------------------------------------------

double ZPKitFilter::tempoBpm() const
{
    const double bpm = m_beatSource ? m_beatSource->getBPM() : kFallbackBpm;
    return std::isfinite(bpm) && bpm > 0.0 ? bpm : kFallbackBpm;
}

// The index is clamped into the table, and without a table the result is 0. At 90 BPM a 3/16 note
// lasts 0.1875 * 4 * 60 / 90 = 0.5 seconds.
double ZPKitFilter::noteSeconds(int index) const
{
    if (!m_notes)
        return 0.0;
    return m_notes[std::clamp(index, 0, m_noteCount - 1)].bars * 4.0 * 60.0 / tempoBpm();
}

void ZPKitFilter::setNoteIndex(double index)
{
    if (!std::isfinite(index))
        index = 0.0;
    // Clamped while still a double, since converting an out-of-range double to int is undefined.
    // The fraction is cut off: with 11 notes, 4.7 gives 4 and 25 gives 10.
    const int clamped = int(std::clamp(index, 0.0, double(std::max(m_noteCount - 1, 0))));
    m_noteIndex.store(clamped, std::memory_order_relaxed);
}

void ZPKitFilter::receiveUseBPM(bool on)
{
    m_useBpm.store(on, std::memory_order_relaxed);
}

// ---- parameters -----------------------------------------------------------------------------

float ZPKitFilter::GetParam(int param)
{
    settleSound();
    return m_kit ? m_kit->param(param) : 0.0f;
}

int ZPKitFilter::setParamLocked(int param, float value)
{
    return m_kit ? m_kit->setParam(param, value) : kFxInvalidArgument;
}

int ZPKitFilter::applyKnobLocked(int param, int knobPosition)
{
    const KnobSettings& settings = soundSettings();
    // The test for a negative param matters because m_tempoRow is -1 in filters without a tempo
    // row, and -1 would match it.
    if (param == m_tempoRow && useBpm() && param >= 0 && size_t(param) < settings.ranges.size()) {
        const ZPFilter_minmax_struct& row = settings.ranges[size_t(param)];
        const float note = computeBpmFromUI(knobPosition, row.min, row.value, row.max, row.whole);
        // setNoteIndex cuts the fraction off, so adding 0.5 rounds to the nearest note: 3.6
        // becomes 4, or 3 when the knob does not round. The component is left alone here; its
        // value follows from the note later.
        setNoteIndex(m_knobRounds ? note + 0.5 : note);
        return 0;
    }
    return ZPFilterBase::applyKnobLocked(param, knobPosition);
}

void ZPKitFilter::changeParam(
    int param, float value, float min, float max, int beatIndex, const QList<QPointF>& points)
{
    // For the locked row the value coming in is a note index. It is read back after clamping and
    // turned into the component's value: by the default lockedValue, index 7 of kLfoNoteLengths
    // (1/4) at 120 BPM lasts 0.5 seconds and gives 2 Hz.
    if (param == m_tempoRow && useBpm()) {
        setNoteIndex(value);
        value = lockedValue(noteIndex());
    }
    ZPFilterBase::changeParam(param, value, min, max, beatIndex, points);
}

ZPFilterParamInfo ZPKitFilter::GetParamInfo(int param, int knobPosition)
{
    ZPFilterParamInfo info = ZPFilterBase::GetParamInfo(param, knobPosition);
    if (param == m_tempoRow && useBpm() && m_notes) {
        // The value is rounded to the nearest note whatever m_knobRounds says, so 6.6 shows the
        // name at index 7.
        const int index = std::clamp(int(info.value + 0.5f), 0, m_noteCount - 1);
        info.valueText = QString::fromLatin1(m_notes[index].name);
    }
    return info;
}

int ZPKitFilter::SetBypass(bool bypass)
{
    return soundEdit([this, bypass] {
        const int code = m_kit ? m_kit->setBypass(bypass) : kFxInvalidArgument;
        setLastResult(code);
        return code;
    });
}

bool ZPKitFilter::GetBypass()
{
    settleSound();
    return m_kit && m_kit->bypass();
}

int ZPKitFilter::Reset()
{
    return soundEdit([this] {
        const int code = m_kit ? m_kit->reset() : kFxInvalidArgument;
        setLastResult(code);
        return code;
    });
}

// Oscillator components copy their settings in one call. Others go parameter by parameter, up to
// the smaller count of the two, and then take the bypass state.
void ZPKitFilter::copyKitState(const FxProcessor& from, FxProcessor& to)
{
    const auto* lfoFrom = dynamic_cast<const LfoFxProcessor*>(&from);
    auto* lfoTo = dynamic_cast<LfoFxProcessor*>(&to);
    if (lfoFrom && lfoTo) {
        lfoTo->copySettingsFrom(*lfoFrom);
        return;
    }
    for (int p = 0; p < std::min(from.paramCount(), to.paramCount()); ++p)
        to.setParam(p, from.param(p));
    to.setBypass(from.bypass());
}

bool ZPKitFilter::SetSampleRate(int rate)
{
    std::scoped_lock lock(m_filterLock);
    if (float(rate) == m_sampleRate)
        return true;
    int code = kFxInvalidArgument;
    FxProcessor* fresh = m_channels > 0 ? makeKit(float(rate), code) : nullptr;
    setLastResult(code);
    // If creation fails, the old component and sample rate stay in use, and the code has already
    // been stored.
    if (!fresh)
        return true;
    delete replaceSoundComponent(&m_kit, fresh, float(rate), [this](FxProcessor& from, FxProcessor& to) {
        copyKitState(from, to);
        m_syncedPeriod = 90.0f;
    });
    return true;
}

// ---- oscillator settings --------------------------------------------------------------------

int ZPKitFilter::GetLfoType()
{
    settleSound();
    const LfoFxProcessor* k = lfoKit();
    return k ? k->lfoType() : 0;
}

int ZPKitFilter::GetLfoPhaseBetweenChannels()
{
    settleSound();
    const LfoFxProcessor* k = lfoKit();
    return k ? k->lfoPhase() : 0;
}

bool ZPKitFilter::GetAddDenormalNoise()
{
    settleSound();
    const LfoFxProcessor* k = lfoKit();
    return k && k->noiseAddition();
}

void ZPKitFilter::SetLfoType(int type)
{
    // The component is looked up inside the edit, so the change reaches the one in place when the
    // edit runs. Without an oscillator the edit stores kFxInvalidArgument.
    soundEdit([this, type] {
        LfoFxProcessor* k = lfoKit();
        setLastResult(k ? k->setLfoType(type) : kFxInvalidArgument);
    });
}

void ZPKitFilter::SetLfoPhaseBetweenChannels(int index)
{
    soundEdit([this, index] {
        LfoFxProcessor* k = lfoKit();
        setLastResult(k ? k->setLfoPhase(index) : kFxInvalidArgument);
    });
}

void ZPKitFilter::SetAddDenormalNoise(bool on)
{
    soundEdit([this, on] {
        LfoFxProcessor* k = lfoKit();
        setLastResult(k ? k->setNoiseAddition(on) : kFxInvalidArgument);
    });
}

void ZPKitFilter::receiveLfoTypeChanged(int index)
{
    // An index of -1 stands for no selection and is ignored.
    if (index != -1)
        SetLfoType(index);
}

void ZPKitFilter::receivePhaseBetweenChanged(int index)
{
    if (index != -1)
        SetLfoPhaseBetweenChannels(index);
}

void ZPKitFilter::receiveNosieAdditionChanged(bool on)
{
    SetAddDenormalNoise(on);
}

void ZPKitFilter::applyPaneEdit(const FilterPaneEdit& edit)
{
    switch (edit.kind) {
    case FilterPaneEdit::UseBpm:
        receiveUseBPM(edit.flag);
        break;
    case FilterPaneEdit::LfoType:
        receiveLfoTypeChanged(edit.index);
        break;
    case FilterPaneEdit::PhaseOffset:
        receivePhaseBetweenChanged(edit.index);
        break;
    case FilterPaneEdit::NoiseAddition:
        receiveNosieAdditionChanged(edit.flag);
        break;
    default:
        ZPFilterBase::applyPaneEdit(edit);
        break;
    }
}

// ---- filter element -------------------------------------------------------------------------

void ZPKitFilter::saveAttributes(QDomElement& element)
{
    if (lfoKit()) {
        element.setAttribute(QStringLiteral("lfo-type"), GetLfoType());
        element.setAttribute(QStringLiteral("phase"), GetLfoPhaseBetweenChannels());
        element.setAttribute(QStringLiteral("noise-addition"), GetAddDenormalNoise() ? 1 : 0);
    }
}

void ZPKitFilter::SaveConfig(QDomElement& element)
{
    // The base goes first because the row's child element has to exist before it can be looked up;
    // setAttribute on a null QDomElement does nothing. With the lock on, the value attribute is
    // then replaced by the note index.
    ZPFilterBase::SaveConfig(element);
    if (m_tempoRow < 0)
        return;
    QDomElement child = element.firstChildElement(paramElementName(m_tempoRow));
    child.setAttribute(QStringLiteral("use-bpm"), useBpm() ? 1 : 0);
    if (useBpm())
        child.setAttribute(QStringLiteral("value"), noteIndex());
}

bool ZPKitFilter::loadAttributes(const QDomElement& element)
{
    if (lfoKit()) {
        bool ok = false;
        // A missing or unreadable attribute makes toInt fail, and the setting keeps its present
        // value; the same holds for the two below.
        const int type = element.attribute(QStringLiteral("lfo-type")).toInt(&ok);
        if (ok)
            SetLfoType(type);
        const int phase = element.attribute(QStringLiteral("phase")).toInt(&ok);
        if (ok)
            SetLfoPhaseBetweenChannels(phase);
        const int noise = element.attribute(QStringLiteral("noise-addition")).toInt(&ok);
        if (ok)
            SetAddDenormalNoise(noise != 0);
    }
    if (m_tempoRow >= 0) {
        const QDomElement child = element.firstChildElement(paramElementName(m_tempoRow));
        bool ok = false;
        const int flag = child.attribute(QStringLiteral("use-bpm")).toInt(&ok);
        // A row without a readable flag is tempo-locked.
        m_useBpm.store(!ok || flag != 0, std::memory_order_relaxed);
        if (useBpm()) {
            loadParamShape(element, m_tempoRow);
            const float value = child.attribute(QStringLiteral("value")).toFloat(&ok);
            // An unreadable value selects the first note. A readable one is clamped to the table
            // by setNoteIndex.
            setNoteIndex(ok ? value : 0.0);
        }
    }
    return true;
}

bool ZPKitFilter::paramLoaded(int param, const QDomElement& element) const
{
    // The answer depends on the flag loadAttributes reads from the element, so it fits that
    // element once the attributes are loaded.
    if (param == m_tempoRow && useBpm())
        return false; // read with the attributes: its value is a note index
    return ZPFilterBase::paramLoaded(param, element);
}

} // namespace dj::audio
