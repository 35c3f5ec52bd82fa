/*
 * Exercises the update checker in two ways: by handing XML straight to parseXml() and reading the
 * getters, and by letting getUpdateFile() fetch from a local server while signal spies count the
 * answers. A typical network test routes the replies, sets the address, creates its spies before
 * the request and then runs the event loop until triggerAboutDataDownload arrives. Questions asked
 * before the data is there, through checkForUpdate() or checkForNews(), are expected to be
 * answered later by signal, so the counts matter as much as the values.
 */
#include "CatalogueFixture.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QTest>

using dj::common::News;
using dj::common::Notification;
using dj::common::updateChecker;
using quvara::test::catalogue;
using quvara::test::release;

namespace {

using UpdateCheckerTest = quvara::test::CheckerTest;

TEST_F(UpdateCheckerTest, VersionComparisonAndThisBuildsRecord)
{
    struct Case
    {
        const char* name;
        QString versions;
        bool newer;
        const char* offered;
    };
    // The running version is 6.8.1. Parts compare as numbers from the left, so 6.10 wins because
    // 10 > 8. A part that can't be read is skipped: 6.x.2 is decided by 2 > 1, while the middle of
    // 6.99999999999.0 doesn't fit a 32-bit integer and 0 < 1 then makes it older. A LINUX_X64
    // entry without a number or a page address gives way to the LINUX entry, even if it has a file
    // address.
    const QList<Case> cases = {
        {"minor 10 beats 8", release("LINUX_X64", "6.10"), true, "6.10"},
        {"a fourth part", release("LINUX_X64", "6.8.1.1"), true, "6.8.1.1"},
        {"shorter and older", release("LINUX_X64", "6.8"), false, ""},
        {"unreadable part passed", release("LINUX_X64", "6.x.2"), true, "6.x.2"},
        {"too large to read", release("LINUX_X64", "6.99999999999.0"), false, ""},
        {"general key", release("LINUX", "7.0"), true, "7.0"},
        {"empty number passed over", release("LINUX_X64", "") + release("LINUX", "7.1"), true, "7.1"},
        {"no page passed over", release("LINUX_X64", "9.0", "", "https://x/f") + release("LINUX", "7.2"), true, "7.2"},
        {"never another system's", release("MAC", "9.0") + release("mac_x64", "9.0"), false, ""},
        {"key ignores case", release("linux_x64", "6.9"), true, "6.9"},
        {"no release at all", QString(), false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        updateChecker checker;
        ASSERT_TRUE(checker.parseXml(catalogue(c.versions), false));
        // The output argument must stay as it was when nothing newer exists; this text would
        // reveal a write.
        QString offered = "untouched";
        EXPECT_EQ(checker.newVersionAvailable(offered, dj::common::Software, {}, {}), c.newer);
        EXPECT_EQ(offered, c.newer ? QString(c.offered) : QString("untouched"));
        QSignalSpy found(&checker, &updateChecker::new_version_found);
        checker.checkForUpdate();
        // The signal comes even when nothing is newer, then with an empty string. With no request
        // pending it is sent inside the call, so no event loop is needed.
        ASSERT_EQ(found.count(), 1);
        EXPECT_EQ(found[0][0].toString(), QString(c.offered));
    }
}

TEST_F(UpdateCheckerTest, FirmwareIsFoundInAnyLetterCaseAndLaterControllersWin)
{
    updateChecker checker;
    ASSERT_TRUE(checker.parseXml(catalogue({}, "<firmwares><controller name=\"dj-x\"><firmware>1.2</firmware>"
                                               "<webURL>https://a/1</webURL></controller><controller name=\"DJ-X\">"
                                               "<firmware>1.3</firmware><webURL>https://a/2</webURL></controller>"
                                               "</firmwares>"),
        false));
    QString version;
    // 1.3 beats 1.2.9 because 3 > 2 in the second part; having more parts doesn't help. The number
    // comes from the second controller, whose name differs from the first in letter case alone.
    EXPECT_TRUE(checker.newVersionAvailable(version, dj::common::Firmware, "Dj-X", "1.2.9"));
    EXPECT_EQ(version, "1.3");
    EXPECT_EQ(checker.getFirmwareVersion("dj-x").url, "https://a/2");
    EXPECT_FALSE(checker.newVersionAvailable(version, dj::common::Firmware, "other", "0"));
    // A catalogue without firmwares keeps them.
    ASSERT_TRUE(checker.parseXml(catalogue(release("LINUX", "1.0")), false));
    EXPECT_EQ(checker.getFirmwareVersion("DJ-X").number, "1.3");
}

TEST_F(UpdateCheckerTest, BadCataloguesChangeNothing)
{
    updateChecker checker;
    ASSERT_TRUE(checker.parseXml(catalogue(release("LINUX", "7.0")), false));
    // Empty, cut-off, non-XML and wrongly nested input must fail, and so must documents that
    // declare entities. The cut-off one has already opened a LINUX version with number 9 when it
    // ends, so entries may be taken over just after the whole document has been read; otherwise
    // the 7.0 could be disturbed.
    const QList<QByteArray> bad = {
        "",
        "<catalogue><version os=\"LINUX\"><number>9",
        "not xml at all",
        "<a><b></a></b>",
        "<!DOCTYPE c [<!ENTITY e SYSTEM \"file:///etc/passwd\">]><c><version os=\"LINUX\"><number>&e;</number>"
        "<url>https://x</url></version></c>",
        "<!DOCTYPE c [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">]><c><version "
        "os=\"LINUX\"><number>&b;</number></version></c>",
    };
    for (const QByteArray& body : bad) {
        SCOPED_TRACE(body.toStdString());
        EXPECT_FALSE(checker.parseXml(body, false));
        EXPECT_EQ(checker.getSoftwareVersionForCurrentOS().number, "7.0");
    }
    // Deep nesting, another root and odd values read without a crash.
    QByteArray deep = "<r>";
    // A parser that recursed once per level would need 2000 nested calls here.
    for (int i = 0; i < 2000; ++i)
        deep += "<n>";
    for (int i = 0; i < 2000; ++i)
        deep += "</n>";
    EXPECT_TRUE(checker.parseXml(deep + "</r>", false));
    // An unknown root name and text in numeric fields don't fail the parse; "big" and "abc" are
    // expected to read as 0.
    EXPECT_TRUE(checker.parseXml("<other><version os=\"LINUX\"><number>6..8</number><size>big</size>"
                                 "<url>https://x</url></version><news_v2 id=\"abc\"/></other>",
        false));
    EXPECT_EQ(checker.versions().value(0).size, 0);
    EXPECT_EQ(checker.newsItems().value(0).id, 0);
}

TEST_F(UpdateCheckerTest, ASeededMutationRunNeverCrashesTheParser)
{
    const QByteArray base = catalogue(release("LINUX", "7.0"),
        "<news_v2 id=\"3\" language=\"de\"><html>https://127.0.0.1:1/n</html></news_v2><notifications>"
        "<target name=\"help\" id=\"2\"><text>hello there</text></target></notifications>");
    // The fixed seed and unsigned wrap-around give the same 300 bodies in each run, so a crash can
    // be reproduced.
    quint32 seed = 1234567;
    const auto next = [&seed] { return seed = seed * 1664525u + 1013904223u; };
    updateChecker checker;
    for (int run = 0; run < 300; ++run) {
        QByteArray body = base;
        // One to four edits, each removing at most 8 bytes, take away no more than 32. The base is
        // longer than that, so the modulo by body.size() can't divide by zero.
        for (int edits = 1 + int(next() % 4); edits > 0; --edits) {
            const int at = int(next() % quint32(body.size()));
            switch (next() % 3) {
            case 0: body[at] = char(next() % 128); break;
            case 1: body.remove(at, 1 + int(next() % 8)); break;
            default: body.insert(at, "<x>"); break;
            }
        }
        // The result is ignored because a mutated body may still be valid XML. The checker is
        // shared by the runs, so later parses also start from whatever state earlier ones left.
        checker.parseXml(body, true);
    }
    SUCCEED();
}

TEST_F(UpdateCheckerTest, CheckWhileTheCatalogueIsOnItsWayAnswersOnceAfterIt)
{
    server.route("/c.xml", {200, "text/xml", catalogue(release("LINUX", "9.0")), 300});
    pointAt("/c.xml");
    updateChecker checker;
    QSignalSpy found(&checker, &updateChecker::new_version_found);
    QSignalSpy parsed(&checker, &updateChecker::triggerAboutDataDownload);
    checker.getUpdateFile(false);
    checker.checkForUpdate();
    // No event loop has run since the request, so the reply can't have been handled yet. The
    // checker has to remember the question instead of answering from an empty catalogue.
    EXPECT_EQ(found.count(), 0);
    ASSERT_TRUE(waitFor(parsed));
    ASSERT_EQ(found.count(), 1);
    EXPECT_EQ(found[0][0].toString(), "9.0");
    // Opens the default page address from release(), which the fixture's opener records.
    EXPECT_TRUE(checker.openUpdateWebPage());
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened[0], QUrl("https://example.org/r"));
}

