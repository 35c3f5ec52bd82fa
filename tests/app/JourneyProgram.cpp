/*
 * Runs the program on a private virtual X display with its own home folder, and acts on it as a
 * person would through the xdotool command. What the program shows comes back as a JSON widget
 * dump, asked for with a signal; what it plays comes back as WAV files its null outputs write.
 * start() must succeed before the other steps, because it sets the display, the dump path and the
 * log that they read. The waiting calls take fresh dumps until a condition holds, and the actions
 * click where a dump said a widget was, so a position is only as good as the dump it came from.
 * The free functions at the end measure sound, table rows and pictures without touching the
 * program.
 */
#include "JourneyProgram.h"

#include "support/EndWithTheTest.h"
#include <gtest/gtest.h>
#include "platform/codec/AudioDecoder.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPainter>
#include <QRegularExpression>
#include <QThread>
#include <QUuid>
#include <QtEndian>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <csignal>
#include <cstring>
#include <numbers>
#include <unistd.h>

namespace quvara::test {

namespace {

// The pause between looks in waitUntil() and listen(), and the longest single wait for output in
// start().
constexpr int kPollMs = 100;

// Turns one dumped object into a widget. Numbers that the dump may leave out get values that
// cannot be mistaken for a real 0: a row of 0 is the first row, while -1 means that no row was
// given.
JourneyWidget fromJson(const QJsonObject& o)
{
    JourneyWidget w;
    w.name = o["name"].toString();
    w.className = o["class"].toString();
    w.text = o["text"].toString();
    w.tip = o["tip"].toString();
    w.value = o["value"].toInt();
    w.presses = o["presses"].toInt();
    // -100 stands for no deck, and waitForName() takes the same number to mean that the deck does
    // not matter.
    w.deck = o.contains("deck") ? o["deck"].toInt() : -100;
    w.window = o["window"].toInt();
    w.row = o.contains("row") ? o["row"].toInt() : -1;
    w.frames = o.contains("frames") ? o["frames"].toInt() : -1;
    w.firstBeat = o.contains("firstBeat") ? o["firstBeat"].toDouble() : -1.0;
    w.position = o.contains("position") ? o["position"].toDouble() : -1.0;
    w.stemsTo = o.contains("stemsTo") ? o["stemsTo"].toDouble() : -1.0;
    for (const QJsonValue weight : o["stems"].toArray())
        w.stems.push_back(weight.toDouble());
    w.lit = o["lit"].toBool();
    // A widget counts as enabled unless the dump says otherwise; the other flags count as false
    // when absent.
    w.enabled = o["enabled"].toBool(true);
    w.modal = o["modal"].toBool();
    w.focus = o["focus"].toBool();
    w.rect = QRect(o["x"].toInt(), o["y"].toInt(), o["w"].toInt(), o["h"].toInt());
    return w;
}

// A radix-2 Fourier transform in place, without scaling. The size must be a power of two, which
// bandDb() keeps by always passing 4096 values.
void fft(std::vector<std::complex<double>>& a)
{
    const size_t n = a.size();
    // Puts the values in bit-reversed order, with j running as the mirror image of i. For n = 8, i
    // = 1 gives j = 4 and i = 3 gives j = 6, so those two pairs change places and the rest stay.
    for (size_t i = 1, j = 0; i < n; ++i) {
        size_t bit = n >> 1;
        for (; j & bit; bit >>= 1)
            j ^= bit;
        j ^= bit;
        // Each pair turns up twice, once from either side; swapping only when i is the smaller
        // keeps the second meeting from undoing the first.
        if (i < j)
            std::swap(a[i], a[j]);
    }
    // Joins transforms of half the length into ones of length len, from 2 up to n. The factor w
    // turns by one step for each k, which spares a sine and cosine per value.
    for (size_t len = 2; len <= n; len <<= 1) {
        const std::complex<double> step = std::polar(1.0, -2.0 * std::numbers::pi / double(len));
        for (size_t i = 0; i < n; i += len) {
            std::complex<double> w = 1.0;
            for (size_t k = 0; k < len / 2; ++k) {
                const std::complex<double> u = a[i + k], v = a[i + k + len / 2] * w;
                a[i + k] = u + v;
                a[i + k + len / 2] = u - v;
                w *= step;
            }
        }
    }
}

} // namespace

// Averages left and right of each frame. A range that reaches past the sound is cut rather than
// refused: from 90 with a count of 50 in a sound of 100 frames gives 10 values.
std::vector<float> JourneySound::mono(int64_t from, int64_t count) const
{
    std::vector<float> out;
    from = std::clamp<int64_t>(from, 0, frames());
    // The count is limited after the start has been, so the difference cannot be negative and the
    // loop stays inside the samples.
    count = std::clamp<int64_t>(count, 0, frames() - from);
    out.reserve(size_t(count));
    for (int64_t i = from; i < from + count; ++i)
        out.push_back(0.5f * (samples[size_t(2 * i)] + samples[size_t(2 * i + 1)]));
    return out;
}

// Prepares the folders only; the display and the program wait for start(). The instance name is
// drawn once, so a second start() of the same object uses the same one.
JourneyProgram::JourneyProgram()
    : m_instance(QUuid::createUuid().toString(QUuid::WithoutBraces))
{
    m_dumpPath = m_home.path() + "/widgets.json";
    m_capturePath = m_home.path() + "/capture";
    QDir().mkpath(m_capturePath);
    QDir().mkpath(m_home.path() + "/runtime");
    // The runtime folder of a desktop session must be open to its owner alone, and libraries that
    // use it may refuse or complain otherwise.
    QFile::setPermissions(m_home.path() + "/runtime", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

// Ends the program before the display it draws on, each with a kill and up to 10 s to go.
JourneyProgram::~JourneyProgram()
{
    for (QProcess* process : {&m_program, &m_xvfb.process()}) {
        if (process->state() != QProcess::NotRunning) {
            process->kill();
            process->waitForFinished(10000);
        }
    }
    // A program killed while it showed the lyrics leaves its browser behind: the processes
    // of this profile's browser folder end with it.
    const QByteArray profile = (m_home.path() + "/lyrics-chromium").toUtf8();
    // Walks the process folders, whose names are the process ids; other names fail the number
    // test. The command line is searched for the browser's profile folder, which lies inside this
    // object's home, so browsers started with another profile are left alone.
    for (const QString& pid : QDir("/proc").entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool number = false;
        const int id = pid.toInt(&number);
        QFile cmdline("/proc/" + pid + "/cmdline");
        if (number && cmdline.open(QIODevice::ReadOnly) && cmdline.readAll().contains(profile))
            ::kill(pid_t(id), SIGKILL);
    }
}

// Starts the virtual display. On failure its output joins the log, so a test that prints log()
// after a failed start shows the reason.
bool JourneyProgram::startDisplay()
{
    if (!m_xvfb.start(kWaitMs)) {
        m_log += m_xvfb.log();
        return false;
    }
    m_display = m_xvfb.display();
    return true;
}

// The environment shared by the program, xdotool and the screen grabs. Every home and desktop
// folder points into this object's own home, so the profile of the person running the tests is
// neither read nor changed. The display must have been started, since its name is taken from
// m_display.
QProcessEnvironment JourneyProgram::helperEnvironment() const
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("DISPLAY", m_display);
    env.insert("QT_QPA_PLATFORM", "xcb");
    env.insert("HOME", m_home.path());
    env.insert("XDG_CONFIG_HOME", m_home.path() + "/.config");
    env.insert("XDG_DATA_HOME", m_home.path() + "/.local/share");
    env.insert("XDG_CACHE_HOME", m_home.path() + "/.cache");
    env.insert("XDG_RUNTIME_DIR", m_home.path() + "/runtime");
    // The X keyboard library reads a server reply with strndup past its terminator's
    // bound; the strict string check would end every sanitized X client at its start.
    env.insert("ASAN_OPTIONS", "strict_string_checks=0");
    return env;
}

// Starts the program and waits for a log line that says it is up. It may be called again after the
// program has ended: the display and the home folder are kept, so the new program finds what the
// earlier one saved. False means it ended early, gave no sign in time, or could not be set up;
// log() holds what it wrote.
bool JourneyProgram::start(bool startScreen)
{
    if (m_display.isEmpty() && !startDisplay())
        return false;
    // A new program counts its widget dumps from one again.
    m_serial = 0;
    // An old dump would carry a serial above the 1 now waited for, and widgets() would take it for
    // the new program's answer.
    QFile::remove(m_dumpPath);
    QProcessEnvironment env = helperEnvironment();
    // The test runner skips the wizard for every program it starts.
    env.insert("QUVARA_SKIP_START_SCREEN", startScreen ? "0" : "1");
    env.insert("QUVARA_NULL_AUDIO", "outputs:2,inputs:1");
    env.insert("QUVARA_NULL_CAPTURE", m_capturePath);
    env.insert("QUVARA_WIDGET_DUMP", m_dumpPath);
    env.insert("QUVARA_INSTANCE_ID", m_instance);
    // The deck waveforms as the program chooses them on this display's software rasteriser.
    env.remove("QUVARA_SOFTWARE_WAVEFORM");
    // The visuals log each preset change; a journey counts them.
    env.insert("QT_LOGGING_RULES", "quvara.startup.debug=true;quvara.visuals.debug=true");
    // A small shell script stands where the program expects its lyrics browser, so the arguments
    // it was started with can be read afterwards.
    const QString browser = m_home.path() + "/lyrics-browser";
    {
        // The inner block closes the file before the program can run it: Linux refuses to execute
        // a file that is still open for writing.
        QFile script(browser);
        if (!script.open(QIODevice::WriteOnly))
            return false;
        // The script writes its arguments one to a line, then becomes Chromium without a window,
        // on a profile inside the home folder. Where Chromium is not installed it sleeps for 600 s
        // instead, so there is still a process running. Chromium does not start as root with its
        // sandbox on, hence the extra switch for user id 0.
        script.write(QStringLiteral("#!/bin/sh\n"
                                    "printf '%s\\n' \"$@\" > '%1'\n"
                                    "command -v chromium >/dev/null || exec sleep 600\n"
                                    "exec chromium --headless=new --no-first-run %2--user-data-dir='%3' \"$@\" 2>>'%3.log'\n")
                         .arg(lyricsBrowserLog(), ::geteuid() == 0 ? QStringLiteral("--no-sandbox ") : QString(),
                             m_home.path() + "/lyrics-chromium")
                         .toUtf8());
    }
    QFile::setPermissions(browser, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    env.insert("QUVARA_LYRICS_BROWSER", browser);
    // Under Xvfb the window composes through Mesa, whose driver is unloaded before the leak
    // check and leaves allocations no suppression can name (they would turn a clean exit
    // into 1). The program's own leaks are checked by the offscreen start-up tests.
    env.insert("ASAN_OPTIONS", "strict_string_checks=0:detect_leaks=0");
    // The test's own settings go in last, so they win over everything set above.
    for (auto it = m_environment.cbegin(); it != m_environment.cend(); ++it)
        env.insert(it.key(), it.value());
    m_program.setProcessEnvironment(env);
    // Qt writes its log messages to the error stream by default; merging the two streams puts them
    // into the one log searched below.
    m_program.setProcessChannelMode(QProcess::MergedChannels);
    endWithTheTest(m_program);
    m_program.start(QUVARA_BINARY);
    const qsizetype from = m_log.size(); // an earlier start's log says nothing of this one
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < kStartTimeoutMs) {
        m_program.waitForReadyRead(kPollMs);
        m_log += QString::fromUtf8(m_program.readAll());
        // The wizard runs before the main event loop, in a loop of its own.
        if (m_log.indexOf("event loop", from) >= 0
            || (startScreen && m_log.indexOf("show step 22 start screen", from) >= 0))
            return true;
        // Looked at after the output was taken in, so the last words of a program that fails at
        // its start are in the log.
        if (m_program.state() == QProcess::NotRunning)
            return false;
    }
    return false;
}

// Picks the widget with exactly this text, spaces at the ends aside, whose centre lies closest,
// counting pixels across plus pixels down. This tells apart buttons that share a caption, such as
// the OK of one notice among several. At equal distance the first in the dump wins.
std::optional<JourneyWidget> JourneyProgram::nearestWithText(const JourneyWidget& to, const QString& text)
{
    std::optional<JourneyWidget> nearest;
    for (const JourneyWidget& w : widgets())
        if (w.text.trimmed() == text
            && (!nearest || (w.centre() - to.centre()).manhattanLength() < (nearest->centre() - to.centre()).manhattanLength()))
            nearest = w;
    return nearest;
}

// A process that is still being started counts as running.
bool JourneyProgram::isRunning() const
{
    return m_program.state() != QProcess::NotRunning;
}

// Ends the program at once, with no chance to save or tidy up; closeMainWindow() is the polite
// way. True means it is gone.
bool JourneyProgram::kill()
{
    m_program.kill();
    // The state is asked first because waitForFinished() returns false for a process that has
    // already ended.
    const bool gone = m_program.state() == QProcess::NotRunning || m_program.waitForFinished(kWaitMs);
    m_log += QString::fromUtf8(m_program.readAll());
    return gone;
}

// Gives the exit code, -1 when no end was seen within the time, or -2 when the program crashed, so
// a crash cannot pass for a clean 0.
int JourneyProgram::waitForExit(int timeoutMs)
{
    if (!m_program.waitForFinished(timeoutMs))
        return -1;
    m_log += QString::fromUtf8(m_program.readAll());
    return m_program.exitStatus() == QProcess::NormalExit ? m_program.exitCode() : -2;
}

// Returns everything logged by all starts of this object, not just the new part. It goes on
// reading until the pipe has been quiet for 100 ms, so each call costs at least that long.
QString JourneyProgram::log()
{
    // What the program wrote since the last look: QProcess reads its pipe only when waited on.
    do
        m_log += QString::fromUtf8(m_program.readAll());
    while (m_program.waitForReadyRead(100));
    return m_log;
}

// Asks for a dump with SIGUSR1 and waits for the file to carry a newer serial than the last one
// read. The list is empty when the program is not running or does not answer in time.
JourneyWidgets JourneyProgram::widgets()
{
    if (!isRunning())
        return {};
    ::kill(pid_t(m_program.processId()), SIGUSR1);
    // After dump 7 only 8 or higher will do, so the file left from the last request is not taken
    // for the answer to this one.
    const int wanted = m_serial + 1;
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < kWaitMs && isRunning()) {
        QFile file(m_dumpPath);
        if (file.open(QIODevice::ReadOnly)) {
            // A file caught half written does not parse and gives an empty object, whose serial
            // reads as 0; that is below any wanted number, so the file is simply read again.
            const QJsonObject document = QJsonDocument::fromJson(file.readAll()).object();
            if (document["serial"].toInt() >= wanted) {
                // Takes the number found rather than the one wanted, which keeps the count in step
                // if the program is further ahead.
                m_serial = document["serial"].toInt();
                JourneyWidgets list;
                for (const QJsonValue& value : document["widgets"].toArray())
                    list.push_back(fromJson(value.toObject()));
                return list;
            }
        }
        QThread::msleep(10);
        m_log += QString::fromUtf8(m_program.readAll());
    }
    return {};
}

// Tests the condition on a fresh dump until it holds, the time is up or the program ends. It is
// tested at least once, even with a time-out of 0, and it must cope with the empty list that
// widgets() gives when no dump came.
bool JourneyProgram::waitUntil(const std::function<bool(const JourneyWidgets&)>& condition, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    do {
        if (condition(widgets()))
            return true;
        QThread::msleep(kPollMs);
    } while (timer.elapsed() < timeoutMs && isRunning());
    return false;
}

// Waits for the first widget in dump order that matches. The result is a copy, so it outlives the
// dump, but its place and text are those of that moment.
std::optional<JourneyWidget> JourneyProgram::waitFor(
    const std::function<bool(const JourneyWidget&)>& match, int timeoutMs)
{
    std::optional<JourneyWidget> found;
    waitUntil(
        [&](const JourneyWidgets& list) {
            for (const JourneyWidget& w : list)
                if (match(w)) {
                    found = w;
                    return true;
                }
            return false;
        },
        timeoutMs);
    return found;
}

// Finds a widget by name and, unless deck is -100, by deck. Decks can share a name:
// setDeckPlaying() looks for the same button name whichever deck it is given.
std::optional<JourneyWidget> JourneyProgram::waitForName(const QString& name, int deck, int timeoutMs)
{
    return waitFor([&](const JourneyWidget& w) { return w.name == name && (deck == -100 || w.deck == deck); },
        timeoutMs);
}

// Closes the stems notice of a first start and makes sure it has gone. The reason for a failure
// goes to why, which may be null.
bool JourneyProgram::answerFirstStartNotice(QString* why)
{
    const auto isNotice = [](const JourneyWidget& w) { return w.text.contains("STEMs requires", Qt::CaseInsensitive); };
    const auto fail = [why](const char* reason) {
        if (why)
            *why = QString::fromLatin1(reason);
        return false;
    };
    const std::optional<JourneyWidget> notice = waitFor(isNotice);
    if (!notice)
        return fail("the stems notice did not appear");
    // Other windows may have an OK too; the one nearest to the notice's text is taken as its own.
    const std::optional<JourneyWidget> ok = nearestWithText(*notice, "OK");
    if (!ok)
        return fail("the notice has no OK button");
    click(*ok);
    if (!waitUntil([&](const JourneyWidgets& now) { return std::none_of(now.begin(), now.end(), isNotice); }))
        return fail("the notice stayed");
    return true;
}

// Right-clicks a row, opens a submenu and clicks an entry in it, with up to three tries. The row
// is looked up afresh on each try, because the table may have moved since.
bool JourneyProgram::chooseFromRowMenu(const std::function<bool(const JourneyWidget&)>& row, const QString& submenu,
    const QString& entry)
{
    const auto enabledItem = [](const QString& text) {
        return [text](const JourneyWidget& w) { return w.className == "menuitem" && w.text == text && w.enabled; };
    };
    for (int attempt = 0; attempt < 3; ++attempt) {
        const std::optional<JourneyWidget> found = waitFor(row, 10000);
        if (!found)
            return false;
        const QPoint at(found->rect.left() + found->rect.width() / 4, found->centre().y());
        xdotool({"mousemove", "--sync", QString::number(at.x()), QString::number(at.y()), "click", "3"});
        // Only an enabled item counts, so a menu that is still greyed out is waited for rather
        // than pressed in vain.
        const std::optional<JourneyWidget> opener = waitFor(enabledItem(submenu), 10000);
        if (!opener) {
            key("Escape");
            continue;
        }
        // The submenu opens on resting over its entry.
        xdotool({"mousemove", "--sync", QString::number(opener->centre().x()), QString::number(opener->centre().y()),
            "sleep", "0.5"});
        const std::optional<JourneyWidget> item = waitFor(enabledItem(entry), 10000);
        if (!item) {
            key("Escape Escape");
            continue;
        }
        // The short rest lets the menu notice the pointer before the press. The true that follows
        // says the entry was clicked, not that its work is done.
        xdotool({"mousemove", "--sync", QString::number(item->centre().x()), QString::number(item->centre().y()), "sleep",
            "0.3", "click", "1"});
        return true;
    }
    return false;
}

// Finds a row of the browser's tree, clicking its category only if the row is not on screen within
// 5 s. A category that is already open is therefore left as it is.
std::optional<JourneyWidget> JourneyProgram::treeEntry(const QString& category, const QString& row)
{
    const auto treeRow = [&](const JourneyWidget& w) { return w.className == "row" && w.text == row && !w.rect.isEmpty(); };
    std::optional<JourneyWidget> found = waitFor(treeRow, 5000);
    for (int attempt = 0; attempt < 3 && !found; ++attempt) {
        const std::optional<JourneyWidget> icon = waitFor(
            [&](const JourneyWidget& w) {
                // The category is known either by its tooltip or by a label with its name, so both
                // ways of drawing it are found.
                return (w.tip == category || (w.className == "QLabel" && w.text == category)) && !w.rect.isEmpty();
            },
            10000);
        if (!icon)
            return std::nullopt;
        click(*icon);
        found = waitFor(treeRow, 10000);
    }
    return found;
}

// Selects exactly these tracks: a plain click on the first, Ctrl and a click on the others. Each
// retry begins with the plain click again, which drops the earlier selection; otherwise the Ctrl
// clicks would switch off rows already chosen.
bool JourneyProgram::selectTrackRows(const QStringList& titles)
{
    // Both lists are sorted before they are compared, so the order of the titles does not matter,
    // while a row lit beyond those asked for makes the comparison fail.
    const auto selected = [&](const JourneyWidgets& list) {
        QStringList lit;
        for (const JourneyWidget& w : list)
            if (isTableRow(w) && w.lit)
                lit << tableTitle(w);
        lit.sort();
        QStringList wanted = titles;
        wanted.sort();
        return lit == wanted;
    };
    for (int attempt = 0; attempt < 3; ++attempt) {
        for (int i = 0; i < titles.size(); ++i) {
            const std::optional<JourneyWidget> row = waitFor(tableRowTitled(titles[i]), 10000);
            if (!row)
                return false;
            const QPoint at(row->rect.left() + row->rect.width() / 4, row->centre().y());
            // The key is held down by one xdotool run and released by another; the X server keeps
            // it down in between.
            if (i > 0)
                xdotool({"keydown", "ctrl"});
            click(at);
            if (i > 0)
                xdotool({"keyup", "ctrl"});
            QThread::msleep(300);
        }
        if (waitUntil(selected, 5000))
            return true;
    }
    return false;
}

// Opens the menu of All Songs, chooses Analyze and answers Yes to the question that follows. It
// returns once Yes is clicked and does not wait for the analysis.
bool JourneyProgram::analyzeWholeLibrary()
{
    // Looks in one given dump, without waiting, and passes over widgets that have no area.
    const auto shown = [](const JourneyWidgets& list, const std::function<bool(const JourneyWidget&)>& is) {
        const auto it = std::find_if(list.begin(), list.end(), [&](const JourneyWidget& w) { return is(w) && !w.rect.isEmpty(); });
        return it == list.end() ? std::optional<JourneyWidget>() : std::optional<JourneyWidget>(*it);
    };
    const auto analyzeItem = [](const JourneyWidget& w) {
        return w.className == "menuitem" && w.text.trimmed() == "Analyze" && w.enabled;
    };
    const std::optional<JourneyWidget> row
        = waitFor([](const JourneyWidget& w) { return w.className == "row" && w.text.trimmed() == "All Songs"; });
    if (!row)
        return false;
    // The button is drawn after the row's name; where exactly depends on the font, so the
    // row is pressed from left to right until the menu opens.
    bool open = false;
    // A row starting at x = 100 is pressed at 140, 146, 152 and so on, with up to 1.5 s for the
    // menu each time. The place that worked is remembered, so the next call begins there.
    for (int x = m_libraryMenuX > 0 ? m_libraryMenuX : row->rect.left() + 40; x < row->rect.right() && !open; x += 6) {
        click(QPoint(x, row->centre().y()));
        open = waitUntil([&](const JourneyWidgets& list) { return shown(list, analyzeItem).has_value(); }, 1500);
        if (open)
            m_libraryMenuX = x;
    }
    const std::optional<JourneyWidget> item = open ? waitFor(analyzeItem) : std::nullopt;
    if (!item)
        return false;
    click(*item);
    std::optional<JourneyWidget> yes;
    waitUntil([&](const JourneyWidgets& list) {
        const std::optional<JourneyWidget> question
            = shown(list, [](const JourneyWidget& w) { return w.text.contains("reanalyze the entire library"); });
        // The Yes must be in the same window as the question. The mark of a keyboard shortcut is
        // taken out first, so "&Yes" matches as well; this is done on a copy, since remove()
        // changes the string.
        if (question)
            yes = shown(list, [&](const JourneyWidget& w) {
                return w.className.contains("Button") && QString(w.text).remove('&').trimmed() == "Yes"
                    && w.window == question->window;
            });
        return yes.has_value();
    });
    if (!yes)
        return false;
    click(*yes);
    return true;
}

// Tells whether a deck runs by reading its remaining time twice, 1.3 s apart: longer than a
// second, so a display in whole seconds has time to change. A deck without that text reads as
// empty both times and counts as still.
bool JourneyProgram::deckMoving(int deck)
{
    const auto text = [&] {
        for (const JourneyWidget& w : widgets())
            if (w.name == "_remaining_time_text" && w.deck == deck && !w.rect.isEmpty())
                return w.text;
        return QString();
    };
    const QString before = text();
    QThread::msleep(1300);
    return text() != before;
}

// Brings a deck to the wanted state and presses nothing if it is already there.
bool JourneyProgram::setDeckPlaying(int deck, bool playing)
{
    // One change of the time proves that a deck plays, but one unchanged reading may just be a
    // display that lagged, so a stop must be seen twice running.
    const auto settled = [&] { return playing ? deckMoving(deck) : (!deckMoving(deck) && !deckMoving(deck)); };
    if (settled())
        return true;
    // The button toggles, so a second press made too soon would undo the first. Five looks come
    // before it; when starting a deck they take at least 6.5 s.
    for (int press = 0; press < 2; ++press) {
        const std::optional<JourneyWidget> button = waitForName("play_button_deck1", deck);
        if (!button)
            return false;
        click(*button);
        for (int look = 0; look < 5; ++look)
            if (settled())
                return true;
    }
    return false;
}

// Asks xdotool where the pointer is and picks the X= and Y= lines out of its answer, ignoring the
// others. Empty when the tool fails.
std::optional<QPoint> JourneyProgram::pointerPosition()
{
    QProcess tool;
    tool.setProcessEnvironment(helperEnvironment());
    tool.start("xdotool", {"getmouselocation", "--shell"});
    if (!tool.waitForFinished(kWaitMs) || tool.exitCode() != 0)
        return std::nullopt;
    QPoint at;
    for (const QByteArray& line : tool.readAllStandardOutput().split('\n')) {
        if (line.startsWith("X="))
            at.setX(line.mid(2).toInt());
        else if (line.startsWith("Y="))
            at.setY(line.mid(2).toInt());
    }
    return at;
}

// Runs one chain of xdotool commands and returns true only if it ended with code 0 in time. The
// clicks, drags and keys in this class all go through here.
bool JourneyProgram::xdotool(const QStringList& arguments)
{
    // A synchronised move waits until the pointer has left where it stood, so one to the point
    // it already stands on (a second click on the same button) waits out xdotool's own 15 s
    // time-out. Such a move, and only such a move, is preceded by a plain one beside it: other
    // moves are left exactly as asked, since a slider's drag reacts to every step.
    const auto isMove = [&](int i) {
        // Each number is tested only if all before it passed, because toInt() overwrites the flag
        // and a good second number would hide a bad first one.
        bool numbers = i + 3 < arguments.size() && arguments[i] == QLatin1String("mousemove")
            && arguments[i + 1] == QLatin1String("--sync");
        if (numbers)
            arguments[i + 2].toInt(&numbers);
        if (numbers)
            arguments[i + 3].toInt(&numbers);
        return numbers;
    };
    std::optional<QPoint> pointer;
    // The position costs a process of its own, so it is asked for once, and only when the chain
    // holds such a move.
    for (int i = 0; i < arguments.size() && !pointer; ++i)
        if (isMove(i))
            pointer = pointerPosition();
    QStringList steps;
    for (int i = 0; i < arguments.size(); ++i) {
        if (isMove(i)) {
            const QPoint to(arguments[i + 2].toInt(), arguments[i + 3].toInt());
            // With the pointer at 300, 200 and a move to the same point, a plain move to 299, 200
            // goes first. At the left edge the step goes to 1 instead, since there is no column
            // -1.
            if (pointer && *pointer == to)
                steps << "mousemove" << QString::number(to.x() > 0 ? to.x() - 1 : to.x() + 1) << QString::number(to.y());
            // Later moves in the chain are compared with where this one will leave the pointer,
            // without asking again.
            pointer = to;
        }
        steps << arguments[i];
    }
    QProcess tool;
    tool.setProcessEnvironment(helperEnvironment());
    tool.start("xdotool", steps);
    return tool.waitForFinished(kWaitMs) && tool.exitStatus() == QProcess::NormalExit && tool.exitCode() == 0;
}

// Takes screen coordinates. Move and press share one chain, so the press cannot come before the
// pointer has arrived.
void JourneyProgram::click(QPoint at)
{
    xdotool({"mousemove", "--sync", QString::number(at.x()), QString::number(at.y()), "click", "1"});
}

// A slower click: the pointer rests for 0.3 s and the button stays down for 0.1 s, for lists that
// need to see the pointer over a row before they accept a press.
void JourneyProgram::pressResting(QPoint at)
{
    xdotool({"mousemove", "--sync", QString::number(at.x()), QString::number(at.y()), "sleep", "0.3", "mousedown",
        "1", "sleep", "0.1", "mouseup", "1"});
}

// Opens a drop-down box, presses the row with this text and checks that the box then shows it,
// with up to three tries.
bool JourneyProgram::chooseInBox(const JourneyWidget& box, const QString& text)
{
    for (int attempt = 0; attempt < 3; ++attempt) {
        click(box);
        const std::optional<JourneyWidget> row = waitFor(
            [&](const JourneyWidget& w) { return w.className == "row" && w.text == text && !w.rect.isEmpty(); }, 5000);
        if (!row)
            continue;
        pressResting(row->centre());
        // Boxes can share a name, so the same one is recognised by its name together with its top
        // edge.
        if (waitUntil([&](const JourneyWidgets& list) {
                for (const JourneyWidget& w : list)
                    if (w.name == box.name && w.rect.top() == box.rect.top() && w.text == text)
                        return true;
                return false;
            }, 10000))
            return true;
    }
    return false;
}

// Sorts the visible widgets of one name by their top edge, so that an index means a place on the
// screen whatever the order of the dump. Widgets at equal height come in no fixed order.
std::vector<JourneyWidget> JourneyProgram::topToBottom(const QString& name)
{
    std::vector<JourneyWidget> found;
    for (const JourneyWidget& w : widgets())
        if (w.name == name && !w.rect.isEmpty())
            found.push_back(w);
    std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.rect.top() < b.rect.top(); });
    return found;
}

