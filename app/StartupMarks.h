#pragma once

// The moments a person sees at start-up, in the start-up log: the main window's first
// frame, and per deck the first waveform frame that holds its track's data. The start-up
// benchmark reads them.
#include <QObject>
#include <QPointer>
#include <array>

class QWidget;

namespace dj::view {
class DJMainWindow;
class WaveformDisplay;
} // namespace dj::view

namespace dj::main {

class StartupMarks : public QObject
{
public:
    // Watches the window and its deck waveforms from now on.
    explicit StartupMarks(dj::view::DJMainWindow* window, QObject* parent = nullptr);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void checkWaveform(size_t index);

    QPointer<dj::view::DJMainWindow> m_window;
    bool m_windowPainted = false;
    struct Waveform
    {
        QPointer<QWidget> widget;
        dj::view::WaveformDisplay* display = nullptr;
        bool shown = false;
    };
    std::array<Waveform, 4> m_waveforms {}; // decks 1-4
};

} // namespace dj::main
