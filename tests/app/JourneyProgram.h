#pragma once

// The real program on a virtual X screen of its own, driven by real X input (xdotool) and
// observed from outside: the widget dump it writes on SIGUSR1, what its null master output
// plays (a WAV capture), and screenshots of the screen.
#include "support/XvfbDisplay.h"

#include <QFile>
#include <QImage>
#include <QJsonObject>
#include <QMap>
#include <QProcess>
#include <QRect>
#include <QString>
#include <QTemporaryDir>
#include <functional>
#include <optional>
#include <vector>

namespace quvara::test {

struct JourneyWidget
{
    QString name;
    QString className;
    QString text;
    QString tip;
    int value = 0;
    int presses = 0;  // presses a skin button has taken
    int deck = -100;  // -100: the widget says nothing about a deck
    int window = 0;
    int row = -1;
    int frames = -1;  // frames a deck waveform has drawn; -1 for every other widget
    double firstBeat = -1.0;  // where a deck waveform's grid starts (track fraction); -1 without one
    // A deck waveform's play position (track fraction), or a sampler pad's while its sample
    // plays (sample fraction); -1 for other widgets.
    double position = -1.0;
    double stemsTo = -1.0;  // how far the stem images it drew from are whole (track fraction); -1 without
    std::vector<double> stems;  // the stem weights it draws (vocals, melody, bass, drums): 1 plays, 0 muted
    bool lit = false;
    bool enabled = true;
    bool modal = false;
    bool focus = false;  // keys typed now go to it
    QRect rect;  // global, screen pixels
    QPoint centre() const { return rect.center(); }
};

using JourneyWidgets = std::vector<JourneyWidget>;

// What the master output played: interleaved stereo float.
struct JourneySound
{
    int rate = 0;
    std::vector<float> samples;
    int64_t frames() const { return int64_t(samples.size() / 2); }
    // Frames [from, from + count) as mono (mean of the two channels).
    std::vector<float> mono(int64_t from, int64_t count) const;
};

// What one null output played: every channel of it, interleaved float.
struct JourneyCapture
{
    int rate = 0;
    int channels = 0;
    std::vector<float> samples;
    int64_t frames() const { return channels > 0 ? int64_t(samples.size()) / channels : 0; }
    // Frames [from, from + count) of channels first and first + 1 as mono (their mean).
    std::vector<float> pair(int first, int64_t from, int64_t count) const;
};

class JourneyProgram
{
public:
    static constexpr int kStartTimeoutMs = 600000;  // a sanitized start on a busy machine
    static constexpr int kWaitMs = 60000;

    JourneyProgram();
    ~JourneyProgram();

    // Starts Xvfb and the program on a fresh profile; false (with the reason in log())
    // when either does not come up. With the start screen the first-run wizard opens, as at a
    // person's first start, and start() returns once it is up. Called again after the program
    // ended, it starts the program once more on the same profile and screen, as a person
    // starts it again.
    bool start(bool startScreen = false);
    bool isRunning() const;
    // SIGKILL, as a crash or a power cut ends it; true once it is gone.
    bool kill();
    // The exit code, -1 when it did not end in time, -2 when it crashed.
    int waitForExit(int timeoutMs);
    QString log();
    QString home() const { return m_home.path(); }
    // The lyrics browser the program starts: a script that notes its arguments here (one a
    // line, the page address last) and runs headless Chromium on them when it is installed.
    QString lyricsBrowserLog() const { return m_home.path() + "/lyrics-browser.args"; }
    QString display() const { return m_display; }

    // The widgets on screen now.
    JourneyWidgets widgets();
    // Asks for dumps until `match` finds a widget; nullopt after the time-out.
    std::optional<JourneyWidget> waitFor(const std::function<bool(const JourneyWidget&)>& match,
        int timeoutMs = kWaitMs);
    std::optional<JourneyWidget> waitForName(const QString& name, int deck = -100, int timeoutMs = kWaitMs);
    // Polls until `condition` holds on a dump; false after the time-out.
    bool waitUntil(const std::function<bool(const JourneyWidgets&)>& condition, int timeoutMs = kWaitMs);
    // The widget on screen now showing exactly `text` (trimmed) nearest to `to`, such as the
    // OK of a notice; nullopt when none shows it.
    std::optional<JourneyWidget> nearestWithText(const JourneyWidget& to, const QString& text);

