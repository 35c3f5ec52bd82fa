#pragma once

// What the benchmark executables share: a private HOME made before anything reads it, one
// Qt application object, and the process's resident memory.
#include <QCoreApplication>
#include <QFile>
#include <QList>
#include <QString>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <unistd.h>
#include <vector>

namespace quvara::bench {

// A temporary folder set as HOME on first use: nothing touches the real user folder.
inline const QTemporaryDir& privateHome()
{
    static QTemporaryDir dir;
    static const bool set = ::setenv("HOME", dir.path().toLocal8Bit().constData(), 1) == 0;
    (void)set;
    return dir;
}

inline QCoreApplication& coreApplication(const char* name)
{
    static int argc = 1;
    static QByteArray program(name);
    static char* argv[] = {program.data(), nullptr};
    static QCoreApplication instance(argc, argv);
    return instance;
}

inline long residentKiB()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    return statm.readAll().split(' ').value(1).toLong() * (sysconf(_SC_PAGESIZE) / 1024);
}

// A KiB figure of the process's status file ("VmHWM:", "RssAnon:", "RssFile:"), of this
// process or of the one `pid` names; 0 when it is not there.
inline long statusKiB(const QByteArray& field, qint64 pid = 0)
{
    QFile status(pid > 0 ? QStringLiteral("/proc/%1/status").arg(pid) : QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(field))
            return line.mid(field.size()).trimmed().split(' ').value(0).toLong();
    }
    return 0;
}

// Peak resident memory of the process since the last reset, in KiB.
inline long peakResidentKiB()
{
    return statusKiB("VmHWM:");
}

// Starts the peak over from the current resident size (Linux 4.0 and later); false when the
// kernel refused, and the peak then still holds the earlier high.
inline bool resetPeakResident()
{
    QFile refs(QStringLiteral("/proc/self/clear_refs"));
    return refs.open(QIODevice::WriteOnly) && refs.write("5") == 1;
}

// CPU seconds (user and system) so far of the process or thread whose /proc stat file this
// is ("/proc/<pid>/stat", "/proc/self/task/<tid>/stat"); 0 when it cannot be read.
inline double statCpuSeconds(const QString& statPath)
{
    QFile stat(statPath);
    if (!stat.open(QIODevice::ReadOnly))
        return 0.0;
    const QByteArray text = stat.readAll();
    // The command name may hold spaces: fields are counted after its closing parenthesis.
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 13)
        return 0.0;
    return double(fields[11].toLongLong() + fields[12].toLongLong()) / double(sysconf(_SC_CLK_TCK));
}

// Wall-clock seconds that work takes.
inline double secondsOf(auto&& work)
{
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// CPU seconds of a clock: CLOCK_PROCESS_CPUTIME_ID, CLOCK_THREAD_CPUTIME_ID.
inline double cpuSeconds(clockid_t clock)
{
    timespec now {};
    clock_gettime(clock, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

// The median of timings taken in turn with their baseline: it shrugs off the iterations
// that met a busy machine.
inline double median(std::vector<double> values)
{
    if (values.empty())
        return 0.0;
    std::nth_element(values.begin(), values.begin() + values.size() / 2, values.end());
    return values[values.size() / 2];
}

// The value below which the share p (0-1) of the values lies; 0 for none.
inline double percentile(std::vector<double> values, double p)
{
    if (values.empty())
        return 0.0;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, std::size_t(p * double(values.size())))];
}

// Milliseconds per call of work, the fastest of several rounds of `times` calls: on a shared
// machine the slower rounds measure the machine's other work.
inline double fastestMilliseconds(auto&& work, int times, int rounds = 5)
{
    double best = 1e300;
    for (int round = 0; round < rounds; ++round) {
        const double seconds = secondsOf([&] {
            for (int i = 0; i < times; ++i)
                work();
        });
        best = std::min(best, seconds * 1e3 / times);
    }
    return best;
}

} // namespace quvara::bench
