/*
 * Checks the mapping editor and its command table without a controller: the tests emit the learn
 * signals of dj::global_settings themselves and read the result from the widgets and the
 * MappingData record. The editor works directly on the record passed to startMapping(), so that
 * record must outlive the mapping session. The fixture swaps the global action catalogue for a
 * small one and puts it back afterwards. Refusals appear as message boxes through
 * ModalDialogManager, and closeQueuedBoxes() collects their titles. The last tests draw the editor
 * and its error box in both themes and save the pictures.
 */
#include "core/Enums.h"
#include "core/MetaTypes.h"
#include "core/global_settings.h"
#include "midi/MappingAction.h"
#include "midi/MappingData.h"
#include "midi/MappingNames.h"
#include "settings/controllers/mapping/Ui_midiMappingWidget2.h"
#include "settings/controllers/mapping/midi_mapping_item_model2.h"
#include "settings/controllers/mapping/midi_mapping_widget2.h"
#include "view/widgets/ModalDialogManager.h"
#include "view/widgets/TransparentOverlay.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>

#include "PadMappingSupport.h"
#include "support/Gallery.h"

using dj::ConsoleAction;
using dj::MappingData;
using dj::midi_mapping_item_model2;
using dj::midi_mapping_widget2;

namespace {

// Two ids made with the same name stand for the same controller. The default matches the one in
// the fixture's record; another name plays a foreign device.
dj::console_id pad(const QString& name = QStringLiteral("Quvara Test Pad"))
{
    dj::console_id id;
    id.portNames = {name};
    return id;
}

dj::MappingAction entry(dj::UIActionEnum action, dj::MappingControlType_enum type, const QString& text)
{
    dj::MappingAction e;
    e.action = action;
    e.controlType = type;
    e.shortText = text;
    return e;
}

// A small catalogue: nothing, a button, a knob, an encoder and a pad action with options.
QList<dj::MappingAction> testCatalogue()
{
    QList<dj::MappingAction> list;
    // Action 0 is the "nothing" entry, the one a command falls back to when its action no longer
    // fits.
    list << entry(dj::UIActionEnum(0), dj::MAPPING_CONTROL_BUTTON, QStringLiteral("Nothing"));
    list << entry(dj::UIActionEnum::play_pause, dj::MAPPING_CONTROL_BUTTON, QStringLiteral("Play"));
    dj::MappingAction fader = entry(dj::UIActionEnum::crossfader, dj::MAPPING_CONTROL_KNOB, QStringLiteral("Crossfader"));
    // Marks an action that takes no deck.
    fader.noAssignment = true;
    list << fader;
    list << entry(dj::UIActionEnum::browser_up_down, dj::MAPPING_CONTROL_ENCODER, QStringLiteral("Browse"));
    // Shares play_pause with the "Play" entry but asks for a knob, so which of the two is offered
    // depends on the control type and not on the action alone.
    dj::MappingAction pads = entry(dj::UIActionEnum::play_pause, dj::MAPPING_CONTROL_KNOB, QStringLiteral("Pad"));
    // Deck and option share one channel number: deck * 1000 + option. Deck 1 with pad 3 gives
    // 1003, deck 2 with pad 3 gives 2003.
    pads.channelMultiplier = 1000;
    pads.parameter1Text = QStringLiteral("Pad");
    pads.valueList = {{QStringLiteral("1"), 1.0}, {QStringLiteral("2"), 2.0}, {QStringLiteral("3"), 3.0}};
    list << pads;
    return list;
}

// Makes a command whose control has one input message, or none when message is 0, which is the
// state of a control not learned yet.
ConsoleAction command(const QString& name, int message)
{
    ConsoleAction a;
    a.control.name = name;
    if (message) {
        dj::InputConsoleMessage input;
        // Callers write the bytes lowest first, so 0x7F2490 is 90 24 7F. The record stores the
        // number after midi_endian_reverse(), while highlightMessage() and midi_control_learned
        // take it as written here.
        input.message = int(dj::midi_endian_reverse(uint32_t(message)));
        a.control.input.append(input);
    }
    return a;
}

// Holds one editor and one record. Tests fill data.actions and then call startMapping(&data);
// whatever the editor changes can be read in data straight away.
class MappingEditor : public ::testing::Test
{
protected:
    void SetUp() override
    {
        dj::registerCoreMetaTypes();
        m_savedCatalogue = dj::globalMappingActionList;
        // Put in place before the editor is made, so that the editor never sees the program's own
        // list.
        dj::globalMappingActionList = testCatalogue();
        data.console = pad();
        editor = std::make_unique<midi_mapping_widget2>();
        ModalDialogManager::instance()->setHostWindow(editor.get());
    }
    void TearDown() override
    {
        // Boxes are closed first, while their host window is still alive. The editor then goes
        // before the dialog manager and before the old catalogue returns.
        closeQueuedBoxes();
        editor.reset();
        ModalDialogManager::release();
        dj::globalMappingActionList = m_savedCatalogue;
        // Some tests end without closing the editor, and a learn mode left on would reach the next
        // test.
        dj::global_settings.learnMode.store(0);
    }

