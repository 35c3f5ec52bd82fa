#pragma once

#include <QImage>
#include <QString>

namespace quvara::test {

// Saves a widget render as <name>.png in the folder QUVARA_GALLERY names (make
// screenshots sets it); does nothing when the variable is unset.
void saveToGallery(const QImage& image, const QString& name);

}  // namespace quvara::test
