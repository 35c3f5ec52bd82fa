// The property messages of the engine turned into lights, colours and values on one
// controller: the per-deck state the device keeps, then every mapped action's dispatch.
#include "core/ConstantsTables.h"
#include "midi/MidiOutputDevice.h"
#include "midi/MidiUtils.h"

#include <QJsonDocument>
#include <QMutexLocker>

#include <cmath>
#include <utility>

namespace dj::midi {

namespace layer = quvara::platform::midi;
using UA = dj::UIActionEnum;

namespace {

// Decks are numbered from 1 to 4, while the per-deck arrays are indexed from 0. Callers test this
// before they compute deck - 1, since a message can carry another number, such as the -1 that
// showStemsOnSlicer accepts.
bool validDeck(int deck)
{
    return deck >= 1 && deck <= 4;
}

// A value that cannot be converted yields a default-constructed T instead of an error, so callers
// go on with default fields. Where the difference between "absent" and "default" matters, use
// holds first.
template<typename T> T as(const QVariant& value)
{
    return value.canConvert<T>() ? value.value<T>() : T {};
}

// Compares the exact stored type and accepts no conversion. That lets the dispatch tell apart two
// payloads that share one property, such as the bool and the pair of AUDIO_SYNC_ENABLED.
template<typename T> bool holds(const QVariant& value)
{
    return value.metaType() == QMetaType::fromType<T>();
}

// Lengths in beats of the slip cool-down settings 0-4.
constexpr double kCoolDownBeats[] = {0.0, 0.5, 1.0, 2.0, 4.0};

} // namespace

// Tells which of the two output kinds a cue pad has, because a pad may carry a colour, a plain
// light or both, and each needs its own send. Other output types are ignored.
CueOutputs scanCueOutputs(const dj::ConsoleAction& a)
{
    CueOutputs found;
    for (const dj::OutputConsoleMessage& output : a.control.outputs) {
        found.color = found.color || output.type == dj::CONSOLE_MESSAGE_COLOR;
        found.toggle = found.toggle || output.type == dj::CONSOLE_MESSAGE_TOGGLE;
        // Both kinds are found, so the remaining outputs cannot change the result.
        if (found.color && found.toggle)
            break;
    }
    return found;
}

QByteArray asciiJson(const QJsonObject& object)
{
    // Every byte of a SysEx payload must stay below 0x80: characters beyond ASCII (only in
    // the strings) go as \uXXXX, in UTF-16 units, so pairs come out for the higher planes.
    const QString text = QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
    QByteArray out;
    // Only a starting size: each escaped character takes six bytes, so the array may still grow.
    out.reserve(text.size());
    for (const QChar c : text) {
        if (c.unicode() < 0x80)
            out.append(char(c.unicode()));
        else
            out.append(QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0')).toLatin1());
    }
    return out;
}

// Does nothing while there is no stream. The mutex is held for the whole send, so two messages
// sent through here cannot be interleaved.
void MidiOutputDevice::sendMasterSysexLocked(const QJsonObject& object)
{
    if (!m_stream)
        return;
    const QMutexLocker lock(&m_sendMutex);
    MidiUtils::sendMasterSysex(m_stream, asciiJson(object));
}

// Sends one packed short message: the status byte lies in bits 0-7, the first data byte in bits
// 8-15 and the second in bits 16-23. It touches no action, so lastOutputValue is not updated for
// what goes out this way.
void MidiOutputDevice::writeDirect(int32_t message)
{
    if (m_stream)
        layer::writeShort(m_stream, 0, message);
}

// Packs the title, tempo and length of the deck's track into one JSON object. If the value holds
// no media record, the object is still sent, with the fields of a default one.
void MidiOutputDevice::sendMasterTrackInfo(int deck, const QVariant& value)
{
    const auto media = as<dj::AudioMediaInfo>(value);
    QJsonObject object;
    object.insert(QStringLiteral("ID"), 1);
    object.insert(QStringLiteral("D"), deck);
    object.insert(QStringLiteral("N"), media.title);
    object.insert(QStringLiteral("B"), double(media.bpm));
    object.insert(QStringLiteral("L"), wholeNumber(media.length));
    sendMasterSysexLocked(object);
}

// Keeps the part of a property that later messages need but do not carry themselves. For example,
// AUDIO_SLIP_COOLDOWN brings only a time, and commonDispatch takes the matching setting from
// m_slipCoolDownValues. Messages for a deck outside 1-4 are not stored.
void MidiOutputDevice::storeDeckState(dj::AUDIOEnum property, int deck, const QVariant& value)
{
    if (!validDeck(deck))
        return;
    const auto i = std::size_t(deck - 1);
    switch (int(property)) {
    case AUDIO_TRACK_INFO:
        m_trackLengths[i] = as<dj::AudioMediaInfo>(value).length;
        break;
    case AUDIO_DOUBLE_EFFECTS:
        m_doubleEffects[i] = as<dj::AUDIODoubleEffects>(value);
        break;
    case AUDIO_CUE:
    case AUDIO_PROPERTY_5: {
        const auto cue = as<dj::AudioCue>(value);
        // Only the main cue is remembered. AUDIO_CUE stores its position and AUDIO_PROPERTY_5
        // replaces it with NaN, which means "no main cue". Since NaN compares unequal even to
        // itself, readers must test it with std::isnan.
        if (cue.number == dj::CUE_MAIN)
            m_mainCuePositions[i] = property == AUDIO_CUE ? cue.position : std::numeric_limits<double>::quiet_NaN();
        break;
    }
    case AUDIO_SLIP_COOLDOWN_VALUE:
        m_slipCoolDownValues[i] = value.toInt();
        break;
    case AUDIO_LOOP_SLICER: {
        const QList<int> slices = as<dj::AUDIOSlicer>(value).slices;
        // The slices may come in any order, so the range is taken by minimum and maximum: {5, 3,
        // 4} gives first 3 and last 5. An empty list gives -1 for both, and the test also keeps
        // the end iterator from being dereferenced.
        m_sliceFirst[i] = slices.isEmpty() ? -1 : *std::min_element(slices.cbegin(), slices.cend());
        m_sliceLast[i] = slices.isEmpty() ? -1 : *std::max_element(slices.cbegin(), slices.cend());
        break;
    }
    case AUDIO_PROPERTY_132:
        m_deckLoops[i] = as<dj::AUDIOLoop>(value);
        break;
    case AUDIO_SAMPLES:
        m_deckSamples[i] = as<dj::AUDIODeckSamplersInfo>(value);
        break;
    case AUDIO_DECK_MODE:
        m_deckModes[i] = value.toInt();
        // Called after the new mode is stored, so that it finds the current value in m_deckModes.
        updateHWInputState();
        break;
    case AUDIO_PLAY_STATE:
        m_playStates[i] = value.toInt();
        break;
    default:
        break;
    }
}

// Used when m_controlToStems is 1, where the slicer buttons show stems instead of slices. Two
// actions share the work: slice_position sends the "on" state of a stem and loop_slice its "off"
// state. For this reason commonDispatch leaves loop_slice alone in the same mode.
void MidiOutputDevice::showStemsOnSlicer(int deck, const QVariant& value)
{
    const auto stem = as<dj::AudioStem>(value);
    auto& slices = m_special[SliceList];
    // A message for all stems on no particular deck switches off every loop_slice button, whatever
    // its channel.
    if (stem.stem == dj::STEM_ALL && deck == -1) {
        for (dj::ConsoleAction& a : slices)
            if (a.action == UA::loop_slice)
                setMidiOutWithValue(0.0f, a, dj::CONSOLE_MESSAGE_TOGGLE);
        return;
    }
    // Only the four single stems have a button here; the other values are dropped.
    if (stem.stem < 0 || stem.stem > 3)
        return;
    for (dj::ConsoleAction& a : slices) {
        // Stems count from 0 and buttons from 1, so stem 2 belongs to the button with number 3.
        if (a.channel != deck || a.value.number != stem.stem + 1)
            continue;
        if (a.action == UA::slice_position && stem.on) {
            setMidiOutWithValue(1.0f, a, dj::CONSOLE_MESSAGE_TOGGLE);
        } else if (a.action == UA::loop_slice && !stem.on) {
            // "Off" means the button's resting light. If the first output has a minimum other than
            // 0, the button is lit at rest, and 1 is sent instead of 0.
            const bool litAtRest = !a.control.outputs.isEmpty() && a.control.outputs.first().min != 0;
            setMidiOutWithValue(litAtRest ? 1.0f : 0.0f, a, dj::CONSOLE_MESSAGE_TOGGLE);
        }
    }
}

// Entry point for every property message. The order matters: the deck state is stored first
// because the dispatch below reads it back, then each mapped action passes through the sliding
// controls, the rules for its own or another deck, and the common rules.
void MidiOutputDevice::received_audio_property_changed(dj::AUDIOEnum property, int deck, const QVariant& value)
{
    if (property == AUDIO_TRACK_INFO && m_master)
        sendMasterTrackInfo(deck, value);
    storeDeckState(property, deck, value);
    if (property == AUDIO_STEMS_STATES && m_controlToStems == 1)
        showStemsOnSlicer(deck, value);

    for (dj::ConsoleAction& a : m_actions) {
        handleSlidingControlOutput(property, deck, a, value);
        // An action belongs to exactly one of the two branches, so the "own deck" light and the
        // "other deck" light of one message can never both be set on the same action.
        const bool onDeck = a.channel == deck;
        if (onDeck)
            deckDispatch(property, deck, a, value);
        else
            otherChannelRules(property, deck, a, value);
        if ((a.action == UA::send_energy_target && property == AUDIO_PROPERTY_151)
            || (a.action == UA::send_energy && property == AUDIO_MASTER_ENERGY_LEVEL)) {
            sendEnergyLevels(value, a);
            // send_energy is finished here. send_energy_target goes on to the common rules.
            if (a.action == UA::send_energy)
                continue;
        }
        // Sampler pads have a composed channel, deck * 1000 + slot in showSamplerPad, which does
        // not equal a plain deck number. Without this exception commonDispatch would return before
        // it reached their AUDIO_SAMPLES case.
        const bool sampler = a.action == UA::sample_load || a.action == UA::sample_record || a.action == UA::sample_select;
        commonDispatch(property, deck, a, value, !(onDeck || sampler));
    }
}

// Lights or clears one cue pad on whichever outputs it has. Switching on sends the toggle before
// the colour, and switching off sends the colour before the toggle.
void MidiOutputDevice::sendCueColor(dj::ConsoleAction& a, const dj::AudioCue& cue, bool on)
{
    const CueOutputs outputs = scanCueOutputs(a);
    if (on) {
        if (outputs.toggle)
            setMidiOutWithValue(1.0f, a, dj::CONSOLE_MESSAGE_TOGGLE);
        if (outputs.color) {
            // The keys of m_colors are lower case, as loadColorsFromFile writes them, so the name
            // must be lowered before the lookup. For a colour that is not in the table no colour
            // is sent, but the toggle above has already lit the pad.
            const auto color = m_colors.constFind(dj::padColorToString(cue.color).toLower());
            if (color != m_colors.cend() && !color->name.isEmpty())
                setMidiOutWithColor(a, *color, MODE_COLOR_ON);
        }
        return;
    }
    if (outputs.color)
        setMidiOutWithColor(a, {}, MODE_COLOR_MIN);
    if (outputs.toggle)
        setMidiOutWithValue(0.0f, a, dj::CONSOLE_MESSAGE_TOGGLE);
}

// Rules for actions mapped to the deck the message is about. Each case checks the action itself,
// so an action unrelated to the property sends nothing and keeps its light.
void MidiOutputDevice::deckDispatch(dj::AUDIOEnum property, int deck, dj::ConsoleAction& a, const QVariant& value)
{
    // These helpers share one way out: send passes a light value, flag reads the message as a
    // bool, and equals lights the control only when the message is exactly k.
    auto send = [&](float x) { setMidiOutWithValue(x, a, dj::CONSOLE_MESSAGE_TOGGLE); };
    auto flag = [&] { send(value.toBool() ? 1.0f : 0.0f); };
    auto equals = [&](int k) { send(value.toInt() == k ? 1.0f : 0.0f); };
    const UA act = a.action;
    const double number = a.value.number;

    switch (int(property)) {
    case AUDIO_CUE:
    case AUDIO_PROPERTY_5:
        if (act == UA::hot_cue || act == UA::cue_loop) {
            const auto cue = as<dj::AudioCue>(value);
            // A deck has several cue pads, and only the one with the cue's own number may change.
            // AUDIO_CUE lights it and AUDIO_PROPERTY_5 clears it.
            if (number == cue.number)
                sendCueColor(a, cue, property == AUDIO_CUE);
        }
        break;
    case AUDIO_ALL_CUES_REMOVED:
        // The message names no single cue, so every cue pad of the deck is cleared with an empty
        // record. The number is not compared here.
        if (act == UA::hot_cue || act == UA::cue_loop)
            sendCueColor(a, {}, false);
        break;
    case AUDIO_PROPERTY_8:
    case AUDIO_DECK_CLOSED:
        // The transport lights go out together and the hot cues are cleared, so that nothing of
        // the former state stays lit on this deck.
        if (act == UA::play || act == UA::pause || act == UA::stop || act == UA::play_pause || act == UA::cue_stop
            || act == UA::play_wheel)
            send(0.0f);
        else if (act == UA::hot_cue)
            sendCueColor(a, {}, false);
        break;
    case AUDIO_PROPERTY_9:
        if (act == UA::track_not_ready)
            send(1.0f);
        break;
    case AUDIO_PLAY_STATE: {
        const int v = value.toInt();
        if (act == UA::play || act == UA::play_pause || act == UA::play_wheel) {
            // play_wheel ignores state 3 and keeps its light, while play and play_pause are lit by
            // it.
            if (act == UA::play_wheel && v == 3)
                break;
            send(v == 0 || v == 3 ? 1.0f : 0.0f);
            // States 4 and 5 first get the 0 sent above and then a pair of values. State 5 ends
            // with the light off (0, 1, 0), state 4 with the light on (0, 0, 1), so the order
            // within each pair decides what remains.
            if (v == 5) {
                send(1.0f);
                send(0.0f);
            } else if (v == 4) {
                send(0.0f);
                send(1.0f);
            }
        } else if (act == UA::pause) {
            equals(1);
        } else if (act == UA::stop) {
            equals(2);
        }
        break;
    }
    case AUDIO_MASTER_VOLUME:
        if (act == UA::master_volume)
            send(a.value.rangeContains(as<dj::AudioProp>(value).value) ? 1.0f : 0.0f);
        break;
    case AUDIO_MASTER_DECK:
        // Lights the select button of the new master deck. The same message reaches the select
        // buttons of the other channels through otherChannelRules, which switches them off.
        if (act == UA::select)
            send(1.0f);
        break;
    case AUDIO_TRACK_INFO:
        // Track information without a waveform does not count as ready, and the light is then left
        // as it is.
        if (act == UA::track_ready && !as<dj::AudioMediaInfo>(value).waveform.isEmpty())
            send(1.0f);
        break;
    case AUDIO_KEYLOCK:
        if (act == UA::toggle_keylock)
            flag();
        break;
    case AUDIO_PITCH_RESET_START:
    case AUDIO_PITCH_RESET_STOP:
        if (act == UA::pitch_reset)
            send(property == AUDIO_PITCH_RESET_START ? 1.0f : 0.0f);
        break;
    case AUDIO_KILL_BASS:
    case AUDIO_KILL_MID:
    case AUDIO_KILL_TREBLE:
        if ((property == AUDIO_KILL_BASS && act == UA::kill_bass) || (property == AUDIO_KILL_MID && act == UA::kill_medium)
            || (property == AUDIO_KILL_TREBLE && act == UA::kill_high))
            equals(1);
        break;
    case AUDIO_PROPERTY_45:
        if (act == UA::record)
            send(as<dj::AudioRecord>(value).state == 1 ? 1.0f : 0.0f);
        break;
    case AUDIO_PLAY_REVERSE:
        if (act == UA::reverse)
            equals(1);
        break;
    case AUDIO_PROPERTY_51:
        if (act == UA::load)
            flag();
        break;
    case AUDIO_PROPERTY_53: {
        // Rounded so that the two comparisons below test whole numbers and a small floating-point
        // error cannot keep an end position from matching.
        const double ui = std::round(as<dj::AudioProp>(value).uiValue);
        if (act == UA::headphone_cue)
            send(ui == 0.0 ? 1.0f : 0.0f);
        else if (act == UA::headphone_mix)
            send(ui == 32766.0 ? 1.0f : 0.0f);
        break;
    }
    case AUDIO_PROPERTY_63:
        if (act == UA::pfl_select)
            flag();
        break;
    case AUDIO_PROPERTY_70:
        if (act == UA::scratch_mode)
            equals(1);
        break;
    case AUDIO_PROPERTY_72:
        if (act == UA::browser_folder_files) {
            const int v = value.toInt();
            const int n = wholeNumber(number);
            // With number 1 the values 1 and 4 light the button and 3 switches it off. Any other
            // value leaves it unchanged.
            if (v == n || v == n + 3)
                send(1.0f);
            else if (v == n + 2)
                send(0.0f);
        }
        break;
    case AUDIO_PROPERTY_87:
        if (act == UA::pitch_bend) {
            const double p = value.toDouble();
            // Zero ends the bend, and it switches off the buttons of both directions. It must be
            // tested before the sign is looked at.
            if (p == 0.0)
                send(0.0f);
            else if (a.value.kind == dj::CONTROL_INCREMENT)
                send(p > 0 ? 1.0f : 0.0f);
            else if (a.value.kind == dj::CONTROL_DECREMENT && p < 0)
                send(1.0f);
        }
        break;
    case AUDIO_PROPERTY_97:
        if (act == UA::enable_macro_fx_panel || act == UA::toggle_macro_fx_panel)
            flag();
        else if (act == UA::disable_macro_fx_panel)
            send(value.toBool() ? 0.0f : 1.0f);
        break;
    case AUDIO_PROPERTY_100:
        if (act == UA::toggle_pass_filter)
            flag();
        break;
    case AUDIO_DECK_MODE:
        if (act == UA::set_deck_mode)
            equals(2);
        break;
    case AUDIO_PROPERTY_104:
        if (act == UA::toggle_key)
            flag();
        break;
    case AUDIO_AUTOGAIN:
        if (act == UA::toggle_autogain)
            flag();
        break;
    case AUDIO_PROPERTY_128:
        if (act == UA::toggle_deck_samplers)
            flag();
        break;
    case AUDIO_DECK_QUANTIZATION:
        if (act == UA::toggle_quantization)
            flag();
        break;
    case AUDIO_BPM_GRID_EDIT_PANEL:
        if (act == UA::show_grid_edit)
            flag();
        break;
    case AUDIO_PROPERTY_147:
    case AUDIO_PROPERTY_148:
        if ((property == AUDIO_PROPERTY_147 && act == UA::show_assistant)
            || (property == AUDIO_PROPERTY_148 && act == UA::show_prep_playlist)) {
            const auto v = as<dj::control_value>(value);
            // Only a value whose pressed flag is clear changes the light; one with the flag set is
            // ignored.
            if (!v.pressed)
                send(v.number != 0 ? 1.0f : 0.0f);
        }
        break;
    case AUDIO_PROPERTY_162:
        if (act == UA::link_mixers)
            flag();
        break;
    case AUDIO_STEMS_STATES: {
        const auto stem = as<dj::AudioStem>(value);
        if (act == UA::loop_roll) {
            // The roll buttons show stems only in mode 2. In the other modes commonDispatch lights
            // them from AUDIO_LOOP_INFO, so the two sources never compete for one light.
            if (m_controlToStems != 2)
                break;
            // Stem n uses the roll button at index n, so stem 2 lights the roll of 0.25. The
            // lengths are powers of two and therefore exact in a double, which makes the
            // comparison with == reliable.
            static constexpr double kRolls[] = {0.0625, 0.125, 0.25, 0.5};
            if (stem.stem >= 0 && stem.stem <= 3 && number == kRolls[stem.stem])
                send(stem.on ? 1.0f : 0.0f);
            break;
        }
        // The position in this table is the stem's number, so its order must not change: 0-3 are
        // the single stems, 4 and 5 the two mixes.
        static constexpr UA kStems[] = {UA::stem_voice, UA::stem_melody, UA::stem_bass,
                                        UA::stem_drum, UA::stem_acapp, UA::stem_instru};
        if (stem.stem >= 0 && stem.stem < 6 && act == kStems[stem.stem])
            send(stem.on ? 1.0f : 0.0f);
        break;
    }
    default:
        // Maps a run of properties onto a run of actions by offset: AUDIO_PROPERTY_76 is 2 past
        // the first, so it drives the action 2 past condition_one. Both enums must keep these
        // values consecutive and in the same order.
        if (property >= AUDIO_PROPERTY_74 && property <= AUDIO_PROPERTY_81
            && int(act) == int(UA::condition_one) + (int(property) - int(AUDIO_PROPERTY_74)))
            flag();
        break;
    }
    Q_UNUSED(deck);
}

// Rules for actions whose channel differs from the message's deck: sampler pads that show stems,
// the select buttons of decks that are not master, and displays driven by the general AUDIO_PITCH
// message.
void MidiOutputDevice::otherChannelRules(dj::AUDIOEnum property, int deck, dj::ConsoleAction& a, const QVariant& value)
{
    const UA act = a.action;
    if (property == AUDIO_STEMS_STATES && m_controlToStems == 3 && act == UA::sample_load) {
        // Here a channel in the 3000s stands for deck 1 and any other for deck 2. Channel 3002 is
        // thus deck 1, pad 2, and shows stem 1.
        const int padDeck = a.channel / 1000 == 3 ? 1 : 2;
        if (padDeck != deck)
            return;
        const auto stem = as<dj::AudioStem>(value);
        // Only the pads with number 1 show a stem. The others are switched off on each stem
        // message, so that no sampler light remains among them.
        if (a.value.number == 1.0) {
            const int pad = a.channel % 1000;
            if (pad >= 1 && pad <= 4 && stem.stem == pad - 1)
                setMidiOutWithValue(stem.on ? 1.0f : 0.0f, a, dj::CONSOLE_MESSAGE_TOGGLE);
        } else {
            setMidiOutWithValue(0.0f, a, dj::CONSOLE_MESSAGE_TOGGLE);
        }
        return;
    }
    if (property == AUDIO_MASTER_DECK && act == UA::select) {
        setMidiOutWithValue(0.0f, a, dj::CONSOLE_MESSAGE_TOGGLE);
        return;
    }
    if (property != AUDIO_PITCH || a.control.outputs.isEmpty())
        return;
    if (act == UA::start_time || act == UA::stop_time) {
        const bool start = act == UA::start_time;
        const int setting = start ? m_startTime : m_stopTime;
        int& last = start ? m_lastStartTime : m_lastStopTime;
        // AUDIO_PITCH is used here as an occasion to look at the setting, and the last value sent
        // is remembered, so an unchanged setting causes no traffic.
        if (setting == last)
            return;
        last = setting;
        // The product is formed in 64 bits so that a large setting cannot overflow it, and the
        // mask keeps the result a valid 7-bit data byte. A setting of 2000 gives 63.
        const int byte = int(int64_t(setting) * 255 / 8000) & 0x7F;
        writeDirect((int32_t(a.control.outputs.first().message.message) & 0xFFFF) | (byte << 16));
        return;
    }
    // The engine's deck reports of AUDIO_PITCH carry no record: only the full one moves faders.
    if (act != UA::pitch || a.control.lsbInput.isEmpty() || !holds<dj::FullPitchInfo>(value) || a.channel < 1
        || a.channel > 4)
        return;
    const double p = value.value<dj::FullPitchInfo>().blocks[std::size_t(a.channel)].pitchFactor;
    // Maps a factor of 0.5-1.5 onto the 14 bits of a high-resolution fader and clamps anything
    // beyond. A factor of 1.0 gives 8191.
    const int v = p < 0.5 ? 0 : p > 1.5 ? 0x3FFF : int((p - 0.5) * 16383.0);
    // The 14 bits go out as two messages of 7 bits, the high part on the first output and the low
    // part on the address of the LSB input. For 8191 these are 63 and 127.
    writeDirect((int32_t(a.control.outputs.first().message.message) & 0xFFFF) | ((v >> 7) << 16));
    writeDirect((int32_t(a.control.lsbInput.first().message.message) & 0xFFFF) | ((v & 0x7F) << 16));
}

// Updates a pad from the stored sampler record. In mode 3 the pads show stems, so sampler news
// must not overwrite them. The caller has already checked that deck is 1-4.
void MidiOutputDevice::showSamplerPad(int deck, dj::ConsoleAction& a)
{
    if (m_controlToStems == 3 || a.channel / 1000 != deck)
        return;
    const dj::AUDIODeckSamplersInfo& samples = m_deckSamples[std::size_t(deck - 1)];
    if (a.action == UA::sample_record) {
        const int n = wholeNumber(a.value.number);
        if (n >= 1 && n <= samples.entries.size())
            setMidiOutWithValue(samples.entries[n - 1].recording ? 1.0f : 0.0f, a, dj::CONSOLE_MESSAGE_TOGGLE);
        return;
    }
    const int slot = a.channel % 1000;
    // The slot comes from the mapping and the list from the engine, so a pad beyond the list is
    // skipped rather than read out of range.
    if (slot < 1 || slot > samples.entries.size())
        return;
    const dj::AUDIOSamplerSlotInfo& record = samples.entries[slot - 1];
    const int whole = wholeNumber(a.value.number);
    // A pad with a number names its sample directly, counted from 1; number 0 means the slot's
    // current sample. Number 3 reads path 2.
    const int i = whole != 0 ? whole - 1 : record.current;
    const int divisor = samples.pages.pages;
    // With 4 pages only sample 0 of a slot can be shown, with 2 pages samples 0 and 1. A pad
    // beyond that, or without a file, is switched off. A pad with a usable file gets no message
    // from here.
    if (i < 0 || i >= record.paths.size() || record.paths[i].isEmpty() || (divisor == 4 && i != 0)
        || (divisor == 2 && i >= 2))
        setMidiOutWithValue(0.0f, a, dj::CONSOLE_MESSAGE_TOGGLE);
}

// Rules shared by all channels. The first switch runs for every action, whatever its channel; the
// second only when anyChannelOnly is false, that is for the message's own deck and for sampler
// pads.
void MidiOutputDevice::commonDispatch(dj::AUDIOEnum property, int deck, dj::ConsoleAction& a, const QVariant& value,
                                      bool anyChannelOnly)
{
    auto send = [&](float x) { setMidiOutWithValue(x, a, dj::CONSOLE_MESSAGE_TOGGLE); };
    auto flag = [&] { send(value.toBool() ? 1.0f : 0.0f); };
    const UA act = a.action;
    const double number = a.value.number;

    switch (int(property)) {
    case AUDIO_BASS_FADER:
    case AUDIO_MEDIUM_FADER:
    case AUDIO_HIGH_FADER: {
        const UA expected = property == AUDIO_BASS_FADER ? UA::bassfader
            : property == AUDIO_MEDIUM_FADER             ? UA::mediumfader
                                                         : UA::highfader;
        if (act == expected)
            send(number == as<dj::AudioProp>(value).uiValue ? 1.0f : 0.0f);
        return;
    }
    case AUDIO_DOUBLE_EFFECTS: {
        if (act != UA::toggle_filter_fx || (a.channel != 0 && a.channel != deck))
            return;
        if (a.value.kind == dj::CONTROL_SET) {
            bool lit = false;
            // A button without a deck (channel 0) is lit while any deck has the effect selected,
            // so one deck leaving it does not darken the button if another still uses it. This
            // needs the stored state of all decks.
            if (a.channel == 0)
                lit = std::any_of(m_doubleEffects.cbegin(), m_doubleEffects.cend(),
                                  [&](const dj::AUDIODoubleEffects& e) { return e.selected == wholeNumber(number); });
            else if (validDeck(deck))
                lit = m_doubleEffects[std::size_t(deck - 1)].selected == wholeNumber(number);
            send(lit ? 1.0f : 0.0f);
        } else if (a.value.kind == dj::CONTROL_STRING) {
            // The takeover flag is set by AUDIO_PROPERTY_176 below. While it is set, this button's
            // light is not cleared by effect reports.
            if (!a.value.takeover)
                send(0.0f);
        } else {
            send(0.0f);
        }
        return;
    }
    case AUDIO_MIC_STATE:
        if (act == UA::mic_start || act == UA::mic_start_stop)
            send(value.toInt() == 1 ? 1.0f : 0.0f);
        else if (act == UA::mic_stop)
            send(value.toInt() == 0 ? 1.0f : 0.0f);
        return;
    default:
        break;
    }
    if (anyChannelOnly)
        return;

    switch (int(property)) {
    case AUDIO_KEY:
        // The engine reports a key as an AudioProp; this row reads only a control value.
        if (act == UA::key_shift && holds<dj::control_value>(value)) {
            const auto v = value.value<dj::control_value>();
            if (v.kind == a.value.kind && v.number == number)
                send(v.pressed ? 1.0f : 0.0f);
        }
        break;
    case AUDIO_PROPERTY_39:
        if (act == UA::toggle_effect || act == UA::effect_select) {
            const auto effects = as<dj::AUDIOEffects>(value);
            int index = -1;
            // Number 0 follows the current effect, and value() falls back to the unmapped index if
            // the order list is too short. Number 3 takes the third entry of the order list. An
            // index that remains out of range counts as off.
            if (number == 0)
                index = effects.order.value(effects.current, effects.current);
            else if (number > 0 && wholeNumber(number) <= effects.order.size())
                index = effects.order[wholeNumber(number) - 1];
            const bool on = index >= 0 && index < effects.effects.size() && effects.effects[index].active;
            send(on ? 1.0f : 0.0f);
        }
        break;
    case AUDIO_SAMPLES:
        if (validDeck(deck) && (act == UA::sample_load || act == UA::sample_record))
            showSamplerPad(deck, a);
        break;
    case AUDIO_LOOP_INFO: {
        const auto loop = as<dj::AUDIOLoop>(value);
        const bool active = loop.length > 0;
        // A start with length 0 means that only the loop-in point is set, and a positive length
        // means a running loop. loop_in is lit in the first state alone, loop_in_move in both.
        const bool inSet = loop.start >= 0 && loop.length == 0;
        if (act == UA::loop_in)
            send(inSet ? 1.0f : 0.0f);
        else if (act == UA::loop || (act == UA::loop_roll && m_controlToStems != 2))
            send(active && (number == 0 || number == loop.beats) ? 1.0f : 0.0f);
        else if (act == UA::loop_out || act == UA::loop_toggle || act == UA::loop_out_move)
            send(active ? 1.0f : 0.0f);
        else if (act == UA::loop_in_move)
            send(active || inSet ? 1.0f : 0.0f);
        break;
    }
    case AUDIO_SYNC_ENABLED:
        if (act == UA::sync || act == UA::sync_on) {
            // The engine sends its pair (flag, master deck); a deck's own report is a bool.
            const bool on = holds<std::pair<bool, int>>(value) ? value.value<std::pair<bool, int>>().first : value.toBool();
            send(on ? 1.0f : 0.0f);
        }
        break;
    case AUDIO_EFFECT_BANK:
        if (act == UA::toggle_effect_bank && number >= 1 && number < 3) {
            const auto status = as<dj::AUDIOEffectBankActivationStatus>(value);
            send((wholeNumber(number) == 1 ? status.manualOn0 : status.manualOn1) ? 1.0f : 0.0f);
        }
        break;
    case AUDIO_SLIP_MODE:
        if (act == UA::slip_mode)
            flag();
        break;
    case AUDIO_MAGIC_CROSSFADER:
        if (act == UA::magic_fade)
            send(value.toInt() == 1 ? 1.0f : 0.0f);
        break;
    case AUDIO_PROPERTY_124:
        if (act == UA::song_end_time_alert) {
            const QString wanted = value.toBool() ? QStringLiteral("on") : QStringLiteral("off");
            // The two states are separate outputs named "on" and "off". Only the wanted one is
            // enabled before the send, so a single call reaches the right one. The flags stay set
            // in the action afterwards.
            for (dj::OutputConsoleMessage& output : a.control.outputs)
                output.sendEnabled = output.name.compare(wanted, Qt::CaseInsensitive) == 0;
            setMidiOutWithValue(1.0f, a, dj::CONSOLE_MESSAGE_SET);
        }
        break;
    case AUDIO_PROPERTY_132:
        if (act == UA::toggle_slicer || act == UA::toggle_fixed_slicer) {
            const auto loop = as<dj::AUDIOLoop>(value);
            // The button's number is eight times the loop's beats: a loop of 0.5 beats lights
            // number 4. A number of 0 or less accepts any running loop.
            send(loop.beats * 8 == number || (number <= 0 && loop.length > 0) ? 1.0f : 0.0f);
        }
        break;
    case AUDIO_LOOP_SLICER:
        if (act == UA::loop_slice && m_controlToStems != 1) {
            const QList<int> slices = as<dj::AUDIOSlicer>(value).slices;
            // A fractional number must not match a slice merely by being made whole, so it is
            // ruled out first.
            send(number == std::trunc(number) && slices.contains(wholeNumber(number)) ? 1.0f : 0.0f);
        }
        break;
    case AUDIO_LOOP_IN_MOVE:
    case AUDIO_LOOP_OUT_MOVE:
        if ((property == AUDIO_LOOP_IN_MOVE && act == UA::loop_in_move)
            || (property == AUDIO_LOOP_OUT_MOVE && act == UA::loop_out_move)) {
            const bool blink = value.toBool();
            // Blinking is stopped before the steady light is sent, otherwise a later timeout could
            // switch it off again.
            setBlinkState(blink, 250, a);
            if (!blink)
                send(1.0f);
        }
        break;
    case AUDIO_PROPERTY_172:
        if (act == UA::active_slip)
            flag();
        break;
    case AUDIO_SLIP_COOLDOWN:
        if (act == UA::slip_cooldown && validDeck(deck)) {
            const int setting = m_slipCoolDownValues[std::size_t(deck - 1)];
            if (setting < 0 || setting > 4)
                break;
            const double beats = kCoolDownBeats[setting];
            // The display counts 16 steps per beat and each step lasts t / 16. Setting 1 (0.5
            // beats) with t = 500 gives 8 steps of 31 ms, since the fraction is cut off.
            const int count = int(beats * 16);
            const qint64 t = value.toLongLong();
            if (count == 0)
                setSlipCoolDown(0, 0, a);
            else
                setSlipCoolDown(count, qint64(beats * double(t) / count), a);
        }
        break;
    case AUDIO_SLIP_COOLDOWN_VALUE:
        if (act == UA::slip_cooldown_value) {
            const int v = value.toInt();
            // Shifts the setting by one so that -1 and below give 0, 0 gives 1, and 4 or more give
            // 5. restoreInUseDeckLeds uses the same mapping, and the two must stay alike.
            const int x = v < -1 ? 0 : std::min(v + 1, 5);
            send(float(x) / 127.0f);
        }
        break;
    case AUDIO_PROPERTY_176:
        if (act == UA::toggle_filter_fx) {
            // A second message with the same text while the button is lit takes the other branch,
            // so the button works as a toggle. takeover changes before the send because the test
            // relies on the value sent last.
            if (value.toString() == a.value.text && a.lastOutputValue == 0.0f) {
                a.value.takeover = true;
                send(1.0f);
            } else {
                if (a.lastOutputValue == 1.0f)
                    a.value.takeover = false;
                send(0.0f);
            }
        }
        break;
    default:
        break;
    }
}

} // namespace dj::midi