TEST_F(UpdateCheckerTest, LastUpdateIsStoredAfterAParsedCatalogueAndA304BringsTheCachedCopy)
{
    server.route("/c.xml", {200, "application/xml", catalogue(release("LINUX", "9.0")), 0, {},
                               "Last-Modified: Tue, 01 Dec 2026 10:00:00 GMT\r\n"});
    pointAt("/c.xml");
    {
        // This checker is destroyed at the end of the block. The second one starts with no
        // versions in memory, so its 9.0 has to come from a copy kept outside the object.
        updateChecker checker;
        QSignalSpy parsed(&checker, &updateChecker::triggerAboutDataDownload);
        checker.getUpdateFile(false);
        ASSERT_TRUE(waitFor(parsed));
    }
    const QString stored = settings().get_property(dj::SETTINGS_GENERAL, "last-update");
    // The stored text has two spaces between date and time, as in "2026-01-01  00:00:00".
    EXPECT_TRUE(QRegularExpression("^\\d{4}-\\d\\d-\\d\\d  \\d\\d:\\d\\d:\\d\\d$").match(stored).hasMatch()) << stored.toStdString();

    server.route("/c.xml", {304, "application/xml", {}});
    updateChecker checker;
    QSignalSpy parsed(&checker, &updateChecker::triggerAboutDataDownload);
    checker.getUpdateFile(false);
    ASSERT_TRUE(waitFor(parsed));
    // Leaves time for a second, unwanted parse to show up before the count is checked.
    QTest::qWait(200);
    EXPECT_EQ(parsed.count(), 1);
    EXPECT_EQ(checker.getSoftwareVersionForCurrentOS().number, "9.0");
    ASSERT_GE(server.received().size(), 2);
    EXPECT_FALSE(server.received()[1].headers.value("if-modified-since").isEmpty());
    EXPECT_EQ(settings().get_property(dj::SETTINGS_GENERAL, "last-update"), stored);
}

