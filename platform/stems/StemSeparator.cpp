/*
 * Splits mono or stereo audio into four stereo stems, delivered in fixed blocks. The base class
 * counts frames in and out and keeps the output queues, while an engine behind it turns input into
 * separated frames: one scales the mix by fixed shares, the other masks short-time spectra. Input
 * passes from process() or flush() through consume() to the queues, and leaves by process() or
 * drain(). init() must succeed first, and after flush() only the remaining output can be fetched.
 */
#include "platform/stems/StemSeparator.h"
#include "platform/stems/SeparatorPool.h"

#include <fftw3.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <complex>
#include <memory>
#include <mutex>
#include <vector>

namespace quvara::stems {

namespace {

// Read when a separator is created, so a change leaves existing separators as they are.
std::atomic<StemSeparator::Backend> s_defaultBackend {StemSeparator::Backend::Spectral};

// FFTW's planner is not thread-safe.
std::mutex& plannerLock()
{
    // One lock for the whole process, since separators on different threads share FFTW's planner.
    // Creating and destroying plans needs it; executing them does not.
    static std::mutex lock;
    return lock;
}

// Block delivery shared by the backends: the engine appends separated frames to eight
// output queues; framesWanted, process, flush and drain hand them out in blocks.
class QueuedSeparator : public StemSeparator
{
public:
    // Can be called again to start over: counters and queues are cleared before the engine
    // restarts. start() comes last because it reads the rate and the thread count set here.
    int init(int channels, int blockSize, int threads, int, int sampleRate) override
    {
        const int code = checkArguments(channels, blockSize, threads, sampleRate);
        if (code != kSuccess)
            return code;
        m_channels = channels;
        m_rate = sampleRate;
        m_threads = threads;
        m_received = m_delivered = 0;
        m_ended = false;
        for (auto& q : m_queues)
            q.clear();
        m_read = 0;
        m_ready = start();
        return m_ready ? kSuccess : kNotInitialised;
    }
    int setBlockSize(int frames) override { return frames == kBlockFrames ? kSuccess : kInvalidArguments; }
    int maxInputFrames() const override { return kBlockFrames + lookahead(); }
    int framesWanted() const override
    {
        if (!m_ready || m_ended)
            return 0;
        // The first request is a block plus the lookahead, later ones a block each as long as the
        // caller supplies what is asked. Input given beyond that lowers the next request.
        return int(std::max<int64_t>(0, m_delivered + kBlockFrames + lookahead() - m_received));
    }
    int process(const float* const* in, int frames, float* const* out) override
    {
        if (!m_ready)
            return kNotInitialised;
        if (frames < 0 || (frames > 0 && !in) || !out || m_ended)
            return kInvalidArguments;
        if (frames > 0)
            take(in, frames);
        // If the engine has too little ready, the block is filled up with silence. Those zeros do
        // not count as delivered, so the real frames follow in later blocks.
        const int n = pop(out, kBlockFrames);
        for (int c = 0; c < kOutputChannels; ++c)
            std::fill(out[c] + n, out[c] + kBlockFrames, 0.0f);
        return kSuccess;
    }
    // Marks the end of input: framesWanted() then returns 0 and process() refuses, leaving drain()
    // to fetch the rest.
    int flush(const float* const* in, int frames) override
    {
        if (!m_ready)
            return kNotInitialised;
        if (frames < 0 || (frames > 0 && !in))
            return kInvalidArguments;
        if (frames > 0)
            take(in, frames);
        finish();
        m_ended = true;
        // Output ends where the input ended.
        const int64_t keep = m_received - m_delivered;
        for (auto& q : m_queues)
            if (int64_t(q.size()) - int64_t(m_read) > keep)
                q.resize(size_t(m_read + keep));
        return kSuccess;
    }
    // Sets frames to the number delivered, without padding a short last block; 0 means that
    // nothing is left.
    int drain(float* const* out, int& frames) override
    {
        frames = 0;
        if (!m_ready)
            return kNotInitialised;
        if (!out)
            return kInvalidArguments;
        frames = pop(out, kBlockFrames);
        return kSuccess;
    }

protected:
    // The engine's part: frames of input in, separated frames appended with pushOut().
    virtual bool start() = 0;
    // How many input frames beyond a block the engine must hold before it can release that block.
    virtual int lookahead() const = 0;
    virtual void consume(const float* left, const float* right, int frames) = 0;
    // No more input: push out everything still held.
    virtual void finish() = 0;

