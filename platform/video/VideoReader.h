#pragma once

// One video file opened for reading (through FFmpeg). Frames come out as
// 8-bit BGR pictures whatever the file holds (grey, 16-bit, with alpha). A path with a
// scheme ("://") or naming anything but a regular file is never handed to the decoder.
#include <QImage>
#include <QSize>
#include <QString>
#include <memory>

namespace quvara::video {

class VideoReader
{
public:
    VideoReader();
    ~VideoReader();
    VideoReader(const VideoReader&) = delete;
    VideoReader& operator=(const VideoReader&) = delete;

    bool open(const QString& path);
    bool isOpened() const;
    void release();

    // 0 when the file does not say.
    double framesPerSecond() const;
    int64_t frameCount() const;
    int64_t currentFrame() const;
    QSize frameSize() const;

    // The next frame, decoded (a null picture at the end or on an error).
    QImage read();
    // Passes over the next frame without converting it.
    bool grab();
    bool seek(int64_t frame);

    // The frame size of a file; false when it cannot be opened.
    static bool probeSize(const QString& path, QSize& size);
    // The file's second frame (a null picture when it has none).
    static QImage secondFrame(const QString& path);

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

} // namespace quvara::video
