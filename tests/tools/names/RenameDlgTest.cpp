/*
 * Checks the rename dialog's two ways of working. Given a track, it renames the file on disk
 * itself; given a playlist or folder record, or a null track, it leaves the accepted name in
 * newName for its caller. Tests replace the field's text with retype and confirm with pressOk. A
 * track that cannot be renamed is reported in a message box run in place, whose text pressOk
 * returns, while a refused name appears in the dialog's own label and pressOk returns an empty
 * string.
 */
#include "tools/names/RenameDlg.h"

#include "NameTestSupport.h"

#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

using namespace dj::dbase;
using quvara::test::QueuedBox;
using quvara::test::takeQueuedBoxes;

namespace {

class RenameDlgTest : public quvara::test::NameDialogFixture
{
protected:
    // Gives the track a path without creating a file; a test that needs one on disk calls makeFile
    // first.
    static TrackPtr fileTrack(const QString& path)
    {
        auto track = TrackPtr::create(false);
        track->setFilename(QFileInfo(path));
        return track;
    }
    static void retype(RenameDlg& dialog, const QString& text)
    {
        // Without the clear, the keys would be added to the old text. They pass through the
        // field's validator where one is set, so the field can end up with less than was typed.
        dialog.lineEdit()->clear();
        QTest::keyClicks(dialog.lineEdit(), text);
    }
    // Presses OK; a box run in place is answered and its text returned.
    static QString pressOk(RenameDlg& dialog)
    {
        QString inPlace;
        // The timer must be armed before the click. A box run in place keeps the click from
        // returning, and its nested event loop fires the timer, which accepts the box and lets the
        // click finish.
        QTimer::singleShot(0, [&] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                inPlace = box->text();
                box->accept();
            }
        });
        QTest::mouseClick(dialog.okButton(), Qt::LeftButton);
        // With no box, the timer fires here and inPlace stays empty. It has to fire before the
        // return, since the lambda refers to a local variable.
        QCoreApplication::processEvents();
        return inPlace;
    }
};

TEST_F(RenameDlgTest, TrackModeRenamesTheFileKeepingItsExtensionOrSaysItCannot)
{
    const QString path = makeFile(musicFolder() + "/live.set.mp3");
    // With the old extension put back, the typed name "taken" leads to this existing file, so the
    // rename must fail.
    makeFile(musicFolder() + "/taken.mp3");
    const TrackPtr track = fileTrack(path);
    RenameDlg dialog(track, nullptr, "Rename track", QString());
    EXPECT_EQ(dialog.windowTitle(), "Rename track");
    EXPECT_EQ(dialog.lineEdit()->text(), "live.set"); // all before the last dot
    EXPECT_EQ(dialog.lineEdit()->selectedText(), "live.set");
    dialog.show();

    struct Case
    {
        QString typed;
        QString inPlace;
    };
    // Typed separators vanish, so "a/b" can only ever name a file beside the old one.
    for (const Case& c : {Case {"", "The file cannot be renamed"}, Case {"taken", "The file cannot be renamed"}}) {
        SCOPED_TRACE(c.typed.toStdString());
        retype(dialog, c.typed);
        EXPECT_EQ(pressOk(dialog), c.inPlace);
        EXPECT_FALSE(dialog.GetRenameSucceded());
        EXPECT_TRUE(dialog.isVisible());
        // After a failure the text is selected again, so the next typing replaces it.
        EXPECT_EQ(dialog.lineEdit()->selectedText(), c.typed);
        EXPECT_TRUE(QFileInfo::exists(path));
    }
    QSignalSpy accepted(&dialog, &QDialog::accepted);
    // The field drops the dots and slashes, leaving "outside", and the extension comes back as
    // ".mp3". The file therefore stays in the music folder.
    retype(dialog, "../out/side");
    EXPECT_EQ(pressOk(dialog), QString());
    EXPECT_TRUE(dialog.GetRenameSucceded());
    EXPECT_EQ(accepted.count(), 1);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_TRUE(QFileInfo::exists(musicFolder() + "/outside.mp3"));
    EXPECT_FALSE(QFileInfo::exists(path));
    EXPECT_EQ(track->getTag(ColFileName), "outside.mp3");
    EXPECT_TRUE(dialog.newName.isEmpty());
    EXPECT_TRUE(takeQueuedBoxes().isEmpty());
}