TEST_F(UpdateCheckerTest, AMalformedCatalogueKeepsStateAndLastUpdateAndIsAskedForInFullNextTime)
{
    // Seeds a time so that the first request carries If-Modified-Since and an overwritten value
    // would be noticed.
    settings().set_property(dj::SETTINGS_GENERAL, "last-update", "2026-01-01  00:00:00");
    server.route("/c.xml", {200, "text/xml", "<catalogue><version"});
    pointAt("/c.xml");
    updateChecker checker;
    QSignalSpy parsed(&checker, &updateChecker::triggerAboutDataDownload);
    checker.getUpdateFile(false);
    // The signal also follows a body that fails to parse. It means the reply was handled, not that
    // a catalogue was taken over.
    ASSERT_TRUE(waitFor(parsed));
    EXPECT_EQ(settings().get_property(dj::SETTINGS_GENERAL, "last-update"), "2026-01-01  00:00:00");
    EXPECT_TRUE(checker.versions().isEmpty());
    EXPECT_FALSE(server.received()[0].headers.value("if-modified-since").isEmpty());
    checker.getUpdateFile(false);
    ASSERT_TRUE(waitFor(parsed, 2));
    // The header must be gone now: a 304 answer would bring no body, and the last one received was
    // unusable.
    EXPECT_TRUE(server.received()[1].headers.value("if-modified-since").isEmpty());
}

