#pragma once

// The skin's text element: a template of one or more alternatives (a click cycles them),
// expanded at paint time and drawn one row per text line, scrolled sideways when a row is
// wider than the zone. Button captions are text zones too.
#include "core/AUDIOEnum.h"
#include "core/DJErrorEnum.h"
#include "core/SettingsCategory_enum.h"
#include "core/UIActionEnum.h"
#include "core/control_value.h"
#include "core/AudioRecords.h"
#include "view/skin/DJWidget.h"
#include "view/skin/SkinImages.h"
#include "view/skin/TextZoneTokens.h"

#include <QColor>
#include <QFont>
#include <QList>
#include <QSize>
#include <QString>
#include <QVariant>
#include <array>
#include <functional>

class QLineEdit;
class QTimer;

namespace dj::view {

class textzone_view : public DJWidget
{
    Q_OBJECT

public:
    // Alignment keywords of the descriptor, in table order.
    enum Alignment {
        AlignLeftKw,
        AlignRightKw,
        AlignCenterKw,
        AlignVCenterKw,
        AlignVCenterLeftKw,
        AlignVCenterRightKw
    };

    struct Line
    {
        QString text; // the template of this alternative
        QFont font;
        QColor color;
        int alignment = AlignCenterKw;
        bool scroll = true;
        bool counterRestart = true;
    };

    static constexpr int kScrollIntervalMs = 132;
    static constexpr int kAlertMs = 10000;

    textzone_view(QWidget* parent, const QString& descriptor, bool followsProperties);
    ~textzone_view() override;

    void initConnections(GUIView* hub) override;
    void setChannel(int channel) override;
    int channel() const { return m_channel; }

    void setFontSpacing(int percent);
    void setMouseOverColor(const QString& color);
    void setOffsets(int x, int y);
    void setCapsLock(bool on);
    void replaceTextFormat(const QString& from, const QString& to, bool repaintNow);
    void setDefaultColor(const QString& color, bool apply);
    void setPrepare(bool on);
    void setEditStylesheet(const QString& sheet);
    void showEdit(bool show);
    void updateSamplersInfo(int deck, int sampler, int slot);
    // While valid, rows are drawn in this colour instead of the line's (owners' paint hooks).
    void setOverrideColor(const QColor& color);
    QColor overrideColor() const { return m_overrideColor; }

    const QList<Line>& lines() const { return m_lines; }
    int currentLineIndex() const { return m_current; }
    QString defaultColor() const { return m_defaultColor; }
    QColor currentColor() const;
    bool isEditable() const { return m_editable; }
    bool isCaps() const { return m_caps; }
    bool followsProperties() const { return m_followsProperties; }
    bool followsVisuals() const { return m_followsVisuals; }
    bool isDirty() const { return m_dirty; }
    bool isJoinedToScrollTimer() const { return m_joined; }
    int scrollCounter() const { return m_scrollCounter; }
    QLineEdit* lineEditor() const { return m_editor; }
    // The text the current line shows now, rows separated by "\n".
    QString displayText() const;

    // Sideways offset of a row `over` pixels wider than the zone at this scroll counter;
    // the counter jumps ahead while the offset rests at the far end.
    static int scrollOffset(int over, int& counter);
    // The shared scroll timer, created on first use and owned by the application.
    static QTimer* scrollTimer();

    // The display text of the current template (tokens expanded).
    QString parse_text(const QString& text);
    // Time in milliseconds as shown: " mm:ss", "-mm:ss", with ".t" tenths when asked.
    static QString get_formated_time(long long ms, bool tenths) { return formatDisplayTime(ms, tenths); }
    // Replaces one cue token (with its number) in place.
    void replace_cue(QString& text, TFStringId id);
    bool hasToken(TFStringId id) const { return m_has[size_t(id)]; }
    // Milliseconds since the epoch; tests inject their own clock.
    void setClock(std::function<qint64()> clock) { m_clock = std::move(clock); }
    qint64 now() const;
    QTimer* updateTimer() const { return m_updateTimer; }
    double trackLength() const { return m_length; }
    double storedPosition(int deck) const { return deck >= 1 && deck <= 4 ? m_positions[size_t(deck - 1)] : -1.0; }
    double rate() const { return m_rate; }
    QString loadedPath() const { return m_loadedPath; }
    bool isTextShown() const { return m_textShown; }
    int segmentIndex() const { return m_segment; }
    void setSegmentIndex(int segment) { m_segment = segment; }