    dj::Ui_midiMappingWidget2& ui() { return *editor->form(); }

    // Stands in for the input thread: emits the signal a real message would cause, then runs the
    // event loop so that queued handling is finished on return.
    void learn(int message, int timestamp, const dj::console_id& id = pad())
    {
        emit dj::global_settings.midi_control_learned(id, message, timestamp);
        QCoreApplication::processEvents();
    }
    // Leaves a fresh row selected and waiting for a message, so the next learn() call goes to that
    // row and not to an earlier one.
    void addAndLearn()
    {
        ui().addControlButton->click();
        ui().controlLearnButton->setChecked(true);
    }
    // Needs a selected row, since at() does not accept -1. Tests where the selection could be
    // empty check getSelectedCommand() first.
    const ConsoleAction& selected() { return data.actions.at(editor->getSelectedCommand()); }

    // Titles of the boxes the modal queue shows, closing each.
    QStringList closeQueuedBoxes()
    {
        QStringList titles;
        // Closing one box lets the next one in the queue appear, so each round processes events
        // and looks again. Ten rounds is a limit that keeps a box which keeps returning from
        // hanging the test.
        for (int round = 0; round < 10; ++round) {
            QCoreApplication::processEvents();
            QMessageBox* shown = nullptr;
            for (QWidget* w : QApplication::allWidgets()) {
                if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible())
                    shown = box;
            }
            if (!shown)
                break;
            titles << shown->windowTitle();
            shown->close();
        }
        QCoreApplication::processEvents();
        return titles;
    }

    // Declared before the editor, which works on it through a pointer; the record therefore
    // outlives the editor.
    MappingData data;
    std::unique_ptr<midi_mapping_widget2> editor;
    QList<dj::MappingAction> m_savedCatalogue;
};

} // namespace