    // An engine must append equally many frames to each output channel before it returns, because
    // pop() takes the length of queue 0 for all of them.
    void pushOut(int channel, const float* frames, int count)
    {
        m_queues[size_t(channel)].insert(m_queues[size_t(channel)].end(), frames, frames + count);
    }

    int m_channels = 2;
    int m_rate = 44100;
    int m_threads = 1;

private:
    void take(const float* const* in, int frames)
    {
        // Mono input goes to both sides, so engines can count on two channels.
        consume(in[0], m_channels > 1 ? in[1] : in[0], frames);
        m_received += frames;
    }
    int pop(float* const* out, int wanted)
    {
        const int available = int(m_queues[0].size() - m_read);
        const int n = std::min(available, wanted);
        for (int c = 0; c < kOutputChannels; ++c) {
            const float* from = m_queues[size_t(c)].data() + m_read;
            // NaN and infinity become silence instead of reaching the caller.
            for (int i = 0; i < n; ++i)
                out[c][i] = std::isfinite(from[i]) ? from[i] : 0.0f;
        }
        m_read += size_t(n);
        m_delivered += n;
        // Handed-out frames are removed only once more than 65536 have gathered, since erasing at
        // the front moves the rest of each queue. One m_read serves all queues, so they are cut
        // together.
        if (m_read > 65536) {
            for (auto& q : m_queues)
                q.erase(q.begin(), q.begin() + std::ptrdiff_t(m_read));
            m_read = 0;
        }
        return n;
    }

    std::array<std::vector<float>, kOutputChannels> m_queues;
    size_t m_read = 0;
    int64_t m_received = 0;
    int64_t m_delivered = 0;
    bool m_ended = false;
    bool m_ready = false;
};

// Fixed shares of the mix per stem: deterministic, and the stems add up to the mix.
class FakeSeparator final : public QueuedSeparator
{
public:
    // The shares sum to one: a sample of 0.5 becomes 0.2, 0.15, 0.1 and 0.05.
    static constexpr std::array<float, kStems> kShares {0.4f, 0.3f, 0.2f, 0.1f};

protected:
    bool start() override { return true; }
    int lookahead() const override { return 0; }
    void consume(const float* left, const float* right, int frames) override
    {
        std::vector<float> part(static_cast<size_t>(frames));
        for (int k = 0; k < kStems; ++k) {
            for (int ch = 0; ch < 2; ++ch) {
                const float* in = ch == 0 ? left : right;
                for (int i = 0; i < frames; ++i)
                    part[size_t(i)] = in[i] * kShares[size_t(k)];
                pushOut(outputIndex(k) + ch, part.data(), frames);
            }
        }
    }
    void finish() override { }
};

// Short-time spectra (4096-point frames, hop 1024, square-root Hann analysis and synthesis)
// split by soft masks on the mid magnitude, applied to both channels:
// - drums: the percussive part of a median-filter split (17 bins across, 17 frames along);
// - bass: the harmonic part below a soft crossover between 120 and 250 Hz;
// - voice: the harmonic part of 150 Hz - 8 kHz, weighted by how centred each bin is;
// - melody: the rest. The masks add up to one, so the stems add up to the mix.
class SpectralSeparator final : public QueuedSeparator
{
public:
    static constexpr int kSize = 4096;
    static constexpr int kHop = 1024;
    static constexpr int kBins = kSize / 2 + 1;
    static constexpr int kMedian = 17;
    // Neighbours on each side of the median's centre: 8 + 1 + 8 makes 17.
    static constexpr int kHalf = kMedian / 2;
    // Frames of spectra ahead of the one being masked, plus the overlap of the synthesis.
    static constexpr int kLookahead = (kHalf + kSize / kHop - 1) * kHop;

