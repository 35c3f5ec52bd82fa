/*
 * Fills the MIDI control editor through its named child widgets, calls accept() and reads
 * lastError(), result() and control(). One test walks a table of forms to pin down which fault is
 * reported and that a refusal leaves the control alone. The other takes a full encoder through the
 * dialog and back, then changes its type. Refusals can leave message boxes behind, so both tests
 * end with closeQueuedBoxes().
 */
#include "core/global_settings.h"
#include "settings/controllers/midi_message_edit.h"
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

namespace {


// Deletion is deferred because deleting a box at once would also destroy child widgets that may
// still lie ahead in the list being walked. The dialog manager is released after the pending
// events have been handled.
void closeQueuedBoxes()
{
    for (QWidget* w : QApplication::allWidgets())
        if (qobject_cast<QMessageBox*>(w))
            w->deleteLater();
    QCoreApplication::processEvents();
    ModalDialogManager::release();
}

} // namespace

TEST(MidiMessageEdit, OkChecksTheFormInOrderAndKeepsTheControlOnFailure)
{
    // One filling of the form, applied to a fresh dialog whose control is called Knob while the
    // name Other is taken. Each flag sets the check box of a group, and the text beside it goes
    // into that group's field even when the group is off.
    struct Case
    {
        const char* name;
        bool input;
        const char* inputText;
        bool lsb;
        const char* lsbText;
        bool output;
        const char* outputText;
        const char* error; // empty: accepted
    };
    // The first row has neither a name nor a message, and the name is what gets reported. In the
    // sixth row the LSB text zz raises nothing because the input group is off, so the error is the
    // output's, whose text has one part too many. The LSB error differs from the input error only
    // in its lower-case "message".
    const Case cases[] = {
        {"", false, "", false, "", false, "", "MIDI control must have a non empty unique name"},
        {"Knob", false, "", false, "", false, "", "MIDI control must have at least one input or output"},
        {"Knob", true, "90 {value}", false, "", false, "", "Input Message is not valid!"},
        {"Knob", true, "", false, "", true, "b0 07 00", "Input Message is not valid!"},
        {"Knob", true, "b0 07 {value}", true, "b0 27", false, "", "Input message is not valid!"},
        {"Knob", false, "", true, "zz", true, "b0 07 {value} 00", "Output message is not valid!"},
        {"Other", true, "b0 07 {value}", false, "", false, "", "MIDI control must have a non empty unique name"},
        {"Knob", true, "b0 07 {value}", true, "b0 27 {value}", true, "b0 07 {value}", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " / " + c.inputText + " / " + c.outputText);
        dj::ConsoleControl original;
        original.name = QStringLiteral("Knob");
        dj::midi_message_edit dialog(original);
        dialog.setOtherNames({QStringLiteral("Other")});
        child<QLineEdit>(dialog, "_controlNameLineEdit")->setText(QString::fromLatin1(c.name));
        child<QGroupBox>(dialog, "_inputGroupBox")->setChecked(c.input);
        child<QLineEdit>(dialog, "_inputLineEdit")->setText(QString::fromLatin1(c.inputText));
        child<QGroupBox>(dialog, "_lsbitGroupBox")->setChecked(c.lsb);
        child<QLineEdit>(dialog, "_lsbitLineEdit")->setText(QString::fromLatin1(c.lsbText));
        child<QGroupBox>(dialog, "_output1GroupBox")->setChecked(c.output);
        child<QLineEdit>(dialog, "_output1LineEdit")->setText(QString::fromLatin1(c.outputText));
        dialog.accept();
        EXPECT_EQ(dialog.lastError(), QString::fromLatin1(c.error));
        // An empty error string starts with the terminating zero, which makes the condition false
        // for the row to be accepted.
        if (*c.error) {
            EXPECT_EQ(dialog.result(), QDialog::Rejected);
            EXPECT_TRUE(dialog.control() == original);
        } else {
            EXPECT_EQ(dialog.result(), QDialog::Accepted);
            ASSERT_EQ(dialog.control().input.size(), 1);
            ASSERT_EQ(dialog.control().lsbInput.size(), 1);
            ASSERT_EQ(dialog.control().outputs.size(), 1);
            // No type button was touched and the original had no input, so this is the type a new
            // input gets by default.
            EXPECT_EQ(dialog.control().input.first().type, dj::CONSOLE_MESSAGE_TOGGLE);
        }
    }
    closeQueuedBoxes();
}

