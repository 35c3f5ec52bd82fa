// The lyrics page's scripts, with a fake host in place of the server and browser.
#include "core/global_settings.h"
#include "visuals/lyrics/Lyrics.h"
#include "visuals/lyrics/LyricsPage.h"

#include "support/WebSocketTestPage.h"

#include <QElapsedTimer>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <iostream>

using namespace dj::lyrics;
using quvara::test::WebSocketTestPage;

namespace {

struct FakeHost : LyricsHost {
    bool opens = true;
    std::atomic<bool> shown = false;
    std::function<void()> whileAnswering; // runs while the caller waits for an answer
    QStringList* scripts;
    QString* document;
    explicit FakeHost(QStringList* s, QString* d)
        : scripts(s)
        , document(d)
    {
    }
    bool show(const QString& page) override
    {
        *document = page;
        shown = opens;
        return opens;
    }
    void close() override { shown = false; }
    bool isShown() const override { return shown; }
    void run(const QString& script) override { scripts->append(script); }
    std::optional<QString> script(const QString& script) override
    {
        if (whileAnswering)
            whileAnswering();
        if (script.contains(u"innerWidth"))
            return u"1600,900"_qs;
        if (script.contains(u"getAnimations().length"))
            return u"0"_qs;
        return u""_qs;
    }
};

struct LyricsFixture : ::testing::Test {
    QStringList scripts;
    QString document;
    FakeHost* host = nullptr;
    std::unique_ptr<Lyrics> lyrics;
    void SetUp() override
    {
        auto fake = std::make_unique<FakeHost>(&scripts, &document);
        host = fake.get();
        lyrics = std::make_unique<Lyrics>(std::move(fake));
    }
};

} // namespace

TEST(LyricsPage, HandOverFitsLinesAndNumbersSpans)
{
    TimedLines lines;
    lines.insert(1000, {3000, u"first line\nsecond line"_qs});
    lines.insert(5000, {2000, u"third"_qs});
    const LyricsHandOver out = handOverScript(lines, QSize(-1, -1));
    EXPECT_TRUE(out.arrayScript.startsWith(u"array = [];array.push({id: 1000, min: 0, max: 2,"_qs)) << out.arrayScript.toStdString();
    EXPECT_TRUE(out.arrayScript.contains(u"array.push({id: 5000, min: 2, max: 3,"_qs));
    EXPECT_TRUE(out.titleCss.contains(u"animation-duration: 3000ms; animation-delay: 1100ms; &:first-child { animation-delay: 1000ms; } &:last-child { animation-delay: 1200ms; }"_qs));
    EXPECT_TRUE(out.titleCss.contains(u"animation-duration: 2000ms; animation-delay: 5100ms; &:first-child { animation-delay: 5000ms; } &:last-child { animation-delay: 5200ms; }"_qs));
    EXPECT_TRUE(out.titleCss.contains(u".title1 span { padding-top: 25px; padding-bottom: 25px; font-size: 12vw;"_qs))
        << "one short word keeps the largest size";
}

TEST(LyricsPage, LinesStayTextInsideTheScript)
{
    // Quotes, backslashes, a script end and the line separator can neither end the string
    // nor the script element, and markup stays text.
    TimedLines lines;
    lines.insert(0, {1000, QStringLiteral("it's \\ </script><b>x</b> a\u2028b")});
    const QString script = handOverScript(lines, QSize(-1, -1)).arrayScript;
    EXPECT_FALSE(script.contains(u"</script>"_qs));
    EXPECT_FALSE(script.contains(QChar(0x2028)));
    EXPECT_TRUE(script.contains(u"it&#145;s"_qs));
    EXPECT_TRUE(script.contains(u"&amp;lt;b&amp;gt;"_qs) || script.contains(u"&lt;b&gt;"_qs)) << script.toStdString();
    EXPECT_EQ(scriptString(u"a'b\\c</"_qs), u"'a\\'b\\\\c\\x3c/'"_qs);
}