// Takes the table model through its life without a widget: empty, filled, highlighted, edited,
// sorted and detached.
TEST(MappingCommandModel, HighlightAddDuplicateDeleteAndNoData)
{
    dj::registerCoreMetaTypes();
    midi_mapping_item_model2 model;
    EXPECT_EQ(model.rowCount(), 0);
    EXPECT_EQ(model.columnCount(), 5);
    // An empty model gives an invalid index here, and data() must answer that with an invalid
    // QVariant.
    EXPECT_FALSE(model.data(model.index(0, 0)).isValid());
    model.sort(1, Qt::AscendingOrder); // nothing to sort, no crash

    MappingData data;
    // Against row a (90 24 7F), b differs in the note, c in the channel, and d only in the value
    // byte. A message for note 24h on the first channel should therefore find a and d, but neither
    // b nor c.
    data.actions = {command("a", 0x7F2490), command("b", 0x002590), command("c", 0x7F2491), command("d", 0x002490)};
    for (const auto& a : data.actions)
        data.controls.insert(a.control.name, a.control);
    model.setMappingData(&data);
    ASSERT_EQ(model.rowCount(), 4);
    EXPECT_FALSE(model.headerData(0, Qt::Vertical).isValid());
    // Section 5 is one past the last of the five columns.
    EXPECT_FALSE(model.headerData(5, Qt::Horizontal).isValid());
    EXPECT_FALSE(model.data(model.index(0, 1), Qt::EditRole).isValid());
    // Role 300 hands back the whole command rather than a text for one cell.
    EXPECT_EQ(model.data(model.index(0, 1), 300).value<ConsoleAction>().control.name, QStringLiteral("a"));

    // The value byte is ignored, the channel is not; the first row is returned, both flagged.
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    // The bytes of 0x002490 are exactly those of row 3, yet row 0 is returned: with the value
    // ignored, both match and the first wins.
    EXPECT_EQ(model.highlightMessage(0x002490).row(), 0);
    EXPECT_EQ(model.highlightMessage(0x7F2490).row(), 0);
    EXPECT_EQ(changed.size(), 1) << "the same message twice repaints once";
    EXPECT_TRUE(model.data(model.index(3, 0), midi_mapping_item_model2::kHighlightRole).toBool());
    EXPECT_FALSE(model.data(model.index(2, 0), midi_mapping_item_model2::kHighlightRole).toBool());
    // No row has note 30h, so the result is an invalid index. A miss also clears the earlier
    // flags, as the check of row 0 below shows.
    EXPECT_FALSE(model.highlightMessage(0x7F3090).isValid());
    EXPECT_FALSE(model.highlightMessage(0).isValid());
    EXPECT_EQ(model.data(model.index(0, 0), midi_mapping_item_model2::kHighlightRole), QVariant(0));

    model.addCommand();
    ASSERT_EQ(model.rowCount(), 5);
    // The control table is keyed by name, so a new command gets a generated name of its own and an
    // entry in that table at once. A duplicate must get a different name, or the two rows would
    // share one control.
    const QString fresh = data.actions.last().control.name;
    EXPECT_EQ(fresh.size(), 36);
    EXPECT_TRUE(data.controls.contains(fresh));
    EXPECT_EQ(model.data(model.index(4, 3)).toString(), dj::getChannelAndSampleName(0));
    model.duplicateCommand(4);
    ASSERT_EQ(model.rowCount(), 6);
    EXPECT_NE(data.actions.at(5).control.name, fresh);
    EXPECT_TRUE(data.controls.contains(data.actions.at(5).control.name));

    // Two commands on one control: deleting one keeps the control for the other.
    data.actions[1].control.name = QStringLiteral("a");
    // The old row 1 moves up to row 0 and still uses control "a", so the entry has to stay. The
    // second delete removes its last user, and the entry goes too.
    model.deleteCommand(0);
    EXPECT_TRUE(data.controls.contains(QStringLiteral("a")));
    model.deleteCommand(0);
    EXPECT_FALSE(data.controls.contains(QStringLiteral("a")));
    // Row -1 means no selection and must change nothing: six rows less two deletions leaves four.
    model.deleteCommand(-1);
    EXPECT_EQ(model.rowCount(), 4);

    // The added row and its duplicate still have no message. That type sorts highest, so one of
    // them comes first in descending order.
    model.sort(0, Qt::DescendingOrder);
    EXPECT_EQ(model.data(model.index(0, 0)).toInt(), int(dj::MAPPING_CONTROL_NO_MESSAGE));
    // The record is declared after the model and is destroyed before it, so the model has to let
    // go of it here.
    model.setMappingData(nullptr);
    EXPECT_EQ(model.rowCount(), 0);
}

// With no row selected, the options lie under a cover and show neutral values. Starting also turns
// on MIDI learning, so that touching a control can select its row.
TEST_F(MappingEditor, StartsOnTheCommandCoverWithLearningOn)
{
    data.actions = {command("b", 0x7F2490)};
    QSignalSpy updates(editor.get(), &dj::view::MappingEditor::mappingUpdate);
    editor->startMapping(&data);
    EXPECT_TRUE(editor->isVisible());
    EXPECT_TRUE(editor->commandCover()->isVisible());
    EXPECT_FALSE(ui().typeComboBox->isEnabled());
    // -1 is an empty combo box: no type is shown while no command is selected.
    EXPECT_EQ(ui().typeComboBox->currentIndex(), -1);
    EXPECT_EQ(ui().controlOptionsLabel->text(), QStringLiteral("None Options"));
    EXPECT_EQ(ui().ledOnSpinBox->value(), 127);
    EXPECT_EQ(dj::global_settings.learnMode.load(), int(dj::LEARN_MODE_MIDI));
    EXPECT_FALSE(updates.isEmpty());
    // isVisibleTo() asks whether the button would show if its parents did, so a hidden parent does
    // not change the answer.
    EXPECT_TRUE(ui().actionSelectButton->isVisibleTo(editor.get())) << "Select on UI is offered";

    // Add Control: the new row, no message yet, only "nothing" offered.
    ui().addControlButton->click();
    // One command existed, so the added one is row 1 and is selected at once. The first cover
    // gives way to the one over the actions, which stays until a message is learned.
    EXPECT_EQ(editor->getSelectedCommand(), 1);
    EXPECT_FALSE(editor->commandCover()->isVisible());
    EXPECT_TRUE(editor->actionCover()->isVisible());
    ASSERT_EQ(ui().actionsListWidget->count(), 1);
}

