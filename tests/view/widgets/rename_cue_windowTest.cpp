/*
 * Checks a cue-renaming dialog: its layout, the preselected name, and its acceptance by button
 * press and by the Return key, each on a dialog of its own.
 */
#include "view/widgets/rename_cue_window.h"

#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

using dj::view::rename_cue_window;

TEST(RenameCueWindowTest, ShowsTheNameSelectedAndAcceptsWhateverIsTyped)
{
    rename_cue_window window(nullptr, QStringLiteral("Intro"));
    EXPECT_EQ(window.windowTitle(), "Rename Cue");
    EXPECT_EQ(window.maximumSize(), QSize(363, 28));
    EXPECT_EQ(window.lineEdit()->text(), "Intro");
    EXPECT_EQ(window.lineEdit()->selectedText(), "Intro");
    EXPECT_EQ(window.lineEdit()->geometry(), QRect(0, 0, 300, 28));
    // Starts where the field ends, and 300 + 63 fills the window's width of 363.
    EXPECT_EQ(window.doneButton()->geometry(), QRect(300, 0, 63, 28));
    EXPECT_EQ(window.doneButton()->text(), "Done");

    // Pressing "Done" accepts at once, an empty name included.
    window.show();
    window.lineEdit()->clear();
    // Only the press is sent: the dialog must have closed before the release arrives.
    QTest::mousePress(window.doneButton(), Qt::LeftButton);
    EXPECT_EQ(window.result(), QDialog::Accepted);
    EXPECT_FALSE(window.isVisible());
    QTest::mouseRelease(window.doneButton(), Qt::LeftButton);

    // Return in the field presses the button too.
    rename_cue_window again(nullptr, QStringLiteral("Drop"));
    again.show();
    again.lineEdit()->setFocus();
    QTest::keyClick(again.lineEdit(), Qt::Key_Return);
    EXPECT_EQ(again.result(), QDialog::Accepted);
}
