#include "support/Gallery.h"

#include <QDir>

namespace quvara::test {

void saveToGallery(const QImage& image, const QString& name)
{
    const QString folder = qEnvironmentVariable("QUVARA_GALLERY");
    if (folder.isEmpty() || image.isNull())
        return;
    QDir().mkpath(folder);
    image.save(QDir(folder).filePath(name + ".png"), "PNG");
}

}  // namespace quvara::test
