#pragma once

// Where a deck, a sampler slot or a recording buffer is in its track: a coloured overview
// waveform with the played part dimmed ("waveform_color"), a ring around the jog wheel
// ("circular") or a plain bar ("waveform"). Clicks and drags seek and jump to cues.
#include "core/AUDIOEnum.h"
#include "core/AudioRecords.h"
#include "core/SettingsCategory_enum.h"
#include "core/UIActionEnum.h"
#include "core/control_value.h"
#include "view/skin/DJWidget.h"

#include <QColor>
#include <QFont>
#include <QImage>
#include <QList>
#include <QPixmap>
#include <QRect>
#include <QTimer>
#include <QVariant>
#include <QMatrix4x4>
#include <QTransform>
#include <array>
#include <functional>

class QMimeData;

namespace dj::view {

class songpos_view : public DJWidget
{
    Q_OBJECT

public:
    enum Kind { NoKind = -1, Waveform = 0, Circular = 1, WaveformColor = 2 };
    static constexpr int kRingSteps = 96;

    // Draws an analysed track's 8192-byte overview (bytes, height, colour matrix, repetition,
    // light background); the application installs the analysis drawing.
    using WaveformRenderer
        = std::function<QImage(const QList<unsigned char>&, int, const QMatrix4x4&, int, bool)>;
    static void setWaveformRenderer(WaveformRenderer renderer);

    songpos_view(QWidget* parent, const QString& descriptor);
    ~songpos_view() override;

    void initConnections(GUIView* hub) override;
    void setChannel(int channel) override;
    // The preparation panel's variant: the waveform at twice the horizontal resolution.
    void setPrepare();

    int kind() const { return m_kind; }
    int channel() const { return m_channel; }
    bool isInteractive() const { return m_interactive; }
    bool isSkinMissing() const { return m_skinMissing; }
    double trackLength() const { return m_length; }
    int ringSteps() const { return m_steps; }
    const AudioSongPos& songPosition() const { return m_pos; }
    const QList<AudioCue>& cues() const { return m_cues; }
    QRect loopBand() const { return m_loopBand; }
    QColor accentColor() const { return m_accent; }
    QColor loopColor() const { return m_loopColor; }
    QString deckPath() const { return m_deckPath; }
    int alertSeconds() const { return m_alertSeconds; }
    bool isAlertSuspended() const { return m_alertSuspended; }
    bool isFlashOn() const { return m_flashOn; }
    QRect alertRect() const { return m_alertRect; }
    qint64 stemProgress() const { return m_stemProgress; }
    int hoveredCue() const { return m_hoveredCue; }
    const QImage& waveformImage(bool light = false) const { return light ? m_work[2] : m_work[0]; }
    const QImage& dimmedImage(bool light = false) const { return light ? m_work[3] : m_work[1]; }
    QTimer& alertTimer() { return m_alertTimer; }
    QTimer& flashTimer() { return m_flashTimer; }
    // The payload of the loop band dragged out of the view (the caller owns it): the
    // channel and, for the plain bar, the deck's track.
    QMimeData* loopDragMime() const;
    // The channel's position in the kept record, -1 when none.
    double currentPosition() const;

public slots:
    void received_audio_property_changed(dj::AUDIOEnum property, int channel, QVariant value);
    void received_audio_position_changed(dj::AUDIOEnum property, int channel, QVariant value);
    void app_settings_changed(dj::SettingsCategory_enum category);
    void song_end_alert_time_timedout();
    void song_end_duration_timedout();
    void repaint_if_needed();
    void updateColors();

signals:
    void do_action(dj::UIActionEnum action, int channel, dj::control_value value);

protected:
    bool event(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void reset();
    void update_imag();
    void rebuildLayers();
    void refreshTheme();
    void clearWork(bool all);
    void paintWaveformColor(QPainter& painter);
    void paintWaveform(QPainter& painter);
    void paintCircular(QPainter& painter);
    void paintMissing(QPainter& painter);
    void paintLoopBand(QPainter& painter, int top, int bottom);
    void paintAlert(QPainter& painter);
    double playX() const;
    int cueAt(const QPoint& point) const;
    // Value on the interface scale of a point on the bar or the ring.
    int seekValue(const QPoint& point) const;
    void startLoopDrag();
    void updateOverCue(const QPoint& p);
    int circularSteps() const;
    QTransform markerTransform(double position) const;
    int positionIndexChannel() const;
    // Seconds before the end at which the end-of-song alert shows; whether it shows now.
    double alertThreshold() const;
    bool alertDue() const;

    // What a paint shows beyond the state that marks the view dirty: the play mark, the
    // ring's steps, the alert and the pointer. A tick repaints only when it differs.
    struct Shown
    {
        int playPixel = -1;
        int steps = 0;
        bool alertDue = false;
        bool flashOn = false;
        int hoveredCue = -1;
        bool pressed = false;
        bool operator==(const Shown& other) const = default;
    };
    Shown shown() const;

    int m_kind = NoKind;
    bool m_dirty = true;
    Shown m_shown;
    int m_channel = 1;
    bool m_interactive = true;
    bool m_prepare = false;
    bool m_light = false;
    bool m_skinMissing = false;
    QFont m_font;
    double m_length = 0.0;
    AudioSongPos m_pos;
    int m_steps = 0;
    double m_stepSpan = 0.0;
    AudioMediaInfo m_media;
    QList<AudioCue> m_cues;
    int m_hoveredCue = -1;
    AUDIOLoop m_loop;
    AUDIOLoop m_savedLoop;
    QRect m_loopBand;
    QColor m_loopColor;
    QColor m_accent;
    qint64 m_stemProgress = 0;
    QString m_deckPath;
    // Interaction
    bool m_pressed = false;
    bool m_dragging = false;
    bool m_loopDragArmed = false;
    QPoint m_dragPoint;
    QPoint m_pressPoint;
    // End-of-song alert
    int m_alertSeconds = 30;
    bool m_alertSuspended = true;
    bool m_flashOn = false;
    QTimer m_alertTimer;
    QTimer m_flashTimer;
    QRect m_alertRect;
    QColor m_alertColor;
    // Images
    QImage m_indicator;
    QImage m_indicatorLight;
    std::array<QImage, 9> m_cueHot;
    QImage m_cueMark;
    QImage m_cueMarkLight;
    QImage m_rendered;
    QImage m_renderedLight;
    std::array<QImage, 4> m_work; // waveform, dimmed, light, lightened
    QImage m_ringNormal, m_ringNormalLight;
    QImage m_ringSelected, m_ringSelectedLight;
    QImage m_ringHotcue, m_ringHotcueLight;
    QPixmap m_layerBack;
    QPixmap m_layerFront;
    QImage m_cueOverlay;
    double m_hotcueRatioX = 0.0;
    double m_hotcueRatioY = 0.0;
};

} // namespace dj::view
