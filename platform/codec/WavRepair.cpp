#include "platform/codec/WavRepair.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <vector>

namespace quvara::codec {
namespace {

constexpr int64_t kRepairRiffLimit = 0xFFFFFFFFLL;
constexpr int64_t kRepairHeaderScan = 4096;

uint32_t repairLe32(const unsigned char* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

bool repairPut(int fd, int64_t offset, uint64_t value, int bytes)
{
    unsigned char out[8];
    for (int i = 0; i < bytes; ++i)
        out[i] = (unsigned char)((value >> (8 * i)) & 0xff);
    return ::pwrite(fd, out, size_t(bytes), off_t(offset)) == bytes;
}

struct RepairFd
{
    int fd;
    ~RepairFd()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

}  // namespace

WavRepairResult repairWavHeader(const std::string& utf8Path)
{
    WavRepairResult result;
    RepairFd file{::open(utf8Path.c_str(), O_RDWR | O_CLOEXEC)};
    if (file.fd < 0)
        return result;
    struct stat st{};
    if (::fstat(file.fd, &st) != 0 || !S_ISREG(st.st_mode))
        return result;
    const int64_t fileSize = int64_t(st.st_size);
    std::vector<unsigned char> head(size_t(std::min<int64_t>(fileSize, kRepairHeaderScan)));
    if (head.size() < 12 || ::pread(file.fd, head.data(), head.size(), 0) != ssize_t(head.size()))
        return result;
    const bool rf64 = std::memcmp(head.data(), "RF64", 4) == 0;
    if ((!rf64 && std::memcmp(head.data(), "RIFF", 4) != 0) || std::memcmp(head.data() + 8, "WAVE", 4) != 0)
        return result;

    // Walk the chunks up to "data"; the header's own sizes of "data" are what is stale.
    int64_t at = 12;
    int64_t ds64 = -1, junk = -1, fact = -1, dataChunk = -1;
    int blockAlign = 0;
    while (at + 8 <= int64_t(head.size())) {
        const unsigned char* chunk = head.data() + at;
        const uint32_t size = repairLe32(chunk + 4);
        if (std::memcmp(chunk, "data", 4) == 0) {
            dataChunk = at;
            break;
        }
        if (std::memcmp(chunk, "ds64", 4) == 0)
            ds64 = at;
        else if (std::memcmp(chunk, "JUNK", 4) == 0 && size >= 28)
            junk = at;
        else if (std::memcmp(chunk, "fact", 4) == 0 && size >= 4)
            fact = at;
        else if (std::memcmp(chunk, "fmt ", 4) == 0 && size >= 16 && at + 8 + 16 <= int64_t(head.size()))
            blockAlign = int(chunk[8 + 12]) | int(chunk[8 + 13]) << 8;
        at += 8 + int64_t(size) + int64_t(size & 1);
    }
    if (dataChunk < 0 || blockAlign <= 0 || (rf64 && ds64 < 0))
        return result;
    const int64_t dataOffset = dataChunk + 8;
    const int64_t available = std::max<int64_t>(0, fileSize - dataOffset);
    const int64_t dataBytes = available - available % blockAlign;
    if (dataOffset + dataBytes != fileSize && ::ftruncate(file.fd, off_t(dataOffset + dataBytes)) != 0)
        return result;
    const int64_t riffSize = dataOffset - 8 + dataBytes;
    const int64_t frames = dataBytes / blockAlign;

    bool asRf64 = rf64;
    int64_t table = ds64;
    if (!rf64 && riffSize > kRepairRiffLimit) {
        // Passed 4 GiB before it could turn itself into RF64: the reserved room takes "ds64".
        if (junk != 12)
            return result;
        if (::pwrite(file.fd, "RF64", 4, 0) != 4 || ::pwrite(file.fd, "ds64", 4, 12) != 4)
            return result;
        asRf64 = true;
        table = 12;
    }
    bool ok = true;
    if (asRf64) {
        ok = repairPut(file.fd, 4, 0xFFFFFFFFu, 4) && repairPut(file.fd, table + 8, uint64_t(riffSize), 8)
             && repairPut(file.fd, table + 16, uint64_t(dataBytes), 8) && repairPut(file.fd, table + 24, uint64_t(frames), 8)
             && repairPut(file.fd, dataChunk + 4, 0xFFFFFFFFu, 4);
    } else {
        ok = repairPut(file.fd, 4, uint64_t(riffSize), 4) && repairPut(file.fd, dataChunk + 4, uint64_t(dataBytes), 4);
    }
    if (ok && fact >= 0)
        ok = repairPut(file.fd, fact + 8, uint64_t(std::min<int64_t>(frames, 0xFFFFFFFF)), 4);
    result.ok = ok;
    result.dataBytes = dataBytes;
    return result;
}

}  // namespace quvara::codec
