#pragma once

// The one place every decoding stream of the program is created: from a Beatport reader,
// from the RAM cache of loaded tracks, from a memory copy of a streamed or local file, or
// from the file path.
#include <QString>
#include <cstdint>

struct BeatportReaderData;

namespace dj::audio {

struct TrackFile;

// A stream handle, 0 on failure. A non-zero mode reads the source into memory first; mode 0
// lets the audio library open the path. The last argument is not read.
unsigned int CreateBassStream(int mode, const QString& path, unsigned long long offset, unsigned long long length,
    unsigned int flags, char* unused = nullptr);

// File procedures over bytes in memory: the RAM cache entry (kept alive by the stream) or
// a private copy.
namespace ramfile {
struct User;
User* fromTrackFile(const QSharedPointer<TrackFile>& file);
User* fromBytes(QByteArray bytes);
void RAMFileCloseProc(void* user);
uint64_t RAMFileLenProc(void* user);
uint32_t RAMFileReadProc(void* buffer, uint32_t length, void* user);
int32_t RAMFileSeekProc(uint64_t offset, void* user);
} // namespace ramfile

// File procedures over a Beatport reader.
namespace beatportfile {
struct User;
void beatportFileCloseProc(void* user);
uint64_t beatportFileLenProc(void* user);
uint32_t beatportFileReadProc(void* buffer, uint32_t length, void* user);
int32_t beatportFileSeekProc(uint64_t offset, void* user);
} // namespace beatportfile

} // namespace dj::audio
