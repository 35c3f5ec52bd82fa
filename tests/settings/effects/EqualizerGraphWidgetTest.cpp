/*
 * Feeds response paths to the equaliser graph, renders it off screen at a fixed size and counts or
 * locates pixels by colour. Hand-made curves come from pathOf and bell, while one test takes its
 * curve from a real peak filter. The image then goes to countHue, which tells whether a line is
 * drawn at all, or to redRow, which tells at what height the curve runs. Paths hold the negated
 * response, so a boost lies above the middle row. The theme is a global flag that the light test
 * has to put back.
 */
#include "settings/effects/EqualizerGraphWidget.h"

#include "audio/effects/zpeffects/ZPFilterPramEQ.h"
#include "core/global_settings.h"

#include <QDomDocument>
#include <QImage>
#include <QPainterPath>
#include <cmath>
#include <gtest/gtest.h>

using dj::audio::EqualizerGraphWidget;

namespace {

// The list must hold at least one point, since first() has no answer for an empty one.
QPainterPath pathOf(const QList<QPointF>& points)
{
    QPainterPath path;
    path.moveTo(points.first());
    for (int i = 1; i < points.size(); ++i)
        path.lineTo(points[i]);
    return path;
}

// A bell of `db` at 1 kHz over 1 Hz ... 22041 Hz, negated as the filter hands it in.
QPainterPath bell(double db)
{
    QList<QPointF> points;
    for (double hz = 1; hz < 22050; hz += 10)
        points.append(QPointF(hz, -db * std::exp(-std::pow(std::log2(hz / 1000.0), 2) * 4)));
    return pathOf(points);
}

QImage render(EqualizerGraphWidget& graph)
{
    // At 240 rows the ±24 dB scale gives 5 rows per dB with 0 dB at row 120, which the row numbers
    // in the tests rely on.
    graph.resize(445, 240);
    return graph.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

// Pixels of a saturated colour near `hue` (degrees), antialiased edges included.
int countHue(const QImage& image, int hue)
{
    int n = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y).toHsv();
            // Greys report a hue of -1 and the hue of pale or dim pixels is not dependable, so
            // both are passed over.
            if (c.hsvSaturation() < 90 || c.value() < 90 || c.hsvHue() < 0)
                continue;
            // Hue is a circle: 350 is 10 degrees from red at 0, because min(350, 360 - 350) is 10.
            const int d = std::abs(c.hsvHue() - hue);
            if (std::min(d, 360 - d) < 25)
                ++n;
        }
    }
    return n;
}

constexpr int kRed = 0, kYellow = 60, kGreen = 120, kCyan = 180, kBlue = 240, kMagenta = 300;

// The mean row of the red pixels in one column (-1 when none).
double redRow(const QImage& image, int x)
{
    double sum = 0;
    int n = 0;
    for (int y = 0; y < image.height(); ++y) {
        const QColor c = image.pixelColor(x, y);
        if (c.red() > 150 && c.red() - std::max(c.green(), c.blue()) > 60) {
            sum += y;
            ++n;
        }
    }
    return n ? sum / n : -1;
}

} // namespace

TEST(EqualizerGraphWidget, ScaleAndLegendFollowThePeak)
{
    struct Case
    {
        double peak;
        int scale;
        const char* legend;
    };
    const Case cases[] = {
        {3.0, 24, "green line represents Fc blue lines mean +/-3.00 dB"},
        {30.0, 36, "green line represents Fc blue lines mean +/-30.00 dB"},
        {6.7, 24, "green line represents Fc blue lines mean +/-6.70 dB"},
        {0.0, 24, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.peak);
        EXPECT_EQ(EqualizerGraphWidget::scaleFor(c.peak), c.scale);
        EXPECT_EQ(EqualizerGraphWidget::legendFor(c.peak, false), QString::fromLatin1(c.legend));
    }
    EXPECT_EQ(EqualizerGraphWidget::legendFor(6, true),
        QStringLiteral("magenta line represents Fc yellow lines mean +/-6.00 dB"));
}

