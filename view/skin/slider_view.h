/*
 * Declares the slider's whole contract: engine values and settings come in through the public
 * slots, gestures through the Qt event handlers, and do_action is the one signal going out. The
 * value, the thumb rectangles and the gesture flags are separate members, so code that changes one
 * has to keep the related ones in step. Track and thumb each own an image set with a dark and a
 * light copy of each look. A repaint flag beside the values lets a state change be recorded apart
 * from the redraw it calls for.
 */
#pragma once

// The skin slider: faders, knobs, the two-thumb limit slider and hidden drag strips, each
// built from one descriptor string. Gestures go out as action triples; the thumb shows
// only what the engine reports back.
#include "core/AUDIOEnum.h"
#include "core/AudioRecords.h"
#include "core/SettingsCategory_enum.h"
#include "core/UIActionEnum.h"
#include "core/control_value.h"
#include "view/skin/ActionRecord.h"
#include "view/skin/DJWidget.h"
#include "view/skin/MappingDataPtr.h"
#include "view/skin/SkinImages.h"
#include "view/skin/VisualEnums.h"

#include <QImage>
#include <QList>
#include <QPoint>
#include <QRect>
#include <QVariant>
#include <array>
#include <memory>

// A forward declaration is enough because Images holds the renderers in shared_ptr, which fixes
// its deleter when the pointer is created. A unique_ptr would need the full type wherever an
// Images is destroyed.
class QSvgRenderer;


namespace dj::view {

class slider_view : public DJWidget
{
    Q_OBJECT

public:
    using ActionRecord = SkinActionRecord;
    // The values double as indexes into m_records, so a new entry must continue the numbering and
    // the array must grow with it.
    enum Record { DefaultRecord = 0, LeftRecord = 1, RightRecord = 2, DoubleClickRecord = 3 };
    // Images of the track and the thumb, dark and light.
    enum ImageLook { Normal = 0, Hover, Pressed, Shadow, Selected, LookCount };

    // Top of the value scale and the starting value of m_high, so a fresh slider spans 0 to 32766.
    // songpos_view sends its seek values on the same scale.
    static constexpr int kMaximum = 32766;
    static constexpr const char* kImageRoot = ":/ResSkin/res/res_skin/";
    // Repeats kImageRoot with one more folder; if the resource root moves, both strings have to
    // change. Each ends in a slash, so a name can be appended directly.
    static constexpr const char* kSvgRoot = ":/ResSkin/res/res_skin/vectorial/";

    slider_view(QWidget* parent, const QString& descriptor);
    ~slider_view() override;

    void initConnections(GUIView* hub) override;
    void setChannel(int channel) override;

    // Loads the track (thumb false) or thumb images of a base name; "round" frames when
    // the shape is "round" and thumb is set.
    void load(const QString& path, bool thumb);
    void setPrivateValue(int v);
    void setValue(int v);
    void update_thumb_rect();
    void update_shadow_thumb_rect();
    void handle_audio_prop(int value, bool takeover);
    // Geometry that resize_received scales.
    void setBaseGeometry(const QRect& rect) { m_baseRect = rect; }

    VisualShapeEnum shape() const { return m_shape; }
    VisualDirectionEnum direction() const { return m_direction; }
    bool isInverted() const { return m_inverted; }
    bool isEncoder() const { return m_encoder; }
    bool isConfigured() const { return m_configured; }
    float dragFactor() const { return m_dragFactor; }
    int value() const { return m_value; }
    int displayValue() const { return m_displayValue; }
    int shadowValue() const { return m_shadowValue; }
    int lowValue() const { return m_low; }
    int highValue() const { return m_high; }
    int pitchRangeIndex() const { return m_pitchRange; }
    bool isDisabled() const { return m_disabled; }
    bool isShown() const { return m_shown; }
    bool isThumbHidden() const { return m_thumbHidden; }
    bool isMappable() const { return m_mappable; }
    bool needsRepaint() const { return m_repaintNeeded; }
    QString accentColor() const { return m_accent; }
    QRect thumbRect() const { return m_thumbRect; }
    QRect secondThumbRect() const { return m_secondThumbRect; }
    QRect shadowThumbRect() const { return m_shadowThumbRect; }
    QSize thumbSize() const { return m_thumbSize; }
    // The enum value is used as the index without a range check. The result refers into the
    // slider, so it must not outlive it and can change under the caller.
    const ActionRecord& record(Record which) const { return m_records[which]; }
    const QImage& trackImage(ImageLook look, bool light = false) const;
    const QImage& thumbImage(ImageLook look, bool light = false) const;
    const QList<QImage>& frames() const { return m_frames; }
    QPoint pressPoint() const { return m_pressPoint; }

public slots:
    void resize_received(float zoomX, float zoomY);
    void receive_value_changed(int v);
    // The argument types are written with their dj:: prefix because Qt's meta-object system
    // records signatures as text, and string-based lookups have to match that text.
    void received_audio_property_changed(dj::AUDIOEnum property, int channel, QVariant value);
    void app_settings_changed(dj::SettingsCategory_enum category);
    void repaint_if_needed();
    void received_mapping_mode_changed(dj::MappingData* data);

signals:
    void do_action(dj::UIActionEnum action, int channel, dj::control_value value);

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

