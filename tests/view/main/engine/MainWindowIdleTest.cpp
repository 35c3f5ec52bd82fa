// The wired window paints nothing while nothing moves: a loaded, paused deck costs no
// frames; what changes its waveform (position, zoom, a cue) repaints it, and a playing
// deck keeps repainting. Run offscreen (software waveforms) and under Xvfb (OpenGL).
#include "MainWindowEngineFixture.h"
#include "analysis/WaveformReaderThread.h"
#include "audio/control/BassControl.h"
#include "audio/deck/BassStream.h"
#include "support/WavFixture.h"
#include "view/main/DJMainWindow.h"
#include "view/skin/GUIView.h"
#include "view/waveform/WaveformDisplay.h"
#include "view/waveform/WaveformState.h"
#include "view/waveform/rhythm_view.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTime>

#include <map>
#include <string>

using namespace dj;

namespace {

// Paint events of the window and everything in it, by class.
class PaintCounter : public QObject
{
public:
    explicit PaintCounter(QWidget* root) : m_root(root) { qApp->installEventFilter(this); }
    ~PaintCounter() override { qApp->removeEventFilter(this); }
    void reset() { byClass.clear(); }
    int total() const
    {
        int n = 0;
        for (const auto& [name, count] : byClass)
            n += count;
        return n;
    }
    std::string describe() const
    {
        std::string text;
        for (const auto& [name, count] : byClass)
            text += name + " " + std::to_string(count) + "; ";
        return text;
    }
    std::map<std::string, int> byClass;

protected:
    bool eventFilter(QObject* object, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && object->isWidgetType()) {
            auto* widget = static_cast<QWidget*>(object);
            // The engine's CPU load meter shows a quantity that moves by itself.
            if (widget->objectName() == QLatin1String("hAudioCpuLoadMeter"))
                return false;
            if (widget == m_root || m_root->isAncestorOf(widget))
                ++byClass[widget->metaObject()->className()];
        }
        return false;
    }

private:
    QWidget* m_root;
};

class MainWindowIdleTest : public quvara::test::MainWindowEngineFixture
{
protected:
    void SetUp() override
    {
        MainWindowEngineFixture::SetUp();
        // The search field's cursor would blink: a change of its own.
        QApplication::setCursorFlashTime(0);
        path = QDir::home().filePath("sixty.wav");
        ASSERT_TRUE(quvara::test::writeClicks(path, 120.0, 60.0, 0.8));
        window->resize(1920, 1080);
        window->show();
        for (view::rhythm_view* view : window->findChildren<view::rhythm_view*>())
            if (view->channel() == 1)
                waveform = view;
        ASSERT_TRUE(waveform && waveform->display());
        counter = std::make_unique<PaintCounter>(window.get());
        window->receive_action(UIActionEnum::load, 1, control_value::string(path));
        ASSERT_TRUE(runUntil(
            [&] {
                bool loaded = false;
                engine->invokeAndWait([&] { loaded = engine->stream(1) && engine->stream(1)->isTrackLoaded(); });
                return loaded && waveform->waveformState()->hasChunk();
            },
            60000));
    }
    void TearDown() override
    {
        counter.reset();
        MainWindowEngineFixture::TearDown();
    }
    // Paints over the time of `ticks` repaint ticks of the hub (an idle hub stops ticking,
    // so the time is counted, not the ticks).
    // The title bar's clock shows the minute: a stretch across a minute's turn is measured
    // again, as that repaint is a change of its own.
    int paintsOver(int ticks)
    {
        for (int attempt = 0;; ++attempt) {
            counter->reset();
            frames = waveform->waveformState()->framesDrawn();
            const int minute = QTime::currentTime().minute();
            QElapsedTimer clock;
            clock.start();
            runUntil([&] { return clock.elapsed() >= ticks * 16; }, ticks * 16 + 60000);
            frames = waveform->waveformState()->framesDrawn() - frames;
            if (attempt == 2 || QTime::currentTime().minute() == minute)
                return counter->total();
        }
    }
    // Start-up work (layouts, the reader's passes, the load's messages) ends in two
    // stretches of ticks in a row without a paint (on a busy machine the reader's last
    // pass can land after one quiet stretch).
    // The waveform reader hands over a last picture of the whole track, and the deck's own
    // analysis its beat grid, seconds after the load on a slow or busy build: both are
    // changes. Settled means the reader silent and no waveform frame for three seconds.
    bool settle()
    {
        QSignalSpy textures(waveform->waveformState()->reader(), &WaveformReaderThread::textureUpdated);
        QElapsedTimer sinceChange;
        sinceChange.start();
        int quiet = 0;
        for (int round = 0; round < 240 && (quiet < 2 || sinceChange.elapsed() < 3000); ++round) {
            quiet = paintsOver(30) == 0 ? quiet + 1 : 0;
            if (!textures.isEmpty() || frames != 0) {
                textures.clear();
                sinceChange.restart();
                quiet = 0;
            }
        }
        return quiet >= 2 && sinceChange.elapsed() >= 3000;
    }
    // Waits for the waveform's next frame: frames drawn on the CPU are paced by their cost,
    // which is high in a sanitizer build.
    bool nextFrame()
    {
        const int before = waveform->waveformState()->framesDrawn();
        return runUntil([&] { return waveform->waveformState()->framesDrawn() > before; }, 30000);
    }

    QString path;
    view::rhythm_view* waveform = nullptr;
    std::unique_ptr<PaintCounter> counter;
    int frames = 0;
};

TEST_F(MainWindowIdleTest, APausedDeckCostsNoFramesAndEachChangeRepaintsItsWaveform)
{
    ASSERT_TRUE(settle()) << "still painting: " << counter->describe();
    // A late change of the deck's own (its analysis on a busy machine can outlast any quiet
    // stretch) repaints once and settles again; a window that keeps painting while nothing
    // changes paints in every stretch.
    int paints = 0;
    std::string painted;
    for (int stretch = 0; stretch < 3; ++stretch) {
        paints = paintsOver(120);
        if (paints == 0 && frames == 0)
            break;
        painted += counter->describe() + "(" + std::to_string(frames) + " frames) ";
        ASSERT_TRUE(settle()) << "still painting: " << counter->describe();
    }
    EXPECT_EQ(paints, 0) << painted;
    EXPECT_EQ(frames, 0);

    struct Case
    {
        const char* what;
        UIActionEnum action;
        control_value value;
    };
    const Case cases[] = {
        {"position", UIActionEnum::song_pos, control_value(CONTROL_SET, 16383.0)},
        {"zoom", UIActionEnum::zoom, control_value(CONTROL_INCREMENT, 1.0)},
        {"cue", UIActionEnum::set_cue, control_value(CONTROL_SET, 3.0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        window->receive_action(c.action, 1, c.value);
        EXPECT_TRUE(nextFrame());
        EXPECT_TRUE(settle()) << "still painting: " << counter->describe();
    }
}

TEST_F(MainWindowIdleTest, APlayingDeckKeepsRepainting)
{
    ASSERT_TRUE(settle()) << "still painting: " << counter->describe();
    window->receive_action(UIActionEnum::play, 1, control_value(CONTROL_AUTO));
    ASSERT_TRUE(runUntil([&] {
        bool playing = false;
        engine->invokeAndWait([&] { playing = engine->stream(1)->isTrackPlaying(); });
        return playing;
    }));
    for (int frame = 0; frame < 5; ++frame)
        ASSERT_TRUE(nextFrame()) << "frame " << frame;
}

} // namespace
