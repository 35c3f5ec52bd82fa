/*
 * Drives the action editing dialog through its child widgets, found by object name, and checks the
 * caller's variables after each change. A dialog built directly holds pointers to the action,
 * channel, value and conditions, so an edit lands in them at once and they must outlive it.
 * Through editAction the same edits reach the caller only when the runner returns Accepted.
 */
#include "core/global_settings.h"
#include "settings/controllers/value_edit.h"

#include <gtest/gtest.h>

#include "PadMappingSupport.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>

TEST(ValueEdit, EditsTheCallersFieldsWithAPreviewInTheActionText)
{
    dj::UIActionEnum action = dj::UIActionEnum::play;
    int channel = 1;
    dj::control_value value(dj::CONTROL_SET, 4096);
    int conditions[4] = {-1, -1, -1, -1};
    dj::value_edit dialog(&action, &channel, &value, conditions);
    EXPECT_EQ(dialog.previewText(), QStringLiteral("chann=1  action=play value=\"4096\""));
    EXPECT_EQ(dialog.findChild<QLabel*>("_outputStringLabel")->text(), dialog.previewText());

    // The stored condition is one less than the box's index: entry 1 stores 0, and -1 stands for
    // no condition. The second box writes conditions[1], as the array counts from 0 and the
    // preview's names from 1.
    dialog.findChild<QComboBox*>("comboBoxCondition2")->setCurrentIndex(1);
    EXPECT_EQ(conditions[1], 0);
    EXPECT_TRUE(dialog.previewText().endsWith(QStringLiteral(" condition2=\"0\"")));
    // The entry is looked up by its channel number because the list's order differs from it: the
    // third entry is deck 1.
    dialog.findChild<QComboBox*>("_deckComboBox")->setCurrentIndex(
        dialog.findChild<QComboBox*>("_deckComboBox")->findData(3));
    EXPECT_EQ(channel, 3);

    // A range text: both ends read; a text of three parts is kept but moves neither.
    auto* type = dialog.findChild<QComboBox*>("_typeComboBox");
    type->setCurrentIndex(type->findData(int(dj::CONTROL_RANGE)));
    EXPECT_EQ(value.number, 4096) << "switching the kind keeps the number";
    auto* text = dialog.findChild<QLineEdit*>("_valueStringLineEdit");
    text->setText(QStringLiteral("10-20"));
    EXPECT_EQ(value.rangeLow, 10);
    EXPECT_EQ(value.rangeHigh, 20);
    EXPECT_TRUE(dialog.previewText().contains(QStringLiteral("value=\"range:10-20\"")));
    // The leading minus also counts as a separator, giving an empty part, 5 and 10, so the low end
    // stays 10 from the text before.
    text->setText(QStringLiteral("-5-10"));
    EXPECT_EQ(value.rangeLow, 10);
    EXPECT_EQ(value.text, QStringLiteral("-5-10"));
}

TEST(ValueEdit, RendersInBothThemes)
{
    dj::UIActionEnum action = dj::UIActionEnum::play;
    int channel = 1;
    dj::control_value value(dj::CONTROL_SET, 4096);
    int conditions[4] = {-1, -1, -1, -1};
    quvara::controllers::test::renderBothThemes(QStringLiteral("value_edit"), [&] {
        auto dialog = std::make_unique<dj::value_edit>(&action, &channel, &value, conditions);
        dialog->setWindowTitle(QStringLiteral("Edit action"));
        dialog->resize(456, 410);
        return dialog;
    });
}

TEST(ValueEdit, AnUnlistedKindOpensOnResetAndCancelKeepsTheCallersCopy)
{
    dj::UIActionEnum action = dj::UIActionEnum::play;
    int channel = 7; // a pad channel: shown as the first deck, kept
    dj::control_value value(dj::CONTROL_TEMPORARY, 5000.7);
    int conditions[4] = {-1, -1, -1, -1};
    {
        dj::value_edit dialog(&action, &channel, &value, conditions);
        EXPECT_EQ(value.kind, dj::CONTROL_RESET) << "already when shown";
        // The spin box holds whole numbers, so 5000.7 shows as 5000, while the caller's number
        // keeps its fraction as long as nobody edits it.
        EXPECT_EQ(dialog.findChild<QSpinBox*>("_valueIntSpinBox")->value(), 5000);
        EXPECT_EQ(value.number, 5000.7);
        EXPECT_EQ(channel, 7);
    }
    // The delegates' runner works on copies: a rejected dialog leaves the caller's fields.
    const auto saved = dj::value_edit::runner();
    // The runner stands in for showing the dialog, so no user input is needed.
    dj::value_edit::runner() = [](dj::value_edit& dialog) {
        dialog.findChild<QComboBox*>("_deckComboBox")->setCurrentIndex(2);
        return int(QDialog::Rejected);
    };
    int pads = 1001;
    EXPECT_FALSE(dj::value_edit::editAction(nullptr, QStringLiteral("Invalid action string"), action, pads, value, conditions));
    EXPECT_EQ(pads, 1001);
    dj::value_edit::runner() = [](dj::value_edit& dialog) {
        dialog.findChild<QComboBox*>("_deckComboBox")->setCurrentIndex(2);
        return int(QDialog::Accepted);
    };
    EXPECT_TRUE(dj::value_edit::editAction(nullptr, QStringLiteral("Edit action"), action, pads, value, conditions));
    EXPECT_EQ(pads, 1) << "the third deck entry, deck 1";
    // The runner is shared by later callers, so it must be put back. The EXPECT checks above don't
    // leave the test on failure, so this line is still reached.
    dj::value_edit::runner() = saved;
}