// A note is complete after one message and ends learning. A control change keeps Learn on, because
// a second message may bring its low byte.
TEST_F(MappingEditor, LearnsANoteAndAControlChangeWithItsLsb)
{
    editor->startMapping(&data);
    addAndLearn();
    learn(0x7F2490, 100);
    EXPECT_EQ(ui().controlMessageLineEdit->text(), QStringLiteral("90 24"));
    EXPECT_EQ(ui().typeComboBox->currentText(), QStringLiteral("Button"));
    EXPECT_FALSE(ui().controlLearnButton->isChecked());
    EXPECT_FALSE(editor->actionCover()->isVisible());
    // A button has only two states, so its range ends at 1; the knobs below get the full 127.
    EXPECT_EQ(selected().control.input.first().max, 1);
    EXPECT_TRUE(data.controls.value(selected().control.name).input.size() == 1) << "the control table follows";

    struct Case
    {
        int secondStamp;
        const char* shown;
        bool lsbStored;
    };
    // The low-byte partner of a controller lies 20h above it: 07h + 20h = 27h. The two count as a
    // pair only when their time stamps agree, so 200 and 200 are stored together, while 200 and
    // 201 leave just "B0 07".
    for (const Case& c : {Case {200, "B0 07 + B0 27", true}, Case {201, "B0 07", false}}) {
        SCOPED_TRACE(c.shown);
        // Each case learns into a row of its own, so nothing of the first pair can show up in the
        // second.
        addAndLearn();
        learn(0x4007B0, 200);
        EXPECT_TRUE(ui().controlLearnButton->isChecked()) << "waits for an LSB";
        learn(0x4027B0, c.secondStamp);
        EXPECT_EQ(ui().controlMessageLineEdit->text(), QString::fromLatin1(c.shown));
        EXPECT_EQ(ui().typeComboBox->currentText(), QStringLiteral("Fader/Knob"));
        EXPECT_FALSE(ui().controlLearnButton->isChecked());
        EXPECT_EQ(selected().control.lsbInput.size(), c.lsbStored ? 1 : 0);
        EXPECT_EQ(selected().control.input.first().max, 127);
    }
}

// While Learn is on, an unsuitable message must neither be taken nor end the learning, nor may it
// move the selection.
TEST_F(MappingEditor, IgnoresOtherControllersAndSystemMessagesAndSelectsByTouch)
{
    data.actions = {command("a", 0x7F1090), command("b", 0x7F2490)};
    editor->startMapping(&data);
    addAndLearn();
    const int row = editor->getSelectedCommand();
    // The first message is mapped in row b and fails only because of its sender. F8 and FE are
    // MIDI's timing clock and active sensing, which devices send without being touched. 0 has no
    // content, and 0x1000000 has only zeros in its three message bytes.
    for (int message : {0x7F2490 /* other controller */, 0xF8, 0xFE, 0, 0x1000000}) {
        SCOPED_TRACE(message);
        learn(message, 5, message == 0x7F2490 ? pad(QStringLiteral("Other Keys")) : pad());
        EXPECT_TRUE(ui().controlMessageLineEdit->text().isEmpty());
        EXPECT_TRUE(ui().controlLearnButton->isChecked());
        EXPECT_EQ(editor->getSelectedCommand(), row);
    }

    // No Learn button on: touching a mapped control selects its row.
    ui().controlLearnButton->setChecked(false);
    // Value 0 still finds the control stored with 7Fh, because matching ignores the value byte.
    learn(0x002490, 6);
    ASSERT_GE(editor->getSelectedCommand(), 0);
    EXPECT_EQ(selected().control.name, QStringLiteral("b"));
    learn(0x7F5590, 7); // matches nothing
    EXPECT_EQ(selected().control.name, QStringLiteral("b"));
}

