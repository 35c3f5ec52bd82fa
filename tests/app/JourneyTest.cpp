// User journeys through the real program: started once on a fresh profile under Xvfb,
// pressed with real X input, and checked by what a person sees and hears.
#include "JourneyDragSource.h"
#include "JourneyProgram.h"

#include "support/Gallery.h"
#include "support/GlyphContrast.h"
#include "support/WavFixture.h"
#include "platform/video/VideoWriter.h"

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QDrag>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QMimeData>
#include <QMouseEvent>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSet>
#include <QThread>
#include <QUrl>
#include <QWidget>
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>

namespace quvara::test {

namespace {

constexpr int kAny = -100;

bool isNamed(const JourneyWidget& w, const QString& name, int deck)
{
    return w.name == name && (deck == kAny || w.deck == deck);
}

const JourneyWidget* findIn(const JourneyWidgets& list, const QString& name, int deck = kAny)
{
    for (const JourneyWidget& w : list)
        if (isNamed(w, name, deck) && !w.rect.isEmpty())
            return &w;
    return nullptr;
}

// "-01:23", " 01:23.4", "1:02:03" as seconds; NaN when the text is no time.
double parseSeconds(const QString& text)
{
    static const QRegularExpression time("(-?)\\s*(?:(\\d+):)?(\\d+):(\\d+(?:\\.\\d+)?)");
    const QRegularExpressionMatch m = time.match(text);
    if (!m.hasMatch())
        return std::nan("");
    return m.captured(2).toDouble() * 3600 + m.captured(3).toDouble() * 60 + m.captured(4).toDouble();
}

double parseNumber(const QString& text)
{
    static const QRegularExpression number("\\d+(?:\\.\\d+)?");
    const QRegularExpressionMatch m = number.match(text);
    return m.hasMatch() ? m.captured(0).toDouble() : std::nan("");
}

// findMatch over a long haystack: found at a quarter of the rate, then to the frame.
int64_t findMatchQuickly(const std::vector<float>& haystack, const std::vector<float>& needle, double* score)
{
    const auto quarter = [](const std::vector<float>& x) {
        std::vector<float> out(x.size() / 4);
        for (size_t i = 0; i < out.size(); ++i)
            out[i] = (x[4 * i] + x[4 * i + 1] + x[4 * i + 2] + x[4 * i + 3]) / 4.0f;
        return out;
    };
    const int64_t rough = 4 * findMatch(quarter(haystack), quarter(needle), score);
    if (rough < 0 || int64_t(haystack.size()) < int64_t(needle.size()) + 16)
        return -1;
    const int64_t from = std::clamp<int64_t>(rough - 8, 0, int64_t(haystack.size() - needle.size()) - 16);
    const auto at = haystack.begin() + from;
    return from + findMatch(std::vector<float>(at, at + int64_t(needle.size()) + 16), needle, score);
}

void report(const char* journey, const QString& what, double value, const QString& bound)
{
    std::printf("[journey %s] %s = %.3f (bound %s)\n", journey, qPrintable(what), value, qPrintable(bound));
    std::fflush(stdout);
}

// The settings window's tabs (pages have tab bars of their own).
bool isSettingsTab(const JourneyWidget& w)
{
    return w.className == "tab" && w.name == "settingsTabBar";
}

// The tab the settings window draws as selected; null while the window is not on screen.
const JourneyWidget* selectedTab(const JourneyWidgets& list)
{
    for (const JourneyWidget& w : list)
        if (isSettingsTab(w) && w.lit && !w.rect.isEmpty())
            return &w;
    return nullptr;
}

// The visible widget that `is` accepts, showing exactly that text.
const JourneyWidget* findText(const JourneyWidgets& list, const std::function<bool(const JourneyWidget&)>& is, const QString& text)
{
    for (const JourneyWidget& w : list)
        if (is(w) && w.text.trimmed() == text && !w.rect.isEmpty())
            return &w;
    return nullptr;
}

bool isLabel(const JourneyWidget& w)
{
    return w.className == "QLabel";
}

QString tabTitles(const JourneyWidgets& list)
{
    QStringList titles;
    for (const JourneyWidget& w : list)
        if (isSettingsTab(w))
            titles << (w.lit ? "[" + w.text + "]" : w.text);
    return titles.join(' ');
}

// Two solid loops (red and blue) in the profile's Videos folder, listed as downloaded and
// chosen for the visuals, before the program's first start reads the profile.
bool seedVideoLoops(const QString& home)
{
    const QString documents = home + "/Documents/Quvara";
    const QString videos = documents + "/Videos";
    if (!QDir().mkpath(videos))
        return false;
    using quvara::video::VideoWriter;
    const QString red = videos + "/1.mp4"; // downloaded loops are named by their ids
    const QString blue = videos + "/2.mp4";
    if (!VideoWriter::writeSolidClip(red, "mp4v", 30, {640, 360}, 30, [](int) { return qRgb(255, 0, 0); })
        || !VideoWriter::writeSolidClip(blue, "mp4v", 30, {640, 360}, 30, [](int) { return qRgb(0, 0, 255); }))
        return false;
    const QString folder = QString("<folder name=\"Fixtures\"><video name=\"Red\" path=\"%1\"/>"
                                   "<video name=\"Blue\" path=\"%2\"/></folder>")
                               .arg(red, blue);
    QFile config(documents + "/config.xml");
    if (!config.open(QIODevice::WriteOnly))
        return false;
    // The visuals switched on with no mode chosen yet (the presets), and no window placement
    // stored yet.
    config.write("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<config><vjing><enable>1</enable><downloads>"
        + folder.toUtf8().toPercentEncoding() + "</downloads><videos>" + (red + "\n" + blue).toUtf8()
        + "</videos></vjing></config>\n");
    return true;
}

// The stored value of a key of the video-mixing settings in the profile's config.xml.
QString storedVjing(const QString& home, const QString& key)
{
    QFile file(home + "/Documents/Quvara/config.xml");
    if (!file.open(QIODevice::ReadOnly))
        return QString("no config.xml");
    static const QRegularExpression category("<vjing>(.*)</vjing>", QRegularExpression::DotMatchesEverythingOption);
    const QString vjing = category.match(QString::fromUtf8(file.readAll())).captured(1);
    return QRegularExpression("<" + key + ">([^<]*)</" + key + ">").match(vjing).captured(1);
}

// The program's video children: processes started with "-video" and a start argument naming
// this profile's loops.
int videoChildren(const QString& home)
{
    int count = 0;
    for (const QString& pid : QDir("/proc").entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        if (!pid.front().isDigit())
            continue;
        QFile cmdline("/proc/" + pid + "/cmdline");
        if (!cmdline.open(QIODevice::ReadOnly))
            continue;
        const QList<QByteArray> arguments = cmdline.readAll().split('\0');
        const qsizetype at = arguments.indexOf("-video");
        if (at >= 0 && at + 1 < arguments.size() && arguments.at(at + 1).contains(home.toUtf8()))
            ++count;
    }
    return count;
}

// Screen pixels of either loop's solid colour.
int loopPixels(const QImage& screen)
{
    int count = 0;
    for (int y = 0; y < screen.height(); y += 2)
        for (int x = 0; x < screen.width(); x += 2) {
            const QRgb p = screen.pixel(x, y);
            const bool red = qRed(p) > 235 && qGreen(p) < 20 && qBlue(p) < 20;
            const bool blue = qBlue(p) > 235 && qRed(p) < 20 && qGreen(p) < 20;
            count += red || blue ? 4 : 0;
        }
    return count;
}

} // namespace

class Journey : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        s_program = std::make_unique<JourneyProgram>();
        s_loopsSeeded = seedVideoLoops(s_program->home());
        QElapsedTimer timer;
        timer.start();
        s_started = s_program->start(true);
        std::printf("[journey] program start took %.1f s\n", double(timer.elapsed()) / 1000.0);
    }
    static void TearDownTestSuite() { s_program.reset(); }

    void SetUp() override
    {
        ASSERT_TRUE(s_started) << s_program->log().toStdString();
        ASSERT_TRUE(s_program->isRunning()) << s_program->log().toStdString();
    }

    JourneyProgram& program() { return *s_program; }

    // Presses the title bar's visuals button with the main window brought to the front first,
    // as a task bar does: the visuals window and the video child open maximised over it.
    void pressVisuals(const JourneyWidget& button)
    {
        program().raiseWindow("Quvara");
        program().click(button);
    }

    // A widget the program must show; fails the journey when it does not appear.
    JourneyWidget need(const QString& name, int deck = kAny)
    {
        const std::optional<JourneyWidget> w = program().waitFor(
            [&](const JourneyWidget& x) { return isNamed(x, name, deck) && !x.rect.isEmpty(); });
        EXPECT_TRUE(w.has_value()) << "no widget " << name.toStdString() << " of deck " << deck;
        return w.value_or(JourneyWidget {});
    }

    QString textOf(const QString& name, int deck)
    {
        const JourneyWidgets list = program().widgets();
        const JourneyWidget* w = findIn(list, name, deck);
        return w ? w->text : QString();
    }

    double remaining(int deck) { return parseSeconds(textOf("_remaining_time_text", deck)); }
    bool isLit(const QString& name, int deck)
    {
        const JourneyWidgets list = program().widgets();
        const JourneyWidget* w = findIn(list, name, deck);
        return w && w->lit;
    }

    // Whether the deck's remaining time moves, as a person watching it would tell.
    bool moving(int deck)
    {
        const QString before = textOf("_remaining_time_text", deck);
        pause(1300);
        return textOf("_remaining_time_text", deck) != before;
    }

    bool setPlaying(int deck, bool playing) { return program().setDeckPlaying(deck, playing); }

    // Picks a layout in the selector of the title bar, as a person does: open it, press the
    // row. True once the selector shows it.
    bool chooseLayout(const QString& name)
    {
        const auto isSelector = [](const JourneyWidget& w) { return w.name == "hLayoutSelection"; };
        for (int attempt = 0; attempt < 3; ++attempt) {
            const std::optional<JourneyWidget> selector = program().waitFor(isSelector, 5000);
            if (!selector)
                return false;
            if (selector->text == name)
                return true;
            program().click(*selector);
            const std::optional<JourneyWidget> row = program().waitFor(
                [&](const JourneyWidget& w) { return w.className == "row" && w.text == name && w.rect.top() < 200; }, 5000);
            if (!row)
                continue;
            // An ordinary click, as a person gives it.
            program().click(row->centre());
            if (program().waitUntil([&](const JourneyWidgets& list) {
                    const JourneyWidget* w = findIn(list, "hLayoutSelection");
                    return w && w->text == name;
                }, 10000))
                return true;
        }
        return false;
    }

    // A press after resting on the spot, as on a list or menu that follows the pointer.
    void pressResting(QPoint at)
    {
        program().xdotool({"mousemove", "--sync", QString::number(at.x()), QString::number(at.y()), "sleep", "0.3",
            "mousedown", "1", "sleep", "0.1", "mouseup", "1"});
    }

    // Back to the first bar of the track: a click at the left end of the deck's overview. The
    // seek keeps the beat of the bar and the phase the deck stood at (see cueNearTheStart).
    void rewind(int deck)
    {
        const JourneyWidgets list = program().widgets();
        for (const JourneyWidget& w : list)
            if (w.name == "hGlobalWaveform" && ((deck == 1) == (w.rect.center().x() < 960))) {
                program().click(QPoint(w.rect.left() + 1, w.centre().y()));
                pause(300);
                return;
            }
        ADD_FAILURE() << "no overview of deck " << deck;
    }

    // Puts deck `deck`'s cue point near the start of its track and leaves the deck paused on
    // it: sent back to the start, where paused, CUE places the cue. (The seek to the start
    // keeps the beat of the bar and the phase the deck stood at, so it lands somewhere else
    // in the first bar each time: the cue is what stays put.)
    void cueNearTheStart(int deck)
    {
        EXPECT_TRUE(setPlaying(deck, false));
        rewind(deck);
        program().click(need("cue_button_deck1", deck));
        pause(500);
    }

    // The first `seconds` the master plays from deck `deck`'s cue point, the deck paused on
    // it: started with PLAY, taken from the first sound after the press, and sent back with
    // CUE, which stops it on the cue at once. Two of them hold the same stretch of the music,
    // however long the presses took to show on a busy machine.
    JourneySound playFromTheCue(int deck, double seconds)
    {
        const int64_t pressed = program().soundFrames();
        EXPECT_TRUE(setPlaying(deck, true));
        // -60 dBFS on either channel: a paused deck's output is digital silence.
        constexpr float kAudible = 1e-3f;
        JourneySound passage;
        QElapsedTimer clock;
        clock.start();
        while (passage.samples.empty() && clock.elapsed() < JourneyProgram::kWaitMs) {
            JourneySound heard = program().soundSince(pressed);
            int64_t first = 0;
            while (first < heard.frames() && std::abs(heard.samples[size_t(2 * first)]) < kAudible
                && std::abs(heard.samples[size_t(2 * first + 1)]) < kAudible)
                ++first;
            if (first == 0 && heard.frames() > 0) {
                ADD_FAILURE() << "the master was not silent when deck " << deck << " was started";
                break;
            }
            const int64_t count = int64_t(seconds * heard.rate);
            if (first < heard.frames() && heard.frames() >= first + count) {
                heard.samples.erase(heard.samples.begin(), heard.samples.begin() + 2 * first);
                heard.samples.resize(size_t(2 * count));
                passage = std::move(heard);
            } else {
                QThread::msleep(100);
            }
        }
        EXPECT_FALSE(passage.samples.empty())
            << "deck " << deck << " gave no " << seconds << " s of sound after its press";
        program().click(need("cue_button_deck1", deck));
        // CUE stops the deck on its cue: it stands still without a press of PLAY.
        bool still = false;
        for (int look = 0; look < 5 && !still; ++look)
            still = !program().deckMoving(deck);
        EXPECT_TRUE(still) << "CUE did not stop deck " << deck;
        if (!still)
            setPlaying(deck, false);
        return passage;
    }

    // The moment the remaining time next changes its text, and the value it shows then.
    qint64 m_lastUnchangedAsk = -1;
    std::pair<qint64, double> nextTick(int deck, const QElapsedTimer& clock, int timeoutMs = 5000)
    {
        m_lastUnchangedAsk = -1;
        const QString before = textOf("_remaining_time_text", deck);
        const qint64 until = clock.elapsed() + timeoutMs;
        while (clock.elapsed() < until) {
            // The text changed between the start of the last dump that still showed the old
            // one and the end of the one that shows the new: the middle of that span halves
            // what a slow dump on a busy machine adds.
            const qint64 asked = clock.elapsed();
            const QString now = textOf("_remaining_time_text", deck);
            if (now != before)
                return {(m_lastUnchangedAsk < 0 ? asked : (m_lastUnchangedAsk + clock.elapsed()) / 2), parseSeconds(now)};
            m_lastUnchangedAsk = asked;
        }
        return {-1, std::nan("")};
    }


    // The first widget on screen matching `match`; fails the journey when none appears.
    JourneyWidget needWhere(const std::function<bool(const JourneyWidget&)>& match, const char* what)
    {
        return needOnScreen(program(), match, what);
    }

    void pause(int ms) { QThread::msleep(ulong(ms)); }

    // The tempo deck `deck` shows.
    double bpm(int deck) { return parseNumber(textOf("bpm", deck)); }

    // The settings window is on the tab titled `title` and the page shows `widget`.
    bool waitForPage(const QString& title, const QString& widget)
    {
        return program().waitUntil([&](const JourneyWidgets& list) {
            const JourneyWidget* tab = selectedTab(list);
            return tab && tab->text == title && findIn(list, widget);
        });
    }
    // Selects the tab of that title; true once the page shows `widget`.
    bool showTab(const QString& title, const QString& widget)
    {
        const JourneyWidgets list = program().widgets();
        const JourneyWidget* tab = findText(list, isSettingsTab, title);
        if (!tab) {
            ADD_FAILURE() << "no tab " << title.toStdString() << " among " << tabTitles(list).toStdString();
            return false;
        }
        program().click(*tab);
        return waitForPage(title, widget);
    }
    // Presses the page's button with that text; true once the window is gone (it lies over
    // the main view, which stays shown beneath it).
    bool pressAndReturn(const QString& text)
    {
        program().click(needWhere(
            [&](const JourneyWidget& w) { return w.className == "QPushButton" && w.text.trimmed() == text; },
            "the page's button"));
        return program().waitUntil([](const JourneyWidgets& now) {
            return !selectedTab(now) && !findText(now, isLabel, "SETTINGS") && findIn(now, "play_button_deck1", 1);
        });
    }
    // The browser's gear button; true once the window shows the browser page.
    bool openFromGear()
    {
        program().click(needWhere([](const JourneyWidget& w) { return w.tip == "Browser settings"; }, "the browser's gear"));
        return waitForPage("BROWSER", "label_Browser_Details");
    }
    // What the stored profile says of the sync mode: "1" smart, "0" simple.
    QString storedBeatSync()
    {
        QFile file(program().home() + "/Documents/Quvara/config.xml");
        if (!file.open(QIODevice::ReadOnly))
            return "no config.xml";
        static const QRegularExpression key("beat_sync\\W+([^<\"]*)");
        return key.match(QString::fromUtf8(file.readAll())).captured(1);
    }
    // The sync mode the deck page shows: the caption of the one lit box of its exclusive
    // pair, once exactly one is lit (and it is `awaited`, when given).
    QString shownSync(const QString& awaited = QString())
    {
        QString shown;
        program().waitUntil([&](const JourneyWidgets& list) {
            const JourneyWidget* smart = findIn(list, "boxBeatSync");
            const JourneyWidget* simple = findIn(list, "boxBPMSync");
            shown = !smart || !simple || smart->lit == simple->lit ? QString() : (smart->lit ? smart : simple)->text;
            return !shown.isEmpty() && (awaited.isEmpty() || shown == awaited);
        }, 10000);
        return shown;
    }

    static std::unique_ptr<JourneyProgram> s_program;
    static bool s_started;
    static bool s_loopsSeeded;
};