// Waits until an output has written this many more seconds of sound than it had at the call; at
// 48000 Hz, 2 s means 96000 new frames.
bool JourneyProgram::captureGrows(int output, double seconds, int timeoutMs)
{
    const JourneyCapture start = capture(output);
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < timeoutMs) {
        const JourneyCapture now = capture(output);
        // A file shorter than at the start has been begun anew, so all of it counts as new.
        const int64_t base = now.frames() >= start.frames() ? start.frames() : 0;
        if (now.rate > 0 && now.frames() - base >= int64_t(seconds * now.rate))
            return true;
        QThread::msleep(100);
    }
    return false;
}

void JourneyProgram::drag(QPoint from, QPoint to)
{
    // Steps with pauses, so the toolkit sees a press, a move past its drag distance and a
    // hover over the target before the release.
    xdotool({"mousemove", "--sync", QString::number(from.x()), QString::number(from.y()), "mousedown", "1"});
    constexpr int kSteps = 12;
    for (int i = 1; i <= kSteps; ++i) {
        // Multiplying before dividing keeps rounding errors from adding up: over 100 pixels the
        // first step is 8 and the twelfth lands exactly on 100.
        const QPoint at = from + (to - from) * i / kSteps;
        xdotool({"mousemove", "--sync", QString::number(at.x()), QString::number(at.y()), "sleep", "0.05"});
    }
    // The last point once more: on a loaded machine the toolkit may fold the last move into the
    // one before it, leaving a slider short of where the pointer stands.
    xdotool({"sleep", "0.1", "mousemove", "--sync", QString::number(to.x() + 1), QString::number(to.y()), "sleep",
        "0.05", "mousemove", "--sync", QString::number(to.x()), QString::number(to.y())});
    // The rest before the release leaves the target time to react to the hover; letting go at once
    // could drop on whatever was under the pointer before.
    xdotool({"sleep", "0.3", "mouseup", "1"});
}