TEST(MidiMessageEdit, AnEncoderRoundTripsAndTheInputTypeDrivesTheOutputType)
{
    dj::ConsoleControl encoder;
    encoder.name = QStringLiteral("Jog");
    dj::InputConsoleMessage in;
    in.message = QStringLiteral("b0 10 {value}");
    in.type = dj::CONSOLE_MESSAGE_INTERVAL;
    in.incremental = true;
    // This range runs downwards, from 127 to 64, and has to come back in that order and not
    // sorted.
    in.decrementRange = {127, 64};
    in.incrementRange = {1, 63};
    in.stepsPerTurn = 24;
    in.inverted = true;
    encoder.input = {in};
    dj::ConsoleMessage lsb;
    lsb.message = QStringLiteral("b0 30 {value}");
    encoder.lsbInput = {lsb};
    dj::OutputConsoleMessage out1;
    out1.message = QStringLiteral("b0 10 {value}");
    out1.type = dj::CONSOLE_MESSAGE_INTERVAL;
    out1.name = QStringLiteral("ring");
    dj::OutputConsoleMessage out2 = out1;
    out2.type = dj::CONSOLE_MESSAGE_SET;
    out2.note = true;
    // Three outputs go in but two come out. The second is a SET so that its return as TOGGLE can
    // be seen.
    encoder.outputs = {out1, out2, out1};

    dj::midi_message_edit dialog(encoder);
    EXPECT_TRUE(child<QRadioButton>(dialog, "_outputTypeSliderRadioButton")->isChecked());
    // The choice is locked because the output type follows the input's, here INTERVAL.
    EXPECT_FALSE(child<QRadioButton>(dialog, "_outputTypeSliderRadioButton")->isEnabled());
    quvara::controllers::test::renderBothThemes(QStringLiteral("midi_message_edit"), [&] {
        auto shown = std::make_unique<dj::midi_message_edit>(encoder);
        shown->resize(640, 640);
        return shown;
    });
    dialog.accept();
    ASSERT_EQ(dialog.result(), QDialog::Accepted);
    const dj::ConsoleControl& made = dialog.control();
    ASSERT_EQ(made.input.size(), 1);
    EXPECT_TRUE(made.input.first().incremental);
    EXPECT_EQ(made.input.first().decrementRange, (dj::ConsoleRange {127, 64}));
    EXPECT_EQ(made.input.first().incrementRange, (dj::ConsoleRange {1, 63}));
    EXPECT_EQ(made.input.first().stepsPerTurn, 24);
    EXPECT_TRUE(made.input.first().inverted);
    EXPECT_EQ(made.lsbInput.size(), 1);
    ASSERT_EQ(made.outputs.size(), 2) << "a third output is not kept";
    EXPECT_EQ(made.outputs[0].type, dj::CONSOLE_MESSAGE_INTERVAL);
    EXPECT_EQ(made.outputs[0].name, QStringLiteral("ring"));
    EXPECT_EQ(made.outputs[1].type, dj::CONSOLE_MESSAGE_TOGGLE) << "the second output is always on/off";
    EXPECT_TRUE(made.outputs[1].note);

    // A pad disables "Incremental" but keeps it checked; disabled options are stored clear.
    dj::midi_message_edit pad(encoder);
    child<QRadioButton>(pad, "_typePadRadioButton")->click();
    EXPECT_TRUE(child<QRadioButton>(pad, "_outputTypeButtonRadioButton")->isChecked());
    child<QRadioButton>(pad, "_typeButtonRadioButton")->click();
    child<QCheckBox>(pad, "_inputRepeaterCheckBox")->setChecked(true);
    child<QSpinBox>(pad, "_intervalSpinBox")->setValue(250);
    pad.accept();
    ASSERT_EQ(pad.result(), QDialog::Accepted);
    EXPECT_EQ(pad.control().input.first().type, dj::CONSOLE_MESSAGE_TOGGLE);
    EXPECT_EQ(pad.control().input.first().repeatInterval, 250);
    // The encoder handed in was inverted, so a false here shows that the old value was not carried
    // over to the button.
    EXPECT_FALSE(pad.control().input.first().inverted);
    closeQueuedBoxes();
}
