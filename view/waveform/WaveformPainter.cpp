/*
 * Draws a waveform frame on the CPU. render first refreshes what the state marks as dirty, then
 * runs drawPass once, or twice with slip, on a strip whose time axis runs along x. A pass colours
 * columns into m_layer, blurs them into m_soft, lays the overlay over that and paints the marks on
 * top. For a vertical widget the finished strip is turned, and only then are labels and digits
 * added, from the plans the passes returned. The counter and the slip dimming come last. m_kept
 * lets a pass reuse columns, so it has to be invalidated whenever the images behind them change.
 */
#include "view/waveform/WaveformPainter.h"

#include "analysis/OverviewWaveform.h"
#include "analysis/WaveformReaderThread.h"
#include "core/global_settings.h"
#include "view/waveform/WaveformState.h"

#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace dj::view {

using shading::Rgba;

namespace {

Rgba fromArgb(QRgb c)
{
    return {qRed(c) / 255.0f, qGreen(c) / 255.0f, qBlue(c) / 255.0f, qAlpha(c) / 255.0f};
}

// The colour is taken by value because the conversion changes it in place.
QColor themed(QColor colour, bool light)
{
    if (light)
        global_settings.convertColorToLightTheme(colour);
    return colour;
}

} // namespace

// Without a reader the earlier copies stay as they are.
void WaveformPainter::takeImages(WaveformState& state)
{
    WaveformReaderThread* reader = state.reader();
    if (!reader)
        return;
    m_haveStems = state.stemsInPlay();
    // A copy under the reader's image lock: never half a row. After the first copy only the
    // rows written since are taken again.
    const bool full = m_wave.empty();
    // A first copy ignores the row range. Later ones use it, and firstRow above lastRow means no
    // row has to be copied.
    reader->withAllImages([&](const WaveformReaderThread::Images& images) {
        const size_t bytes = WaveformReaderThread::kImageBytes;
        const size_t rowBytes = bytes / WaveformReaderThread::kImageSide;
        if (full) {
            m_wave.assign(images.waveform, images.waveform + bytes);
            m_band.assign(images.bands, images.bands + bytes);
        } else if (images.firstRow <= images.lastRow) {
            // lastRow is inclusive, hence the + 1: rows 2 to 3 copy the bytes from 2 × rowBytes up
            // to 4 × rowBytes.
            const size_t from = size_t(images.firstRow) * rowBytes;
            const size_t to = size_t(images.lastRow + 1) * rowBytes;
            std::copy(images.waveform + from, images.waveform + to, m_wave.begin() + long(from));
            std::copy(images.bands + from, images.bands + to, m_band.begin() + long(from));
        }
        // Stem images are copied whole each time, also when the two main images take only some
        // rows. Without stems the vectors are emptied, which drawPass checks before indexing them.
        for (size_t k = 0; k < 4; ++k) {
            if (m_haveStems) {
                m_stemWave[k].assign(images.stemWaveforms[k], images.stemWaveforms[k] + bytes);
                m_stemBand[k].assign(images.stemBands[k], images.stemBands[k] + bytes);
            } else {
                m_stemWave[k].clear();
                m_stemBand[k].clear();
            }
        }
    });
}