// Pulls leftwards by stepPx at a time: 10 steps of 50 end 500 pixels to the left of the start.
// rest is the number of seconds as text, handed to xdotool's sleep. Every step is a run of its
// own, so the real gap is longer than rest by the time that takes.
void JourneyProgram::dragWaveform(QPoint from, int stepPx, int steps, const char* rest)
{
    QPoint at = from;
    xdotool({"mousemove", "--sync", QString::number(at.x()), QString::number(at.y()), "mousedown", "1"});
    for (int step = 0; step < steps; ++step) {
        at.rx() -= stepPx;
        xdotool({"mousemove", "--sync", QString::number(at.x()), QString::number(at.y()), "sleep", rest});
    }
    xdotool({"mouseup", "1"});
}

// Presses one key or one combination such as ctrl+a, in xdotool's key names; type() is the one for
// plain text.
void JourneyProgram::key(const QString& keys)
{
    xdotool({"key", "--delay", "50", keys});
}

void JourneyProgram::type(const QString& text)
{
    xdotool({"type", "--delay", "50", text});
}

// Types into a field and checks that it then shows exactly that text, with up to five tries.
// window is the title of the dialog to focus first, or empty to rely on the click alone.
bool JourneyProgram::typeInto(const JourneyWidget& field, const QString& text, const QString& window)
{
    // The field as it is now: a window manager may place a new dialog after its first dump,
    // so the field is known by its window, class and name rather than by where it was.
    const auto same = [&](const JourneyWidget& w) {
        return w.window == field.window && w.className == field.className && w.name == field.name && !w.rect.isEmpty();
    };
    for (int attempt = 0; attempt < 5; ++attempt) {
        // Without a window manager a new dialog may not be given the keyboard, so it is focused by
        // its title. The title is used as a search pattern between its two anchors.
        if (!window.isEmpty())
            xdotool({"search", "--onlyvisible", "--name", "^" + window + "$", "windowfocus", "--sync"});
        const std::optional<JourneyWidget> now = waitFor(same, 10000);
        if (!now)
            return false;
        click(*now);
        // A busy program takes the focus late: keys typed before it lands go elsewhere.
        waitFor([&](const JourneyWidget& w) { return same(w) && w.focus; }, 10000);
        // Selects what is already there, so the typing replaces it, including what a failed try
        // left behind.
        key("ctrl+a");
        type(text);
        if (waitFor([&](const JourneyWidget& w) { return same(w) && w.text == text; }, 10000))
            return true;
        // What a person would look at: the field, and the window the keys went to.
        QProcess tool;
        tool.setProcessEnvironment(helperEnvironment());
        tool.start("xdotool", {"getwindowfocus", "getwindowname"});
        tool.waitForFinished(kWaitMs);
        QString shown = "gone";
        for (const JourneyWidget& w : widgets())
            if (same(w))
                shown = QString("\"%1\"%2").arg(w.text, w.focus ? " with the focus" : "");
        std::printf("[journey] try %d to type \"%s\": the field shows %s, the keys went to the window \"%s\"\n",
            attempt + 1, qPrintable(text), qPrintable(shown), tool.readAllStandardOutput().trimmed().constData());
        std::fflush(stdout);
    }
    return false;
}

