#pragma once

// The visuals window: in mode 0 the preset animations of two visual decks that follow the
// engine decks; it chooses and changes the presets with the music and keeps its own
// geometry and full-screen state. In mode 2 it starts the program again as the video child
// and steers it over a local socket; mode 1 (lyrics) shows nothing until its object exists.
#include "core/AUDIOEnum.h"
#include "core/RepaintHints.h"
#include "core/SettingsCategory_enum.h"
#include "core/cfg_records.h"
#include "visuals/AvsWidget.h"
#include "visuals/lyrics/Lyrics.h"
#include "visuals/protocol/LineBuffer.h"

#include <QElapsedTimer>
#include <QLocalSocket>
#include <QPointer>
#include <QRect>
#include <QSurfaceFormat>
#include <QTimer>
#include <QVariant>
#include <QWidget>

#include <array>
#include <functional>
#include <random>

class QGridLayout;

class QLocalServer;

namespace dj::visuals {

class AvsWindow : public QWidget {
    Q_OBJECT
public:
    // The format's sample count, when set, is the most the driver offers (probed at start).
    explicit AvsWindow(const QSurfaceFormat& format, AvsEngineReader engine = AvsEngineReader::engine(),
        QWidget* parent = nullptr);
    ~AvsWindow() override;

    int mode() const { return m_mode; }
    AvsWidget* widget() const { return m_widget; }
    const std::array<AvsDeck, 2>& decks() const { return m_decks; }
    const AvsSettings& settings() const { return m_settings; }
    bool fullScreenFlag() const { return m_fullScreen; }
    // Commands held for a video child that is not connected, oldest first.
    const QStringList& pendingCommands() const { return m_pending; }
    int masterDeckIndex() const { return m_settings.masterDeckIndex; }

    // The most samples any driver is asked for.
    static constexpr int kMaxSamples = 16;
    // The settings read from the shared record: out-of-range values made safe, the sample
    // count at most what the driver offers.
    static dj::cfg_vjing sanitised(dj::cfg_vjing settings, int maxSamples = kMaxSamples);

    // Starts the video child detached: the program and its arguments; false when it failed.
    using ChildStarter = std::function<bool(const QString& program, const QStringList& arguments)>;
    void setChildStarter(ChildStarter starter) { m_childStarter = std::move(starter); }
    // The video child's start argument (17 tab-separated fields).
    QString videoArgument(bool fullScreen) const;
    QString serverName() const;
    bool childConnected() const { return m_child != nullptr; }
    QRect videoRect() const { return m_videoRect; }
    double videoAlpha() const { return m_videoAlpha; }
    const std::array<int, 2>& videoChoices() const { return m_videoChoice; }
    dj::lyrics::Lyrics* lyrics() const { return m_lyrics; }
    // The per-tick updates run so far, from the main window's tick or the window's own.
    quint64 tickCount() const { return m_ticks; }

