#pragma once

// The video child: started with "-video" and one 17-field argument, it connects to the
// visuals window's local server, plays the clips of two slots at their decks' tempo, mixes
// them by the crossfade opacity and shows the result in its window. Commands arrive as
// tab-separated lines; it answers with "fullscreen" and "rect" lines. It ends on "hide", on
// a clip it cannot open, or when its window goes.
#include "platform/video/VideoCanvas.h"
#include "visuals/protocol/LineBuffer.h"

#include <QImage>
#include <QObject>
#include <QRect>
#include <QString>
#include <array>
#include <cstdint>
#include <limits>
#include <memory>

class QLocalSocket;

namespace quvara::video {
class VideoReader;
}

namespace dj::video {

class VideoView;
class VideoWindow;

inline constexpr int kArgumentFields = 17;
inline constexpr int64_t kNone = std::numeric_limits<int64_t>::min();
inline constexpr int64_t kPendingMode = std::numeric_limits<int64_t>::min();
inline constexpr int64_t kAnchorMode = std::numeric_limits<int64_t>::max();

struct VideoSlot
{
    QString path;
    int64_t anchor = kNone;
    int64_t pending = kNone;
    double rate = 1.0;
    bool loaded = false;
    bool playing = false;
    int64_t offset = 0;
    double opacity = 0.5;
};

class Video : public QObject
{
    Q_OBJECT

public:
    explicit Video(const QString& argument, QWidget* parent = nullptr);
    ~Video() override;

    // True when the argument has exactly the 17 fields the child runs with.
    static bool isValidArgument(const QString& argument);

    void run();
    void read();
    // One command line (without its line feed); false once "hide" arrived.
    bool apply(const QString& line);

    void hideVideo() { m_hidden = true; }
    void resizeVideo(int width, int height);
    void moveVideo(int x, int y);
    void setVideo(const QString& path, bool playing, int slot);
    void setRate(double rate, int slot);
    void play(int slot);
    void pause(int64_t position, int slot);
    void stop(int slot);
    void setPosition(int64_t position, int slot, int64_t anchor);
    void setLoaded(bool loaded, bool playing, int slot);
    void setOpacity(double opacity, int slot);

    const VideoSlot& slot(int index) const { return m_slots.at(size_t(index)); }
    QRect storedGeometry() const { return QRect(QPoint(m_left, m_top), QPoint(m_right, m_bottom)); }
    bool isHidden() const { return m_hidden; }
    bool rateChanged() const { return m_rateChanged; }
    VideoWindow* window() const { return m_window; }
    VideoView* view() const { return m_view; }
    // The last picture composed (before scaling to the window).
    QImage lastPicture() const { return m_pictureIsMix ? m_compositor.picture() : m_picture; }
    // How many frames each slot has decoded or skipped since the loop started.
    int64_t framesAdvanced(int index) const { return m_advanced.at(size_t(index)); }
    // How many pictures the window has been given since the loop started.
    int64_t framesShown() const { return m_shown; }

private:
    void send(const QByteArray& line);
    void report();
    // Says on the window how to choose loops while neither slot has one.
    void showNoLoopsMessage();

    std::unique_ptr<QLocalSocket> m_socket;
    dj::visuals::LineBuffer m_commands;
    bool m_fullScreen = false;
    bool m_hidden = false;
    int m_left = 0;
    int m_top = 0;
    int m_right = -1;
    int m_bottom = -1;
    std::array<VideoSlot, 2> m_slots;
    bool m_rateChanged = false;
    VideoWindow* m_window = nullptr;
    VideoView* m_view = nullptr;
    quvara::video::VideoCompositor m_compositor;
    QImage m_picture; // a single slot's frame
    bool m_pictureIsMix = false;
    std::array<int64_t, 2> m_advanced {0, 0};
    int64_t m_shown = 0;
};

} // namespace dj::video
