#pragma once

// The skin's text element: a template of one or more alternatives (a click cycles them),
// expanded at paint time and drawn one row per text line, scrolled sideways when a row is
// wider than the zone. Button captions are text zones too.
#include "core/AUDIOEnum.h"
#include "core/DJErrorEnum.h"
#include "core/SettingsCategory_enum.h"
#include "core/UIActionEnum.h"
#include "core/control_value.h"
#include "view/skin/DJWidget.h"

#include <QColor>
#include <QFont>
#include <QList>
#include <QString>
#include <QVariant>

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

    static Qt::Alignment drawingFlags(int alignment);
    static Qt::Alignment editorAlignment(int alignment);

public slots:
    void received_audio_visual_changed(dj::AUDIOEnum property, int deck, QVariant value);
    void resize_received(float, float) { }
    void received_audio_property_changed(dj::AUDIOEnum property, int deck, QVariant value);
    void received_error(dj::DJErrorEnum code, int deck, QVariant value);
    void scroll_timer_timedout();
    void received_ui_action(dj::UIActionEnum action, int channel, dj::control_value value);
    void repaint_if_needed();
    void app_settings_changed(dj::SettingsCategory_enum category);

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
    void setCurrentColor(const QColor& color);
    bool templateHas(const QString& token) const;
    void drawRows(QPainter& painter);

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
    int m_offsetX = 0;
    int m_offsetY = 0;
    bool m_prepare = false;
    bool m_dirty = false;
    int m_scrollCounter = 0;
    bool m_joined = false;
    bool m_hasTempoToken = false;
    QLineEdit* m_editor = nullptr;
};

} // namespace dj::view