// Clears the dirty flags in state as it goes, so a change is picked up by the painter that renders
// next and by no later one.
QImage WaveformPainter::render(WaveformState& state, QSize size, double ratio)
{
    const bool vertical = state.isVertical();
    const int along = vertical ? size.height() : size.width();
    const int across = vertical ? size.width() : size.height();
    // The frame's pixels are kept from one frame to the next: a fresh image of this size is
    // fresh memory, and faulting its pages in cost more than drawing into them.
    const QSize pixels(std::max(1, int(along * ratio)), std::max(1, int(across * ratio)));
    // The size is at least 1 × 1, so an empty widget still gets a valid image. New pixels are
    // uninitialised; both paths below fill the frame before anything reads it.
    if (m_frame.size() != pixels)
        m_frame = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
    QImage& frame = m_frame;
    frame.setDevicePixelRatio(1.0);
    // Returns before the dirty flags are looked at, so they are still set for the first frame that
    // has a chunk.
    if (!state.hasChunk()) {
        state.replaceStalledReader();
        frame.fill(themed(Qt::black, state.isLight()));
        return vertical ? frame.transformed(QTransform(0, 1, 1, 0, 0, 0)) : frame;
    }
    // m_artFont keeps the unscaled font, so it can be compared with the state's; a change of ratio
    // or font rebuilds the artwork.
    if (m_art.ratio != ratio || m_artFont != state.font()) {
        m_artFont = state.font();
        m_art.build(WaveformArt::scaledFont(m_artFont, ratio), ratio);
    }
    // The empty test covers a first frame whose flag is not set. Kept columns were coloured from
    // the old images, so they go too.
    if (state.chunkDirty || m_wave.empty()) {
        takeImages(state);
        state.chunkDirty = false;
        m_kept.invalidate();
    }
    // drawColumn reads the overview, so kept columns depend on it as well. Labels are painted
    // afresh over each frame and need no invalidation below.
    if (state.overviewDirty) {
        m_overview = dj::audio::getWaveformImageFromData(state.overviewBytes(), std::max(1, across), QMatrix4x4(), 1, false)
                         .convertToFormat(QImage::Format_ARGB32);
        state.overviewDirty = false;
        m_kept.invalidate();
    }
    if (state.labelsDirty) {
        m_labels = state.cueLabels();
        state.labelsDirty = false;
    }
    // The passes write pixels directly only in the middle band; the margins above and below it
    // keep this colour.
    frame.fill(state.clearColour());
    const int passes = state.slip() ? 2 : 1;
    std::array<WaveformState::Pass, 2> plans;
    for (int pass = 0; pass < passes; ++pass)
        plans[size_t(pass)] = drawPass(state, frame, pass, ratio, QSize(along, across));

    // Vertical: the time axis runs down the widget, the top edge of the strip on the left.
    QImage upright;
    if (vertical)
        upright = frame.transformed(QTransform(0, 1, 1, 0, 0, 0));
    QImage& out = vertical ? upright : frame;
    QPainter painter(&out);
    // The passes leave the tinted bands translucent; the widget draws the frame over pixels
    // it does not repaint, so an overlay that closed over it stayed visible through them.
    painter.setCompositionMode(QPainter::CompositionMode_DestinationOver);
    // Painted behind what is there: opaque pixels stay as they are, and translucent ones are
    // completed with the clear colour.
    painter.fillRect(out.rect(), state.clearColour());
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    if (vertical)
        for (int pass = 0; pass < passes; ++pass)
            drawUpright(painter, state, plans[size_t(pass)], pass, ratio, size, out.size());
    // drawUpright above works in device pixels; the counter and the dimming below take logical
    // ones.
    painter.scale(ratio, ratio);
    paintCounterAndSlip(painter, state, QSizeF(size), vertical, ratio);
    // Ended before the return copies the image, since a QImage still being painted on is copied in
    // full instead of shared.
    painter.end();
    return out;
}

void WaveformPainter::paintCounterAndSlip(
    QPainter& painter, const WaveformState& state, QSizeF size, bool vertical, double ratio)
{
    const bool light = state.isLight();
    const QString& counter = state.counterText();
    // A vertical widget with slip shows no counter.
    if (!counter.isEmpty() && !(state.slip() && vertical)) {
        // Holds each input of the box image and its position. The widget's height is left out
        // because neither depends on it.
        CounterShown shown {counter, state.colour(), state.font(), light, vertical, size.width(), ratio};
        if (m_counter.isNull() || !(shown == m_counterShown)) {
            m_counterShown = std::move(shown);
            QFont font = state.font();
            font.setPixelSize(vertical ? 10 : 12);
            font.setStyleStrategy(QFont::StyleStrategy(QFont::PreferQuality | QFont::PreferOutline));
            const QFontMetricsF metrics(font);
            const QString text = vertical ? counter : counter + QStringLiteral(" Bars");
            // At a width of 800 and an advance of 60 the horizontal box runs from 320 to 390,
            // which leaves 5 px on either side of the centred text.
            const double advance = metrics.horizontalAdvance(text);
            // Horizontal: the box ends 10 px left of the playhead.
            const QRectF box = vertical ? QRectF(0, 0, size.width(), std::trunc(metrics.height()))
                                        : QRectF(size.width() / 2.0 - advance - 20, 0, advance + 10, metrics.height());
            // Rounded up so a fractional box is not cut off. With the pixel ratio set on the
            // image, both the drawing into it and the drawing of it use logical sizes.
            m_counter = QImage(std::max(1, int(std::ceil(box.width() * ratio))),
                std::max(1, int(std::ceil(box.height() * ratio))), QImage::Format_ARGB32_Premultiplied);
            m_counter.setDevicePixelRatio(ratio);
            m_counter.fill(Qt::transparent);
            QPainter boxPainter(&m_counter);
            const QRectF inside(0, 0, box.width(), box.height());
            boxPainter.fillRect(inside, themed(QColor(26, 26, 26, 200), light));
            boxPainter.setFont(font);
            boxPainter.setPen(QColor(state.colour()));
            boxPainter.drawText(inside, Qt::AlignCenter, text);
            m_counterAt = box.topLeft();
        }
        painter.drawImage(m_counterAt, m_counter);
    }
    // The half showing the slip position is dimmed.
    if (state.slip()) {
        // The same half that drawPass gives to pass 1: the left one when vertical, otherwise the
        // lower one.
        const QRectF half = vertical ? QRectF(0, 0, size.width() / 2, size.height())
                                     : QRectF(0, size.height() / 2, size.width(), size.height() - size.height() / 2);
        painter.fillRect(half, themed(QColor(26, 26, 26, 100), light));
    }
}

