#pragma once

// The contrast of text on screen: an area's commonest colour is its background, and the
// text is what its glyphs reach in more than a stray pixel or two (the third most
// contrasting pixel: antialiased small type rarely reaches its pen in one pixel, and a
// dash is three pixels).
#include <QColor>
#include <QHash>
#include <QImage>
#include <QRect>

#include <algorithm>
#include <functional>
#include <vector>

namespace quvara::test {

struct GlyphContrast
{
    double ratio = 1.0;
    QRgb background = 0;
};

// ratio: the contrast ratio of two colours (the caller's WCAG formula).
inline GlyphContrast glyphContrast(
    const QImage& image, const QRect& rect, const std::function<double(QRgb, QRgb)>& ratio)
{
    const QRect area = rect.intersected(image.rect());
    QHash<QRgb, int> counts;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            ++counts[image.pixel(x, y)];
    GlyphContrast out;
    int most = 0;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        if (it.value() > most) {
            most = it.value();
            out.background = it.key();
        }
    std::vector<double> ratios;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        ratios.insert(ratios.end(), size_t(std::min(it.value(), 3)), ratio(out.background, it.key()));
    std::sort(ratios.begin(), ratios.end(), std::greater<>());
    out.ratio = ratios.size() >= 3 ? ratios[2] : 1.0;
    return out;
}

} // namespace quvara::test
