#pragma once

#include <QString>

namespace quvara::test {

// Encodes generated audio (a stereo sine) into real files of the compressed and container
// formats, through the FFmpeg libraries. The files carry no tags: tests add what they need.
enum class AudioFileKind { Mp3, Flac, OggVorbis, M4a, Wma, Aiff };

// False when this FFmpeg build has no encoder or muxer for the kind; tests skip then.
bool canEncode(AudioFileKind kind);

// A file of `seconds` at 44.1 kHz stereo; false when it can't be encoded or written.
bool writeAudioFile(const QString& path, AudioFileKind kind, double seconds = 1.0, double frequency = 440.0);

// The usual file suffix of a kind ("mp3", "flac", "ogg", "m4a", "wma", "aiff").
QString suffixOf(AudioFileKind kind);

}  // namespace quvara::test
