#include "support/Gallery.h"

#include <QDir>
#include <QHash>
#include <gtest/gtest.h>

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
    if (grey.isNull())
        return 0;
    double sum = 0;
    for (int y = 0; y < grey.height(); ++y) {
        const uchar* line = grey.constScanLine(y);
        for (int x = 0; x < grey.width(); ++x)
            sum += line[x];
    }
    return sum / double(grey.width() * grey.height());
}

}  // namespace quvara::test
