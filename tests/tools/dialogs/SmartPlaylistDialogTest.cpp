/*
 * Drives the smart-playlist editor as a user would, through child widgets found by object name,
 * and judges it by its result, its popups and the rules it stores. A rule is compared whole as
 * four values: field, operator, unit and text. Refusals appear in two ways: as queued message
 * boxes, which takeQueuedPopups() collects, and as modal questions, which Prompt answers in the
 * user's place. The popup queue and the general settings outlive a test, so TearDown clears the
 * one and restores the other.
 */
#include "tools/dialogs/SmartPlaylistDialog.h"
#include "tools/dialogs/SmartPlaylistRuleWidget.h"

#include "core/global_settings.h"
#include "dbase/LoadedLibraryFixture.h"
#include "view/skin/SkinPrompt.h"
#include "view/widgets/ModalDialogManager.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

using namespace dj::dbase;
using dj::SmartPlaylistDialog;
using dj::SmartPlaylistRuleWidget;

namespace {

// Takes the place of the modal message box while it lives: it notes the text and returns no
// button, so the test does not block on a box nobody can click. It must be built before the action
// that asks and outlive it.
class Prompt : public dj::view::SkinPrompt
{
public:
    Prompt() { install(this); }
    ~Prompt() override { install(nullptr); }
    QAbstractButton* execMessageBox(QMessageBox& box) override
    {
        texts << box.text();
        return nullptr;
    }
    QStringList texts;
};

// The texts of the popups waiting in the queue; they are closed.
QStringList takeQueuedPopups()
{
    QStringList texts;
    // topLevelWidgets() returns a list of its own, so closing boxes does not disturb the loop.
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* box = qobject_cast<QMessageBox*>(widget)) {
            texts << box->text();
            box->close();
            box->deleteLater();
        }
    // No event loop runs here, so the deletions are carried out by hand. Otherwise a closed box
    // would still be a top-level widget and be collected again by the next call.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return texts;
}

class SmartPlaylistDialogTest : public quvara::test::LoadedLibraryFixture
{
protected:
    void TearDown() override
    {
        // Popups that a failed test left behind are closed first, before the manager is released.
        takeQueuedPopups();
        ModalDialogManager::release();
        dj::global_settings.general.set(m_general);
        LoadedLibraryFixture::TearDown();
    }
    InternalPlaylistPtr addSmart(const QString& name)
    {
        auto record = InternalPlaylistPtr::create(PLAYLIST_TYPE_SMART, "#", name, QString());
        db()->addPlaylist("#", record, true);
        return record;
    }
    // The genre also names the file, so two calls with the same genre would share one path.
    void addGenre(const QString& name)
    {
        const QString path = makeFile(musicFolder() + "/" + name + ".mp3");
        auto track = TrackPtr::create(QFileInfo(path), false, false);
        track->setTag(ColBpm, "120");
        track->setTag(ColKey, "3");
        track->setTag(ColGenre, name);
        track->setTag(ColEnergy, "3");
        track->setTag(ColLength, "200");
        track->setBeats(QList<std::pair<double, double>> {{0.5, 120}, {1.0, 120}}, dj::cfg_gen::BpmType(2));
        track->m_waveform = {1, 2};
        db()->m_allTracksInsert(path, track);
    }
    static QLineEdit* valueOf(SmartPlaylistRuleWidget* row) { return row->findChild<QLineEdit*>("textRuleValue"); }
    static QComboBox* combo(QWidget* w, const char* name) { return w->findChild<QComboBox*>(name); }

    // Copied while the fixture is built, before the test body can change the settings; TearDown
    // writes it back.
    dj::cfg_gen m_general = dj::global_settings.general.get();
};

} // namespace