TEST(EqualizerGraphWidget, RenderFlatDrawsNoGuidesAndAPeakDrawsThem)
{
    EqualizerGraphWidget graph;
    graph.drawGraph(pathOf({{1, 0}, {22041, 0}}), 1000);
    QImage flat = render(graph);
    EXPECT_EQ(countHue(flat, kBlue), 0);
    EXPECT_EQ(countHue(flat, kGreen), 0);
    EXPECT_GT(countHue(flat, kRed), 300);

    graph.drawGraph(bell(6.7), 1000);
    QImage peak = render(graph);
    EXPECT_GT(countHue(peak, kBlue), 10);
    EXPECT_GT(countHue(peak, kGreen), 10);
    // The guide lines sit at ±6 dB (truncated) on the ±24 dB scale: rows 120 ∓ 6 × 5.
    auto blueNear = [&](int row) {
        // Column 5 stands for roughly 250 Hz, where the bell has already fallen to almost nothing,
        // so the curve stays near row 120 and does not cover the guide lines.
        for (int y = row - 2; y <= row + 2; ++y) {
            const QColor c = peak.pixelColor(5, y);
            if (c.blue() > 150 && c.red() < 150)
                return true;
        }
        return false;
    };
    EXPECT_TRUE(blueNear(90));
    EXPECT_TRUE(blueNear(150));
    EXPECT_FALSE(blueNear(83)); // not at 6.7 dB
}

TEST(EqualizerGraphWidget, RenderOfARealPeakFollowsTheResponse)
{
    dj::audio::ZPFilterPramEQ eq(44100, 2);
    QDomDocument doc;
    doc.setContent(QStringLiteral(R"(<filter eq-type="9"><paramFC value="1000"/><paramQ value="2"/>)"
                                  R"(<paramGain value="6"/></filter>)"));
    eq.LoadConfig(doc.documentElement());
    const QList<QPointF> curve = eq.responseCurve();
    ASSERT_EQ(curve.size(), 2205);
    EqualizerGraphWidget graph;
    graph.drawGraph(pathOf(curve), 1000);
    const QImage image = render(graph);
    const QRectF r = graph.response().boundingRect();
    const double peak = std::max(std::abs(r.top()), std::abs(r.bottom()));
    const int scale = EqualizerGraphWidget::scaleFor(peak);
    for (double hz : {100.0, 1000.0, 10000.0}) {
        SCOPED_TRACE(hz);
        // The curve starts at 1 Hz and is 22040 Hz wide, so 1000 Hz gives 999 / 22040 × 445 =
        // 20.2, which is column 20.
        const int x = int((hz - int(r.x())) / int(r.width()) * image.width());
        // A boost is drawn upwards: the path's y is the negated response.
        const double expected = (scale - eq.GetResponse(hz)) / (2.0 * scale) * image.height();
        const double drawn = redRow(image, x);
        std::printf("response row at %.0f Hz: %.2f px, expected %.2f px (bound 1 px)\n", hz, drawn, expected);
        EXPECT_NEAR(drawn, expected, 1.0);
    }
}

TEST(EqualizerGraphWidget, RenderLightThemeSwapsEveryColour)
{
    dj::global_settings.lightTheme = true;
    EqualizerGraphWidget graph;
    graph.drawGraph(bell(6), 1000);
    const QImage image = render(graph);
    // Building and painting both run with the flag set. It is cleared before the checks, so no
    // later test sees the light theme.
    dj::global_settings.lightTheme = false;
    EXPECT_EQ(image.pixelColor(image.width() - 2, 2), QColor(Qt::black));
    EXPECT_GT(countHue(image, kCyan), 300);
    EXPECT_GT(countHue(image, kYellow), 10);
    EXPECT_GT(countHue(image, kMagenta), 10);
    EXPECT_LT(countHue(image, kRed), 20); // only where yellow and magenta blend
}