TEST_F(LyricsFixture, StaticTextPagesWithTheCreditAndIgnoresPlay)
{
    lyrics->showNormalLyrics();
    ASSERT_TRUE(lyrics->lyricsVisible());
    EXPECT_TRUE(document.contains(u"webui.js"_qs));
    EXPECT_TRUE(document.contains(u"Lyrics Licensed by LyricFind"_qs));
    lyrics->setCredit(u"W"_qs, u"C"_qs);
    lyrics->setText(u"a\n\nb"_qs);
    const TimedLines& lines = lyrics->timedLines();
    ASSERT_EQ(lines.keys(), (QList<qint64> {0, 1000, 2000}));
    EXPECT_EQ(lines.value(2000).second, u"W\n C"_qs);
    ASSERT_FALSE(scripts.isEmpty());
    EXPECT_TRUE(scripts.last().endsWith(u"wheel = true;"_qs));
    scripts.clear();
    lyrics->play();
    EXPECT_FALSE(lyrics->songPlaying());
    EXPECT_TRUE(scripts.isEmpty());
}

TEST_F(LyricsFixture, PositionUpdatesAreThrottledAndFollowThePlayState)
{
    lyrics->showNormalLyrics();
    TimedLines lines;
    lines.insert(1000, {2000, u"one"_qs});
    lyrics->setTimestamps(lines);
    scripts.clear();
    QTest::qWait(60);
    lyrics->setPosition(100, true);
    lyrics->setPosition(130, true); // within 42 ms of the last update
    ASSERT_EQ(scripts.size(), 1) << "nothing within 42 ms of the last update";
    QTest::qWait(60);
    lyrics->setPosition(200, true);
    ASSERT_EQ(scripts.size(), 2);
    EXPECT_TRUE(scripts.last().startsWith(u"pos = 200;"_qs));
    EXPECT_TRUE(scripts.last().contains(u"currentTime = 200"_qs)) << "paused: the animations are placed";
    lyrics->setSongPlaying(true);
    lyrics->setRate(6.0f, 5500);
    EXPECT_TRUE(scripts.at(scripts.size() - 2).contains(u"var time = 5500 + (performance.now() - start) * 1.06;"_qs))
        << scripts.at(scripts.size() - 2).toStdString();
    lyrics->pause();
    EXPECT_TRUE(scripts.last().contains(u"pause()"_qs));
    EXPECT_FALSE(lyrics->songPlaying());
    scripts.clear();
    lyrics->resetQuality(); // unchanged
    EXPECT_TRUE(scripts.isEmpty());
}

TEST_F(LyricsFixture, GeometryScriptsAddUpUntilTheNextHandOver)
{
    lyrics->resizeLyrics(800, 600);
    lyrics->moveLyrics({10, 20});
    const QString script = lyrics->pageScript();
    const qsizetype resize = script.indexOf(u"<script>window.resizeTo(800, 600);</script>"_qs);
    const qsizetype move = script.indexOf(u"<script>window.moveTo(10, 20);</script></body></html>"_qs);
    ASSERT_GE(resize, 0);
    EXPECT_GT(move, resize);
    lyrics->setTimestamps({});
    EXPECT_FALSE(lyrics->pageScript().contains(u"resizeTo"_qs));
}

TEST_F(LyricsFixture, NoBrowserSaysWhichAreSupported)
{
    host->opens = false;
    QSignalSpy errors(lyrics.get(), &Lyrics::lyricsError);
    lyrics->showNormalLyrics();
    ASSERT_EQ(errors.count(), 1);
    const auto error = errors.first().at(2).value<dj::UIDJError>();
    EXPECT_EQ(error.code, 15);
    EXPECT_EQ(error.text, Lyrics::browsersMessage());
    EXPECT_FALSE(lyrics->lyricsVisible());
}

