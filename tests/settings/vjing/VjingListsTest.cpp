// The loop listing and selection, imports and the folder settings of the video-mixing page.
#include "VjingPageFixture.h"

#include "settings/vjing/ListingDelegate.h"
#include "settings/vjing/ListingView.h"
#include "settings/vjing/SelectionView.h"
#include "settings/vjing/VjingDialog.h"
#include "settings/vjing/VjingEdit.h"
#include "settings/vjing/VjingStoredText.h"
#include "platform/video/VideoWriter.h"

#include <QApplication>
#include <QCompleter>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

using namespace quvara::test;

namespace {

// Adds helpers that write folder settings in the stored form and drive the page through its own
// buttons and views.
class VjingListsTest : public VjingPageTest
{
protected:
    // A folder setting as the page stores it.
    static QString folderXml(const QList<std::pair<QString, QList<std::pair<QString, QString>>>>& folders)
    {
        // Text is escaped twice: first for the XML attributes, then percent-encoded as a whole.
        // The result is plain ASCII, so the Latin-1 conversion loses nothing. A list of pairs
        // keeps the order given.
        QString xml;
        for (const auto& [name, entries] : folders) {
            xml += "<folder name=\"" + name.toHtmlEscaped() + "\">";
            for (const auto& [title, path] : entries)
                xml += "<video name=\"" + title.toHtmlEscaped() + "\" path=\"" + path.toHtmlEscaped() + "\"/>";
            xml += "</folder>";
        }
        return QString::fromLatin1(xml.toUtf8().toPercentEncoding());
    }
    // A loop's file is named after its id, so loop(5) ends in "/Videos/5.mp4".
    static QString loop(int id) { return videos() + "/" + QString::number(id) + ".mp4"; }
    // Imports a file through the button, the dialog answered with the folder typed.
    void importFile(const QString& path, const QString& folder = QString())
    {
        // The answers have to be in place before the click, because the button's handler asks for
        // the file and runs the dialog.
        prompt.openFile = path;
        // The folder is captured by value because the callback stays in the prompt after this
        // function returns. Any dialog other than the import dialog is rejected.
        prompt.onDialog = [folder](QDialog& dialog) {
            auto* d = qobject_cast<dj::VjingDialog*>(&dialog);
            if (!d)
                return int(QDialog::Rejected);
            d->folderField()->setText(folder);
            return int(QDialog::Accepted);
        };
        ui().ownButton->click();
    }
    void selectListingRow(int row)
    {
        // Rows count the headers too, so with a single collection row 0 is its header and row 1
        // its first loop.
        ui().listingView->setCurrentIndex(page->listingModel()->index(row, 0));
    }
};

} // namespace

TEST_F(VjingListsTest, CollectionsAreRunsInIdOrderSharingOneState)
{
    // Neon holds ids 1, 2 and 5, Retro 3 and 4. In id order that makes the runs 1-2, 3-4 and 5, so
    // the NEON header appears twice.
    setKey("downloads", folderXml({{"Neon", {{"a", loop(1)}, {"b", loop(2)}, {"e", loop(5)}}},
                                      {"Retro", {{"c", loop(3)}, {"d", loop(4)}}}}));
    // Only loop 2 exists on disk, so of the two rows checked below only row 2 carries the
    // downloaded flag.
    writeFile(loop(2));
    make();
    EXPECT_EQ(listingTexts(), (QStringList {"NEON", "a", "b", "RETRO", "c", "d", "NEON", "e"}));
    using Pair = std::pair<QString, bool>;
    EXPECT_FALSE(page->listingModel()->item(1)->data(ListingDelegate::kPairRole).value<Pair>().second);
    EXPECT_TRUE(page->listingModel()->item(2)->data(ListingDelegate::kPairRole).value<Pair>().second);
    for (int row : {1, 2, 7})
        EXPECT_TRUE(ui().listingView->isRowHidden(row)) << "collections start collapsed";
    // Three runs make three entries, although there are only two names.
    EXPECT_EQ(page->downloadedFolders().size(), 3);

    // Opening one NEON header opens the other: the rows of both show.
    page->show();
    // Emits the signal for the first header at row 0. Row 7 lies under the second NEON header at
    // row 6, and row 4 belongs to RETRO, which stays closed.
    emit page->listingDelegate()->setVisible(page->listingModel()->index(0, 0), true);
    EXPECT_FALSE(ui().listingView->isRowHidden(1));
    EXPECT_FALSE(ui().listingView->isRowHidden(7));
    EXPECT_TRUE(ui().listingView->isRowHidden(4));
}

