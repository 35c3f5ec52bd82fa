#pragma once

// Writes a video file frame by frame: "MJPG" in AVI or "mp4v" in MP4, for the clips the
// tests and benchmarks generate.
#include <QImage>
#include <QSize>
#include <QString>
#include <memory>

namespace quvara::video {

class VideoWriter
{
public:
    VideoWriter();
    ~VideoWriter();
    VideoWriter(const VideoWriter&) = delete;
    VideoWriter& operator=(const VideoWriter&) = delete;

    // fourcc: four characters such as "MJPG" or "mp4v".
    bool open(const QString& path, const char* fourcc, double framesPerSecond, QSize size);
    // A frame of the opened size (converted to BGR when needed).
    bool write(const QImage& frame);
    void release();

    // A clip of `frames` frames, each filled by `colour(index)`.
    static bool writeSolidClip(const QString& path, const char* fourcc, double framesPerSecond, QSize size,
        int frames, QRgb (*colour)(int index));

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

} // namespace quvara::video