    // This window's own tick, while the main window's is late or asleep.
    static constexpr int kTickMs = dj::kRepaintTickMs;

public slots:
    void updateSettings(dj::SettingsCategory_enum category);
    void updateAudio(dj::AUDIOEnum property, int deck, QVariant value);
    void updateAvs();
    void updateAnimations(bool changeA = true, bool changeB = true);
    void resizeAvs(int width, int height);
    void moveAvs(QPoint position);
    void showNormalAvs();
    void showMaximizedAvs();
    void showFullScreenAvs();
    void setFullScreen(bool on);
    void closeWindow();
    void releaseKey(int key);
    void write(const QString& command);
    void computeLyricsDeck();
    void updateDecks();
    void showVideo(bool fullScreen);

signals:
    void toggleAvs(bool on);
    void showAvs();
    void closeAvs(const QString& screen, int width, int height, bool fullScreen, bool maximized);
    void lyricsError(int code, int deck, QVariant error);
    // Towards the lyrics object, which runs on its own thread while its page is shown.
    void setSongPlaying(bool playing);
    void setAudioLength(double seconds);
    void resizeLyricsVideo(int width, int height);
    void moveLyricsVideo(QPoint position);
    void showFullScreenLyrics();
    void showMaximizedLyrics();
    void showNormalLyrics();
    void hideLyrics();
    void setTrack(const QString& path);
    void setPosition(qint64 ms, bool send);
    void seek(qint64 ms);
    void play();
    void pause();
    void stop();
    void setRate(float pitch, qint64 ms);
    void resetQuality();
    void clear();

protected:
    void keyReleaseEvent(QKeyEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void updateTimer(bool initial);
    // On between the visuals being shown and closed: the button's lit state and the own tick.
    void setOn(bool on);
    bool ownTickWanted() const;
    void ownTick();
    // The per-tick work, whichever tick runs it.
    void tick();
    void rebuildWidget();
    void onePixelResize();
    int visualDeckOf(int engineDeck) const;
    void acceptChild();
    void childDisconnected();
    void readReplies();
    void updateVideoAlpha();
    // The loop of a choice, or "" when there is none or it cannot be sent now.
    QString chosenVideo(int choice) const;
    void writeVideoChoice(size_t visualDeck);
    double deckSeconds(size_t visualDeck) const;
    // Milliseconds of video at the deck position in seconds.
    int64_t videoTime(size_t visualDeck, double seconds) const;
    // At the deck's last position, or now when it has none yet.
    int64_t previousVideoTime(size_t visualDeck, int64_t now) const;
    double videoRate(size_t visualDeck) const;
    // Modes 1 and 2 show their output elsewhere: this window stays hidden.
    bool showElsewhere(bool fullScreen, void (AvsWindow::*showLyrics)());
    // The lyrics deck's position in ms.
    qint64 lyricsPosition() const;
    bool isLyricsDeck(int visualDeck) const;
    void handOverLyricsDeck();
    // Starts the deck's rate timer when its pitch or tempo moved since the last check.
    void checkRate(size_t visualDeck);
    void updateRate(int engineDeck);
    // The lyrics page follows a jump of its deck, at most once per 250 ms.
    void updatePosition();
    void lyricsPositionTick();
    void sendLyricsPosition();

    QSurfaceFormat m_format;
    int m_maxSamples = kMaxSamples;
    AvsEngineReader m_engine;
    std::array<AvsDeck, 2> m_decks;
    AvsSettings m_settings;
    dj::cfg_vjing m_cfg;
    int m_mode = 0;
    QGridLayout* m_layout = nullptr;
    QPointer<AvsWidget> m_widget;
    std::array<QString, 4> m_trackPaths;
    std::array<bool, 2> m_playing {false, false};
    std::array<int, 2> m_presetChoice {0, 1};
    std::array<int, 2> m_videoChoice {-1, -1};
    QList<int> m_presetList;
    QStringList m_videoList;
    bool m_lastRandomize = true;
    std::mt19937 m_random;
    bool m_fullScreen = false;
    bool m_maximizedBefore = false;
    QSize m_savedSize;
    QStringList m_pending;
    QLocalServer* m_server = nullptr;
    QPointer<QLocalSocket> m_child;
    LineBuffer m_replies; // the child's, joined across reads
    qint64 m_lastChildStart = 0;
    // A child was started and has not connected yet: the one connection taken.
    bool m_awaitingChild = false;
    QRect m_videoRect;
    double m_videoAlpha = 0.5;
    bool m_constructed = false;
    ChildStarter m_childStarter;
    QPointer<dj::lyrics::Lyrics> m_lyrics;
    bool m_lyricsVisible = false;
    // The deck whose lyrics the page shows follows the leading deck a moment later, so a
    // crossfade passing the middle does not flip the page back and forth.
    int m_shownLyricsDeck = 0;
    QTimer* m_lyricsDeckTimer = nullptr;
    static constexpr int kCoalesceMs = 250;
    std::array<QTimer*, 2> m_rateTimers {};
    std::array<QTimer*, 2> m_resumeTimers {};
    QTimer* m_lyricsPositionTimer = nullptr;
    bool m_positionPending = false;
    std::array<double, 2> m_lastPitch {0.0, 0.0};
    std::array<double, 2> m_lastBpm {0.0, 0.0};
    std::array<bool, 2> m_rateChecked {false, false};
    double m_lyricsLastPosition = -1;
    QElapsedTimer m_lyricsTickClock; // since the tick that read m_lyricsLastPosition
    // A playing deck's position further than this from where its speed would have taken it
    // is a jump the page must follow.
    static constexpr double kLyricsJumpSeconds = 0.25;
    bool m_on = false;
    // Stands in for the main window's tick, which sleeps while that window is idle or covered
    // by the settings window: each tick from there puts it off by half a tick more than one.
    QTimer* m_ownTick = nullptr;
    quint64 m_ticks = 0;
};

} // namespace dj::visuals
