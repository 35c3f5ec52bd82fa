/*
 * Sets up two clip slots and a window from the argument, then runs a loop that takes commands,
 * seeks, reads frames, composes, reports and waits. read() cuts the socket's bytes into lines and
 * apply() hands each to a setter. The setters only change stored state; the readers are local to
 * run(), which acts on the new state in its next pass. A slot's `pending`, `anchor` and `offset`
 * carry a position from the setters to the loop, with kNone, kPendingMode and kAnchorMode as
 * markers. Everything shares one thread, so window and socket events are handled while the loop
 * waits.
 */
#include "visuals/video_child/Video.h"

#include "platform/video/VideoCanvas.h"
#include "platform/video/VideoReader.h"
#include "visuals/video_child/VideoPosition.h"
#include "visuals/video_child/VideoWindow.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QEventLoop>
#include <QLocalSocket>
#include <QTimer>
#include <cmath>

namespace dj::video {

namespace {

// Unreadable text counts as 0, so a malformed field turns a flag off or selects slot 0 instead of
// failing.
int toInt(const QString& text)
{
    bool ok = false;
    const int value = text.toInt(&ok, 10);
    return ok ? value : 0;
}

int64_t toInt64(const QString& text)
{
    bool ok = false;
    const qlonglong value = text.toLongLong(&ok, 10);
    return ok ? int64_t(value) : 0;
}

// A rate or opacity: unreadable and non-finite values count as 0, the rest is clamped.
double toDouble(const QString& text, double high)
{
    bool ok = false;
    const double value = text.toDouble(&ok);
    return ok && std::isfinite(value) ? std::clamp(value, 0.0, high) : 0.0;
}

constexpr double kMaxRate = 16.0;

int64_t now()
{
    return QDateTime::currentMSecsSinceEpoch();
}

// The second modulo brings negative frames back into the loop: -3 of 10 gives 7. `frames` must be
// above zero.
int64_t wrap(int64_t frame, int64_t frames)
{
    return ((frame % frames) + frames) % frames;
}

} // namespace

bool Video::isValidArgument(const QString& argument)
{
    return argument.split(QLatin1Char('\t'), Qt::KeepEmptyParts).size() == kArgumentFields;
}

Video::Video(const QString& argument, QWidget* parent)
    : QObject(parent)
    , m_socket(std::make_unique<QLocalSocket>())
{
    // Field 0 names the server, 1 is full screen, 2 to 5 are width, height, left and top, 6 to 10
    // and 11 to 15 describe the two slots, and 16 is the first slot's opacity.
    const QStringList fields = argument.split(QLatin1Char('\t'), Qt::KeepEmptyParts);
    m_socket->connectToServer(fields.value(0), QIODevice::ReadWrite);
    m_fullScreen = toInt(fields.value(1)) != 0;
    const int width = toInt(fields.value(2));
    const int height = toInt(fields.value(3));
    m_left = toInt(fields.value(4));
    m_top = toInt(fields.value(5));
    // QRect's corners are inclusive, hence the - 1: left 100 and width 800 give right 899.
    m_right = m_left + width - 1;
    m_bottom = m_top + height - 1;
    for (int s = 0; s < 2; ++s) {
        VideoSlot& slot = m_slots[size_t(s)];
        const int base = 6 + 5 * s;
        slot.path = fields.value(base);
        slot.playing = toInt(fields.value(base + 1)) != 0;
        slot.rate = toDouble(fields.value(base + 2), kMaxRate);
        slot.pending = toInt64(fields.value(base + 3));
        // With an anchor set and offset 0, the first pass of run() seeks straight to the starting
        // position, and a later setPosition() does not switch to kAnchorMode.
        slot.anchor = slot.pending;
        slot.loaded = toInt(fields.value(base + 4)) != 0;
        slot.offset = 0;
    }
    const double opacity = toDouble(fields.value(16), 1.0);
    m_slots[0].opacity = opacity;
    m_slots[1].opacity = 1.0 - opacity;

    m_window = new VideoWindow;
    m_view = new VideoView;
    m_view->setMinimumSize(1, 1);
    m_window->setCentralWidget(m_view);
    m_window->move(m_left, m_top);
    m_window->resize(std::max(width, 1), std::max(height, 1));
    if (m_fullScreen)
        m_window->showFullScreen();
    else
        m_window->showNormal();
    showNoLoopsMessage();
    // run() has not started its own event loop yet, so the window's first events are handled here.
    QCoreApplication::processEvents();
}

void Video::showNoLoopsMessage()
{
    const bool none = m_slots[0].path.isEmpty() && m_slots[1].path.isEmpty();
    m_view->setMessage(none ? QCoreApplication::translate("dj::video::Video",
                                  "No video loops are chosen.\nIn Settings → VJING → Video loops, download loops or "
                                  "import your own (Import video) and add them to the LOOPS SELECTION, then press OK.")
                            : QString());
}

Video::~Video()
{
    m_socket->disconnectFromServer();
    // The view goes with the window, which owns it as its central widget.
    delete m_window;
}

void Video::resizeVideo(int width, int height)
{
    m_right = m_left + width - 1;
    m_bottom = m_top + height - 1;
}

void Video::moveVideo(int x, int y)
{
    m_left = x;
    m_top = y;
}

// Clearing `loaded` makes run() release the open reader and open the new path in the same pass.
// Rate, offset and any pending position stay with the slot.
void Video::setVideo(const QString& path, bool playing, int slot)
{
    if (slot < 0 || slot > 1)
        return;
    VideoSlot& s = m_slots[size_t(slot)];
    s.loaded = false;
    s.path = path;
    s.playing = playing;
}

void Video::setRate(double rate, int slot)
{
    // One flag serves both slots: the next pass refreshes the two of them, which restarts their
    // schedules and the frame counters.
    m_rateChanged = true;
    if (slot >= 0 && slot <= 1)
        m_slots[size_t(slot)].rate = rate;
}

void Video::play(int slot)
{
    if (slot >= 0 && slot <= 1)
        m_slots[size_t(slot)].playing = true;
}

// Holds the picture where it is and lets run() work out how far it lies from the deck's position.
// A slot that is already paused ignores the call, so its offset is not measured twice.
void Video::pause(int64_t position, int slot)
{
    if (slot < 0 || slot > 1 || !m_slots[size_t(slot)].playing)
        return;
    VideoSlot& s = m_slots[size_t(slot)];
    s.playing = false;
    s.anchor = kNone;
    s.pending = position;
    s.offset = kPendingMode;
}

// The path stays, so run() reopens the same clip in its next pass, reads one frame and holds it
// while `playing` is false.
void Video::stop(int slot)
{
    if (slot >= 0 && slot <= 1) {
        m_slots[size_t(slot)].loaded = false;
        m_slots[size_t(slot)].playing = false;
    }
}

void Video::setPosition(int64_t position, int slot, int64_t anchor)
{
    if (slot < 0 || slot > 1)
        return;
    VideoSlot& s = m_slots[size_t(slot)];
    // No anchor means the slot was paused or last positioned without one, so the offset is worked
    // out anew. Otherwise the known offset keeps applying to each new position.
    if (s.anchor == kNone)
        s.offset = kAnchorMode;
    s.anchor = anchor;
    s.pending = position;
}

void Video::setLoaded(bool loaded, bool playing, int slot)
{
    if (slot >= 0 && slot <= 1) {
        m_slots[size_t(slot)].loaded = loaded;
        m_slots[size_t(slot)].playing = playing;
    }
}

void Video::setOpacity(double opacity, int slot)
{
    if (slot >= 0 && slot <= 1)
        m_slots[size_t(slot)].opacity = opacity;
}

// A line with an unknown command or the wrong number of fields changes nothing and still returns
// true, so the lines after it are read.
bool Video::apply(const QString& line)
{
    const QStringList f = line.split(QLatin1Char('\t'), Qt::KeepEmptyParts);
    const QString& command = f.first();
    const qsizetype n = f.size();
    if (command == QLatin1String("hide")) {
        hideVideo();
        return false;
    }
    // A slot that is not a number counts as slot 0.
    auto slotAt = [&](qsizetype i) { return toInt(f.value(i)); };
    if (command == QLatin1String("size") && n == 3)
        resizeVideo(toInt(f[1]), toInt(f[2]));
    else if (command == QLatin1String("move") && n == 3)
        moveVideo(toInt(f[1]), toInt(f[2]));
    else if (command == QLatin1String("path") && n == 4)
        setVideo(f[1], toInt(f[2]) != 0, slotAt(3));
    else if (command == QLatin1String("rate") && n == 3)
        setRate(toDouble(f[1], kMaxRate), slotAt(2));
    else if (command == QLatin1String("play") && n == 2)
        play(slotAt(1));
    else if (command == QLatin1String("pause") && n == 3)
        pause(toInt64(f[1]), slotAt(2));
    else if (command == QLatin1String("stop") && n == 2)
        stop(slotAt(1));
    else if (command == QLatin1String("pos") && n == 4)
        setPosition(toInt64(f[1]), slotAt(2), toInt64(f[3]));
    else if (command == QLatin1String("pos") && n == 3)
        setPosition(toInt64(f[1]), slotAt(2), kNone);
    else if (command == QLatin1String("load") && n == 4)
        setLoaded(toInt(f[1]) != 0, toInt(f[2]) != 0, slotAt(3));
    else if (command == QLatin1String("alpha") && n == 2) {
        // One value sets both slots so that they add up to 1: 0.3 gives 0.3 and 0.7.
        const double opacity = toDouble(f[1], 1.0);
        setOpacity(opacity, 0);
        setOpacity(1.0 - opacity, 1);
    }
    return true;
}

void Video::read()
{
    if (!m_socket || m_socket->state() != QLocalSocket::ConnectedState)
        return;
    for (const QByteArray& line : m_commands.append(m_socket->readAll())) {
        if (!apply(QString::fromUtf8(line))) {
            // Nothing after "hide" counts: the remaining lines of this read and any partial line
            // are dropped.
            m_commands.clear();
            return;
        }
    }
}

void Video::send(const QByteArray& line)
{
    if (m_socket->state() != QLocalSocket::ConnectedState)
        return;
    m_socket->write(line + '\n');
    m_socket->flush();
}

// Sends only what differs from the stored state, then stores it, so a change made by the user is
// told once.
void Video::report()
{
    const bool fullScreen = m_window->isFullScreen();
    if (fullScreen != m_fullScreen) {
        m_fullScreen = fullScreen;
        send(QByteArrayLiteral("fullscreen ") + (fullScreen ? "1" : "0"));
    }
    // The full-screen rectangle is not stored, so the last windowed one is kept.
    if (fullScreen)
        return;
    const QRect g = m_window->geometry();
    if (g != storedGeometry()) {
        m_left = g.left();
        m_top = g.top();
        m_right = g.right();
        m_bottom = g.bottom();
        send(QStringLiteral("rect %1 %2 %3 %4").arg(g.left()).arg(g.top()).arg(g.width()).arg(g.height()).toUtf8());
    }
}

void Video::run()
{
    // A slot's schedule: frame `count` is due `count` periods after `start`. A negative start
    // means that no schedule runs.
    struct Timing
    {
        int64_t count = -1;
        int64_t start = -1;
        bool none() const { return start < 0; }
    };
    std::array<quvara::video::VideoReader, 2> capture;
    std::array<QImage, 2> frame;
    std::array<bool, 2> readOk {false, false};
    std::array<Timing, 2> timing;
    int64_t counterA = 0;
    int64_t counterB = 0;
    double lowest = 0;
    double highest = 0;
    m_advanced = {0, 0};
    m_shown = 0;

    while (true) {
        // The pass's start time, taken before any decoding, so the time spent on frames comes off
        // the wait.
        const int64_t now0 = now();
        read();
        // Hidden, refused by the window (it takes only the child it started), or left by it
        // (it quit or crashed): the child ends, and its window with it.
        if (m_hidden || m_socket->state() == QLocalSocket::UnconnectedState)
            return;
        std::array<bool, 2> refresh {false, false};
        std::array<double, 2> fpsRate {0, 0};
        for (size_t s = 0; s < 2; ++s) {
            VideoSlot& slot = m_slots[s];
            refresh[s] = m_rateChanged;
            // A slot whose `loaded` was cleared gives up its reader first; the next block then
            // opens its path again, unless the path is empty.
            if (!slot.loaded && capture[s].isOpened())
                capture[s].release();
            if (!capture[s].isOpened() && !slot.path.isEmpty()) {
                refresh[s] = true;
                slot.loaded = true;
                // A clip that cannot be opened ends the child; the parent sees the socket go.
                if (!capture[s].open(slot.path))
                    return;
            }
            if (!capture[s].isOpened())
                continue;
            // Playing speed in frames per second: a 30 fps clip at rate 1.5 runs at 45.
            fpsRate[s] = capture[s].framesPerSecond() * slot.rate;
            const int64_t frames = capture[s].frameCount();
            if (frames <= 0) {
                // Nothing to map a position onto: the clip plays from its start and loops.
                slot.pending = kNone;
                if (slot.offset == kPendingMode || slot.offset == kAnchorMode)
                    slot.offset = 0;
                continue;
            }
            auto frameAt = [&](int64_t position) { return frameOf(position, frames, fpsRate[s]); };
            const int64_t current = capture[s].currentFrame();
            // After a pause, the offset is the deck's frame less the clip's. With the deck at 120
            // and the clip at 100 it is 20, and since `pending` is still set, the seek below goes
            // to 120 - 20 = 100, the frame already there.
            if (slot.offset == kPendingMode && slot.pending != kNone) {
                slot.offset = frameAt(slot.pending) - current;
            } else if (slot.offset == kAnchorMode) {
                // The anchor is the deck position that matches the clip's current frame. Anchor at
                // 120, clip at 100 and a new position at 150 give offset 20 and a seek to 130.
                // Without an anchor the offset is 0 and the seek goes to 150 itself.
                slot.offset = slot.anchor == kNone ? 0 : frameAt(slot.anchor) - current;
                if (slot.pending != kNone)
                    capture[s].seek(wrap(frameAt(slot.pending) - slot.offset, frames));
                // Cleared here so that the block below does not seek a second time.
                slot.pending = kNone;
                refresh[s] = true;
            }
            if (slot.pending != kNone) {
                capture[s].seek(wrap(frameAt(slot.pending) - slot.offset, frames));
                slot.pending = kNone;
                refresh[s] = true;
            }
        }
        // Cleared only after both slots have copied it into `refresh`.
        m_rateChanged = false;
        const std::array<bool, 2> loaded {m_slots[0].loaded, m_slots[1].loaded};
        const std::array<bool, 2> playing {m_slots[0].playing, m_slots[1].playing};
        const std::array<double, 2> opacity {m_slots[0].opacity, m_slots[1].opacity};
        const bool bothActive = loaded[0] && loaded[1] && capture[0].isOpened() && capture[1].isOpened();
        // The faster slot sets the pace of the passes; on equal rates that is slot 0.
        const size_t fast = fpsRate[0] < fpsRate[1] ? 1 : 0;
        const size_t slow = 1 - fast;

        auto readSlot = [&](size_t s) {
            // Nothing holds the slot's last frame while the next is read: the reader decodes
            // into its buffer instead of holding two full frames.
            if (m_picture.cacheKey() == frame[s].cacheKey())
                m_picture = QImage();
            frame[s] = QImage();
            m_compositor.releaseFrame(s);
            const QImage next = capture[s].read();
            readOk[s] = !next.isNull();
            if (readOk[s]) {
                frame[s] = next;
                ++m_advanced[s];
            }
        };
        // Reads a slot's next frame and keeps its schedule. A paused slot reads only on a refresh,
        // so a seek still shows its frame; without one its schedule is dropped, and playing on
        // starts a new one.
        auto treat = [&](size_t s) {
            if (playing[s] || refresh[s]) {
                if (timing[s].none() || refresh[s])
                    timing[s] = {0, now0};
                else
                    ++timing[s].count;
                readSlot(s);
            } else {
                timing[s] = {};
            }
        };
        // Both slots start over together, so their frames are read in the same pass and both
        // counters return to zero.
        if (refresh[0] && refresh[1]) {
            timing = {};
            for (size_t s = 0; s < 2; ++s)
                if (capture[s].isOpened())
                    readSlot(s);
            lowest = std::min(fpsRate[0], fpsRate[1]);
            highest = std::max(fpsRate[0], fpsRate[1]);
            counterA = 0;
            counterB = 0;
        } else {
            ++counterA;
            if (bothActive) {
                treat(fast);
                lowest = std::min(fpsRate[0], fpsRate[1]);
                highest = std::max(fpsRate[0], fpsRate[1]);
                // counterA counts the fast slot's frames and counterB the slow one's, which reads
                // only when its share has moved ahead. At 60 and 30 fps the shares are 0.5, 1 and
                // 1.5: the slow slot reads on passes 1 and 3, not on 2.
                if ((highest >= 1 && double(counterA) * lowest / highest > double(counterB)) || refresh[slow]) {
                    ++counterB;
                    treat(slow);
                }
            } else {
                for (size_t s = 0; s < 2; ++s) {
                    if (loaded[s] && capture[s].isOpened()) {
                        treat(s);
                        highest = fpsRate[s];
                        break;
                    }
                }
            }
        }
        // Clips loop.
        for (size_t s = 0; s < 2; ++s) {
            // A failed read has left the frame null, so the clip rewinds and its first frame fills
            // in within the same pass, without a gap in the picture.
            if (!readOk[s] && capture[s].isOpened()) {
                capture[s].seek(0);
                const QImage first = capture[s].read();
                if (!first.isNull())
                    frame[s] = first;
            }
        }
        // Hiding or closing the window ends the loop here.
        if (!m_window->isVisible())
            return;
        showNoLoopsMessage();

        // Composed on the buffers kept from frame to frame and fitted straight into the view's;
        // the view paints it while the loop waits.
        bool shown = true;
        if (bothActive) {
            m_compositor.compose(frame[0], frame[1], opacity[0], opacity[1]);
            m_compositor.fitMix(m_view->size(), m_view->shown());
            m_pictureIsMix = true;
        } else if (const int s = loaded[0] && !frame[0].isNull() ? 0 : (loaded[1] && !frame[1].isNull() ? 1 : -1);
                   s >= 0) {
            m_picture = frame[size_t(s)];
            m_pictureIsMix = false;
            m_compositor.fit(m_picture, m_view->size(), m_view->shown());
        } else {
            shown = false;
        }
        if (shown) {
            ++m_shown;
            m_view->update();
        }
        report();

        // Pacing from the fast slot's start, so the schedule does not drift.
        const double period = highest >= 1 ? 1000.0 / highest : 1000.0;
        const double slowPeriod = lowest >= 1 ? 1000.0 / lowest : 1000.0;
        const int64_t nowEnd = now();
        double target = double(now0) + period;
        // Counted from the schedule's start: start 5000, count 3 and a period of 40 make the next
        // frame due at 5160. With no schedule running, the target stays one period after the pass
        // began.
        if (playing[fast] && !timing[fast].none())
            target = double(timing[fast].start) + double(timing[fast].count + 1) * period;
        else if (playing[slow] && !timing[slow].none())
            target = double(timing[slow].start) + double(timing[slow].count + 1) * slowPeriod;
        // Negative when the pass is late. The clamp comes before the cast because converting a
        // double outside int's range is undefined.
        const int wait = int(std::clamp(target - double(nowEnd), -1e9, 1e9));
        // Steps over n frames without handing out pictures. The count rises with each one, so the
        // schedule catches up, and a clip that reaches its end goes on from its start.
        auto skip = [&](size_t s, int64_t n) {
            for (int64_t i = 0; i < n; ++i) {
                if (!playing[s] || !capture[s].isOpened())
                    break;
                ++timing[s].count;
                readOk[s] = capture[s].grab();
                if (!readOk[s]) {
                    capture[s].seek(0);
                    capture[s].grab();
                }
                ++m_advanced[s];
            }
        };
        // Behind by more than a period: the missed frames are passed over, not decoded.
        const int64_t highFrames = int64_t(highest);
        // At 25 fps, 130 ms late gives 130 * 25 / 1000 = 3 frames to pass over. The second test
        // asks for at least one whole frame, and the limit of 1000 bounds the catching up in one
        // pass.
        if (wait < -int(period) && -int64_t(wait) * highFrames >= 1000) {
            const int64_t n = std::min<int64_t>(-int64_t(wait) * highFrames / 1000, 1000);
            // The skipped frames count as shown ones, so the slow slot's share grows with them.
            counterA += n;
            skip(fast, n);
        }
        const int64_t lowFrames = int64_t(lowest);
        // The slow slot skips only if its share, after the fast slot's skip, is still ahead of the
        // frames it has read.
        if (bothActive && highest >= 1 && double(counterA) * lowest / highest > double(counterB)
            && wait < -int(slowPeriod) && -int64_t(wait) * lowFrames >= 1000) {
            const int64_t n = std::min<int64_t>(-int64_t(wait) * lowFrames / 1000, 1000);
            counterB += n;
            skip(slow, n);
        }
        // The window's events (Escape, closing) and the socket are serviced while waiting:
        // commands are taken as they arrive, not a frame later. "hide" ends the wait, and so
        // does a new position for an open clip: its frame is shown now rather than after the
        // rest of this period (the seek restarts that slot's schedule in any case).
        QEventLoop loop;
        // `loop` is the context of these connections, so they end with the pass, before the locals
        // they refer to are gone.
        connect(m_socket.get(), &QLocalSocket::readyRead, &loop, [&] {
            read();
            const bool seek = (m_slots[0].pending != kNone && capture[0].isOpened())
                || (m_slots[1].pending != kNone && capture[1].isOpened());
            if (m_hidden || seek)
                loop.quit();
        });
        connect(m_socket.get(), &QLocalSocket::disconnected, &loop, &QEventLoop::quit);
        // At least 1 ms, so that events are handled even when the loop runs late.
        QTimer::singleShot(std::max(wait, 1), Qt::PreciseTimer, &loop, &QEventLoop::quit);
        loop.exec();
    }
}

} // namespace dj::video