    // The first start's stems notice is modal: presses its OK (the nearest button saying
    // so) and waits for it to go; the reason in `why` when it does not.
    bool answerFirstStartNotice(QString* why = nullptr);
    // A right-click on the row `row` finds (a quarter into it, off any button of its cells),
    // a rest on the context menu's `submenu` entry, which opens it, and a press of its
    // `entry`; false when the menus did not offer them in three tries.
    bool chooseFromRowMenu(const std::function<bool(const JourneyWidget&)>& row, const QString& submenu,
        const QString& entry);
    // The browser tree's row showing `row`, shown by a press on the category strip's
    // `category` (an icon captioned so, or saying so in its tip) when the tree does not show
    // it; nullopt when it does not come.
    std::optional<JourneyWidget> treeEntry(const QString& category, const QString& row);
    // Selects exactly the track table's rows of these titles: a click on the first,
    // Ctrl+click on the others (three tries); false when the table does not show them lit.
    bool selectTrackRows(const QStringList& titles);
    // The library's menu behind the All Songs row's button, then its "Analyze" and "Yes" to
    // the question: the whole library analysed again; false when the menu or the question
    // did not come.
    bool analyzeWholeLibrary();
    // The program's process id, 0 when it is not running.
    qint64 processId() const { return m_program.processId(); }
    // Whether the deck's remaining time changes over 1.3 s.
    bool deckMoving(int deck);
    // Presses the deck's play button until the deck plays (or stands); false when it does
    // not follow. A busy program follows a press late, so each press is watched for a while
    // before the next: a second press too early would undo the first. A standing deck is
    // believed after two still looks (one may be a stalled screen), a playing one after one.
    bool setDeckPlaying(int deck, bool playing);

    // Real X input.
    bool xdotool(const QStringList& arguments);
    std::optional<QPoint> pointerPosition();
    void click(QPoint at);
    void click(const JourneyWidget& widget) { click(widget.centre()); }
    void drag(QPoint from, QPoint to);
    // A deck waveform pressed at `from` and pulled leftwards (the track forward) in `steps`
    // moves of `stepPx`, resting `rest` seconds (xdotool's sleep) after each, then let go.
    void dragWaveform(QPoint from, int stepPx, int steps, const char* rest);
    void key(const QString& keys);
    void type(const QString& text);
    // Replaces the text of the line edit `field` with `text` as a person does: the window titled
    // `window` (when given) to the front, a click in the field where it is now, Ctrl+A and the
    // text typed; again until the field shows it, five tries. False when it never did.
    bool typeInto(const JourneyWidget& field, const QString& text, const QString& window = QString());
    // Answers the question titled "Name" that a new playlist or folder asks: its field (not the
    // browser's search field) filled with `name`, then Return; true once the question is gone
    // with the field showing `name` when it went. The reason in `why` when not.
    bool answerNameQuestion(const QString& name, QString* why = nullptr);

    // A press after a rest on the spot: a popup's row takes a press only once hovered.
    void pressResting(QPoint at);
    // Picks `text` in a combo box as a person does: open it, rest on the row, press it; true
    // once the box shows it (three tries).
    bool chooseInBox(const JourneyWidget& box, const QString& text);
    // The visible widgets named `name`, top to bottom (the rows of a page's list of boxes).
    std::vector<JourneyWidget> topToBottom(const QString& name);
    // Waits until null output `output` has played `seconds` more than it had (counted from
    // its new start when it is opened again); false when it stalls.
    bool captureGrows(int output, double seconds, int timeoutMs = 30000);

    // Environment that start() adds over its own (another set of null devices, for one).
    void setEnvironment(const QString& key, const QString& value) { m_environment.insert(key, value); }
    // Everything null output `output` has played so far; rate 0 when it has played nothing.
    JourneyCapture capture(int output) const;

