// The input thread's matching and value shaping: which mapped actions an event hits, the
// value each one sends, conditions, the special actions and the release rules.
#include "core/ConsoleConditions.h"
#include "core/GetSeconds.h"
#include "core/global_settings.h"
#include "midi/MidiInputThread.h"
#include "midi/MidiUtils.h"

#include <QLoggingCategory>

#include <cmath>

namespace dj::midi {

namespace {

// Debug and info messages of this category stay off unless logging rules enable them.
Q_LOGGING_CATEGORY(lcMatching, "quvara.midi", QtWarningMsg)

using UA = dj::UIActionEnum;
// Full scale of the values sent. It equals 127 * 258 and 2 * 16383, so 7-bit and 14-bit controls
// both reach it exactly.
constexpr double kUiMax = 32766.0;
// Counted in calls of processHeldControls(), as is the browser delay below.
constexpr int kPitchRepeatCycles = 29;
constexpr int kBrowserStartDelay = 35;

// Accepts the ends in either order, because a decrement range may run downwards, such as 127 to
// 65.
bool inRange(int v, const ConsoleRange& r)
{
    return v >= std::min(r.first, r.last) && v <= std::max(r.first, r.last);
}

bool isToggleOrPad(const InputConsoleMessage& input)
{
    return input.type == CONSOLE_MESSAGE_TOGGLE || input.type == CONSOLE_MESSAGE_PAD_INTERVAL;
}

// Effect parameters and sample volumes carry their mapped number in the extra as well.
void addNumberExtra(ConsoleAction& action)
{
    // The comparison relies on the enumerators between these two being contiguous effect and limit
    // parameters; inserting an unrelated action there would give it an extra too.
    const int a = int(action.action);
    if ((a >= int(UA::set_effect_param1) && a <= int(UA::set_limits_param2)) || action.action == UA::sample_volume)
        action.value.extra = QVariant(action.value.number);
}

// Drops actions without an input. The matching code calls input.first() on each action in the
// lists without checking, so both m_actions and the master list must pass through here.
QList<ConsoleAction> withInput(const QList<ConsoleAction>& actions)
{
    QList<ConsoleAction> out;
    for (ConsoleAction action : actions) {
        if (action.control.input.isEmpty())
            continue;
        addNumberExtra(action);
        out.append(std::move(action));
    }
    return out;
}

// Each slot is tested against the held value with the same index: negative means don't care, 0
// requires the held value to be -1, and another number must match exactly. With {0, -1, 2, -1},
// slot 0 must hold -1 and slot 2 must hold 2.
bool conditionsPass(const std::array<int32_t, 4>& conditions)
{
    // Actions without conditions skip the shared mutex.
    if (std::all_of(conditions.begin(), conditions.end(), [](int32_t c) { return c < 0; }))
        return true;
    Console_conditions& held = consoleConditions();
    const QMutexLocker lock(&held.mutex);
    for (std::size_t i = 0; i < conditions.size(); ++i) {
        const int c = conditions[i];
        if (c < 0)
            continue;
        if (c == 0 ? held.values[i] != -1 : held.values[i] != c)
            return false;
    }
    return true;
}

} // namespace

int MidiInputThread::actionCount() const
{
    // The mutex is not declared mutable, hence the cast in this const method.
    QMutexLocker lock(const_cast<QMutex*>(&m_actionMutex));
    return int(m_actions.size());
}

// Builds the new list from a snapshot of the settings without holding m_actionMutex, then swaps it
// in under the lock, so event matching waits for the exchange and not for the preparation.
void MidiInputThread::loadActions()
{
    const ControllerLists lists = dj::global_settings.controllerLists.get();
    const bool known = std::any_of(lists.mappedActions.cbegin(), lists.mappedActions.cend(),
                                   [&](const auto& e) { return e.first == m_id; });
    // A controller without an entry keeps the actions it already has.
    if (!known)
        return;
    QList<QPair<console_id, QList<ConsoleAction>>> mapped = lists.mappedActions;
    const QList<ConsoleAction> all = dj::valueForConsole(mapped, m_id);
    QList<ConsoleAction> actions = withInput(all);
    QStringList unscalable;
    for (ConsoleAction& action : actions) {
        const InputConsoleMessage& input = action.control.input.first();
        // These controls are collected for the warning and stay in the list; shapeAndSend() deals
        // with their values.
        if (((input.type == CONSOLE_MESSAGE_INTERVAL || input.type == CONSOLE_MESSAGE_PAD_INTERVAL) && input.max <= input.min)
            || (input.incremental && input.stepsPerTurn <= 0))
            unscalable.append(action.control.name);
        // Buddies are resolved by control name once, here, so that matching an event needs no
        // search. Each copy is marked invalid with takeover set, and matchAction() sends it ahead
        // of the action itself. Several actions on one buddy control give several copies.
        for (const QString& buddy : std::as_const(action.takeoverBuddies)) {
            for (ConsoleAction other : all) {
                if (other.control.input.isEmpty() || other.control.name != buddy)
                    continue;
                other.value.valid = false;
                other.value.takeover = true;
                action.buddyActions.append(other);
            }
        }
    }
    if (!unscalable.isEmpty())
        qCWarning(lcMatching, "%s: controls %s have max <= min (they send nothing) or no steps per turn (128 used)",
                  qPrintable(m_id.portNames.value(0)), qPrintable(unscalable.join(QStringLiteral(", "))));
    const QMutexLocker lock(&m_actionMutex);
    m_actions = std::move(actions);
    // The master list is the pseudo-controller "Master"'s, taken with the controller's flag.
    QList<QPair<console_id, bool>> masters = lists.masterFlags;
    const bool listed = std::any_of(masters.cbegin(), masters.cend(), [&](const auto& e) { return e.first == m_id; });
    m_run.master = listed && dj::valueForConsole(masters, m_id);
    m_run.masterActions.clear();
    if (m_run.master) {
        console_id master;
        master.portNames = {QStringLiteral("Master")};
        m_run.masterActions = withInput(dj::valueForConsole(mapped, master));
    }
}

// Copies the settings into atomics, so handling an event does not have to fetch them from the
// global settings.
void MidiInputThread::readSettings()
{
    m_takeoverEnabled.store(dj::global_settings.deck.get().softwareTakeoverEnabled);
    m_controlToStems.store(dj::global_settings.general.get().useControlToStems);
}

// While events or reports are being matched this emits with m_actionMutex held, so a directly
// connected slot must not call anything that locks it again, such as actionCount().
void MidiInputThread::send(UIActionEnum action, int channel, const dj::control_value& value)
{
    emit send_midi_action(action, channel, value);
}

// Matches every event of one cycle against the mapped actions. A return of 1 means messages[0] now
// holds the last event, still waiting for its LSB, so the next cycle's new events have to follow
// it; 0 means the buffer is used up.
int MidiInputThread::processMidiEvents(int32_t* messages, int count)
{
    const QMutexLocker lock(&m_actionMutex);
    int carry = 0;
    // Published for matchAction(), which looks one event ahead for an LSB. The pointer is cleared
    // at the end, so a HID report, which has no such cycle, skips that lookup.
    m_cycle = messages;
    m_cycleCount = count;
    for (m_cycleIndex = 0; m_cycleIndex < count; ++m_cycleIndex) {
        const int32_t message = messages[m_cycleIndex];
        const int nibble = message & 0x0F;
        // On a controller flagged as master, low nibbles 9 to 13 select the master list instead of
        // the controller's own, not in addition to it.
        const bool masterChannel = m_run.master && nibble >= 9 && nibble <= 13;
        const QList<ConsoleAction>& list = masterChannel ? m_run.masterActions : m_actions;
        for (const ConsoleAction& action : list) {
            const int raw = action.control.input.first().message.match(message, m_run.deviceChannel);
            if (raw < 0)
                continue;
            // Just the last event can lack its successor; for earlier ones matchAction() looks at
            // the next index. The carry test stores the event once even if several actions match
            // it.
            if (m_cycleIndex == count - 1 && !action.control.lsbInput.isEmpty() && carry == 0) {
                // The LSB has not arrived yet: the event is read again with it next cycle.
                messages[0] = message;
                carry = 1;
            }
            matchAction(action, raw, false, carry, message & 0xFF);
        }
    }
    m_cycle = nullptr;
    return carry;
}

// Returns the field's new value, or for an incremental input a code inside its increment or
// decrement range, so HID and MIDI encoders share the later shaping. A result of -1 means nothing
// to send: bad input, no comparable earlier report, or an unchanged field. With previous set it
// returns the earlier value instead.
int MidiInputThread::getValueFromHIDBuffer(const uint8_t* report, int length, const dj::InputConsoleMessage& input,
                                           bool previous) const
{
    if (!report || length <= 0)
        return -1;
    const dj::HidMessage& slice = input.hidMessage;
    if (!slice.isValid())
        return -1;
    const auto stored = m_previousReports.constFind(report[0]);
    const bool comparable = stored != m_previousReports.cend() && stored->size() == length;
    const int before = comparable ? decodeHidField(reinterpret_cast<const uint8_t*>(stored->constData()), length,
                                                   slice.getReportID(), slice.getBitOffeset(), slice.getBitLength())
                                  : -1;
    if (previous)
        return before;
    // Without a report of the same id and length to compare with there is no change to report.
    if (before < 0)
        return -1;
    const int now = decodeHidField(report, length, slice.getReportID(), slice.getBitOffeset(), slice.getBitLength());
    if (now < 0 || now == before)
        return -1;
    if (!input.incremental)
        return now;
    const int64_t span = int64_t(input.max) - int64_t(input.min);
    int64_t step = int64_t(now) - before;
    // A jump of more than half the span is taken as a wrap. With min 0 and max 255, going from 250
    // to 4 gives -246, and adding 256 makes it 10 steps forward.
    if (std::abs(step) > span / 2)
        step += now > before ? -(span + 1) : span + 1;
    // The first step maps to the start of the range. Ten steps forward give incrementRange.first +
    // 9, ten back give decrementRange.first - 9, and shapeAndSend() turns either distance back
    // into 10.
    return int(step < 0 ? input.decrementRange.first + step + 1 : input.incrementRange.first + step - 1);
}

// Decodes each action's field and passes on those that changed. The first report with a given id
// sends nothing and serves as the baseline for the next one.
void MidiInputThread::processHidReport(const uint8_t* report, int length)
{
    if (!report || length <= 0)
        return;
    {
        const QMutexLocker lock(&m_actionMutex);
        for (const ConsoleAction& action : std::as_const(m_actions)) {
            const int raw = getValueFromHIDBuffer(report, length, action.control.input.first(), false);
            if (raw < 0)
                continue;
            // A wheel's slot comes from the file channel (1 or 2), as a MIDI wheel's from its
            // channel nibble.
            const int status = action.fileChannel == 1 || action.fileChannel == 2 ? action.fileChannel : 0;
            matchAction(action, raw, !action.control.lsbInput.isEmpty(), 0, status);
        }
    }
    // Must follow the loop, which compares against the earlier report. QByteArray copies the bytes
    // here, so the caller may reuse its buffer.
    m_previousReports.insert(report[0], QByteArray(reinterpret_cast<const char*>(report), length));
}

// Thins out the event by its send ratio, sends the buddies, joins an LSB if one follows, and hands
// the raw value on for shaping. It works on a copy of the mapped value, so one event leaves no
// trace in the mapping.
void MidiInputThread::matchAction(const ConsoleAction& action, int raw, bool fourteenBit, int carry, int status)
{
    const InputConsoleMessage& input = action.control.input.first();
    dj::control_value working = action.value;
    working.takeover = false;
    // With the takeover mark already set here, dispatch() sends the action once; without it, a
    // takeover action that reaches the end of dispatch() goes out a second time with the mark.
    if (useShadow() && action.takeover) {
        working.takeover = true;
        working.takeoverIgnore = m_takeoverEnabled.load() ? 0 : 1;
    }
    if (input.sendRatio != 100) {
        int& sum = m_sendRatios[action.control.name];
        // Accumulates percentages and passes an event when the sum reaches 100, keeping the
        // remainder. A ratio of 25 lets every fourth event through; 40 runs 40, 80, 120 and passes
        // the third, then goes on from 20. A ratio of 0 passes none.
        sum += std::clamp(input.sendRatio, 0, 100000);
        const bool due = sum >= 100;
        sum %= 100;
        if (!due)
            return;
    }
    for (const ConsoleAction& buddy : action.buddyActions)
        send(buddy.action, buddy.channel, buddy.value);
    if (!action.control.lsbInput.isEmpty() && m_cycle && m_cycleIndex + 1 < m_cycleCount) {
        const ConsoleMessage& lsb = action.control.lsbInput.first();
        const int low = lsb.message.match(m_cycle[m_cycleIndex + 1], m_run.deviceChannel);
        if (low >= 0) {
            // In the 7-bit case an MSB of 64 and an LSB of 0 give 8192, one of the two centre
            // values of the 14-bit range.
            raw = lsb.message.getOffset() < 9 ? (raw << 16) + low : (raw << 7) + low;
            fourteenBit = true;
        }
    }
    shapeAndSend(action, raw, fourteenBit, carry, status, working);
}

// Turns the raw value into what the action expects, according to the input's type, then applies
// conditions and inversion before dispatching. The pressed flag starts out false and each type
// sets it; incremental and interval inputs count as pressed every time, so release rules concern
// toggles and pads.
void MidiInputThread::shapeAndSend(const ConsoleAction& action, int v, bool fourteenBit, int carry, int status,
                                   dj::control_value working)
{
    const InputConsoleMessage& input = action.control.input.first();
    working.pressed = false;
    // A mapping's steps per turn below 1 counts as the usual 128; an interval or pad whose
    // max is not above its min cannot be scaled and sends nothing.
    const double steps = input.stepsPerTurn > 0 ? input.stepsPerTurn : 128.0;
    const double span = double(input.max) - double(input.min);
    if (input.incremental) {
        if (action.action == UA::spin_wheel) {
            // The wheel gets the raw value, without scaling to a turn.
            working.number = v;
            // Nibbles 1 to 4 map to time slots 0 to 3; others leave the times alone. The stored
            // time is in milliseconds.
            const int wheel = status & 0x0F;
            if (wheel >= 1 && wheel <= 4) {
                m_wheelPending.store(true);
                m_wheelTimes[std::size_t(wheel - 1)].store(int64_t(dj::GetSeconds() * 1000.0));
            }
        } else if (inRange(v, input.incrementRange)) {
            working.kind = CONTROL_INCREMENT;
            // The distance from the range's start plus one is the number of steps. With a range
            // starting at 1, a value of 3 and 128 steps per turn, this is 3 / 128 * 32766, about
            // 768.
            working.number = (std::abs(v - input.incrementRange.first) + 1) / steps * kUiMax;
        } else if (inRange(v, input.decrementRange)) {
            working.kind = CONTROL_DECREMENT;
            working.number = (std::abs(v - input.decrementRange.first) + 1) / steps * kUiMax;
        }
        working.pressed = true;
    } else if (input.type == CONSOLE_MESSAGE_INTERVAL) {
        // A 14-bit value is scaled without the span, so an empty span stops the 7-bit path alone.
        if (span <= 0 && !fourteenBit)
            return;
        // Maps a 7-bit position into the part of the scale between rangeLow and rangeHigh. With 0
        // and 0.5, a position of 64 becomes 32.
        if (working.kind == CONTROL_RANGE)
            v = wholeNumber(working.rangeLow * 127 + (working.rangeHigh - working.rangeLow) * v);
        working.kind = CONTROL_SET;
        if (fourteenBit) {
            // Both middle positions snap to the exact centre, as 14 bits have no single middle
            // value; 16383 doubled gives full scale.
            working.number = v == 8191 || v == 8192 ? 16383 : 2.0 * v;
        } else {
            const double n = std::floor(v / span * kUiMax + 0.5);
            // With a span of 127, positions 63 and 64 scale to 16254 and 16512. The window takes
            // in both, so a centred knob reports exactly 16383.
            working.number = n >= 16253 && n <= 16513 ? 16383 : n;
        }
        working.pressed = true;
    } else if (input.type == CONSOLE_MESSAGE_TOGGLE) {
        // A button counts as pressed from its max upwards; anything lower is a release.
        working.pressed = v >= input.max;
        if (input.repeatInterval != 0) {
            if (working.pressed) {
                working.extra = QVariant(input.repeatInterval);
                // The repeater gets a copy holding the value shaped so far, because
                // processHeldControls() sends it later without shaping it again. The control's
                // name links this hold to its release.
                ConsoleAction held = action;
                held.value = working;
                m_run.repeater.hold(action.control.name, held, input.repeatInterval);
            } else {
                m_run.repeater.release(action.control.name);
            }
        }
        // Hot cues treat any value above 0 as a press, even below max, and carry a fixed velocity
        // marked as not measured.
        if (action.action == UA::hot_cue) {
            working.extra = QVariant::fromValue(dj::velocity_data {false, 1});
            working.pressed = v > 0;
        }
    } else if (input.type == CONSOLE_MESSAGE_PAD_INTERVAL) {
        if (span <= 0)
            return;
        // Strike strength on the common scale: 127 with a span of 127 gives 32766.
        const dj::velocity_data velocity {true, int(v / span * kUiMax)};
        if (action.action == UA::hot_cue) {
            working.extra = QVariant::fromValue(velocity);
            working.pressed = velocity.velocity != 0;
        }
        // Without velocity the pad acts as a plain button, pressed above 0; a hot cue still keeps
        // the velocity put in its extra above.
        if (input.velocity) {
            working.extra = QVariant::fromValue(velocity);
            working.pressed = velocity.velocity != 0;
        } else {
            working.pressed = v > 0;
        }
    } else {
        working.pressed = true;
    }

    const bool passed = conditionsPass(action.conditions);
    // Relative moves swap direction, and other values are mirrored. A knob at 0 becomes 32766
    // while the centre, 16383, stays put; an incremental value that is neither increment nor
    // decrement, such as a wheel's, changes sign.
    if (input.inverted) {
        if (working.kind == CONTROL_DECREMENT)
            working.kind = CONTROL_INCREMENT;
        else if (working.kind == CONTROL_INCREMENT)
            working.kind = CONTROL_DECREMENT;
        else
            working.number = input.incremental ? -working.number : kUiMax - working.number;
    }
    // A failed condition suppresses the release rules too. A wheel event carried over for its LSB
    // is held back, since it is read again next cycle and would otherwise turn the wheel twice.
    if (!passed || (action.action == UA::spin_wheel && carry == 1))
        return;
    // A temporary action on a toggle or pad is also dispatched on release, so that the receiver
    // can undo it.
    if (working.pressed || (working.temporary && isToggleOrPad(input)))
        dispatch(action, input, working);
    if (!working.pressed)
        applyReleaseRules(action, working);
}

// Gives some actions a different meaning depending on the stems setting or the input type. Cases
// that return have dealt with the event completely; those that break reach the common send at the
// end.
void MidiInputThread::dispatch(const ConsoleAction& action, const InputConsoleMessage& input, dj::control_value value)
{
    const int stems = m_controlToStems.load();
    const int channel = action.channel;
    const bool toggle = input.type == CONSOLE_MESSAGE_TOGGLE;
    // Counts on the four stem enumerators following each other from stem_voice.
    const auto stem = [&](int index) { return UIActionEnum(int(UA::stem_voice) + index); };
    switch (action.action) {
    case UA::pitch:
        if (!toggle) {
            send(action.action, channel, value);
        } else if (channel == 1 || channel == 2) {
            // A pitch button sends nothing at this point; its value is parked for
            // processHeldControls(), which repeats it while the button is down.
            m_run.pitchValue[channel - 1] = value;
            m_run.pitchHeld[channel - 1] = true;
            m_run.pitchCounter = 0;
        }
        return;
    case UA::seek:
        value.extra = QVariant(toggle);
        send(action.action, channel, value);
        return;
    case UA::moveGrid:
    case UA::MoveDownbeat:
        // Brings down the per-turn scaling: a full turn's 32766 becomes 258.
        if (input.incremental)
            value.number /= 127.0;
        send(action.action, channel, value);
        return;
    case UA::browser_up_down:
    case UA::browser_step_up_down:
        if (toggle) {
            // The first move goes out at once, and the stored value is repeated by
            // processHeldControls() until release.
            m_run.browserValue = value;
            m_run.browserCounter = 0;
            m_run.browserHeld = true;
            send(action.action, channel, value);
            if (input.incremental)
                send(action.action, channel, value);
        } else if (input.incremental) {
            send(action.action, channel, value);
        }
        return;
    case UA::toggle_slicer:
        if (stems == 1) {
            if (value.pressed) {
                dj::control_value tab = value;
                tab.number = 4;
                send(UA::show_track_tab, channel, tab);
            }
            return;
        }
        break;
    case UA::loop_slice:
        if (stems == 1) {
            // Slices 1 to 4 address the four stems; other numbers send nothing in this mode.
            const int n = wholeNumber(value.number);
            if (value.pressed && n >= 1 && n <= 4)
                send(stem(n - 1), channel, value);
            return;
        }
        break;
    case UA::sample_load_play:
        if (stems == 3) {
            // The pad is the channel's remainder by 1000, counted from 0. Channel 3002 gives pad
            // 1, the second stem, on channel 1; channels outside 3000 to 3999 go to channel 2.
            const int pad = channel % 1000 - 1;
            if (value.pressed && value.number == 1 && pad >= 0 && pad <= 3)
                send(stem(pad), channel >= 3000 && channel <= 3999 ? 1 : 2, value);
            return;
        }
        value.takeover = true;
        send(action.action, channel, value);
        return;
    case UA::show_track_tab:
        if (value.number == 1 && stems == 2)
            value.number = 4;
        // Number 10 is accepted in stems mode 3 alone, where it becomes tab 4; in other modes the
        // request is dropped.
        if (value.number == 10) {
            if (stems != 3)
                return;
            value.number = 4;
        }
        send(action.action, channel, value);
        return;
    case UA::loop_roll:
        if (stems == 2) {
            // Powers of two are exact in a double, so comparing with == finds them reliably. Roll
            // lengths outside the table send nothing in this mode.
            static constexpr double kRolls[] = {0.0625, 0.125, 0.25, 0.5};
            for (int i = 0; i < 4; ++i)
                if (value.pressed && value.number == kRolls[i])
                    send(stem(i), channel, value);
            return;
        }
        break;
    default:
        break;
    }
    send(action.action, channel, value);
    // Skipped when the value already carries the takeover mark, which avoids a duplicate.
    if (!value.takeover && action.takeover) {
        value.takeover = true;
        send(action.action, channel, value);
    }
}

// Runs for each event that leaves the control unpressed and passes its conditions. Actions that
// last as long as the control is held are sent with pressed false; the pitch and browser cases
// just stop their repeats.
void MidiInputThread::applyReleaseRules(const ConsoleAction& action, const dj::control_value& value)
{
    switch (action.action) {
    case UA::shift:
    case UA::hot_cue:
    case UA::scratch:
    case UA::scratch_touchwheel:
        send(action.action, action.channel, value);
        break;
    case UA::pitch:
        if (action.channel == 1 || action.channel == 2)
            m_run.pitchHeld[action.channel - 1] = false;
        break;
    case UA::browser_up_down:
    case UA::browser_step_up_down:
        m_run.browserHeld = false;
        // Undoes the speed-up gained while holding, so the next press starts slowly again.
        m_run.browserDelay = kBrowserStartDelay;
        break;
    default:
        // Relies on the eight condition enumerators being contiguous.
        if (int(action.action) >= int(UA::condition_one) && int(action.action) <= int(UA::condition_eight)
            && value.kind == CONTROL_AUTO)
            send(action.action, action.channel, value);
        break;
    }
}

// Drives all repeats and counts time in its own calls, so the repeat speed depends on how often it
// is called.
void MidiInputThread::processHeldControls()
{
    while (const auto held = m_run.repeater.sendMessages())
        send(held->action, held->channel, held->value);
    if (m_run.pitchHeld[0]) {
        // Thirty calls raise the counter from 0 to 30 and the next one sends. Both decks share
        // this counter, so when both buttons are held their pitch goes out in the same call.
        if (m_run.pitchCounter <= kPitchRepeatCycles) {
            ++m_run.pitchCounter;
        } else {
            send(UA::pitch, 1, m_run.pitchValue[0]);
            m_run.pitchCounter = 0;
            if (m_run.pitchHeld[1])
                send(UA::pitch, 2, m_run.pitchValue[1]);
        }
    } else if (m_run.pitchHeld[1]) {
        if (m_run.pitchCounter <= kPitchRepeatCycles) {
            ++m_run.pitchCounter;
        } else {
            m_run.pitchCounter = 0;
            send(UA::pitch, 2, m_run.pitchValue[1]);
        }
    }
    if (m_run.browserHeld) {
        if (m_run.browserCounter < m_run.browserDelay) {
            ++m_run.browserCounter;
        } else {
            send(UA::browser_up_down, 0, m_run.browserValue);
            m_run.browserCounter = 0;
            // Each repeat shortens the wait by 3 calls while it is at least 16: from 35 it goes
            // 32, 29 and on down to 17, then 14, where it stays until release.
            if (m_run.browserDelay >= 16)
                m_run.browserDelay -= 3;
        }
    }
}

} // namespace dj::midi