    ~SpectralSeparator() override
    {
        m_pool.reset(); // its helpers stop and are joined first
        std::lock_guard lock(plannerLock());
        if (m_forward)
            fftwf_destroy_plan(m_forward);
        if (m_inverse)
            fftwf_destroy_plan(m_inverse);
        if (m_time)
            fftwf_free(m_time);
        if (m_spectrum)
            fftwf_free(m_spectrum);
        for (Synthesis& task : m_tasks) {
            if (task.time)
                fftwf_free(task.time);
            if (task.spectrum)
                fftwf_free(task.spectrum);
        }
    }

protected:
    // Allocates and plans on the first call only; a later init() reuses the arrays and plans and
    // resets the signal state.
    bool start() override
    {
        {
            std::lock_guard lock(plannerLock());
            if (!m_time) {
                m_time = static_cast<float*>(fftwf_malloc(sizeof(float) * kSize));
                m_spectrum = static_cast<fftwf_complex*>(fftwf_malloc(sizeof(fftwf_complex) * kBins));
                m_forward = fftwf_plan_dft_r2c_1d(kSize, m_time, m_spectrum, FFTW_ESTIMATE);
                m_inverse = fftwf_plan_dft_c2r_1d(kSize, m_spectrum, m_time, FFTW_ESTIMATE);
                // Each stem channel is synthesised in arrays of its own, so that the eight
                // inverse transforms of a frame can run at once with the same plan.
                for (Synthesis& task : m_tasks) {
                    // A plan may run on other arrays only if they are aligned like those it was
                    // made for, which fftwf_malloc ensures.
                    task.time = static_cast<float*>(fftwf_malloc(sizeof(float) * kSize));
                    task.spectrum = static_cast<fftwf_complex*>(fftwf_malloc(sizeof(fftwf_complex) * kBins));
                }
            }
        }
        if (!m_forward || !m_inverse)
            return false;
        for (const Synthesis& task : m_tasks)
            if (!task.time || !task.spectrum)
                return false;
        for (auto& m : m_masks)
            m.assign(kBins, 0.0f);
        m_pool = std::make_unique<SeparatorPool>(m_threads);
        m_window.resize(kSize);
        // The division is by kSize, not kSize - 1, so that the squared windows of overlapping
        // frames sum to a constant: at i = 0, 1024, 2048 and 3072 the squares are 0, 0.5, 1 and
        // 0.5, together 2.
        for (int i = 0; i < kSize; ++i)
            m_window[size_t(i)] = float(std::sqrt(0.5 - 0.5 * std::cos(2.0 * M_PI * i / kSize)));
        for (auto& h : m_history)
            h.assign(kSize, 0.0f);
        m_hopFill = 0;
        for (auto& f : m_frames) {
            f.magnitude.assign(kBins, 0.0f);
            f.left.assign(kBins, {});
            f.right.assign(kBins, {});
        }
        m_frameCount = 0;
        for (auto& a : m_overlap)
            a.assign(kSize, 0.0f);
        m_bassWeight.resize(kBins);
        m_voiceWeight.resize(kBins);
        for (int k = 0; k < kBins; ++k) {
            // Centre frequency of the bin. At 44100 Hz bin 17 lies near 183 Hz, where the bass
            // weight is about 0.52 and the voice weight about 0.48.
            const double f = double(k) * m_rate / kSize;
            const double bass = f <= 120.0 ? 1.0 : f >= 250.0 ? 0.0 : 0.5 * (1.0 + std::cos(M_PI * (f - 120.0) / 130.0));
            const double up = f <= 100.0 ? 0.0 : f >= 150.0 ? 1.0 : 0.5 * (1.0 - std::cos(M_PI * (f - 100.0) / 50.0));
            const double down = f <= 8000.0 ? 1.0 : f >= 10000.0 ? 0.0 : 0.5 * (1.0 + std::cos(M_PI * (f - 8000.0) / 2000.0));
            m_bassWeight[size_t(k)] = float(bass);
            // Voice gets only what bass leaves, so the two weights never sum to more than one. It
            // fades in from 100 to 150 Hz and out from 8 to 10 kHz.
            m_voiceWeight[size_t(k)] = float((1.0 - bass) * up * down);
        }
        m_synthesised = 0;
        return true;
    }
    int lookahead() const override { return kLookahead; }