// Many touches at once must not redraw the table for each of them. The first acts immediately;
// later ones replace each other until the frame ends, and only the last is then shown.
TEST_F(MappingEditor, ABurstOfTouchesSelectsTheFirstAtOnceAndTheLatestAtTheFrameEnd)
{
    data.actions = {command("a", 0x7F1090), command("b", 0x7F2490), command("c", 0x7F3090)};
    editor->startMapping(&data);
    // Connected after startMapping(), so that only the changes caused by touches are counted.
    QSignalSpy shown(ui().commandList->selectionModel(), &QItemSelectionModel::selectionChanged);
    // A burst as the input thread hands one over: a hundred touches queued at once.
    for (int i = 0; i < 100; ++i)
        emit dj::global_settings.midi_control_learned(pad(), i % 2 ? 0x7F2490 : 0x7F1090, i);
    emit dj::global_settings.midi_control_learned(pad(), 0x7F3090, 100);
    // One pass delivers all 101 queued touches, which is what makes them a burst.
    QCoreApplication::processEvents();
    ASSERT_GE(editor->getSelectedCommand(), 0);
    EXPECT_EQ(selected().control.name, QStringLiteral("a")) << "the first touch at once";
    EXPECT_EQ(shown.size(), 1) << "the others wait for the frame's end";
    EXPECT_TRUE(QTest::qWaitFor([&] { return selected().control.name == QStringLiteral("c"); }, 5000))
        << "the latest of the burst";
    // a and then c needs two changes; the limit leaves room for one more, far from one per touch.
    EXPECT_LE(shown.size(), 3);

    // A Learn press while a touch waits: the learned message goes to the selected command and
    // the waiting touch never moves the selection away from it.
    emit dj::global_settings.midi_control_learned(pad(), 0x7F2490, 101);
    emit dj::global_settings.midi_control_learned(pad(), 0x7F1090, 102);
    QCoreApplication::processEvents();
    // Noted while the second touch is still held back; this is the command that Learn must now
    // stay with.
    const QString learning = selected().control.name;
    ui().controlLearnButton->setChecked(true);
    learn(0x7F5590, 103);
    // Gives the held-back touch ample time to act, so that an unchanged selection means it was
    // dropped.
    QTest::qWait(100);
    EXPECT_EQ(selected().control.name, learning);
    EXPECT_EQ(ui().controlMessageLineEdit->text(), QStringLiteral("90 55"));
}

