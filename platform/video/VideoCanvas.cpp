#include "platform/video/VideoCanvas.h"

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace quvara::video {

namespace {

cv::Mat wrap(const QImage& bgr)
{
    return cv::Mat(bgr.height(), bgr.width(), CV_8UC3, const_cast<uchar*>(bgr.constBits()), size_t(bgr.bytesPerLine()));
}

cv::Mat wrap(QImage& bgr)
{
    return cv::Mat(bgr.height(), bgr.width(), CV_8UC3, bgr.bits(), size_t(bgr.bytesPerLine()));
}

} // namespace

namespace {

QImage toBgr(const QImage& frame)
{
    return frame.format() == QImage::Format_BGR888 ? frame : frame.convertToFormat(QImage::Format_BGR888);
}

// Where a frame lands on the canvas: a smaller one scaled up to touch two edges, a larger
// one scaled down to fit, aspect kept, centred on the other axis.
QRect placement(QSize frame)
{
    int w = frame.width();
    int h = frame.height();
    constexpr int kW = VideoCanvas::kWidth;
    constexpr int kH = VideoCanvas::kHeight;
    if ((w < kW && h < kH) || w > kW || h > kH) {
        const double factor = std::min(double(kW) / w, double(kH) / h);
        w = std::clamp(int(w * factor), 1, kW);
        h = std::clamp(int(h * factor), 1, kH);
    }
    const int left = h == kH ? (kW - w) / 2 : 0;
    const int top = h == kH ? 0 : (kH - h) / 2;
    return QRect(left, top, w, h);
}

// The frame (8-bit BGR) drawn into its place on the canvas, scaled straight into it.
void draw(const QImage& bgr, QImage& canvas, const QRect& place)
{
    const cv::Mat source = wrap(bgr);
    cv::Mat target = wrap(canvas)(cv::Rect(place.x(), place.y(), place.width(), place.height()));
    if (place.size() == bgr.size()) {
        source.copyTo(target);
        return;
    }
    const uchar* before = target.data;
    cv::resize(source, target, cv::Size(place.width(), place.height()), 0, 0, cv::INTER_LINEAR);
    if (target.data != before) // never expected: the header already has the size asked for
        target.copyTo(wrap(canvas)(cv::Rect(place.x(), place.y(), place.width(), place.height())));
}

QImage blackCanvas()
{
    QImage canvas(VideoCanvas::kWidth, VideoCanvas::kHeight, QImage::Format_BGR888);
    // Black is all zeros: cleared at memory speed (QImage's fill goes pixel by pixel for
    // three-byte pixels).
    std::memset(canvas.bits(), 0, size_t(canvas.sizeInBytes()));
    return canvas;
}

} // namespace

QImage VideoCanvas::place(const QImage& frame)
{
    QImage canvas = blackCanvas();
    if (!frame.isNull())
        draw(toBgr(frame), canvas, placement(frame.size()));
    return canvas;
}

QImage VideoCanvas::addWeighted(const QImage& base, const QImage& added, double factor)
{
    if (base.size() != added.size() || base.format() != QImage::Format_BGR888 || added.format() != QImage::Format_BGR888)
        return base;
    QImage result(base.size(), QImage::Format_BGR888);
    cv::Mat out = wrap(result);
    cv::addWeighted(wrap(base), 1.0, wrap(added), factor, 0.0, out);
    return result;
}

QImage VideoCanvas::mix(const QImage& canvas0, const QImage& canvas1, double opacity0, double opacity1)
{
    return opacity0 < opacity1 ? addWeighted(canvas1, canvas0, 2.0 * opacity0) : addWeighted(canvas0, canvas1, 2.0 * opacity1);
}

void VideoCompositor::compose(const QImage& frame0, const QImage& frame1, double opacity0, double opacity1)
{
    m_frame = {frame0.isNull() ? QImage() : toBgr(frame0), frame1.isNull() ? QImage() : toBgr(frame1)};
    // The weaker slot is added at twice its opacity to the stronger one.
    const bool firstWeaker = opacity0 < opacity1;
    m_base = firstWeaker ? 1 : 0;
    m_factor = 2.0 * (firstWeaker ? opacity0 : opacity1);
}

QImage VideoCompositor::picture() const
{
    return VideoCanvas::addWeighted(
        VideoCanvas::place(m_frame[m_base]), VideoCanvas::place(m_frame[1 - m_base]), m_factor);
}

bool VideoCompositor::mapFor(QSize from, QSize area, QImage& shown)
{
    const QSize size = from.scaled(area, Qt::KeepAspectRatio);
    if (from.isEmpty() || area.isEmpty() || size.isEmpty()) {
        shown = QImage();
        return false;
    }
    if (m_mapFrom != from || m_mapTo != size) {
        // The columns and rows Qt's fast scaling takes, read once off a picture of indices
        // scaled as the pictures were: x in the low 12 bits, y in the high 12.
        QImage index(from, QImage::Format_RGB32);
        for (int y = 0; y < index.height(); ++y) {
            auto* line = reinterpret_cast<QRgb*>(index.scanLine(y));
            for (int x = 0; x < index.width(); ++x)
                line[x] = 0xff000000u | (uint(y & 0xfff) << 12) | uint(x & 0xfff);
        }
        const QImage scaled = index.scaled(area, Qt::KeepAspectRatio, Qt::FastTransformation);
        m_columns.resize(size_t(size.width()));
        m_rows.resize(size_t(size.height()));
        const auto* first = reinterpret_cast<const QRgb*>(scaled.constScanLine(0));
        for (int x = 0; x < size.width(); ++x)
            m_columns[size_t(x)] = std::min(int(first[x] & 0xfff), from.width() - 1) * 3;
        for (int y = 0; y < size.height(); ++y) {
            const QRgb value = reinterpret_cast<const QRgb*>(scaled.constScanLine(y))[0];
            m_rows[size_t(y)] = std::min(int((value >> 12) & 0xfff), from.height() - 1);
        }
        m_mapFrom = from;
        m_mapTo = size;
    }
    if (shown.size() != size || shown.format() != QImage::Format_RGB32 || !shown.isDetached())
        shown = QImage(size, QImage::Format_RGB32);
    return true;
}

namespace {

// Each line of the shown picture filled by `line(y, first, out)` (`first`: the first line of
// its run), the lines spread over OpenCV's threads.
template<typename Line>
void forEachLine(QImage& shown, Line line)
{
    uchar* bits = shown.bits();
    const qsizetype stride = shown.bytesPerLine();
    cv::parallel_for_(cv::Range(0, shown.height()), [&](const cv::Range& range) {
        for (int y = range.start; y < range.end; ++y)
            line(y, range.start, reinterpret_cast<QRgb*>(bits + y * stride));
    });
}

// Every shown line from its source line; a line taken from the same source line as the one
// above is copied. `line(row, columns, out)` fills one.
template<typename Line>
void fillLines(QImage& shown, const std::vector<int>& rows, const std::vector<int>& columns, Line line)
{
    const int width = shown.width();
    forEachLine(shown, [&](int y, int first, QRgb* out) {
        if (y > first && rows[size_t(y)] == rows[size_t(y - 1)])
            std::memcpy(out, reinterpret_cast<const uchar*>(out) - shown.bytesPerLine(), size_t(width) * 4);
        else
            line(rows[size_t(y)], columns.data(), width, out);
    });
}

} // namespace

void VideoCompositor::layerFor(size_t slot)
{
    const QImage& frame = m_frame[slot];
    m_layer[slot] = QImage();
    m_at[slot] = QRect();
    if (frame.isNull())
        return;
    // The shown columns and rows whose canvas pixel lies in the frame's region: where Qt's
    // fast scaling of the whole canvas would show the frame.
    const QRect place = placement(frame.size());
    const auto inside = [](const std::vector<int>& map, int divisor, int from, int to) {
        const auto first = std::lower_bound(map.begin(), map.end(), from * divisor);
        const auto last = std::upper_bound(first, map.end(), to * divisor);
        return std::pair {int(first - map.begin()), int(last - first)};
    };
    const auto [left, width] = inside(m_columns, 3, place.left(), place.right());
    const auto [top, height] = inside(m_rows, 1, place.top(), place.bottom());
    if (width <= 0 || height <= 0)
        return;
    m_at[slot] = QRect(left, top, width, height);
    if (frame.size() == m_at[slot].size()) {
        m_layer[slot] = frame;
        return;
    }
    QImage& scaled = m_scaled[slot];
    if (scaled.size() != m_at[slot].size() || !scaled.isDetached())
        scaled = QImage(m_at[slot].size(), QImage::Format_BGR888);
    cv::Mat target = wrap(scaled);
    cv::resize(wrap(frame), target, target.size(), 0, 0, cv::INTER_LINEAR);
    m_layer[slot] = scaled;
}

namespace {

// One shown line of the mix over [from, to): base + factor × added per channel, saturating,
// each taken as black where its frame does not reach.
template<bool kBase, bool kAdded>
void mixRun(QRgb* out, int from, int to, const uchar* base, const uchar* added, const uchar* lut)
{
    for (int x = from; x < to; ++x) {
        uint b = 0, g = 0, r = 0;
        if constexpr (kBase) {
            b = base[3 * x];
            g = base[3 * x + 1];
            r = base[3 * x + 2];
        }
        if constexpr (kAdded) {
            b = std::min(255u, b + lut[added[3 * x]]);
            g = std::min(255u, g + lut[added[3 * x + 1]]);
            r = std::min(255u, r + lut[added[3 * x + 2]]);
        }
        out[x] = 0xff000000u | (r << 16) | (g << 8) | b;
    }
}

} // namespace

void VideoCompositor::fitMix(QSize area, QImage& shown)
{
    if (!mapFor(QSize(VideoCanvas::kWidth, VideoCanvas::kHeight), area, shown))
        return;
    layerFor(0);
    layerFor(1);
    const QRect baseAt = m_at[m_base];
    const QRect addedAt = m_at[1 - m_base];
    const QImage& base = m_layer[m_base];
    const QImage& added = m_layer[1 - m_base];
    // The weaker slot's share of each level, rounded as cv::addWeighted rounds a level
    // added to black.
    std::array<uchar, 256> lut;
    for (int level = 0; level < 256; ++level)
        lut[size_t(level)] = cv::saturate_cast<uchar>(float(level) * float(m_factor));
    const int width = shown.width();
    forEachLine(shown, [&](int y, int, QRgb* out) {
        const bool hasBase = y >= baseAt.top() && y <= baseAt.bottom();
        const bool hasAdded = y >= addedAt.top() && y <= addedAt.bottom();
        // Each line's source rows, offset so that shown column x reads its own pixel.
        const uchar* b = hasBase ? base.constScanLine(y - baseAt.top()) - 3 * baseAt.left() : nullptr;
        const uchar* a = hasAdded ? added.constScanLine(y - addedAt.top()) - 3 * addedAt.left() : nullptr;
        const int bl = hasBase ? baseAt.left() : width, br = hasBase ? baseAt.right() + 1 : width;
        const int al = hasAdded ? addedAt.left() : width, ar = hasAdded ? addedAt.right() + 1 : width;
        std::array<int, 6> cuts {0, bl, br, al, ar, width};
        std::sort(cuts.begin(), cuts.end());
        for (size_t i = 0; i + 1 < cuts.size(); ++i) {
            const int from = cuts[i], to = cuts[i + 1];
            if (from >= to)
                continue;
            const bool inBase = from >= bl && from < br;
            const bool inAdded = from >= al && from < ar;
            if (inBase && inAdded)
                mixRun<true, true>(out, from, to, b, a, lut.data());
            else if (inBase)
                mixRun<true, false>(out, from, to, b, a, lut.data());
            else if (inAdded)
                mixRun<false, true>(out, from, to, b, a, lut.data());
            else
                mixRun<false, false>(out, from, to, b, a, lut.data());
        }
    });
}

void VideoCompositor::fit(const QImage& picture, QSize area, QImage& shown)
{
    if (picture.isNull()) {
        shown = QImage();
        return;
    }
    const QImage bgr = toBgr(picture);
    if (bgr.width() > 0xfff || bgr.height() > 0xfff) {
        // Beyond what the index picture can number: Qt scales it.
        shown = bgr.convertToFormat(QImage::Format_RGB32).scaled(area, Qt::KeepAspectRatio, Qt::FastTransformation);
        return;
    }
    if (!mapFor(bgr.size(), area, shown))
        return;
    const uchar* bits = bgr.constBits();
    const qsizetype stride = bgr.bytesPerLine();
    fillLines(shown, m_rows, m_columns, [&](int row, const int* columns, int width, QRgb* out) {
        const uchar* in = bits + row * stride;
        for (int x = 0; x < width; ++x) {
            const uchar* p = in + columns[x];
            out[x] = 0xff000000u | (uint(p[2]) << 16) | (uint(p[1]) << 8) | uint(p[0]);
        }
    });
}

} // namespace quvara::video