std::unique_ptr<JourneyProgram> Journey::s_program;
bool Journey::s_started = false;
bool Journey::s_loopsSeeded = false;

// 1. First start: the wizard opens over the main window with the language in force, and an
// ordinary click on its Next reaches it and closes it; then the notice about stems is
// answered (both are modal: every journey after this one needs them gone).
TEST_F(Journey, FirstStartWizardAndNoticeAreAnswered)
{
    const auto isLanguageBox = [](const JourneyWidget& w) { return w.name == "easyStartLanguage" && !w.rect.isEmpty(); };
    const std::optional<JourneyWidget> language = program().waitFor(isLanguageBox);
    ASSERT_TRUE(language) << "the wizard's language box did not appear";
    EXPECT_EQ(language->text.toStdString(), "English") << "the box shows the language in force";
    const JourneyWidget next = needWhere(
        [&](const JourneyWidget& w) {
            return w.className.endsWith("ArrowButton") && w.text.trimmed() == "Next" && w.window == language->window;
        },
        "the wizard's Next");
    program().click(next);
    const bool closed = program().waitUntil([&](const JourneyWidgets& now) {
        return std::none_of(now.begin(), now.end(), isLanguageBox);
    }, 20000);
    report("1", "the wizard closes on an ordinary click of Next (1 = yes)", closed, "1");
    ASSERT_TRUE(closed) << "the click did not reach the wizard";

    QString why;
    EXPECT_TRUE(program().answerFirstStartNotice(&why)) << why.toStdString();
}

// 1. Deck 1 plays and pauses on its button; its waveform scrolls while it plays and stands
// while it is paused.
TEST_F(Journey, PlayButtonPlaysAndPausesDeckOne)
{
    const JourneyWidget play = need("play_button_deck1", 1);
    program().click(play);
    EXPECT_TRUE(program().waitUntil([&](const JourneyWidgets& now) {
        const JourneyWidget* w = findIn(now, "play_button_deck1", 1);
        return w && w->lit;
    }, 10000)) << "the play button does not light while the deck plays";
    QElapsedTimer clock;
    clock.start();
    // Timed from one change of the shown second to the one ten seconds later, and scaled to
    // two: each end is read through a widget dump, whose delay on a busy machine would
    // otherwise weigh five times as much. Measured against the wall clock and against the
    // output's own clock: a machine too busy to render in real time slows the output and
    // every deck on it alike (heard as dropouts, not as a deck at the wrong speed), and one
    // too busy to store the capture in time drops captured frames. A deck at the wrong
    // speed is wrong by both.
    const auto [t0, r0] = nextTick(1, clock);
    ASSERT_GE(t0, 0) << "the remaining time does not move";
    const JourneySound atStart = program().sound();
    pause(int(std::max<qint64>(0, t0 + 9900 - clock.elapsed())));
    const auto [t1, r1] = nextTick(1, clock);
    ASSERT_GE(t1, 0) << "the remaining time stopped";
    const JourneySound atEnd = program().sound();
    ASSERT_GT(atEnd.rate, 0) << "no master output captured";
    const double outputSeconds = double(atEnd.frames() - atStart.frames()) / double(atEnd.rate);
    const double wallFall = (r0 - r1) * 2000.0 / double(t1 - t0);
    const double outputFall = (r0 - r1) * 2.0 / outputSeconds;
    std::printf("[journey 1] the output rendered %.2f s in %.2f s\n", outputSeconds, double(t1 - t0) / 1000.0);
    report("1", "remaining time fall over 2 s (s)", wallFall, "2 +- 0.3, or by the output's clock");
    report("1", "remaining time fall over 2 s of output (s)", outputFall, "2 +- 0.3, or by the wall clock");
    EXPECT_TRUE(std::abs(wallFall - 2.0) <= 0.3 || std::abs(outputFall - 2.0) <= 0.3);
    const JourneySound playing = program().listen(1.0);
    const double level = rmsDb(playing.mono(0, playing.frames()));
    report("1", "master level while deck 1 plays (dBFS)", level, "> -40");
    EXPECT_GT(level, -40.0);
    // Its waveform scrolls, drawn by the CPU: this display's OpenGL is a software rasteriser.
    const QString drawing = program().log().section(QLatin1String("deck waveforms drawn"), 1, 1).section('\n', 0, 0);
    std::printf("[journey 1] deck waveforms drawn%s\n", qPrintable(drawing));
    EXPECT_TRUE(drawing.startsWith(QLatin1String(" by the CPU: OpenGL here is")) && drawing.contains(QLatin1String("software rasteriser")))
        << "the program logged: deck waveforms drawn" << drawing.toStdString();
    const QRect waveform = need("rhythm_view1").rect;
    // The CPU drawing lowers its frame rate to what the machine affords: on a busy one the
    // next frame may take a while, so the picture is watched for up to 5 s. The frames the
    // waveform counts tell a picture that stands from a grab that does; the grab is of the
    // main window itself, which under openbox holds pixels the screen's grab can miss.
    const int scrollBound = waveform.width() * waveform.height() / 20;
    const auto framesDrawn = [&] {
        const JourneyWidgets list = program().widgets();
        const JourneyWidget* w = findIn(list, "rhythm_view1");
        return w ? w->frames : -1;
    };
    const auto waveformShot = [&] { return program().screenshotOf("Quvara").copy(waveform); };
    const int framesBefore = framesDrawn();
    const QImage scrolling0 = waveformShot();
    QElapsedTimer watched;
    watched.start();
    int scrolled = 0;
    while (scrolled <= scrollBound && watched.elapsed() < 5000) {
        pause(250);
        scrolled = differingPixels(scrolling0, waveformShot());
    }
    const int frames = framesDrawn() - framesBefore;
    report("1", QString("frames deck 1's waveform drew in %1 s of play").arg(watched.elapsed() / 1000.0, 0, 'f', 2),
        frames, "> 0");
    report("1", QString("pixels of deck 1's waveform that changed in %1 s of play").arg(watched.elapsed() / 1000.0, 0, 'f', 2),
        scrolled, QString("> %1 of %2").arg(scrollBound).arg(waveform.width() * waveform.height()));
    EXPECT_GT(frames, 0) << "the waveform drew no frame while the deck played";
    EXPECT_GT(scrolled, scrollBound);

    program().click(play);
    EXPECT_TRUE(program().waitUntil([&](const JourneyWidgets& now) {
        const JourneyWidget* w = findIn(now, "play_button_deck1", 1);
        return w && !w->lit;
    }, 10000)) << "the play button stays lit after the second press";
    // The last position the deck reported before it stopped reaches the screen first: on a
    // busy machine that can take longer than the button's change. A deck that goes on moving
    // still moves after these looks and fails below.
    for (int look = 0; look < 4 && moving(1); ++look) {
    }
    const double pausedAt = remaining(1);
    const JourneySound paused = program().listen(1.5);
    const double quiet = rmsDb(paused.mono(paused.rate / 2, paused.frames()));
    report("1", "master level after the second press (dBFS)", quiet, "< -60");
    EXPECT_LT(quiet, -60.0);
    EXPECT_EQ(pausedAt, remaining(1)) << "the deck moved while paused";
    const QImage still0 = waveformShot();
    pause(500);
    const int stillChanged = differingPixels(still0, waveformShot());
    report("1", "pixels of deck 1's waveform that changed in 0.5 s paused", stillChanged, "0");
    EXPECT_EQ(stillChanged, 0);
}

} // namespace quvara::test