// Covers the value ranges that tell left from right and the counting of steps in one turn. Both
// are read from the record, not only from the widgets.
TEST_F(MappingEditor, EncoderOptionsAndCalibration)
{
    data.actions = {command("enc", 0x0110B0)};
    data.actions[0].control.input[0].type = dj::CONSOLE_MESSAGE_INTERVAL;
    // Incremental is what makes an interval control show as an encoder rather than as a fader or
    // knob.
    data.actions[0].control.input[0].incremental = true;
    data.actions[0].control.input[0].decrementRange = {0x10, 0x20}; // of another kind
    editor->startMapping(&data);
    ui().commandList->selectRow(0);
    EXPECT_EQ(ui().typeComboBox->currentText(), QStringLiteral("Encoder"));
    EXPECT_EQ(ui().typeComboBox2->currentText(), QStringLiteral("3Fh/41h"));
    EXPECT_TRUE(ui().calibrateButton->isVisibleTo(editor.get()));
    EXPECT_FALSE(ui().softwareTakeoverCheckBox->isVisibleTo(editor.get()));

    // Goes to another type and back, because choosing the current index again emits no change. The
    // return to encoder replaces the odd range set above with the standard pair.
    ui().typeComboBox->setCurrentIndex(ui().typeComboBox->findData(1));
    ui().typeComboBox->setCurrentIndex(ui().typeComboBox->findData(2));
    const dj::InputConsoleMessage* input = &data.actions[0].control.input[0];
    EXPECT_EQ(input->decrementRange, (dj::ConsoleRange {0x01, 0x3F}));
    EXPECT_EQ(input->incrementRange, (dj::ConsoleRange {0x7F, 0x40}));
    // The second encoder kind swaps the two ranges, so the same turn counts the other way.
    ui().typeComboBox2->setCurrentIndex(1);
    EXPECT_EQ(input->decrementRange, (dj::ConsoleRange {0x7F, 0x40}));
    EXPECT_EQ(input->incrementRange, (dj::ConsoleRange {0x01, 0x3F}));
    ui().typeComboBox2->setCurrentIndex(0);

    // One full turn either way gives 24 steps; 7Dh counts three; other controls never count.
    struct Case
    {
        int value, count, steps;
    };
    for (const Case& c : {Case {0x7F, 24, 24}, Case {0x01, 24, 24}, Case {0x7D, 1, 3}}) {
        SCOPED_TRACE(c.value);
        // Takes the place of the modal box, which would otherwise block on exec(). The messages
        // sent here are the turn a user makes while the box is open.
        midi_mapping_widget2::calibrationRunner() = [&](QMessageBox*) {
            for (int i = 0; i < c.count; ++i)
                learn(0x10B0 | c.value << 16, 1000 + i);
            // Comes from controller 11h; if it were counted, the first case would show 25 instead
            // of 24.
            learn(0x7F11B0, 2000);
        };
        ui().calibrateButton->click();
        EXPECT_EQ(ui().speedSlider->value(), c.steps);
        EXPECT_EQ(data.actions[0].control.input[0].stepsPerTurn, c.steps);
    }
    // The runner is shared by all editors and outlives this test, while the lambda above refers to
    // loop variables that are gone. The modal version has to be put back.
    midi_mapping_widget2::calibrationRunner() = [](QMessageBox* box) { box->exec(); };
}

// Picks an action with options and follows the channel number as option and deck change, then
// changes the control type under it.
TEST_F(MappingEditor, ActionsFollowTheControlTypeAndPadChannels)
{
    data.actions = {command("knob", 0x0007B0)};
    data.actions[0].control.input[0].type = dj::CONSOLE_MESSAGE_INTERVAL;
    editor->startMapping(&data);
    ui().commandList->selectRow(0);
    // An ASSERT inside a lambda leaves only the lambda, and it requires one that returns nothing.
    auto choose = [&](const QString& text) {
        const auto items = ui().actionsListWidget->findItems(text, Qt::MatchExactly);
        ASSERT_EQ(items.size(), 1) << text.toStdString();
        ui().actionsListWidget->setCurrentItem(items.first());
    };
    ui().categoryComboBox->setCurrentIndex(ui().categoryComboBox->findData(dj::get_action_group(dj::UIActionEnum::play_pause)));
    choose(QStringLiteral("Pad"));
    // Deck 1 and the first option are preselected: 1 * 1000 + 1.
    EXPECT_EQ(data.actions[0].channel, 1001);
    // Index 2 is the third option with value 3, which gives 1003; deck 2 below then gives 2003.
    // Each choice must keep the other half of the number.
    ui().actionOption1ComboBox->setCurrentIndex(2);
    EXPECT_EQ(data.actions[0].channel, 1003);
    ui().assignmentComboBox->setCurrentIndex(ui().assignmentComboBox->findData(2));
    EXPECT_EQ(data.actions[0].channel, 2003);

    // The type changes under the chosen action: the command falls back to "nothing" and
    // the refusal is queued.
    ui().typeComboBox->setCurrentIndex(ui().typeComboBox->findData(0));
    // "Pad" asks for a knob. Although play_pause also has a button entry, the command is set to
    // action 0 and not moved over to that entry.
    EXPECT_EQ(int(data.actions[0].action), 0);
    EXPECT_EQ(closeQueuedBoxes(), QStringList {QStringLiteral("Mapping error")});
}

