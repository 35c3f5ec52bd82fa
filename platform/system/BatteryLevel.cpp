#include "platform/system/BatteryLevel.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <mutex>

namespace quvara::platform {

namespace {

QByteArray readSmall(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.read(64).trimmed() : QByteArray();
}

} // namespace

float readBatteryLevel(const char* powerSupplyFolder)
{
    const QDir folder(QString::fromLocal8Bit(powerSupplyFolder));
    const QStringList supplies = folder.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString& supply : supplies) {
        if (readSmall(folder.filePath(supply + QStringLiteral("/type"))) != "Battery")
            continue;
        bool ok = false;
        const int percent = readSmall(folder.filePath(supply + QStringLiteral("/capacity"))).toInt(&ok);
        if (ok)
            return float(std::clamp(percent, 0, 100)) / 100.0f;
    }
    return 1.0f;
}

float batteryLevel()
{
    static std::mutex lock;
    static QElapsedTimer age;
    static float level = 1.0f;
    std::lock_guard guard(lock);
    if (!age.isValid() || age.elapsed() >= 1000) {
        level = readBatteryLevel("/sys/class/power_supply");
        age.start();
    }
    return level;
}

} // namespace quvara::platform
