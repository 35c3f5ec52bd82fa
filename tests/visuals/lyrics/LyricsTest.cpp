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

#include <QThread>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <iostream>
#include <mutex>
#include <thread>

using namespace dj::lyrics;
using quvara::test::WebSocketTestPage;

namespace {

// What the page was given, from the lyrics thread; read on the test's thread.
struct PageRecord {
    mutable std::mutex mutex;
    QStringList runs;
    QString page;
    QStringList scripts() const
    {
        std::lock_guard lock(mutex);
        return runs;
    }
    QString document() const
    {
        std::lock_guard lock(mutex);
        return page;
    }
    void clear()
    {
        std::lock_guard lock(mutex);
        runs.clear();
    }
};

struct FakeHost : LyricsHost {
    std::atomic<bool> opens = true;
    std::atomic<bool> shown = false;
    std::function<void()> whileAnswering; // runs while the caller waits for an answer
    PageRecord* record;
    explicit FakeHost(PageRecord* r)
        : record(r)
    {
    }
    bool show(const QString& page) override
    {
        std::lock_guard lock(record->mutex);
        record->page = page;
        shown = opens.load();
        return opens;
    }
    void close() override { shown = false; }
    bool isShown() const override { return shown; }
    void run(const QString& script) override
    {
        std::lock_guard lock(record->mutex);
        record->runs.append(script);
    }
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

// Runs `f` where the object lives and returns once it has run, as the window's signals
// reach it: queued while the page is shown.
void onLyricsThread(Lyrics* lyrics, const std::function<void()>& f)
{
    if (lyrics->thread() == QThread::currentThread())
        f();
    else
        QMetaObject::invokeMethod(lyrics, f, Qt::BlockingQueuedConnection);
}

struct LyricsFixture : ::testing::Test {
    PageRecord page;
    FakeHost* host = nullptr;
    std::unique_ptr<Lyrics> lyrics;
    void SetUp() override
    {
        auto fake = std::make_unique<FakeHost>(&page);
        host = fake.get();
        lyrics = std::make_unique<Lyrics>(std::move(fake));
    }
    // Shows the page and waits until the lyrics thread has opened it.
    void show()
    {
        lyrics->showNormalLyrics();
        ASSERT_TRUE(QTest::qWaitFor([&] { return lyrics->lyricsVisible(); }, 10000));
        ASSERT_NE(lyrics->thread(), QThread::currentThread()) << "shown, the object runs on its own thread";
    }
    void on(const std::function<void()>& f) { onLyricsThread(lyrics.get(), f); }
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
    show();
    EXPECT_TRUE(page.document().contains(u"webui.js"_qs));
    EXPECT_TRUE(page.document().contains(u"Lyrics Licensed by LyricFind"_qs));
    TimedLines lines;
    on([&] {
        lyrics->setCredit(u"W"_qs, u"C"_qs);
        lyrics->setText(u"a\n\nb"_qs);
        lines = lyrics->timedLines();
    });
    ASSERT_EQ(lines.keys(), (QList<qint64> {0, 1000, 2000}));
    EXPECT_EQ(lines.value(2000).second, u"W\n C"_qs);
    ASSERT_FALSE(page.scripts().isEmpty());
    EXPECT_TRUE(page.scripts().last().endsWith(u"wheel = true;"_qs));
    page.clear();
    bool playing = true;
    on([&] {
        lyrics->play();
        playing = lyrics->songPlaying();
    });
    EXPECT_FALSE(playing);
    EXPECT_TRUE(page.scripts().isEmpty());
    // Hidden, the object is back on this thread.
    lyrics->hideLyrics();
    ASSERT_TRUE(lyrics->wait(10000));
    EXPECT_EQ(lyrics->thread(), QThread::currentThread());
    EXPECT_FALSE(lyrics->lyricsVisible());
}

TEST_F(LyricsFixture, PositionUpdatesAreThrottledAndFollowThePlayState)
{
    show();
    TimedLines lines;
    lines.insert(1000, {2000, u"one"_qs});
    on([&] { lyrics->setTimestamps(lines); });
    page.clear();
    QTest::qWait(60);
    on([&] {
        lyrics->setPosition(100, true);
        lyrics->setPosition(130, true); // within 42 ms of the last update
    });
    ASSERT_EQ(page.scripts().size(), 1) << "nothing within 42 ms of the last update";
    ASSERT_TRUE(QTest::qWaitFor([&] { return page.scripts().size() == 2; }, 5000)) << "the update held back follows";
    EXPECT_TRUE(page.scripts().last().startsWith(u"pos = 130;"_qs)) << page.scripts().last().toStdString();
    // A jump right after an update reaches the page at once, and the update held back
    // before it is not sent after it.
    on([&] {
        lyrics->setPosition(150, true);
        lyrics->seek(5000);
    });
    ASSERT_EQ(page.scripts().size(), 3);
    EXPECT_TRUE(page.scripts().last().startsWith(u"pos = 5000;"_qs));
    QTest::qWait(100);
    EXPECT_EQ(page.scripts().size(), 3);
    on([&] { lyrics->setPosition(200, true); });
    QStringList scripts = page.scripts();
    ASSERT_EQ(scripts.size(), 4);
    EXPECT_TRUE(scripts.last().startsWith(u"pos = 200;"_qs));
    EXPECT_TRUE(scripts.last().contains(u"currentTime = 200"_qs)) << "paused: the animations are placed";
    on([&] {
        lyrics->setSongPlaying(true);
        lyrics->setRate(6.0f, 5500);
    });
    scripts = page.scripts();
    EXPECT_TRUE(scripts.at(scripts.size() - 2).contains(u"var time = 5500 + (performance.now() - start) * 1.06;"_qs))
        << scripts.at(scripts.size() - 2).toStdString();
    bool playing = true;
    on([&] {
        lyrics->pause();
        playing = lyrics->songPlaying();
    });
    EXPECT_TRUE(page.scripts().last().contains(u"pause()"_qs));
    EXPECT_FALSE(playing);
    page.clear();
    on([&] { lyrics->resetQuality(); }); // unchanged
    EXPECT_TRUE(page.scripts().isEmpty());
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
    // The error comes from the lyrics thread: received here, queued.
    QObject receiver;
    QList<dj::UIDJError> errors;
    QObject::connect(lyrics.get(), &Lyrics::lyricsError, &receiver,
        [&](int, int, const QVariant& error) { errors << error.value<dj::UIDJError>(); });
    lyrics->showNormalLyrics();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !errors.isEmpty(); }, 10000));
    EXPECT_EQ(errors.size(), 1);
    EXPECT_EQ(errors.first().code, 15);
    EXPECT_EQ(errors.first().text, Lyrics::browsersMessage());
    EXPECT_FALSE(lyrics->lyricsVisible());
}