QImage WaveformPainter::labelRow(int row, int rowHeight, bool light) const
{
    const int top = row * rowHeight;
    if (m_labels.isNull() || rowHeight <= 0 || top + rowHeight > m_labels.height())
        return {}; // more cues than label rows: the flag alone
    // Rows are stacked from the top: with a row height of 20, row 2 takes pixel rows 40 to 59 and
    // needs an image at least 60 high. copy detaches the row, so the inversion below leaves
    // m_labels unchanged, and InvertRgb keeps the alpha.
    QImage label = m_labels.copy(0, top, m_labels.width(), rowHeight);
    if (light)
        label.invertPixels(QImage::InvertRgb);
    return label;
}

void WaveformPainter::drawUpright(QPainter& painter, const WaveformState& state, const WaveformState::Pass& plan,
    int pass, double ratio, QSize size, QSize framePx)
{
    // Saved so that this pass's clip reaches neither the other pass nor the counter.
    painter.save();
    // With slip the main pass owns the right half, the slip pass the left.
    if (state.slip())
        painter.setClipRect(pass == 0 ? QRect(framePx.width() / 2, 0, framePx.width() - framePx.width() / 2, framePx.height())
                                      : QRect(0, 0, framePx.width() / 2, framePx.height()));
    const int rowHeight = int(state.labelRowHeight());
    // Turning the strip swaps its axes, so a label's x in the plan is its y here.
    for (const auto& [y, row] : plan.labels) {
        const QImage label = labelRow(row, rowHeight, state.isLight());
        if (!label.isNull())
            painter.drawImage(WaveformState::uprightLabelBox(y, size.width(), QSizeF(label.size())).topLeft(), label);
    }
    if (state.sliceLength() > 0.0 && m_art.cellWidth > 0) {
        // An atlas 256 high gives digits 25 high. The first slice number reads cell 5, which holds
        // the digit 1.
        const int digitHeight = m_art.atlas.height() / 10;
        for (int i = 0; i < plan.sliceNumbers.size(); ++i) {
            const QRectF box = WaveformState::uprightDigitBox(
                plan.sliceNumbers[i], size.width(), ratio, QSizeF(m_art.cellWidth, digitHeight));
            painter.drawImage(box.topLeft(), m_art.atlas, QRect((i + 5) * m_art.cellWidth, 0, m_art.cellWidth, digitHeight));
        }
    }
    painter.restore();
}

