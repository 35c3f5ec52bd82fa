#pragma once

#include <QBrush>
#include <QPainterPath>
#include <QWidget>

namespace dj::audio {

// The parametric equaliser's magnitude response: x the frequency in Hz, y the negated gain
// in dB, scaled to at least ±24 dB, with the peak guide lines, the centre line and a legend.
class EqualizerGraphWidget : public QWidget
{
public:
    explicit EqualizerGraphWidget(QWidget* parent = nullptr);

    void drawGraph(const QPainterPath& path, float centreFrequency);
    const QPainterPath& response() const { return m_response; }
    float centreFrequency() const { return m_centre; }

    // The vertical half-scale in dB for a peak of `peak` dB.
    static int scaleFor(double peak);
    // The legend drawn for a peak of `peak` dB (empty for 0).
    static QString legendFor(double peak, bool lightTheme);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QBrush m_curveBrush;
    QPainterPath m_response;
    float m_centre = 0.0f;
};

} // namespace dj::audio
