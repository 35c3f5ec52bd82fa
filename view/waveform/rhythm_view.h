#pragma once

// The skin element that shows one deck's scrolling waveform: hosts the waveform widget
// (OpenGL, or the software drawing where OpenGL is missing) with a deck badge, turns the
// engine's messages for its deck into calls on the widget, polls the deck's position every
// 8 ms and scratches the deck when the waveform is dragged.
#include "core/AUDIOEnum.h"
#include "core/SettingsCategory_enum.h"
#include "core/UIActionEnum.h"
#include "core/control_value.h"
#include "view/skin/DJWidget.h"

#include <QFont>
#include <QString>
#include <QVariant>

namespace dj::view {

class rhythm_view : public DJWidget
{
    Q_OBJECT

public:
    // descriptor: "image;channel;font;colour;color|no_color;;;", e.g.
    // "misc/d2_track_rhythm;1;Open Sans,-1,15,5,50,0,0,0,0,0;#FF0000;color;;;".
    rhythm_view(QWidget* parent, const QString& descriptor, void* unused = nullptr);
    ~rhythm_view() override;

    void initConnections(GUIView* hub) override;
    void setChannel(int channel) override;

    void setVerticalWaveform(bool vertical);
    void updateStems(bool stemsOn, bool stemsOff);
    // Re-reads the theme in force.
    void updateMode();
    void hideIDs();

    int channel() const { return m_channel; }
    bool isVerticalWaveform() const { return m_vertical; }

signals:
    void do_action(dj::UIActionEnum action, int channel, dj::control_value value);

private:
    int m_channel = 0;
    QFont m_font;
    bool m_vertical = false;
};

} // namespace dj::view