    void handleClick(QMouseEvent* event, bool doubleClick);
    void update_value(QMouseEvent* event, bool fromPress);

private:
    // One complete image set; m_track and m_thumb are each one. The three arrays are indexed by
    // ImageLook and sized by LookCount, so a look added before LookCount enlarges them together.
    // Copying an Images shares its renderers, while the QImages detach when written to.
    struct Images
    {
        std::array<QImage, LookCount> dark;
        std::array<QImage, LookCount> light;
        std::shared_ptr<QSvgRenderer> svg;
        std::shared_ptr<QSvgRenderer> svgLight;
        std::array<QString, LookCount> elements;
        QByteArray document; // the SVG as read; re-renders start from it
        QString base;
    };

    void loadImages(Images& images, const QString& name, bool thumb);
    void loadFrames(const QString& base, int count);
    void renderImages(Images& images, bool thumb);
    void refreshColors();
    void refreshTheme();
    // The cursor, or the touch point of a touch gesture.
    QPoint pointerPosition(const QMouseEvent* event) const;
    void moveCursor(const QPoint& global);
    // The record of the gesture's button.
    ActionRecord& pressRecord();
    void drawThumb(QPainter& painter, const QRect& target, ImageLook look);
    ImageLook thumbLook() const;
    void paintCircle(QPainter& painter);
    void drawCircle(QPainter& painter);
    void paintRound(QPainter& painter);
    void paintLinear(QPainter& painter);
    void paintDouble(QPainter& painter);
    void paintLearnOverlay(QPainter& painter);

    bool m_configured = false;
    VisualShapeEnum m_shape = VisualShapeEnum::horizontal;
    VisualDirectionEnum m_direction = VisualDirectionEnum::up;
    bool m_inverted = false;
    bool m_encoder = false;
    float m_dragFactor = 1.0f;
    int m_value = 0;
    int m_displayValue = 0;
    using CircleKey = std::tuple<int, int, qreal, bool, bool, int, int, int, QString>;
    // Whatever alters the cached drawing has to be part of CircleKey; otherwise a changed slider
    // could be given an outdated picture.
    DrawingCache<CircleKey> m_circle;
    int m_reference = 0;
    int m_low = 0;
    int m_high = kMaximum;
    bool m_highActive = false;
    // -1 lies outside 0 to kMaximum, so it can't be mistaken for a real position.
    int m_shadowValue = -1;
    QRect m_thumbRect;
    QRect m_shadowThumbRect;
    QRect m_secondThumbRect;
    bool m_secondThumbGrabbed = false;
    // A QSize of -1 by -1 is invalid in Qt's sense, which tells "not known yet" apart from an
    // empty size of 0 by 0.
    QSize m_thumbSize {-1, -1};
    int m_button = 0;
    bool m_pressed = false;
    bool m_doubleClicked = false;
    bool m_dragging = false;
    bool m_pressedLook = false;
    bool m_hovered = false;
    bool m_touch = false;
    bool m_realMouseDown = false;
    // Far outside any real widget, so the starting value can't coincide with an actual press.
    QPoint m_pressPoint {-100000, -100000};
    QPoint m_lastPointer {-1, -1};
    bool m_shown = true;
    bool m_disabled = false;
    bool m_engineUpdating = false;
    bool m_thumbHidden = false;
    bool m_mappable = false;
    double m_pitchUi = 0.0;
    double m_pitchOffset = 0.0;
    int m_pitchRange = 0;
    bool m_syncEnabled = false;
    int m_masterDeck = 0;
    bool m_linkState = false;
    bool m_centreDetent = false;
    QString m_accent;
    bool m_light = false;
    // Starts true, so a new slider asks for a first paint before any value has changed.
    bool m_repaintNeeded = true;
    // One entry for each Record enumerator, 0 to 3.
    std::array<ActionRecord, 4> m_records;
    Images m_track;
    Images m_thumb;
    QList<QImage> m_frames;
    QList<QImage> m_lightFrames;
    QList<QImage> m_shadowFrames;
    QList<QImage> m_lightShadowFrames;
    // Null until setBaseGeometry is called, so the base has to be set before a zoom can give a
    // useful result. Scaling from a fixed base keeps rounding errors from adding up over repeated
    // zooms.
    QRect m_baseRect;
};

} // namespace dj::view
