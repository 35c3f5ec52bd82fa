#pragma once

// The bar meter: two rows of four cells; the upper lights the master tempo's beat within
// its bar, the lower the deck's own, so the user sees whether the deck runs in phase.
#include "core/AUDIOEnum.h"
#include "view/skin/DJWidget.h"

#include <QColor>
#include <QRect>
#include <QVariant>
#include <array>

namespace dj::view {

class phrase_meter : public DJWidget
{
    Q_OBJECT

public:
    explicit phrase_meter(QWidget* parent, int deck = 0);
    ~phrase_meter() override;

    void initConnections(GUIView* hub) override;
    void setChannel(int deck) override;
    int masterBeat() const { return m_masterBeat; }
    int deckBeat() const { return m_deckBeat; }
    bool isDirty() const { return m_dirty; }

public slots:
    void received_audio_position_changed(dj::AUDIOEnum property, int channel, QVariant value);
    void repaint_if_needed();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    int m_channel = 0;
    int m_masterBeat = -1;
    int m_deckBeat = -1;
    bool m_dirty = true;
    std::array<QRect, 4> m_upper {};
    std::array<QRect, 4> m_lower {};
    std::array<QColor, 2> m_upperColours {QColor(0x61, 0x40, 0x1d), QColor(0xca, 0x84, 0x1e)};
    std::array<QColor, 2> m_lowerColours {};
};

} // namespace dj::view