// size is the strip's logical size, along × across, and frame the same strip in device pixels. The
// kept buffers are brought up to date first, then composited into the frame, and the artwork is
// painted last. The plan is returned because render needs its labels and slice numbers once a
// vertical strip has been turned.
WaveformState::Pass WaveformPainter::drawPass(WaveformState& state, QImage& frame, int pass, double ratio, QSize size)
{
    const int alongPx = frame.width();
    const int acrossPx = frame.height();
    // With slip the main pass owns the upper half (the right one when vertical, which the
    // strip's lower half becomes), the slip pass the other.
    const bool upper = (pass == 0) != state.isVertical();
    // An odd row goes to the lower half: with 225 rows the upper half is 0 to 111 and the lower
    // 112 to 224.
    const int rowBegin = state.slip() ? (upper ? 0 : acrossPx / 2) : 0;
    const int rowEnd = state.slip() ? (upper ? acrossPx / 2 : acrossPx) : acrossPx;

    // Cut to whole logical pixels before scaling. At 26/33 a strip 150 high has a band of 118,
    // which is 177 rows at ratio 1.5.
    const int bandLogical = int(size.height() * WaveformState::kBandRatio);
    const int bandPx = std::max(1, int(bandLogical * ratio));
    const double length = state.chunkEnd() - state.chunkStart();
    const double stretch = state.stretch();
    const WaveformState::Pass plan = state.planPass(pass, alongPx,
        m_art.marks[WaveformArt::Measure].isNull() ? 0.0 : m_art.marks[WaveformArt::Measure].width());
    const double pos = plan.position;
    // The position as a fraction of the chunk: 0.3 in a chunk from 0.2 to 0.6 gives 0.25.
    const double centre = (pos - state.chunkStart()) / length;
    // With the division by 4 further down, s moves by pixelSize per device pixel, so at stretch 2
    // two neighbouring pixels share one column.
    const double span = 2.0 * alongPx / WaveformState::kColumns / stretch;
    const double pixelSize = (1.0 / stretch) / WaveformState::kColumns;

    // Advanced before the uniforms are read, once per pass.
    const bool fading = state.advanceStemsFade();
    const shading::WaveformUniforms wu = state.waveformUniforms();
    const QFontMetricsF fontMetrics(WaveformArt::scaledFont(m_artFont, ratio));
    const shading::OverlayUniforms ou = state.overlayUniforms(pos, fontMetrics.ascent() / bandPx * 0.6);
    const float ph = 1.0f / float(size.height() * ratio);
    const bool light = state.isLight();

    // The waveform layer and its softened copy, kept from the last frame where only the
    // position moved: shifted, with the new columns drawn.
    const KeptLayer::Key key {state.chunkStart(), state.chunkEnd(), stretch, size.height() * ratio, wu.stemsModes, wu.gain,
        light, wu.colorMatrix, QSize(alongPx, bandPx)};
    // Reuse is allowed only without slip, where two passes at different positions would share the
    // same buffers, and outside a fade, while the stem weights are changing.
    const KeptLayer::Plan kept = m_kept.plan(key, pos, !state.slip() && !fading);
    m_columnsDrawn = kept.columnsDrawn();
    const size_t columns = size_t(alongPx);
    // Only the number of pixels is compared; the key above holds width and height separately, so
    // it also tells apart two sizes of equal area.
    if (m_layer.size() != columns * size_t(bandPx)) {
        m_layer.assign(columns * size_t(bandPx), Rgba {});
        m_soft.assign(columns * size_t(bandPx), Rgba {});
    }
    if (kept.partial && kept.shift != 0) {
        const long d = long(kept.shift);
        for (std::vector<Rgba>* buffer : {&m_layer, &m_soft}) {
            for (int y = 0; y < bandPx; ++y) {
                const auto row = buffer->begin() + long(y) * long(columns);
                // Source and destination overlap, so the copy direction follows the sign. With
                // 1000 columns and a shift of 3, column 3 moves to 0 and columns 997 to 999 are
                // left to redraw; with -3, column 0 moves to 3.
                if (d > 0)
                    std::copy(row + d, row + long(columns), row);
                else
                    std::copy_backward(row, row + long(columns) + d, row + long(columns));
            }
        }
    }
    const double snappedCentre = kept.centre;
    auto drawColumn = [&](int x) {
        // Sampled at the pixel's centre, then floored to the pixelSize grid, so a column's colour
        // does not depend on where inside a grid step it falls.
        const double sRaw = ((x + 0.5) / alongPx * 2.0 - 1.0) * span / 4.0 + snappedCentre;
        const double s = std::floor(sRaw / pixelSize) * pixelSize;
        shading::ColumnTexels texels;
        // The small addition keeps a product such as 41.9999999, meant as 42, from falling back to
        // column 41.
        const long long n = (long long)std::floor(s * WaveformState::kColumns + 1e-6);
        if (s >= 0.0 && s < 1.0 && n >= 0 && n < WaveformState::kColumns && !m_wave.empty()) {
            // n counts texels from the start of the image, four bytes each.
            const size_t at = size_t(n) * 4;
            texels.wave = Rgba::fromBytes(&m_wave[at]);
            texels.band = Rgba::fromBytes(&m_band[at]);
            if (m_haveStems && !m_stemWave[0].empty()) {
                for (size_t k = 0; k < 4; ++k) {
                    texels.stemWave[k] = Rgba::fromBytes(&m_stemWave[k][at]);
                    texels.stemBand[k] = Rgba::fromBytes(&m_stemBand[k][at]);
                }
            }
        }
        const double p = s * length + state.chunkStart();
        const bool inTrack = p >= 0.0 && p <= 1.0 && !m_overview.isNull();
        // The clamp matters at the track's very end: p = 1.0 in an overview 800 wide gives 800,
        // which becomes 799.
        const int ox = inTrack ? std::clamp(int(p * m_overview.width()), 0, m_overview.width() - 1) : 0;
        for (int y = 0; y < bandPx; ++y) {
            // t runs upward while rows run downward: in a band of 100 rows, row 0 has t = 0.995
            // and row 99 has 0.005.
            const float t = 1.0f - (float(y) + 0.5f) / float(bandPx);
            Rgba overview;
            if (inTrack) {
                const int oy = std::clamp(int((1.0f - t) * m_overview.height()), 0, m_overview.height() - 1);
                overview = fromArgb(m_overview.pixel(ox, oy));
            }
            // Outside the track the null pointer selects the plain background. Inside it, a
            // missing overview image leaves the default colour to be passed.
            Rgba out = shading::waveformFragment(wu, texels, t, ph, p >= 0.0 && p <= 1.0 ? &overview : nullptr);
            // Brightening and the colour matrix can leave 0..1; the blur has to average clamped
            // values.
            out = {std::clamp(out.r, 0.0f, 1.0f), std::clamp(out.g, 0.0f, 1.0f), std::clamp(out.b, 0.0f, 1.0f),
                std::clamp(out.a, 0.0f, 1.0f)};
            m_layer[size_t(y) * columns + size_t(x)] = out;
        }
    };
    // All new columns come before the blur, which reads the neighbours of a column in m_layer.
    for (const KeptLayer::Span& part : kept.wave)
        for (int x = part.from; x < part.to; ++x)
            drawColumn(x);
    const auto& kernel = shading::blurKernel();
    for (const KeptLayer::Span& part : kept.soft) {
        for (int by = 0; by < bandPx; ++by) {
            for (int x = part.from; x < part.to; ++x) {
                Rgba blurred;
                for (int j = -1; j <= 1; ++j) {
                    // At the edges of the band the nearest pixel is repeated, so the weights still
                    // add up to 1 there.
                    const int yy = std::clamp(by - j, 0, bandPx - 1);
                    for (int i = -1; i <= 1; ++i) {
                        const int xx = std::clamp(x + i, 0, alongPx - 1);
                        blurred = blurred + m_layer[size_t(yy) * columns + size_t(xx)] * kernel[size_t(i + 1)][size_t(j + 1)];
                    }
                }
                blurred.a = 1.0f;
                m_soft[size_t(by) * columns + size_t(x)] = blurred;
            }
        }
    }

    // Overlay and composite into the band across the middle 26/33; the overlay at the
    // true position, not the snapped one.
    const double halfView = alongPx / 2.0 / (stretch * WaveformState::kColumns);
    // The range reaches half a pixel beyond the outermost sample centres, so a clear result holds
    // for each pixel of the row.
    const bool overlayClear = shading::overlayClear(ou, centre - halfView, centre + halfView);
    const double bandTop = acrossPx * (1.0 - WaveformState::kBandRatio) / 2.0;
    const double bandHeight = acrossPx * WaveformState::kBandRatio;
    // Takes the rows whose centre lies in the band: for 225 rows the band runs from about 23.9 to
    // 201.1, which gives rows 24 to 200. With slip the pass's half limits them further.
    const int yBegin = std::max(rowBegin, int(std::ceil(bandTop - 0.5)));
    const int yEnd = std::min(rowEnd, int(std::ceil(bandTop + bandHeight - 0.5)));
    for (int y = yBegin; y < yEnd; ++y) {
        const int by = std::clamp(int((y + 0.5 - bandTop) / bandHeight * bandPx), 0, bandPx - 1);
        const float t = 1.0f - (float(by) + 0.5f) / float(bandPx);
        auto* line = reinterpret_cast<QRgb*>(frame.scanLine(y));
        const Rgba* soft = &m_soft[size_t(by) * columns];
        for (int x = 0; x < alongPx; ++x) {
            // A clear overlay is fully transparent and would leave the softened colour unchanged,
            // so both fragment calls are skipped.
            if (overlayClear) {
                line[x] = qPremultiply(soft[x].toArgb());
                continue;
            }
            const float s = float(((x + 0.5) / alongPx * 2.0 - 1.0) * span / 4.0 + centre);
            const Rgba out = shading::compositeFragment(soft[x], shading::overlayFragment(ou, s, t), false);
            // The frame's format is premultiplied, while the fragments work with straight alpha.
            line[x] = qPremultiply(out.toArgb());
        }
    }

    QPainter painter(&frame);
    // Marks and playhead span the whole strip, so with slip the clip is what keeps them in this
    // pass's half.
    painter.setClipRect(QRect(0, rowBegin, alongPx, rowEnd - rowBegin));
    // x is the image's centre. An image 60 high in a strip of 225 puts 30 rows at the top and 30
    // at the bottom, and stretches its row 30 over the 165 between. In a strip lower than the
    // image the two halves overlap and nothing is stretched.
    auto strip = [&](const QImage& image, double x) {
        // Upper half at the top edge, lower half at the bottom, the middle row stretched.
        if (image.isNull())
            return;
        const int half = image.height() / 2;
        const double left = x - image.width() / 2.0;
        painter.drawImage(QPointF(left, 0), image, QRectF(0, 0, image.width(), half));
        painter.drawImage(QPointF(left, acrossPx - (image.height() - half)), image,
            QRectF(0, half, image.width(), image.height() - half));
        if (acrossPx > image.height())
            painter.drawImage(QRectF(left, half, image.width(), acrossPx - image.height()), image,
                QRectF(0, half, image.width(), 1));
    };
    for (const auto& mark : plan.beats) {
        strip(m_art.marks[size_t(WaveformArt::markFor(int(mark.kind), light))], mark.x);
    }
    // colour indexes the nine flags directly, so it has to be 0 to 8.
    for (const auto& [x, colour] : plan.flags)
        strip(m_art.flags[size_t(colour)], x);
    if (!m_art.arrow.isNull())
        for (double x : plan.arrows)
            painter.drawImage(QPointF(x - m_art.arrow.width() / 2.0, acrossPx - m_art.arrow.height()), m_art.arrow);
    // Vertical labels and digits stand upright: drawn over the turned frame.
    const bool upright = state.isVertical();
    for (const auto& [x, row] : plan.labels) {
        const QImage label = upright ? QImage() : labelRow(row, int(state.labelRowHeight()), light);
        if (!label.isNull())
            painter.drawImage(QPointF(x, 0), label);
    }
    if (!upright && state.sliceLength() > 0.0 && m_art.cellWidth > 0) {
        const int digitHeight = m_art.atlas.height() / 10;
        for (int i = 0; i < plan.sliceNumbers.size(); ++i) {
            const QRect cell((i + 5) * m_art.cellWidth, 0, m_art.cellWidth, digitHeight);
            const double x = plan.sliceNumbers[i] - m_art.cellWidth / 2.0;
            // The lowest quarter of the cell falls below the strip and is cut off.
            const double y = acrossPx - digitHeight * 0.75;
            painter.drawImage(QPointF(x, y), m_art.atlas, cell);
        }
    }
    // Painted last, so the playhead covers marks, labels and digits.
    const QImage& head = state.redPlayhead() ? m_art.playheadRed : m_art.playhead;
    if (!head.isNull())
        painter.drawImage(QPointF(plan.playheadX - head.width() / 2.0, 0), head);
    return plan;
}

} // namespace dj::view
