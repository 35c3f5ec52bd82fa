#pragma once

#include "core/GetSeconds.h"

#include <QMap>
#include <QString>
#include <functional>
#include <iterator>
#include <optional>

namespace dj {

// The held repeating buttons of one input thread: each held control's action is due again
// once its interval has passed since its last send. The clock is monotonic, so a change of
// the time of day neither stalls repeats nor fires them in a burst.
template<typename Action> class RepeaterButtons
{
public:
    using Clock = std::function<double()>; // seconds

    explicit RepeaterButtons(Clock clock = &dj::GetSeconds)
        : m_clock(std::move(clock))
    { }

    // Replaces an earlier entry of the same control; its first repeat comes one interval
    // from now. An interval that is not positive does not repeat.
    void hold(const QString& name, Action action, int intervalMs)
    {
        if (intervalMs <= 0) {
            release(name);
            return;
        }
        m_held.insert(name, Entry {std::move(action), intervalMs / 1000.0, m_clock()});
    }

    void release(const QString& name) { m_held.remove(name); }
    void clear() { m_held.clear(); }
    bool isEmpty() const { return m_held.isEmpty(); }

    // The next due action, walking the held controls in name order from a rotating cursor
    // so that one fast repeater cannot starve the others; nothing when none is due.
    std::optional<Action> sendMessages()
    {
        const double now = m_clock();
        if (m_cursor >= m_held.size())
            m_cursor = 0;
        auto it = std::next(m_held.begin(), m_cursor);
        for (; it != m_held.end(); ++it) {
            ++m_cursor;
            if (it->lastSend + it->interval < now) {
                it->lastSend = now;
                if (m_cursor >= m_held.size())
                    m_cursor = 0;
                return it->action;
            }
        }
        m_cursor = 0;
        return std::nullopt;
    }

private:
    struct Entry
    {
        Action action;
        double interval = 0; // seconds
        double lastSend = 0;
    };
    Clock m_clock;
    QMap<QString, Entry> m_held;
    qsizetype m_cursor = 0;
};

} // namespace dj
