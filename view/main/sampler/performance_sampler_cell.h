#pragma once

// One sampler pad's painted surface: a 3-pixel colour strip on the left, the sample name,
// a progress bar while the sample plays and a pulse while a quantised start waits.
#include <QColor>
#include <QFont>
#include <QImage>
#include <QRect>
#include <QString>
#include <QWidget>

namespace dj::view {

class performance_sampler_cell : public QWidget
{
    Q_OBJECT

public:
    explicit performance_sampler_cell(QWidget* parent);

    void set_progress_in_seconds(double position, double length, bool force);
    void set_quantization_beat_progress(double progress);
    void set_cell_color(const QString& name);
    void set_sample_name(const QString& name);
    void update_label_image();

    // State as painted, for the panel's owner and checks.
    bool isActive() const { return m_active; }
    bool isDirty() const { return m_dirty; }
    QRect labelRect() const { return m_labelRect; }
    QRect progressRect() const { return m_progressRect; }
    QString sampleName() const { return m_name; }
    QColor cellColor() const { return m_colour; }
    double quantizationProgress() const { return m_quantization; }
    double sampleLength() const { return m_length; }  // 0 unless its sample plays
    double samplePosition() const { return m_position; }
    // The colour the left strip shows now.
    QColor stripColor() const;

public slots:
    void repaint_if_needed();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QSize labelPixels(qreal ratio) const;

    QRect m_labelRect;
    QRect m_progressRect;
    QString m_colourName;
    QColor m_colour {0x21, 0x21, 0x21};
    double m_position = 0.0;
    double m_length = 0.0;
    double m_quantization = -1.0;
    QString m_name;
    bool m_dirty = true;
    bool m_active = false;
    // White and grey text, and their inverted copies for the light theme.
    QImage m_activeLabel;
    QImage m_inactiveLabel;
    QImage m_activeLabelInverted;
    QImage m_inactiveLabelInverted;
    QFont m_font;
};

} // namespace dj::view
