#pragma once

#include <QImage>
#include <QString>

namespace quvara::test {

// Saves a widget render as <name>.png in the folder QUVARA_GALLERY names (make
// screenshots sets it); does nothing when the variable is unset.
void saveToGallery(const QImage& image, const QString& name);

// The same, named after the running test and numbered in the order of the test's renders.
void saveRenderToGallery(const QImage& image);

// The mean grey level (0-255) of a render: how a light theme is told from a dark one.
double meanGreyLevel(const QImage& image);

// The largest difference of any colour channel between two renders of one size; 256 when
// their sizes differ.
int largestChannelDifference(const QImage& a, const QImage& b);

}  // namespace quvara::test