namespace quvara::test {

namespace {

// `count` frames of `mono` (at `fromRate`) from `seconds` on, at `toRate` (linear).
std::vector<float> resampledSpan(const std::vector<float>& mono, int fromRate, double seconds, int64_t count, int toRate)
{
    std::vector<float> out(size_t(std::max<int64_t>(0, count)), 0.0f);
    for (size_t i = 0; i < out.size(); ++i) {
        const double at = (seconds + double(i) / toRate) * fromRate;
        const auto k = int64_t(std::floor(at));
        if (k >= 0 && k + 1 < int64_t(mono.size()))
            out[i] = float(mono[size_t(k)] + (at - double(k)) * (mono[size_t(k + 1)] - mono[size_t(k)]));
    }
    return out;
}

// Looking back from `end`, the first frame of the run of output that plays `file` on, frame
// for frame, to where `end` lies in it (`endInFile`, s): where a jump entered the output. A
// block of 32 frames plays the file when its difference from it, at the gain the output
// plays it, holds under a tenth of their energy.
int64_t playsTheFileFrom(const JourneySound& sound, int64_t end, const std::vector<float>& file, int fileRate, double endInFile)
{
    constexpr int64_t kBlock = 32;
    const auto fileAt = [&](int64_t from, int64_t count) {
        return resampledSpan(file, fileRate, endInFile + double(from - end) / sound.rate, count, sound.rate);
    };
    const int64_t tail = std::min<int64_t>(end, sound.rate / 10);
    const std::vector<float> heard = sound.mono(end - tail, tail);
    const std::vector<float> played = fileAt(end - tail, tail);
    double cross = 0.0;
    double power = 0.0;
    for (size_t i = 0; i < heard.size(); ++i) {
        cross += double(heard[i]) * played[i];
        power += double(played[i]) * played[i];
    }
    const double gain = power > 0.0 ? cross / power : 0.0;
    int64_t from = end;
    while (from - kBlock >= 0) {
        const std::vector<float> now = sound.mono(from - kBlock, kBlock);
        const std::vector<float> then = fileAt(from - kBlock, kBlock);
        double difference = 0.0;
        double energy = 0.0;
        for (size_t i = 0; i < now.size(); ++i) {
            const double expected = gain * then[i];
            difference += (now[i] - expected) * (now[i] - expected);
            energy += double(now[i]) * now[i] + expected * expected;
        }
        if (difference > 0.1 * energy)
            break;
        from -= kBlock;
    }
    return from;
}

} // namespace

// 2. CUE while playing returns to the cue point; a hot cue set while playing is where a
// later press of it lands.
TEST_F(Journey, CueReturnsAndHotCueJumpsBack)
{
    setPlaying(1, false);
    rewind(1);
    // Paused, CUE places the cue point where the deck stands.
    program().click(need("cue_button_deck1", 1));
    pause(500);
    const QString cueText = textOf("_remaining_time_text", 1);
    ASSERT_TRUE(setPlaying(1, true));
    pause(1000);
    EXPECT_NE(cueText, textOf("_remaining_time_text", 1)) << "the deck did not move";
    program().click(need("cue_button_deck1", 1));
    const bool returned = program().waitUntil([&](const JourneyWidgets& list) {
        const JourneyWidget* w = findIn(list, "_remaining_time_text", 1);
        return w && w->text == cueText;
    }, 10000);
    report("2", "remaining time after CUE equals the cue point's (1 = yes)", returned, "1");
    EXPECT_TRUE(returned) << "CUE did not return to " << cueText.toStdString() << ", shows "
                          << textOf("_remaining_time_text", 1).toStdString();

    // A hot cue set while playing, then pressed again 2 s later. Snapping is on by default (one
    // beat): the cue is stored on the beat of the deck's grid nearest to where the press found
    // the deck, and a press of it jumps there to the frame. A press the program takes late
    // changes when the jump happens, never where it lands, so the landing is told by the
    // sound: the sound after the jump is looked for in the deck's own file, and so is the
    // sound heard when the setting press was sent.
    // - The landing lies on a beat of the grid the deck shows (its first beat and tempo). The
    //   jump fades the old sound into the new over a few milliseconds and the sound is compared
    //   in blocks of 32 frames, so the landing reads up to a few milliseconds late.
    // - It is the beat nearest to where the press found the deck: within half a beat of the
    //   sound heard when it was sent, or later by what the press takes to arrive and by what
    //   the capture trails the deck. A setting press taken later than that puts the cue on
    //   the next beat: a person who hears it sets the next hot cue, three in all.
    // Each sound is searched for seconds either side, far beyond its bound.
    const double tempo = bpm(1);
    ASSERT_FALSE(std::isnan(tempo)) << "deck 1 shows no tempo";
    const double beat = 60.0 / tempo;
    constexpr double kSearch = 2.0; // s either side in the output
    constexpr double kFileSearch = 4.0; // s either side in the file
    constexpr double kOnBeatMs = 6.0; // how far from its beat a landing may read
    constexpr double kArrives = 0.1; // s, what the press takes to arrive and the capture trails
    int fileRate = 0;
    const std::vector<float> file = demoTrackMono(program().home(), 1, &fileRate);
    ASSERT_GT(fileRate, 0) << "the demo track of deck 1 cannot be read";
    const double trackSeconds = double(file.size()) / fileRate;
    const std::optional<JourneyWidget> waveform = program().waitFor(
        [](const JourneyWidget& w) { return w.name == "rhythm_view1" && w.firstBeat >= 0.0 && !w.rect.isEmpty(); }, 10000);
    ASSERT_TRUE(waveform) << "deck 1's waveform shows no beat grid";
    const double firstBeat = waveform->firstBeat * trackSeconds;
    std::printf("[journey 2] deck 1's grid: first beat at %.4f s, a beat every %.4f s (the deck shows \"%s\")\n", firstBeat,
        beat, qPrintable(textOf("bpm", 1)));
    // Where in the file `count` frames of the output from `at` were played, looked for
    // `kFileSearch` either side of `near` (s); NaN when they are not there.
    const auto inFile = [&](const JourneySound& sound, int64_t at, int64_t count, double near, double* score) {
        const std::vector<float> heard = sound.mono(at, count);
        const double from = std::max(0.0, near - kFileSearch);
        const std::vector<float> span
            = resampledSpan(file, fileRate, from, int64_t(2 * kFileSearch * sound.rate) + count, sound.rate);
        const int64_t found = findMatchQuickly(span, heard, score);
        return found < 0 ? std::nan("") : from + double(found) / sound.rate;
    };
    ASSERT_TRUE(setPlaying(1, true));
    double setOffsetMs = 0.0;
    double lowMs = 0.0;
    double highMs = 0.0;
    double score = 0.0;
    double setScore = 0.0;
    int attempt = 0;
    do {
        ++attempt;
        const JourneyWidget hot = need(QString("pad0_%1").arg(attempt), 1);
        QElapsedTimer clock;
        clock.start();
        const int64_t heardAtSet = program().soundFrames();
        program().click(hot);
        // When each press was sent: between the start and the end of its call.
        const qint64 setFrom = 0;
        const qint64 setTo = clock.elapsed();
        pause(2000);
        std::printf("[journey 2] hot cue %d shows \"%s\"\n", attempt, qPrintable(textOf("_cue_position_text", 1)));
        const double beforeJump = remaining(1);
        const qint64 jumpFrom = clock.elapsed();
        program().click(hot);
        const qint64 jumpTo = clock.elapsed();
        // The jump shows as remaining time won back (a playing deck's remaining time only
        // grows by a jump; it shows whole seconds). A busy program takes a press late, so the
        // sound is taken once the jump has shown and played on a while: its last half second
        // then lies after the jump.
        const bool jumped = program().waitUntil(
            [&](const JourneyWidgets& list) {
                const JourneyWidget* w = findIn(list, "_remaining_time_text", 1);
                return w && parseSeconds(w->text) > beforeJump + 0.5;
            },
            10000);
        EXPECT_TRUE(jumped) << "the remaining time shows no jump back after the second press of hot cue " << attempt;
        pause(800);
        const JourneySound sound = program().sound();
        const double remainingNow = remaining(1);
        ASSERT_GT(sound.rate, 0);
        const int rate = sound.rate;
        const double apart = double(jumpFrom + jumpTo - setFrom - setTo) / 2000.0;
        // The last 0.5 s before now lies after the jump; it played first about `apart` earlier.
        const int64_t needleAt = sound.frames() - int64_t(0.5 * rate);
        const std::vector<float> needle = sound.mono(needleAt, int64_t(0.1 * rate));
        const int64_t searchFrom = needleAt - int64_t((apart + kSearch) * rate);
        const std::vector<float> haystack = sound.mono(searchFrom, int64_t(2 * kSearch * rate) + int64_t(needle.size()));
        const int64_t match = findMatchQuickly(haystack, needle, &score);
        ASSERT_GE(match, 0);
        const int64_t lag = needleAt - (searchFrom + match);
        report("2", QString("hot cue %1: correlation of the replayed sound, %2 s back (searched %3 s +-%4 s)")
                        .arg(attempt)
                        .arg(double(lag) / rate, 0, 'f', 3)
                        .arg(apart, 0, 'f', 3)
                        .arg(kSearch, 0, 'f', 0),
            score, ">= 0.9");

        // The sound the needle holds is looked for in the file near where the deck shows it
        // stands; the jump entered the sound where the output stops playing the file on to it.
        const double shownAt = trackSeconds - remainingNow - double(sound.frames() - needleAt) / rate;
        double landedScore = 0.0;
        const double needleInFile = inFile(sound, needleAt, int64_t(needle.size()), shownAt, &landedScore);
        ASSERT_FALSE(std::isnan(needleInFile));
        const int64_t needleEnd = needleAt + int64_t(needle.size());
        const int64_t jumpFrame
            = playsTheFileFrom(sound, needleEnd, file, fileRate, needleInFile + double(needle.size()) / rate);
        const double landing = needleInFile - double(needleAt - jumpFrame) / rate;
        const double beats = (landing - firstBeat) / beat;
        const double offBeatMs = (beats - std::round(beats)) * beat * 1000.0;
        std::printf("[journey 2] hot cue %d: the jump entered the sound %.3f s before its end and landed at %.4f s of the "
                    "track, beat %.0f of the grid (looked for near %.1f s, where the deck shows it; file match %.3f)\n",
            attempt, double(sound.frames() - jumpFrame) / rate, landing, std::round(beats), shownAt, landedScore);
        report("2", QString("hot cue %1: landing against the beat of the grid (ms)").arg(attempt), offBeatMs,
            QString("|x| <= %1").arg(kOnBeatMs, 0, 'f', 0));
        EXPECT_GE(landedScore, 0.9) << "the sound after the jump of hot cue " << attempt << " is not in the deck's file";
        EXPECT_LE(std::abs(offBeatMs), kOnBeatMs) << "hot cue " << attempt << " lands off the beat of the deck's grid";

        // Where the deck stood when the setting press was sent: what the output played then.
        const double setAt = inFile(sound, heardAtSet, int64_t(0.1 * rate), landing, &setScore);
        ASSERT_FALSE(std::isnan(setAt));
        setOffsetMs = (landing - setAt) * 1000.0;
        lowMs = -(beat / 2.0) * 1000.0 - kOnBeatMs;
        highMs = (beat / 2.0 + double(setTo - setFrom) / 1000.0 + kArrives) * 1000.0 + kOnBeatMs;
        std::printf("[journey 2] hot cue %d: the deck stood at %.4f s of the track when it was set (file match %.3f)\n",
            attempt, setAt, setScore);
        report("2", QString("hot cue %1: landing against where the deck stood when it was set (ms)").arg(attempt),
            setOffsetMs,
            QString("%1 <= x <= %2: half a beat, the press's sending %3 ms, %4 ms to arrive; searched +-%5 ms")
                .arg(lowMs, 0, 'f', 0)
                .arg(highMs, 0, 'f', 0)
                .arg(setTo - setFrom)
                .arg(kArrives * 1000.0, 0, 'f', 0)
                .arg(kFileSearch * 1000.0, 0, 'f', 0));
    } while (attempt < 3 && !(score >= 0.9 && setScore >= 0.9 && setOffsetMs >= lowMs && setOffsetMs <= highMs));
    setPlaying(1, false);
    EXPECT_GE(score, 0.9) << "the sound after the jump was not heard before";
    EXPECT_GE(setScore, 0.9) << "the sound heard when the hot cue was set is not in the deck's file";
    EXPECT_GE(setOffsetMs, lowMs) << "the hot cue lands before the beat nearest to where it was set";
    EXPECT_LE(setOffsetMs, highMs) << "the hot cue lands after the beat nearest to where it was set";
}

namespace {

// Where the beats fall in what the master played, as a fraction of a beat (0 to 1) of the
// whole capture's frames, frame 0 of `sound` being frame `first` of the capture: the rises of
// the low band (the kicks) gathered by their phase, each weighted by its size.
double kickPhase(const JourneySound& sound, int64_t first, double beatFrames)
{
    const std::vector<float> mono = sound.mono(0, sound.frames());
    const double a = 1.0 - std::exp(-2.0 * M_PI * 150.0 / sound.rate); // low-pass at 150 Hz
    const double b = 1.0 - std::exp(-1.0 / (0.005 * sound.rate));      // 5 ms envelope
    const auto lag = int64_t(0.01 * sound.rate);
    double low = 0.0;
    double envelope = 0.0;
    std::vector<double> history(size_t(lag), 0.0);
    double c = 0.0;
    double s = 0.0;
    for (size_t i = 0; i < mono.size(); ++i) {
        low += a * (double(mono[i]) - low);
        envelope += b * (low * low - envelope);
        double& before = history[i % size_t(lag)];
        const double rise = std::max(0.0, envelope - before);
        before = envelope;
        const double angle = 2.0 * M_PI * double(first + int64_t(i)) / beatFrames;
        c += rise * std::cos(angle);
        s += rise * std::sin(angle);
    }
    const double turn = std::atan2(s, c) / (2.0 * M_PI);
    return turn - std::floor(turn);
}

} // namespace

// 3. IN, then OUT one bar later: the loop plays round and round, one bar long (each end is
// set on the beat nearest to where its press found the deck).
TEST_F(Journey, InOutLoopPlaysOneBarThreeTimes)
{
    const double tempo = bpm(1);
    ASSERT_FALSE(std::isnan(tempo)) << "deck 1 shows no tempo";
    const double beat = 60.0 / tempo;
    const double bar = 4.0 * beat;
    setPlaying(1, false);
    rewind(1);
    const JourneyWidget in = need("loop_in_button_deck1_2", 1);
    const JourneyWidget out = need("loop_out_button_deck1_2", 1);
    ASSERT_TRUE(setPlaying(1, true));
    // Each end snaps to the beat nearest to where its press finds the deck. The presses are
    // sent a bar apart by what the master has played (not by the wall clock, which a busy
    // machine's output falls behind), each 0.6 of a beat after a beat as the kicks place them,
    // so that a press taken up to 0.9 of a beat late still snaps to the beat after it. A press
    // taken later than that makes the loop a beat long or short: a person who hears it leaves
    // the loop and sets it again, five times at most. A loop off by more than a beat, or not a
    // whole number of beats, is never a late press and fails at once.
    pause(2500); // kicks to place the beats by
    double period = 0.0;
    double score = 0.0;
    double lowest = 0.0;
    int wraps = 0;
    int attempt = 0;
    const auto pointAt = [&](const JourneyWidget& w) {
        program().xdotool({"mousemove", "--sync", QString::number(w.centre().x()), QString::number(w.centre().y())});
    };
    // Waits until the master has played up to `frame`, then clicks where the pointer is.
    const auto clickAtFrame = [&](int64_t frame) {
        QElapsedTimer waited;
        waited.start();
        while (program().soundFrames() < frame && waited.elapsed() < 20000)
            QThread::usleep(2000);
        program().xdotool({"click", "1"});
    };
    do {
        ++attempt;
        if (attempt > 1)
            program().click(out); // out of the loop that came out wrong
        pointAt(in);
        const int64_t now = program().soundFrames();
        const int64_t from = std::max<int64_t>(0, now - int64_t(4.0 * 44100));
        const JourneySound heard = program().soundSince(from);
        ASSERT_GT(heard.rate, 0) << "the master played nothing";
        const double beatFrames = beat * heard.rate;
        const double phase = kickPhase(heard, from, beatFrames);
        report("3", QString("attempt %1: the kicks' place in the beat the presses are timed from").arg(attempt), phase,
            "0 to 1");
        // The first frame 0.6 of a beat after a beat, a beat from now at least (time to send).
        const double first = (std::ceil(double(now) / beatFrames - phase - 0.6) + 1.0 + phase + 0.6) * beatFrames;
        const auto inFrame = int64_t(first);
        clickAtFrame(inFrame);
        pointAt(out);
        clickAtFrame(inFrame + int64_t(4.0 * beatFrames));
        // Rounds for a while, the remaining time read all along.
        QElapsedTimer clock;
        clock.start();
        double previous = remaining(1);
        lowest = previous; // the loop's end, as the deck shows it
        wraps = 0;
        while (clock.elapsed() < qint64(4.4 * bar * 1000.0)) {
            const double now = remaining(1);
            if (now > previous + 0.5)
                ++wraps;
            lowest = std::min(lowest, now);
            previous = now;
            pause(100);
        }
        const JourneySound sound = program().sound();
        report("3", QString("attempt %1: remaining time wraps in 4.4 bars").arg(attempt), wraps, ">= 2");
        // The last bars repeat with the loop's period, looked for from a quarter of a bar to
        // two and a half bars back: loops of 1 to 10 beats are told apart.
        const int rate = sound.rate;
        const std::vector<float> tail
            = sound.mono(sound.frames() - int64_t(3.0 * bar * rate), int64_t(3.0 * bar * rate));
        const std::vector<float> needle(tail.end() - int64_t(0.2 * rate), tail.end());
        const int64_t end = int64_t(tail.size()) - int64_t(needle.size());
        const std::vector<float> earlier(tail.begin() + end - int64_t(2.5 * bar * rate),
            tail.begin() + end - int64_t(0.25 * bar * rate) + int64_t(needle.size()));
        const int64_t at = findMatchQuickly(earlier, needle, &score);
        // Every whole number of rounds back matches as well: the period is the shortest lag
        // that matches as closely, a whole fraction of the best one. (A round replays the same
        // frames; the music's own beats and bars only resemble each other.)
        const int64_t farthest = int64_t(2.5 * bar * rate);
        int64_t lag = farthest - at;
        for (int k = 8; k >= 2; --k) {
            const int64_t shorter = lag / k;
            const int64_t slack = int64_t(0.01 * rate);
            if (shorter < int64_t(0.25 * bar * rate))
                continue;
            const auto from = tail.begin() + end - shorter - slack;
            const std::vector<float> around(from, from + 2 * slack + int64_t(needle.size()));
            double shorterScore = 0.0;
            const int64_t found = findMatch(around, needle, &shorterScore);
            if (found >= 0 && shorterScore >= score - 0.005) {
                lag = shorter + slack - found;
                score = shorterScore;
                break;
            }
        }
        period = double(lag) / rate;
        report("3", QString("attempt %1: loop period (s)").arg(attempt), period,
            QString("one bar, 4 beats %1 +- 0.005").arg(bar, 0, 'f', 3));
        report("3", QString("attempt %1: correlation one period apart").arg(attempt), score, ">= 0.9");
        const double beats = period / beat;
        const bool wholeBeats = std::abs(beats - std::round(beats)) * beat <= 0.005;
        if (wraps >= 2 && score >= 0.9 && !(wholeBeats && std::abs(std::round(beats) - 4.0) <= 1.0)) {
            ADD_FAILURE() << "attempt " << attempt << ": the loop is " << beats
                          << " beats long, more than the lateness of one press can make of a bar";
            break;
        }
    } while (attempt < 5 && !(wraps >= 2 && score >= 0.9 && std::abs(period - bar) <= 0.005));
    EXPECT_GE(wraps, 2) << "the position did not wrap";
    EXPECT_NEAR(period, bar, 0.005) << "the loop is " << period / beat << " beats long, not the bar the presses made";
    EXPECT_GE(score, 0.9);
    // OUT again leaves the loop: the deck plays on past the loop's end (the journeys after
    // this one need it out of the loop).
    program().click(out);
    double after = lowest;
    const bool left = program().waitUntil([&](const JourneyWidgets& now) {
        if (const JourneyWidget* w = findIn(now, "_remaining_time_text", 1))
            after = parseSeconds(w->text);
        return after < lowest - 1.0;
    }, 20000);
    report("3", "remaining time after OUT again, against the loop's lowest (s)", lowest - after, ">= 1: past the loop");
    EXPECT_TRUE(left) << "the second OUT did not leave the loop";
    setPlaying(1, false);
}

// 4. SYNC on deck 2 takes deck 1's tempo and lights.
TEST_F(Journey, SyncMatchesDeckTwoToDeckOne)
{
    // Deck 1 playing is the master deck.
    ASSERT_TRUE(setPlaying(1, true));
    const JourneyWidget sync = need("_syncButtonBig", 2);
    const double before = bpm(2);
    program().click(sync);
    EXPECT_TRUE(program().waitUntil([&](const JourneyWidgets&) { return isLit("_syncButtonBig", 2); }, 10000))
        << "SYNC does not light";
    const double target = bpm(1);
    program().waitUntil([&](const JourneyWidgets&) { return std::abs(bpm(2) - target) <= 0.01; }, 10000);
    const double after = bpm(2);
    report("4", "deck 2 tempo after SYNC (BPM)", after, QString("deck 1's %1 +- 0.01, was %2").arg(target).arg(before));
    EXPECT_NEAR(after, target, 0.01);
    EXPECT_TRUE(isLit("_syncButtonBig", 2)) << "SYNC does not light";
    program().click(sync);
    setPlaying(1, false);
}

// 4b. Deck 1's waveform dragged leftwards moves the paused deck forward: once with quick
// moves, then twice with the pointer resting longer than the scratch's stillness between two
// moves, so that each move starts a scratch of its own and must move the deck at least half
// as far as the quick movement did. A busy machine takes the moves late and the deck may
// follow a movement short: a movement that falls short is made again, twice at most.
TEST_F(Journey, DraggingTheWaveformMovesThePausedDeckAfterEachRest)
{
    ASSERT_TRUE(setPlaying(1, false));
    rewind(1);
    const JourneyWidget view = need("rhythm_view1");
    // Zoomed out on the buttons beside the waveforms, so that a movement spans seconds: the
    // deck shows whole seconds only.
    const auto zoomButton = [&](const char* name) {
        return needWhere([&](const JourneyWidget& w) { return w.name == name && w.rect.left() >= view.rect.right(); },
            name);
    };
    const JourneyWidget zoomOut = zoomButton("widget_5");
    for (int press = 0; press < 3; ++press) {
        program().click(zoomOut);
        pause(300);
    }
    pause(1500);  // the zoom reaches the waveform through the engine
    const int y = view.centre().y();
    constexpr int kStep = 50;  // px per pointer move
    constexpr int kSteps = 10;  // moves per movement
    constexpr int kAttempts = 3;
    const char* const kRests[] = {"0.02", "0.12", "0.12"};  // s between two moves
    // What the deck shows once it has stood for a while: a busy program shows a movement late.
    const auto settled = [&] {
        double shown = remaining(1);
        for (int look = 0; look < 10; ++look) {
            pause(700);
            const double now = remaining(1);
            if (now == shown)
                break;
            shown = now;
        }
        return shown;
    };
    double before = settled();
    ASSERT_FALSE(std::isnan(before)) << "deck 1 shows no remaining time";
    double quick = 0.0;
    for (int movement = 0; movement < 3; ++movement) {
        const double bound = movement == 0 ? 1.0 : std::max(1.0, quick / 2.0);
        double fall = 0.0;
        int attempt = 0;
        while (attempt < kAttempts && fall < bound) {
            ++attempt;
            // Pressed near the right end and pulled leftwards: the track goes forward.
            program().dragWaveform(QPoint(view.rect.right() - 20, y), kStep, kSteps, kRests[movement]);
            const double after = settled();
            fall = before - after;
            before = after;
        }
        if (movement == 0)
            quick = fall;
        report("4b", QString("remaining time fall after movement %1 (%2 px, %3 s between moves) (s)")
                         .arg(movement + 1).arg(kStep * kSteps).arg(kRests[movement]),
            fall, QString(">= %1%2, in attempt %3 of %4")
                      .arg(bound)
                      .arg(movement == 0 ? "" : " (half the quick movement's, 1 at least)")
                      .arg(attempt)
                      .arg(kAttempts));
        EXPECT_GE(fall, bound) << "movement " << movement + 1 << " fell short";
    }
    EXPECT_FALSE(moving(1)) << "the deck plays after the waveform was let go";
    program().click(zoomButton("widget_6"));  // the zoom back as it was
}

} // namespace quvara::test

