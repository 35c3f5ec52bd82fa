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

void VideoCompositor::placeInto(const QImage& frame, size_t slot)
{
    QImage& canvas = m_canvas[slot];
    const QRect place = frame.isNull() ? QRect() : placement(frame.size());
    // The margins stay black from frame to frame: cleared only when the frame's place moves.
    if (canvas.isNull() || !canvas.isDetached() || place != m_placed[slot])
        canvas = blackCanvas();
    m_placed[slot] = place;
    if (!frame.isNull())
        draw(toBgr(frame), canvas, place);
}

void VideoCompositor::compose(const QImage& frame0, const QImage& frame1, double opacity0, double opacity1)
{
    placeInto(frame0, 0);
    placeInto(frame1, 1);
    // The weaker slot is added at twice its opacity to the stronger one.
    const bool firstWeaker = opacity0 < opacity1;
    m_base = firstWeaker ? 1 : 0;
    m_factor = 2.0 * (firstWeaker ? opacity0 : opacity1);
}

QImage VideoCompositor::picture() const
{
    if (m_canvas[0].isNull() || m_canvas[1].isNull())
        return {};
    return VideoCanvas::addWeighted(m_canvas[m_base], m_canvas[1 - m_base], m_factor);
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

// Every shown line from its source line, the lines spread over OpenCV's threads; a line
// taken from the same source line as the one above is copied. `line(row, columns, out)`
// fills one.
template<typename Line>
void fillLines(QImage& shown, const std::vector<int>& rows, const std::vector<int>& columns, Line line)
{
    const int width = shown.width();
    uchar* bits = shown.bits();
    const qsizetype stride = shown.bytesPerLine();
    cv::parallel_for_(cv::Range(0, shown.height()), [&](const cv::Range& range) {
        for (int y = range.start; y < range.end; ++y) {
            auto* out = reinterpret_cast<QRgb*>(bits + y * stride);
            if (y > range.start && rows[size_t(y)] == rows[size_t(y - 1)])
                std::memcpy(out, bits + (y - 1) * stride, size_t(width) * 4);
            else
                line(rows[size_t(y)], columns.data(), width, out);
        }
    });
}

} // namespace

void VideoCompositor::fitMix(QSize area, QImage& shown)
{
    if (m_canvas[0].isNull() || m_canvas[1].isNull() || !mapFor(m_canvas[0].size(), area, shown))
        return;
    const QImage& base = m_canvas[m_base];
    const QImage& added = m_canvas[1 - m_base];
    const uchar* baseBits = base.constBits();
    const uchar* addedBits = added.constBits();
    const qsizetype stride = base.bytesPerLine();
    // As cv::addWeighted(base, 1, added, factor, 0) rounds: in float, to the nearest.
    const float factor = float(m_factor);
    fillLines(shown, m_rows, m_columns, [&](int row, const int* columns, int width, QRgb* out) {
        const uchar* b = baseBits + row * stride;
        const uchar* a = addedBits + row * stride;
        for (int x = 0; x < width; ++x) {
            const uchar* bp = b + columns[x];
            const uchar* ap = a + columns[x];
            const uint blue = cv::saturate_cast<uchar>(float(bp[0]) + float(ap[0]) * factor);
            const uint green = cv::saturate_cast<uchar>(float(bp[1]) + float(ap[1]) * factor);
            const uint red = cv::saturate_cast<uchar>(float(bp[2]) + float(ap[2]) * factor);
            out[x] = 0xff000000u | (red << 16) | (green << 8) | blue;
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
