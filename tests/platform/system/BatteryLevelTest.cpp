#include "platform/system/BatteryLevel.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

void writeFile(const QString& path, const QByteArray& text)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text);
}

} // namespace

TEST(BatteryLevelTest, FirstBatteryCountsAndNoBatteryMeansFull)
{
    QTemporaryDir root;
    QDir dir(root.path());
    EXPECT_EQ(quvara::platform::readBatteryLevel(root.path().toLocal8Bit().constData()), 1.0f);

    dir.mkpath("AC");
    writeFile(dir.filePath("AC/type"), "Mains\n");
    writeFile(dir.filePath("AC/capacity"), "10\n");
    dir.mkpath("BAT0");
    writeFile(dir.filePath("BAT0/type"), "Battery\n");
    writeFile(dir.filePath("BAT0/capacity"), "42\n");
    dir.mkpath("BAT1");
    writeFile(dir.filePath("BAT1/type"), "Battery\n");
    writeFile(dir.filePath("BAT1/capacity"), "90\n");
    EXPECT_FLOAT_EQ(quvara::platform::readBatteryLevel(root.path().toLocal8Bit().constData()), 0.42f);

    writeFile(dir.filePath("BAT0/capacity"), "250\n"); // out of range: clamped
    EXPECT_FLOAT_EQ(quvara::platform::readBatteryLevel(root.path().toLocal8Bit().constData()), 1.0f);

    const float level = quvara::platform::batteryLevel();
    EXPECT_GE(level, 0.0f);
    EXPECT_LE(level, 1.0f);
}
