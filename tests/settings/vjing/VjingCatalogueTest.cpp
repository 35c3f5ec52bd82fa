// The catalogue of loops, its previews and the downloads, against a local server.
#include "VjingPageFixture.h"

#include "settings/vjing/ListingDelegate.h"
#include "support/MockHttpServer.h"

#include <QBuffer>
#include <QLabel>
#include <QTest>

using namespace quvara::test;

namespace {

// Encodes a plain 8 by 8 picture to PNG bytes in memory, giving the preview routes a body that
// really decodes as an image.
QByteArray png(QColor colour)
{
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    // The buffer has to be open for writing before the save, and the save names its format because
    // a buffer has no file suffix to take it from.
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Adds a local server to the page fixture. The server is destroyed before the base class members,
// which works because TearDown has already destroyed the page by then.
class VjingCatalogueTest : public VjingPageTest
{
protected:
    void SetUp() override
    {
        // The base set-up comes first because it assigns the store that setKey writes through.
        VjingPageTest::SetUp();
        const QByteArray base = server.url().toUtf8();
        // Each entry covers one case: id 1 is a complete loop, the id "abc" is not a number and
        // has no address, id 3 has an address that is not http, id 4 has no preview, and id 9 lies
        // outside the videos element.
        const QByteArray catalogue = "<catalog><videos>"
                                     "<collection name=\"Neon\">"
                                     "<video id=\"1\" name=\"One\" artist=\"A\" size=\"24 MB\"><url>" + base
            + "/loops/1.mp4</url><preview>" + base + "/p/1.png</preview></video>"
                                                    "<clip id=\"abc\" name=\"Zero\"><preview>" + base
            + "/p/0.png</preview></clip>"
              "</collection><collection name=\"Retro\">"
              "<video id=\"3\" name=\"Three\"><url>ftp://127.0.0.1/3.mp4</url><preview>" + base
            + "/p/3.png</preview></video>"
              "<video id=\"4\" name=\"Four\"><url>" + base + "/loops/4.mp4</url></video>"
              "</collection></videos>"
              "<other><collection name=\"X\"><video id=\"9\" name=\"Nine\"/></collection></other></catalog>";
        server.route("/download/quvara/quvara.xml", MockHttpServer::Route(200, "text/xml", catalogue));
        server.route("/p/1.png", MockHttpServer::Route(200, "image/png", png(Qt::red)));
        server.route("/p/0.png", MockHttpServer::Route(200, "image/png", png(Qt::green)));
        // The answer claims success and an image type, but the body does not decode, so only the
        // page's own decoding can reject it.
        server.route("/p/3.png", MockHttpServer::Route(200, "image/png", "not a picture", 300));
        // The body is 200000 bytes, which the download tests compare with the file on disk; the
        // "24 MB" in the catalogue is only text for the row.
        server.route("/loops/1.mp4", MockHttpServer::Route(200, "video/mp4", QByteArray(200000, 'v')));
        server.route("/loops/4.mp4", MockHttpServer::Route(500, "text/plain", "broken"));
        setKey("video-catalogue-host", server.url());
    }
    // A running total over the server's whole life, so a test that wants the requests of one page
    // start has to subtract an earlier count.
    int previewRequests() const
    {
        int count = 0;
        for (const QByteArray& line : server.requests())
            count += line.contains("/p/") ? 1 : 0;
        return count;
    }
    // Compares whole row texts, so "One" does not match "One (24 MB)". The tests rely on this to
    // tell a finished download from a pending one.
    bool listed(const QString& text) const { return listingTexts().contains(text); }

    MockHttpServer server;
};

} // namespace

TEST_F(VjingCatalogueTest, TheCatalogueFillsTheListsOnceItsPreviewsAreIn)
{
    make();
    // Headers are in upper case and loops follow their ids, which puts Zero (id 0) before One
    // although the catalogue names it second. Only One carries a size.
    const QStringList expected {"NEON", "Zero", "One (24 MB)", "RETRO", "Three", "Four"};
    // The catalogue and previews arrive through the event loop, so the test polls. The 20000 ms
    // are a limit, and the wait ends as soon as the rows match.
    ASSERT_TRUE(QTest::qWaitFor([&] { return listingTexts() == expected; }, 20000))
        << listingTexts().join('|').toStdString();
    EXPECT_TRUE(page->videos().contains(0)) << "an id that is not a number reads as 0";
    EXPECT_FALSE(page->videos().contains(9)) << "a collection outside videos adds nothing";
    EXPECT_TRUE(QFile::exists(videos() + "/0.png"));
    EXPECT_TRUE(QFile::exists(videos() + "/1.png"));
    EXPECT_FALSE(QFile::exists(videos() + "/3.png")) << "a preview that is not a picture is not written";
    // Ids 1, 0 and 3 name a preview and Four has none, which makes three requests.
    EXPECT_EQ(previewRequests(), 3);
    EXPECT_TRUE(page->isConnected());

    // A second page start asks for no preview it has.
    const int before = previewRequests();
    // The old page goes first, so the new one has to find the previews on disk rather than in a
    // page that is still alive.
    page.reset();
    make();
    ASSERT_TRUE(QTest::qWaitFor([&] { return listed("One (24 MB)"); }, 20000));
    EXPECT_EQ(previewRequests() - before, 1) << "only the preview that was not a picture is asked again";
}

TEST_F(VjingCatalogueTest, ADownloadLeavesExactlyTheLoopOrNothing)
{
    make();
    ASSERT_TRUE(QTest::qWaitFor([&] { return listed("One (24 MB)"); }, 20000));
    page->download(1);
    // Once the loop is on disk its row drops the size, so the bare name signals completion.
    ASSERT_TRUE(QTest::qWaitFor([&] { return listed("One"); }, 20000)) << listingTexts().join('|').toStdString();
    EXPECT_EQ(QFile(videos() + "/1.mp4").size(), 200000);
    EXPECT_TRUE(prompt.messages.isEmpty());

    page->download(4); // the server fails
    ASSERT_TRUE(QTest::qWaitFor([&] { return prompt.messages.size() == 1; }, 20000));
    EXPECT_TRUE(prompt.messages.last().contains("Four"));
    page->download(3); // an ftp address is never fetched
    // Checked without waiting: the refusal has to be reported inside the download call itself,
    // unlike the server error above, which comes back later.
    ASSERT_EQ(prompt.messages.size(), 2);
    EXPECT_TRUE(prompt.messages.last().contains("could not be downloaded"));

    // After one success, one server error and one refused address, the folder may hold only loop 1
    // and the two previews that decoded.
    QDir folder(videos());
    EXPECT_EQ(folder.entryList(QDir::Files, QDir::Name), (QStringList {"0.png", "1.mp4", "1.png"}))
        << "no partial or temporary file";
}

TEST_F(VjingCatalogueTest, WithoutAHostNothingIsAskedAndDownloadSaysOffline)
{
    // Replaces the host stored by SetUp, and has to do so before the page is made.
    setKey("video-catalogue-host", "");
    make();
    page->show();
    // That nothing was sent can only be seen after the event loop has had time to send something.
    QTest::qWait(50);
    EXPECT_TRUE(server.requests().isEmpty());
    EXPECT_FALSE(page->isConnected());
    // Making and showing the page is enough to bring up this one message.
    ASSERT_EQ(prompt.messages.size(), 1);
    EXPECT_TRUE(prompt.messages.first().startsWith("You are currently offline."));
}

// A video card has no check box: its state icon is what marks it downloaded.
TEST_F(VjingCatalogueTest, ACutDownloadLeavesNothingAndACompleteOneMarksTheCard)
{
    MockHttpServer::Route cut(200, "video/mp4", QByteArray(200000, 'v'));
    cut.sentBytes = 100000; // the connection ends at half
    // Registering the path again replaces the complete loop from SetUp with the cut one.
    server.route("/loops/1.mp4", cut);
    make();
    ASSERT_TRUE(QTest::qWaitFor([&] { return listed("One (24 MB)"); }, 20000));
    // Looks the card up on each call, so no pointer is held across the downloads; it gives null
    // when no card has id 1.
    const auto card = [&]() -> dj::VjingItem* {
        for (dj::VjingItem* item : page->videoItems())
            if (item->getId() == 1)
                return item;
        return nullptr;
    };
    ASSERT_NE(card(), nullptr);
    page->download(1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return prompt.messages.size() == 1; }, 20000));
    EXPECT_TRUE(prompt.messages.last().contains("One"));
    EXPECT_TRUE(listed("One (24 MB)")) << "the row is not downloaded again";
    EXPECT_EQ(card()->stateIcon().toStdString(), dj::VjingItem::kNotDownloadedIcon);
    // The search is for a substring of the joined names, so a leftover with an added suffix, such
    // as "1.mp4.part", would be caught too.
    EXPECT_FALSE(QDir(videos()).entryList(QDir::Files).join(' ').contains("1.mp4")) << "no partial file";
    for (const QString& name : QDir(videos()).entryList(QDir::Files))
        EXPECT_TRUE(name.endsWith(".png")) << name.toStdString() << " is left behind";

    // The same page tries again with a complete body, so a failed attempt must not leave the loop
    // stuck in its downloading state.
    server.route("/loops/1.mp4", MockHttpServer::Route(200, "video/mp4", QByteArray(200000, 'v')));
    page->download(1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return listed("One"); }, 20000)) << listingTexts().join('|').toStdString();
    EXPECT_EQ(card()->stateIcon().toStdString(), dj::VjingItem::kDownloadedIcon);
}