TEST_F(LyricsFixture, PollResendsLinesUntilThePageAnimates)
{
    lyrics->showNormalLyrics();
    TimedLines lines;
    lines.insert(0, {1000, u"one"_qs});
    lyrics->setTimestamps(lines);
    scripts.clear();
    lyrics->timeout(); // a fresh page without animations gets the lines again
    ASSERT_TRUE(QTest::qWaitFor([&] { return !scripts.isEmpty(); }, 10000));
    EXPECT_TRUE(scripts.first().contains(u"array.push({id: 0,"_qs));
    lyrics->hideLyrics();
    scripts.clear();
    lyrics->timeout();
    EXPECT_TRUE(scripts.isEmpty());
    EXPECT_FALSE(lyrics->lyricsVisible());
}

TEST_F(LyricsFixture, StartsAtTheDecksOwnSpeed)
{
    // Until the deck reports a tempo the page runs at rate 1, not 1 % fast.
    lyrics->showNormalLyrics();
    EXPECT_TRUE(document.contains(u"var rate = 1;"_qs));
    lyrics->setSongPlaying(true);
    TimedLines lines;
    lines.insert(0, {1000, u"one"_qs});
    lyrics->setTimestamps(lines);
    const QStringList listen = scripts.filter(u"function listen()"_qs);
    ASSERT_EQ(listen.size(), 1) << scripts.join(u'\n').toStdString();
    EXPECT_TRUE(listen.first().contains(u"rate = 1;"_qs)) << listen.first().toStdString();
    EXPECT_TRUE(listen.first().contains(u"(performance.now() - start) * 1;"_qs));
}

TEST_F(LyricsFixture, NoLockIsHeldWhileThePageAnswers)
{
    // While a script waits for the page, another thread still learns whether the page is
    // shown, at once.
    lyrics->showNormalLyrics();
    std::atomic<int> waits = 0;
    std::atomic<int> blocked = 0;
    host->whileAnswering = [&] {
        ++waits;
        auto other = std::async(std::launch::async, [&] { return lyrics->lyricsVisible(); });
        if (other.wait_for(std::chrono::seconds(5)) != std::future_status::ready)
            ++blocked;
    };
    TimedLines lines;
    lines.insert(0, {1000, u"one"_qs});
    lyrics->setTimestamps(lines); // asks for the page size
    lyrics->timeout(); // asks for the headers and the animations, then hands the lines over again
    EXPECT_TRUE(QTest::qWaitFor([&] { return waits == 4; }, 10000)) << waits;
    EXPECT_EQ(blocked, 0);
}

namespace {

struct Fetched
{
    int status = 0;
    QByteArray body;
    QByteArray mimeType;
};

Fetched fetch(QNetworkAccessManager& network, const QUrl& url)
{
    QNetworkReply* reply = network.get(QNetworkRequest(url));
    QSignalSpy done(reply, &QNetworkReply::finished);
    if (!reply->isFinished() && !done.wait(10000))
        return {};
    Fetched out {reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), reply->readAll(),
        reply->rawHeader("Content-Type")};
    reply->deleteLater();
    return out;
}

} // namespace

// The real host with a "browser" that only notes the address it was given.
struct LyricsBrowserHost : ::testing::Test {
    QTemporaryDir dir;
    std::unique_ptr<Lyrics> lyrics;
    QUrl base;
    void SetUp() override
    {
        const QString addressFile = dir.filePath(u"address"_qs);
        const QString browser = dir.filePath(u"browser"_qs);
        QFile script(browser);
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        script.write("#!/bin/sh\nprintf %s \"$1\" > '" + addressFile.toLocal8Bit() + "'\n");
        script.close();
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv("QUVARA_LYRICS_BROWSER", browser.toLocal8Bit());
        lyrics = std::make_unique<Lyrics>(makeBrowserHost());
        QSignalSpy errors(lyrics.get(), &Lyrics::lyricsError);
        lyrics->showNormalLyrics();
        qunsetenv("QUVARA_LYRICS_BROWSER");
        ASSERT_EQ(errors.count(), 0);
        ASSERT_TRUE(QTest::qWaitFor([&] { return QFileInfo(addressFile).size() > 0; }, 10000));
        QFile address(addressFile);
        ASSERT_TRUE(address.open(QIODevice::ReadOnly));
        base = QUrl(QString::fromUtf8(address.readAll()));
        ASSERT_EQ(base.host(), u"127.0.0.1"_qs);
    }
};

