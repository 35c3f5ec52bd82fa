#pragma once

// How late the GUI thread's 1 ms timer fires while the thread waits out work elsewhere (its
// responsiveness), reported as p99 and worst beside their bounds.
#include <QElapsedTimer>
#include <QList>
#include <QTimer>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <string>

namespace quvara::bench {

class GuiLateness
{
public:
    GuiLateness()
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(1);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            m_latenessMs << std::max(0.0, double(m_tick.nsecsElapsed()) / 1e6 - 1.0);
            m_tick.restart();
        });
    }
    void start()
    {
        m_tick.start();
        m_timer.start();
    }
    void stop() { m_timer.stop(); }
    // p99 and worst over every run so far, beside their bounds.
    void report(benchmark::State& state, const std::string& name = "gui_late")
    {
        std::sort(m_latenessMs.begin(), m_latenessMs.end());
        if (!m_latenessMs.isEmpty()) {
            state.counters[name + "_p99_ms"] = m_latenessMs[qsizetype(double(m_latenessMs.size() - 1) * 0.99)];
            state.counters[name + "_worst_ms"] = m_latenessMs.last();
        }
        state.counters[name + "_p99_ms_max"] = 5;
        state.counters[name + "_worst_ms_max"] = 16;
    }

private:
    QList<double> m_latenessMs;
    QElapsedTimer m_tick;
    QTimer m_timer;
};

} // namespace quvara::bench
