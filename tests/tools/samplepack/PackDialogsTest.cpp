/*
 * Drives the packing and unpacking dialogs through real runs on folders below the test home.
 * Prompt stands in for the user: a test sets its answer before the step that may ask, then reads
 * the recorded texts. exportArchive builds the archive that the unpack test installs, and results
 * are read back from disk with snapshot and readAll. Recorded texts pile up within a test, so
 * later checks take the last one or clear the list first.
 */
#include "tools/samplepack/sample_pack_widget.h"
#include "tools/samplepack/sample_unpack_widget.h"

#include "PackFixture.h"
#include "core/MetaTypes.h"
#include "core/paths.h"
#include "support/TestHome.h"
#include "tools/samplepack/PackThread.h"
#include "view/skin/SkinPrompt.h"

#include <QAbstractButton>
#include <QDir>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

using namespace packtest;

namespace {

// Answers message boxes with the button of the given text and records what they said.
class Prompt : public dj::view::SkinPrompt
{
public:
    // The constructor hands this object to install() and the destructor replaces it with nullptr,
    // so no pointer to a destroyed prompt stays behind. As a fixture member it lives for exactly
    // one test.
    Prompt() { install(this); }
    ~Prompt() override { install(nullptr); }
    QAbstractButton* execMessageBox(QMessageBox& box) override
    {
        texts << box.text();
        details << box.informativeText();
        // Button texts may carry a mnemonic mark, so '&' is stripped before comparing: "&Replace"
        // matches the answer "Replace". With no match the caller gets nullptr.
        for (QAbstractButton* button : box.buttons())
            if (button->text().remove(QLatin1Char('&')) == answer)
                return button;
        return nullptr;
    }
    QString answer;
    QStringList texts;
    QStringList details;
};

class PackDialogs : public ::testing::Test
{
protected:
    void SetUp() override
    {
        dj::registerCoreMetaTypes();
        packs = dj::get_sample_pack_directory();
        samples = quvara::test::testHome() + QStringLiteral("/samples");
        // Fills cells[0][0] to cells[0][3] with s1.wav to s4.wav; the title defaults to "Drums"
        // and the mode to export.
        pack = makePack(samples, 4);
    }
    QString packs;
    QString samples;
    dj::AUDIOPackInfo pack;
    Prompt prompt;
};

// Waits for a dialog to close and returns its result.
int waitForResult(QDialog& dialog)
{
    // The spy records only signals sent after its creation, so call this before the event loop can
    // finish the dialog. A timeout gives -1, which is neither Accepted (1) nor Rejected (0).
    QSignalSpy finished(&dialog, &QDialog::finished);
    if (finished.isEmpty() && !finished.wait(60000))
        return -1;
    return finished.first().first().toInt();
}

QString exportArchive(const dj::AUDIOPackInfo& pack, const QString& path)
{
    dj::sample_pack_widget dialog(pack, nullptr);
    dialog.exportToFile(path);
    return waitForResult(dialog) == QDialog::Accepted ? path : QString();
}

} // namespace

TEST_F(PackDialogs, SaveAsFolderAsksAboutAnExistingName)
{
    pack.mode = dj::SAMPLE_PACK_SAVE_FOLDER;
    // The folder takes the name that the dialog proposes from the pack title, which forces the
    // question about an existing pack.
    QDir().mkpath(packs + "/Drums");
    ASSERT_TRUE(writeFile(packs + "/Drums/other.txt", "kept"));

    {
        dj::sample_pack_widget dialog(pack, nullptr);
        auto* name = dialog.findChild<QLineEdit*>("_packNameLineEdit");
        auto* ok = dialog.findChild<QPushButton*>("_confirmPushButton");
        EXPECT_EQ(name->text(), "Drums");
        name->clear();
        EXPECT_FALSE(ok->isEnabled());
        name->setText("Drums");
        EXPECT_TRUE(ok->isEnabled());

        prompt.answer = "Rename";
        ok->click();
        EXPECT_EQ(prompt.texts.value(0), "Drums already exists.");
        // isHidden() is used because the dialog is never shown: its children are not visible then,
        // even when nobody hid them.
        EXPECT_FALSE(name->isHidden());
        EXPECT_TRUE(dialog.GetSamplePath().isEmpty());

        prompt.answer = "Replace";
        ok->click();
        ASSERT_EQ(waitForResult(dialog), QDialog::Accepted);
        EXPECT_EQ(dialog.GetSamplePath(), packs + "/Drums/");
    }
    // other.txt must survive, so Replace adds the pack to the folder without dropping foreign
    // files. The names are in alphabetical order because QMap sorts its keys.
    const auto files = snapshot(packs + "/Drums");
    EXPECT_EQ(files.keys(), QStringList({"cover.png", "default.djs", "other.txt", "s1.wav", "s2.wav", "s3.wav", "s4.wav"}));

    dj::sample_pack_widget dialog(pack, nullptr);
    prompt.answer = "Cancel";
    dialog.findChild<QPushButton*>("_confirmPushButton")->click();
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
}

