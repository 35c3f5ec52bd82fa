#include "platform/bass/MixerStream.h"

#include "platform/bass/bassmix.h"

#include <algorithm>
#include <cstring>
#include <ctime>

namespace quvara::bass {

namespace {

constexpr float kSide = 0.70710678f;

// The mapping a source gets without a matrix of its own: channel i to i, mono to the
// first two channels, and with DOWNMIX the extra channels folded in.
std::vector<float> defaultMatrix(int rows, int cols, bool downmix)
{
    std::vector<float> m(size_t(rows) * cols, 0.0f);
    if (cols == 1) {
        for (int r = 0; r < std::min(rows, 2); ++r)
            m[size_t(r) * cols] = 1.0f;
        return m;
    }
    for (int c = 0; c < std::min(rows, cols); ++c)
        m[size_t(c) * cols + c] = 1.0f;
    if (cols > rows && downmix) {
        if (rows == 1) {
            for (int c = 0; c < cols; ++c)
                m[c] = 1.0f / float(cols);
        } else if (rows == 2) {
            // Front L R, centre, LFE (dropped), then side/back pairs.
            for (int c = 2; c < cols; ++c) {
                if (c == 3 && cols >= 6)
                    continue;
                if (c == 2) {
                    m[2] = kSide;
                    m[size_t(cols) + 2] = kSide;
                } else {
                    const int side = (c - (cols >= 6 ? 4 : 3)) % 2;
                    m[size_t(side) * cols + c] = kSide;
                }
            }
        } else {
            for (int c = rows; c < cols; ++c)
                m[size_t(c % rows) * cols + c] = kSide;
        }
    }
    return m;
}

int pullSource(void* context, float* dst, int frames)
{
    auto* s = static_cast<MixerSource*>(context);
    const int got = s->source->render(dst, frames);
    s->pullEnded = s->source->ended();
    return got;
}

double nowSeconds()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

}  // namespace

MixerStream::MixerStream(int freq, int chans, DWORD flags, int device)
    : Channel(ChannelType::Mixer, freq, chans, flags & ~BASS_MIXER_NONSTOP, device),
      m_nonstop(flags & BASS_MIXER_NONSTOP),
      m_sources(new SourceList)
{
}

MixerStream::~MixerStream()
{
    SourceList* list = m_sources.load();
    for (MixerSource* s : list->items)
        delete s;
    delete list;
}

bool MixerStream::seekFrames(int64_t frame)
{
    if (frame != 0)
        return false;
    position.store(0);
    return true;
}

MixerSource* MixerStream::find(const Channel* source) const
{
    for (MixerSource* s : m_sources.load()->items)
        if (s->source == source)
            return s;
    return nullptr;
}

bool MixerStream::add(Channel* source, DWORD flags)
{
    auto* item = new MixerSource;
    item->source = source;
    item->flags.store(flags);
    item->resampler.configure(source->freq(), freq(), source->chans(), kBlockFrames);
    item->block.resize(size_t(kBlockFrames) * source->chans());
    auto* matrix = new MixerSource::Matrix;
    matrix->m = defaultMatrix(chans(), source->chans(), flags & BASS_MIXER_CHAN_DOWNMIX);
    item->matrix.store(matrix);
    item->gain = source->volume.load();
    item->restartsSeen = source->restarts.load();
    auto* list = new SourceList(*m_sources.load());
    list->items.push_back(item);
    retire(m_sources.exchange(list, std::memory_order_seq_cst));
    source->mixer.store(this);
    return true;
}

bool MixerStream::unlink(Channel* source)
{
    MixerSource* item = find(source);
    if (!item)
        return false;
    auto* list = new SourceList(*m_sources.load());
    std::erase(list->items, item);
    retire(m_sources.exchange(list, std::memory_order_seq_cst));
    retire(item);
    source->mixer.store(nullptr);
    return true;
}

bool MixerStream::setMatrix(Channel* source, const float* matrix)
{
    MixerSource* item = find(source);
    if (!item || !(item->flags.load() & BASS_MIXER_CHAN_MATRIX) || !matrix)
        return false;
    auto* m = new MixerSource::Matrix;
    m->m.assign(matrix, matrix + size_t(chans()) * source->chans());
    retire(item->matrix.exchange(m, std::memory_order_seq_cst));
    return true;
}

DWORD MixerStream::listSources(DWORD* out, DWORD count) const
{
    const SourceList* list = m_sources.load(std::memory_order_acquire);
    const DWORD n = DWORD(list->items.size());
    for (DWORD i = 0; out && i < std::min(n, count); ++i)
        out[i] = list->items[i]->source->handle();
    return n;
}

// audio thread
int MixerStream::produce(float* dst, int frames)
{
    const double t0 = nowSeconds();
    const int outChans = chans();
    std::fill(dst, dst + size_t(frames) * outChans, 0.0f);
    int produced = 0;
    SourceList* list = m_sources.load(std::memory_order_seq_cst);
    for (MixerSource* s : list->items) {
        const DWORD f = s->flags.load(std::memory_order_acquire);
        if (f & BASS_MIXER_CHAN_PAUSE) {
            s->wasPaused = true;
            continue;
        }
        Channel* src = s->source;
        const uint32_t restarts = src->restarts.load(std::memory_order_acquire);
        if (restarts != s->restartsSeen) {
            s->restartsSeen = restarts;
            s->resampler.reset();
            s->sourceEnded = false;
            s->wasPaused = true;
        }
        if (s->wasPaused) {
            s->wasPaused = false;
            s->rampIn = (f & BASS_MIXER_CHAN_NORAMPIN) ? kRampFrames : 0;
        }
        if (s->sourceEnded)
            continue;
        int got;
        if (s->resampler.passthrough()) {
            got = src->render(s->block.data(), frames);
            if (got < frames && src->ended())
                s->sourceEnded = true;
        } else {
            got = s->resampler.process(s->block.data(), frames, pullSource, s, &s->pullEnded);
            if (s->resampler.drained())
                s->sourceEnded = true;
        }
        if (got <= 0)
            continue;
        produced = std::max(produced, got);
        // A stopped deck's source renders silence: adding it would change no sample, so
        // only its ramps move on, as mixing would have moved them.
        const float* in = s->block.data();
        if (std::all_of(in, in + size_t(got) * src->chans(), [](float x) { return x == 0.0f; })) {
            s->gain = src->volume.load(std::memory_order_relaxed);
            s->rampIn = std::min(kRampFrames, s->rampIn + got);
            continue;
        }
        mixSource(*s, in, got, dst);
    }
    if (m_nonstop) {
        produced = frames;
    } else if (produced == 0 && !m_stalled) {
        m_stalled = true;
        fireSync(BASS_SYNC_STALL, 0);
    } else if (produced > 0 && m_stalled) {
        m_stalled = false;
        fireSync(BASS_SYNC_STALL, 1);
    }
    const double spent = nowSeconds() - t0;
    const double budget = double(frames) / double(freq());
    const float load = float(std::clamp(spent / budget * 100.0, 0.0, 100.0));
    cpu.store(cpu.load(std::memory_order_relaxed) * 0.9f + load * 0.1f, std::memory_order_relaxed);
    return produced;
}

// audio thread: y += g * (m x) for one frame.
static inline void mixFrame(const float* m, int rows, int cols, const float* x, float* y, float g)
{
    for (int r = 0; r < rows; ++r) {
        const float* row = m + size_t(r) * cols;
        float acc = 0.0f;
        for (int c = 0; c < cols; ++c)
            acc += row[c] * x[c];
        y[r] += g * acc;
    }
}

// audio thread
void MixerStream::mixSource(MixerSource& s, const float* in, int frames, float* dst)
{
    const int rows = chans();
    const int cols = s.source->chans();
    const float* m = s.matrix.load(std::memory_order_acquire)->m.data();
    const float target = s.source->volume.load(std::memory_order_relaxed);
    const float start = s.gain;
    s.gain = target;
    // Ramps (volume change, ramp-in) first, frame by frame; the steady rest in bulk.
    int i = 0;
    if (start != target || s.rampIn < kRampFrames) {
        const float step = (target - start) / float(frames);
        for (; i < frames && (start != target || s.rampIn < kRampFrames); ++i) {
            float g = (start == target) ? target : start + step * float(i + 1);
            if (s.rampIn < kRampFrames) {
                ++s.rampIn;
                g *= float(s.rampIn) / float(kRampFrames);
            }
            mixFrame(m, rows, cols, in + size_t(i) * cols, dst + size_t(i) * rows, g);
        }
        if (start != target)
            return;  // a volume ramp spans the whole block
    }
    const float g = target;
    if (rows == 2 && cols == 2) {
        const float m00 = g * m[0], m01 = g * m[1], m10 = g * m[2], m11 = g * m[3];
        for (; i < frames; ++i) {
            const float l = in[2 * i], r = in[2 * i + 1];
            dst[2 * i] += m00 * l + m01 * r;
            dst[2 * i + 1] += m10 * l + m11 * r;
        }
        return;
    }
    for (; i < frames; ++i)
        mixFrame(m, rows, cols, in + size_t(i) * cols, dst + size_t(i) * rows, g);
}

}  // namespace quvara::bass
