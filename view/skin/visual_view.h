#pragma once

// A display of one engine value: level meters, CPU and battery gauges, the jog ring, the
// album cover, cue, loop, effect and sampler indicators, progress bars. Built from one
// nine-field descriptor; takes no input apart from a double click on the jog ring.
#include "core/AUDIOEnum.h"
#include "core/AudioRecords.h"
#include "core/SettingsCategory_enum.h"
#include "core/UIActionEnum.h"
#include "core/control_value.h"
#include "view/skin/DJWidget.h"
#include "view/skin/SkinImages.h"
#include "view/skin/VisualEnums.h"

#include <QColor>
#include <QImage>
#include <QList>
#include <QRect>
#include <QSize>
#include <QVariant>
#include <array>
#include <functional>
#include <memory>

class QSvgRenderer;

namespace dj::view {

// Where the library announces a cover it prepared (track path, size prepared for, extra).
// The application connects the library's signal of the same name to this relay.
class CoverNotices : public QObject
{
    Q_OBJECT

public:
    static CoverNotices* instance();

signals:
    void updateCoverForTrack(QString path, QSize size, QVariant extra);
};

class visual_view : public DJWidget
{
    Q_OBJECT

public:
    static constexpr const char* kImageRoot = ":/ResSkin/res/res_skin/";
    static constexpr const char* kSvgRoot = ":/ResSkin/res/res_skin/vectorial/";

    // The shared cover cache: the cover of a track at a size, null when not cached. The
    // application installs the library's cache; without one every cover is missing.
    using CoverSource = std::function<QImage(const QString& path, const QSize& size)>;
    static void setCoverSource(CoverSource source);
    // The library side of covers: whether it has a track, and a background request for a
    // track's cover at a size (announced through CoverNotices when ready).
    struct CoverLibrary
    {
        std::function<bool(const QString& path)> contains;
        std::function<void(const QString& path, const QSize& size)> request;
    };
    static void setCoverLibrary(CoverLibrary library);

    visual_view(QWidget* parent, const QString& descriptor);
    ~visual_view() override;

    void initConnections(GUIView* hub) override;
    void setChannel(int channel) override;
    // Shows a level as the engine's messages would (previews and the skin gallery).
    void showLevel(double level) { m_level = level; }
    void showLoadProgress(double progress) { m_loadProgress = progress; }

    // Catalogue owners re-purpose an element after construction.
    void setKind(VisualKindEnum kind);
    void setKind(const QString& name);
    // By position in the kind table; outside it, no kind.
    void setKind(int index);
    void setCueIndex(int index) { cueIndex = index; }
    void setPrivateValue(int v) { m_privateValue = v; }

    // Hot-cue number followed by the cue kinds; written by the owning hot-cue pad.
    int cueIndex = -1;

    VisualTypeEnum type() const { return m_type; }
    VisualKindEnum kind() const { return m_kind; }
    VisualShapeEnum shape() const { return m_shape; }
    VisualDirectionEnum direction() const { return m_direction; }
    int channel() const { return m_channel; }
    float value() const { return m_value; }
    double level() const { return m_level; }
    double loadProgress() const { return m_loadProgress; }
    double trackLength() const { return m_trackLength; }
    QString trackPath() const { return m_trackPath; }
    bool isImageMode() const { return m_imageMode; }
    bool isLightTheme() const { return m_lightTheme; }
    QString accentColor() const { return m_accentColor; }
    QColor unfilledColor() const { return m_unfilledColor; }
    QColor filledColor() const { return m_filledColor; }
    QColor backgroundColor() const { return m_backgroundColor; }
    const QList<QImage>& frames() const { return m_frames; }
    const QImage& normalImage() const { return m_normalImage; }
    const QImage& selectedImage() const { return m_selectedImage; }
    bool hasSvg() const { return bool(m_normalRenderer); }
    double lastPaintedLevel() const { return m_lastPaintedLevel; }
    bool isCoverShown() const { return m_level >= 1.0 && m_kind == VisualKindEnum::album_art; }
    const QImage& coverImage() const { return m_coverImage; }

    // Clip rectangle of the filled part of a linear bar at a level.
    QRect calculateClipRect(double level) const;

public slots:
    void repaint_if_new_level();
    void resize_received(float fx, float fy);
    void received_audio_property_changed(dj::AUDIOEnum property, int channel, QVariant value);
    void received_audio_position_changed(dj::AUDIOEnum property, int channel, QVariant value);
    void received_audio_visual_changed(dj::AUDIOEnum property, int channel, QVariant value);
    void app_settings_changed(dj::SettingsCategory_enum category);
    void updateCoverForTrack(QString path, QSize size, QVariant image);
    void received_download_progress(int percent, int deck);

signals:
    void do_action(dj::UIActionEnum action, int channel, dj::control_value value);

protected:
    bool event(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void refreshAccent();
    void refreshTheme();
    void loadFrames(const QString& svgPath, const QString& pngBase);
    void paintLinear(QPainter& painter);
    void paintRotation(QPainter& painter);
    void drawRotation(QPainter& painter);
    void paintCustom(QPainter& painter);
    void paintAlbumArt(QPainter& painter);
    void paintNotImplemented(QPainter& painter);
    void setLevel(double level);
    void connectEngine();
    void samplesMessage(int deck, const AUDIODeckSamplersInfo& info);
    void dropCover();
    void resetCoverCaches();
    void requestCover(const QString& path);
    void appendCover(const QImage& cover);
    std::pair<QRect, QRect> fillRects(int a, int b) const;

    VisualDirectionEnum m_direction = VisualDirectionEnum::up;
    int m_channel = 0;
    VisualTypeEnum m_type = VisualTypeEnum::none;
    VisualKindEnum m_kind = VisualKindEnum::none;
    float m_value = 0.0f;
    VisualShapeEnum m_shape = VisualShapeEnum::progress;
    QColor m_unfilledColor;
    QColor m_filledColor;
    QColor m_backgroundColor;
    QImage m_normalImage;
    QImage m_selectedImage;
    QImage m_normalDisplay;
    QImage m_selectedDisplay;
    bool m_imageMode = false;
    std::shared_ptr<QSvgRenderer> m_normalRenderer;
    std::shared_ptr<QSvgRenderer> m_lightRenderer;
    QString m_svgPath;
    QString m_pngBase;
    QList<QImage> m_frames;
    QList<QImage> m_invertedFrames;
    QImage m_coverCanvas;
    QImage m_coverImage;
    double m_level = 0.0;
    using RotationKey = std::tuple<int, int, qreal, bool, QRgb, QString, double, double, bool>;
    DrawingCache<RotationKey> m_rotation;
    double m_loadProgress = 1.0;
    bool m_downloading = false;
    double m_trackLength = 0.0;
    QString m_trackPath;
    double m_lastPaintedLevel = -1.0;
    double m_lastPaintedProgress = 1.0;
    bool m_lightTheme = false;
    QString m_accentColor;
    std::array<bool, 4> m_eqAtNeutral {true, true, true, true};
    AUDIOLoop m_loopInfo;
    AUDIODeckSamplersInfo m_samplersInfo;
    QRect m_designRect {0, 0, -1, -1};
    double m_scaleX = 1.0;
    double m_scaleY = 1.0;
    bool m_touchActive = false;
    bool m_mouseDown = false;
    bool m_hidden = false;
    int m_privateValue = 0;
    GUIView* m_hub = nullptr;
    QMetaObject::Connection m_downloadConnection;
    QMetaObject::Connection m_visualsConnection;
    QMetaObject::Connection m_positionConnection;
};

} // namespace dj::view
