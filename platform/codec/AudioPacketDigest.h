#pragma once

// A fingerprint of a file's audio: the packets of its first audio stream, demuxed without
// decoding. Two files with equal digests carry the same audio whatever their tags, so a tag
// writer can prove it left the audio alone.

#include <cstdint>
#include <string>

namespace quvara::codec {

struct AudioPacketDigest
{
    int64_t packets = 0;
    int64_t bytes = 0;
    uint64_t hash[2] = {0, 0};

    friend bool operator==(const AudioPacketDigest& a, const AudioPacketDigest& b)
    {
        return a.packets == b.packets && a.bytes == b.bytes && a.hash[0] == b.hash[0] && a.hash[1] == b.hash[1];
    }
};

// False when the file can't be demuxed, has no audio stream, or no decoder for it.
bool digestAudioPackets(const std::string& utf8Path, AudioPacketDigest* digest);

}  // namespace quvara::codec
