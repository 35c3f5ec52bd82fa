#include "browser/VLabel.h"

#include <QApplication>
#include <QEnterEvent>
#include <QSignalSpy>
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

    // It reports the mouse entering and leaving, as every hover button does.
    QSignalSpy entered(&label, &HoverPushButton::HoverEntered);
    QSignalSpy leaved(&label, &HoverPushButton::HoverLeaved);
    QEnterEvent enter(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
    QApplication::sendEvent(&label, &enter);
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&label, &leave);
    EXPECT_EQ(entered.count(), 1);
    EXPECT_EQ(leaved.count(), 1);

    // The gradient runs along the rotated bar's short side: past its 0.2 stop on the right.
    for (bool theme : {false, true}) {
        SCOPED_TRACE(theme);
        dj::view::VLabel empty(theme, QString());
        EXPECT_EQ(empty.face().pixelColor(13, 30), theme ? QColor(55, 55, 0) : QColor(200, 200, 255));
    }
}

} // namespace
