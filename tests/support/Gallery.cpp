#include "support/Gallery.h"

#include <QDir>
#include <QHash>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

namespace quvara::test {

void saveToGallery(const QImage& image, const QString& name)
{
    const QString folder = qEnvironmentVariable("QUVARA_GALLERY");
    if (folder.isEmpty() || image.isNull())
        return;
    QDir().mkpath(folder);
    image.save(QDir(folder).filePath(name + ".png"), "PNG");
}

void saveRenderToGallery(const QImage& image)
{
    if (qEnvironmentVariableIsEmpty("QUVARA_GALLERY"))
        return;
    const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
    if (!test)
        return;
    QString name = QString::fromUtf8(test->test_suite_name()) + "." + QString::fromUtf8(test->name());
    name.replace('/', '_');
    static QHash<QString, int> counts;
    const int n = ++counts[name];
    saveToGallery(image, QStringLiteral("%1-%2@%3x").arg(name).arg(n).arg(image.devicePixelRatio()));
}

double meanGreyLevel(const QImage& image)
{
    const QImage grey = image.convertToFormat(QImage::Format_Grayscale8);
    double sum = 0;
    for (int y = 0; y < grey.height(); ++y) {
        const uchar* line = grey.constScanLine(y);
        for (int x = 0; x < grey.width(); ++x)
            sum += line[x];
    }
    return grey.isNull() ? 0.0 : sum / double(grey.width() * grey.height());
}

int largestChannelDifference(const QImage& a, const QImage& b)
{
    if (a.size() != b.size())
        return 256;
    int largest = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            largest = std::max({largest, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                std::abs(qBlue(p) - qBlue(q))});
        }
    return largest;
}

}  // namespace quvara::test