TEST_F(LyricsFixture, PollResendsLinesUntilThePageAnimates)
{
    show();
    TimedLines lines;
    lines.insert(0, {1000, u"one"_qs});
    on([&] { lyrics->setTimestamps(lines); });
    page.clear();
    on([&] { lyrics->timeout(); }); // a fresh page without animations gets the lines again
    ASSERT_TRUE(QTest::qWaitFor([&] { return !page.scripts().isEmpty(); }, 10000));
    EXPECT_TRUE(page.scripts().first().contains(u"array.push({id: 0,"_qs));
    lyrics->hideLyrics();
    ASSERT_TRUE(lyrics->wait(10000));
    page.clear();
    lyrics->timeout();
    QTest::qWait(100);
    EXPECT_TRUE(page.scripts().isEmpty());
    EXPECT_FALSE(lyrics->lyricsVisible());
}

TEST_F(LyricsFixture, ShownAgainWhileClosingOpensAFreshPage)
{
    // The window hides and shows again at once: the second showing waits for the first to end.
    show();
    lyrics->hideLyrics();
    lyrics->showNormalLyrics();
    ASSERT_TRUE(QTest::qWaitFor([&] { return lyrics->lyricsVisible(); }, 10000));
    EXPECT_NE(lyrics->thread(), QThread::currentThread());
}

TEST_F(LyricsFixture, StartsAtTheDecksOwnSpeed)
{
    // Until the deck reports a tempo the page runs at rate 1, not 1 % fast.
    show();
    EXPECT_TRUE(page.document().contains(u"var rate = 1;"_qs));
    TimedLines lines;
    lines.insert(0, {1000, u"one"_qs});
    on([&] {
        lyrics->setSongPlaying(true);
        lyrics->setTimestamps(lines);
    });
    const QStringList scripts = page.scripts();
    const QStringList listen = scripts.filter(u"function listen()"_qs);
    ASSERT_EQ(listen.size(), 1) << scripts.join(u'\n').toStdString();
    EXPECT_TRUE(listen.first().contains(u"rate = 1;"_qs)) << listen.first().toStdString();
    EXPECT_TRUE(listen.first().contains(u"(performance.now() - start) * 1;"_qs));
}

