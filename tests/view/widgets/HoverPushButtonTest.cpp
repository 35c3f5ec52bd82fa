// The hover-reporting widget and push button: entering and leaving are reported, and the
// events still reach the base class.
#include "view/widgets/HoverPushButton.h"
#include "view/widgets/HoverWidget.h"

#include <QApplication>
#include <QEnterEvent>
#include <QSignalSpy>
#include <gtest/gtest.h>

namespace {

// Counts the handler calls and passes each event on to Base, so the counters and the spies can be
// compared on the same object.
template<typename Base> struct Probe : Base
{
    int entered = 0;
    int left = 0;

protected:
    void enterEvent(QEnterEvent* event) override
    {
        ++entered;
        Base::enterEvent(event);
    }
    void leaveEvent(QEvent* event) override
    {
        ++left;
        Base::leaveEvent(event);
    }
};

template<typename Widget> void checkHover()
{
    Probe<Widget> widget;
    QSignalSpy entered(&widget, &Widget::HoverEntered);
    QSignalSpy leaved(&widget, &Widget::HoverLeaved);
    // sendEvent delivers at once and needs no shown window or real pointer, so the counts can be
    // read on the next line.
    QEnterEvent enter(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
    QApplication::sendEvent(&widget, &enter);
    EXPECT_EQ(entered.count(), 1);
    EXPECT_EQ(leaved.count(), 0);
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&widget, &leave);
    EXPECT_EQ(leaved.count(), 1);
    EXPECT_EQ(entered.count(), 1);
    // These rise only when the event gets as far as QWidget's own dispatch to the virtual
    // handlers. A widget that emitted its signal and then swallowed the event would leave them at
    // 0.
    EXPECT_EQ(widget.entered, 1);
    EXPECT_EQ(widget.left, 1);
    QEvent other(QEvent::FocusAboutToChange);
    QApplication::sendEvent(&widget, &other);
    EXPECT_EQ(entered.count() + leaved.count(), 2);
}

TEST(HoverPushButtonTest, EnterAndLeaveAreReportedAndStillReachTheBase)
{
    {
        SCOPED_TRACE("HoverPushButton");
        checkHover<HoverPushButton>();
    }
    {
        SCOPED_TRACE("HoverWidget");
        checkHover<HoverWidget>();
    }
}

} // namespace
