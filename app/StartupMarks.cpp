/*
 * Logs one-off start-up marks by filtering paint events on the main window and the deck waveforms.
 * The constructor installs the filters, eventFilter spots the paints, and checkWaveform, run from
 * the event loop afterwards, decides whether a waveform frame held data.
 */
#include "app/StartupMarks.h"

#include "app/ProgramEntry.h"
#include "view/main/DJMainWindow.h"
#include "view/waveform/WaveformDisplay.h"
#include "view/waveform/WaveformState.h"
#include "view/waveform/rhythm_view.h"

#include <QEvent>
#include <QTimer>

namespace dj::main {

StartupMarks::StartupMarks(dj::view::DJMainWindow* window, QObject* parent)
    : QObject(parent)
    , m_window(window)
{
    if (!window)
        return;
    window->installEventFilter(this);
    for (size_t i = 0; i < m_waveforms.size(); ++i) {
        auto* view = qobject_cast<dj::view::rhythm_view*>(window->waveformView(int(i) + 1));
        // A deck without a waveform view or display keeps null pointers in its slot and is never
        // matched.
        if (!view || !view->display())
            continue;
        m_waveforms[i].display = view->display();
        m_waveforms[i].widget = view->display()->widget();
        if (m_waveforms[i].widget)
            m_waveforms[i].widget->installEventFilter(this);
    }
}

bool StartupMarks::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::Paint)
        return false;
    if (watched == m_window && !m_windowPainted) {
        m_windowPainted = true;
        qCDebug(lcStartup) << "main window first expose";
    }
    for (size_t i = 0; i < m_waveforms.size(); ++i) {
        // Read once the frame is drawn, not before.
        if (watched == m_waveforms[i].widget && !m_waveforms[i].shown)
            QTimer::singleShot(0, this, [this, i] { checkWaveform(i); });
    }
    // The event is only observed; returning true would keep the widget from painting.
    return false;
}

void StartupMarks::checkWaveform(size_t index)
{
    Waveform& waveform = m_waveforms[index];
    // Several paints can queue a check before the first one runs, and the widget may be gone by
    // then.
    if (waveform.shown || !waveform.widget || !waveform.display)
        return;
    // An empty frame leaves the filter in place, so the next paint tries again.
    if (!waveform.display->state().hasChunk() || waveform.display->waveformColumnsDrawn() <= 0)
        return;
    waveform.shown = true;
    waveform.widget->removeEventFilter(this);
    qCDebug(lcStartup) << "deck" << index + 1 << "waveform shown";
}

} // namespace dj::main
