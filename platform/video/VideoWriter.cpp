/*
 * Encodes QImage frames into a video file through OpenCV's FFmpeg backend. open fixes the frame
 * size that write then checks each frame against, and release finishes the file. OpenCV exceptions
 * caught in open and write come back as false.
 */
#include "platform/video/VideoWriter.h"

#include <opencv2/core.hpp>
#include <opencv2/videoio.hpp>

namespace quvara::video {

struct VideoWriter::Impl
{
    cv::VideoWriter writer;
    QSize size;
};

VideoWriter::VideoWriter()
    : m_impl(std::make_unique<Impl>())
{ }

VideoWriter::~VideoWriter() = default;

bool VideoWriter::open(const QString& path, const char* fourcc, double framesPerSecond, QSize size)
{
    // The four characters are indexed one by one below, so a shorter string has to be refused
    // first. A width or height of zero or less counts as empty.
    if (!fourcc || std::strlen(fourcc) != 4 || size.isEmpty())
        return false;
    try {
        m_impl->size = size;
        return m_impl->writer.open(path.toUtf8().toStdString(), cv::CAP_FFMPEG,
            cv::VideoWriter::fourcc(fourcc[0], fourcc[1], fourcc[2], fourcc[3]), framesPerSecond,
            cv::Size(size.width(), size.height()));
    } catch (const cv::Exception&) {
        return false;
    }
}

bool VideoWriter::write(const QImage& frame)
{
    if (!m_impl->writer.isOpened() || frame.size() != m_impl->size)
        return false;
    const QImage bgr = frame.convertToFormat(QImage::Format_BGR888);
    // The Mat only borrows the pixels of bgr, which must outlive the write. QImage pads its rows
    // to 4 bytes, hence the explicit stride: 10 pixels are 30 bytes in a line of 32.
    const cv::Mat mat(bgr.height(), bgr.width(), CV_8UC3, const_cast<uchar*>(bgr.constBits()), size_t(bgr.bytesPerLine()));
    try {
        m_impl->writer.write(mat);
        return true;
    } catch (const cv::Exception&) {
        return false;
    }
}

void VideoWriter::release()
{
    m_impl->writer.release();
}

bool VideoWriter::writeSolidClip(const QString& path, const char* fourcc, double framesPerSecond, QSize size,
    int frames, QRgb (*colour)(int index))
{
    VideoWriter writer;
    if (!writer.open(path, fourcc, framesPerSecond, size))
        return false;
    QImage frame(size, QImage::Format_BGR888);
    for (int i = 0; i < frames; ++i) {
        frame.fill(QColor::fromRgb(colour(i)));
        if (!writer.write(frame))
            return false;
    }
    writer.release();
    return true;
}

} // namespace quvara::video