TEST_F(VjingListsTest, ImportsCopyUnderTheNextFreeIdFromTheImportRange)
{
    QTemporaryDir source;
    const QString clip = source.filePath("clip.final.mp4");
    writeFile(clip, "video");
    // The file holds only the text "video", which no decoder could measure, so its size is
    // scripted.
    probeSizes.insert("clip.final.mp4", QSize(640, 480));
    // Records 100000, 100001 and 100003 restored from the settings.
    const QString imported = dj::SettingsVjing::importsFolder();
    // Leaves a gap at 100002, which the next import has to fill rather than continue after 100003.
    for (int id : {100000, 100001, 100003})
        writeFile(imported + QString("/USER%1.mp4").arg(id));
    setKey("imports", folderXml({{"OLD", {{"x", imported + "/USER100000.mp4"}, {"y", imported + "/USER100001.mp4"},
                                             {"z", imported + "/USER100003.mp4"}}}}));
    make();
    ASSERT_EQ(page->videos().size(), 3);

    importFile(clip, "my clips");
    EXPECT_EQ(prompt.titles, QStringList {"Add Own Video"});
    ASSERT_TRUE(page->videos().contains(100002));
    const dj::VjingVideo record = page->videos().value(100002);
    // The record's name stops at the first dot: "clip.final.mp4" becomes "clip". The folder typed
    // is turned into upper case.
    EXPECT_EQ(record.name, "clip");
    EXPECT_EQ(record.collection, "MY CLIPS");
    EXPECT_EQ(record.path, imported + "/USER100002.mp4");
    EXPECT_TRUE(QFile::exists(record.path));
    EXPECT_TRUE(listingTexts().contains("MY CLIPS"));
    EXPECT_TRUE(page->getFolders().contains("MY CLIPS"));

    // The same file again is a second copy; a name already on disk is passed over.
    writeFile(imported + "/USER100004.mp4");
    // 100003 has a record and 100004 only a file, so the free id is 100005. With no folder typed,
    // the clip goes to the default collection.
    importFile(clip);
    ASSERT_TRUE(page->videos().contains(100005));
    EXPECT_EQ(page->videos().value(100005).collection, "MY ADDED VIDEOS");
    // The stray file was written with the default single byte, so a size of 1 shows that it was
    // not replaced.
    EXPECT_EQ(QFile(imported + "/USER100004.mp4").size(), 1) << "an unrelated file is never overwritten";
}

TEST_F(VjingListsTest, AClipAboveFullHdIsRefusedWithTheMessage)
{
    QTemporaryDir source;
    const QString wide = source.filePath("wide.mp4");
    writeFile(wide);
    // The height of 720 is within Full HD, so the width of 2048 alone has to cause the refusal.
    probeSizes.insert("wide.mp4", QSize(2048, 720));
    make();
    importFile(wide);
    ASSERT_EQ(prompt.messages.size(), 1);
    EXPECT_TRUE(prompt.messages.first().contains("use H264 encoding"));
    EXPECT_TRUE(page->videos().isEmpty());
    // A file the decoder cannot open is refused without a word.
    importFile(source.filePath("missing.mp4"));
    // The missing file has no scripted size, so the question goes to the real decoder, which
    // fails, and the count stays at one.
    EXPECT_EQ(prompt.messages.size(), 1);
}

