#pragma once

// A push button, toggle or icon drawn from one SVG file whose top-level groups name the
// drawing states. Every state is rendered once per drawing and scale, for the standard and
// the light theme, at the device-pixel ratio, and shared by the buttons showing that
// drawing; painting only copies a bitmap.
#include <QCursor>
#include <QImage>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QSvgRenderer>
#include <QWidget>
#include <array>

class QMenu;

namespace dj {

enum ButtonStates : int {
    BUTTON_NORMAL = 0,
    BUTTON_HOVER = 1,
    BUTTON_PRESSED = 2,
    BUTTON_DISABLED = 3,
    BUTTON_SELECTED = 4,
    BUTTON_SELECTED_HOVER = 5,
    BUTTON_SELECTED_PRESSED = 6,
    BUTTON_SELECTED_DISABLED = 7,
};

} // namespace dj

// x, y, width and height each multiplied by the factor and truncated toward zero.
QRectF scaleRect(const QRectF& rect, float factor);

class SvgButton : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kStates = 8;

    explicit SvgButton(QWidget* parent = nullptr);
    SvgButton(const QString& path, QWidget* parent, bool immediateRepaint, bool externalState);
    ~SvgButton() override;

    void load(const QString& path, bool immediateRepaint, bool externalState, float scale, bool handCursor, bool boxed,
        bool keepColours);

    // The file into the standard renderer and, after the light-theme rewrite, into the light one.
    static void loadSvg(const QString& path, QSvgRenderer* standard, QSvgRenderer* light);
    // The element (the whole document for an empty id) rendered into a transparent bitmap of
    // the bounds' size times the scale.
    static QImage getImage(const QString& id, const QRectF& bounds, double scale, QSvgRenderer& renderer);
    // The accent colours of an SVG file rewritten for the palette (lower and upper case).
    static QByteArray applyPalette(QByteArray bytes, bool alternate);

    QRectF getGraphicBounds(dj::ButtonStates state) const;
    QSize getVectorGraphicBounds() const;
    void translate(const QPointF& offset);
    void setState();
    void resetState();
    void setText(const QString& text, const bool& iconLeft);
    QString text() const { return m_text; }
    void displayBorders(bool on);
    void setSignals();
    void setMenu(QMenu* menu);
    void showMenu();
    void updateMode();
    void updateIfNeeded();

    void setChecked(bool checked, bool notify = true)
    {
        if (checked == m_checked)
            return;
        m_checked = checked;
        if (notify)
            emit toggled(checked);
        m_dirty = true;
    }
    void setCheckable(bool on)
    {
        m_checkable = on;
        m_dirty = true;
    }
    bool isChecked() const { return m_checked; }
    bool isCheckable() const { return m_checkable; }
    bool isDirty() const { return m_dirty; }
    bool isStateSet() const { return m_stateSet; }
    bool isPressedDown() const { return m_pressed; }
    bool isHovered() const { return m_hovered; }
    QString elementName(dj::ButtonStates state) const { return m_names[size_t(state)]; }
    QString accentColour() const { return m_accent; }
    const QImage& stateImage(dj::ButtonStates state, bool light) const
    {
        return m_images[size_t(state + (light ? kStates : 0))];
    }
    // The state painting would choose now.
    dj::ButtonStates currentState() const;

public slots:
    void repaint_if_needed();

signals:
    void toggled(bool checked);
    void clicked();
    void clickedSvg(QMouseEvent* event);
    void pressedSvg(QMouseEvent* event);
    void doubleClicked(QMouseEvent* event);
    void hoveredSvg();
    void leftSvg();

protected:
    bool event(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void copySlot(int to, int from);

    bool m_valid = false;
    QSize m_viewBox;
    std::array<QString, kStates> m_names;
    std::array<QRectF, kStates> m_rects;
    std::array<QImage, 2 * kStates> m_images;
    QString m_text;
    bool m_iconLeft = false;
    bool m_lightImages = false;
    bool m_boxed = false;
    bool m_keepColours = false;
    bool m_borders = true;
    bool m_checkable = false;
    bool m_checked = false;
    bool m_dirty = false;
    bool m_hovered = false;
    bool m_pressed = false;
    QMenu* m_menu = nullptr;
    double m_ratio = 1.0;
    bool m_immediateRepaint = true;
    bool m_externalState = false;
    QCursor m_keptCursor;
    bool m_signals = false;
    bool m_stateSet = true;
    QPointF m_translation;
    QByteArray m_bytes;
    float m_scale = 1.0f;
    bool m_alternateApplied = false;
    bool m_painting = false;
    QString m_accent = QStringLiteral("#00a4ff");
};
