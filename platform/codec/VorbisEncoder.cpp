#include "platform/codec/VorbisEncoder.h"

#include <vorbis/vorbisenc.h>

#include <algorithm>
#include <random>

namespace quvara::codec {
namespace {
constexpr int kVorbisChunkFrames = 4096;
constexpr int64_t kFirstPagePackets = 2;
}

struct VorbisEncoder::State
{
    vorbis_info info{};
    vorbis_comment comment{};
    vorbis_dsp_state dsp{};
    vorbis_block block{};
    ogg_stream_state stream{};
    bool dspReady = false;
    bool streamReady = false;
    int64_t audioPackets = 0;

    ~State()
    {
        if (streamReady)
            ogg_stream_clear(&stream);
        if (dspReady) {
            vorbis_block_clear(&block);
            vorbis_dsp_clear(&dsp);
        }
        vorbis_comment_clear(&comment);
        vorbis_info_clear(&info);
    }
};

std::unique_ptr<AudioEncoder> VorbisEncoder::create(float quality, const PcmFormat& format, EncodedSink sink,
                                                    const VorbisTags& tags)
{
    if (format.channels < 1 || format.channels > 255 || format.sampleRate <= 0)
        return nullptr;
    auto state = std::make_unique<State>();
    vorbis_info_init(&state->info);
    vorbis_comment_init(&state->comment);
    if (vorbis_encode_init_vbr(&state->info, format.channels, format.sampleRate, std::clamp(quality, -0.1f, 1.0f)) != 0)
        return nullptr;
    for (const auto& [name, value] : tags)
        vorbis_comment_add_tag(&state->comment, name.c_str(), value.c_str());
    if (vorbis_analysis_init(&state->dsp, &state->info) != 0)
        return nullptr;
    vorbis_block_init(&state->dsp, &state->block);
    state->dspReady = true;
    std::random_device random;
    if (ogg_stream_init(&state->stream, int(random() & 0x7fffffff)) != 0)
        return nullptr;
    state->streamReady = true;

    ogg_packet id{};
    ogg_packet comments{};
    ogg_packet codebooks{};
    if (vorbis_analysis_headerout(&state->dsp, &state->comment, &id, &comments, &codebooks) != 0)
        return nullptr;
    ogg_stream_packetin(&state->stream, &id);
    ogg_stream_packetin(&state->stream, &comments);
    ogg_stream_packetin(&state->stream, &codebooks);

    std::unique_ptr<VorbisEncoder> encoder(new VorbisEncoder(format, std::move(sink), std::move(state)));
    encoder->deliverPages(true);  // the headers end a page of their own, as decoders expect
    return encoder;
}

VorbisEncoder::VorbisEncoder(const PcmFormat& format, EncodedSink sink, std::unique_ptr<State> state)
    : FrameEncoder(format, std::move(sink)), m_state(std::move(state))
{
}

VorbisEncoder::~VorbisEncoder() = default;

bool VorbisEncoder::encode(const uint8_t* pcm, int64_t frames)
{
    const int channels = format().channels;
    while (frames > 0) {
        const int count = int(std::min<int64_t>(frames, kVorbisChunkFrames));
        float** buffer = vorbis_analysis_buffer(&m_state->dsp, count);
        if (format().isFloat) {
            const auto* in = reinterpret_cast<const float*>(pcm);
            for (int c = 0; c < channels; ++c)
                for (int i = 0; i < count; ++i)
                    buffer[c][i] = in[i * channels + c];
        } else {
            const auto* in = reinterpret_cast<const int16_t*>(pcm);
            for (int c = 0; c < channels; ++c)
                for (int i = 0; i < count; ++i)
                    buffer[c][i] = float(in[i * channels + c]) / 32768.0f;
        }
        if (vorbis_analysis_wrote(&m_state->dsp, count) != 0 || !drain(false))
            return false;
        pcm += int64_t(count) * format().bytesPerFrame();
        frames -= count;
    }
    return true;
}

bool VorbisEncoder::flush()
{
    return vorbis_analysis_wrote(&m_state->dsp, 0) == 0 && drain(true);
}

// Moves finished blocks through the encoder and delivers the pages they complete.
bool VorbisEncoder::drain(bool flushPages)
{
    while (vorbis_analysis_blockout(&m_state->dsp, &m_state->block) == 1) {
        if (vorbis_analysis(&m_state->block, nullptr) != 0 || vorbis_bitrate_addblock(&m_state->block) != 0)
            return false;
        ogg_packet packet;
        while (vorbis_bitrate_flushpacket(&m_state->dsp, &packet) == 1) {
            ogg_stream_packetin(&m_state->stream, &packet);
            // The first audio page closes after two packets: a reader places the stream's
            // start from the first page that carries a granule position, and one that places
            // it from the end-of-stream page (a short recording's only page) cuts its last
            // block short.
            deliverPages(++m_state->audioPackets == kFirstPagePackets);
        }
    }
    if (flushPages)
        deliverPages(true);
    return true;
}

// Complete pages go out; `flush` also closes the page being filled.
void VorbisEncoder::deliverPages(bool flush)
{
    ogg_page page;
    while ((flush ? ogg_stream_flush(&m_state->stream, &page) : ogg_stream_pageout(&m_state->stream, &page)) != 0) {
        deliver(page.header, page.header_len);
        deliver(page.body, page.body_len);
    }
}

}  // namespace quvara::codec
