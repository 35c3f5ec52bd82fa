#pragma once

// The skin element that shows one deck's scrolling waveform: hosts the waveform widget
// (OpenGL, or the software drawing where OpenGL is missing or only a software rasteriser)
// with a deck badge, turns the engine's messages for its deck into calls on the widget,
// polls the deck's position every 8 ms and scratches the deck when the waveform is dragged.
#include "core/AUDIOEnum.h"
#include "core/AudioRecords.h"
#include "core/SettingsCategory_enum.h"
#include "core/UIActionEnum.h"
#include "core/control_value.h"
#include "view/skin/dropzone_view.h"

#include <QFont>
#include <QList>
#include <QPoint>
#include <QString>
#include <QTimer>
#include <QVariant>

#include <array>

class QGridLayout;

namespace dj::view {

class logo_view;
class WaveformDisplay;
class WaveformState;

class rhythm_view : public dropzone_view
{
    Q_OBJECT

public:
    static constexpr int kPollMs = 8;
    // The shared position poll runs while an element exists and a deck moves.
    static bool isPollRunning();

    // descriptor: "image;channel;font;colour;color|no_color;;;", e.g.
    // "misc/d2_track_rhythm;1;Open Sans,-1,15,5,50,0,0,0,0,0;#FF0000;color;;;".
    rhythm_view(QWidget* parent, const QString& descriptor, void* unused = nullptr);
    ~rhythm_view() override;

    void initConnections(GUIView* hub) override;

    void setVerticalWaveform(bool vertical);
    void updateStems(bool stemsOn, bool stemsOff);
    // Re-reads the theme in force.
    void updateMode();
    void hideIDs();

    bool isVerticalWaveform() const { return m_vertical; }
    // The waveform widget; null for channels above 4.
    WaveformDisplay* display() const { return m_display; }
    WaveformState* waveformState() const;
    // The deck whose data is shown: the channel, or the master deck for channel 0.
    int ownDeck() const;

public slots:
    void received_audio_property_changed(dj::AUDIOEnum property, int deck, QVariant value);
    void received_anim_position_changed();
    void repaint_if_needed();
    void app_settings_changed(dj::SettingsCategory_enum category);
    void updateColors();
    void updateCueTexture();

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    struct Deck
    {
        bool loaded = false;
        bool notPlaying = true;
        double length = 0.0; // seconds
        double lastPosition = -1.0; // seconds
        double tempoRatio = 1.0;
        QList<AudioCue> cues;
        AUDIOBPMResults beats;
        AUDIOLoop loop;
        AUDIOLoop slicer; // start and the length of one slice
        AUDIOLoop savedCueLoop;
        QList<int> slices;
    };
    void readSlipSettings();
    void loadPath(int deck, AUDIOEnum property, const QString& path);
    void update_beat_info_for_all_beats(int deckIndex);
    void updateUpdateLoopSliceGLInfo();
    int actionDeck() const;
    double fraction(double seconds) const;

    QFont m_font;
    bool m_vertical = false;
    bool m_repaintNeeded = true;
    bool m_slipDisplay = true;
    int m_songEndAlert = 30;
    bool m_slipMode = false;
    bool m_slipShown = false;
    bool m_loopRoll = false;
    bool m_playStateSeen = false;
    int m_masterDeck = 1;
    std::array<Deck, 4> m_decks;
    double m_mainCue = -1.0;
    WaveformDisplay* m_display = nullptr;
    logo_view* m_topBadge = nullptr;
    logo_view* m_leftBadge = nullptr;
    QGridLayout* m_layout = nullptr;
    QTimer* m_timer = nullptr; // the shared 8 ms poll
    bool m_dragging = false;
    QPoint m_dragPoint;
};

} // namespace dj::view