TEST_F(LyricsBrowserHost, ServesThePageWithItsFontsAndIcon)
{
    // Every file the page refers to comes from the loopback server, none from elsewhere.
    QNetworkAccessManager network;
    network.setProxy(QNetworkProxy::NoProxy);
    const Fetched page = fetch(network, base);
    ASSERT_EQ(page.status, 200);
    // The page as served, and the other font's style: each reference is a relative name.
    const QString texts = QString::fromUtf8(page.body) + pageStyle(1, 0, false, {});
    QStringList names;
    static const QRegularExpression reference(uR"((?:url\('|href="|src=")([^'"]*))"_qs);
    for (auto it = reference.globalMatch(texts); it.hasNext();)
        names << it.next().captured(1);
    names.removeDuplicates();
    EXPECT_TRUE(names.contains(u"font/OpenSans-ExtraBold.ttf"_qs)) << names.join(u' ').toStdString();
    EXPECT_TRUE(names.contains(u"font/Roboto-Black.ttf"_qs));
    EXPECT_TRUE(names.contains(u"icon.svg"_qs));
    for (const QString& name : names) {
        SCOPED_TRACE(name.toStdString());
        EXPECT_FALSE(name.contains(u':')) << "no other host";
        EXPECT_EQ(fetch(network, base.resolved(QUrl(name))).status, 200);
    }
    for (const PageFile& file : pageFiles()) {
        SCOPED_TRACE(file.name.toStdString());
        QFile resource(file.resource);
        ASSERT_TRUE(resource.open(QIODevice::ReadOnly)) << "built into the program";
        const QByteArray bytes = resource.readAll();
        const Fetched served = fetch(network, base.resolved(QUrl(file.name)));
        EXPECT_EQ(served.status, 200);
        EXPECT_EQ(served.mimeType, file.mimeType);
        EXPECT_GT(bytes.size(), 100);
        EXPECT_TRUE(served.body == bytes);
    }
    lyrics->hideLyrics();
    EXPECT_EQ(fetch(network, base).status, 0) << "the server stops with the page";
}

TEST_F(LyricsBrowserHost, SilentPageHoldsTheCallerUpAtMostTheAnswerTime)
{
    WebSocketTestPage page;
    const QByteArray origin = "http://127.0.0.1:" + QByteArray::number(base.port());
    ASSERT_TRUE(page.open(quint16(base.port()), base.path().toUtf8() + "ws", origin));
    ASSERT_TRUE(QTest::qWaitFor([&] { return lyrics->lyricsVisible(); }, 10000));
    // The poll asks away from the caller: it returns at once.
    QElapsedTimer clock;
    clock.start();
    lyrics->timeout();
    const qint64 pollMs = clock.elapsed();
    std::cout << "poll of a silent page held the caller " << pollMs << " ms (bound 500 ms)" << std::endl;
    EXPECT_LT(pollMs, 500);
    EXPECT_TRUE(page.receive().endsWith("innerHTML;})()")) << "the probe reached the page";
    // A hand-over asks for the page size and waits for it, at most the answer time.
    TimedLines lines;
    lines.insert(0, {1000, u"one"_qs});
    clock.restart();
    lyrics->setTimestamps(lines);
    const qint64 handOverMs = clock.elapsed();
    const qint64 bound = kPageAnswerTimeoutMs + 900;
    std::cout << "unanswered size question held the caller " << handOverMs << " ms (bound " << bound << " ms)"
              << std::endl;
    EXPECT_GE(handOverMs, kPageAnswerTimeoutMs - 50);
    EXPECT_LT(handOverMs, bound);
    EXPECT_TRUE(page.receive().contains("innerWidth")) << "the size question reached the page";
}
