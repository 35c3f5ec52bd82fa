#pragma once

// The lyrics of the lyrics deck as an animated page in a browser window: the page is served
// on the loopback (platform/webui) and driven by short scripts that hand the timed lines
// over, start and stop the animations and follow the deck's position, tempo and play state.
#include "core/AudioRecords.h"
#include "visuals/lyrics/LyricsText.h"

#include <QDateTime>
#include <QFutureWatcher>
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QSize>
#include <QStringList>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>

namespace dj::lyrics {

// Where the page lives: the local server and the browser (a fake in tests).
class LyricsHost {
public:
    virtual ~LyricsHost() = default;
    // Serves `document` and opens it in a browser; false when no browser could be opened.
    virtual bool show(const QString& document) = 0;
    virtual void close() = 0;
    virtual bool isShown() const = 0;
    virtual void run(const QString& script) = 0;
    virtual std::optional<QString> script(const QString& script) = 0;
};

// The real host: a page server and the browser launcher.
std::unique_ptr<LyricsHost> makeBrowserHost();

// The longest a script's answer from the page is waited for: a page that stops answering
// may hold the caller up this long, and no longer.
constexpr int kPageAnswerTimeoutMs = 1000;

class LyricsLookup;

// While shown the object lives on a thread of its own: the window's signals reach its slots
// queued, and every wait on the page or the browser happens there, never on the GUI thread.
// Hidden, it is back on the application's main thread. lyricsVisible and hideLyrics may be
// called from any thread.
class Lyrics : public QThread {
    Q_OBJECT
public:
    // No parent: the object moves to its own thread while shown.
    explicit Lyrics(std::unique_ptr<LyricsHost> host = makeBrowserHost());
    // Hides, then waits for the thread to end.
    ~Lyrics() override;

    // The longest the destructor waits for the thread before it says so.
    static constexpr int kShutdownWaitMs = 2000;

    bool lyricsVisible() const;
    // Read these on the object's own thread.
    const QString& pageScript() const { return m_pageScript; }
    const TimedLines& timedLines() const { return m_lines; }
    bool songPlaying() const { return m_songPlaying; }
    qint64 position() const { return m_position; }
    // The page as it would be built now.
    QString document() const;

    static QString browsersMessage();
    // While hidden only.
    void setHost(std::unique_ptr<LyricsHost> host);
    // The lookup that finds a track's lyrics (on the GUI thread); the lines it finds are
    // shown here. While hidden only.
    void setLookup(LyricsLookup* lookup);

public slots:
    void setTimestamps(const dj::lyrics::TimedLines& lines);
    void setText(const QString& text);
    void setCredit(const QString& writer, const QString& copyright);
    void setTrack(const QString& path);
    void setSongPlaying(bool playing) { m_songPlaying = playing; }
    void setAudioLength(double seconds) { m_audioLength = seconds; }
    void resizeLyrics(int width, int height);
    void moveLyrics(QPoint position);
    void showNormalLyrics();
    void showMaximizedLyrics();
    void showFullScreenLyrics();
    void hideLyrics();
    // An ordinary position update: at most one reaches the page every 42 ms, and the last of
    // those held back follows once that time is up.
    void setPosition(qint64 ms, bool send);
    // A jump of the deck: it always reaches the page at once.
    void seek(qint64 ms);
    void play();
    void listen();
    void pause();
    void stop();
    void setRate(float pitch, qint64 ms);
    void resetQuality();
    void clear();
    // The poll: its questions to the page are asked on a pool thread, so a page that stops
    // answering never holds up the lyrics thread either; the answer is handled in pollAnswered.
    void timeout();

signals:
    void lyricsError(int code, int deck, QVariant error);
    // To the lookup, on its own thread.
    void lookupRequested(const QString& path, double audioSeconds);

protected:
    void run() override;

private:
    void show();
    // On the lyrics thread: closes the page and ends the event loop.
    void endShow();
    void insertScript(const QString& script);
    void runScript(const QString& script);
    bool running() const;
    // The deck's position now: the last one reported, run on at the deck's rate while it plays.
    qint64 songPosition() const;
    // The host, taken under the lock; calls on it are made without the lock, so a page that
    // is slow to answer never holds up lyricsVisible or hideLyrics on another thread.
    std::shared_ptr<LyricsHost> host() const;
    void pollAnswered();

    std::shared_ptr<LyricsHost> m_host;
    QPointer<LyricsLookup> m_lookup;
    QString m_titleCss;
    QString m_pageScript;
    int m_quality = 2;
    bool m_songPlaying = false;
    double m_audioLength = 0;
    qint64 m_position = 0;
    qint64 m_positionSetAt = 0; // when m_position was reported, steady-clock ms
    float m_rate = 0.0f; // pitch in percent: 0 is the deck's own speed
    QSize m_pageSize {-1, -1};
    TimedLines m_lines;
    QStringList m_staticLines;
    QString m_writer;
    QString m_copyright;
    qint64 m_lastUpdate = 0;
    // Children, so they move with the object.
    QTimer* m_poll = nullptr;
    QTimer* m_heldPosition = nullptr; // sends the update held back by the 42 ms thinning
    // The animation count the page gave the poll, −1 when it did not answer.
    QFutureWatcher<int>* m_pollAnswer = nullptr;
    quint64 m_shownSerial = 0; // counts the pages shown, so a late answer meets its own page
    quint64 m_pollSerial = 0;
    mutable std::mutex m_mutex;
    std::atomic<bool> m_hidden {true};
    // Shown again while the last showing was still ending: shown once it has ended.
    std::atomic<bool> m_showAgain {false};
};

} // namespace dj::lyrics