TEST_F(LyricsFixture, NoLockIsHeldWhileThePageAnswers)
{
    // While a script waits for the page, another thread still learns whether the page is
    // shown, at once.
    show();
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
    on([&] {
        lyrics->setTimestamps(lines); // asks for the page size
        lyrics->timeout(); // asks for the headers and the animations, then hands the lines over again
    });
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
    // Shell lines run by the browser before it notes the address; "exec" it to keep it alive.
    virtual QByteArray browserBody() const { return {}; }
    void SetUp() override
    {
        const QString addressFile = dir.filePath(u"address"_qs);
        const QString browser = dir.filePath(u"browser"_qs);
        QFile script(browser);
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        script.write("#!/bin/sh\nprintf %s \"$1\" > '" + addressFile.toLocal8Bit() + "'\n" + browserBody());
        script.close();
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv("QUVARA_LYRICS_BROWSER", browser.toLocal8Bit());
        lyrics = std::make_unique<Lyrics>(makeBrowserHost());
        QObject receiver;
        int errors = 0;
        QObject::connect(lyrics.get(), &Lyrics::lyricsError, &receiver, [&] { ++errors; });
        lyrics->showNormalLyrics();
        // The lyrics thread starts the browser: the command stays set until it has.
        const bool started = QTest::qWaitFor([&] { return QFileInfo(addressFile).size() > 0; }, 10000);
        qunsetenv("QUVARA_LYRICS_BROWSER");
        ASSERT_TRUE(started);
        ASSERT_EQ(errors, 0);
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
    ASSERT_TRUE(lyrics->wait(10000));
    EXPECT_EQ(fetch(network, base).status, 0) << "the server stops with the page";
}

namespace {

// The longest the GUI thread's event loop went without serving a 5 ms timer.
struct StallMeter {
    QTimer timer;
    QElapsedTimer clock;
    qint64 last = 0;
    qint64 longest = 0;
    StallMeter()
    {
        timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&timer, &QTimer::timeout, [this] {
            const qint64 now = clock.elapsed();
            longest = std::max(longest, now - last);
            last = now;
        });
        clock.start();
        timer.start(5);
    }
};

// A page that connects and never answers, on a thread of its own; it notes what it hears.
struct SilentPage {
    std::mutex mutex;
    QList<std::pair<qint64, QByteArray>> heard; // ms since opening, frame
    std::atomic<bool> open = false;
    std::atomic<bool> done = false;
    std::thread thread;
    SilentPage(quint16 port, QByteArray path, QByteArray origin)
        : thread([=, this] {
            WebSocketTestPage page;
            open = page.open(port, path, origin);
            QElapsedTimer clock;
            clock.start();
            while (open && !done) {
                const QByteArray frame = page.receive();
                if (frame.isEmpty()) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(10)); // closed
                    continue;
                }
                std::lock_guard lock(mutex);
                heard.append({clock.elapsed(), frame});
            }
        })
    {
    }
    ~SilentPage()
    {
        done = true;
        thread.join();
    }
    // When the first frame containing `text` came, −1 when none did.
    qint64 heardAt(const QByteArray& text)
    {
        std::lock_guard lock(mutex);
        for (const auto& [ms, frame] : heard)
            if (frame.contains(text))
                return ms;
        return -1;
    }
};

} // namespace

// A browser that ignores the request to end: closing it takes the kill.
struct LyricsStubbornBrowser : LyricsBrowserHost {
    QByteArray browserBody() const override { return "trap '' TERM\nexec sleep 60\n"; }
};

TEST_F(LyricsStubbornBrowser, SilentPageAndStubbornBrowserNeverStallTheGuiThread)
{
    const QByteArray origin = "http://127.0.0.1:" + QByteArray::number(base.port());
    SilentPage page(quint16(base.port()), base.path().toUtf8() + "ws", origin);
    ASSERT_TRUE(QTest::qWaitFor([&] { return lyrics->lyricsVisible(); }, 10000));
    StallMeter meter;
    // As the window's signals would: the poll, a hand-over (it asks the page's size first),
    // a position, then hiding.
    TimedLines lines;
    lines.insert(0, {1000, u"one"_qs});
    Lyrics* l = lyrics.get();
    QMetaObject::invokeMethod(l, [l] { l->timeout(); });
    QMetaObject::invokeMethod(l, [l, lines] { l->setTimestamps(lines); });
    QMetaObject::invokeMethod(l, [l] { l->setPosition(500, true); });
    EXPECT_TRUE(QTest::qWaitFor([&] { return page.heardAt("array = [];") >= 0; }, 10000));
    lyrics->hideLyrics();
    EXPECT_TRUE(QTest::qWaitFor([&] { return lyrics->isFinished(); }, 10000));
    const qint64 stall = meter.longest;
    constexpr qint64 kStallBoundMs = 250;
    const qint64 asked = page.heardAt("innerWidth");
    const qint64 handedOver = page.heardAt("array = [];");
    std::cout << "GUI thread's longest stall " << stall << " ms (bound " << kStallBoundMs
              << " ms); the lyrics thread waited " << handedOver - asked << " ms for the silent page (its bound "
              << kPageAnswerTimeoutMs << " ms)" << std::endl;
    EXPECT_LT(stall, kStallBoundMs);
    EXPECT_GE(page.heardAt("innerHTML;})()"), 0) << "the poll's probe reached the page";
    ASSERT_GE(asked, 0) << "the size question reached the page";
    EXPECT_GE(handedOver - asked, kPageAnswerTimeoutMs - 50) << "the wait happened, elsewhere";
    EXPECT_EQ(lyrics->thread(), QThread::currentThread());
}