namespace quvara::test {

// 5. The low kill takes the bass out of the master; the crossfader at its left end takes
// deck 2 out of it.
TEST_F(Journey, LowKillAndCrossfaderSilence)
{
    if (!findIn(program().widgets(), "deck1_kill_low", 1))
        program().click(need("hMixerPanelSwitch"));
    const JourneyWidget kill = need("deck1_kill_low", 1);
    // Deck 1 started where journey 4b's drags of its paused waveform left it.
    ASSERT_TRUE(setPlaying(1, true));
    // The drop means something only if deck 1's bass is heard before the click: the master
    // is listened to until the bass is there (20 s at most).
    QElapsedTimer sincePlay;
    sincePlay.start();
    double before = -180.0;
    do {
        const JourneySound open = program().listen(1.5);
        before = bandDb(open.mono(0, open.frames()), open.rate, 30.0, 150.0);
    } while (before <= 20.0 && sincePlay.elapsed() < 20000);
    report("5",
        QString("deck 1's low band on the master before the kill, %1 s after play (dB of band power)")
            .arg(double(sincePlay.elapsed()) / 1000.0, 0, 'f', 1),
        before, "> 20");
    ASSERT_GT(before, 20.0) << "deck 1 is not heard on the master before the low kill is pressed";
    program().click(kill);
    QElapsedTimer sinceClick;
    sinceClick.start();
    // Whether the kill shows the click: tells a click that went astray from a kill that is
    // shown on but does not take the bass.
    const bool lit = program().waitUntil([&](const JourneyWidgets& now) {
        const JourneyWidget* w = findIn(now, "deck1_kill_low", 1);
        return w && w->lit;
    }, 10000);
    report("5", "the low kill lights after its click (1 = yes)", lit, "1");
    // Heard as a person hears it: the bass goes once the engine has taken the click, which on
    // a busy machine can be a while after it; listened to until 20 s after the click at most.
    double after = before;
    do {
        pause(300);
        const JourneySound killed = program().listen(1.5);
        after = bandDb(killed.mono(0, killed.frames()), killed.rate, 30.0, 150.0);
    } while (before - after < 20.0 && sinceClick.elapsed() < 20000);
    program().click(kill);
    setPlaying(1, false);
    report("5", "low band drop with the low kill (dB)", before - after,
        QString(">= 20; listened until %1 s after the click").arg(double(sinceClick.elapsed()) / 1000.0, 0, 'f', 1));
    EXPECT_TRUE(lit) << "the click did not reach the low kill";
    EXPECT_GE(before - after, 20.0);

    const JourneyWidget fader = needWhere(
        [](const JourneyWidget& w) { return w.name.contains("crossfader", Qt::CaseInsensitive) && w.className.contains("slider"); },
        "the crossfader");
    // Deck 1 sits on the crossfader's left: it must be paused for the left end to be silent.
    ASSERT_TRUE(setPlaying(1, false)) << "deck 1 does not pause";
    rewind(2);
    ASSERT_TRUE(setPlaying(2, true));
    const JourneySound centre = program().listen(1.0);
    program().drag(fader.centre(), QPoint(fader.rect.left() - 20, fader.centre().y()));
    pause(300);
    const JourneyWidgets afterDrag = program().widgets();
    if (const JourneyWidget* moved = findIn(afterDrag, "crossfader_slider"))
        report("5", "crossfader value after the drag to the left", moved->value, "its lowest");
    const JourneySound left = program().listen(1.0);
    program().drag(QPoint(fader.rect.left() + 2, fader.centre().y()), fader.centre());
    setPlaying(2, false);
    const double heard = rmsDb(centre.mono(0, centre.frames()));
    const double silent = rmsDb(left.mono(0, left.frames()));
    report("5", "deck 2 on the master, crossfader centred (dBFS)", heard, "> -40");
    report("5", "deck 2 on the master, crossfader left (dBFS)", silent, "< -60");
    EXPECT_GT(heard, -40.0);
    EXPECT_LT(silent, -60.0);
}

// 6. An effect switched on for deck 1 changes what the master sounds like.
TEST_F(Journey, EffectOnChangesTheSpectrum)
{
    // The switch of deck 1's band-limiting effect slot.
    // The slot's title is a choice box over the slot's caption; deck 1's unit is the left one.
    const JourneyWidget slot = needWhere(
        [](const JourneyWidget& w) {
            return w.className == "SuperBox" && w.text.compare("Telephone", Qt::CaseInsensitive) == 0 && w.rect.left() < 960;
        },
        "deck 1's telephone effect");
    const JourneyWidget on = needWhere(
        [&](const JourneyWidget& w) {
            return w.deck == 1 && w.name == "_toggleButton" && w.rect.left() >= slot.rect.left() && w.rect.right() <= slot.rect.right();
        },
        "the effect's ON switch");
    // The same passage twice, from a cue near the start of the track: dry, then with the effect
    // on, so what differs is the effect and not the music.
    cueNearTheStart(1);
    const JourneySound dry = playFromTheCue(1, 1.5);
    const auto sameSwitch = [&](const JourneyWidget& w) { return w.name == on.name && w.rect == on.rect; };
    program().click(on);
    EXPECT_TRUE(program().waitFor([&](const JourneyWidget& w) { return sameSwitch(w) && w.lit; }).has_value())
        << "the effect's ON switch does not light";
    // The unit works on the decks it is assigned to: its DECK 1 button.
    const JourneyWidget assign = needWhere(
        [&](const JourneyWidget& w) { return w.name == "_fx_switch_button1" && w.rect.left() < 960; },
        "the unit's DECK 1 button");
    const auto sameAssign = [&](const JourneyWidget& w) { return w.name == assign.name && w.rect == assign.rect; };
    if (!assign.lit) {
        program().click(assign);
        EXPECT_TRUE(program().waitFor([&](const JourneyWidget& w) { return sameAssign(w) && w.lit; }).has_value())
            << "the unit's DECK 1 button does not light";
    }
    const JourneySound wet = playFromTheCue(1, 1.5);
    program().click(on);
    program().waitFor([&](const JourneyWidget& w) { return sameSwitch(w) && !w.lit; });
    if (!assign.lit)
        program().click(assign);
    // The largest change of any octave band between 60 Hz and 16 kHz.
    double change = 0.0;
    std::string bands;
    for (double low = 62.5; low < 16000.0; low *= 2.0) {
        const double d = bandDb(wet.mono(0, wet.frames()), wet.rate, low, low * 2)
            - bandDb(dry.mono(0, dry.frames()), dry.rate, low, low * 2);
        change = std::max(change, std::abs(d));
        bands += " " + std::to_string(int(low)) + " Hz " + std::to_string(d) + ";";
    }
    std::printf("[journey 6] band changes (dB):%s\n", bands.c_str());
    report("6", "largest octave-band change with the effect on (dB)", change, ">= 6");
    EXPECT_GE(change, 6.0);
}

} // namespace quvara::test