TEST_F(VjingListsTest, FolderSettingsRoundTripPercentEncoded)
{
    const QString imported = dj::SettingsVjing::importsFolder();
    // An id below the import range, 7 here, is kept when it comes from the settings; the range
    // matters only for new imports.
    writeFile(imported + "/USER0007.mp4");
    const QString name = QString::fromUtf8("A&B <Ünïcode> \"q\"");
    setKey("imports", folderXml({{name, {{"t&<\"", imported + "/USER0007.mp4"}, {"no path", QString()}}}}));
    // The video without a path is dropped by the folder text itself: write one by hand.
    setKey("imports", QString::fromLatin1(
        (QString("<folder name=\"%1\"><video name=\"t&amp;&lt;&quot;\" path=\"%2\"/><video name=\"n\"/></folder>")
                .arg(name.toHtmlEscaped(), imported + "/USER0007.mp4"))
            .toUtf8()
            .toPercentEncoding()));
    make();
    // Two videos are stored, but the one without a path gives no record.
    ASSERT_EQ(page->videos().size(), 1);
    EXPECT_EQ(page->videos().value(7).name, "t&<\"");
    // A folder name read from the settings keeps its case, unlike one typed at import.
    EXPECT_EQ(page->getFolders(), QList<QString> {name});
    ok();
    const QString stored = key("imports");
    // The pattern finds a lower-case hex digit in either place of an escape: "%3c" and "%c3"
    // match, while "%3Cvideo" does not, since the letters after a finished escape do not count.
    EXPECT_FALSE(stored.contains(QRegularExpression("%[0-9A-F]?[a-f]"))) << "upper-case hex";
    EXPECT_FALSE(stored.contains('<'));
    // A fresh page has to read back what the first one wrote, which tests the stored text and not
    // the records in memory.
    page.reset();
    make();
    EXPECT_EQ(page->videos().value(7).name, "t&<\"");
    EXPECT_EQ(page->getFolders(), QList<QString> {name});
}

TEST_F(VjingListsTest, SelectionAddRemoveAndStoredPaths)
{
    setKey("downloads", folderXml({{"Neon", {{"a", loop(1)}, {"b", loop(2)}}}}));
    writeFile(loop(1));
    writeFile(loop(2));
    QTemporaryDir outside;
    // This file shares its name with loop 1, so a page that matched by file name alone would list
    // it.
    const QString foreign = outside.filePath("1.mp4");
    writeFile(foreign);
    setKey("videos", foreign);
    make();
    page->show();
    EXPECT_EQ(page->selectionModel()->rowCount(), 0) << "a path outside the Videos folder is listed nowhere";

    selectListingRow(1);
    EXPECT_TRUE(ui().addButton->isEnabled());
    ui().addButton->click();
    selectListingRow(2);
    ui().addButton->click();
    // The selection is stored at each click, one path per line in the order added, without waiting
    // for OK.
    EXPECT_EQ(key("videos"), loop(1) + "\n" + loop(2));
    // The live settings follow at once, along with the stored key.
    EXPECT_EQ(dj::global_settings.vjing.get().videos, (QStringList {loop(1), loop(2)}));

    // Removing a downloaded loop deletes it and takes it out of the selection.
    emit page->listingDelegate()->remove(page->listingModel()->index(1, 0));
    EXPECT_FALSE(QFile::exists(loop(1)));
    EXPECT_EQ(key("videos"), loop(2));
    EXPECT_TRUE(ui().downloadButton->isEnabled());

    ui().selectionView->setCurrentIndex(page->selectionModel()->index(0, 0));
    // A click on a disabled button does nothing, so the button is enabled by hand to be sure that
    // the click arrives.
    ui().removeButton->setEnabled(true);
    ui().removeButton->click();
    // An emptied selection is stored as a single space, not as an empty text.
    EXPECT_EQ(key("videos"), " ");
    EXPECT_TRUE(QFile::exists(loop(2))) << "leaving the selection deletes nothing";
    EXPECT_TRUE(QFile::exists(foreign));
}

TEST_F(VjingListsTest, TheDialogCompletesFoldersWithoutCaseAndWritesAsTyped)
{
    // The dialog writes its fields back into these two variables, so they are declared before it
    // and outlive it.
    QString title = "clip";
    QString folder;
    dj::VjingDialog dialog(title, folder, {"MY CLIPS", "TRIPS"}, nullptr);
    EXPECT_EQ(dialog.titleField()->text(), "clip");
    dialog.folderField()->setText("my");
    QCompleter* completer = dialog.folderField()->completer();
    ASSERT_NE(completer, nullptr);
    // Setting the field's text from code does not start the completer, so the prefix is given to
    // it directly.
    completer->setCompletionPrefix("my");
    EXPECT_EQ(completer->currentCompletion(), "MY CLIPS");
    dialog.titleField()->setText("new");
    // The texts are written back even on reject, so a caller has to look at the dialog's result
    // and not at whether the variables changed.
    dialog.reject();
    EXPECT_EQ(title, "new");
    EXPECT_EQ(folder, "my");
}

