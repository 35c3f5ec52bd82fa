#pragma once

#include <QDialog>
#include <QFrame>
#include <QHash>
#include <QImage>
#include <QList>
#include <QPixmap>
#include <QPointF>
#include <QStaticText>
#include <QWidget>
#include <vector>

class QDoubleSpinBox;
class QLabel;
class QPushButton;
class PathStrokeRenderer;

// A painted frame with rounded corners over a checker tile; subclasses draw in `paint`.
class ArthurFrame : public QWidget
{
public:
    explicit ArthurFrame(QWidget* parent = nullptr);
    virtual void paint(QPainter*) { }
    void updateMode();
    bool darkTile() const { return m_darkTile; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QPixmap m_tile;
    bool m_darkTile = false;
};

// The small position/value editor of one curve point; edits apply live.
class FineAdjustWindow : public QFrame
{
    Q_OBJECT
public:
    FineAdjustWindow(QWidget* parent, PathStrokeRenderer* renderer);
    ~FineAdjustWindow() override;

    void showPopUp(int point, double x, double y, double positionMin, double positionMax, double minimum,
        double maximum, bool fixedPosition);
    void setActivePoint(int point) { m_active = point; }
    int activePoint() const { return m_active; }
    QDoubleSpinBox* positionSpinBox() const { return m_position; }
    QDoubleSpinBox* valueSpinBox() const { return m_value; }
    bool eventFilter(QObject* watched, QEvent* event) override;

signals:
    void sendNewValues(int point, qreal x, qreal y);

public slots:
    void valueChanged(double);

private:
    QDoubleSpinBox* m_position = nullptr;
    QDoubleSpinBox* m_value = nullptr;
    int m_active = -1;
    bool m_filling = false;
};

// The drawing area of the curve editor: the curve in the units of the value span, edited
// by mouse, touch and the fine-adjust window.
class PathStrokeRenderer : public ArthurFrame
{
    Q_OBJECT
public:
    static constexpr int kPointSize = 10;
    static constexpr int kMargin = 15; // trunc(1.5 × point size)

    PathStrokeRenderer(QWidget* parent, QList<QPointF> points, float minimum, float maximum);

    static QList<QPointF> bringYValueToInterval(const QList<QPointF>& points, double a, double b, double c, double d);
    float getMinValue() const { return m_min; }
    float getMaxValue() const { return m_max; }
    QPointF valueToGrafic(const QPointF& value) const;
    QPointF graficToValue(const QPointF& pixel) const;
    void insertPointFroomCoord(const QPoint& position);
    bool alreadyContainsXValue(int index, const QPointF& point) const;
    FineAdjustWindow* fineAdjustWindow() const { return m_fine; }
    const QList<QPointF>& pixelPoints() const { return m_pixels; }
    int activePoint() const { return m_active; }
    QSize sizeHint() const override { return QSize(500, 500); }
    void paint(QPainter* painter) override;

public slots:
    QList<QPointF> getValuePoints() const { return m_values; }
    void getAdjustedValues(int selectedPoint, double x, double y);

protected:
    bool event(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void initializePoints();
    QPointF clampedValueAt(const QPointF& pixel) const;
    // Moves point `index` to `value` under the drag rules; returns its index afterwards.
    int movePoint(int index, QPointF value);
    int nearestPoint(const QPointF& position, double reach, const QList<int>& excluded) const;
    double spanLow() const { return std::min(m_min, m_max); }
    double spanHigh() const { return std::max(m_min, m_max); }

    // A point's disc, drawn once per theme and pixel ratio and then only copied: stroking 50
    // antialiased circles every paint cost more than the rest of the editor together.
    const QImage& pointSprite(const QPainter& painter, bool light);
    // A label's two lines, laid out again only when its point's value changes.
    struct Label
    {
        QPointF value{qQNaN(), qQNaN()};
        QStaticText lines[2];
    };

    QList<QPointF> m_values;
    QList<QPointF> m_pixels;
    QImage m_sprite;
    bool m_spriteLight = false;
    std::vector<Label> m_labels;
    float m_min = 0.0f;
    float m_max = 1.0f;
    int m_active = -1;
    QPoint m_pressPosition;
    bool m_moved = false;
    FineAdjustWindow* m_fine = nullptr;
    QHash<int, int> m_fingers;
};

// "Add intermediate points": the curve editor dialog; "OK" reports the curve with y as
// fractions of the span.
class IntermediatePointsWidget : public QDialog
{
    Q_OBJECT
public:
    IntermediatePointsWidget(QWidget* parent, const QList<QPointF>& points, float minimum, float maximum);
    ~IntermediatePointsWidget() override;

    PathStrokeRenderer* renderer() const { return m_renderer; }
    QPushButton* okButton() const { return m_ok; }
    QPushButton* cancelButton() const { return m_cancel; }
    void SendIntermediatepoints();

signals:
    void pointsSaved(QList<QPointF> points);

public slots:
    void okBTn_pressed();
    void cancelBTn_pressed();

private:
    PathStrokeRenderer* m_renderer = nullptr;
    QPushButton* m_ok = nullptr;
    QPushButton* m_cancel = nullptr;
};