// Answers the dialog titled Name: fills its field, presses Return and waits for it to go. why,
// which may be null, receives the step that failed.
bool JourneyProgram::answerNameQuestion(const QString& name, QString* why)
{
    const auto fieldOf = [](const JourneyWidgets& list) -> std::optional<JourneyWidget> {
        for (const JourneyWidget& window : list) {
            // Labels and menu items can read "Name" too; neither is the dialog, so they are passed
            // over.
            if (window.text != "Name" || window.className == "QLabel" || window.className == "menuitem")
                continue;
            // The field is found by lying inside the dialog's rectangle, so a line edit elsewhere
            // on the screen is not mistaken for it.
            for (const JourneyWidget& w : list)
                if (window.rect.contains(w.rect) && w.className.contains("LineEdit") && !w.rect.isEmpty())
                    return w;
        }
        return std::nullopt;
    };
    std::optional<JourneyWidget> field;
    waitUntil([&](const JourneyWidgets& list) { return (field = fieldOf(list)).has_value(); });
    if (!field) {
        if (why)
            *why = "no question titled Name with a field";
        return false;
    }
    if (!typeInto(*field, name, "Name")) {
        if (why)
            *why = "the Name question's field never showed " + name;
        return false;
    }
    key("Return");
    if (!waitUntil([&](const JourneyWidgets& list) { return !fieldOf(list); })) {
        if (why)
            *why = "the Name question stayed after Return";
        return false;
    }
    return true;
}