    static Qt::Alignment drawingFlags(int alignment);
    static Qt::Alignment editorAlignment(int alignment);

public slots:
    void received_audio_visual_changed(dj::AUDIOEnum property, int deck, QVariant value);
    void resize_received(float, float) { }
    void received_audio_property_changed(dj::AUDIOEnum property, int deck, QVariant value);
    void received_audio_position_changed(dj::AUDIOEnum property, int deck, QVariant value);
    void received_error(dj::DJErrorEnum code, int deck, QVariant value);
    void scroll_timer_timedout();
    void update_time_timedout();
    void set_show_text();
    void show_text_timer_timeout();
    void beat_changed(int deckIndex, int segment);
    void alert_time_timedout();
    void blink_alert_time_timedout();
    void bpmEdited();
    void repaintAndIncrementRecordingTimer();
    void editTimerTimeout();
    void editFinished();
    void received_ui_action(dj::UIActionEnum action, int channel, dj::control_value value);
    void repaint_if_needed();
    void app_settings_changed(dj::SettingsCategory_enum category);

public:
    // Alert bar state.
    QString alertText() const { return m_alertText; }
    QString defaultText() const { return m_defaultText; }
    int alertPriority() const { return m_priority; }
    QTimer* alertTimer() const { return m_alertTimer; }
    QTimer* blinkTimer() const { return m_blinkTimer; }
    QTimer* recordingTimer() const { return m_recordingTimer; }
    QTimer* tapTimer() const { return m_tapTimer; }
    // Milliseconds left on the alert timer by the zone's clock; -1 when it is stopped.
    int alertRemainingMs() const;

signals:
    void do_action(dj::UIActionEnum action, int channel, dj::control_value value);
    void send_error(dj::DJErrorEnum code, int deck, QVariant value);
    void sendEditFinished(QString text);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void updateAccent();
    void updateThemeColors();
    void joinScrollTimer(bool join);
    void recomputeTokens();
    void resetBools();
    void setupAlerts();
    void setupEditor();
    void startAlertTimer(int ms);
    void takeError(const UIDJError& error);
    void resetAlert();
    void showAlertColour(bool alert);
    void alertTail(AUDIOEnum property, int deck, const QVariant& value);
    void analysisMessage(const AudioAnalyzeData& data);
    void tapMessage(AUDIOEnum property, const QVariant& value);
    void editorColours(const QColor& background, const QColor& text);
    QColor idleEditorText() const;
    void deckReset(AUDIOEnum property, const QVariant& value);
    void trackInformation(const AudioMediaInfo& media);
    void bpmResults(const AUDIOBPMResults& results);
    void effectsMessage(const AUDIOEffects& effects);
    void deckMessage(AUDIOEnum property, const QVariant& value);
    void expandKey(QString& text);
    void expandTempo(QString& text);
    void expandSamplers(QString& text);
    void expandEffects(QString& text);
    void expandTimes(QString& text);
    QString tempoText(double value) const;
    bool tempoPrecision() const;
    void setCurrentColor(const QColor& color);
    bool templateHas(const QString& token) const;
    void drawRows(QPainter& painter, const QString& text);