// Three clicks on Ok: without a name, without a rule, and with both. The first two each queue one
// popup and leave the dialog open.
TEST_F(SmartPlaylistDialogTest, NewListIsRefusedUntilItHasANameAndARule)
{
    SmartPlaylistDialog dialog("#", false, nullptr);
    auto* name = dialog.findChild<QLineEdit*>("textName");
    auto* ok = dialog.findChild<QPushButton*>("okButton");
    EXPECT_TRUE(name->text().isEmpty());
    EXPECT_EQ(combo(&dialog, "comboSmartMatchRule")->currentText(), "all of the");
    EXPECT_TRUE(dialog.findChild<QCheckBox*>("checkRefresh")->isChecked());

    ok->click();
    EXPECT_EQ(takeQueuedPopups(), QStringList({"Enter a valid file name first!"}));
    QTest::keyClicks(name, "Deep/..");
    EXPECT_EQ(name->text(), "Deep");
    // Adding and removing a rule covers a list that was emptied again, not just one that never had
    // a rule.
    dialog.addNewRule();
    dialog.removeRule(dialog.rows().first());
    ok->click();
    EXPECT_EQ(takeQueuedPopups(), QStringList({"Please enter a condition!"}));
    EXPECT_EQ(dialog.result(), 0);

    dialog.addNewRule();
    SmartPlaylistRuleWidget* row = dialog.rows().first();
    EXPECT_EQ(combo(row, "comboRuleName")->currentText(), "Artist");
    EXPECT_EQ(combo(row, "comboRuleParam")->currentText(), "Equal to");
    EXPECT_TRUE(combo(row, "comboAditionalRuleParam")->isHidden());
    ok->click();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    const InternalPlaylistPtr record = dialog.getSmartPlaylist();
    EXPECT_EQ(record->getName(), "Deep");
    EXPECT_EQ(record->getPath(), "#");
    EXPECT_EQ(record->getSmartPlaylistMatch(), SMART_MATCH_ALL);
    EXPECT_TRUE(record->getLiveRefresh());
    // An untouched rule is stored as field 0, "Artist", and operator 0, "Equal to", and its empty
    // value is accepted.
    EXPECT_EQ(record->getSmartPlayPlaylistSetRules(), QList<SmartPlaylistSetRules>({{0, 0, 0, QString("")}}));
}

TEST_F(SmartPlaylistDialogTest, RenameToASiblingIsRefusedAndCancelKeepsTheRecord)
{
    const InternalPlaylistPtr a = addSmart("A");
    a->setSmartPlayPlaylistSetRules({{3, 4, 1, QString("2")}, {12, 9, 0, QString("zz")}});
    addSmart("B");
    Prompt prompt;
    {
        SmartPlaylistDialog dialog(a->getFullPath(), true, nullptr);
        // The editor hands out the library's own record rather than a copy, so an edit written to
        // it before Ok would outlast Cancel. The checks after the block look for just that.
        ASSERT_EQ(dialog.getSmartPlaylist(), a);
        ASSERT_EQ(dialog.rows().size(), 2);
        // A stored "Is in the last" in months, and a rule whose field and operator are unknown.
        EXPECT_FALSE(combo(dialog.rows()[0], "comboAditionalRuleParam")->isHidden());
        EXPECT_EQ(combo(dialog.rows()[0], "comboAditionalRuleParam")->currentText(), "Months");
        // Field 12 and operator 9 both fall back to 0, while the text "zz" is kept.
        EXPECT_EQ(dialog.rows()[1]->getRule(), (SmartPlaylistSetRules {0, 0, 0, QString("zz")}));

        dialog.show();
        auto* name = dialog.findChild<QLineEdit*>("textName");
        name->setText("B");
        dialog.findChild<QPushButton*>("okButton")->click();
        EXPECT_EQ(prompt.texts, QStringList({"A playlist with this name already exists!"}));
        // The refused name is selected, so the next key typed replaces it.
        EXPECT_EQ(name->selectedText(), "B");
        EXPECT_NE(dialog.result(), QDialog::Accepted);
        dialog.findChild<QPushButton*>("cancelButton")->click();
    }
    EXPECT_EQ(a->getName(), "A");
    EXPECT_EQ(a->getSmartPlayPlaylistSetRules().size(), 2);

    // Ok with the name unchanged: the record must not count as its own duplicate, so the number of
    // questions stays at 1.
    SmartPlaylistDialog same(a->getFullPath(), true, nullptr);
    same.findChild<QPushButton*>("okButton")->click();
    EXPECT_EQ(same.result(), QDialog::Accepted);
    EXPECT_EQ(prompt.texts.size(), 1);

    SmartPlaylistDialog missing("#/none", true, nullptr);
    EXPECT_EQ(missing.result(), QDialog::Rejected);
    // Rejected is also a dialog's initial result, so the missing record is the more telling check.
    EXPECT_FALSE(missing.getSmartPlaylist());
}