TEST_F(UpdateCheckerTest, RepliesAreRoutedByTheirRequest)
{
    // A news page served as xml is a failed page, never a catalogue.
    server.route("/c.xml", {200, "text/xml",
                               catalogue(release("LINUX", "9.0"),
                                   QString("<news_v2 id=\"4\"><html>%1</html></news_v2>").arg(server.url("/n")))});
    // 99.0 is a marker. Were the reply judged by its content type and not by the request it
    // belongs to, this number would displace 9.0 and the parsed signal would come twice.
    server.route("/n", {200, "application/xml", catalogue(release("LINUX", "99.0"))});
    pointAt("/c.xml");
    updateChecker checker;
    QSignalSpy parsed(&checker, &updateChecker::triggerAboutDataDownload);
    QSignalSpy news(&checker, &updateChecker::show_news);
    // Asked before any news exists, this leaves a question open, which the failed page must not
    // answer with show_news.
    EXPECT_FALSE(checker.checkForNews(-1));
    checker.getUpdateFile(false);
    ASSERT_TRUE(waitFor(parsed));
    // The page's address is known only from the parsed catalogue, so its failure comes later and
    // is polled for, up to 50 × 20 ms = 1 second.
    for (int i = 0; i < 50 && !checker.newsItems().isEmpty(); ++i)
        QTest::qWait(20);
    EXPECT_EQ(parsed.count(), 1);
    EXPECT_EQ(checker.getSoftwareVersionForCurrentOS().number, "9.0");
    EXPECT_TRUE(checker.newsItems().isEmpty()); // the failed page's item is dropped
    EXPECT_EQ(news.count(), 0);
}

TEST_F(UpdateCheckerTest, RefusedAndUnconfiguredEndpointsOpenNoSocket)
{
    updateChecker checker;
    EXPECT_FALSE(checker.isConfigured());
    checker.getUpdateFile(false);
    QSignalSpy found(&checker, &updateChecker::new_version_found);
    checker.checkForUpdate(); // answered at once: nothing on its way
    EXPECT_EQ(found.count(), 1);
    EXPECT_FALSE(checker.get_setup());

    // Plain http is refused for a host other than this machine; ftp is refused even for a loopback
    // address.
    for (const char* address : {"http://example.org/c.xml", "ftp://127.0.0.1/c.xml", "file:///tmp/c.xml"}) {
        SCOPED_TRACE(address);
        settings().set_property(dj::SETTINGS_GENERAL, "update-catalogue-url", address);
        checker.getUpdateFile(false);
        checker.checkForUpdate();
    }
    // One answer from the unconfigured check plus one for each of the three refused addresses. No
    // event loop ran in between, so a refused fetch must not leave the checker waiting.
    EXPECT_EQ(found.count(), 4);
    EXPECT_TRUE(dj::common::isFetchAllowed(QUrl("http://[::1]:80/x")));
    EXPECT_TRUE(dj::common::isFetchAllowed(QUrl("http://localhost/x")));
    // Credentials in the address rule it out even over https.
    EXPECT_FALSE(dj::common::isFetchAllowed(QUrl("https://user:pw@example.org/x")));
}

TEST_F(UpdateCheckerTest, ATlsHandshakeFailureEndsAsAFailedRequest)
{
    // A TLS listener whose handshake can never be trusted: nothing answers as a catalogue.
    QTcpServer tls;
    // No port is given, so the system picks a free one, which serverPort() reports below.
    ASSERT_TRUE(tls.listen(QHostAddress::LocalHost));
    QObject::connect(&tls, &QTcpServer::newConnection, &tls, [&tls] {
        while (QTcpSocket* socket = tls.nextPendingConnection()) {
            // The length is passed because the data contains a zero byte, where a QByteArray built
            // from the pointer alone would stop.
            socket->write(QByteArray("\x15\x03\x03\x00\x02\x02\x28", 7)); // a TLS alert: handshake failure
            socket->disconnectFromHost();
        }
    });
    settings().set_property(dj::SETTINGS_GENERAL, "update-catalogue-url",
        QString("https://127.0.0.1:%1/c.xml").arg(tls.serverPort()));
    updateChecker checker;
    QSignalSpy parsed(&checker, &updateChecker::triggerAboutDataDownload);
    QSignalSpy found(&checker, &updateChecker::new_version_found);
    checker.getUpdateFile(false);
    checker.checkForUpdate();
    // Unlike a malformed body, a failed request sends no parsed signal to wait for, so a fixed
    // time is allowed for it to end.
    QTest::qWait(500);
    EXPECT_EQ(parsed.count(), 0);
    EXPECT_TRUE(checker.versions().isEmpty());
}