    int m_channel = 0;
    bool m_followsProperties = false;
    bool m_followsVisuals = false;
    QList<Line> m_lines;
    int m_current = 0;
    bool m_editable = false;
    bool m_caps = false;
    bool m_brief = false;
    bool m_textShown = true;
    QString m_defaultColor;
    QString m_mouseOverColor;
    QColor m_overrideColor;
    // The line's colour is the shown key's, from the key wheel: held readable on the panels
    // in either theme.
    bool m_keyColoured = false;
    // What the kept drawing shows; compared field by field (formatting it as a text key
    // cost more than the zone's whole paint).
    struct Shown
    {
        QString text;
        QFont font;
        QRgb colour = 0;
        QRgb overrideColour = 0;
        int alignment = 0;
        bool scroll = false;
        int offsetX = 0;
        int offsetY = 0;
        bool prepare = false;
        int scrollCounter = 0;
        QSize size;
        qreal ratio = 0;
        bool operator==(const Shown&) const = default;
    };
    DrawingCache<Shown> m_drawing;
    int m_offsetX = 0;
    int m_offsetY = 0;
    bool m_prepare = false;
    bool m_dirty = false;
    int m_scrollCounter = 0;
    bool m_joined = false;
    bool m_hasTempoToken = false;
    // Whether the zone, as it would be drawn now, differs from its last paint.
    bool showsTextOtherThanPainted() const;
    QString m_paintedText; // the text and colour the last paint drew
    QRgb m_paintedColour = 0;
    QLineEdit* m_editor = nullptr;

    // Token presence of the current line, and the groups derived from it.
    std::array<bool, kTokenCount> m_has {};
    bool m_tempoGroup = false;
    bool m_rateGroup = false;
    bool m_positionGroup = false;
    bool m_pitchGroup = false;
    bool m_keyGroup = false;
    bool m_sampleGroup = false;
    bool m_effectNameGroup = false;
    // Expansion cache.
    QString m_lastText;
    qint64 m_lastExpansion = 0;
    bool m_cacheValid = false;
    QTimer* m_updateTimer = nullptr;
    QTimer* m_showTextTimer = nullptr;
    std::function<qint64()> m_clock;
    QMetaObject::Connection m_positionConnection;
    QMetaObject::Connection m_visualConnection;
    QMetaObject::Connection m_beatConnection;
    // Deck and engine state the tokens show.
    bool m_loaded = false;
    QString m_loadedPath;
    AudioMediaInfo m_media;
    double m_length = 0.0;
    double m_tempo = 90.0;
    QString m_tempoPath;
    QList<double> m_segments;
    int m_segment = 0;
    QString m_timeSignature = QStringLiteral("-");
    int m_key = -1;
    float m_keyShift = 0.0f;
    std::array<double, 4> m_positions {0.0, 0.0, 0.0, 0.0};
    QList<AudioCue> m_cues;
    double m_rate = 1.0;
    float m_pitch = 0.0f;
    double m_bend = 0.0;
    double m_loopTempo = -1.0;
    int m_pitchRange = 0;
    float m_loopLength = 0.0f;
    float m_gain = 0.0f;
    AUDIOEffects m_effects;
    QString m_effectName;
    std::array<double, 3> m_paramValues {};
    std::array<QString, 3> m_paramTexts;
    QStringList m_doubleEffects;
    int m_doubleEffect = 0;
    AUDIODeckSamplersInfo m_samplers;
    bool m_hasSamplers = false;
    SamplerPageInfo m_pages;
    double m_quantization = 1.0;
    float m_macro = 0.0f;
    float m_wetness = 0.0f;
    bool m_slip = false;
    int m_deckMode = 0;
    int m_linkPeers = -1;
    float m_engineLoad = 0.0f;
    qint64 m_counterStart = 0;
    bool m_counterRunning = false;
    // Texts filled by the alert and status handling.
    QString m_alertText;
    QString m_recordingText;
    QString m_totalInfo;
    QString m_defaultText;
    int m_priority = DJERROR_NO_ALERT_PRIORITY;
    int m_code = DJERROR_NONE;
    int m_alertDeck = 0;
    QTimer* m_alertTimer = nullptr;
    QTimer* m_blinkTimer = nullptr;
    QTimer* m_recordingTimer = nullptr;
    qint64 m_alertDeadline = 0;
    bool m_blinkOn = false;
    qint64 m_recordingStart = 0;
    QStringList m_analyses;
    bool m_tapListening = false;
    QTimer* m_tapTimer = nullptr;
};

} // namespace dj::view
