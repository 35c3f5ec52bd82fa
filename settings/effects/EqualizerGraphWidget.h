#pragma once

#include <QBrush>
#include <QPainterPath>
#include <QWidget>
#include <functional>
#include <utility>

namespace dj::audio {

// The parametric equaliser's magnitude response: x the frequency in Hz, y the negated gain
// in dB, scaled to at least ±24 dB, with the peak guide lines, the centre line and a legend.
class EqualizerGraphWidget : public QWidget
{
public:
    explicit EqualizerGraphWidget(QWidget* parent = nullptr);

    void drawGraph(const QPainterPath& path, float centreFrequency);
    // The curve comes from `source` when it is next painted or asked for: a pane redraws at
    // every row change and at its build, most often before it is shown.
    using Source = std::function<std::pair<QPainterPath, float>()>;
    void drawGraphFrom(Source source);
    const QPainterPath& response() const;
    float centreFrequency() const;

    // The vertical half-scale in dB for a peak of `peak` dB.
    static int scaleFor(double peak);
    // The legend drawn for a peak of `peak` dB (empty for 0).
    static QString legendFor(double peak, bool lightTheme);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void refresh() const;

    QBrush m_curveBrush;
    mutable Source m_source;
    mutable QPainterPath m_response;
    mutable float m_centre = 0.0f;
};

} // namespace dj::audio
