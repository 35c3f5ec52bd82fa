#include "platform/codec/Mp3Encoder.h"

#include <lame/lame.h>

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <span>
#include <sstream>

namespace quvara::codec {
namespace {

constexpr int kMp3ChunkFrames = 8192;

struct Mp3Options
{
    int minKbps = 0;   // -b
    int maxKbps = 0;   // -B
    int vbrQuality = -1;  // -V
    bool id3v2 = false;
};

bool parseInt(const std::string& text, int* value)
{
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, *value);
    return ec == std::errc() && ptr == end;
}

// The LAME command-line options recordings use; anything else is refused.
bool parseOptions(const std::string& text, Mp3Options* options)
{
    std::istringstream in(text);
    std::string token;
    while (in >> token) {
        if (token == "--freeformat") {
            // accepted; see create()
        } else if (token == "--add-id3v2") {
            options->id3v2 = true;
        } else if (token.size() >= 2 && token[0] == '-' && (token[1] == 'b' || token[1] == 'B' || token[1] == 'V')) {
            std::string value = token.substr(2);
            if (value.empty() && !(in >> value))
                return false;
            int number = 0;
            if (!parseInt(value, &number))
                return false;
            if (token[1] == 'b')
                options->minKbps = number;
            else if (token[1] == 'B')
                options->maxKbps = number;
            else
                options->vbrQuality = number;
        } else {
            return false;
        }
    }
    if (options->vbrQuality > 9 || options->minKbps < 0 || options->maxKbps < 0)
        return false;
    return true;
}

// The standard bit rate nearest to `kbps` (the higher one on a tie) for the frames LAME
// writes at this sample rate.
int nearestStandardBitRate(int kbps, int sampleRate)
{
    static constexpr int kMpeg1[] = {32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320};
    static constexpr int kMpeg2[] = {8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160};
    const auto rates = sampleRate >= 32000 ? std::span<const int>(kMpeg1) : std::span<const int>(kMpeg2);
    int best = rates.front();
    for (int rate : rates)
        if (std::abs(rate - kbps) <= std::abs(best - kbps))
            best = rate;
    return best;
}

bool isMp3Rate(int rate)
{
    static constexpr int kRates[] = {8000, 11025, 12000, 16000, 22050, 24000, 32000, 44100, 48000};
    return std::find(std::begin(kRates), std::end(kRates), rate) != std::end(kRates);
}

void putBigEndian(std::vector<unsigned char>& out, uint32_t value, bool syncSafe)
{
    for (int i = 3; i >= 0; --i)
        out.push_back(syncSafe ? (value >> (7 * i)) & 0x7f : (value >> (8 * i)) & 0xff);
}

}  // namespace

std::unique_ptr<AudioEncoder> Mp3Encoder::create(const std::string& options, const PcmFormat& format,
                                                 EncodedSink sink)
{
    Mp3Options parsed;
    if (!parseOptions(options, &parsed) || format.channels < 1 || format.channels > 2 || format.sampleRate <= 0)
        return nullptr;
    lame_global_flags* lame = lame_init();
    if (!lame)
        return nullptr;
    lame_set_in_samplerate(lame, format.sampleRate);
    lame_set_num_channels(lame, format.channels);
    if (format.channels == 1)
        lame_set_mode(lame, MONO);
    if (isMp3Rate(format.sampleRate))
        lame_set_out_samplerate(lame, format.sampleRate);
    lame_set_bWriteVbrTag(lame, 0);
    lame_set_write_id3tag_automatic(lame, 0);
    // Free-format frames (what "--freeformat" literally asks for) are unreadable to most
    // players, FFmpeg included, and LAME aborts on some of them; every rate goes to the
    // nearest standard one instead.
    if (parsed.vbrQuality >= 0) {
        lame_set_VBR(lame, vbr_default);
        lame_set_VBR_q(lame, parsed.vbrQuality);
        if (parsed.minKbps > 0)
            lame_set_VBR_min_bitrate_kbps(lame, nearestStandardBitRate(parsed.minKbps, format.sampleRate));
        if (parsed.maxKbps > 0)
            lame_set_VBR_max_bitrate_kbps(lame, nearestStandardBitRate(parsed.maxKbps, format.sampleRate));
    } else {
        const int kbps = parsed.minKbps > 0 ? parsed.minKbps : (parsed.maxKbps > 0 ? parsed.maxKbps : 128);
        lame_set_VBR(lame, vbr_off);
        lame_set_brate(lame, nearestStandardBitRate(kbps, format.sampleRate));
    }
    if (lame_init_params(lame) < 0) {
        lame_close(lame);
        return nullptr;
    }
    std::unique_ptr<Mp3Encoder> encoder(new Mp3Encoder(format, std::move(sink), lame));
    if (parsed.id3v2)
        encoder->writeId3v2();
    return encoder;
}

Mp3Encoder::Mp3Encoder(const PcmFormat& format, EncodedSink sink, lame_global_struct* lame)
    : FrameEncoder(format, std::move(sink)), m_lame(lame), m_buffer(size_t(kMp3ChunkFrames * 5 / 4 + 7200))
{
}

Mp3Encoder::~Mp3Encoder()
{
    lame_close(m_lame);
}

// A minimal ID3v2.3 tag naming the encoder (a tag needs at least one frame).
void Mp3Encoder::writeId3v2()
{
    const std::string software = std::string("LAME ") + get_lame_version();
    std::vector<unsigned char> frame = {'T', 'S', 'S', 'E'};
    putBigEndian(frame, uint32_t(software.size() + 1), false);
    frame.insert(frame.end(), {0, 0, 0});  // flags, then ISO-8859-1 text encoding
    frame.insert(frame.end(), software.begin(), software.end());
    std::vector<unsigned char> tag = {'I', 'D', '3', 3, 0, 0};
    putBigEndian(tag, uint32_t(frame.size()), true);
    tag.insert(tag.end(), frame.begin(), frame.end());
    deliver(tag.data(), int64_t(tag.size()));
}

bool Mp3Encoder::encode(const uint8_t* pcm, int64_t frames)
{
    const int channels = format().channels;
    while (frames > 0) {
        const int count = int(std::min<int64_t>(frames, kMp3ChunkFrames));
        int bytes;
        if (format().isFloat) {
            const auto* samples = reinterpret_cast<const float*>(pcm);
            bytes = channels == 2 ? lame_encode_buffer_interleaved_ieee_float(m_lame, samples, count, m_buffer.data(),
                                                                               int(m_buffer.size()))
                                  : lame_encode_buffer_ieee_float(m_lame, samples, samples, count, m_buffer.data(),
                                                                  int(m_buffer.size()));
        } else {
            // LAME's 16-bit entry points take non-const pointers but only read them.
            auto* samples = const_cast<short*>(reinterpret_cast<const short*>(pcm));
            bytes = channels == 2
                        ? lame_encode_buffer_interleaved(m_lame, samples, count, m_buffer.data(), int(m_buffer.size()))
                        : lame_encode_buffer(m_lame, samples, samples, count, m_buffer.data(), int(m_buffer.size()));
        }
        if (bytes < 0)
            return false;
        deliver(m_buffer.data(), bytes);
        pcm += int64_t(count) * format().bytesPerFrame();
        frames -= count;
    }
    return true;
}

bool Mp3Encoder::flush()
{
    const int bytes = lame_encode_flush(m_lame, m_buffer.data(), int(m_buffer.size()));
    if (bytes < 0)
        return false;
    deliver(m_buffer.data(), bytes);
    return true;
}

}  // namespace quvara::codec
