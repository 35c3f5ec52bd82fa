/*
 * Checks the dialog that edits a single sample record: what its fields show, what typing lets
 * through and what getSampleInfo returns after Ok or Cancel. The dialogs are never shown; the
 * tests emit the buttons' pressed signal themselves, which is the signal the dialog acts on.
 */
#include "tools/samplepack/SampleInfoDialog.h"

#include "settings/settings_panel.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

namespace {

// The cell holds slot 2, the play type and the colour; type may lie outside the known range on
// purpose.
SamplesInfo record(const QString& colour, int type)
{
    SamplesInfo info;
    info.file = "/packs/Drums/kick.wav";
    info.title = "Kick";
    info.bpm = "120";
    info.length = "00:02";
    info.cell = {2, dj::SampleType(type), colour};
    return info;
}

TEST(SampleInfoDialogTest, TheBpmFieldKeepsOnlyATempoAndOkStoresOneFrom40To300)
{
    SampleInfoDialog dialog(record("red", 1), nullptr);
    EXPECT_EQ(dialog.windowTitle(), "Sample info");
    EXPECT_EQ(dialog.titleEdit()->text(), "Kick");
    EXPECT_EQ(dialog.durationLabel()->text(), "00:02");
    struct Case
    {
        QString typed;
        QString shown;
    };
    // The text is typed key by key, and a key that would break the range is dropped: of "301" the
    // "3" and "0" stay, but the final "1" would exceed 300, leaving "30".
    const Case cases[] = {{"x", ""}, {"0", ""}, {"301", "30"}, {"12a", "12"}, {"128", "128"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        dialog.bpmEdit()->clear();
        QTest::keyClicks(dialog.bpmEdit(), c.typed);
        EXPECT_EQ(dialog.bpmEdit()->text(), c.shown);
    }
    // 35 can be typed but is no tempo to store; neither is an empty field.
    for (const QString& typed : {QString("35"), QString()}) {
        SampleInfoDialog again(record("red", 1), nullptr);
        again.bpmEdit()->setText(typed);
        again.titleEdit()->setText("Kick 2");
        QSignalSpy accepted(&again, &QDialog::accepted);
        emit again.applyButton()->pressed();
        // Ok still closes the dialog with a tempo it does not store: the old "120" stays, while
        // the new title is kept and the record is marked as changed.
        ASSERT_EQ(accepted.count(), 1);
        EXPECT_EQ(again.getSampleInfo().bpm, "120");
        EXPECT_EQ(again.getSampleInfo().title, "Kick 2");
        EXPECT_TRUE(again.getSampleInfo().changed);
    }
    dialog.bpmEdit()->setText("96");
    emit dialog.applyButton()->pressed();
    EXPECT_EQ(dialog.getSampleInfo().bpm, "96");
    EXPECT_EQ(dialog.getSampleInfo().file, "/packs/Drums/kick.wav"); // handed back unchanged
    EXPECT_EQ(dialog.getSampleInfo().length, "00:02");
    EXPECT_EQ(dialog.getSampleInfo().cell.cell, 2);
}

TEST(SampleInfoDialogTest, ColoursAndPlayTypesShowTheSlotsAndComeBackOnOk)
{
    // colourRows counts the list with any extra swatch, colourIndex and typeIndex are the rows
    // selected on opening, and typeBack is the type returned after Ok. For "Red" with type 7 no
    // type row is selected (-1), and type 0 comes back.
    struct Case
    {
        QString colour;
        int type;
        int colourRows;
        int colourIndex;
        int typeIndex;
        int typeBack;
    };
    const Case cases[] = {
        {"orange", 4, 9, 7, 4, 4}, {"#ff8800", 2, 10, 0, 2, 2}, // a colour outside the names gets its own swatch on top
        {"Red", 7, 10, 0, -1, 0}, // names compare exactly; a type outside 0-5 shows none
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.colour.toStdString());
        SampleInfoDialog dialog(record(c.colour, c.type), nullptr);
        EXPECT_EQ(dialog.colorList()->count(), c.colourRows);
        EXPECT_EQ(dialog.colorList()->currentIndex(), c.colourIndex);
        EXPECT_EQ(dialog.colorList()->currentData().toString(), c.colour);
        EXPECT_EQ(dialog.typeList()->count(), 6);
        EXPECT_EQ(dialog.typeList()->currentIndex(), c.typeIndex);
        emit dialog.applyButton()->pressed();
        EXPECT_EQ(dialog.getSampleInfo().cell.color, c.colour);
        EXPECT_EQ(int(dialog.getSampleInfo().cell.type), c.typeBack);
    }
    SampleInfoDialog dialog(record("red", 1), nullptr);
    EXPECT_TRUE(dialog.typeList()->itemText(3).startsWith("[Gate] Play while pressed"));
    // Selects the first colour row and then cancels: the record must keep "red" and stay unmarked.
    dialog.colorList()->setCurrentIndex(0);
    QSignalSpy rejected(&dialog, &QDialog::rejected);
    emit dialog.cancelButton()->pressed();
    EXPECT_EQ(rejected.count(), 1);
    EXPECT_FALSE(dialog.getSampleInfo().changed);
    EXPECT_EQ(dialog.getSampleInfo().cell.color, "red");
}

} // namespace
