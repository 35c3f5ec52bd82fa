// The export dialog's choices and its progress states, offscreen.
#include "tools/PlaylistExportDialog.h"

#include <QCheckBox>
#include <QTest>
#include "view/widgets/SvgCheckBox.h"
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <gtest/gtest.h>

using dj::dbase::InternalPlaylistPtr;

namespace {

// The chooser is found by its object name, and findChild() gives null if that name changes. The
// texts come in the order shown, so an index into this list is also the chooser's index.
QStringList formats(PlaylistExportDialog& dialog)
{
    auto* chooser = dialog.findChild<QComboBox*>("formatChooser");
    QStringList items;
    for (int i = 0; i < chooser->count(); ++i)
        items << chooser->itemText(i);
    return items;
}

// A folder offers JSON alone, a playlist M3U as well. Moving a playlist to entry 0, M3U, turns
// copying off and takes its check box away.
TEST(PlaylistExportDialogTest, FormatsFollowTheRecordKind)
{
    auto folder = InternalPlaylistPtr::create(dj::dbase::PLAYLIST_TYPE_FOLDER, "#", "F", QString());
    PlaylistExportDialog forFolder("F", QDir::homePath() + "/", true, folder);
    EXPECT_EQ(formats(forFolder), QStringList {"JSON"});

    auto list = InternalPlaylistPtr::create(dj::dbase::PLAYLIST_TYPE_PLAYLIST, "#", "L", QString());
    PlaylistExportDialog forList("L", QDir::homePath() + "/", false, list);
    EXPECT_EQ(formats(forList), (QStringList {"M3U", "JSON"}));
    EXPECT_EQ(forList.getFormat(), 3);
    EXPECT_TRUE(forList.getCopyFiles());
    forList.findChild<QComboBox*>("formatChooser")->setCurrentIndex(0);
    EXPECT_FALSE(forList.getCopyFiles());
    // isHidden() is asked because the dialog is never shown: isVisible() would be false here
    // whatever the format.
    EXPECT_TRUE(forList.findChild<SvgCheckBox*>("copyTracksCheckbox")->isHidden());
}

TEST(PlaylistExportDialogTest, TitleStaysAFileNameInTheFolder)
{
    QStringList warnings;
    // The handler is static and holds a reference to the local list, so it has to be taken out
    // again at the end of the test, before that list goes.
    PlaylistExportDialog::setWarning([&](const QString& title, const QString& text) { warnings << title + text; });
    auto list = InternalPlaylistPtr::create(dj::dbase::PLAYLIST_TYPE_PLAYLIST, "#", "L", QString());
    PlaylistExportDialog dialog("x/../y", QDir::homePath() + "/", false, list);
    auto* title = dialog.findChild<QLineEdit*>("titleEdit");
    EXPECT_EQ(title->text(), "xy"); // an imported name is cleaned as typing would be
    title->clear();
    // Sent as key presses, because setText() would bypass a validator that real typing has to
    // pass.
    QTest::keyClicks(title, "a/../b");
    EXPECT_EQ(title->text(), "ab");

    QSignalSpy started(&dialog, &PlaylistExportDialog::startExport);
    title->clear();
    dialog.findChild<QPushButton*>("okButton")->click();
    // Title and text are joined with nothing between them, hence the single run-together string.
    EXPECT_EQ(warnings, QStringList({"Error!Enter a valid file name first!"}));
    EXPECT_TRUE(started.isEmpty());
    PlaylistExportDialog::setWarning(nullptr);
}

TEST(PlaylistExportDialogTest, ExportRequestsAndProgress)
{
    QStringList warnings;
    PlaylistExportDialog::setWarning([&](const QString&, const QString& text) { warnings << text; });
    auto list = InternalPlaylistPtr::create(dj::dbase::PLAYLIST_TYPE_PLAYLIST, "#", "L", QString());
    // The folder "missing" does not exist, so the first click warns and asks for no export.
    PlaylistExportDialog dialog("Mix", QDir::homePath() + "/missing/", false, list);
    QSignalSpy started(&dialog, &PlaylistExportDialog::startExport);
    auto* ok = dialog.findChild<QPushButton*>("okButton");
    ok->click();
    EXPECT_EQ(warnings.size(), 1);
    EXPECT_TRUE(started.isEmpty());

    dialog.findChild<QLineEdit*>("destinationEdit")->setText(QDir::homePath());
    ok->click();
    ASSERT_EQ(started.size(), 1);
    const auto info = started[0][0].value<dj::dbase::export_information>();
    // The destination was given without a closing slash, so the dialog puts one in before the
    // title. The path carries no extension.
    EXPECT_EQ(info.filePath, QDir::homePath() + "/Mix");
    EXPECT_EQ(info.playlist, list);

    // The states are set by direct calls and no export runs. The button goes from "Wait" to
    // "Export" after a failure and to "Close" after success.
    dialog.exportStart();
    EXPECT_FALSE(dialog.isEnabled());
    EXPECT_EQ(ok->text(), "Wait");
    dialog.exportFail();
    EXPECT_EQ(ok->text(), "Export");
    dialog.exportDone();
    EXPECT_EQ(ok->text(), "Close");
    PlaylistExportDialog::setWarning(nullptr);
}

} // namespace