    // Collects input of whatever length into hops. With 1000 frames waiting, 100 more complete a
    // hop with 24 and leave 76 for the next.
    void consume(const float* left, const float* right, int frames) override
    {
        int done = 0;
        while (done < frames) {
            const int n = std::min(kHop - m_hopFill, frames - done);
            std::copy(left + done, left + done + n, m_hop[0].begin() + m_hopFill);
            std::copy(right + done, right + done + n, m_hop[1].begin() + m_hopFill);
            m_hopFill += n;
            done += n;
            if (m_hopFill == kHop)
                analyseHop();
        }
    }
    void finish() override
    {
        // Zeros push the held frames through the masks and the overlap.
        if (m_hopFill > 0) {
            std::fill(m_hop[0].begin() + m_hopFill, m_hop[0].end(), 0.0f);
            std::fill(m_hop[1].begin() + m_hopFill, m_hop[1].end(), 0.0f);
            m_hopFill = kHop;
            analyseHop();
        }
        // Twelve silent hops, one more than the lookahead, bring out the last real frame; flush()
        // cuts off the surplus.
        for (int i = 0; i < kLookahead / kHop + 1; ++i) {
            std::fill(m_hop[0].begin(), m_hop[0].end(), 0.0f);
            std::fill(m_hop[1].begin(), m_hop[1].end(), 0.0f);
            m_hopFill = kHop;
            analyseHop();
        }
    }

private:
    // Holds both channels' spectra besides the magnitude, because a frame is masked only after
    // eight later ones have been analysed.
    struct Frame
    {
        std::vector<float> magnitude; // mid
        std::vector<std::complex<float>> left;
        std::vector<std::complex<float>> right;
    };

    // A ring of 17 slots, just enough for the frames from c - 8 to c + 8, so frame 20 uses slot 3.
    // The second addition keeps the index positive for a negative t.
    Frame& frame(int64_t t) { return m_frames[size_t(((t % kMedian) + kMedian) % kMedian)]; }

    void analyseHop()
    {
        m_hopFill = 0;
        Frame& f = frame(m_frameCount);
        for (int ch = 0; ch < 2; ++ch) {
            std::vector<float>& h = m_history[size_t(ch)];
            // The history holds the latest 4096 samples. It moves down by one hop and the new hop
            // goes at its end, so the first frames still contain leading silence.
            std::move(h.begin() + kHop, h.end(), h.begin());
            std::copy(m_hop[size_t(ch)].begin(), m_hop[size_t(ch)].end(), h.end() - kHop);
            for (int i = 0; i < kSize; ++i)
                m_time[i] = h[size_t(i)] * m_window[size_t(i)];
            fftwf_execute(m_forward);
            auto& spectrum = ch == 0 ? f.left : f.right;
            for (int k = 0; k < kBins; ++k)
                spectrum[size_t(k)] = {m_spectrum[k][0], m_spectrum[k][1]};
        }
        // The magnitude of (L + R) / 2. Sound in opposite phase on the two sides cancels here,
        // though its spectra are kept for the output.
        for (int k = 0; k < kBins; ++k)
            f.magnitude[size_t(k)] = 0.5f * std::abs(f.left[size_t(k)] + f.right[size_t(k)]);
        ++m_frameCount;
        // The frame kHalf back now has its whole time neighbourhood.
        const int64_t c = m_frameCount - 1 - kHalf;
        if (c >= 0)
            synthesise(c);
    }