// Typing is checked key by key while the rule still grows, then the finished genre is checked when
// the field is left. After that come the operators of dates and the notation of keys.
TEST_F(SmartPlaylistDialogTest, ValueFieldAcceptsWhatTheFieldTakes)
{
    addGenre("House");
    addGenre("Techno");
    SmartPlaylistDialog dialog("#", false, nullptr);
    dialog.addNewRule();
    SmartPlaylistRuleWidget* row = dialog.rows().first();
    QComboBox* field = combo(row, "comboRuleName");
    QComboBox* op = combo(row, "comboRuleParam");
    QLineEdit* value = valueOf(row);

    struct Case
    {
        const char* field;
        const char* typed;
        const char* shown;
    };
    // A refused key leaves what was there before it. In Rating, "1" is taken and the following "2"
    // would make 12, so "1" stays; in Genre, "h" can still become a known name but "hx" cannot, so
    // "h" stays. Case does not matter while typing: "ho" leads to "House".
    const Case cases[] = {
        {"Rating", "5", "5"}, {"Rating", "6", ""}, {"Rating", "12", "1"},
        {"Energy", "0", ""}, {"Energy", "7", ""}, {"Energy", "6", "6"},
        {"BPM", "x", ""}, {"BPM", "128", "128"},
        {"Date Added", "0", ""}, {"Date Added", "12", "12"},
        {"Genre", "ho", "ho"}, {"Genre", "hx", "h"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.field) + " " + c.typed);
        field->setCurrentText(c.field);
        // The row is used again for the next case, so text left by the last one has to go first.
        value->clear();
        QTest::keyClicks(value, c.typed);
        EXPECT_EQ(value->text(), c.shown);
    }
    // The cases went through Date Added, which brings its own operator; moving on to Genre has put
    // "Equal to" back.
    EXPECT_EQ(op->currentText(), "Equal to");

    // A genre must be one of the library's when the field is left.
    field->setCurrentText("Genre");
    for (const auto& [typed, kept] : {std::pair {"ho", ""}, std::pair {"house", ""}, std::pair {"House", "House"}}) {
        value->setText(typed);
        // setText() does not emit this, so leaving the field is imitated by hand. The comparison
        // is now exact: the unfinished "ho" and the lower-case "house" are cleared, and "House"
        // stays.
        emit value->editingFinished();
        EXPECT_EQ(value->text(), kept);
    }

    // Date Added: "Is in the last" with a unit; another operator takes dates from the calendar only.
    field->setCurrentText("Date Added");
    EXPECT_EQ(op->currentText(), "Is in the last");
    EXPECT_FALSE(combo(row, "comboAditionalRuleParam")->isHidden());
    op->setCurrentText("Equal to");
    EXPECT_TRUE(combo(row, "comboAditionalRuleParam")->isHidden());
    QTest::keyClicks(value, "12");
    EXPECT_TRUE(value->text().isEmpty());
    // Called as the calendar would call it. The date is stored day first, so 5 March 2024 becomes
    // "05/03/2024", and the unit goes back to 0 as the operator has none.
    row->dateSelected(QDate(2024, 3, 5));
    EXPECT_EQ(row->getRule(), (SmartPlaylistSetRules {3, 0, 0, QString("05/03/2024")}));

    // Keys follow the notation in force.
    auto general = dj::global_settings.general.get();
    general.tonalityStandardNotation = true;
    dj::global_settings.general.set(general);
    // A second dialog, since the first was built before the notation changed.
    SmartPlaylistDialog standard("#", false, nullptr);
    standard.addNewRule();
    combo(standard.rows().first(), "comboRuleName")->setCurrentText("Key");
    // Two spaces part the note from the mode in this notation, so "C  M" is the start of a key
    // name and may stand. "4" belongs to the other notation and is refused.
    QTest::keyClicks(valueOf(standard.rows().first()), "C  M");
    EXPECT_EQ(valueOf(standard.rows().first())->text(), "C  M");
    valueOf(standard.rows().first())->clear();
    QTest::keyClicks(valueOf(standard.rows().first()), "4");
    EXPECT_EQ(valueOf(standard.rows().first())->text(), "");
}

TEST_F(SmartPlaylistDialogTest, RegisteredAsTheBrowsersEditor)
{
    // The maker is one shared slot. It is emptied first so that an earlier registration cannot
    // pass for this one, and again at the end so that later tests do not find it.
    dj::view::SmartPlaylistEditor::maker() = nullptr;
    SmartPlaylistDialog::registerWithBrowser();
    ASSERT_TRUE(dj::view::SmartPlaylistEditor::maker());
    // Built without a parent, so the test has to own the editor itself.
    std::unique_ptr<dj::view::SmartPlaylistEditor> editor(dj::view::SmartPlaylistEditor::maker()("#", false, nullptr));
    EXPECT_NE(qobject_cast<SmartPlaylistDialog*>(editor.get()), nullptr);
    dj::view::SmartPlaylistEditor::maker() = nullptr;
}