TEST_F(RenameDlgTest, AStreamingTrackCannotBeRenamed)
{
    auto track = TrackPtr::create(false);
    // The track has a streaming address in place of a file path, so there is nothing on disk to
    // rename.
    track->setTag(ColAbsolutePath, "TIDAL://1234");
    RenameDlg dialog(track, nullptr, "Rename track", QString());
    dialog.show();
    retype(dialog, "other");
    EXPECT_EQ(pressOk(dialog), "The file cannot be renamed");
    EXPECT_FALSE(dialog.GetRenameSucceded());
}

TEST_F(RenameDlgTest, NameModeRefusesBadAndTakenNamesInTheDialog)
{
    auto folder = InternalPlaylistPtr::create(PLAYLIST_TYPE_FOLDER, "#", "Crates", QString());
    db()->addPlaylist("#", folder, false);
    auto deep = InternalPlaylistPtr::create(PLAYLIST_TYPE_PLAYLIST, "#/Crates", "Deep", QString());
    db()->addPlaylist("#/Crates", deep, false);
    // A sibling in the same folder, which gives the dialog a taken name other than the record's
    // own.
    db()->addPlaylist(
        "#/Crates", InternalPlaylistPtr::create(PLAYLIST_TYPE_PLAYLIST, "#/Crates", "Peak", QString()), false);

    RenameDlg dialog(deep, "Rename Playlist");
    EXPECT_EQ(dialog.lineEdit()->text(), "Deep");
    EXPECT_EQ(dialog.lineEdit()->selectedText(), "Deep");
    dialog.show();
    struct Case
    {
        QString typed;
        QString refusal;
    };
    const Case refused[] = {
        {"", "Please enter a name!"}, {"Peak", "A playlist with this name already exists!"},
        {"Deep", "A playlist with this name already exists!"}, // its own name finds itself
        {"   ", "Please enter a name!"},
        // Names the field cannot take when typed but a caller's text can hold.
        {QString(129, QChar(u'n')), "A name may hold at most 128 characters."},
        {"Sets/Friday", "A name may not hold \"/\" or \"\\\"."},
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(c.typed.toStdString());
        // Has to come before retype: with the validator in place the keys would lose the slash and
        // the 129th character, and those checks on OK would not be reached.
        dialog.lineEdit()->setValidator(nullptr);
        retype(dialog, c.typed);
        EXPECT_EQ(pressOk(dialog), QString());
        EXPECT_TRUE(dialog.messageLabel()->isVisible());
        EXPECT_EQ(dialog.messageLabel()->text(), c.refusal);
        EXPECT_TRUE(takeQueuedBoxes().isEmpty());
        EXPECT_TRUE(dialog.newName.isEmpty());
        EXPECT_TRUE(dialog.isVisible());
    }
    // The label still shows the refusal of "Sets/Friday" until this edit. "peak" then passes
    // although "Peak" exists beside it.
    retype(dialog, "peak"); // names compare exactly
    EXPECT_FALSE(dialog.messageLabel()->isVisible()) << "an edit takes the refusal away";
    pressOk(dialog);
    EXPECT_EQ(dialog.newName, "peak");
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(deep->getName(), "Deep"); // the caller renames the record

    // No record (a favourite folder): any name that is not empty; Cancel leaves it empty.
    RenameDlg favourite(TrackPtr(), nullptr, "Rename Favorite Folder", QString());
    favourite.show();
    retype(favourite, "Deep");
    pressOk(favourite);
    EXPECT_EQ(favourite.newName, "Deep");
    // The typed name would be acceptable, so an empty newName shows that Cancel discards it.
    RenameDlg cancelled(folder, "Rename Folder");
    cancelled.show();
    retype(cancelled, "Boxes");
    QTest::mouseClick(cancelled.cancelButton(), Qt::LeftButton);
    EXPECT_TRUE(cancelled.newName.isEmpty());
    EXPECT_TRUE(takeQueuedBoxes().isEmpty());
}

} // namespace