// Learning from the skin: the next control the user clicks supplies action and deck, provided the
// action fits the type of the learned control.
TEST_F(MappingEditor, SelectOnUiTakesTheClickedControlsActionOrRefusesIt)
{
    data.actions = {command("b", 0x7F2490)};
    editor->startMapping(&data);
    ui().commandList->selectRow(0);
    ui().actionSelectButton->setChecked(true);
    // The modes are bits that add up, so controls on the device can still be touched while the
    // skin is being learned.
    EXPECT_EQ(dj::global_settings.learnMode.load(), int(dj::LEARN_MODE_MIDI | dj::LEARN_MODE_CONTROL));
    // Created after the button was switched on, so it sees only the updates caused by the click.
    QSignalSpy updates(editor.get(), &dj::view::MappingEditor::mappingUpdate);
    // Action, channel and value, as a skin control reports them. No events are processed before
    // the checks, so the editor must handle the signal directly.
    emit dj::global_settings.control_learned(dj::UIActionEnum::play_pause, 1, dj::control_value());
    EXPECT_EQ(data.actions[0].action, dj::UIActionEnum::play_pause);
    EXPECT_EQ(data.actions[0].channel, 1);
    EXPECT_FALSE(ui().actionSelectButton->isChecked());
    EXPECT_EQ(dj::global_settings.learnMode.load(), int(dj::LEARN_MODE_MIDI));
    EXPECT_FALSE(updates.isEmpty());

    // The crossfader has no button form: the command stays as it was and the box says why.
    ui().actionSelectButton->setChecked(true);
    emit dj::global_settings.control_learned(dj::UIActionEnum::crossfader, 0, dj::control_value::set(0.5));
    // In the catalogue the crossfader exists only as a knob, and this command is a note. A refused
    // choice must leave the earlier action in place rather than reset it to "nothing".
    EXPECT_EQ(data.actions[0].action, dj::UIActionEnum::play_pause);
    EXPECT_EQ(closeQueuedBoxes(), QStringList {QStringLiteral("Mapping error")});
}

// The record belongs to the caller, who may free it as soon as mapping ends. The editor must drop
// its pointer on closing and still be able to start again with a different record.
TEST_F(MappingEditor, ClosingLetsGoOfTheRecordAndAStartShowsItAgain)
{
    data.actions = {command("a", 0x7F2490)};
    editor->startMapping(&data);
    ui().commandList->selectRow(0);
    ui().controlLearnButton->setChecked(true);
    QSignalSpy finished(editor.get(), &dj::view::MappingEditor::mappingFinished);
    // Ends the session from outside, with a row selected and Learn still on, so that nothing is
    // tidy when the editor closes.
    emit dj::global_settings.mapping_mode_stop();
    EXPECT_FALSE(editor->isVisible());
    EXPECT_EQ(dj::global_settings.learnMode.load(), 0);
    ASSERT_EQ(finished.size(), 1);
    EXPECT_TRUE(finished[0][0].toBool());
    EXPECT_EQ(editor->model()->rowCount(), 0);
    {
        // The owner frees the record: a repaint of the hidden table must not read it.
        MappingData gone = std::move(data);
        data = MappingData();
    }
    // The model is empty now, so this asks for an invalid index, and the touch that follows
    // reaches a closed editor. Neither may lead back to the freed record.
    editor->model()->data(editor->model()->index(0, 0));
    learn(0x7F2490, 1);

    MappingData next;
    next.console = pad();
    next.actions = {command("z", 0x7F3090)};
    editor->startMapping(&next);
    EXPECT_TRUE(editor->isVisible());
    EXPECT_EQ(editor->model()->rowCount(), 1);
    // next is a local that dies before the fixture's editor does, so the editor has to let go of
    // it first.
    editor->close();
}

namespace {

// Pixels of the type column's first row that differ from the row's left edge: the icon.
int iconPixels(midi_mapping_widget2& editor)
{
    QTableView* table = editor.form()->commandList;
    // visualRect() is in the viewport's coordinates, which is why the viewport is grabbed and not
    // the table.
    const QRect cell = table->visualRect(editor.model()->index(0, 0));
    const QImage image = table->viewport()->grab(cell).toImage();
    // One pixel near the left edge at half height is taken as the background; any other colour
    // counts as part of the icon.
    const QRgb background = image.pixel(1, image.height() / 2);
    int count = 0;
    for (int y = 0; y < image.height() - 1; ++y) {
        for (int x = 0; x < image.width(); ++x)
            count += image.pixel(x, y) != background ? 1 : 0;
    }
    return count;
}

} // namespace

