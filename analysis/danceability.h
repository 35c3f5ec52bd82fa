#pragma once

// Danceability: a detrended fluctuation analysis of the track's 10 ms signal deviation.

#include <QList>

#include <functional>
#include <memory>

class CStdMemBuffer;

namespace dj::audio {

// Statistics over list[first, end) or over count floats.
double mean(const QList<double>& list, int first, int end);
double mean(const float* data, int count);
// Sample standard deviation (divisor count - 1); 0 for fewer than two values.
double stddev(const QList<double>& list, int first, int end);
double stddev(const float* data, int count);
// Mean squared residual of the least-squares line through (i, list[first + i]).
double residualError(const QList<double>& list, int first, int end);

class Danceability
{
public:
    explicit Danceability(int sampleRate);
    ~Danceability();
    Danceability(const Danceability&) = delete;
    Danceability& operator=(const Danceability&) = delete;

    // Samples per 10 ms.
    int window() const { return m_window; }
    // Takes the first channel of an interleaved block.
    void collect(const float* interleaved, int frames, int channels);
    const QList<double>& deviations() const { return m_deviations; }
    // The figure of what was collected; 0 when it cannot be computed, or when `cancelled`
    // (asked between window lengths) answers true.
    float finish(const std::function<bool()>& cancelled = {}) const { return fromDeviations(m_deviations, cancelled); }
    static float fromDeviations(QList<double> deviations, const std::function<bool()>& cancelled = {});

private:
    int m_window = 0;
    std::unique_ptr<CStdMemBuffer> m_fifo;
    QList<float> m_scratch;
    QList<float> m_windowSamples;
    QList<double> m_deviations;
};

} // namespace dj::audio