TEST_F(VjingListsTest, AnImportedClipGetsItsThumbnailFromTheSecondFrame)
{
    QTemporaryDir source;
    const QString clip = source.filePath("real.mp4");
    // A real clip is needed because the thumbnail comes from decoded frames; only frame 1, the
    // second, is green.
    ASSERT_TRUE(quvara::video::VideoWriter::writeSolidClip(clip, "mp4v", 30, QSize(320, 240), 5,
        [](int i) { return i == 1 ? qRgb(0, 200, 0) : qRgb(200, 0, 0); }));
    make();
    importFile(clip);
    ASSERT_EQ(page->videoItems().size(), 1);
    dj::VjingItem* card = page->videoItems().first();
    ASSERT_NE(card->thumbnail(), nullptr);
    const QImage thumb = card->thumbnail()->pixmap().toImage();
    // In proportion, a 320 by 240 frame at a height of 113 is about 150 wide, which stays under
    // the limit of 200.
    EXPECT_LE(thumb.width(), 200);
    EXPECT_EQ(thumb.height(), 113);
    // Samples the middle of the picture. The bound of 150 leaves room for lossy encoding of the
    // green 200, while a red frame would give a value near 0.
    EXPECT_GT(qGreen(thumb.pixel(thumb.width() / 2, 56)), 150) << "the second frame, not the first";
    // With no earlier imports the first id is 100000, and the picture shares its base name with
    // the copied video.
    const QString png = dj::SettingsVjing::importsFolder() + "/USER100000.png";
    EXPECT_TRUE(QFile::exists(png)) << "written next to the video";
    EXPECT_EQ(QImage(png).size(), thumb.size());
}

TEST_F(VjingListsTest, DraggingASelectionRowMovesItAndStoresTheOrder)
{
    QString entries;
    QStringList paths;
    for (int id : {1, 2, 3}) {
        writeFile(loop(id));
        entries += QString("<video name=\"L%1\" path=\"%2\"/>").arg(id).arg(loop(id));
        paths << loop(id);
    }
    setKey("downloads", QString::fromLatin1(("<folder name=\"Neon\">" + entries + "</folder>").toUtf8().toPercentEncoding()));
    setKey("videos", paths.join('\n'));
    make();
    page->show();
    ui().videoButton->click();
    // Lets the pending layout work finish, so that the row rectangles read below are the final
    // ones.
    QApplication::processEvents();
    SelectionView* view = ui().selectionView;
    ASSERT_EQ(page->selectionModel()->rowCount(), 3);
    const QRect first = view->visualRect(page->selectionModel()->index(0, 0));
    const QRect third = view->visualRect(page->selectionModel()->index(2, 0));
    QWidget* viewport = view->viewport();
    QTest::mousePress(viewport, Qt::LeftButton, {}, first.center());
    // The pointer moves in steps, since a drag starts only after the pointer has travelled some
    // way from the press.
    QTest::mouseMove(viewport, first.center() + QPoint(0, 10));
    QTest::mouseMove(viewport, first.center() + QPoint(0, 20));
    ASSERT_TRUE(view->getDrag().isValid()) << "the drag started";
    // Five pixels below the top of the third row is its upper part, so the drop falls before row
    // 2.
    QTest::mouseMove(viewport, QPoint(third.center().x(), third.top() + 5));
    // repaint draws at once, so the view paints the drag before the button is released.
    viewport->repaint();
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, QPoint(third.center().x(), third.top() + 5));
    QStringList order;
    for (int r = 0; r < 3; ++r)
        order << page->selectionModel()->item(r)->text();
    // Taking L1 out of row 0 moves the rows below it up by one, so drop row 2 becomes row 1,
    // between L2 and L3.
    EXPECT_EQ(order, (QStringList {"L2", "L1", "L3"})) << "a drop row below moves to the drop row minus one";
    EXPECT_EQ(key("videos"), loop(2) + "\n" + loop(1) + "\n" + loop(3));
}
