// The sample pack editor's slot grid: filling, editing a slot, swapping two by a drag, and
// what Ok writes and sends.
#include "core/MetaTypes.h"
#include "core/global_settings.h"
#include "settings/settings_panel.h"
#include "dbase/LoadedLibraryFixture.h"
#include "tools/samplepack/SampleInfoDialog.h"
#include "tools/samplepack/SamplePackInfoDialog.h"
#include "view/widgets/ModalDialogManager.h"

#include <QApplication>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QTest>
#include <QTimer>

using namespace dj::dbase;

namespace {

// These tests drive the sample pack dialog's grid of slot buttons and check both what the grid
// shows and what Ok sends. SetUp builds a pack of two sampler rows and a matching list of two deck
// samplers, puts one of the samples in the library, and opens the dialog on them. Actions emitted
// by the dialog and by the database go through one recorder into a shared list of strings, so a
// test can compare content and order together. Edits and drags change only the dialog's own slots
// until apply_info() runs, which is when the tests read the list.
class SamplePackSlotGridTest : public quvara::test::LoadedLibraryFixture
{
protected:
    void SetUp() override
    {
        LoadedLibraryFixture::SetUp();
        dj::registerCoreMetaTypes();
        pack.pack.title = "Drums";
        pack.pack.path = musicFolder() + "/Drums/default.djs";
        auto sample = [](const QString& title, const QString& colour, float bpm) {
            dj::SampleInfo made;
            made.title = title;
            made.file = "/packs/Drums/" + title + ".wav";
            made.color = colour;
            made.bpm = bpm;
            return made;
        };
        // The rows differ in length on purpose: row 0 has no third sample, so slot(0, 2) is listed
        // but empty, while slot(1, 2) holds "ride". A drag between slots of different columns
        // therefore shows whether the column is carried correctly.
        pack.cells = {{sample("kick", "red", 120.0f), sample("snare", "blue", 0.0f)},
            {sample("hat", "lime", 90.0f), sample("clap", "cyan", 0.0f), sample("ride", "orange", 100.0f)}};
        dj::AUDIOSamplerSlotInfo first;
        first.slot = 1;
        // Entry n colours cell n of the sampler. The third entry is not a colour and belongs to
        // the empty slot(0, 2), which is expected to fall back to the grey rgb(77,77,77).
        first.colors = {"red", "blue", "not a colour", "green"};
        first.types = {dj::SAMPLE_TRIGGER, dj::SAMPLE_GATE, dj::SAMPLE_TOGGLE, dj::SAMPLE_TRIGGER_LOOP};
        dj::AUDIOSamplerSlotInfo second = first;
        second.slot = 2;
        second.colors = {"lime", "cyan", "orange", "white"};
        samplers.entries = {first, second};

        // Only the kick gets a library record, so it alone has a length. Where "00:01" turns up
        // tells which slot the kick is in.
        kickTrack = TrackPtr::create(false);
        kickTrack->setTag(ColAbsolutePath, "/packs/Drums/kick.wav");
        kickTrack->setTag(ColLength, "00:01");
        db()->m_allTracksInsert("/packs/Drums/kick.wav", kickTrack);
        // The recorded channels combine this 2 with the sampler's number: 2001 is sampler 1 and
        // 2002 is sampler 2. Rows in slot(s, n) count from 0, so row 0 is sampler 1.
        dialog = std::make_unique<SamplePackInfoDialog>(pack, samplers, 2, nullptr);
        auto record = [this](dj::UIActionEnum action, int channel, const dj::control_value& value) {
            // Left out of the record, so the exact lists compared below need not contain it.
            if (action == dj::UIActionEnum::sampler_default_type)
                return;
            QString detail = value.text;
            if (value.extra.canConvert<dj::SampleCellInfo>() && action == dj::UIActionEnum::sample_cell_config) {
                const auto cell = value.extra.value<dj::SampleCellInfo>();
                detail = QString("%1/%2/%3").arg(cell.cell).arg(int(cell.type)).arg(cell.color);
            } else if (action == dj::UIActionEnum::sample_load) {
                detail = value.extra.toString();
            }
            // An entry reads action, channel, number, detail and an optional "pressed".
            // "sample_cell_config 2002 3 0/1/red pressed" is sampler 2, third cell, with a
            // SampleCellInfo of cell 0, type 1 and colour red.
            sent << QString("%1 %2 %3 %4%5")
                        .arg(dj::get_action_name(action))
                        .arg(channel)
                        .arg(value.number)
                        .arg(detail)
                        .arg(value.pressed ? " pressed" : "");
        };
        QObject::connect(dialog.get(), &SamplePackInfoDialog::send_ui_action, record);
        // The dialog is the context object, so this connection ends with the dialog although the
        // database lives longer.
        QObject::connect(db(), &FPlaylistDatabase::send_ui_action, dialog.get(), record);
        dialog->show();
    }
    void TearDown() override
    {
        dialog.reset();
        // The executor is shared by all dialogs, and the drag test stores a lambda in it that
        // refers to that test's locals, so it must not outlive the test.
        SamplePackInfoDialog::dragExecutor() = nullptr;
        ModalDialogManager::release();
        LoadedLibraryFixture::TearDown();
    }
    QPushButton* slot(int s, int n) const { return dialog->slotButton(s, n); }
    // Answers the sample editor that a release opens; false when none opened.
    bool editWith(QPushButton* button, const std::function<void(SampleInfoDialog&)>& edit)
    {
        bool opened = false;
        // The release blocks inside the modal editor, so the edit has to be queued beforehand and
        // runs in the editor's own event loop. If no editor opens, processEvents() below fires the
        // timer while the captured references are still alive, and the result stays false.
        QTimer::singleShot(0, [&] {
            if (auto* editor = qobject_cast<SampleInfoDialog*>(QApplication::activeModalWidget())) {
                opened = true;
                edit(*editor);
            }
        });
        QTest::mouseRelease(button, Qt::RightButton); // any button opens it
        QCoreApplication::processEvents();
        return opened;
    }

