// Blinking buttons, the slip cool-down count-down and energy levels, and the switching off
// and restoring of a deck another computer used. Each timer belongs to this device, is
// keyed by its control's name and finds its action again in the current lists when it
// fires: a settings reload or the device's end can never leave it pointing at freed memory.
#include "midi/MidiController.h"
#include "midi/MidiDeviceFile.h"
#include "midi/MidiOutputDevice.h"

#include "core/ConstantsTables.h"

#include <QDomDocument>
#include <QFile>
#include <QTimer>

namespace dj::midi {

using UA = dj::UIActionEnum;

// Finds or creates the entry for a control and records which action uses it now. Entries are keyed
// by control name alone, so two actions on one control share a single timer, and the latest caller
// is the one found when it fires.
MidiOutputDevice::TimedDisplay& MidiOutputDevice::timedDisplay(const QString& controlName,
                                                               const dj::ConsoleAction& action)
{
    TimedDisplay& timed = m_timed[controlName];
    timed.action = action.action;
    timed.channel = action.channel;
    return timed;
}

// Looks in the mapped actions first and then in the special lists. Name, action and channel must
// all match, because one control can carry several actions. The pointer is valid only until those
// lists change, so callers use it at once and do not keep it.
dj::ConsoleAction* MidiOutputDevice::findTimedAction(const QString& controlName)
{
    const auto it = m_timed.constFind(controlName);
    if (it == m_timed.cend())
        return nullptr;
    auto matches = [&](const dj::ConsoleAction& a) {
        return a.control.name == controlName && a.action == it->action && a.channel == it->channel;
    };
    for (dj::ConsoleAction& a : m_actions)
        if (matches(a))
            return &a;
    for (auto& list : m_special)
        for (dj::ConsoleAction& a : list)
            if (matches(a))
                return &a;
    return nullptr;
}

// Also false for a control without an entry and for an entry whose timer was never created.
bool MidiOutputDevice::isTimerRunning(const QString& controlName) const
{
    const auto it = m_timed.constFind(controlName);
    return it != m_timed.cend() && it->timer && it->timer->isActive();
}

// Only halts the timer. The entry stays, so a later start can use the same timer again, whereas
// dropTimer removes both.
void MidiOutputDevice::stopTimer(const QString& controlName)
{
    const auto it = m_timed.find(controlName);
    if (it != m_timed.end() && it->timer)
        it->timer->stop();
}

void MidiOutputDevice::dropTimer(const QString& controlName)
{
    const auto it = m_timed.find(controlName);
    if (it == m_timed.end())
        return;
    // It may be the timer whose timeout is running now.
    if (it->timer) {
        // Deletion is deferred because controlName may be a reference into the very lambda this
        // timer is running. Deleting the timer here would destroy that name while it is still in
        // use.
        it->timer->stop();
        it->timer->deleteLater();
    }
    m_timed.erase(it);
}

// Starts, restarts or ends the blinking of one control. Ending it sends nothing, so the light
// keeps the phase it was in and the caller must send the final state.
void MidiOutputDevice::setBlinkState(bool blink, int periodMs, dj::ConsoleAction& action)
{
    const QString name = action.control.name;
    if (!blink) {
        if (isTimerRunning(name))
            dropTimer(name);
        return;
    }
    TimedDisplay& timed = timedDisplay(name, action);
    // The signal is connected only when the timer is created. Connecting on each call would make
    // every timeout toggle the light several times.
    if (!timed.timer) {
        timed.timer = new QTimer(this);
        connect(timed.timer, &QTimer::timeout, this, [this, name] { onBlink(name); });
    }
    timed.timer->setSingleShot(false);
    // A period of 0 would make the timer fire on every pass of the event loop, hence the minimum
    // of 1 ms.
    timed.timer->start(std::max(periodMs, 1));
}

void MidiOutputDevice::onBlink(const QString& controlName)
{
    dj::ConsoleAction* action = findTimedAction(controlName);
    if (!action) {
        dropTimer(controlName);
        return;
    }
    // There is no separate phase flag: the next value is the opposite of the last one recorded in
    // the action. This works only if the send updates lastOutputValue.
    setMidiOutWithValue(action->lastOutputValue == 1.0f ? 0.0f : 1.0f, *action, dj::CONSOLE_MESSAGE_TOGGLE);
}

// Shows the first number at once and leaves the rest to onCoolDown. With count 8 and a period of
// 31 ms, 8 appears now, 7 after 31 ms and 0 after 248 ms. A count below 1 returns without touching
// the display or a running timer.
void MidiOutputDevice::setSlipCoolDown(int count, qint64 periodMs, dj::ConsoleAction& action)
{
    if (count < 1)
        return;
    const QString name = action.control.name;
    TimedDisplay& timed = timedDisplay(name, action);
    if (!timed.timer) {
        timed.timer = new QTimer(this);
        connect(timed.timer, &QTimer::timeout, this, [this, name] { onCoolDown(name); });
    }
    setMidiOutWithValue(float(count), action, dj::CONSOLE_MESSAGE_SET);
    // The send may not touch m_timed, but look the entry up again rather than trust it.
    TimedDisplay& current = m_timed[name];
    // With a period of 0 there is no countdown: -1 marks it as finished, and the number just sent
    // stays on the display.
    current.count = periodMs == 0 ? -1 : count - 1;
    current.timer->stop();
    current.timer->setSingleShot(false);
    // QTimer takes an int, so a longer period is limited instead of wrapping to a negative one.
    if (periodMs > 0)
        current.timer->start(int(std::min<qint64>(periodMs, std::numeric_limits<int>::max())));
}

void MidiOutputDevice::onCoolDown(const QString& controlName)
{
    dj::ConsoleAction* action = findTimedAction(controlName);
    if (!action) {
        dropTimer(controlName);
        return;
    }
    TimedDisplay& timed = m_timed[controlName];
    const int k = timed.count;
    // The number 0 is still sent and then ends the timer. Below 0 there is nothing left to show,
    // and the count rests at -1.
    if (k >= 0) {
        setMidiOutWithValue(float(k), *action, dj::CONSOLE_MESSAGE_SET);
        if (k == 0)
            timed.timer->stop();
    }
    timed.count = std::max(k - 1, -1);
}

// Takes the action by value on purpose: the maximum of its first output is changed below for this
// one message, and the stored mapping must keep its own.
void MidiOutputDevice::sendEnergyLevels(const QVariant& level, dj::ConsoleAction action)
{
    if (action.control.outputs.isEmpty())
        return;
    dj::OutputConsoleMessage& first = action.control.outputs.first();
    const int l = level.toInt();
    float x = 0.0f;
    if (l == 0) {
        // Whatever min is, level 0 sends 0; an output without a span sends nothing.
        if (first.max <= first.min)
            return;
        // Solves min + x * (max - min) = -0.05 for x, which lands just below 0 whatever the
        // minimum is. With min 10 and max 110, x is -0.1005.
        x = -(float(first.min) + 0.05f) / float(first.max - first.min);
    } else if (l >= 1 && l <= first.values.size()) {
        // Levels count from 1 in the table of values. The level's own value becomes the top of the
        // interval and x = 1 selects that top. A level outside the table keeps x = 0, the bottom.
        first.max = int32_t(first.values[l - 1]);
        x = 1.0f;
    }
    setMidiOutWithValue(x, action, dj::CONSOLE_MESSAGE_INTERVAL);
}

// Darkens a deck and records what was lit, so that restoreInUseDeckLeds can bring it back.
void MidiOutputDevice::flushInUseDeckLeds(int deck)
{
    clearCache();
    m_litStates.clear();
    // The states of all actions are recorded before the first light goes out, with one entry per
    // action in list order. The restore reads them by the same index, so m_actions must not be
    // reordered in between.
    for (const dj::ConsoleAction& a : std::as_const(m_actions))
        m_litStates.append(a.lastOutputValue != 0.0f);
    for (const dj::ConsoleAction& stored : std::as_const(m_actions)) {
        if (stored.channel != deck)
            continue;
        stopTimer(stored.control.name);
        // Sending through a copy leaves the stored action, with its lastOutputValue, as it was
        // before the flush.
        dj::ConsoleAction copy = stored;
        const bool onlyToggles = std::all_of(copy.control.outputs.cbegin(), copy.control.outputs.cend(),
                                             [](const auto& o) { return o.type == dj::CONSOLE_MESSAGE_TOGGLE; });
        // True for an action without outputs as well. Of the actions with other output types only
        // hot cues are cleared; the rest are left alone.
        if (onlyToggles) {
            setMidiOutWithValue(0.0f, copy, dj::CONSOLE_MESSAGE_TOGGLE);
        } else if (copy.action == UA::hot_cue) {
            const CueOutputs found = scanCueOutputs(copy);
            if (found.color)
                setMidiOutWithColor(copy, {}, MODE_COLOR_MIN);
            if (found.toggle)
                setMidiOutWithValue(0.0f, copy, dj::CONSOLE_MESSAGE_TOGGLE);
        }
    }
    for (auto& list : m_special)
        flushActions(list, deck);
}

// Fills m_colors from the device file. A file that cannot be opened or parsed leaves the table as
// it is. Names are stored in lower case because the lookups lower theirs too.
void MidiOutputDevice::loadColorsFromFile()
{
    QFile file(MidiController::get_midi_device_file_path(m_id, false));
    if (!file.open(QIODevice::ReadOnly))
        return;
    QDomDocument document;
    if (!document.setContent(&file))
        return;
    const QDomElement list = document.documentElement().firstChildElement(QStringLiteral("colors-list"));
    for (QDomElement e = list.firstChildElement(QStringLiteral("color")); !e.isNull();
         e = e.nextSiblingElement(QStringLiteral("color"))) {
        dj::ConsoleColor color;
        color.name = e.attribute(QStringLiteral("name")).toLower();
        color.on = e.attribute(QStringLiteral("on"));
        color.off = e.attribute(QStringLiteral("off"));
        m_colors.insert(color.name, color);
    }
}

// Brings back a deck's lights from the record handed in, with the hot cues taken from the cue map
// and the states saved by flushInUseDeckLeds. If state holds no such record, a default one is
// used.
void MidiOutputDevice::restoreInUseDeckLeds(int deck, const QMap<int, dj::AudioCue>& cues, const QVariant& state)
{
    const auto record = state.canConvert<dj::InUseDualData>() ? state.value<dj::InUseDualData>() : dj::InUseDualData {};
    const int lastKey = cues.isEmpty() ? -1 : cues.lastKey();
    // Counts the hot-cue pads of this deck in mapping order, starting at 0, and serves as the key
    // into cues. p is the position among all actions and serves as the index into m_litStates.
    int n = 0;
    for (qsizetype p = 0; p < m_actions.size(); ++p) {
        const dj::ConsoleAction& stored = m_actions[p];
        if (stored.channel != deck)
            continue;
        stopTimer(stored.control.name);
        dj::ConsoleAction a = stored;
        auto send = [&](bool on) { setMidiOutWithValue(on ? 1.0f : 0.0f, a, dj::CONSOLE_MESSAGE_TOGGLE); };
        switch (a.action) {
        case UA::sync: send(record.sync); break;
        case UA::play_pause:
        case UA::play_wheel: send(record.wasPlaying); break;
        case UA::toggle_keylock: send(record.keyLock); break;
        case UA::pfl_select: send(record.preListen); break;
        case UA::loop_toggle: send(record.loop); break;
        case UA::slip_mode: send(record.slip); break;
        case UA::stem_acapp: send(record.acappella); break;
        case UA::stem_instru: send(record.instrumental); break;
        case UA::slip_cooldown_value: {
            const int x = record.slipCoolDown < -1 ? 0 : std::min(record.slipCoolDown + 1, 5);
            setMidiOutWithValue(float(x) / 127.0f, a, dj::CONSOLE_MESSAGE_TOGGLE);
            break;
        }
        case UA::hot_cue: {
            if (cues.isEmpty())
                break;
            // The names are bound in the order in which CueOutputs declares its members, so
            // changing that order would silently swap them.
            const auto [color, toggle] = scanCueOutputs(a);
            if (m_colors.isEmpty())
                loadColorsFromFile();
            bool advance = true;
            if (color) {
                // With cues 0 and 2, the first and third pads get their colours, the second sends
                // no colour, and the fourth, being past the last key, is set to the minimum
                // colour. After n = 8 the colour pads send no colour and the counter stops at 9.
                if (cues.contains(n)) {
                    const auto found = m_colors.constFind(dj::padColorToString(cues[n].color).toLower());
                    if (found != m_colors.cend())
                        setMidiOutWithColor(a, *found, MODE_COLOR_ON);
                } else if (n > lastKey) {
                    if (n <= 8)
                        setMidiOutWithColor(a, {}, MODE_COLOR_MIN);
                    else
                        advance = false;
                }
            }
            if (toggle)
                send(p < m_litStates.size() && m_litStates[p]);
            if (advance)
                ++n;
            break;
        }
        default:
            break;
        }
    }
    // These play controls are kept outside m_actions, so the loop above does not reach them.
    for (dj::ConsoleAction& a : m_special[PlayList])
        if (a.channel == deck)
            setMidiOutWithValue(record.wasPlaying ? 1.0f : 0.0f, a, dj::CONSOLE_MESSAGE_TOGGLE);
}

} // namespace dj::midi
