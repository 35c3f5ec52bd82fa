/*
 * Turns the SVG artwork into images at one pixel ratio: cue flags, the arrow, beat marks, and an
 * atlas of equal cells holding the playheads and slice digits. The build step fills them all, and
 * small lookups choose a mark or flag by kind, theme or pad colour. Artwork that can't be loaded
 * leaves a null image instead of stopping the build.
 */
#include "view/waveform/WaveformArt.h"

#include "view/waveform/WaveformState.h"

#include <QFile>
#include <QFontMetricsF>
#include <QPainter>
#include <QSvgRenderer>

#include <cmath>

namespace dj::view {

namespace {

// The pad colour names, in pad colour order.
const char* const kPadColourNames[9] = {"blue", "cyan", "green", "lime", "red", "fuchsia", "white", "orange", "yellow"};

// Stretches the drawing to exactly the given size; an invalid SVG or empty size gives a null
// image.
QImage renderAt(const QString& path, QSize size)
{
    QSvgRenderer svg(path);
    if (!svg.isValid() || size.isEmpty())
        return {};
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    svg.render(&painter, QRectF(QPointF(0, 0), QSizeF(size)));
    return image;
}

} // namespace

WaveformArt::Mark WaveformArt::markFor(int kind, bool light)
{
    switch (WaveformState::MarkKind(kind)) {
    case WaveformState::MarkKind::First:
        return First;
    case WaveformState::MarkKind::Half:
        return light ? HalfLight : Half;
    case WaveformState::MarkKind::Other:
        return light ? OtherLight : Other;
    case WaveformState::MarkKind::Measure:
        break;
    }
    // Measure lands here, and so does any number that matches no enumerator.
    return light ? MeasureLight : Measure;
}

// A QFont is sized in pixels or points and reports -1 for the other, so only the unit in use is
// scaled. Pixel sizes truncate, 11 at 1.5 giving 16, and stay at least 1 because Qt rejects 0.
QFont WaveformArt::scaledFont(const QFont& font, double ratio)
{
    QFont scaled = font;
    if (font.pixelSize() > 0)
        scaled.setPixelSize(std::max(1, int(font.pixelSize() * ratio)));
    else if (font.pointSizeF() > 0)
        scaled.setPointSizeF(font.pointSizeF() * ratio);
    return scaled;
}

QString WaveformArt::flagName(int padColour)
{
    // Values outside 0 to 8 fall back to index 4, so 9 gives the red flag.
    const int c = padColour >= 0 && padColour <= 8 ? padColour : 4;
    return QStringLiteral("cue_flag_%1.svg").arg(QLatin1String(kPadColourNames[c]));
}

QImage WaveformArt::render(const QString& name, double ratio)
{
    const QString path = QLatin1String(kFolder) + name;
    if (!QFile::exists(path))
        return {};
    QSvgRenderer svg(path);
    if (!svg.isValid())
        return {};
    const QSize size(int(std::lround(svg.defaultSize().width() * ratio)),
        int(std::lround(svg.defaultSize().height() * ratio)));
    return renderAt(path, size);
}

void WaveformArt::build(const QFont& font, double r)
{
    ratio = r;
    for (int c = 0; c < 9; ++c)
        flags[size_t(c)] = render(flagName(c), r);
    arrow = render(QStringLiteral("cue_arrow_orange.svg"), r);
    // Listed in the order of the Mark enum, since the position here becomes the index into marks.
    static const char* const markFiles[MarkCount] = {"bit_first.svg", "bit_measure.svg", "bit_measure_light.svg",
        "bit_other.svg", "bit_other_light.svg", "bit_half.svg", "bit_half_light.svg"};
    for (int m = 0; m < MarkCount; ++m)
        marks[size_t(m)] = render(QLatin1String(markFiles[m]), r);

    atlas = QImage(int(kAtlasWidth * r), int(kAtlasHeight * r), QImage::Format_ARGB32_Premultiplied);
    atlas.fill(Qt::transparent);
    const QString indicator = QLatin1String(kFolder) + QStringLiteral("songpos_indicator.svg");
    QSvgRenderer svg(indicator);
    cellWidth = svg.isValid() ? int(std::lround(svg.defaultSize().width() * r)) : 0;
    cellHeight = svg.isValid() ? int(std::lround(svg.defaultSize().height() * r)) : 0;
    playhead = renderAt(indicator, QSize(cellWidth, cellHeight));
    // Uses the plain indicator's size, not its own, so both playheads fill one cell.
    playheadRed = renderAt(QLatin1String(kFolder) + QStringLiteral("songpos_indicator_red.svg"), QSize(cellWidth, cellHeight));
    // Without a cell width there is no grid to place anything on, and the atlas stays transparent.
    if (cellWidth <= 0)
        return;
    QPainter painter(&atlas);
    if (!playhead.isNull())
        painter.drawImage(3 * cellWidth, 0, playhead);
    if (!playheadRed.isNull())
        painter.drawImage(4 * cellWidth, 0, playheadRed);
    // The font is used at the size passed in; r is not applied to it.
    painter.setFont(font);
    painter.setPen(QColor::fromRgba(kDigitColour));
    const double fontHeight = QFontMetricsF(font).height();
    // Cells 5 to 12 hold the digits 1 to 8. With cells 20 pixels wide, digit 1 is centred at 110,
    // in the box from 100 to 120.
    for (int i = 5; i <= 12; ++i) {
        const QPointF centre(i * cellWidth + cellWidth / 2.0, fontHeight / 2.0);
        const QRectF box(centre.x() - cellWidth / 2.0, 0, cellWidth, fontHeight);
        painter.drawText(box, Qt::AlignCenter, QString::number(i - 4));
    }
}

} // namespace dj::view
