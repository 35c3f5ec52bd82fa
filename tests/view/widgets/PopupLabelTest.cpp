/*
 * Checks the label in two ways: by the text of its style sheet as the style changes, and by
 * wrapping and painted pixels. The rendering part runs at pixel ratios 1 and 2.
 */
#include "view/widgets/PopupLabel.h"

#include <QImage>
#include <gtest/gtest.h>

using dj::common::PopupLabel;

TEST(PopupLabelTest, StyleChangeReplacesTheWholeSheet)
{
    PopupLabel label("Release notes", PopupLabel::Title);
    EXPECT_TRUE(label.wordWrap());
    EXPECT_TRUE(label.styleSheet().contains("font-weight: 900"));
    EXPECT_TRUE(label.styleSheet().contains("#5632ED"));

    label.setLabelStyle(PopupLabel::Body);
    EXPECT_EQ("QLabel {  color: #212121;  font-family: \"Roboto\";  font-size: 16px;}", label.styleSheet());
    // The title's weight must be gone, which shows that the sheet is replaced and not added to.
    EXPECT_FALSE(label.styleSheet().contains("900"));

    // An unknown style leaves the sheet as it was.
    label.setLabelStyle(PopupLabel::LabelStyle(7));
    EXPECT_TRUE(label.styleSheet().contains("16px"));
}

TEST(PopupLabelTest, LongTextWrapsAndTitleRendersInTheAccentColour)
{
    PopupLabel label(QString("word ").repeated(80), PopupLabel::Title);
    label.setFixedWidth(300);
    label.adjustSize();
    EXPECT_LE(label.width(), 300);
    EXPECT_GT(label.heightForWidth(300), 64);

    for (const qreal ratio : {1.0, 2.0}) {
        SCOPED_TRACE(ratio);
        PopupLabel title("WWWW", PopupLabel::Title);
        title.resize(title.sizeHint());
        QImage image(title.size() * ratio, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(ratio);
        image.fill(Qt::white);
        title.render(&image);
        bool accent = false;
        for (int y = 0; y < image.height() && !accent; ++y) {
            for (int x = 0; x < image.width() && !accent; ++x) {
                const QColor c = image.pixelColor(x, y);
                // The accent is red 86, green 50, blue 237. White fails the red and green limits,
                // and so do edge pixels blended largely with white, so a match needs a pixel
                // almost fully covered by a glyph. Both loops stop at the first one.
                accent = c.blue() > 200 && c.red() < 120 && c.green() < 90; // #5632ED
            }
        }
        EXPECT_TRUE(accent);
    }
}