// A collection's download shows its progress on the header row (the mean of its loops) and
// on each loop's card as a share of the thumbnail's width.
TEST_F(VjingCatalogueTest, ProgressShowsOnTheHeaderRowAndTheCard)
{
    // The transfer never completes, so the progress stays at 50 of 200 bytes, or 25 percent, while
    // it is checked, and TearDown destroys the page with the download still open.
    MockHttpServer::Route stalled(200, "video/mp4", QByteArray(200, 'v'));
    stalled.heldAfter = 50; // 50 of 200 bytes, then the server holds the rest
    server.route("/loops/1.mp4", stalled);
    make();
    ASSERT_TRUE(QTest::qWaitFor([&] { return listed("One (24 MB)"); }, 20000));
    dj::VjingItem* card = nullptr;
    for (dj::VjingItem* item : page->videoItems())
        card = item->getId() == 1 ? item : card;
    ASSERT_NE(card, nullptr);
    ASSERT_NE(card->thumbnail(), nullptr);
    // A fixed width makes the expected bar exact: 25 percent of 200 pixels is 50.
    card->thumbnail()->setFixedWidth(200);
    // indexOf gives -1 for a missing header, so the row is checked before an index is built from
    // it.
    const qsizetype header = listingTexts().indexOf("NEON");
    ASSERT_GE(header, 0);
    // Emits the delegate's signal for the header row, which asks for the whole collection: One,
    // which stalls, and Zero, which has no address.
    emit page->listingDelegate()->download(page->listingModel()->index(int(header), 0));
    ASSERT_TRUE(QTest::qWaitFor([&] { return page->listingDelegate()->progressOf(1) == 25; }, 20000))
        << page->listingDelegate()->progressOf(1);
    EXPECT_EQ(card->progressBar()->width(), 50) << "a quarter of the thumbnail";
    EXPECT_EQ(page->listingDelegate()->progressOf(0), -1) << "a loop without an address leaves the header's list";
    EXPECT_FALSE(card->progressBar()->isHidden());
}

// An import made before the catalogue answered holds a small id: the catalogue's loop of that
// id is skipped, the import keeps its record.
TEST_F(VjingCatalogueTest, AnImportHoldingACatalogueIdKeepsItsRecord)
{
    // The digits in the file name become the record's id, so USER0001 takes id 1, the same as the
    // catalogue's One.
    const QString imported = videos() + "/Imported/USER0001.mp4";
    writeFile(imported);
    setKey("imports", QString::fromLatin1(
        QString("<folder name=\"MINE\"><video name=\"Mine\" path=\"%1\"/></folder>").arg(imported).toUtf8().toPercentEncoding()));
    make();
    // Zero comes from the same catalogue, so its row proves that the catalogue has been read.
    // Without this wait, the missing One could simply mean that the answer was still on its way.
    ASSERT_TRUE(QTest::qWaitFor([&] { return listed("Zero"); }, 20000)) << listingTexts().join('|').toStdString();
    ASSERT_TRUE(page->videos().contains(1));
    EXPECT_EQ(page->videos().value(1).name.toStdString(), "Mine");
    EXPECT_EQ(page->videos().value(1).path.toStdString(), imported.toStdString());
    EXPECT_FALSE(listed("One (24 MB)"));
}