TEST_F(PackDialogs, FailedExportSaysPackErrorWithTheFile)
{
    // cells[0][3] is s4.wav, the name the error details must contain.
    QFile::remove(pack.cells[0][3].file);
    const QString archive = quvara::test::testHome() + "/out.djz";
    EXPECT_TRUE(exportArchive(pack, archive).isEmpty());
    EXPECT_EQ(prompt.texts, QStringList({"Pack error!"}));
    EXPECT_TRUE(prompt.details.value(0).contains("s4.wav"));
    EXPECT_FALSE(QFileInfo::exists(archive));
}

TEST_F(PackDialogs, UnpackLoadsTheExtractedDescription)
{
    const QString archive = exportArchive(pack, quvara::test::testHome() + "/My.Pack.djz");
    ASSERT_FALSE(archive.isEmpty());

    // Runs one unpack dialog to its end and returns the send_ui_action calls it made, one argument
    // list per call. The dialog deletes itself, so the guard turning null marks the end; the spy
    // keeps its records after that.
    auto run = [&](bool reuse, const QString& path) -> QList<QList<QVariant>> {
        dj::control_value value = dj::control_value::string(path);
        value.number = 7;
        auto* dialog = new dj::sample_unpack_widget(dj::UIActionEnum::load, 2, value, reuse, nullptr);
        QPointer<QDialog> guard(dialog);
        QSignalSpy sent(dialog, &dj::sample_unpack_widget::send_ui_action);
        dialog->show();
        EXPECT_TRUE(QTest::qWaitFor([&] { return guard.isNull(); }, 60000));
        return sent;
    };

    // The folder name is the part of the archive name before the first dot: "My.Pack.djz" installs
    // into "My".
    const QString destination = packs + "/My/";
    const QList<QList<QVariant>> first = run(false, archive);
    ASSERT_EQ(first.size(), 1) << prompt.texts.join(",").toStdString() << prompt.details.join(",").toStdString();
    EXPECT_EQ(first[0][0].value<dj::UIActionEnum>(), dj::UIActionEnum::load);
    EXPECT_EQ(first[0][1].toInt(), 2);
    const auto value = first[0][2].value<dj::control_value>();
    EXPECT_EQ(value.text, destination + "default.djs");
    // The number travels through the dialog untouched while the text changes from the archive path
    // to the description path.
    EXPECT_EQ(value.number, 7);
    EXPECT_EQ(snapshot(destination).value("s2.wav"), readAll(pack.cells[0][1].file));

    // With the reuse flag the existing folder loads without a question; "No" sends nothing.
    ASSERT_TRUE(writeFile(destination + "marker", "m"));
    // With the archive gone, the load with the reuse flag can only come from the installed folder.
    QFile::remove(archive);
    EXPECT_EQ(run(true, archive).size(), 1);
    EXPECT_TRUE(prompt.texts.isEmpty());
    prompt.answer = "No";
    EXPECT_EQ(run(false, archive).size(), 0);
    EXPECT_EQ(prompt.texts, QStringList({"My already exists. Do you want to overwrite it?"}));

    // "Yes" with an archive that fails leaves the installed pack as it was.
    const auto installed = snapshot(destination);
    // Written to the same path, so the name leads to the existing "My" folder again and the
    // question comes up before the unpacking fails.
    ASSERT_TRUE(writeFile(archive, "not an archive"));
    prompt.answer = "Yes";
    EXPECT_EQ(run(false, archive).size(), 0);
    EXPECT_EQ(prompt.texts.last(), "Unpack error!");
    EXPECT_EQ(snapshot(destination), installed);

    // An archive without a name before its extension is refused, nothing extracted.
    prompt.texts.clear();
    const QString nameless = quvara::test::testHome() + "/.djz";
    ASSERT_TRUE(writeFile(nameless, "x"));
    EXPECT_EQ(run(false, nameless).size(), 0);
    EXPECT_EQ(prompt.texts, QStringList({"Unpack error!"}));
    // Hidden entries are listed too, so a leftover working folder of any of the runs above would
    // show up here.
    EXPECT_EQ(QDir(packs).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList({"My"}));
}