    // Everything the master output has played so far.
    JourneySound sound() const { return soundSince(0); }
    // What it has played from frame `from` on (frame 0 of the result is frame `from`): read
    // from there, as the whole capture grows large over a long journey.
    JourneySound soundSince(int64_t from) const;
    // How many frames it has played so far.
    int64_t soundFrames() const;
    // The next `seconds` of sound from now on (waits for them to be written).
    JourneySound listen(double seconds);
    QImage screenshot();
    // The screen with the program's windows of that title grabbed from the windows themselves,
    // each where it lies: under openbox on Xvfb a window's pixels can be missing from the
    // screen's grab (Qt's dialogs grab black there) while the window holds them.
    QImage screenshotOf(const QString& title);
    // What a window manager's close button does: WM_DELETE_WINDOW to the main window.
    bool closeMainWindow();
    // Brings the program's windows of that title to the front, as a task bar does; false
    // when none is on screen.
    bool raiseWindow(const QString& title);
    // Where the screen shows the top left of the program's visible window of that title and
    // size, which the program does not always know: under openbox it can believe a frameless
    // dialog at the screen's top left while the dialog shows where it asked for, centred.
    // The only window of that title when none has that size; nullopt when none is on screen.
    std::optional<QPoint> windowOrigin(const QString& title, const QSize& size);
    // The window states (_NET_WM_STATE atoms) that the program's windows of that title ask of
    // a window manager.
    QStringList windowStates(const QString& title);

    // Starts a helper process on the program's screen (environment prepared for X).
    QProcessEnvironment helperEnvironment() const;

    // The X ids of the visible windows titled exactly `title`.
    QStringList visibleWindows(const QString& title);

private:
    bool startDisplay();
    // The master's capture, open past its header, with its rate and the bytes of sound in it.
    bool openMasterCapture(QFile& file, int* rate, qint64* bytes) const;

    QTemporaryDir m_home;
    quvara::test::XvfbDisplay m_xvfb;
    QProcess m_program;
    QString m_display;
    QString m_dumpPath;
    QString m_capturePath;
    QString m_log;
    // One instance id for every start on this profile, as a person's program has.
    QString m_instance;
    int m_serial = 0;
    int m_libraryMenuX = 0; // where the All Songs row's menu button was found
    QMap<QString, QString> m_environment;
};

// Level and spectrum measures of a mono signal.
double rmsDb(const std::vector<float>& mono);
// Mean power in dB of the band [lowHz, highHz), from 4096-point Hann-windowed spectra.
double bandDb(const std::vector<float>& mono, int rate, double lowHz, double highHz);
// `mono` at `fromRate`, as means of `fromRate / toRate` samples: a light low-pass that makes a
// search over a long stretch of a track cheap.
std::vector<float> reduced(const std::vector<float>& mono, double fromRate, double toRate);
// A row of the browser's track table (its cells joined by " | "), and the title it shows.
bool isTableRow(const JourneyWidget& w);
QString tableTitle(const JourneyWidget& row);
std::function<bool(const JourneyWidget&)> tableRowTitled(const QString& title);
// The offset (in frames) within `haystack` where `needle` matches best, by normalised
// correlation; the correlation itself in `score`.
int64_t findMatch(const std::vector<float>& haystack, const std::vector<float>& needle, double* score);
// The cell of a track-table row's text that reads as a key ("1D", "12m"), empty when it
// shows none.
QString keyOf(const QString& row);
// The first widget on screen that `match` takes, waited for; a failure naming `what`, and an
// empty widget, when none comes.
JourneyWidget needOnScreen(JourneyProgram& program, const std::function<bool(const JourneyWidget&)>& match, const char* what);
// WCAG contrast ratio of two colours.
double contrastRatio(QRgb a, QRgb b);
// Pixels that differ between two pictures of the same place.
int differingPixels(const QImage& first, const QImage& second);
// The whole demo track that a first start loads on `deck` (from the profile `home`), as mono
// at the file's rate (`rate`); empty when it cannot be read.
std::vector<float> demoTrackMono(const QString& home, int deck, int* rate);

}  // namespace quvara::test