TEST_F(UpdateCheckerTest, NewsChoiceByLanguageAndVersion)
{
    struct Case
    {
        const char* language;
        QString items;
        qint64 last;
        qint64 firstNews;
    };
    const auto item = [](int id, const char* language, const char* version = "") {
        return QString("<news_v2 id=\"%1\" language=\"%2\" version=\"%3\"/>").arg(id).arg(language, version);
    };
    // The first suitable item in catalogue order wins, so "default" as item 1 beats a later "de".
    // "Default" matches in any letter case, but a language doesn't: for fr_BE, "FR" is passed over
    // and "fr" taken. Ids must be greater than the last one seen, so last = 1 gives item 2.
    // GetFirstNews() is expected to return item 1 in the fifth case although its version is 6.9.0;
    // version matching is checked separately below.
    const QList<Case> cases = {
        {"de_DE", item(1, "default") + item(2, "de"), -1, 1},
        {"es_ES", item(1, "default") + item(2, "de"), -1, 1},
        {"def", item(1, "fr") + item(2, "Default"), -1, 2},
        {"fr_BE", item(1, "FR") + item(2, "fr"), -1, 2},
        {"de_DE", item(1, "de", "6.9.0") + item(2, "de", "6.08.1"), -1, 1},
        {"de_DE", item(1, "de") + item(2, "de"), 1, 2},
        {"de_DE", item(0, "de"), -1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.language + c.items.toStdString());
        updateChecker checker;
        checker.setLanguage(c.language);
        ASSERT_TRUE(checker.parseXml(catalogue({}, c.items), false));
        QSignalSpy first(&checker, &updateChecker::show_news);
        EXPECT_EQ(checker.GetFirstNews(c.last).id, c.firstNews);
        // Items without a page are complete but never shown.
        EXPECT_FALSE(checker.checkForNews(c.last));
        EXPECT_EQ(first.count(), 0);
    }
    struct Match
    {
        const char* version;
        bool matches;
    };
    // Parts compare as numbers, so 08 equals 8. An empty version matches, parts left out aren't
    // compared (6.8 fits 6.8.1) and an unreadable part is skipped.
    for (const Match& m : {Match {"", true}, Match {"6.8.1", true}, Match {"6.08.1", true}, Match {"6.9.0", false},
             Match {"6.8", true}, Match {"6.x.1", true}}) {
        SCOPED_TRACE(m.version);
        EXPECT_EQ(updateChecker::matchesVersion(m.version, "6.8.1"), m.matches);
    }
}

