// The engine's continuous state on one controller: meters, the master position report,
// jog rings, beat, tempo and phase LEDs, play and cue LEDs, track position, sampler and
// slicer pads, and the sliding displays of faders and knobs.
#include "midi/MidiOutputDevice.h"
#include "midi/MidiUtils.h"

#include <QTimer>

#include <cmath>

namespace dj::midi {

using UA = dj::UIActionEnum;

namespace {

constexpr double kTurnSeconds = 1.8181818181818181; // one turn at 33 1/3 rpm

bool hasOutput(const dj::ConsoleAction& a)
{
    return !a.control.outputs.isEmpty();
}

float scaled(double ui)
{
    return MIDIValueFromUIValue(ui);
}

// The slicer length in beats as the index a loop_move_selection display shows.
int slicerLengthIndex(double beats)
{
    // Every entry is a power of two, which a double holds exactly, so the plain == match is
    // reliable. A length of 1/32 gives 0, 4 beats give 7 and 64 beats give 11.
    static constexpr double kLengths[] = {1.0 / 32, 1.0 / 16, 1.0 / 8, 1.0 / 4, 1.0 / 2, 1, 2, 4, 8, 16, 32, 64};
    for (int i = 0; i < int(std::size(kLengths)); ++i)
        if (beats == kLengths[i])
            return i;
    // A length missing from the table gets an index beyond its last one, 11, so it cannot be
    // mistaken for a listed length.
    return 14;
}

} // namespace

// Property and deck are ignored because one VisualsSource carries the levels of all channels. Each
// meter action picks its own by channel.
void MidiOutputDevice::receive_audio_visuals_changed(dj::AUDIOEnum, int, const QVariant& value)
{
    const auto levels = value.value<dj::VisualsSource>();
    for (dj::ConsoleAction& a : m_special[LevelList]) {
        // Channel 0 is valid here, unlike in the deck lists below, and the channel indexes the
        // level arrays directly without subtracting 1.
        if (!hasOutput(a) || a.channel < 0 || a.channel > 4)
            continue;
        const auto c = std::size_t(a.channel);
        // An action that names neither side shows the louder of the two.
        float v = a.action == UA::level_right ? levels.right[c]
            : a.action == UA::level_left      ? levels.left[c]
                                              : std::max(levels.left[c], levels.right[c]);
        // The cap comes before the range test, so a level of 1.3 is tested as 1.0 and still
        // matches a top segment whose range includes 1.0.
        v = std::min(v, 1.0f);
        // An automatic control gets the level itself as a continuous value. Any other kind is one
        // segment of a meter, switched on or off by its range.
        if (a.value.kind == dj::CONTROL_AUTO)
            setMidiOutWithValue(std::clamp(v, 0.0f, 1.0f), a, dj::CONSOLE_MESSAGE_INTERVAL);
        else
            setMidiOutWithValue(a.value.rangeContains(v) ? 1.0f : 0.0f, a, dj::CONSOLE_MESSAGE_TOGGLE);
    }
}

void MidiOutputDevice::received_audio_position_changed(dj::AUDIOEnum, int, const QVariant& value)
{
    // A payload of another type becomes a default record, and the displays below are still
    // refreshed from it.
    const auto pos = value.canConvert<dj::AudioSongPos>() ? value.value<dj::AudioSongPos>() : dj::AudioSongPos {};
    auto light = [this](dj::ConsoleAction& a, bool on) {
        setMidiOutWithValue(on ? 1.0f : 0.0f, a, dj::CONSOLE_MESSAGE_TOGGLE);
    };

    if (m_master) {
        // Comparing whole seconds limits the report to about one per second of playback, although
        // positions arrive more often. If deck 1 moves from 12 to 13 while deck 2 stays at 40, one
        // report goes out with A 13 and B 40. The stored pair starts at 0 and 0, so a first
        // position of 0 on both decks sends nothing.
        const std::array<int, 2> seconds {wholeNumber(pos.deckPositions[0]), wholeNumber(pos.deckPositions[1])};
        if (seconds != m_lastReportedSeconds) {
            m_lastReportedSeconds = seconds;
            QJsonObject report;
            report.insert(QStringLiteral("ID"), 2);
            report.insert(QStringLiteral("A"), seconds[0]);
            report.insert(QStringLiteral("B"), seconds[1]);
            sendMasterSysexLocked(report);
        }
    }

    for (dj::ConsoleAction& a : m_special[JogLedList]) {
        if (!hasOutput(a))
            continue;
        // A position before the track start counts as 0, so the ring rests at its origin. A
        // channel outside 1 to 4 also shows 0, and the check keeps the index inside the array.
        const double p = std::max(a.channel >= 1 && a.channel <= 4 ? pos.deckPositions[std::size_t(a.channel - 1)] : 0.0, 0.0);
        // The fraction of the current turn, from 0 up to 1. At 4.0 seconds two full turns (3.636)
        // are removed, leaving 0.364 seconds, which is 0.2 of a turn.
        const double r = (p - std::floor(p / kTurnSeconds) * kTurnSeconds) / kTurnSeconds;
        if (a.value.kind == dj::CONTROL_AUTO) {
            setMidiOutWithValue(float(std::clamp(r, 0.0, 1.0)), a, dj::CONSOLE_MESSAGE_INTERVAL);
        } else if (a.value.kind == dj::CONTROL_RANGE) {
            const double low = a.value.rangeLow;
            const double high = a.value.rangeHigh;
            // A high bound above 1 describes a segment that crosses the turn's origin. With low
            // 0.9 and high 1.1 it is lit at 0.95 and also at 0.05, which a plain low-to-high test
            // would miss.
            light(a, high > 1 ? (r < high - 1 || r > low) : (low <= r && r < high));
        }
    }

    for (dj::ConsoleAction& a : m_special[BeatList]) {
        if (!hasOutput(a))
            continue;
        // Only channels 1 and 2 follow their own deck's counter; any other channel follows the
        // general one.
        const double b = a.channel == 1 ? pos.beatCounters[0] : a.channel == 2 ? pos.beatCounters[1] : pos.generalBeatCounter;
        // The fraction is dropped, so a counter of 3.75 lights the LED numbered 3 for the whole of
        // that beat.
        light(a, std::trunc(b) == a.value.number);
    }

    speedLeds(pos);

    for (dj::ConsoleAction& a : m_special[PhaseList]) {
        if (!hasOutput(a) || a.channel < 1 || a.channel > 4)
            continue;
        // Phases smaller than 0.05 either way become exactly 0. This keeps both arrows dark near
        // alignment and lets the centre LED compare with 0.
        float x = float(pos.deckBeatPhases[std::size_t(a.channel - 1)]);
        if (std::fabs(x) < 0.05f)
            x = 0.0f;
        const int state = m_playStates[std::size_t(a.channel - 1)];
        // The centre LED needs play state 0 or 3 as well as a zero phase. The arrows depend on the
        // sign alone: increment lights for a negative phase, decrement for a positive one.
        if (a.value.kind == dj::CONTROL_SET && a.value.number == 0)
            light(a, (state == 0 || state == 3) && x == 0.0f);
        else if (a.value.kind == dj::CONTROL_INCREMENT)
            light(a, x < 0);
        else if (a.value.kind == dj::CONTROL_DECREMENT)
            light(a, x > 0);
        else
            light(a, false);
    }

    playLeds(pos);
    cueLeds(pos);

    for (dj::ConsoleAction& a : m_special[PositionLedList]) {
        if (!hasOutput(a) || (a.channel != 1 && a.channel != 2))
            continue;
        const auto i = std::size_t(a.channel - 1);
        const double p = pos.deckPositions[i];
        const double length = m_trackLengths[i];
        // Track lengths start at -1, so nothing is sent until a real length is stored. Skipping
        // leaves the display as it was last sent; it does not switch it off.
        if (p <= 0 || length <= 0)
            continue;
        const double r = p / length;
        // Segments include their low bound but not their high one, so neighbours never light
        // together. At 60 of 240 seconds the ratio is 0.25, which lights 0.25 to 0.5 and not 0 to
        // 0.25.
        if (a.value.kind == dj::CONTROL_AUTO)
            setMidiOutWithValue(float(std::clamp(r, 0.0, 1.0)), a, dj::CONSOLE_MESSAGE_INTERVAL);
        else if (a.value.kind == dj::CONTROL_RANGE)
            light(a, a.value.rangeLow <= r && r < a.value.rangeHigh);
    }

    samplerPads(pos);
    slicerPads(pos);
}

// Shows each deck's tempo ratio on a centre LED and two arrows. At 1.02 the increment arrow is lit
// and the decrement arrow dark; at 1 the centre LED is lit and the arrows flash once.
void MidiOutputDevice::speedLeds(const dj::AudioSongPos& pos)
{
    for (dj::ConsoleAction& a : m_special[SpeedList]) {
        if (!hasOutput(a) || a.channel < 1 || a.channel > 4)
            continue;
        float x = float(pos.deckTempoRatios[std::size_t(a.channel - 1)]);
        auto light = [&](bool on) { setMidiOutWithValue(on ? 1.0f : 0.0f, a, dj::CONSOLE_MESSAGE_TOGGLE); };
        if (x == 0.0f) {
            light(false);
            continue;
        }
        // The ratio is a float that may settle slightly off 1, so 1.0005 counts as 1. Without this
        // an arrow could stay lit at the master tempo.
        if (std::fabs(x - 1.0f) < 0.001f)
            x = 1.0f;
        const QString name = a.control.name;
        if (a.value.kind == dj::CONTROL_SET && a.value.number == 0) {
            light(x == 1.0f);
        } else if ((a.value.kind == dj::CONTROL_INCREMENT && x > 1) || (a.value.kind == dj::CONTROL_DECREMENT && x < 1)) {
            dropTimer(name);
            light(true);
        } else if (x == 1.0f) {
            // The entry outlives the timeout, whose handler only switches the LED off. While the
            // ratio stays at 1 later reports therefore find it and do not start the flash again.
            if (!m_timed.contains(name)) {
                light(true);
                // Both arrows light for one second when the deck reaches the master tempo.
                TimedDisplay& timed = timedDisplay(name, a);
                timed.timer = new QTimer(this);
                timed.timer->setSingleShot(true);
                // The handler keeps the control's name, not a reference to the action, because the
                // action lists can be rebuilt before the timer fires. It looks the action up again
                // and does nothing if it is gone.
                connect(timed.timer, &QTimer::timeout, this, [this, name] {
                    if (dj::ConsoleAction* found = findTimedAction(name))
                        setMidiOutWithValue(0.0f, *found, dj::CONSOLE_MESSAGE_TOGGLE);
                });
                timed.timer->start(1000);
            }
        } else {
            dropTimer(name);
            light(false);
        }
    }
}

// Play LEDs are steady in states 0 and 3 and otherwise flash on the general beat. The tempo comes
// from m_lastPitchInfo, which handleSlidingControlOutput stores, and without a usable master tempo
// no play LED is touched.
void MidiOutputDevice::playLeds(const dj::AudioSongPos& pos)
{
    const auto& master = m_lastPitchInfo.blocks[0];
    if (master.pitchFactor == 0.0)
        return;
    const double beat = master.tempo * master.pitchFactor;
    // Also protects the division below from a zero or negative tempo.
    if (beat <= 0.0)
        return;
    // Seconds per beat, with half a beat in milliseconds on the next line. At 120 beats per minute
    // these are 0.5 and 250.
    const double t = 60.0 / beat;
    const double h = t * 1000.0 * 0.5;
    for (dj::ConsoleAction& a : m_special[PlayList]) {
        if (!hasOutput(a) || a.channel < 1 || a.channel > 4)
            continue;
        const int state = m_playStates[std::size_t(a.channel - 1)];
        const QString name = a.control.name;
        if (state == 0 || state == 3) {
            setMidiOutWithValue(1.0f, a, dj::CONSOLE_MESSAGE_TOGGLE);
            TimedDisplay& timed = timedDisplay(name, a);
            if (!timed.timer) {
                timed.timer = new QTimer(this);
                timed.timer->setSingleShot(true);
            }
            // Each report in these states restarts the second. The timer only marks time: after
            // the state changes, the beat flash below waits until it has run out, and the LED
            // stays lit meanwhile unless the beat counter is negative.
            timed.timer->start(1000);
            continue;
        }
        const double g = pos.generalBeatCounter;
        if (g < 0) {
            setMidiOutWithValue(0.0f, a, dj::CONSOLE_MESSAGE_TOGGLE);
        } else if (!isTimerRunning(name)) {
            const double into = (g - std::floor(g)) * t;
            // The flash lasts 200 ms or half a beat, whichever is shorter, so fast tempos still
            // leave a dark gap. At 120 beats per minute a counter of 8.3 is 0.15 seconds into the
            // beat and lit, while 8.5 is 0.25 seconds in and dark.
            const bool on = into < double(int(std::min(200.0, h))) / 1000.0;
            setMidiOutWithValue(on ? 1.0f : 0.0f, a, dj::CONSOLE_MESSAGE_TOGGLE);
        }
    }
}

void MidiOutputDevice::cueLeds(const dj::AudioSongPos& pos)
{
    for (dj::ConsoleAction& a : m_special[CueStopList]) {
        if (!hasOutput(a) || a.channel < 1 || a.channel > 4)
            continue;
        const auto i = std::size_t(a.channel - 1);
        const double cue = m_mainCuePositions[i];
        const int state = m_playStates[i];
        bool on = false;
        // NaN stands for a deck without a main cue. It must be tested first, because states 0 and
        // 3 would otherwise light the LED.
        if (std::isnan(cue)) {
            dropTimer(a.control.name);
        } else if (state == 0 || state == 3 || pos.deckPositions[i] == cue) {
            dropTimer(a.control.name);
            on = true;
        } else {
            // Blinks 250 ms on and 250 ms off. The phase comes from the shared clock and not from
            // a timer per control, so all blinking cue LEDs change together: 12.6 seconds is lit,
            // 12.8 is dark.
            on = int64_t(m_clock() * 1000.0) % 500 < 250;
        }
        setMidiOutWithValue(on ? 1.0f : 0.0f, a, dj::CONSOLE_MESSAGE_TOGGLE);
    }
}

void MidiOutputDevice::samplerPads(const dj::AudioSongPos& pos)
{
    if (m_controlToStems == 3)
        return;
    for (dj::ConsoleAction& a : m_special[SampleList]) {
        // Sampler channels pack deck and slot together: 2003 is slot 3 of deck 2.
        const int deck = a.channel / 1000;
        const int slot = a.channel % 1000;
        const int n = wholeNumber(a.value.number);
        if (deck < 1 || deck > 4 || slot < 1 || n < 1)
            continue;
        const dj::AUDIODeckSamplersInfo& samples = m_deckSamples[std::size_t(deck - 1)];
        if (slot > samples.entries.size())
            continue;
        const dj::AUDIOSamplerSlotInfo& record = samples.entries[slot - 1];
        // The size checks protect the n - 1 lookup. A pad without a title is left as it is.
        if (record.titles.size() < n || record.paths.size() < n || record.titles[n - 1].isEmpty())
            continue;
        const int divisor = std::max(samples.pages.pages, 1);
        const int perPage = 4 / divisor;
        // The 1-based sample behind pad n on the current page, or -1 when the page has fewer pads.
        // With 2 pages each shows 2 samples, so pad 2 on page index 1 is sample 4.
        const int j = perPage < n ? -1 : n + perPage * samples.pages.current;
        const int reported = slot <= 4 ? pos.slotSampleIndex(deck, slot) : -1;
        bool playing = false;
        if (j >= 1 && record.playing && (record.current == j - 1 || reported == j - 1)) {
            // A playing sample is shown by one of two kinds of pad: sample_play_now once the
            // position report names it, the other kind while it is only the slot's current sample.
            // The kind that does not match is skipped.
            const bool now = reported == j - 1;
            if (now != (a.action == UA::sample_play_now))
                continue; // the other kind of pad of this slot shows it
            playing = true;
        }
        const int shownSample = playing ? record.current : j - 1;
        for (const dj::OutputConsoleMessage& output : std::as_const(a.control.outputs)) {
            if (output.type == dj::CONSOLE_MESSAGE_COLOR && j >= 1) {
                // In every case this is the colour of sample j - 1, since a playing pad is either
                // the reported or the current one. An index past the list yields an empty name,
                // and the output's own min or max is used instead.
                const QString colorName = record.colors.value(playing && reported == j - 1 ? j - 1 : shownSample).toLower();
                const auto found = colorName.isEmpty() ? m_colors.cend() : m_colors.constFind(colorName);
                if (found != m_colors.cend())
                    setMidiOutWithColor(a, *found,
                                        playing ? MODE_COLOR_ON
                                                : (a.action == UA::sample_play_now ? MODE_COLOR_OFF : MODE_COLOR_MIN_CACHED));
                else
                    setMidiOutWithColor(a, {}, playing ? MODE_COLOR_MAX : MODE_COLOR_MIN);
            } else {
                setMidiOutWithValue(playing ? 1.0f : 0.0f, a, dj::CONSOLE_MESSAGE_TOGGLE);
            }
        }
    }
}

void MidiOutputDevice::slicerPads(const dj::AudioSongPos& pos)
{
    // Setting value 1 leaves the slice pads alone here, as value 3 does for the sampler pads.
    if (m_controlToStems == 1)
        return;
    for (dj::ConsoleAction& a : m_special[SliceList]) {
        if (a.channel < 1 || a.channel > 4)
            continue;
        const auto i = std::size_t(a.channel - 1);
        const double length = m_deckLoops[i].length;
        const int w = wholeNumber(a.value.number);
        // A zero length would divide by zero in the block calculation.
        if (length == 0.0 || w < 1)
            continue;
        const double start = m_deckLoops[i].start;
        const double p = pos.deckPositions[i];
        // Start of the group of eight slices that holds the position. With start 10, slice length
        // 0.5 and position 15.2, one full group of 4 seconds has passed, so the block starts at 14
        // and slice 3 (15.0 to 15.5) is current.
        const double block = start + std::floor((p - start) / (8 * length)) * 8 * length;
        const bool current = block + (w - 1) * length <= p && p < block + w * length;
        // slice_position pads follow the playhead. The other pads show the selected span and send
        // nothing while their slice is current. First and last start at -1, so no pad is in the
        // span until one is set.
        if (a.action == UA::slice_position)
            setMidiOutWithValue(current ? 1.0f : 0.0f, a, dj::CONSOLE_MESSAGE_TOGGLE);
        else if (!current)
            setMidiOutWithValue(m_sliceFirst[i] <= w && w <= m_sliceLast[i] ? 1.0f : 0.0f, a, dj::CONSOLE_MESSAGE_TOGGLE);
    }
}

// Runs once per action for a changed property. The first switch takes properties whose channel is
// not simply the deck or whose payload covers several decks; those after it require the channel to
// equal the deck.
void MidiOutputDevice::handleSlidingControlOutput(dj::AUDIOEnum property, int deck, dj::ConsoleAction& a,
                                                  const QVariant& value)
{
    // Stored before the output check, so playLeds gets the tempo even when the action has no
    // outputs. The exact type test keeps another payload from overwriting it with defaults.
    if (property == AUDIO_PITCH && value.metaType() == QMetaType::fromType<dj::FullPitchInfo>())
        m_lastPitchInfo = value.value<dj::FullPitchInfo>();
    if (!hasOutput(a))
        return;
    const UA act = a.action;
    auto sendUi = [&](double ui) { setMidiOutWithValue(scaled(ui), a, dj::CONSOLE_MESSAGE_INTERVAL); };
    auto propUi = [&] { return value.value<dj::AudioProp>().uiValue; };
    const bool onDeck = a.channel == deck;

    // Sent once per action: the send primitive already writes every selected output.
    switch (int(property)) {
    case AUDIO_PITCH:
        if (act == UA::pitch && a.channel >= 1 && a.channel <= 4
            && value.metaType() == QMetaType::fromType<dj::FullPitchInfo>())
            sendUi(m_lastPitchInfo.blocks[std::size_t(a.channel)].pitchUI);
        return;
    case AUDIO_SAMPLES:
        if (act == UA::sample_volume && a.channel / 1000 == deck && deck >= 1 && deck <= 4) {
            const auto samples = value.value<dj::AUDIODeckSamplersInfo>();
            // samplerPads reads this copy for its titles, pages and colours.
            m_deckSamples[std::size_t(deck - 1)] = samples;
            const int slot = a.channel % 1000;
            if (slot >= 1 && slot <= samples.entries.size())
                sendUi(samples.entries[slot - 1].volume.uiValue);
        }
        return;
    case AUDIO_EFFECT_BANK_WETNESS:
        if (act == UA::bank_wetness && onDeck && (deck == 1 || deck == 2)) {
            const auto status = value.value<dj::AUDIOEffectBankActivationStatus>();
            setMidiOutWithValue(std::clamp(deck == 1 ? status.wetness0 : status.wetness1, 0.0f, 1.0f), a,
                                dj::CONSOLE_MESSAGE_INTERVAL);
        }
        return;
    default:
        break;
    }
    if (!onDeck)
        return;
    switch (int(property)) {
    case AUDIO_MASTER_VOLUME: if (act == UA::master_volume) sendUi(propUi()); break;
    case AUDIO_CROSSFADER: if (act == UA::crossfader) sendUi(propUi()); break;
    case AUDIO_BASS_FADER: if (act == UA::bassfader) sendUi(propUi()); break;
    case AUDIO_MEDIUM_FADER: if (act == UA::mediumfader) sendUi(propUi()); break;
    case AUDIO_HIGH_FADER: if (act == UA::highfader) sendUi(propUi()); break;
    case AUDIO_GAIN: if (act == UA::gain) sendUi(propUi()); break;
    case AUDIO_BASS: if (act == UA::bass) sendUi(propUi()); break;
    case AUDIO_MID: if (act == UA::medium) sendUi(propUi()); break;
    case AUDIO_TREBLE: if (act == UA::high) sendUi(propUi()); break;
    case AUDIO_PROPERTY_52: if (act == UA::headphone_volume) sendUi(propUi()); break;
    case AUDIO_MIC_VOLUME: if (act == UA::mic_volume) sendUi(propUi()); break;
    case AUDIO_PROPERTY_94: if (act == UA::set_recording_volume) sendUi(propUi()); break;
    case AUDIO_PASS_FILTER_AMOUNT: if (act == UA::set_pass_filter_amount) sendUi(propUi()); break;
    case AUDIO_PROPERTY_53: if (act == UA::headphone_mix) sendUi(propUi()); break;
    // This payload is a plain integer already on the interface scale, not an AudioProp.
    case AUDIO_PROPERTY_98: if (act == UA::set_macro_fx_amount) sendUi(value.toInt()); break;
    case AUDIO_PROPERTY_62:
        if (act == UA::play_live)
            setMidiOutWithValue(value.toBool() ? 1.0f : 0.0f, a, dj::CONSOLE_MESSAGE_TOGGLE);
        break;
    case AUDIO_KEY:
        if (act == UA::key) {
            sendUi(propUi());
        } else if (act == UA::key_shift && value.metaType() == QMetaType::fromType<dj::AudioProp>()) {
            // A decrement control stores its shift as a positive number, so 2 lights when the key
            // value is exactly -2.
            const double wanted = a.value.kind == dj::CONTROL_DECREMENT ? -a.value.number : a.value.number;
            setMidiOutWithValue(value.value<dj::AudioProp>().value == wanted ? 1.0f : 0.0f, a,
                                dj::CONSOLE_MESSAGE_TOGGLE);
        }
        break;
    case AUDIO_PROPERTY_39:
        // Relies on the five parameter actions having consecutive enum values, so that k runs from
        // 0 to 4.
        if (int(act) >= int(UA::set_effect_param1) && int(act) <= int(UA::set_effect_param5)) {
            const auto effects = value.value<dj::AUDIOEffects>();
            const int extra = a.value.extra.metaType() == QMetaType::fromType<int>() ? a.value.extra.toInt() : 0;
            // A positive extra is a 1-based position in the effect order; otherwise the current
            // one is used. The order list then turns the position into an index into effects.
            const int position = extra > 0 && extra < effects.effects.size() ? extra - 1 : effects.current;
            if (position < 0 || position >= effects.order.size())
                break;
            const int effect = effects.order[position];
            const int k = int(act) - int(UA::set_effect_param1);
            if (effect >= 0 && effect < effects.effects.size())
                sendUi(effects.effects[effect].params[std::size_t(k)].uiValue);
        }
        break;
    case AUDIO_SLICER_LENGTH:
        // A max of 0 would divide by zero: such a display is skipped.
        if (act == UA::loop_move_selection && a.control.outputs.first().max != 0) {
            const auto& first = a.control.outputs.first();
            const double index = slicerLengthIndex(value.toDouble());
            // The first output's min and max scale the index for the whole action. With min 0 and
            // max 14, a length of 4 beats has index 7 and is sent as 0.5.
            setMidiOutWithValue(float((index - first.min) / first.max), a, dj::CONSOLE_MESSAGE_INTERVAL);
        }
        break;
    default:
        break;
    }
}

} // namespace dj::midi
