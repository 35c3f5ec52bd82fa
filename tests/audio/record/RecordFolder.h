#pragma once

// Recordings of a test go to a records folder of its private HOME.
#include "core/global_settings.h"
#include "support/TestHome.h"

#include <QDir>
#include <limits>

namespace quvara::test {

// Creates the folder and points the recording record at it: the format (0 WAV, 1 MP3) and
// no split. Returns the folder.
inline QString useRecordFolder(uint32_t format, const QString& name = QStringLiteral("Records/Mix"))
{
    const QString folder = QDir(testHome()).filePath(name);
    QDir().mkpath(folder);
    dj::global_settings.record.update([&](dj::cfg_record& record) {
        record.directory = folder;
        record.format = format;
        record.splitSizeKb = std::numeric_limits<double>::infinity();
    });
    return folder;
}

} // namespace quvara::test
