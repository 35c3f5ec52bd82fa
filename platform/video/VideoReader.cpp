#include "platform/video/VideoReader.h"

#include <QFileInfo>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/videoio.hpp>

namespace quvara::video {

struct VideoReader::Impl
{
    cv::VideoCapture capture;
    cv::Mat frame; // the last decoded frame, decoded into again once no picture holds it
};

namespace {

// Any depth and channel count to 8-bit BGR.
QImage toBgrImage(const cv::Mat& frame)
{
    if (frame.empty())
        return {};
    cv::Mat eight;
    if (frame.depth() == CV_8U) {
        eight = frame;
    } else {
        const double scale = frame.depth() == CV_16U ? 1.0 / 257.0 : (frame.depth() == CV_32F || frame.depth() == CV_64F ? 255.0 : 1.0);
        frame.convertTo(eight, CV_8U, scale);
    }
    cv::Mat bgr;
    switch (eight.channels()) {
    case 1: cv::cvtColor(eight, bgr, cv::COLOR_GRAY2BGR); break;
    case 4: cv::cvtColor(eight, bgr, cv::COLOR_BGRA2BGR); break;
    case 3: bgr = eight; break;
    default: return {};
    }
    // The picture wraps the decoded pixels, which it keeps alive: no copy per frame. The
    // reader decodes into them again only once no picture holds them.
    auto* kept = new cv::Mat(bgr);
    return QImage(
        kept->data, kept->cols, kept->rows, int(kept->step[0]), QImage::Format_BGR888,
        [](void* matrix) { delete static_cast<cv::Mat*>(matrix); }, kept);
}

} // namespace

VideoReader::VideoReader()
    : m_impl(std::make_unique<Impl>())
{ }

VideoReader::~VideoReader() = default;

bool VideoReader::open(const QString& path)
{
    release();
    if (path.contains(QLatin1String("://")) || !QFileInfo(path).isFile())
        return false;
    try {
        // FFmpeg reads every container we meet; the other back ends probe devices and plug-ins.
        return m_impl->capture.open(path.toUtf8().toStdString(), cv::CAP_FFMPEG);
    } catch (const cv::Exception&) {
        return false;
    }
}

bool VideoReader::isOpened() const
{
    return m_impl->capture.isOpened();
}

void VideoReader::release()
{
    m_impl->capture.release();
}

double VideoReader::framesPerSecond() const
{
    const double fps = m_impl->capture.get(cv::CAP_PROP_FPS);
    return std::isfinite(fps) && fps > 0 ? fps : 0.0;
}

int64_t VideoReader::frameCount() const
{
    const double count = m_impl->capture.get(cv::CAP_PROP_FRAME_COUNT);
    return std::isfinite(count) && count > 0 && count < 1e12 ? int64_t(count) : 0;
}

int64_t VideoReader::currentFrame() const
{
    const double position = m_impl->capture.get(cv::CAP_PROP_POS_FRAMES);
    return std::isfinite(position) && position > 0 ? int64_t(position) : 0;
}

QSize VideoReader::frameSize() const
{
    return QSize(int(m_impl->capture.get(cv::CAP_PROP_FRAME_WIDTH)), int(m_impl->capture.get(cv::CAP_PROP_FRAME_HEIGHT)));
}

QImage VideoReader::read()
{
    try {
        cv::Mat& frame = m_impl->frame;
        // A picture still holding the last frame keeps it: this one gets a buffer of its own.
        if (frame.u && frame.u->refcount > 1)
            frame.release();
        if (!m_impl->capture.read(frame))
            return {};
        return toBgrImage(frame);
    } catch (const cv::Exception&) {
        return {};
    }
}

bool VideoReader::grab()
{
    try {
        return m_impl->capture.grab();
    } catch (const cv::Exception&) {
        return false;
    }
}

bool VideoReader::seek(int64_t frame)
{
    try {
        return m_impl->capture.set(cv::CAP_PROP_POS_FRAMES, double(std::max<int64_t>(frame, 0)));
    } catch (const cv::Exception&) {
        return false;
    }
}

bool VideoReader::probeSize(const QString& path, QSize& size)
{
    VideoReader reader;
    if (!reader.open(path))
        return false;
    size = reader.frameSize();
    return true;
}

QImage VideoReader::secondFrame(const QString& path)
{
    VideoReader reader;
    if (!reader.open(path))
        return {};
    reader.seek(0);
    reader.read();
    return reader.read();
}

} // namespace quvara::video