    void synthesise(int64_t c)
    {
        const Frame& f = frame(c);
        // The masks in bands of bins, then the eight stem channels, spread over the pool.
        const int parts = m_pool->threads();
        m_pool->run(parts, [&](int part) {
            // Each band ends where the next begins, so no bin is missed or written twice. With 4
            // parts the 2049 bins split at 512, 1024 and 1536.
            const int from = kBins * part / parts;
            const int to = kBins * (part + 1) / parts;
            computeMasks(c, f, from, to);
        });
        // Starts only after the first run has ended, because each channel reads a whole mask.
        // Every task has its own work arrays and overlap buffer and needs no lock.
        m_pool->run(kStems * 2, [&](int task) { synthesiseChannel(f, task / 2, task % 2); });
        // Frame c covers input [(c-3)H, (c+1)H): its first hop is now complete.
        const bool audible = c >= kSize / kHop - 1;
        for (int s = 0; s < kStems * 2; ++s) {
            std::vector<float>& acc = m_overlap[size_t(s)];
            if (audible)
                pushOut(s, acc.data(), kHop);
            std::move(acc.begin() + kHop, acc.end(), acc.begin());
            std::fill(acc.end() - kHop, acc.end(), 0.0f);
        }
        ++m_synthesised;
    }

    // Runs on several threads at once: each writes only its own bins of the masks, and the frames
    // are only read.
    void computeMasks(int64_t c, const Frame& f, int from, int to)
    {
        std::array<float, kMedian> window {};
        for (int k = from; k < to; ++k) {
            // Across frequency: what is broadband now.
            int n = 0;
            for (int j = k - kHalf; j <= k + kHalf; ++j)
                window[size_t(n++)] = f.magnitude[size_t(std::clamp(j, 0, kBins - 1))];
            // Puts the ninth smallest of the 17 values in the middle without sorting the rest.
            std::nth_element(window.begin(), window.begin() + kHalf, window.begin() + n);
            const float across = window[size_t(kHalf)];
            // Along time: what lasts.
            n = 0;
            for (int64_t t = c - kHalf; t <= c + kHalf; ++t)
                window[size_t(n++)] = t < 0 ? 0.0f : frame(t).magnitude[size_t(k)];
            std::nth_element(window.begin(), window.begin() + kHalf, window.begin() + n);
            const float along = window[size_t(kHalf)];
            const float p2 = across * across;
            const float h2 = along * along;
            // A bin that stands 3 across and 1 along gets 9 / 10 = 0.9. The threshold avoids
            // dividing by zero in silence, where the bin counts as fully harmonic.
            const float percussive = p2 + h2 > 1e-20f ? p2 / (p2 + h2) : 0.0f;
            const float harmonic = 1.0f - percussive;

            const std::complex<float> l = f.left[size_t(k)];
            const std::complex<float> r = f.right[size_t(k)];
            const float energy = std::norm(l) + std::norm(r);
            // Equal channels give 1, sound on one side only gives 0, and opposite phase gives a
            // negative value that the clamp raises to 0.
            float centred = energy > 1e-20f ? 2.0f * (l * std::conj(r)).real() / energy : 0.0f;
            centred = std::clamp(centred, 0.0f, 1.0f);
            const float c2 = centred * centred;
            const float c4 = c2 * c2;
            // The eighth power narrows the voice to the centre: with one channel at half the level
            // of the other, centred is 0.8 and the factor about 0.17. Mono input has a factor of 1
            // throughout.
            const float c8 = c4 * c4;

            const float bass = harmonic * m_bassWeight[size_t(k)];
            const float voice = harmonic * m_voiceWeight[size_t(k)] * c8;
            m_masks[0][size_t(k)] = voice;
            m_masks[1][size_t(k)] = bass;
            m_masks[2][size_t(k)] = percussive;
            // Takes the remainder, so the four masks sum to one; the limit at 0 catches rounding.
            m_masks[3][size_t(k)] = std::max(0.0f, 1.0f - voice - bass - percussive);
        }
    }

