#include "browser/VLabel.h"

#include <gtest/gtest.h>

namespace {

TEST(VLabelTest, EachThemeDrawsItsOwnBarOfTheSameSizeAroundTheText)
{
    dj::view::VLabel label(true, QStringLiteral("DECK"));
    const QImage light = label.face();
    label.updateMode(false);
    const QImage dark = label.face();
    EXPECT_EQ(light.size(), QSize(15, 60));
    EXPECT_EQ(dark.size(), QSize(15, 60));
    EXPECT_NE(light, dark);
    EXPECT_EQ(label.labelText(), "DECK");
    EXPECT_EQ(label.iconSize(), QSize(15, 60));
    EXPECT_EQ(light.pixelColor(0, 0).alpha(), 0); // a rounded corner stays transparent

    // The gradient runs along the rotated bar's short side: past its 0.2 stop on the right.
    for (bool theme : {false, true}) {
        SCOPED_TRACE(theme);
        dj::view::VLabel empty(theme, QString());
        EXPECT_EQ(empty.face().pixelColor(13, 30), theme ? QColor(55, 55, 0) : QColor(200, 200, 255));
    }
}

} // namespace