// The editor's states as a person sees them, in both themes, for the gallery.
TEST_F(MappingEditor, RendersItsStatesInBothThemes)
{
    QMap<QString, double> dark;
    // Dark must come first: its brightness for each state is stored and then compared with the
    // light pass.
    for (bool light : {false, true}) {
        SCOPED_TRACE(light);
        const QString theme = light ? QStringLiteral("light") : QStringLiteral("dark");
        // Set before the editor is built, so that the whole widget is made under the theme in
        // question.
        dj::global_settings.lightTheme = light;
        midi_mapping_widget2 shown;
        ModalDialogManager::instance()->setHostWindow(&shown);
        MappingData record;
        record.console = pad();
        // One command for each state to draw: a note, an encoder, and a control with no message,
        // which brings up the cover over the actions.
        record.actions = {command("button", 0x7F2490), command("encoder", 0x0110B0), command("none", 0)};
        record.actions[0].action = dj::UIActionEnum::play_pause;
        record.actions[0].channel = 1;
        record.actions[1].control.input[0].type = dj::CONSOLE_MESSAGE_INTERVAL;
        record.actions[1].control.input[0].incremental = true;
        record.actions[1].control.input[0].stepsPerTurn = 24;
        shown.startMapping(&record);
        shown.resize(900, 700);
        // Saves one state and checks that light is brighter than dark for the same state name, so
        // each name must be used in both passes.
        auto render = [&](const QString& state) {
            QCoreApplication::processEvents();
            const double level = quvara::controllers::test::saveAtBothRatios(
                shown, QStringLiteral("midi_mapper_%1_%2").arg(state, theme));
            std::printf("midi_mapper_%s_%s mean level %.1f\n", qPrintable(state), qPrintable(theme), level);
            if (light)
                EXPECT_GT(level, dark.value(state)) << state.toStdString() << ": light is brighter";
            else
                dark.insert(state, level);
        };
        render(QStringLiteral("cover"));
        shown.form()->commandList->selectRow(0);
        EXPECT_GT(iconPixels(shown), 20) << "the type icon is drawn";
        render(QStringLiteral("button"));
        shown.form()->commandList->selectRow(1);
        EXPECT_TRUE(shown.form()->calibrateButton->isVisible());
        render(QStringLiteral("encoder"));
        shown.form()->commandList->selectRow(2);
        EXPECT_TRUE(shown.actionCover()->isVisible());
        render(QStringLiteral("no_message"));
        // Closing makes the editor drop the record, which is declared later and therefore
        // destroyed before it.
        shown.close();
    }
    // The theme is global; the tests that follow expect the dark one.
    dj::global_settings.lightTheme = false;
}

TEST_F(MappingEditor, TheMappingErrorBoxRendersInBothThemes)
{
    quvara::controllers::test::compareThemes(QStringLiteral("mapping_error"), [&](bool, const QString& entry) {
        midi_mapping_widget2 shown;
        ModalDialogManager::instance()->setHostWindow(&shown);
        // Calls the slot by its name, so the argument types must match its signature exactly. If
        // the name is not found, nothing is shown and the check for the box below fails.
        QMetaObject::invokeMethod(&shown, "controlTypeError", Q_ARG(QString, QStringLiteral("Pad")),
            Q_ARG(QString, QStringLiteral("Fader/Knob")));
        QCoreApplication::processEvents();
        QMessageBox* box = nullptr;
        for (QWidget* w : QApplication::allWidgets()) {
            if (w->objectName() == QLatin1String("mappingErrorBox"))
                box = qobject_cast<QMessageBox*>(w);
        }
        EXPECT_NE(box, nullptr);
        // The lambda returns a number, so ASSERT cannot be used in it; a missing box is reported
        // above and ends this pass with level 0.
        if (!box)
            return 0.0;
        EXPECT_EQ(box->windowTitle(), QStringLiteral("Mapping error"));
        box->adjustSize();
        const double level = quvara::controllers::test::saveAtBothRatios(*box, entry);
        // The box must be gone before shown is destroyed and before the next theme runs, whose
        // search by object name would otherwise find the old one.
        closeQueuedBoxes();
        return level;
    });
}