namespace quvara::test {

namespace {

class DragWindow : public QWidget
{
public:
    explicit DragWindow(QString file)
        : m_file(std::move(file))
    {
    }
    bool done = false;

protected:
    void mousePressEvent(QMouseEvent*) override
    {
        auto* drag = new QDrag(this);
        auto* data = new QMimeData;
        QList<QUrl> urls;
        for (const QString& file : m_file.split(u'\n', Qt::SkipEmptyParts))
            urls << QUrl::fromLocalFile(file);
        // URLs given encoded, for names a file list cannot carry.
        for (const QByteArray& url : qgetenv("QUVARA_DRAG_URLS").split(' '))
            if (!url.isEmpty())
                urls << QUrl::fromEncoded(url);
        data->setUrls(urls);
        drag->setMimeData(data);
        std::printf("drag source started\n");
        std::fflush(stdout);
        const Qt::DropAction result = drag->exec(Qt::CopyAction);
        std::printf("drag source finished: %d\n", int(result));
        std::fflush(stdout);
        // A drag nobody took may be tried again.
        done = result != Qt::IgnoreAction;
    }

private:
    QString m_file;
};

} // namespace

// The drag source above, run as its own process on the program's screen.
TEST(JourneyHelper, DISABLED_DragSource)
{
    const QStringList at = qEnvironmentVariable("QUVARA_DRAG_AT").split(',');
    ASSERT_EQ(at.size(), 4);
    DragWindow window(qEnvironmentVariable("QUVARA_DRAG_FILE"));
    window.setWindowFlags(Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    window.setGeometry(at[0].toInt(), at[1].toInt(), at[2].toInt(), at[3].toInt());
    window.setStyleSheet("background: #40a040;");
    window.show();
    QElapsedTimer timer;
    timer.start();
    while (!window.isVisible() || timer.elapsed() < 500)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    std::printf("drag source ready\n");
    std::fflush(stdout);
    while (!window.done && timer.elapsed() < JourneyProgram::kWaitMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    EXPECT_TRUE(window.done);
    window.hide();
    // The drag ends at the release, but the target asks for the dropped data after it: the
    // source serves it from its selection while it lives. Leaving at once would hand the
    // target an empty URL list, as a file manager closed mid-drop would.
    QElapsedTimer serving;
    serving.start();
    while (serving.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
}

// 6b. Keys move through a list and load from it: a click selects a row of Demo Songs, Down
// (or Up) moves to the next row, one row and not two, and Shift+Left loads that row's track on
// deck 1. Demo Songs lists each demo track once.
TEST_F(Journey, KeysMoveThroughAListAndLoadFromIt)
{
    // A paused deck takes a load; journey 1 left deck 1 paused, but a person may not have.
    if (const std::optional<JourneyWidget> play = program().waitForName("play_button_deck1", 1, 10000); play && play->lit) {
        program().click(*play);
        program().waitUntil([&](const JourneyWidgets& now) {
            const JourneyWidget* w = findIn(now, "play_button_deck1", 1);
            return w && !w->lit;
        }, 10000);
    }
    program().click(needWhere(
        [](const JourneyWidget& w) { return w.className == "row" && w.text == "Demo Songs"; }, "the Demo Songs list"));
    // The track list's rows show several columns; the tree's show one.
    const auto trackRows = [](const JourneyWidgets& list) {
        std::vector<JourneyWidget> rows;
        for (const JourneyWidget& w : list)
            if (w.className == "row" && w.text.count(" | ") >= 2)
                rows.push_back(w);
        std::sort(rows.begin(), rows.end(), [](const JourneyWidget& a, const JourneyWidget& b) { return a.row < b.row; });
        return rows;
    };
    const auto title = [](const JourneyWidget& row) { return row.text.section(" | ", 0, 0).trimmed(); };
    std::vector<JourneyWidget> rows;
    const bool listed = program().waitUntil([&](const JourneyWidgets& list) {
        rows = trackRows(list);
        return rows.size() >= 2 && title(rows[0]) != title(rows[1]);
    });
    std::string shownRows;
    for (const JourneyWidget& row : rows)
        shownRows += "\n  " + row.text.toStdString();
    ASSERT_TRUE(listed) << "Demo Songs shows no two different tracks:" << shownRows;
    QStringList titles;
    for (const JourneyWidget& row : rows)
        titles << title(row);
    report("6b", "rows naming a track listed before (0 = none)",
        double(titles.size() - QSet<QString>(titles.begin(), titles.end()).size()), "0");
    EXPECT_EQ(titles.size(), QSet<QString>(titles.begin(), titles.end()).size()) << shownRows;

    // From the row whose neighbour is not on deck 1 yet, so the load shows.
    const QString before = textOf("song_title_deck1", 1);
    const bool down = !before.contains(title(rows[1]));
    const JourneyWidget& from = down ? rows[0] : rows[1];
    const QString wanted = title(down ? rows[1] : rows[0]);
    const auto selectedTitles = [&](const JourneyWidgets& list) {
        QStringList lit;
        for (const JourneyWidget& row : trackRows(list))
            if (row.lit)
                lit << title(row);
        return lit;
    };
    // The list may still be filling when it first shows: the row is clicked where it is now,
    // and again if a late refill dropped the selection.
    QStringList selected;
    const QString fromTitle = title(from);
    for (int attempt = 0; attempt < 3 && selected != QStringList {fromTitle}; ++attempt) {
        JourneyWidget target = from;
        for (const JourneyWidget& row : trackRows(program().widgets()))
            if (title(row) == fromTitle)
                target = row;
        program().click(QPoint(target.rect.left() + target.rect.width() / 3, target.centre().y()));
        program().waitUntil([&](const JourneyWidgets& list) {
            selected = selectedTitles(list);
            return selected == QStringList {fromTitle};
        }, 3000);
    }
    ASSERT_EQ(selected.join(", ").toStdString(), fromTitle.toStdString()) << "the clicked row is not the one selected";
    program().key(down ? "Down" : "Up");
    const bool moved = program().waitUntil([&](const JourneyWidgets& list) {
        selected = selectedTitles(list);
        return selected == QStringList {wanted};
    }, 10000);
    report("6b", "the key moved the selection one row (1 = yes)", moved, "1");
    EXPECT_TRUE(moved) << "selected after the key: " << selected.join(", ").toStdString();
    program().key("shift+Left");
    QString shown;
    const bool loaded = program().waitUntil([&](const JourneyWidgets& list) {
        const JourneyWidget* w = findIn(list, "song_title_deck1", 1);
        shown = w ? w->text : QString();
        return w && w->text.contains(wanted);
    });
    report("6b", "deck 1 shows the track of the row the key moved to (1 = yes)", loaded, "1");
    EXPECT_TRUE(loaded) << "deck 1 shows \"" << shown.toStdString() << "\", not \"" << wanted.toStdString()
                        << "\"" << shownRows;
}

// 7. A search finds a track whose row, dragged onto deck 2, loads there; a WAV dropped
// from outside on a sampler pad plays when the pad is pressed.
TEST_F(Journey, SearchDragLoadAndSamplerDrop)
{
    // On a fresh profile the demo tracks are on the decks and in "Demo Songs"; the library
    // knows them once that list has been opened.
    program().click(needWhere(
        [](const JourneyWidget& w) { return w.className == "row" && w.text == "Demo Songs"; }, "the Demo Songs list"));
    const JourneyWidget search = needWhere(
        [](const JourneyWidget& w) { return w.className.contains("LineEdit") && w.name.contains("search", Qt::CaseInsensitive); },
        "the library search field");
    program().click(search);
    program().type("First Light");
    program().key("Return");
    // A drag a busy program did not take is made again, as a person would: three at most,
    // from the row where it is now.
    bool loaded = false;
    int drags = 0;
    while (!loaded && drags < 3) {
        ++drags;
        const JourneyWidget row = needWhere(
            [](const JourneyWidget& w) { return w.className == "row" && w.text.contains("First Light"); },
            "a library row of First Light");
        const JourneyWidget title = need("song_title_deck1", 2);
        program().drag(QPoint(row.rect.left() + row.rect.width() / 3, row.centre().y()), title.centre());
        loaded = program().waitUntil([&](const JourneyWidgets& list) {
            const JourneyWidget* w = findIn(list, "song_title_deck1", 2);
            return w && w->text.contains("First Light");
        }, 15000);
    }
    report("7", "drags of the row onto deck 2", drags, "<= 3");
    report("7", "deck 2 shows the dragged track (1 = yes)", loaded, "1");
    EXPECT_TRUE(loaded) << "deck 2 shows " << textOf("song_title_deck1", 2).toStdString();

    // The sampler pads: the layout with two samplers beside the decks.
    ASSERT_TRUE(chooseLayout("2Decks Horizontal + 2 Samplers"));
    const auto isPad = [](const JourneyWidget& w) { return w.deck >= 3000 && w.name == "sample1_play_button"; };
    JourneyWidget pad = needWhere(isPad, "the first pad of the sampler on deck 3");
    const QString wav = program().home() + "/tone-3k.wav";
    ASSERT_TRUE(writeSine(wav, 3000.0, 2.0, 0.5));
    // The pad's label names the sample once it is loaded.
    const auto padHolds = [&](const JourneyWidgets& list) {
        return std::any_of(list.begin(), list.end(), [&](const JourneyWidget& w) {
            return w.name == "sample1Visual" && w.rect.contains(pad.centre()) && w.text.contains("tone-3k");
        });
    };
    bool holds = false;
    std::vector<std::unique_ptr<DragSource>> sources; // each serves its drop while it lives
    for (int attempt = 0; attempt < 2 && !holds; ++attempt) {
        sources.push_back(std::make_unique<DragSource>(program(), wav, QRect(1500, 900, 160, 100)));
        DragSource& source = *sources.back();
        ASSERT_TRUE(source.waitReady()) << source.output().toStdString();
        // Where the pad is once the new layout has settled: the same place in two dumps.
        program().waitUntil([&](const JourneyWidgets& list) {
            for (const JourneyWidget& w : list) {
                if (isPad(w) && !w.rect.isEmpty()) {
                    const bool settled = w.rect == pad.rect;
                    pad = w;
                    return settled;
                }
            }
            return false;
        }, 10000);
        ASSERT_TRUE(source.dropOn(QPoint(1580, 950), pad.centre())) << source.output().toStdString();
        holds = program().waitUntil(padHolds, 20000);
    }
    report("7", "the pad names the dropped sample (1 = yes)", holds, "1");
    EXPECT_TRUE(holds) << [&] {
        std::string pads;
        for (const JourneyWidget& w : program().widgets())
            if (w.name.startsWith("sample") && w.name.endsWith("Visual"))
                pads += "\n  " + w.name.toStdString() + " at " + std::to_string(w.rect.x()) + "," + std::to_string(w.rect.y())
                    + ": \"" + w.text.toStdString() + "\"";
        return "pad at " + std::to_string(pad.centre().x()) + "," + std::to_string(pad.centre().y()) + pads + "\n"
            + sources.back()->output().toStdString();
    }();
    pause(500);
    const JourneySound before = program().listen(0.5);
    const double quiet = bandDb(before.mono(0, before.frames()), before.rate, 2900.0, 3100.0);
    // A press can be lost on a busy machine before it reaches the program (the pad is found
    // again from a fresh dump each time): a person who sees and hears nothing presses once
    // more, three presses at most. A press the pad took (its count of presses grew) must start
    // its sample, which then shows its progress on the pad (a position in the dump; a pad that
    // only holds a sample has none), and sound: whatever the presses after it bring.
    const auto padPlaying = [&](const JourneyWidgets& list) {
        return std::any_of(list.begin(), list.end(), [&](const JourneyWidget& w) {
            return w.name == "sample1Visual" && w.rect.contains(pad.centre()) && w.position >= 0.0;
        });
    };
    // The loudest second of the 3 kHz band in what the master played from `from` on.
    const auto toneSince = [&](int64_t from) {
        const JourneySound heard = program().soundSince(from);
        double loudest = -180.0;
        for (int64_t at = 0; at + heard.rate <= heard.frames(); at += heard.rate / 4)
            loudest = std::max(loudest, bandDb(heard.mono(at, heard.rate), heard.rate, 2900.0, 3100.0));
        return loudest;
    };
    double tone = quiet;
    int presses = 0;
    bool taken = false;
    while (presses < 3 && !taken) {
        pad = needWhere(isPad, "the first pad of the sampler on deck 3");
        const int64_t from = program().soundFrames();
        program().click(pad);
        ++presses;
        taken = program().waitUntil([&](const JourneyWidgets& list) {
            return std::any_of(list.begin(), list.end(),
                [&](const JourneyWidget& w) { return isPad(w) && w.rect == pad.rect && w.presses > pad.presses; });
        }, 5000);
        // The sample lasts 2 s: the pad is watched for the first of them.
        const bool started = program().waitUntil(padPlaying, 2000);
        while (program().soundFrames() - from < 3 * int64_t(before.rate))
            pause(100);
        tone = toneSince(from);
        report("7", QString("press %1: the pad took it (1 = yes)").arg(presses), taken, "a lost press is pressed again");
        report("7", QString("press %1: the pad showed its sample playing (1 = yes)").arg(presses), started,
            taken ? "1" : "-");
        report("7", QString("press %1: 3 kHz band rise (dB)").arg(presses), tone - quiet, ">= 30");
        if (taken) {
            EXPECT_TRUE(started) << "press " << presses << " was taken by the pad and started nothing";
            EXPECT_GE(tone - quiet, 30.0) << "press " << presses << " was taken by the pad and brought no sound\n"
                                          << sources.back()->output().toStdString();
        }
    }
    report("7", "presses of the pad until its sample sounded", presses, "<= 3");
    EXPECT_GE(tone - quiet, 30.0) << sources.back()->output().toStdString();
    EXPECT_TRUE(chooseLayout("2Decks Horizontal")) << "the layout for the journeys after this one";
}

// The ratio the contrast journeys measure with, on pairs whose ratio is known: black on
// white 21:1 either way round, a colour on itself 1:1, the grey #777777 on white 4.48:1.
TEST(JourneyMeasures, ContrastRatioOfKnownPairs)
{
    EXPECT_NEAR(contrastRatio(qRgb(0, 0, 0), qRgb(255, 255, 255)), 21.0, 0.005);
    EXPECT_NEAR(contrastRatio(qRgb(255, 255, 255), qRgb(0, 0, 0)), 21.0, 0.005);
    EXPECT_NEAR(contrastRatio(qRgb(0, 0, 0), qRgb(0, 0, 0)), 1.0, 0.005);
    EXPECT_NEAR(contrastRatio(qRgb(210, 210, 210), qRgb(210, 210, 210)), 1.0, 0.005);
    EXPECT_NEAR(contrastRatio(qRgb(0x77, 0x77, 0x77), qRgb(255, 255, 255)), 4.48, 0.005);
}

// 8. In the light theme every text zone reads at a contrast of at least 4.5:1.
TEST_F(Journey, LightThemeTextContrast)
{
    program().click(needWhere([](const JourneyWidget& w) { return w.tip == "Dark/Light Mode"; }, "the theme switch"));
    pause(2000);
    const JourneyWidgets list = program().widgets();
    const QImage screen = program().screenshot();
    ASSERT_FALSE(screen.isNull()) << "no screenshot";
    double worst = 100.0;
    QString worstName;
    int zones = 0;
    for (const JourneyWidget& w : list) {
        if (!w.className.contains("textzone") || w.text.trimmed().isEmpty() || w.rect.width() < 4 || w.rect.height() < 4)
            continue;
        const QRect area = w.rect.intersected(screen.rect());
        if (area.isEmpty())
            continue;
        const double best = glyphContrast(screen, area, contrastRatio).ratio;
        ++zones;
        if (best < worst) {
            worst = best;
            worstName = w.name + " \"" + w.text + "\"";
        }
        EXPECT_GE(best, 4.5) << w.name.toStdString() << " \"" << w.text.toStdString() << "\" at "
                             << w.rect.x() << "," << w.rect.y() << " " << w.rect.width() << "x" << w.rect.height();
    }
    report("8", QString("lowest text contrast of %1 zones (%2)").arg(zones).arg(worstName), worst, ">= 4.5");
    EXPECT_GT(zones, 10);
}


// 8b. The track table reads in both themes and after the browser's switch both ways: the
// rows of a list are measured on the screen.
TEST_F(Journey, TrackTableReadsAfterThemeSwitchesBothWays)
{
    // The demo songs listed afresh: no search left from an earlier journey, another list
    // chosen first.
    if (const std::optional<JourneyWidget> clear
        = program().waitFor([](const JourneyWidget& w) { return w.tip == "Clear Search" && !w.rect.isEmpty(); }, 5000))
        program().click(*clear);
    for (const char* list : {"All Songs", "Demo Songs"}) {
        program().click(needWhere(
            [list](const JourneyWidget& w) { return w.className == "row" && w.text == list; }, "a list of the tree"));
        pause(1500);
    }
    const auto trackRows = [](const JourneyWidgets& list) {
        std::vector<JourneyWidget> rows;
        for (const JourneyWidget& w : list)
            if (w.className == "row" && w.text.count(" | ") >= 2 && w.rect.height() >= 8)
                rows.push_back(w);
        return rows;
    };
    ASSERT_TRUE(program().waitUntil([&](const JourneyWidgets& list) { return trackRows(list).size() >= 2; }))
        << "Demo Songs lists no tracks";
    const auto light = [&] { return meanGreyLevel(program().screenshot()) > 128; };
    // The text of each shown row against the row's own background (its commonest colour),
    // over the row's first 400 pixels, where the title and artist are.
    const auto lowestRow = [&](const char* when) {
        pause(1500);
        const QImage screen = program().screenshot();
        const std::vector<JourneyWidget> rows = trackRows(program().widgets());
        double worst = 100.0;
        for (const JourneyWidget& row : rows) {
            const QRect area = QRect(row.rect.left(), row.rect.top() + 1, std::min(400, row.rect.width()),
                row.rect.height() - 2).intersected(screen.rect());
            if (area.isEmpty())
                continue;
            const GlyphContrast measured = glyphContrast(screen, area, contrastRatio);
            const double ratio = measured.ratio;
            const QRgb background = measured.background;
            worst = std::min(worst, ratio);
            EXPECT_GE(ratio, 4.5) << when << ": row \"" << row.text.toStdString() << "\" on #" << std::hex
                                  << (background & 0xffffff);
        }
        report("8b", QString("lowest track row contrast of %1 rows, %2").arg(rows.size()).arg(when), worst, ">= 4.5");
        return rows.size();
    };
    const bool first = light();
    EXPECT_GE(lowestRow(first ? "light" : "dark"), 2u);
    const auto themeButton = [](const JourneyWidget& w) { return w.tip == "Dark/Light Mode"; };
    program().click(needWhere(themeButton, "the theme switch"));
    EXPECT_TRUE(program().waitUntil([&](const JourneyWidgets&) { return light() != first; }, 30000))
        << "the theme did not switch";
    lowestRow(first ? "switched to dark" : "switched to light");
    program().click(needWhere(themeButton, "the theme switch"));
    EXPECT_TRUE(program().waitUntil([&](const JourneyWidgets&) { return light() == first; }, 30000))
        << "the theme did not switch back";
    lowestRow(first ? "back to light" : "back to dark");
}

// 8c. A playlist is made with the Playlists header's button (an empty name is refused in the
// question itself), a right click on it opens its menu, and it is deleted after its question.
TEST_F(Journey, PlaylistsAreMadeFromTheHeaderAndOpenTheirMenu)
{
    // Whatever happens, no question or menu of this journey is left over the window for the
    // journeys after it.
    const auto tidy = qScopeGuard([this] {
        for (int i = 0; i < 3; ++i) {
            const JourneyWidgets list = program().widgets();
            const auto open = std::find_if(list.begin(), list.end(), [](const JourneyWidget& w) {
                return w.className == "ExportFormatPopup" || w.className == "QMessageBox" || w.className == "menuitem";
            });
            if (open == list.end())
                return;
            const auto cancel = std::find_if(list.begin(), list.end(), [&](const JourneyWidget& w) {
                return w.window == open->window && w.className == "QPushButton" && w.text.trimmed() == "Cancel";
            });
            if (cancel != list.end())
                program().click(*cancel);
            else
                program().key("Escape");
            pause(500);
        }
    });
    const auto treeRow = [](const QString& text) {
        return [text](const JourneyWidget& w) { return w.className == "row" && w.text == text; };
    };
    const auto menuItem = [](const QString& text) {
        return [text](const JourneyWidget& w) { return w.className == "menuitem" && w.text == text; };
    };
    program().click(needWhere(
        [](const JourneyWidget& w) { return w.name == "buttonOptions" && w.rect.width() > 4; }, "the header's create button"));
    // The header's menu makes playlists, smart playlists and folders.
    const JourneyWidget smart = needWhere(menuItem("Add Smart Playlist"), "the menu's Add Smart Playlist");
    const JourneyWidget folder = needWhere(menuItem("Add Folder"), "the menu's Add Folder");
    report("8c", "Add Smart Playlist and Add Folder are offered (2 = both)", int(smart.enabled) + int(folder.enabled), "2");
    EXPECT_TRUE(smart.enabled && folder.enabled);
    program().click(needWhere(menuItem("Add Playlist"), "the menu's Add Playlist"));
    const JourneyWidget question = needWhere(
        [](const JourneyWidget& w) { return w.className == "ExportFormatPopup"; }, "the name question");
    const auto inQuestion = [&](const QString& className, const QString& text) {
        return [=](const JourneyWidget& w) {
            return w.window == question.window && w.className == className && (text.isEmpty() || w.text.trimmed() == text);
        };
    };
    // The dump may give every widget one window id: the question's name field is the line
    // edit on its rectangle (the main window's search field is not).
    const auto nameField = [&](const QString& text) {
        return [=](const JourneyWidget& w) {
            return !w.rect.isEmpty() && question.rect.contains(w.rect) && w.className == "QLineEdit"
                && (text.isEmpty() || w.text.trimmed() == text);
        };
    };
    const bool labelled = program().waitFor(inQuestion("QLabel", "Name:"), 5000).has_value();
    report("8c", "the name field is labelled (1 = yes)", labelled, "1");
    EXPECT_TRUE(labelled);
    program().click(needWhere(inQuestion("QPushButton", "Ok"), "the question's Ok"));
    const bool told = program().waitFor(inQuestion("QLabel", "Enter a valid file name first!"), 10000).has_value();
    report("8c", "an empty name is refused in the question (1 = yes)", told, "1");
    EXPECT_TRUE(told);
    // On a bare display the question may not hold the keyboard yet: a person clicks into it.
    bool typed = false;
    for (int attempt = 0; attempt < 3 && !typed; ++attempt) {
        program().xdotool({"search", "--onlyvisible", "--name", "^Name$", "windowfocus", "--sync"});
        program().click(needWhere(nameField(QString()), "the name field"));
        program().key("ctrl+a");
        program().type("Warmup Set");
        typed = program().waitFor(nameField("Warmup Set"), 5000).has_value();
    }
    EXPECT_TRUE(typed) << "the name did not reach the field";
    program().key("Return");
    const std::optional<JourneyWidget> made = program().waitFor(treeRow("Warmup Set"));
    report("8c", "the new playlist is in the tree (1 = yes)", made.has_value(), "1");
    if (!made) {
        std::string shown;
        for (const JourneyWidget& w : program().widgets())
            if (w.className == "row" || w.className == "QLineEdit" || w.className == "QLabel")
                shown += "\n  " + w.className.toStdString() + " " + w.text.toStdString();
        FAIL() << "no playlist row; on screen:" << shown;
    }

    program().xdotool({"mousemove", "--sync", QString::number(made->centre().x()), QString::number(made->centre().y()),
        "click", "3"});
    int entries = 0;
    program().waitUntil([&](const JourneyWidgets& list) {
        entries = 0;
        for (const char* text : {"Rename", "Clear", "Delete", "Export"})
            entries += std::any_of(list.begin(), list.end(), menuItem(text));
        return entries == 4;
    }, 20000);
    report("8c", "entries of Rename, Clear, Delete, Export its right click shows", entries, "4");
    ASSERT_EQ(entries, 4);
    program().click(needWhere(menuItem("Delete"), "the menu's Delete"));
    const auto boxButton = [](const QString& text) {
        return [text](const JourneyWidget& w) { return w.className == "QPushButton" && w.text.trimmed() == text; };
    };
    const bool asked = program().waitFor([](const JourneyWidget& w) {
        return w.text.contains("Are you sure you want to delete the selected playlist?");
    }, 20000).has_value();
    report("8c", "the delete asks first (1 = yes)", asked, "1");
    ASSERT_TRUE(asked);
    program().click(needWhere(boxButton("Cancel"), "the question's Cancel"));
    pause(1000);
    EXPECT_TRUE(program().waitFor(treeRow("Warmup Set"), 5000)) << "Cancel deleted the playlist";
    // The Delete key on the chosen playlist asks the same question.
    program().click(made->centre());
    pause(500);
    program().key("Delete");
    const bool keyAsked = program().waitFor([](const JourneyWidget& w) {
        return w.text.contains("Are you sure you want to delete the selected playlist?");
    }, 10000).has_value();
    report("8c", "the Delete key asks first (1 = yes)", keyAsked, "1");
    EXPECT_TRUE(keyAsked);
    if (keyAsked)
        program().click(needWhere(boxButton("Cancel"), "the question's Cancel"));
    pause(1000);
    EXPECT_TRUE(program().waitFor(treeRow("Warmup Set"), 5000)) << "the Delete key deleted the playlist";
    program().xdotool({"mousemove", "--sync", QString::number(made->centre().x()), QString::number(made->centre().y()),
        "click", "3"});
    program().click(needWhere(menuItem("Delete"), "the menu's Delete"));
    program().click(needWhere(boxButton("Delete"), "the question's Delete"));
    const bool gone = program().waitUntil([&](const JourneyWidgets& list) {
        return std::none_of(list.begin(), list.end(), treeRow("Warmup Set"));
    }, 20000);
    report("8c", "the playlist is gone after Delete (1 = yes)", gone, "1");
    EXPECT_TRUE(gone);
}

// 10. The profile menu's "Settings" opens the settings window over the main view on the
// audio tab, every page's tab listed; its OK returns to the main view. (Journeys 10 and 11
// come before 9, which ends the program.)
TEST_F(Journey, ProfileMenuOpensTheAudioTabAndOkReturns)
{
    program().click(need("profile_menu"));
    const JourneyWidget entry = needWhere(
        [](const JourneyWidget& w) { return w.className == "menuitem" && w.text == "Settings"; },
        "the profile menu's Settings entry");
    pressResting(entry.centre());
    const bool opened = waitForPage("AUDIO", "_computerMixOutCheckBox");
    const JourneyWidgets shown = program().widgets();
    std::printf("[journey 10] tabs: %s\n", qPrintable(tabTitles(shown)));
    report("10", "the window opens on the AUDIO tab (1 = yes)", opened, "1");
    ASSERT_TRUE(opened) << tabTitles(shown).toStdString();
    // Over the main view: its title runs across the main window.
    const JourneyWidget* title = findText(shown, isLabel, "SETTINGS");
    ASSERT_TRUE(title) << "no window title";
    report("10", "width of the window's title bar (px)", title->rect.width(), ">= 1800 of 1920");
    EXPECT_GE(title->rect.width(), 1800);
    const int tabs = int(std::count_if(shown.begin(), shown.end(), isSettingsTab));
    report("10", "tabs the window shows", tabs, ">= 5 (general, deck, mixer, browser, about)");
    for (const char* title : {"GENERAL", "DECK", "MIXER", "BROWSER", "ABOUT"})
        EXPECT_TRUE(findText(shown, isSettingsTab, title)) << "no tab " << title;
    const bool returned = pressAndReturn("OK");
    report("10", "OK returns to the main view (1 = yes)", returned, "1");
    EXPECT_TRUE(returned);
}

// 11. The browser's gear opens the window on the browser page. On the deck page, SIMPLE
// SYNC chosen and then Cancel is gone at the next opening and never stored; chosen and then
// OK, it is still chosen at the next opening and stored.
TEST_F(Journey, GearOpensTheBrowserPageAndOkKeepsWhatCancelDrops)
{
    const bool opened = openFromGear();
    report("11", "the gear opens the window on the BROWSER tab (1 = yes)", opened, "1");
    ASSERT_TRUE(opened) << tabTitles(program().widgets()).toStdString();
    ASSERT_TRUE(showTab("DECK", "boxBPMSync"));
    ASSERT_EQ(shownSync().toStdString(), "SMART SYNC") << "a fresh profile syncs SMART";
    // SIMPLE SYNC chosen, then the window left by `button` (on the page of tab `tab`, when
    // given): what config.xml says then, and the sync the deck page shows at the next opening.
    const auto chooseSimpleAndLeave = [&](const QString& tab, const QString& page, const QString& button) {
        program().click(need("boxBPMSync"));
        EXPECT_EQ(shownSync("SIMPLE SYNC").toStdString(), "SIMPLE SYNC") << "SIMPLE SYNC did not replace SMART SYNC";
        if (!tab.isEmpty()) {
            EXPECT_TRUE(showTab(tab, page));
        }
        EXPECT_TRUE(pressAndReturn(button));
        const QString stored = storedBeatSync();
        EXPECT_TRUE(openFromGear());
        EXPECT_TRUE(showTab("DECK", "boxBPMSync"));
        return std::pair {stored, shownSync()};
    };
    // Cancel is on the effects page; it discards every page's changes.
    const auto [cancelStored, cancelShown] = chooseSimpleAndLeave("EFFECTS", "settings_effects", "Cancel");
    report("11", "after Cancel the deck page shows SMART SYNC again (1 = yes)", cancelShown == "SMART SYNC", "1");
    EXPECT_EQ(cancelShown.toStdString(), "SMART SYNC");
    EXPECT_EQ(cancelStored.toStdString(), "1") << "Cancel stored the change";
    const auto [okStored, okShown] = chooseSimpleAndLeave(QString(), QString(), "OK");
    report("11", "after OK the deck page shows SIMPLE SYNC (1 = yes)", okShown == "SIMPLE SYNC", "1");
    EXPECT_EQ(okShown.toStdString(), "SIMPLE SYNC");
    EXPECT_EQ(okStored.toStdString(), "0") << "OK did not store the change";

    // Back to the default for the journey after this one.
    program().click(need("boxBeatSync"));
    EXPECT_EQ(shownSync("SMART SYNC").toStdString(), "SMART SYNC");
    EXPECT_TRUE(pressAndReturn("OK"));
}

// 12. On the effects page a person creates a single effect and names it; after OK, deck 1's
// effect slot offers it and fx.xml holds it.
TEST_F(Journey, CreatedEffectIsOfferedByTheDecksAfterOk)
{
    ASSERT_TRUE(openFromGear()) << tabTitles(program().widgets()).toStdString();
    ASSERT_TRUE(showTab("EFFECTS", "_createEffectPushButton"));
    program().click(need("_createEffectPushButton"));
    const JourneyWidget single = needWhere(
        [](const JourneyWidget& w) { return w.className == "menuitem" && w.text == "Create effect"; },
        "the create menu's single effect");
    pressResting(single.centre());
    const std::optional<JourneyWidget> name = program().waitFor(
        [](const JourneyWidget& w) { return w.name == "_currentEffectName" && w.text.startsWith("Custom effect"); });
    report("12", "a created effect is selected under its free name (1 = yes)", name.has_value(), "1");
    ASSERT_TRUE(name.has_value());
    program().click(*name);
    program().key("ctrl+a");
    program().type("Wash");
    const bool renamed = program().waitFor([](const JourneyWidget& w) {
        return w.name == "_customFilterTreeWidget" && w.className == "row" && w.text.startsWith("Wash");
    }).has_value();
    report("12", "the effect list shows the new name (1 = yes)", renamed, "1");
    EXPECT_TRUE(renamed);
    ASSERT_TRUE(pressAndReturn("OK"));

    QFile fx(program().home() + "/Documents/Quvara/fx.xml");
    const bool stored = fx.open(QIODevice::ReadOnly) && fx.readAll().contains("name=\"Wash\"");
    report("12", "fx.xml holds the effect after OK (1 = yes)", stored, "1");
    EXPECT_TRUE(stored);

    // Deck 1's slot lists it: open the slot's list, look, and leave it.
    const JourneyWidget slot = needWhere(
        [](const JourneyWidget& w) {
            return w.className == "SuperBox" && w.text.compare("Telephone", Qt::CaseInsensitive) == 0 && w.rect.left() < 960;
        },
        "deck 1's effect slot");
    program().click(slot);
    const bool offered
        = program().waitFor([](const JourneyWidget& w) { return w.className == "row" && w.text == "Wash"; }).has_value();
    // The list closes at a press outside it: on the empty part of the track list.
    pressResting(QPoint(1200, 1000));
    report("12", "deck 1's effect slot offers the effect (1 = yes)", offered, "1");
    EXPECT_TRUE(offered);
    EXPECT_TRUE(program().waitUntil([](const JourneyWidgets& list) {
        return std::none_of(list.begin(), list.end(), [](const JourneyWidget& w) { return w.className == "row" && w.text == "Wash"; });
    }, 5000)) << "the slot's list stayed open";
}

// 14. With the visuals on and no video-mixing mode chosen, the visuals button opens the
// presets' window maximised on the only screen (the profile has no placement stored yet),
// over decks 1 and 2 playing: its picture moves (on this display's software rasteriser, which
// the program warns of once), each deck's preset changes at a 16-bar boundary (one log line
// per change), and the button closes it again, storing its screen and size. (Before 13,
// which chooses a mode.)
TEST_F(Journey, VisualsButtonShowsThePresetsOverThePlayingDecks)
{
    // Log lines of preset changes, per visual deck.
    const auto changes = [&](int visualDeck) {
        return int(program().log().count(QString("visual deck %1 changes to preset").arg(visualDeck)));
    };
    ASSERT_TRUE(setPlaying(1, true)) << "deck 1 does not play";
    ASSERT_TRUE(setPlaying(2, true)) << "deck 2 does not play";
    const JourneyWidget visuals = need("vjing");
    const auto isVisualsWindow = [](const JourneyWidget& w) {
        return w.className.endsWith("AvsWindow") && !w.rect.isEmpty();
    };
    const auto noVisualsWindow
        = [&](const JourneyWidgets& list) { return std::none_of(list.begin(), list.end(), isVisualsWindow); };
    // However this journey ends, the window it opened does not stay over the main window,
    // where it would take the clicks of the journeys after it.
    bool closed = false;
    const auto closeVisuals = qScopeGuard([&] {
        if (closed || (noVisualsWindow(program().widgets()) && !isLit("vjing", kAny)))
            return;
        pressVisuals(visuals);
        program().waitUntil(noVisualsWindow, 60000);
    });
    pressVisuals(visuals);
    // Its first frames on the software rasteriser may take minutes on a busy machine.
    QElapsedTimer opening;
    opening.start();
    const std::optional<JourneyWidget> window = program().waitFor(isVisualsWindow, 180000);
    if (!window) {
        // What the program said of its visuals, for a window that never came.
        QStringList said;
        for (const QString& line : program().log().split('\n'))
            if (line.contains(QLatin1String("visual"), Qt::CaseInsensitive)
                || line.contains(QLatin1String("avs"), Qt::CaseInsensitive)
                || line.contains(QLatin1String("opengl"), Qt::CaseInsensitive))
                said << line;
        ADD_FAILURE() << "no visuals window within 180 s; the button is " << (isLit("vjing", kAny) ? "lit" : "unlit")
                      << "; the program said:\n"
                      << said.mid(std::max<qsizetype>(0, said.size() - 20)).join('\n').toStdString();
        return;
    }
    report("14", "seconds until the visuals window showed", double(opening.elapsed()) / 1000.0, "< 180");
    report("14", "visuals window width", window->rect.width(), "1920 (maximised on the only screen)");
    report("14", "visuals window height", window->rect.height(), "1080");
    EXPECT_EQ(window->rect, QRect(0, 0, 1920, 1080));
    // What the window asks of a window manager (this screen has none).
    const QStringList states = program().windowStates("Visuals");
    EXPECT_TRUE(states.contains("_NET_WM_STATE_MAXIMIZED_VERT") && states.contains("_NET_WM_STATE_MAXIMIZED_HORZ"))
        << "window states: " << states.join(' ').toStdString();
    EXPECT_TRUE(isLit("vjing", kAny)) << "the visuals button is not lit while the window shows";
    // The window's middle half.
    const QSize half = window->rect.size() / 2;
    const QRect middle = QRect(window->rect.topLeft() + QPoint(half.width() / 2, half.height() / 2), half);
    pause(3000);
    // On a busy machine the software rasteriser may take longer than a second for a frame,
    // and a preset passes through dark moments: the picture is watched until it has moved
    // and shows light, and how long that took is told.
    const QImage first = program().screenshot().copy(middle);
    QImage second;
    int differing = 0;
    QElapsedTimer watched;
    watched.start();
    do {
        pause(500);
        second = program().screenshot().copy(middle);
        differing = std::max(differing, differingPixels(first, second));
    } while ((differing <= 1000 || meanGreyLevel(second) <= 3.0) && watched.elapsed() < 30000);
    saveToGallery(program().screenshot(), "journey_visuals_presets");
    report("14", "mean grey of the visuals window's middle", meanGreyLevel(second), "> 3");
    report("14",
        QString("most pixels of the middle changed from the first picture, watched %1 s")
            .arg(double(watched.elapsed()) / 1000.0, 0, 'f', 1),
        differing, QString("> 1000 of %1, within 30 s").arg(middle.width() * middle.height()));
    EXPECT_GT(meanGreyLevel(second), 3.0);
    EXPECT_GT(differing, 1000);
    // Drawn all the same on this display's software rasteriser, with one warning that says so.
    const qsizetype warnings = program().log().count(QLatin1String("a software OpenGL rasteriser: expect them"));
    report("14", "warnings that the visuals draw on a software rasteriser", double(warnings), "1");
    EXPECT_EQ(warnings, 1);

    // 16 bars are 64 beats: at the demo tracks' tempos every deck passes a boundary in 40 s.
    const std::array<int, 2> before {changes(0), changes(1)};
    const bool changed = program().waitUntil(
        [&](const JourneyWidgets&) { return changes(0) > before[0] && changes(1) > before[1]; }, 45000);
    report("14", "preset changes of visual deck A within 45 s", changes(0) - before[0], ">= 1");
    report("14", "preset changes of visual deck B within 45 s", changes(1) - before[1], ">= 1");
    EXPECT_TRUE(changed);

    pressVisuals(visuals);
    closed = true;
    EXPECT_TRUE(program().waitUntil([&](const JourneyWidgets&) { return !isLit("vjing", kAny); }, 30000))
        << "the visuals button stays lit";
    EXPECT_TRUE(program().waitUntil(noVisualsWindow, 30000)) << "the visuals window stays on screen";
    // The window's screen and size reach config.xml at the profile's next save (journey 13's OK).
    setPlaying(1, false);
    setPlaying(2, false);
}

// 13. The video-mixing tab chooses Video loops, with the profile's two loops selected, and OK:
// the title bar's visuals button appears, and pressing it starts exactly one video child,
// which shows the loops; pressed again, the child ends. In both themes, with screenshots.
// With Lyrics chosen instead, the button opens the lyrics page in the browser.
TEST_F(Journey, VisualsPlayTheSelectedLoopsAndOpenTheLyricsPage)
{
    ASSERT_TRUE(s_loopsSeeded) << "the fixture loops could not be written";
    const QString home = program().home();
    const auto stored = [&](const QString& key) { return storedVjing(home, key); };
    // Opens the video-mixing tab, presses the mode button and OK (a screenshot of the page
    // before OK when `shot` is given); the rows the selection list showed.
    const auto chooseMode = [&](const QString& button, const QString& shot) {
        if (!openFromGear())
            return -1;
        const JourneyWidgets list = program().widgets();
        const JourneyWidget* tab = nullptr;
        for (const JourneyWidget& w : list)
            if (isSettingsTab(w) && w.text.contains("vjing", Qt::CaseInsensitive))
                tab = &w;
        if (!tab) {
            ADD_FAILURE() << "no video-mixing tab among " << tabTitles(list).toStdString();
            return -1;
        }
        const QString title = tab->text;
        program().click(*tab);
        if (!waitForPage(title, button))
            return -1;
        // A person chooses a mode that is not chosen yet: a press on the chosen one releases it.
        const JourneyWidget mode = need(button);
        if (!mode.lit)
            program().click(mode);
        pause(1500);
        const JourneyWidgets page = program().widgets();
        const int rows = int(std::count_if(page.begin(), page.end(),
            [](const JourneyWidget& w) { return w.name == "selectionView" && w.className == "row"; }));
        if (!shot.isEmpty())
            saveToGallery(program().screenshot(), shot);
        return pressAndReturn("OK") ? rows : -1;
    };

    // The main view's theme, told by its brightness.
    const auto light = [&] { return meanGreyLevel(program().screenshot()) > 128; };
    for (int pass = 0; pass < 2; ++pass) {
        const QString theme = light() ? "light" : "dark";
        SCOPED_TRACE(theme.toStdString());
        const int rows = chooseMode("videoButton", "journey_vjing_video_loops_" + theme);
        report("13", "rows of the selection when Video loops is chosen", rows, "2");
        ASSERT_EQ(rows, 2);
        if (pass == 0) {
            // What journey 14's closing of the presets' window stored, saved by this OK.
            EXPECT_FALSE(stored("screen").isEmpty()) << "the visuals window's screen was not stored";
            // Its size, and the mark of a maximised window: the whole screen, less a window
            // manager's title bar where one runs.
            const QRegularExpressionMatch size
                = QRegularExpression("^1920\\*(\\d+)\\*$").match(stored("resolution"));
            EXPECT_TRUE(size.hasMatch() && size.captured(1).toInt() >= 1000 && size.captured(1).toInt() <= 1080)
                << stored("resolution").toStdString();
        }
        EXPECT_EQ(stored("enable").toStdString(), "1");
        EXPECT_EQ(stored("mode").toStdString(), "2");
        const JourneyWidget visuals = need("vjing");
        const int before = loopPixels(program().screenshot());
        pressVisuals(visuals);
        const bool started = program().waitUntil([&](const JourneyWidgets&) { return videoChildren(home) > 0; });
        ASSERT_TRUE(started) << "no video child started";
        QImage screen;
        int shown = 0;
        const bool showing = program().waitUntil([&](const JourneyWidgets&) {
            screen = program().screenshot();
            shown = loopPixels(screen) - before;
            return shown > 100000;
        });
        report("13", "screen pixels showing a loop once the child runs", shown, "> 100000 (the window fills the screen)");
        EXPECT_TRUE(showing);
        saveToGallery(screen, "journey_video_child_" + theme);
        pause(2000);
        const int children = videoChildren(home);
        report("13", "video children after one press", children, "1");
        EXPECT_EQ(children, 1);
        pressVisuals(visuals);
        const bool ended = program().waitUntil([&](const JourneyWidgets&) { return videoChildren(home) == 0; }, 30000);
        report("13", "the child ends when the button is pressed again (1 = yes)", ended, "1");
        EXPECT_TRUE(ended);
        if (pass == 0) {
            const bool wasLight = light();
            program().click(needWhere([](const JourneyWidget& w) { return w.tip == "Dark/Light Mode"; }, "the theme switch"));
            EXPECT_TRUE(program().waitUntil([&](const JourneyWidgets&) { return light() != wasLight; }, 30000))
                << "the theme did not switch";
        }
    }

    ASSERT_GE(chooseMode("lyricsButton", QString()), 0);
    EXPECT_EQ(stored("mode").toStdString(), "1");
    QFile::remove(program().lyricsBrowserLog());
    const JourneyWidget visuals = need("vjing");
    pressVisuals(visuals);
    QString address;
    const bool opened = program().waitUntil([&](const JourneyWidgets&) {
        QFile log(program().lyricsBrowserLog());
        if (!log.open(QIODevice::ReadOnly))
            return false;
        const QStringList lines = QString::fromUtf8(log.readAll()).split('\n', Qt::SkipEmptyParts);
        address = lines.isEmpty() ? QString() : lines.last().trimmed();
        return address.startsWith("http://127.0.0.1:");
    });
    report("13", "the browser is started on the local lyrics page (1 = yes)", opened, "1");
    ASSERT_TRUE(opened) << address.toStdString();
    QProcess fetch;
    fetch.start("curl", {"-s", "--max-time", "20", address});
    ASSERT_TRUE(fetch.waitForFinished(30000));
    const QByteArray page = fetch.readAllStandardOutput();
    report("13", "the address serves the lyrics page (1 = yes)", page.contains("id=\"headers\""), "1");
    EXPECT_TRUE(page.contains("id=\"headers\"")) << page.left(300).toStdString();

    // Off again, for the journeys after this one.
    pressVisuals(visuals);
    pause(1000);
    EXPECT_GE(chooseMode("offButton", QString()), 0);
    EXPECT_EQ(stored("enable").toStdString(), "0");
}

// 7b. The layout selector opens and chooses with ordinary clicks; the four-deck layout keeps
// the library in view.
TEST_F(Journey, LayoutSelectorChoosesFourDecksWithOneClick)
{
    // The height of a library row, measured where the library shows some: the four-deck
    // layout may leave it no room for one.
    int rowHeight = 0;
    for (const JourneyWidget& w : program().widgets())
        if (w.className == "row" && !w.rect.isEmpty())
            rowHeight = std::max(rowHeight, w.rect.height());
    ASSERT_GT(rowHeight, 0) << "the library shows no row before the switch";
    ASSERT_TRUE(chooseLayout("4Decks Horizontal")) << "the selector did not take an ordinary click";
    EXPECT_TRUE(program().waitUntil([](const JourneyWidgets& list) {
        const JourneyWidget* deck4 = findIn(list, "play_button_deck1", 4);
        return deck4 != nullptr;
    }, 20000)) << "deck 4 is not on screen in the four-deck layout";
    // The library's rows: what the track table has room for below its header.
    const JourneyWidgets list = program().widgets();
    const JourneyWidget* table = nullptr;
    for (const JourneyWidget& w : list)
        if (w.className == "dj::view::TrackListView" && !w.rect.isEmpty())
            table = &w;
    ASSERT_TRUE(table) << "no track table on screen";
    const JourneyWidget* header = nullptr;
    for (const JourneyWidget& w : list)
        if (w.className == "dj::dbase::TrackHeaderView" && !w.rect.isEmpty())
            header = &w;
    const int free = table->rect.height() - (header ? header->rect.height() : 0);
    const double rows = double(free) / rowHeight;
    report("7b", "library rows in view in 4Decks Horizontal at 1920 x 1080", rows, ">= 1 (the layout's sizes)");
    EXPECT_GE(rows, 1.0);
    EXPECT_TRUE(chooseLayout("2Decks Horizontal")) << "the layout for the journeys after this one";
}

// 7c. At a first start the deck's FILTER knob acts only once its switch is lit, which says
// so; lit, the knob turned down takes the highs out of the master.
TEST_F(Journey, FilterKnobActsOnceItsSwitchIsLit)
{
    if (!findIn(program().widgets(), "deck1_filter", 1))
        program().click(need("hMixerPanelSwitch"));
    const JourneyWidget knob = need("deck1_filter", 1);
    const JourneyWidget lamp = need("deck1_filter_button", 1);
    EXPECT_FALSE(lamp.lit) << "the filter switch is lit at a first start";
    EXPECT_FALSE(lamp.tip.isEmpty()) << "the filter switch says nothing of what it does";
    // The same passage each time, from a cue near the start of the track, so what differs is
    // the filter.
    cueNearTheStart(1);
    const auto passage = [&] {
        const JourneySound sound = playFromTheCue(1, 1.5);
        return sound.mono(0, sound.frames());
    };
    const int rate = program().soundSince(program().soundFrames()).rate;
    // The largest change of any octave band between 60 Hz and 16 kHz.
    const auto change = [&](const std::vector<float>& a, const std::vector<float>& b) {
        double largest = 0.0;
        for (double low = 62.5; low < 16000.0; low *= 2.0)
            largest = std::max(largest, std::abs(bandDb(a, rate, low, low * 2) - bandDb(b, rate, low, low * 2)));
        return largest;
    };
    const std::vector<float> open = passage();
    // A quarter turn down, towards the low pass.
    program().drag(knob.centre(), knob.centre() + QPoint(0, 35));
    pause(500);
    report("7c", "filter knob value after the drag down", need("deck1_filter", 1).value, "below its centre");
    const std::vector<float> switchOff = passage();
    program().click(lamp);
    EXPECT_TRUE(program().waitFor([&](const JourneyWidget& w) {
        return w.name == lamp.name && w.deck == 1 && w.lit;
    }, 20000).has_value()) << "the filter switch does not light";
    const std::vector<float> filtered = passage();
    // Back as it was: the switch off, the knob centred (its double-click resets it).
    program().click(lamp);
    program().xdotool({"mousemove", "--sync", QString::number(knob.centre().x()), QString::number(knob.centre().y()),
        "click", "--repeat", "2", "--delay", "80", "1"});
    // Two plays from the cue hold the same samples: "unchanged" is below 1 dB in every band.
    report("7c", "largest octave-band change, knob down, switch off (dB)", change(switchOff, open), "< 1");
    report("7c", "largest octave-band change, knob down, switch lit (dB)", change(filtered, open), ">= 10");
    EXPECT_LT(change(switchOff, open), 1.0);
    EXPECT_GE(change(filtered, open), 10.0);
}

// 7d. A double-click on the tempo fader puts the tempo back, as on the knobs.
TEST_F(Journey, TempoFaderDoubleClickResetsTheTempo)
{
    const auto isFader = [](const JourneyWidget& w) {
        return w.name == "widget_18" && w.deck == 1 && w.className.contains("slider") && !w.rect.isEmpty();
    };
    const auto doubleClick = [&] {
        const JourneyWidget fader = needWhere(isFader, "deck 1's tempo fader");
        program().xdotool({"mousemove", "--sync", QString::number(fader.centre().x()),
            QString::number(fader.centre().y()), "click", "--repeat", "2", "--delay", "80", "1"});
    };
    // The tempo deck 1 shows once `done` accepts it, or after the time-out.
    const auto settled = [&](const std::function<bool(double)>& done) {
        double shown = std::nan("");
        program().waitUntil([&](const JourneyWidgets&) { return done(shown = bpm(1)); }, 20000);
        return shown;
    };
    // Where a reset puts the tempo: the track's own, or the master's while an earlier journey
    // left SYNC on.
    doubleClick();
    pause(1000);
    const double original = settled([](double v) { return !std::isnan(v); });
    ASSERT_FALSE(std::isnan(original)) << "deck 1 shows no tempo";
    const JourneyWidget fader = needWhere(isFader, "deck 1's tempo fader");
    program().drag(fader.centre(), fader.centre() - QPoint(0, 30));
    const double moved = settled([&](double v) { return std::abs(v - original) > 0.5; });
    report("7d", "tempo after dragging the fader (BPM)", moved, QString("away from %1").arg(original));
    ASSERT_GT(std::abs(moved - original), 0.5) << "the drag did not move the tempo";
    doubleClick();
    const double reset = settled([&](double v) { return std::abs(v - original) < 0.05; });
    report("7d", "tempo after a double-click on the fader (BPM)", reset, QString("%1 +- 0.05").arg(original));
    EXPECT_NEAR(reset, original, 0.05);
}

// 9. Closing while a deck plays asks first, from the window manager and from Ctrl+Q; the user
// menu's Quit when idle ends the program with 0.
TEST_F(Journey, CloseAsksWhilePlayingAndQuitsWhenIdle)
{
    ASSERT_TRUE(setPlaying(1, true));
    ASSERT_TRUE(program().closeMainWindow());
    // The question: an answer that was not on screen before the press.
    const auto isRefusal = [](const JourneyWidget& w) {
        static const QRegularExpression refusal("^(no|cancel)$", QRegularExpression::CaseInsensitiveOption);
        return refusal.match(w.text.trimmed()).hasMatch();
    };
    // The question is asked and a click on its refusal reaches it: the program goes on.
    const auto refuse = [&](const char* how) {
        const std::optional<JourneyWidget> no = program().waitFor(isRefusal, 20000);
        report("9", QString("a question appears on %1 while playing (1 = yes)").arg(how), no.has_value(), "1");
        if (!no)
            return false;
        program().click(*no);
        pause(1000);
        return program().isRunning();
    };
    ASSERT_TRUE(refuse("the window manager's close")) << "no question answered; running: " << program().isRunning();

    // The full-screen window has no window-manager button: Ctrl+Q asks the same question.
    const auto isQuestion = [](const JourneyWidget& w) { return w.text.contains("Decks are playing"); };
    EXPECT_TRUE(program().waitUntil([&](const JourneyWidgets& now) { return std::none_of(now.begin(), now.end(), isQuestion); }, 20000));
    // The keyboard is back with the window once the question has gone, without a click.
    program().key("ctrl+q");
    ASSERT_TRUE(refuse("Ctrl+Q")) << "no question answered; running: " << program().isRunning();
    ASSERT_TRUE(setPlaying(1, false)) << "deck 1 did not pause after the question";

    // Idle, the user menu's Quit ends the program at once.
    program().click(need("profile_menu"));
    const std::optional<JourneyWidget> quit = program().waitFor(
        [](const JourneyWidget& w) { return w.className == "menuitem" && w.text.startsWith("Quit") && !w.rect.isEmpty(); }, 20000);
    ASSERT_TRUE(quit) << "the user menu has no Quit";
    program().click(*quit);
    const int code = program().waitForExit(120000);
    report("9", "exit code when quitting idle from the user menu", code, "0");
    EXPECT_EQ(code, 0) << program().log().toStdString();
}

} // namespace quvara::test
