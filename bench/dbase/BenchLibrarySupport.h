#pragma once

// What the library benchmarks share: no mounted volumes, and the resident memory.
#include "platform/system/VolumeProvider.h"

#include <QFile>
#include <QList>
#include <unistd.h>

namespace quvara::bench {

// No volumes: the figures are for the main database only.
class NoVolumes : public quvara::platform::VolumeProvider
{
public:
    QStringList mountedVolumes() const override { return {}; }
    int driveType(const QString&) const override { return 0; }
    bool isReadOnly(const QString&) const override { return true; }
};

inline long residentKb()
{
    QFile statm("/proc/self/statm");
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toLong() * (sysconf(_SC_PAGESIZE) / 1024) : 0;
}

} // namespace quvara::bench
