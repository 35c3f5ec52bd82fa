#include "platform/video/VideoCanvas.h"

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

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

QImage VideoCanvas::place(const QImage& frame)
{
    QImage canvas(kWidth, kHeight, QImage::Format_BGR888);
    // Black is all zeros: cleared at memory speed (QImage's fill goes pixel by pixel for
    // three-byte pixels, most of a frame's time).
    std::memset(canvas.bits(), 0, size_t(canvas.sizeInBytes()));
    if (frame.isNull())
        return canvas;
    const QImage bgr = frame.format() == QImage::Format_BGR888 ? frame : frame.convertToFormat(QImage::Format_BGR888);
    int w = bgr.width();
    int h = bgr.height();
    cv::Mat source = wrap(bgr);
    cv::Mat scaled = source;
    if (w != kWidth || h != kHeight) {
        const bool smaller = w < kWidth && h < kHeight;
        const bool larger = w > kWidth || h > kHeight;
        if (smaller || larger) {
            const double factor = std::min(double(kWidth) / w, double(kHeight) / h);
            const int sw = std::clamp(int(w * factor), 1, kWidth);
            const int sh = std::clamp(int(h * factor), 1, kHeight);
            cv::resize(source, scaled, cv::Size(sw, sh), 0, 0, cv::INTER_LINEAR);
            w = sw;
            h = sh;
        }
    }
    const int left = h == kHeight ? (kWidth - w) / 2 : 0;
    const int top = h == kHeight ? 0 : (kHeight - h) / 2;
    cv::Mat target = wrap(canvas);
    scaled.copyTo(target(cv::Rect(left, top, w, h)));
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

} // namespace quvara::video