TEST_F(UpdateCheckerTest, DeferredNewsRunOnceAfterTheLastPageAndAFailedPageIsDropped)
{
    const auto news = [this](int id, const char* language, const char* page) {
        return QString("<news_v2 id=\"%1\" language=\"%2\"><html>%3</html></news_v2>").arg(id).arg(language, server.url(page));
    };
    server.route("/c.xml", {200, "text/xml",
                               catalogue({}, news(6, "default", "/all") + news(5, "de", "/de") + news(7, "de", "/gone")
                                       + "<news_v2 id=\"8\" language=\"de\"/>")});
    server.route("/de", {200, "text/html; charset=utf-8", "<p>Grüße</p>", 200});
    server.route("/all", {200, "text/html", "<p>all</p>"});
    server.route("/gone", {500, "text/html", "x"});
    pointAt("/c.xml");
    updateChecker checker;
    checker.setLanguage("de_DE");
    QSignalSpy shown(&checker, &updateChecker::show_news);
    QSignalSpy last(&checker, &updateChecker::show_last_news);
    // Both questions are asked while nothing is loaded; each must be kept and answered once when
    // the pages are in.
    checker.GetLastNews();
    EXPECT_FALSE(checker.checkForNews(-1));
    checker.getUpdateFile(false);
    ASSERT_TRUE(waitFor(shown));
    QTest::qWait(100);
    ASSERT_EQ(shown.count(), 1);
    // Item 6 stands first in the catalogue and "default" suits de_DE, so it is shown ahead of the
    // German item 5.
    EXPECT_EQ(shown[0][0].value<News>().id, 6);
    EXPECT_EQ(shown[0][0].value<News>().content, "<p>all</p>");
    // The about page's news prefers the language's item to an earlier "default" one.
    ASSERT_EQ(last.count(), 1);
    EXPECT_EQ(last[0][0].value<News>().id, 5);
    // The page is stored as percent-encoded UTF-8: ü becomes %C3%BC and ß becomes %C3%9F.
    EXPECT_EQ(settings().get_property(dj::SETTINGS_ABOUT, "news-content"), "%3Cp%3EGr%C3%BC%C3%9Fe%3C%2Fp%3E");
    // Of the four items, 7 went with its status 500. Item 8 names no page, so there was nothing to
    // fail and it stays.
    EXPECT_EQ(checker.newsItems().size(), 3); // the failed page's item is gone
}

TEST_F(UpdateCheckerTest, NotificationsAreChosenByKindAndIdAndTheirPagesFetched)
{
    updateChecker checker;
    checker.setCatalogueNotifications({{"academy", 5, "a5"}, {"help", 3, "h3"}, {"academy", 7, "a7"}, {"news", 9, "n"}});
    // The first argument is the last academy id seen, the second the last help id. Academy 5 isn't
    // greater than 5 and drops out, help 3 is greater than -1, and the kind "news" is left out.
    // The result keeps the list's order.
    const QList<Notification> newer = checker.getNotifications(5, -1);
    ASSERT_EQ(newer.size(), 2);
    EXPECT_EQ(newer[0].name, "help");
    EXPECT_EQ(newer[1].id, 7);

    // Three cases in one catalogue: a text that is an address is replaced by the page it names,
    // plain words stay as they are, and a target without text is not returned, which leaves two.
    server.route("/c.xml", {200, "text/xml",
                               catalogue({}, QString("<notifications><target name=\"help\" id=\"4\"><text>%1</text></target>"
                                                     "<target name=\"academy\" id=\"8\"><text>plain words</text></target>"
                                                     "<target name=\"help\" id=\"9\"/></notifications>")
                                                 .arg(server.url("/help")))});
    server.route("/help", {200, "text/html", "<b>help page</b>"});
    pointAt("/c.xml");
    QSignalSpy parsed(&checker, &updateChecker::triggerAboutDataDownload);
    checker.getUpdateFile(false);
    ASSERT_TRUE(waitFor(parsed));
    // The help page arrives after the parsed signal, so its text is polled for, up to 2 seconds.
    // value(0) gives a default entry if the list is empty, where an index would fail.
    for (int i = 0; i < 100 && checker.getNotifications(-1, -1).value(0).text != "<b>help page</b>"; ++i)
        QTest::qWait(20);
    const QList<Notification> all = checker.getNotifications(-1, -1);
    ASSERT_EQ(all.size(), 2);
    EXPECT_EQ(all[0].text, "<b>help page</b>");
    EXPECT_EQ(all[1].text, "plain words");
}

TEST_F(UpdateCheckerTest, OnlyWebAddressesLeaveForTheBrowser)
{
    // Refused are schemes other than http and https, relative addresses, addresses with a user
    // name and those without a host. The opener must not even be called for them.
    for (const char* address : {"ftp://x/y", "file:///etc/passwd", "javascript:alert(1)", "relative/page",
             "https://user@host/x", "https:///nohost"}) {
        SCOPED_TRACE(address);
        EXPECT_FALSE(dj::common::openWebUrl(QUrl(address)));
    }
    EXPECT_TRUE(opened.isEmpty());
    // QUrl turns the scheme into lower case, so the capitals make no difference.
    EXPECT_TRUE(dj::common::openWebUrl(QUrl("HTTPS://example.org/a")));
    EXPECT_EQ(opened.size(), 1);
}

} // namespace
