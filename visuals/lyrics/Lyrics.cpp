/*
 * Drives a lyrics page in a browser from the deck's state. Lines arrive through setTimestamps or
 * setText, are kept in m_lines and are handed to the page as a script; setPosition, play, pause
 * and the rest then send short scripts that keep its animations in step. Showing moves the object
 * onto its own thread, where run opens the page and serves events until endShow closes it and the
 * object moves back. A poll hands the lines over again until the page reports animations. The host
 * pointer is shared under m_mutex, and m_hidden and m_showAgain are atomic because other threads
 * touch them.
 */
#include "visuals/lyrics/Lyrics.h"

#include "core/global_settings.h"
#include "core/sched.h"
#include "platform/webui/BrowserLauncher.h"
#include "platform/webui/WebServer.h"
#include "visuals/lyrics/LyricsLookup.h"
#include "visuals/lyrics/LyricsPage.h"

#include <QCoreApplication>
#include <QFile>
#include <QLoggingCategory>
#include <QStandardPaths>
#include <QtConcurrentRun>
#include <algorithm>

#include <chrono>

namespace dj::lyrics {

namespace {

Q_LOGGING_CATEGORY(lcLyrics, "quvara.visuals.lyrics")

constexpr qint64 kMinUpdateMs = 42;

// A monotonic clock, so a change of the system time does not shift the song position. Its values
// must not be mixed with m_lastUpdate, which holds wall-clock time.
qint64 steadyMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

QString animationsScript(const QString& body)
{
    return u"for (var i = 0; i < document.getAnimations().length; i++) document.getAnimations()[i]."_qs + body + u";"_qs;
}

// Pairs the local server with the browser that displays its page. In show the server has to be up
// and hold its files before the launcher is given its address; if the server does not start, no
// launcher is created.
class BrowserHost : public LyricsHost {
public:
    BrowserHost()
        : m_profile(QStandardPaths::writableLocation(QStandardPaths::CacheLocation) + u"/lyrics-browser"_qs)
    {
    }
    ~BrowserHost() override { close(); }
    bool show(const QString& document) override
    {
        if (!m_server.start())
            return false;
        m_server.setFile(QString(), document.toUtf8(), "text/html; charset=utf-8");
        m_server.setFile(u"webui.js"_qs, quvara::webui::WebServer::bridgeScript(), "text/javascript");
        // A file missing from the program leaves the browser its own font or icon.
        for (const PageFile& file : pageFiles()) {
            QFile resource(file.resource);
            if (resource.open(QIODevice::ReadOnly))
                m_server.setFile(file.name, resource.readAll(), file.mimeType);
        }
        // The browser's process belongs to the thread that shows the page, which also closes it.
        m_browser = std::make_unique<quvara::webui::BrowserLauncher>(m_profile);
        return m_browser->show(m_server.address());
    }
    void close() override
    {
        // The launcher goes first, while the server behind its page is still up.
        m_browser.reset();
        m_server.stop();
    }
    bool isShown() const override { return m_server.isShown(); }
    void run(const QString& script) override { m_server.run(script); }
    std::optional<QString> script(const QString& script) override
    {
        // The bridge evaluates an expression; "return x;" is the page's own form.
        QString body = script.trimmed();
        // For example, "return x;" becomes "(function(){return x;})()". Other scripts pass through
        // trimmed.
        if (body.startsWith(u"return "_qs))
            body = u"(function(){"_qs + body + u"})()"_qs;
        return m_server.script(body, kPageAnswerTimeoutMs);
    }

private:
    quvara::webui::WebServer m_server;
    QString m_profile;
    std::unique_ptr<quvara::webui::BrowserLauncher> m_browser;
};

} // namespace

std::unique_ptr<LyricsHost> makeBrowserHost()
{
    return std::make_unique<BrowserHost>();
}

Lyrics::Lyrics(std::unique_ptr<LyricsHost> host)
    : m_host(std::move(host))
    , m_lastUpdate(QDateTime::currentMSecsSinceEpoch())
    , m_poll(new QTimer(this))
    , m_heldPosition(new QTimer(this))
    , m_pollAnswer(new QFutureWatcher<int>(this))
{
    const dj::cfg_vjing cfg = dj::global_settings.vjing.get();
    m_quality = cfg.quality;
    m_pageScript = pageScriptTemplate(cfg.background);
    m_poll->setInterval(2000);
    connect(m_poll, &QTimer::timeout, this, &Lyrics::timeout);
    m_heldPosition->setSingleShot(true);
    // The timer sends the position worked out when it fires, not the one that was held back, which
    // would be up to 42 ms old.
    connect(m_heldPosition, &QTimer::timeout, this, [this] { setPosition(songPosition(), true); });
    connect(m_pollAnswer, &QFutureWatcher<int>::finished, this, &Lyrics::pollAnswered);
}

Lyrics::~Lyrics()
{
    // Cleared first, or run would queue a new showing as it ends.
    m_showAgain = false;
    hideLyrics();
    if (!wait(kShutdownWaitMs)) {
        // Every step on the lyrics thread is bounded (an answer, the browser's start or end):
        // it ends soon, and the object must outlive it.
        qCWarning(lcLyrics) << "the lyrics page is slow to close";
        wait();
    }
}

void Lyrics::setHost(std::unique_ptr<LyricsHost> host)
{
    hideLyrics();
    std::lock_guard lock(m_mutex);
    m_host = std::move(host);
}

std::shared_ptr<LyricsHost> Lyrics::host() const
{
    // The lock covers only the copy of the pointer. The copy keeps the host alive for the caller
    // even if setHost replaces it in the meantime.
    std::lock_guard lock(m_mutex);
    return m_host;
}

void Lyrics::setLookup(LyricsLookup* lookup)
{
    // Both directions are cut before the pointer changes, so the former lookup can neither receive
    // requests nor deliver lines here. As a QPointer, m_lookup reads as null once the lookup has
    // been destroyed.
    if (m_lookup) {
        m_lookup->disconnect(this);
        disconnect(this, &Lyrics::lookupRequested, m_lookup, nullptr);
    }
    m_lookup = lookup;
    if (!lookup)
        return;
    // Each side runs on its own thread: requests go to the lookup, its finds come back here.
    connect(this, &Lyrics::lookupRequested, lookup, [lookup](const QString& path, double seconds) {
        lookup->setAudioLength(seconds);
        lookup->setTrack(path);
    });
    connect(lookup, &LyricsLookup::timedLines, this, [this](const TimedLines& lines) {
        // Leftover static lines would make setTimestamps treat the timed ones as plain text.
        m_staticLines.clear();
        setTimestamps(lines);
    });
    connect(lookup, &LyricsLookup::text, this, [this](const QString& text, const QString& writer, const QString& copyright) {
        // The credit goes first because setText builds it into its last line.
        setCredit(writer, copyright);
        setText(text);
    });
    connect(lookup, &LyricsLookup::failed, this, [this](const QString& message) {
        emit lyricsError(int(dj::DJERROR_LYRICS), 0, QVariant::fromValue(dj::UIDJError(dj::DJERROR_LYRICS, message, 98)));
    });
}

void Lyrics::setTrack(const QString& path)
{
    // The length sent is the one held now, so setAudioLength has to come before setTrack.
    emit lookupRequested(path, m_audioLength);
}

QString Lyrics::browsersMessage()
{
    return QCoreApplication::translate("Lyrics", "Supported Web Browsers: Google Chrome, Mozilla Firefox");
}

bool Lyrics::running() const
{
    return m_staticLines.isEmpty() && m_songPlaying;
}

QString Lyrics::document() const
{
    const dj::cfg_vjing cfg = dj::global_settings.vjing.get();
    // Each arg call fills the lowest-numbered placeholders left, so this order of static flag,
    // rate, quality and position must match the template.
    const QString script = QString(m_pageScript)
                               .arg(m_staticLines.isEmpty() ? u"false"_qs : u"true"_qs, rateFactor(m_rate))
                               .arg(m_quality)
                               .arg(m_position);
    return pageDocument(pageStyle(cfg.font, cfg.background, running(), m_titleCss), script);
}

bool Lyrics::lyricsVisible() const
{
    return !m_hidden && host()->isShown();
}

// A script for a page that is not shown is dropped, not queued. The members still hold the state,
// and document() and the poll's hand-over bring it to a later page.
void Lyrics::runScript(const QString& script)
{
    const std::shared_ptr<LyricsHost> page = host();
    if (page->isShown())
        page->run(script);
}

void Lyrics::setTimestamps(const TimedLines& lines)
{
    m_lines = lines;
    const std::shared_ptr<LyricsHost> page = host();
    if (page->isShown()) {
        const std::optional<QString> answer = page->script(u"return [window.innerWidth, window.innerHeight];"_qs);
        // An answer such as "1280,720" gives two parts. No answer gives a single empty part, and
        // then, as with a zero side, the earlier size stays in use.
        const QStringList parts = answer.value_or(QString()).split(u',');
        const int w = parts.value(0).toInt();
        const int h = parts.value(1).toInt();
        if (parts.size() == 2 && w != 0 && h != 0)
            m_pageSize = QSize(w, h);
    }
    const LyricsHandOver handOver = handOverScript(lines, m_pageSize);
    // Kept so that document() later builds a page with the same title style.
    m_titleCss = handOver.titleCss;
    const dj::cfg_vjing cfg = dj::global_settings.vjing.get();
    runScript(u"document.getElementById(\"style\").innerHTML = "_qs + scriptString(pageStyle(cfg.font, cfg.background, running(), m_titleCss))
        + u";"_qs + handOver.arrayScript
        + u"document.getElementById(\"headers\").innerHTML = \"\";load = performance.now(); current = 0; wheel = "_qs
        + (m_staticLines.isEmpty() ? u"false"_qs : u"true"_qs) + u";"_qs);
    // Geometry scripts acted when the page was built; a new hand-over starts clean.
    m_pageScript = pageScriptTemplate(cfg.background);
    // Zero makes the last update look long past, so the thinning in setPosition cannot hold this
    // one back.
    m_lastUpdate = 0;
    // Lines that come while the deck plays start where it is now, not where it last reported.
    setPosition(songPosition(), true);
}

void Lyrics::setCredit(const QString& writer, const QString& copyright)
{
    m_writer = writer;
    m_copyright = copyright;
}

// Shows untimed text by giving it made-up times. Blank lines are dropped and the credit is added
// as one more entry: three lines of text get the keys 0, 1000 and 2000, and the credit 3000. Empty
// text leaves no entries and does not touch m_songPlaying.
void Lyrics::setText(const QString& text)
{
    m_lines.clear();
    m_staticLines.clear();
    for (const QString& line : text.split(u'\n'))
        if (!line.trimmed().isEmpty())
            m_staticLines << line;
    TimedLines lines;
    if (!m_staticLines.isEmpty()) {
        QStringList all = m_staticLines;
        all << m_writer + u"\n "_qs + m_copyright;
        for (qsizetype i = 0; i < all.size(); ++i)
            lines.insert(i * 1000, {1000, all.at(i)});
        m_songPlaying = false;
    }
    setTimestamps(lines);
}

// Changes the template for the next page built, not the page that is open. Scripts go before the
// last closing tags and so run in the order they were added; without those tags nothing is
// inserted. The next setTimestamps replaces the template and drops them.
void Lyrics::insertScript(const QString& script)
{
    const QString end = u"</body></html>"_qs;
    const qsizetype at = m_pageScript.lastIndexOf(end);
    if (at >= 0)
        m_pageScript.replace(at, end.size(), u"<script>"_qs + script + u"</script>"_qs + end);
}

void Lyrics::resizeLyrics(int width, int height)
{
    m_pageSize = QSize(width, height);
    insertScript(QStringLiteral("window.resizeTo(%1, %2);").arg(width).arg(height));
}

void Lyrics::moveLyrics(QPoint position)
{
    insertScript(QStringLiteral("window.moveTo(%1, %2);").arg(position.x()).arg(position.y()));
}

void Lyrics::showNormalLyrics()
{
    show();
}

void Lyrics::showMaximizedLyrics()
{
    // This has to precede show(), since run builds the document from the template on the new
    // thread.
    insertScript(u"window.resizeTo(screen.width, screen.height);"_qs);
    show();
}

void Lyrics::showFullScreenLyrics()
{
    insertScript(u"window.resizeTo(screen.width, screen.height);document.documentElement.requestFullscreen();"_qs);
    show();
}

void Lyrics::show()
{
    if (!m_hidden)
        return;
    if (isRunning()) {
        // The last showing is still closing its page.
        m_showAgain = true;
        return;
    }
    m_hidden = false;
    // Marks a new page, so a poll answer meant for the one before is ignored.
    ++m_shownSerial;
    // An object can only be moved away by the thread it lives on, so this is done here, before the
    // start. Slots called through queued connections then wait until run reaches exec.
    moveToThread(this);
    quvara::sched::startThread(this);
}

void Lyrics::run()
{
    quvara::sched::setThreadRole(quvara::sched::ROLE_UTILITY);
    // The server's start and the browser's launch wait here, not on the GUI thread.
    if (!host()->show(document())) {
        emit lyricsError(int(dj::DJERROR_LYRICS), 0,
            QVariant::fromValue(dj::UIDJError(dj::DJERROR_LYRICS, browsersMessage(), 98)));
    } else {
        // A page that opens later, or reloads, gets the lines again until it animates them.
        m_poll->start();
    }
    // Entered even when no browser opened, so each showing ends the same way, through endShow. A
    // hide requested during the launch waits in the queue until now.
    exec();
    m_poll->stop();
    m_pollAnswer->waitForFinished();
    // Only this thread can hand the object back, and it must do so before it ends, or queued calls
    // would find no event loop to run them.
    moveToThread(QCoreApplication::instance()->thread());
    // The exchange reads and clears the request in one step. The queued call then waits for the
    // thread to finish, because show() would otherwise still find it running and only set the flag
    // again, with no loop left to act on it.
    if (m_showAgain.exchange(false))
        QMetaObject::invokeMethod(
            this,
            [this] {
                wait(); // run is returning
                show();
            },
            Qt::QueuedConnection);
}

void Lyrics::hideLyrics()
{
    // Set before the page is closed, so lyricsVisible turns false at once and a poll tick that
    // still comes stops itself.
    m_hidden = true;
    if (isRunning()) {
        // Closing waits for the browser to end: the lyrics thread does it.
        QMetaObject::invokeMethod(this, [this] { endShow(); }, Qt::QueuedConnection);
        return;
    }
    endShow();
}

// Timers stop first so that no new question or position goes out during the close. quit comes last
// and ends the loop in run; on a thread that is not running it does nothing.
void Lyrics::endShow()
{
    m_poll->stop();
    m_heldPosition->stop();
    host()->close();
    // Closing ends a question still waiting for the page; the host is then released on this
    // thread, not by the pool.
    m_pollAnswer->waitForFinished();
    quit();
}

void Lyrics::timeout()
{
    if (m_hidden) {
        m_poll->stop();
        return;
    }
    if (m_pollAnswer->isRunning())
        return; // a slow page: one poll at a time
    m_pollSerial = m_shownSerial;
    // The task holds its own reference to the host and does not touch this object. It gives −1
    // when the page is closed or leaves the first question unanswered; an answer to the second
    // that is no number counts as 0.
    m_pollAnswer->setFuture(QtConcurrent::run([page = host()] {
        if (!page->isShown() || !page->script(u"return document.getElementById(\"headers\").innerHTML;"_qs))
            return -1;
        return page->script(u"return document.getAnimations().length;"_qs).value_or(QString()).toInt();
    }));
}

void Lyrics::pollAnswered()
{
    const int count = m_pollAnswer->future().isValid() && m_pollAnswer->future().resultCount() > 0 ? m_pollAnswer->result() : -1;
    if (m_hidden) {
        m_poll->stop();
        return;
    }
    // An answer for an earlier page, or none at all, changes nothing, and the poll asks again at
    // its next tick.
    if (m_pollSerial != m_shownSerial || count < 0)
        return;
    // Animations mean the lines have arrived, so polling ends. A count of 0 leads to another
    // hand-over below.
    if (count != 0) {
        m_poll->stop();
        return;
    }
    setTimestamps(m_lines);
}

qint64 Lyrics::songPosition() const
{
    if (!m_songPlaying || m_positionSetAt == 0)
        return m_position;
    // At 60000 ms with a rate of 5, 2000 ms after the report, the factor is 1.05 and the result
    // 62100.
    const double factor = (100.0 + double(m_rate)) / 100.0;
    return m_position + qint64(double(steadyMs() - m_positionSetAt) * factor);
}

void Lyrics::setPosition(qint64 ms, bool send)
{
    // Stored even when nothing is sent, so songPosition and document() work from the newest
    // report.
    m_position = ms;
    m_positionSetAt = steadyMs();
    if (!send || m_lines.isEmpty() || !m_staticLines.isEmpty())
        return;
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    if (now - m_lastUpdate < kMinUpdateMs) {
        // Thinned, not lost: the newest position is sent when the 42 ms are up.
        if (!m_heldPosition->isActive())
            m_heldPosition->start(int(std::clamp<qint64>(m_lastUpdate + kMinUpdateMs - now, 1, kMinUpdateMs)));
        return;
    }
    // This send is newer than the one held back, which is no longer needed.
    m_heldPosition->stop();
    m_lastUpdate = now;
    if (m_songPlaying) {
        // A playing page has to pick its line and restart its clock from the new position; a
        // paused one only has its animations moved there.
        listen();
        runScript(QStringLiteral("pos = %1;").arg(ms));
    } else {
        runScript(QStringLiteral("pos = %1;").arg(ms) + animationsScript(QStringLiteral("currentTime = %1").arg(ms)));
    }
}

void Lyrics::seek(qint64 ms)
{
    m_lastUpdate = 0;
    setPosition(ms, true);
}

void Lyrics::play()
{
    m_songPlaying = m_staticLines.isEmpty();
    if (!m_songPlaying)
        return;
    m_lastUpdate = 0;
    // Uses m_position because songPosition(), with m_songPlaying already set, would count the time
    // spent paused as played.
    setPosition(m_position, true);
}

// Sends the page a function that works out the song time itself, so it keeps going between
// updates. At position 10000 and rate 1.25, 2000 ms later the time is 12500; a next line at 15000
// is then 2500 / 1.25 = 2000 ms away, and the timer is set to 2001. The search stops at the first
// line not yet begun, so the array must be in time order. Without a positive rate no timer is set,
// which also avoids dividing by zero.
void Lyrics::listen()
{
    const QString s = rateFactor(m_rate);
    // The header shown is the last line started at the song time; the animations run at the
    // deck's rate from the position. When the shown line's animations have ended the page
    // moves on: at once when the next line has begun, else at its start (not every frame);
    // after the last line it rests. A newer script's timing replaces this one's.
    runScript(QStringLiteral("start = performance.now();pos = %1;rate = %2;clearTimeout(window.listenTimer);"
                             "function listen(){if (wheel){return;}var index = 0;"
                             "var time = %1 + (performance.now() - start) * %2;"
                             "for (var i = 1; i < array.length; i++){if (time > array[i].id){index = i;}else{break;}}"
                             "if (!array.length){return;}"
                             "document.getElementById(\"headers\").innerHTML = array[index].string;"
                             "counter = document.getAnimations().length;"
                             "for (var i = 0; i < counter; i++){document.getAnimations()[i].updatePlaybackRate(%2);"
                             "document.getAnimations()[i].play();document.getAnimations()[i].currentTime = time;}"
                             "var next = array[index + 1];"
                             "for (var i = array[index].min; i < array[index].max; i++){"
                             "let line = document.getElementById(\"line\" + i);if (line != null)line.onanimationend = () =>{"
                             "if (counter > 1){counter--;}else if (counter == 1){counter = 0;if (next && %2 > 0){"
                             "var now = %1 + (performance.now() - start) * %2;"
                             "window.listenTimer = setTimeout(listen, Math.max(0, (next.id - now) / %2) + 1);}}};}}"
                             "listen();")
            .arg(m_position)
            .arg(s));
}

void Lyrics::pause()
{
    m_songPlaying = false;
    // With counter at 0 the end-of-animation handlers do nothing, and clearing the timer keeps the
    // page from moving to the next line while paused.
    runScript(animationsScript(u"pause()"_qs) + u"counter = 0;clearTimeout(window.listenTimer);"_qs);
}

void Lyrics::stop()
{
    m_songPlaying = false;
    runScript(animationsScript(u"cancel()"_qs) + u"clearTimeout(window.listenTimer);"_qs);
}

void Lyrics::setRate(float pitch, qint64 ms)
{
    // The rate is stored first because listen, reached through setPosition, sends it along. The
    // caller supplies the position, as songPosition() would apply the new rate to time played at
    // the old one.
    m_rate = pitch;
    m_lastUpdate = 0;
    setPosition(ms, true);
}

void Lyrics::resetQuality()
{
    const int quality = dj::global_settings.vjing.get().quality;
    if (quality == m_quality)
        return;
    // Kept so that pages built later get the new quality too.
    m_quality = quality;
    runScript(QStringLiteral("quality = %1; window.dispatchEvent(new Event(\"resize\"));").arg(quality));
}

void Lyrics::clear()
{
    // Empties only what the page displays. m_lines stays, so a poll that is still running and
    // counts no animations hands the same lines over again.
    runScript(u"document.getElementById(\"headers\").innerHTML = \"\";load = performance.now();"_qs);
}

} // namespace dj::lyrics
