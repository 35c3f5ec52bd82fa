#include "analysis/OverviewWaveform.h"

#include "platform/analysis/MonoMix.h"
#include "platform/analysis/RealTransform.h"

#include <QGraphicsBlurEffect>
#include <QGraphicsPixmapItem>
#include <QGraphicsScene>
#include <QGuiApplication>
#include <QPainter>
#include <QPixmap>
#include <QThread>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

namespace dj::audio {

namespace {

constexpr int kRun = 1024;

// The extremes of count values and low and high, eight running pairs side by side. The
// values are finite or infinite, never NaN, so the extremes are those of one pass in order;
// only which of two zeros of either sign is kept may differ, and both store as the same
// amplitude.
using Four = float __attribute__((vector_size(16)));

void extremes(const float* values, int count, float& low, float& high)
{
    constexpr int kLanes = 8;
    int k = 0;
    if (count >= kLanes) {
        Four lows[2], highs[2];
        lows[0] = lows[1] = Four {low, low, low, low};
        highs[0] = highs[1] = Four {high, high, high, high};
        for (; k + kLanes <= count; k += kLanes)
            for (int h = 0; h < 2; ++h) {
                Four x;
                std::memcpy(&x, values + k + 4 * h, sizeof x);
                lows[h] = x < lows[h] ? x : lows[h];
                highs[h] = x > highs[h] ? x : highs[h];
            }
        for (int h = 0; h < 2; ++h)
            for (int j = 0; j < 4; ++j) {
                low = std::min(low, lows[h][j]);
                high = std::max(high, highs[h][j]);
            }
    }
    for (; k < count; ++k) {
        low = std::min(low, values[k]);
        high = std::max(high, values[k]);
    }
}

uint16_t amplitudeValue(float v)
{
    const float clamped = std::isfinite(v) ? std::clamp(v + 1.0f, 0.0f, 2.0f) : 1.0f;
    return uint16_t(clamped * 65535.0f * 0.5f);
}

void putU16(unsigned char* at, uint16_t v)
{
    at[0] = uint8_t(v & 0xFF);
    at[1] = uint8_t(v >> 8);
}

uint16_t getU16(const unsigned char* at)
{
    return uint16_t(at[0] | (at[1] << 8));
}

float frameMean(const float* frame, int channels)
{
    float sum = 0.0f;
    for (int c = 0; c < channels; ++c)
        sum += quvara::analysis::finiteOrZero(frame[c]);
    return sum / float(channels);
}

// A separable Gaussian (sigma about a third of the blur radius 2.0, as the blur effect
// spreads it), edges clamped.
QImage blurred(const QImage& source)
{
    constexpr int kRadius = 2;
    constexpr float kWeights[2 * kRadius + 1] = {0.0545f, 0.2442f, 0.4026f, 0.2442f, 0.0545f};
    QImage in = source.convertToFormat(QImage::Format_ARGB32);
    QImage tmp(in.size(), QImage::Format_ARGB32);
    QImage out(in.size(), QImage::Format_ARGB32);
    const int w = in.width(), h = in.height();
    const auto pass = [&](const QImage& from, QImage& to, bool horizontal) {
        for (int y = 0; y < h; ++y) {
            auto* dst = reinterpret_cast<QRgb*>(to.scanLine(y));
            for (int x = 0; x < w; ++x) {
                float acc[4] = {0, 0, 0, 0};
                for (int k = -kRadius; k <= kRadius; ++k) {
                    const int sx = horizontal ? std::clamp(x + k, 0, w - 1) : x;
                    const int sy = horizontal ? y : std::clamp(y + k, 0, h - 1);
                    const QRgb p = reinterpret_cast<const QRgb*>(from.constScanLine(sy))[sx];
                    const float wgt = kWeights[k + kRadius];
                    acc[0] += qRed(p) * wgt, acc[1] += qGreen(p) * wgt, acc[2] += qBlue(p) * wgt;
                    acc[3] += qAlpha(p) * wgt;
                }
                dst[x] = qRgba(int(acc[0] + 0.5f), int(acc[1] + 0.5f), int(acc[2] + 0.5f), int(acc[3] + 0.5f));
            }
        }
    };
    pass(in, tmp, true);
    pass(tmp, out, false);
    return out;
}

} // namespace

OverviewWaveform::OverviewWaveform(unsigned char* blob, int64_t totalFrames, int sampleRate, int channels)
    : m_blob(blob)
    , m_framesPerColumn(std::max<int64_t>(0, totalFrames) / kOverviewColumns + 1)
    , m_sampleRate(sampleRate)
    , m_channels(std::max(1, channels))
    , m_transform(std::make_unique<quvara::analysis::RealTransform>(kRun))
{
    // Bin b of a run (1 to 511) belongs to the low band below 100 Hz × 1024 / rate, the high
    // one from 1.2 kHz × 1024 / rate.
    constexpr int kHalf = kRun / 2;
    m_bandStart[0] = 1;
    m_bandStart[1] = m_bandStart[2] = m_bandStart[3] = kHalf;
    for (int b = kHalf - 1; b >= 1; --b) {
        const int64_t scaled = int64_t(b - 1) * m_sampleRate;
        if (scaled >= 102400)
            m_bandStart[1] = b;
        if (scaled >= 1228800)
            m_bandStart[2] = b;
    }
    m_framesToColumnEnd = m_framesPerColumn;
    m_mono.resize(4096);
}

OverviewWaveform::~OverviewWaveform() = default;

void OverviewWaveform::process(const float* interleaved, int frames)
{
    if (frames <= 0)
        return;
    if (m_mono.size() < size_t(frames))
        m_mono.resize(size_t(frames));
    float* mono = m_mono.data();
    if (m_channels == 2) {
        // The common layout in a loop of its own, which vectorises; the same sums as frameMean.
        for (int i = 0; i < frames; ++i)
            mono[i] = (quvara::analysis::finiteOrZero(interleaved[2 * i])
                          + quvara::analysis::finiteOrZero(interleaved[2 * i + 1]))
                / 2.0f;
    } else {
        for (int i = 0; i < frames; ++i)
            mono[i] = frameMean(interleaved + size_t(i) * size_t(m_channels), m_channels);
    }
    for (int run = 0; run + kRun <= frames; run += kRun)
        colourRun(mono + run);

    // A column ends on each frame whose count is a multiple of the column width: the frames
    // up to it are folded into the column's extremes in one stretch.
    for (int i = 0; i < frames;) {
        const int n = int(std::min<int64_t>(frames - i, m_framesToColumnEnd));
        extremes(mono + i, n, m_min, m_max);
        i += n;
        m_amplitudeFrames += n;
        m_framesToColumnEnd -= n;
        if (m_framesToColumnEnd == 0) {
            writeAmplitude((m_amplitudeFrames - 1) / m_framesPerColumn);
            m_min = m_max = mono[i - 1];
            m_framesToColumnEnd = m_framesPerColumn;
        }
    }
}

void OverviewWaveform::writeAmplitude(int64_t column)
{
    if (column < 0 || column >= kOverviewColumns)
        return;
    putU16(m_blob + 4 * column, amplitudeValue(m_max));
    putU16(m_blob + 4 * column + 2, amplitudeValue(m_min));
}

void OverviewWaveform::colourRun(const float* mono)
{
    // The loudest bin of each band, on the kits' real transform: the root of the largest
    // power, as the largest of the magnitudes (the roots keep the powers' order).
    std::copy(mono, mono + kRun, m_transform->input());
    m_transform->forwardPowers(m_power);
    double bands[3] = {0.0, 0.0, 0.0};
    for (int k = 0; k < 3; ++k) {
        for (int b = m_bandStart[k]; b < m_bandStart[k + 1]; ++b)
            bands[k] = std::max(bands[k], m_power[b]);
        bands[k] = std::sqrt(bands[k]);
    }
    for (int k = 0; k < 3; ++k)
        m_bandSums[k] += bands[k] / 1024.0 * 2.0;
    ++m_transforms;

    const int64_t c0 = m_colourFrames / m_framesPerColumn;
    const int64_t c1 = (m_colourFrames + kRun) / m_framesPerColumn;
    m_colourFrames += kRun;
    if (c1 <= c0)
        return;
    uint8_t quad[4];
    for (int k = 0; k < 3; ++k) {
        const double meanValue = m_bandSums[k] / m_transforms;
        quad[k] = uint8_t(std::clamp(meanValue, 0.0, 1.0) * 255.0);
    }
    quad[3] = std::max({quad[0], quad[1], quad[2]});
    if (quad[3] == 0)
        quad[0] = quad[3] = 255;
    for (int64_t c = c0; c < c1 && c < kOverviewColumns; ++c)
        std::memcpy(m_blob + kOverviewColourOffset + 4 * c, quad, 4);
    m_bandSums[0] = m_bandSums[1] = m_bandSums[2] = 0.0;
    m_transforms = 0;
}

QImage getWaveformImageFromData(
    const QList<unsigned char>& data, int height, const QMatrix4x4& colorMatrix, int scale, bool background)
{
    // Blobs reach us from files' tags too: only the one layout we write is drawn.
    if (data.size() != kOverviewBlobBytes || scale < 1 || height < 1)
        return {};
    const qreal ratio = qApp ? qGuiApp->devicePixelRatio() : 1.0;
    const int width = int(data.size() / 8) * scale;
    const int pixelHeight = int(height * ratio);
    if (pixelHeight < 1)
        return {};
    QImage image(width, pixelHeight, QImage::Format_ARGB32_Premultiplied);
    image.fill(background ? Qt::white : Qt::black);
    {
        QPainter painter(&image);
        const unsigned char* blob = data.constData();
        for (int x = 0; x < width; ++x) {
            const int c = x / scale;
            const unsigned char* quad = blob + kOverviewColourOffset + 4 * c;
            const uint16_t high = getU16(blob + 4 * c);
            const uint16_t low = getU16(blob + 4 * c + 2);
            // Columns no transform or amplitude write reached carry nothing to draw.
            if (quad[3] == 0 || (high == 0 && low == 0))
                continue;
            const float q3 = quad[3];
            const float l = std::floor(quad[0] / q3 * 255.0f) / 255.0f;
            const float m = std::floor(quad[1] / q3 * 255.0f) / 255.0f;
            const float h = std::floor(quad[2] / q3 * 255.0f) / 255.0f;
            float rgb[3];
            for (int k = 0; k < 3; ++k)
                rgb[k] = l * colorMatrix(0, k) + m * colorMatrix(1, k) + h * colorMatrix(2, k);
            const float peak = std::max({rgb[0], rgb[1], rgb[2]});
            int channel[3];
            for (int k = 0; k < 3; ++k) {
                const float v = peak > 0.0f ? rgb[k] / peak : 0.0f;
                channel[k] = !(v > 0.0f) ? 0 : (v > 1.0f ? 255 : int(v * 255.0f));
            }
            painter.setPen(QColor(channel[0], channel[1], channel[2]));
            painter.drawLine(x, int(pixelHeight * double(high) / 65535.0), x, int(pixelHeight * double(low) / 65535.0));
        }
    }
    // Pixmaps and scenes belong to the GUI thread; elsewhere the same softening is done on
    // the image itself.
    if (!qApp || QThread::currentThread() != qApp->thread())
        return blurred(image);
    auto* blur = new QGraphicsBlurEffect;
    blur->setBlurRadius(2.0);
    return applyEffectToImage(image, blur, 0);
}

QImage applyEffectToImage(const QImage& image, QGraphicsEffect* effect, int extent)
{
    if (image.isNull()) {
        delete effect;
        return {};
    }
    if (!effect)
        return image;
    QGraphicsScene scene;
    auto* item = new QGraphicsPixmapItem(QPixmap::fromImage(image));
    item->setGraphicsEffect(effect);
    scene.addItem(item);
    QImage result(image.width() + 2 * extent, image.height() + 2 * extent, QImage::Format_ARGB32);
    result.fill(Qt::transparent);
    QPainter painter(&result);
    scene.render(&painter, QRectF(), QRectF(-extent, -extent, image.width() + 2 * extent, image.height() + 2 * extent),
        Qt::KeepAspectRatio);
    return result;
}

} // namespace dj::audio
