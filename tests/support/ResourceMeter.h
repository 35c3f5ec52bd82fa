#pragma once

// Time and peak memory of one step, for tests that bound what hostile input may cost.
// Memory is the rise of the process's resident peak over its resident size at the start;
// the peak is reset first where the kernel allows, else only a rise above the old peak
// counts. Coarse under sanitizers: tests bound it loosely, benchmarks hold the real figures.
#include <QByteArray>
#include <QElapsedTimer>
#include <QFile>

#include <algorithm>

namespace quvara::test {

struct Cost
{
    double seconds = 0.0;
    double peakMB = 0.0;
};

inline qint64 procStatusKB(const char* field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(field))
            return line.mid(qsizetype(qstrlen(field))).trimmed().split(' ').value(0).toLongLong();
    }
    return 0;
}

template <typename F>
Cost measureCost(F&& step)
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    const bool reset = clear.open(QIODevice::WriteOnly) && clear.write("5") == 1;
    clear.close();
    const qint64 rss = procStatusKB("VmRSS:");
    const qint64 floor = reset ? rss : std::max(rss, procStatusKB("VmHWM:"));
    QElapsedTimer timer;
    timer.start();
    step();
    Cost cost;
    cost.seconds = double(timer.nsecsElapsed()) / 1e9;
    cost.peakMB = double(std::max<qint64>(0, procStatusKB("VmHWM:") - floor)) / 1024.0;
    return cost;
}

} // namespace quvara::test
