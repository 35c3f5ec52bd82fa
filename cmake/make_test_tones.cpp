// Writes the test sounds of the audio settings: master.wav (440 Hz on both channels),
// left.wav and right.wav (1 kHz on one channel, silence on the other). 44.1 kHz, 16-bit
// stereo, two seconds: longer than the one-second tests, which stop them.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

namespace {

void put16(std::vector<uint8_t>& out, uint16_t v)
{
    out.push_back(uint8_t(v & 0xff));
    out.push_back(uint8_t(v >> 8));
}

void put32(std::vector<uint8_t>& out, uint32_t v)
{
    put16(out, uint16_t(v & 0xffff));
    put16(out, uint16_t(v >> 16));
}

bool writeTone(const char* path, double hz, bool left, bool right)
{
    constexpr uint32_t kRate = 44100;
    constexpr uint32_t kFrames = kRate * 2;
    constexpr double kPi = 3.14159265358979323846;
    std::vector<uint8_t> out;
    const uint32_t dataBytes = kFrames * 4;
    out.insert(out.end(), {'R', 'I', 'F', 'F'});
    put32(out, 36 + dataBytes);
    out.insert(out.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    put32(out, 16);
    put16(out, 1);
    put16(out, 2);
    put32(out, kRate);
    put32(out, kRate * 4);
    put16(out, 4);
    put16(out, 16);
    out.insert(out.end(), {'d', 'a', 't', 'a'});
    put32(out, dataBytes);
    for (uint32_t i = 0; i < kFrames; ++i) {
        const auto s = int16_t(std::lround(16384.0 * std::sin(2.0 * kPi * hz * i / kRate)));
        put16(out, uint16_t(left ? s : 0));
        put16(out, uint16_t(right ? s : 0));
    }
    FILE* f = std::fopen(path, "wb");
    if (!f)
        return false;
    const bool ok = std::fwrite(out.data(), 1, out.size(), f) == out.size();
    return std::fclose(f) == 0 && ok;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 4)
        return 2;
    return writeTone(argv[1], 440.0, true, true) && writeTone(argv[2], 1000.0, true, false)
            && writeTone(argv[3], 1000.0, false, true)
        ? 0
        : 1;
}