    void synthesiseChannel(const Frame& f, int s, int ch)
    {
        Synthesis& task = m_tasks[size_t(s * 2 + ch)];
        const auto& spectrum = ch == 0 ? f.left : f.right;
        for (int k = 0; k < kBins; ++k) {
            // The masked copy goes into the task's own array because the inverse transform may
            // overwrite its input, and the frame's spectrum is still needed by the other stems.
            const std::complex<float> y = spectrum[size_t(k)] * m_masks[size_t(s)][size_t(k)];
            task.spectrum[k][0] = y.real();
            task.spectrum[k][1] = y.imag();
        }
        fftwf_execute_dft_c2r(m_inverse, task.spectrum, task.time);
        std::vector<float>& acc = m_overlap[size_t(s * 2 + ch)];
        // Square-root Hann twice at hop N/4 sums to 2; FFTW leaves a factor N.
        const float scale = 0.5f / float(kSize);
        for (int i = 0; i < kSize; ++i)
            acc[size_t(i)] += task.time[i] * m_window[size_t(i)] * scale;
    }

    // Work arrays for one channel of one stem, owned by the separator and freed in its destructor.
    struct Synthesis
    {
        float* time = nullptr;
        fftwf_complex* spectrum = nullptr;
    };
    std::array<Synthesis, kStems * 2> m_tasks;
    std::array<std::vector<float>, kStems> m_masks;
    std::unique_ptr<SeparatorPool> m_pool;
    float* m_time = nullptr;
    fftwf_complex* m_spectrum = nullptr;
    fftwf_plan m_forward = nullptr;
    fftwf_plan m_inverse = nullptr;
    std::vector<float> m_window;
    // The latest kSize input samples of each channel, oldest first.
    std::array<std::vector<float>, 2> m_history;
    std::array<std::array<float, kHop>, 2> m_hop {};
    int m_hopFill = 0;
    std::array<Frame, kMedian> m_frames;
    int64_t m_frameCount = 0;
    // Sums of the overlapping frames. The first hop is pushed out and the rest moves down after
    // each frame.
    std::array<std::vector<float>, kStems * 2> m_overlap;
    std::vector<float> m_bassWeight;
    std::vector<float> m_voiceWeight;
    int64_t m_synthesised = 0;
};

} // namespace

int StemSeparator::checkArguments(int channels, int blockSize, int threads, int sampleRate)
{
    if (channels < 1 || channels > 2 || sampleRate < 11025 || sampleRate > 192000 || threads <= 0 || blockSize <= 0)
        return kInvalidArguments;
    // The block limit is 128000 frames at 44100 Hz, scaled to the rate and rounded up: 48000 Hz
    // allows 139320. The product exceeds 32 bits, hence int64_t.
    const int64_t largest = (int64_t(sampleRate) * 128000 + 44099) / 44100;
    return blockSize > largest ? kInvalidArguments : kSuccess;
}

std::unique_ptr<StemSeparator> StemSeparator::create()
{
    return create(s_defaultBackend.load());
}

// Any value other than Fake gives the spectral engine. The result still needs a successful init()
// before use.
std::unique_ptr<StemSeparator> StemSeparator::create(Backend backend)
{
    if (backend == Backend::Fake)
        return std::make_unique<FakeSeparator>();
    return std::make_unique<SpectralSeparator>();
}

void StemSeparator::setDefaultBackend(Backend backend)
{
    s_defaultBackend = backend;
}

} // namespace quvara::stems
