/*
 * Drives the HID control editor without running it modally: the tests fill its form through
 * widgets found by object name, call accept() and read the outcome from result(), lastError() and
 * control(). The lookup rests on those names, so a widget renamed in the form yields a null
 * pointer here.
 */
#include "settings/controllers/hid_message_edit.h"
#include "view/widgets/ModalDialogManager.h"

#include <gtest/gtest.h>

#include "PadMappingSupport.h"

using quvara::controllers::test::child;

#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QRadioButton>
#include <QSpinBox>

TEST(HidMessageEdit, AnIncrementalInputSplitsItsRangeAndAnUncheckedOutputStays)
{
    dj::ConsoleControl wheel;
    wheel.name = QStringLiteral("Wheel");
    dj::InputConsoleMessage in;
    in.type = dj::CONSOLE_MESSAGE_SET; // shown as a button, stored as one
    in.hidMessage.setReportID(1);
    in.hidMessage.setBitOffeset(16);
    in.hidMessage.setBitLength(8);
    // The ranges expected after accept() split this maximum of 127 in two: 1 to 63 for increments,
    // 64 to 127 for decrements.
    in.max = 127;
    wheel.input = {in};
    dj::OutputConsoleMessage out;
    out.hidMessage.setReportID(2);
    out.hidMessage.setBitLength(1);
    wheel.outputs = {out};

    dj::hid_message_edit dialog(wheel);
    EXPECT_TRUE(child<QRadioButton>(dialog, "_typeButtonRadioButton")->isChecked());
    EXPECT_EQ(child<QSpinBox>(dialog, "_inputBitOffsetSpinBox")->value(), 16);
    child<QCheckBox>(dialog, "_inputIncrementalCheckBox")->setChecked(true);
    child<QGroupBox>(dialog, "_outputGroupBox")->setChecked(false);
    // 2147483646 is one below the largest 32-bit int and has to come through unchanged, while the
    // length of 600 is cut to 512.
    child<QSpinBox>(dialog, "_inputBitOffsetSpinBox")->setValue(2147483646);
    child<QSpinBox>(dialog, "_inputBitLengthSpinBox")->setValue(600);
    quvara::controllers::test::renderBothThemes(QStringLiteral("hid_message_edit"), [&] {
        auto shown = std::make_unique<dj::hid_message_edit>(wheel);
        shown->resize(631, 663);
        return shown;
    });
    // The gallery windows were built from wheel, so the values set above are still pending in this
    // dialog.
    dialog.accept();
    ASSERT_EQ(dialog.result(), QDialog::Accepted);
    const dj::InputConsoleMessage& made = dialog.control().input.first();
    EXPECT_EQ(made.type, dj::CONSOLE_MESSAGE_TOGGLE);
    EXPECT_EQ(made.incrementRange, (dj::ConsoleRange {1, 63}));
    EXPECT_EQ(made.decrementRange, (dj::ConsoleRange {64, 127}));
    EXPECT_EQ(made.hidMessage.getBitOffeset(), 2147483646);
    EXPECT_EQ(made.hidMessage.getBitLength(), 512) << "clamped by the field";
    ASSERT_EQ(dialog.control().outputs.size(), 1);
    EXPECT_TRUE(dialog.control().outputs.first().hidMessage == out.hidMessage) << "unchecked: kept as it was";
}

TEST(HidMessageEdit, ANameAnotherControlHasIsRefused)
{
    dj::ConsoleControl control;
    control.name = QStringLiteral("Play");
    dj::hid_message_edit dialog(control);
    dialog.setOtherNames({QStringLiteral("Cue")});
    // The same dialog is refused first and accepted later: a refusal must leave it usable and its
    // control unchanged.
    child<QLineEdit>(dialog, "_controlNameLineEdit")->setText(QStringLiteral("Cue"));
    dialog.accept();
    EXPECT_EQ(dialog.lastError(), QStringLiteral("MIDI control must have a non empty unique name"));
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    EXPECT_EQ(dialog.control().name, QStringLiteral("Play"));
    child<QLineEdit>(dialog, "_controlNameLineEdit")->setText(QStringLiteral("Play"));
    dialog.accept();
    EXPECT_EQ(dialog.result(), QDialog::Accepted) << "its own name is allowed";
    // Deletion is deferred because deleting a box at once would also destroy child widgets that
    // may lie ahead in this list.
    for (QWidget* w : QApplication::allWidgets())
        if (qobject_cast<QMessageBox*>(w))
            w->deleteLater();
    QCoreApplication::processEvents();
    ModalDialogManager::release();
}
