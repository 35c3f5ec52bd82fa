#pragma once

// The overview waveform blob: 8192 bytes describing a whole track in 1024 columns, first
// 1024 amplitude pairs (16-bit little-endian maximum, minimum), then 1024 colour quads
// (low, middle, high band, the largest of the three).

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QMatrix4x4>
#include <cstdint>
#include <memory>
#include <vector>

class QGraphicsEffect;

namespace quvara::analysis {
class RealTransform;
}

namespace dj::audio {

inline constexpr int kOverviewColumns = 1024;
inline constexpr int kOverviewBlobBytes = 8192;
inline constexpr int kOverviewColourOffset = 4096;

// Computes the blob of one analysis pass from its decoded blocks.
class OverviewWaveform
{
public:
    // blob must hold kOverviewBlobBytes bytes and outlive this object.
    OverviewWaveform(unsigned char* blob, int64_t totalFrames, int sampleRate, int channels);
    ~OverviewWaveform();
    OverviewWaveform(const OverviewWaveform&) = delete;
    OverviewWaveform& operator=(const OverviewWaveform&) = delete;
    // One interleaved block of 32-bit floats: colour part, then amplitude part.
    void process(const float* interleaved, int frames);

    int64_t framesPerColumn() const { return m_framesPerColumn; }

private:
    // One run of kRun frames of the mono mix.
    void colourRun(const float* mono);
    void writeAmplitude(int64_t column);

    unsigned char* m_blob;
    int64_t m_framesPerColumn;
    int m_sampleRate;
    int m_channels;
    int64_t m_colourFrames = 0;
    double m_bandSums[3] = {0.0, 0.0, 0.0};
    int m_transforms = 0;
    int64_t m_amplitudeFrames = 0;
    int64_t m_framesToColumnEnd = 0;
    float m_min = 0.0f;
    float m_max = 0.0f;
    std::unique_ptr<quvara::analysis::RealTransform> m_transform;
    double m_power[513];
    int m_bandStart[4] = {}; // the first bin of each colour band, then the end
    // The mono mix of the block in hand, made once for the colours and the amplitudes.
    std::vector<float> m_mono;
};

// The blob drawn as an image of height × device pixel ratio pixels and 1024 × scale pixels,
// one vertical line per column in the colour of its bands through the matrix, blurred. Any
// blob but one of 8192 bytes gives a null image.
QImage getWaveformImageFromData(
    const QList<unsigned char>& data, int height, const QMatrix4x4& colorMatrix, int scale, bool background);

// The image rendered through a graphics effect (which this call takes over and deletes),
// grown by extent pixels on every side.
QImage applyEffectToImage(const QImage& image, QGraphicsEffect* effect, int extent);

} // namespace dj::audio
