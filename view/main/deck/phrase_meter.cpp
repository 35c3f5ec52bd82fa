/*
 * Collects playback positions as they arrive but asks for a redraw on the screen tick.
 * received_audio_position_changed reduces an update to two whole beats and sets m_dirty when
 * either differs from the last; repaint_if_needed, connected to vsyncUpdate, turns that flag into
 * one update(). resizeEvent computes the cells that paintEvent fills, and setChannel switches the
 * lower row on by giving it colours.
 */
#include "view/main/deck/phrase_meter.h"

#include "core/AudioRecords.h"
#include "view/main/skin/channel_walk.h"
#include "view/skin/EngineFeed.h"
#include "view/skin/GUIView.h"

#include <QPainter>
#include <cmath>

namespace dj::view {

phrase_meter::phrase_meter(QWidget* parent, int deck)
    : DJWidget(parent)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    // With no deck the lower colours stay invalid, and paintEvent then leaves the lower row out.
    if (deck > 0)
        setChannel(deck);
}

phrase_meter::~phrase_meter() = default;

void phrase_meter::initConnections(GUIView* hub)
{
    // UniqueConnection keeps a repeated call from connecting the slots twice.
    connect(hub, &GUIView::vsyncUpdate, this, &phrase_meter::repaint_if_needed, Qt::UniqueConnection);
    connect(EngineFeed::instance(), &EngineFeed::send_audio_position_changed, this,
        &phrase_meter::received_audio_position_changed, Qt::UniqueConnection);
}

void phrase_meter::setChannel(int deck)
{
    m_channel = deck;
    m_lowerColours = {QColor(0x4e, 0x1f, 0x21), QColor(0xc1, 0x27, 0x2d)};
}

void phrase_meter::received_audio_position_changed(AUDIOEnum, int, QVariant value)
{
    const AudioSongPos pos = value.metaType() == QMetaType::fromType<AudioSongPos>() ? value.value<AudioSongPos>()
                                                                                       : AudioSongPos();
    const int master = int(std::trunc(pos.masterBarPosition));
    // Channels count from 1, so deck 2 reads entry 1. A position of 2.7 truncates to 2 and lights
    // the third cell; a channel outside the list gives -1, which matches no cell.
    const double deckPosition = m_channel >= 1 && m_channel <= int(pos.deckBarPositions.size())
        ? pos.deckBarPositions[size_t(m_channel - 1)]
        : -1.0;
    const int deck = int(std::trunc(deckPosition));
    if (master == m_masterBeat && deck == m_deckBeat)
        return;
    m_masterBeat = master;
    m_deckBeat = deck;
    m_dirty = true;
}

void phrase_meter::repaint_if_needed()
{
    if (!m_dirty)
        return;
    update();
    m_dirty = false;
}

void phrase_meter::resizeEvent(QResizeEvent* event)
{
    const int w = width();
    const int h = height();
    // A height of 23 gives rows 10 pixels high, the upper at 0 and the lower at 0 + 11 + 2 = 13.
    const int cw = (w - 6) / 4;
    const int ch = (h - 3) / 2;
    const int x0 = w / 8 - (cw - 1) / 2 - 2;
    const int y0 = h / 4 - (ch - 1) / 2 - 1;
    for (int i = 0; i < 4; ++i) {
        const int x = x0 + i * (cw + 2);
        m_upper[size_t(i)] = QRect(x, y0, cw, ch);
        m_lower[size_t(i)] = QRect(x, y0 + h / 2 + 2, cw, ch);
    }
    DJWidget::resizeEvent(event);
}

void phrase_meter::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), themed("#1f1f1f"));
    for (int i = 0; i < 4; ++i) {
        painter.fillRect(m_upper[size_t(i)], m_upperColours[i == m_masterBeat ? 1 : 0]);
        if (m_lowerColours[0].isValid())
            painter.fillRect(m_lower[size_t(i)], m_lowerColours[i == m_deckBeat ? 1 : 0]);
    }
}

} // namespace dj::view