namespace {
// 8 bytes: one 32-bit float for the left and one for the right.
constexpr qint64 kStereoFrameBytes = 2 * sizeof(float);

// A null output's capture, open past its 44-byte WAV header: its channels, its rate and the
// bytes of sound that both the header and the file hold (the header's count may lag).
bool openCapture(QFile& file, const QString& path, int* channels, int* rate, qint64* bytes)
{
    file.setFileName(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    // In this header the channel count stands at byte 22, the rate at 24 and the size of the sound
    // at 40, all little-endian. Reading it leaves the file at the first sample, from where
    // capture() reads on.
    const QByteArray header = file.read(44);
    if (header.size() < 44)
        return false;
    *channels = qFromLittleEndian<quint16>(header.constData() + 22);
    *rate = int(qFromLittleEndian<quint32>(header.constData() + 24));
    *bytes = std::min<qint64>(qFromLittleEndian<quint32>(header.constData() + 40), file.size() - 44);
    // A count of 0 is refused here because capture() divides by it.
    return *channels >= 1;
}
} // namespace

// The master plays on the output the program names in its start-up log.
bool JourneyProgram::openMasterCapture(QFile& file, int* rate, qint64* bytes) const
{
    // Searches only what m_log has taken in so far, and falls back to output 0 when the line is
    // not there.
    static const QRegularExpression master("master output Null output (\\d+)");
    const QRegularExpressionMatch match = master.match(m_log);
    const QString index = match.hasMatch() ? match.captured(1) : QStringLiteral("0");
    int channels = 0;
    // The callers count in frames of two channels, so a file with any other number would be read
    // out of step.
    return openCapture(file, m_capturePath + "/null-output-" + index + ".wav", &channels, rate, bytes) && channels == 2;
}

// The length of the master's sound so far, or 0 without a readable capture. Taken before an
// action, it is the starting point to give soundSince() afterwards.
int64_t JourneyProgram::soundFrames() const
{
    QFile file;
    int rate = 0;
    qint64 bytes = 0;
    return openMasterCapture(file, &rate, &bytes) ? bytes / kStereoFrameBytes : 0;
}

JourneySound JourneyProgram::soundSince(int64_t from) const
{
    JourneySound sound;
    QFile file;
    qint64 bytes = 0;
    if (!openMasterCapture(file, &sound.rate, &bytes))
        return {};
    // Worked out in whole frames and then turned into bytes, so reading never starts in the middle
    // of a frame. A start beyond the end gives no samples, but the rate is still filled in.
    const qint64 start = std::clamp<qint64>(from, 0, bytes / kStereoFrameBytes) * kStereoFrameBytes;
    if (!file.seek(44 + start))
        return sound;
    const QByteArray read = file.read(bytes - start);
    // A frame that is only partly written is dropped: 20 bytes make 2 frames, which is 4 samples.
    sound.samples.resize(size_t(read.size() / kStereoFrameBytes) * 2);
    if (!sound.samples.empty())
        std::memcpy(sound.samples.data(), read.constData(), sound.samples.size() * sizeof(float));
    return sound;
}

// Reads the whole capture of one output with all its channels, unlike the master's functions,
// which insist on two.
JourneyCapture JourneyProgram::capture(int output) const
{
    JourneyCapture capture;
    QFile file;
    qint64 bytes = 0;
    if (!openCapture(file, m_capturePath + "/null-output-" + QString::number(output) + ".wav", &capture.channels,
            &capture.rate, &bytes))
        return {};
    const QByteArray read = file.read(bytes);
    // Cuts to whole frames. With 4 channels a frame takes 16 bytes, so 40 bytes give 2 frames and
    // 8 samples.
    capture.samples.resize(size_t(read.size() / qint64(capture.channels * sizeof(float))) * size_t(capture.channels));
    if (!capture.samples.empty())
        std::memcpy(capture.samples.data(), read.constData(), capture.samples.size() * sizeof(float));
    return capture;
}

// Averages two neighbouring channels of a capture; first = 2 takes the third and fourth. The
// result is empty if the capture lacks either one. from must not be negative, as only the count is
// limited here.
std::vector<float> JourneyCapture::pair(int first, int64_t from, int64_t count) const
{
    std::vector<float> out;
    if (first < 0 || first + 1 >= channels)
        return out;
    count = std::max<int64_t>(0, std::min(count, frames() - from));
    out.reserve(size_t(count));
    for (int64_t i = from; i < from + count; ++i)
        out.push_back(0.5f * (samples[size_t(i * channels + first)] + samples[size_t(i * channels + first + 1)]));
    return out;
}

// Collects sound that is written from this call on, so nothing played earlier gets in. When the
// capture stops growing it gives up after kWaitMs, and the result is then shorter than asked.
JourneySound JourneyProgram::listen(double seconds)
{
    const int64_t from = soundFrames();
    QElapsedTimer timer;
    timer.start();
    JourneySound now = soundSince(from);
    while (now.rate > 0 && now.frames() < int64_t(seconds * now.rate) && timer.elapsed() < kWaitMs) {
        QThread::msleep(kPollMs);
        now = soundSince(from);
    }
    // The last poll usually brings more than was wanted; the surplus is cut off, two samples to a
    // frame.
    now.samples.resize(size_t(2 * std::min<int64_t>(int64_t(seconds * now.rate), now.frames())));
    return now;
}

QImage JourneyProgram::screenshot()
{
    return m_xvfb.grab(helperEnvironment(), kWaitMs);
}

// A picture of the screen with each window of this title drawn over it from its own grab, at its
// own place. It returns a null image if the screen cannot be grabbed or the display cannot be
// opened.
QImage JourneyProgram::screenshotOf(const QString& title)
{
    QImage screen = screenshot();
    if (screen.isNull())
        return screen;
    Display* x = XOpenDisplay(m_display.toLatin1().constData());
    if (!x)
        return {};
    struct Shot
    {
        QPoint at;
        QImage image;
    };
    std::vector<Shot> shots;
    for (const QString& id : visibleWindows(title)) {
        // A window's own position is relative to its parent, which may be a window manager's
        // frame, so its corner is translated to the root window.
        int rootX = 0, rootY = 0;
        Window child = 0;
        if (!XTranslateCoordinates(x, Window(id.toULong()), DefaultRootWindow(x), 0, 0, &rootX, &rootY, &child))
            continue;
        QImage image = m_xvfb.grab(helperEnvironment(), kWaitMs, id);
        if (!image.isNull())
            shots.push_back({QPoint(rootX, rootY), std::move(image)});
    }
    XCloseDisplay(x);
    // The largest first: the main window lies under the program's dialogs.
    std::sort(shots.begin(), shots.end(), [](const Shot& a, const Shot& b) {
        // Widened before multiplying so that the area cannot overflow an int.
        return qint64(a.image.width()) * a.image.height() > qint64(b.image.width()) * b.image.height();
    });
    QPainter painter(&screen);
    for (const Shot& shot : shots)
        painter.drawImage(shot.at, shot.image);
    painter.end();
    return screen;
}

// The ids of the visible windows with exactly this title, as decimal text. Escaping and both
// anchors matter: without them a search for "Quvara" would also find longer titles that contain
// it.
QStringList JourneyProgram::visibleWindows(const QString& title)
{
    QProcess search;
    search.setProcessEnvironment(helperEnvironment());
    search.start("xdotool", {"search", "--onlyvisible", "--name", "^" + QRegularExpression::escape(title) + "$"});
    if (!search.waitForFinished(kWaitMs))
        return {};
    return QString::fromLatin1(search.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
}

// Finds where a window's top left corner lies on the screen, which turns places inside the window
// into places to click.
std::optional<QPoint> JourneyProgram::windowOrigin(const QString& title, const QSize& size)
{
    const QStringList ids = visibleWindows(title);
    Display* x = XOpenDisplay(m_display.toLatin1().constData());
    if (!x)
        return std::nullopt;
    // The one of that size, else the only one of that title (the program may not know its
    // size either).
    std::optional<QPoint> origin;
    std::optional<QPoint> only;
    for (const QString& id : ids) {
        XWindowAttributes attributes {};
        int rootX = 0, rootY = 0;
        Window child = 0;
        if (!XGetWindowAttributes(x, Window(id.toULong()), &attributes)
            || !XTranslateCoordinates(x, Window(id.toULong()), DefaultRootWindow(x), 0, 0, &rootX, &rootY, &child))
            continue;
        if (QSize(attributes.width, attributes.height) == size) {
            origin = QPoint(rootX, rootY);
            break;
        }
        if (ids.size() == 1)
            only = QPoint(rootX, rootY);
    }
    XCloseDisplay(x);
    return origin ? origin : only;
}

// Brings the windows of this title to the front in both ways, since it is not known here whether a
// window manager runs. The result says that such a window exists, not that it came to the front.
bool JourneyProgram::raiseWindow(const QString& title)
{
    const QStringList ids = visibleWindows(title);
    Display* x = XOpenDisplay(m_display.toLatin1().constData());
    if (!x)
        return false;
    // Under a window manager a task bar asks it to activate the window; a bare display
    // takes the raise itself.
    const Atom active = XInternAtom(x, "_NET_ACTIVE_WINDOW", False);
    for (const QString& id : ids) {
        XRaiseWindow(x, Window(id.toULong()));
        XEvent event {};
        event.xclient.type = ClientMessage;
        event.xclient.window = Window(id.toULong());
        event.xclient.message_type = active;
        event.xclient.format = 32;
        event.xclient.data.l[0] = 2; // from a pager or task bar
        event.xclient.data.l[1] = CurrentTime;
        // Window managers listen for this request on the root window under these two event masks;
        // sent to the window itself it would go past them.
        XSendEvent(x, DefaultRootWindow(x), False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
    }
    // Waits until the server has handled the requests, so a click that follows meets the new
    // stacking order.
    XSync(x, False);
    XCloseDisplay(x);
    return !ids.isEmpty();
}

// The names of the states a window manager has set, such as _NET_WM_STATE_FULLSCREEN. Windows with
// the same title add to one list, and a window without the property adds nothing.
QStringList JourneyProgram::windowStates(const QString& title)
{
    const QStringList ids = visibleWindows(title);
    Display* x = XOpenDisplay(m_display.toLatin1().constData());
    if (!x)
        return {};
    QStringList states;
    for (const QString& id : ids) {
        Atom type = 0;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(x, Window(id.toULong()), XInternAtom(x, "_NET_WM_STATE", False), 0, 64, False,
                XA_ATOM, &type, &format, &count, &after, &data) == Success && data) {
            // Xlib hands over 32-bit properties as an array of longs, whatever the size of a long,
            // which is why the data can be read as Atom values. The 64 in the request limits it to
            // 64 states.
            const auto* atoms = reinterpret_cast<const Atom*>(data);
            for (unsigned long i = 0; i < count; ++i)
                if (char* name = XGetAtomName(x, atoms[i])) {
                    states << QString::fromLatin1(name);
                    XFree(name);
                }
            XFree(data);
        }
    }
    XCloseDisplay(x);
    return states;
}

// Asks the main window to close, just as its close button would, so the program goes through its
// own closing steps. True means the request was sent; waitForExit() tells how the program ended.
bool JourneyProgram::closeMainWindow()
{
    const QStringList ids = visibleWindows("Quvara");
    Display* x = XOpenDisplay(m_display.toLatin1().constData());
    if (!x || ids.isEmpty()) {
        if (x)
            XCloseDisplay(x);
        return false;
    }
    for (const QString& id : ids) {
        XEvent event {};
        event.xclient.type = ClientMessage;
        event.xclient.window = Window(id.toULong());
        event.xclient.message_type = XInternAtom(x, "WM_PROTOCOLS", False);
        event.xclient.format = 32;
        event.xclient.data.l[0] = long(XInternAtom(x, "WM_DELETE_WINDOW", False));
        event.xclient.data.l[1] = CurrentTime;
        // With an empty event mask the message goes to the client that created the window, which
        // is how a close request is delivered.
        XSendEvent(x, event.xclient.window, False, NoEventMask, &event);
    }
    XFlush(x);
    XCloseDisplay(x);
    return true;
}

// The root mean square in decibels, where a constant 1.0 gives 0 and a constant 0.01 gives -40.
// Silence and an empty input both give -180, because the logarithm of 0 has no finite value.
double rmsDb(const std::vector<float>& mono)
{
    double sum = 0.0;
    for (float x : mono)
        sum += double(x) * x;
    const double rms = mono.empty() ? 0.0 : std::sqrt(sum / double(mono.size()));
    return 20.0 * std::log10(std::max(rms, 1e-9));
}

// The mean power between two frequencies, over blocks of 4096 samples that overlap by half. It is
// not scaled to full scale, so compare its results with each other and not with rmsDb(). Input
// shorter than one block gives -180.
double bandDb(const std::vector<float>& mono, int rate, double lowHz, double highHz)
{
    constexpr size_t kSize = 4096;
    double power = 0.0;
    int spectra = 0;
    std::vector<std::complex<double>> bins(kSize);
    for (size_t at = 0; at + kSize <= mono.size(); at += kSize / 2, ++spectra) {
        for (size_t i = 0; i < kSize; ++i) {
            // The window fades both ends of the block to zero; cut off hard, a loud tone would
            // spill into bands far away from it.
            const double hann = 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * double(i) / double(kSize - 1));
            bins[i] = mono[at + i] * hann;
        }
        fft(bins);
        // Starts at 1 to leave out a constant offset and stops at half, since the upper half
        // mirrors the lower for real input. At 48000 Hz the bins lie about 11.7 Hz apart.
        for (size_t k = 1; k < kSize / 2; ++k) {
            const double hz = double(k) * rate / double(kSize);
            // The upper limit is left out, so two bands that meet at one frequency do not both
            // count its bin.
            if (hz >= lowHz && hz < highHz)
                power += std::norm(bins[k]);
        }
    }
    return 10.0 * std::log10(std::max(power / std::max(spectra, 1), 1e-18));
}

// Lowers the rate by averaging the samples that fall into each step, which makes findMatch() much
// cheaper. From 44100 to 8000 a step is 5.5125, so the first value averages samples 0 to 4 and the
// second 5 to 10. toRate must not exceed fromRate, or some steps hold no sample and give 0.
std::vector<float> reduced(const std::vector<float>& mono, double fromRate, double toRate)
{
    std::vector<float> out;
    const double step = fromRate / toRate;
    for (double at = 0.0; at + step <= double(mono.size()); at += step) {
        double sum = 0.0;
        const size_t begin = size_t(at), end = size_t(at + step);
        for (size_t i = begin; i < end; ++i)
            sum += mono[i];
        out.push_back(float(sum / double(std::max<size_t>(1, end - begin))));
    }
    return out;
}

// A track row has at least three cells, so two separators, which tells it from the rows of the
// tree. Rows less than 8 pixels high are passed over.
bool isTableRow(const JourneyWidget& w)
{
    return w.className == "row" && w.text.count(" | ") >= 2 && w.rect.height() >= 8;
}

QString tableTitle(const JourneyWidget& row)
{
    return row.text.section(" | ", 0, 0).trimmed();
}

// The title is captured by copy, because the returned function is used after the argument may have
// gone.
std::function<bool(const JourneyWidget&)> tableRowTitled(const QString& title)
{
    return [title](const JourneyWidget& w) { return isTableRow(w) && tableTitle(w) == title; };
}

// Slides the needle along the haystack and returns the place where the two are most alike, or -1
// if the needle is longer. The score ignores loudness: 1, 2 against 2, 4 gives 10 / sqrt(20 * 5) =
// 1. Time grows with the product of both lengths, so shorten long sounds first.
int64_t findMatch(const std::vector<float>& haystack, const std::vector<float>& needle, double* score)
{
    // Below -1, the lowest score there is, so the first place tried is always taken.
    double best = -2.0;
    int64_t bestAt = -1;
    double needleEnergy = 0.0;
    for (float x : needle)
        needleEnergy += double(x) * x;
    for (size_t at = 0; at + needle.size() <= haystack.size(); ++at) {
        double dot = 0.0, energy = 0.0;
        for (size_t i = 0; i < needle.size(); ++i) {
            dot += double(haystack[at + i]) * needle[i];
            energy += double(haystack[at + i]) * haystack[at + i];
        }
        // The lower bound keeps a silent stretch from dividing by zero; it scores 0 instead.
        const double r = dot / std::sqrt(std::max(energy * needleEnergy, 1e-18));
        if (r > best) {
            best = r;
            bestAt = int64_t(at);
        }
    }
    if (score)
        *score = best;
    return bestAt;
}

// Returns the first cell of a table row that is a key: a number from 1 to 12 followed by D or m,
// in that exact case. "12m" counts while "13D" does not; without a match the text is empty.
QString keyOf(const QString& row)
{
    static const QRegularExpression key(QStringLiteral("^(1[0-2]|[1-9])[Dm]$"));
    for (const QString& cell : row.split(" | "))
        if (key.match(cell.trimmed()).hasMatch())
            return cell.trimmed();
    return {};
}

// The contrast ratio of the web accessibility guidelines, from 1 for equal colours to 21 for black
// on white, which is 1.05 / 0.05. The order of the colours does not matter, and their alpha is
// ignored.
double contrastRatio(QRgb a, QRgb b)
{
    auto luminance = [](QRgb c) {
        auto channel = [](int v) {
            const double s = v / 255.0;
            return s <= 0.04045 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * channel(qRed(c)) + 0.7152 * channel(qGreen(c)) + 0.0722 * channel(qBlue(c));
    };
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// Waits for a matching widget that has an area. If none comes, the test is marked as failed but
// goes on with an empty widget, since an ASSERT cannot be used in a function that returns a value.
JourneyWidget needOnScreen(JourneyProgram& program, const std::function<bool(const JourneyWidget&)>& match, const char* what)
{
    const std::optional<JourneyWidget> w = program.waitFor([&](const JourneyWidget& x) { return !x.rect.isEmpty() && match(x); });
    EXPECT_TRUE(w.has_value()) << "nothing on screen is " << what;
    return w.value_or(JourneyWidget {});
}

// Counts differing pixels in the area both pictures share; a difference in size adds nothing to
// the count, so compare sizes separately where they matter.
int differingPixels(const QImage& first, const QImage& second)
{
    int differing = 0;
    for (int y = 0; y < first.height() && y < second.height(); ++y)
        for (int x = 0; x < first.width() && x < second.width(); ++x)
            differing += first.pixel(x, y) != second.pixel(x, y) ? 1 : 0;
    return differing;
}

// Decodes the demo track of a deck to mono, as a reference for what should be heard. The result is
// empty and rate is left alone if the list, its entry or the track cannot be opened.
std::vector<float> demoTrackMono(const QString& home, int deck, int* rate)
{
    const QString folder = home + "/Documents/Quvara/Demo Copy/";
    QFile list(folder + "demo.xml");
    if (!list.open(QIODevice::ReadOnly))
        return {};
    // Expects the channel right after the path in the list. The closing quote belongs to the
    // pattern, so deck 1 does not match a channel 10.
    const QRegularExpressionMatch item
        = QRegularExpression(QString(R"re(path="([^"]+)"\s+channel="%1")re").arg(deck)).match(QString::fromUtf8(list.readAll()));
    if (!item.hasMatch())
        return {};
    quvara::codec::DecoderOptions options;
    options.mono = true;
    auto decoder = quvara::codec::AudioDecoder::openFile((folder + item.captured(1)).toStdString(), 0, 0, options, nullptr);
    if (!decoder)
        return {};
    *rate = decoder->info().sampleRate;
    std::vector<float> mono;
    std::vector<float> block(static_cast<size_t>(*rate));
    // Reads up to one second at a time until nothing more comes, and appends only the part that
    // was filled; the rest of the block still holds older samples.
    for (int64_t got; (got = decoder->read(block.data(), int64_t(block.size()))) > 0;)
        mono.insert(mono.end(), block.begin(), block.begin() + got);
    return mono;
}

} // namespace quvara::test