    dj::AUDIOPackInfo pack;
    dj::AUDIODeckSamplersInfo samplers;
    TrackPtr kickTrack;
    std::unique_ptr<SamplePackInfoDialog> dialog;
    QStringList sent;
};

TEST_F(SamplePackSlotGridTest, TheGridShowsTheListedSlotsWithTheirSamples)
{
    EXPECT_EQ(slot(0, 0)->text(), "kick");
    EXPECT_EQ(slot(1, 2)->text(), "ride");
    EXPECT_EQ(slot(0, 2)->text(), ""); // listed, but the pack holds no sample there
    EXPECT_TRUE(slot(0, 2)->acceptDrops());
    EXPECT_FALSE(slot(2, 0)->acceptDrops()); // a sampler the deck does not list
    EXPECT_EQ(slot(2, 0)->styleSheet(), "");
    EXPECT_TRUE(slot(0, 2)->styleSheet().contains("rgb(77,77,77)"));

    const SamplesInfo kick = dialog->slotInfo(0, 0);
    EXPECT_EQ(kick.file, "/packs/Drums/kick.wav");
    EXPECT_EQ(kick.bpm, "120");
    EXPECT_EQ(kick.length, "00:01"); // from the library's record
    EXPECT_EQ(kick.cell, (dj::SampleCellInfo {0, dj::SAMPLE_TRIGGER, "red"}));
    EXPECT_EQ(dialog->slotInfo(1, 2).length, "");
    EXPECT_EQ(SamplePackInfoDialog::verifyColor(QColor("teal")), QColor("teal"));
}

TEST_F(SamplePackSlotGridTest, AReleasedFilledSlotOpensTheSampleEditorAndOkSendsTheSlot)
{
    EXPECT_FALSE(editWith(slot(0, 2), [](SampleInfoDialog&) {})); // an empty slot
    ASSERT_TRUE(editWith(slot(0, 0), [](SampleInfoDialog& editor) {
        editor.titleEdit()->setText("Big kick");
        editor.bpmEdit()->setText("35"); // no tempo to store
        // Entry 8 is yellow: the button turns rgb(255,255,0) and the sent cell reads "yellow".
        editor.colorList()->setCurrentIndex(8);
        emit editor.applyButton()->pressed();
    }));
    EXPECT_EQ(slot(0, 0)->text(), "Big kick");
    EXPECT_TRUE(slot(0, 0)->styleSheet().contains("rgb(255,255,0)"));
    // Cancelled: the slot keeps its record.
    ASSERT_TRUE(editWith(slot(1, 0), [](SampleInfoDialog& editor) {
        editor.titleEdit()->setText("ignored");
        emit editor.cancelButton()->pressed();
    }));
    EXPECT_EQ(slot(1, 0)->text(), "hat");

    dialog->apply_info();
    EXPECT_EQ(kickTrack->getTag(ColTitle), "Big kick");
    EXPECT_EQ(kickTrack->getTag(ColBpm), "120"); // the slot's own tempo, not the 35 typed
    EXPECT_TRUE(kickTrack->m_modified);
    // The same file as the pack's: no sample_load.
    EXPECT_EQ(
        sent, QStringList({"database 2001 0 /packs/Drums/kick.wav", "sample_cell_config 2001 1 0/1/yellow pressed"}));
}

TEST_F(SamplePackSlotGridTest, DraggingASlotOntoAnotherSwapsThemAndOkSendsBoth)
{
    int drags = 0;
    // Takes the place of the real drag and owns the payload it is given, hence the delete at the
    // end. The drop is handed over synchronously, so the swap is complete when the mouse move
    // returns.
    SamplePackInfoDialog::dragExecutor() = [&](QWidget* source, QMimeData* payload, const QPixmap& pixmap) {
        ++drags;
        EXPECT_EQ(source, dialog.get());
        EXPECT_EQ(pixmap.size(), QSize(150, 35));
        // Qt delivers no drop without a real drag: the application-wide filter gets the events
        // as the window would hand them to the slot. Another format is not the grid's.
        QMimeData other;
        other.setText("x");
        const QPoint at = slot(1, 2)->rect().center();
        QDragEnterEvent foreign(at, Qt::MoveAction, &other, Qt::LeftButton, Qt::NoModifier);
        EXPECT_FALSE(dialog->eventFilter(slot(1, 2), &foreign));
        EXPECT_FALSE(foreign.isAccepted());
        QDropEvent drop(QPointF(at), Qt::MoveAction, payload, Qt::LeftButton, Qt::NoModifier);
        EXPECT_TRUE(dialog->eventFilter(slot(1, 2), &drop));
        delete payload;
    };
    const QPoint press = slot(0, 0)->rect().center();
    QTest::mousePress(slot(0, 0), Qt::LeftButton, {}, press);
    // Less than the drag distance starts nothing.
    QMouseEvent near(QEvent::MouseMove, QPointF(press + QPoint(1, 0)),
        slot(0, 0)->mapToGlobal(QPointF(press + QPoint(1, 0))), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(slot(0, 0), &near);
    EXPECT_EQ(drags, 0);
    // Two pixels past the platform's threshold, whatever its setting is.
    const QPoint far = press + QPoint(QApplication::startDragDistance() + 2, 0);
    QMouseEvent move(QEvent::MouseMove, QPointF(far), slot(0, 0)->mapToGlobal(QPointF(far)), Qt::NoButton,
        Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(slot(0, 0), &move);
    ASSERT_EQ(drags, 1);

    EXPECT_EQ(slot(0, 0)->text(), "ride");
    EXPECT_EQ(slot(1, 2)->text(), "kick");
    // The cell record travels with the sample: the kick keeps cell 0, trigger and red although it
    // now sits in the third column of the second row.
    EXPECT_EQ(dialog->slotInfo(1, 2).cell, (dj::SampleCellInfo {0, dj::SAMPLE_TRIGGER, "red"}));
    EXPECT_EQ(dialog->slotInfo(0, 0).length, "");
    EXPECT_EQ(dialog->slotInfo(1, 2).length, "00:01");

    dialog->apply_info();
    // Channel and number name the place, the detail names what was moved there. The ride lands in
    // sampler 1, cell 1, with its own "2/5/orange": cell index 2, the third listed type, and
    // orange. Both places now hold another file than the pack had there, so each gets a
    // sample_load as well.
    EXPECT_EQ(sent,
        QStringList({"database 2001 0 /packs/Drums/ride.wav", "sample_cell_config 2001 1 2/5/orange pressed",
            "sample_load 2001 1 /packs/Drums/ride.wav pressed", "database 2002 0 /packs/Drums/kick.wav",
            "sample_cell_config 2002 3 0/1/red pressed", "sample_load 2002 3 /packs/Drums/kick.wav pressed"}));
}

} // namespace
