#pragma once

// What the kernel held the program up for, told apart from what the program took itself:
// the time a thread waited for a core (runnable, not running) and the machine's stalls on a
// resource, from the kernel's own totals.
#include <QFile>
#include <QString>

#include <optional>
#include <sys/types.h>

namespace quvara::test {

// How long, in microseconds, some task of the machine has stalled on `resource` ("memory":
// reclaim, a page read back in; "cpu": runnable but not running) since it started, from the
// kernel's pressure totals; nullopt where the kernel does not keep them.
inline std::optional<long long> stallTotal(const char* resource)
{
    QFile file(QStringLiteral("/proc/pressure/") + QLatin1String(resource));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray some = file.readLine();
    const qsizetype at = some.indexOf("total=");
    if (!some.startsWith("some") || at < 0)
        return std::nullopt;
    bool ok = false;
    const long long total = some.mid(at + 6).trimmed().toLongLong(&ok);
    return ok ? std::optional<long long>(total) : std::nullopt;
}

// How long, in nanoseconds, thread `tid` of this process has waited for a core since it
// started (its second schedstat figure); nullopt where the kernel does not keep it.
inline std::optional<long long> runQueueWait(pid_t tid)
{
    QFile file(QStringLiteral("/proc/self/task/%1/schedstat").arg(tid));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QList<QByteArray> fields = file.readAll().simplified().split(' ');
    bool ok = false;
    const long long waited = fields.size() >= 2 ? fields[1].toLongLong(&ok) : 0;
    return ok ? std::optional<long long>(waited) : std::nullopt;
}

} // namespace quvara::test
