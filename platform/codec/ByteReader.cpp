#include "platform/codec/ByteReader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace quvara::codec {
namespace {

// A source of known size read at any offset: a file window or a memory block.
class SizedReader : public ByteReader
{
public:
    explicit SizedReader(int64_t size) : m_size(size) {}

    int64_t read(void* buffer, int64_t size) override
    {
        const int64_t n = std::min(size, m_size - m_pos);
        if (n <= 0)
            return 0;
        const int64_t got = readAt(buffer, n, m_pos);
        if (got > 0)
            m_pos += got;
        return got;
    }
    bool seek(int64_t offset) override
    {
        if (offset < 0 || offset > m_size)
            return false;
        m_pos = offset;
        return true;
    }
    int64_t position() const override { return m_pos; }
    int64_t size() const override { return m_size; }

protected:
    virtual int64_t readAt(void* buffer, int64_t size, int64_t offset) = 0;

private:
    int64_t m_size;
    int64_t m_pos = 0;
};

class FileReader final : public SizedReader
{
public:
    FileReader(int fd, int64_t begin, int64_t size) : SizedReader(size), m_fd(fd), m_begin(begin) {}
    ~FileReader() override { ::close(m_fd); }

private:
    int64_t readAt(void* buffer, int64_t size, int64_t offset) override
    {
        ssize_t got;
        do {
            got = ::pread(m_fd, buffer, size_t(size), off_t(m_begin + offset));
        } while (got < 0 && errno == EINTR);
        return got < 0 ? -1 : int64_t(got);
    }

    int m_fd;
    int64_t m_begin;
};

class MemoryReader final : public SizedReader
{
public:
    MemoryReader(const void* data, int64_t size) : SizedReader(size), m_data(static_cast<const uint8_t*>(data)) {}

private:
    int64_t readAt(void* buffer, int64_t size, int64_t offset) override
    {
        std::memcpy(buffer, m_data + offset, size_t(size));
        return size;
    }

    const uint8_t* m_data;
};

// Caller procedures. Their read ends with 0 or -1 (both mean the end here) and their seek
// refuses the end offset itself, which we keep as a local "at end" state instead.
class ProcedureReader final : public ByteReader
{
public:
    explicit ProcedureReader(ByteSource source) : m_source(std::move(source))
    {
        m_size = m_source.length ? m_source.length() : -1;
        if (m_size < 0)
            m_size = -1;
    }

    int64_t read(void* buffer, int64_t size) override
    {
        if (m_atEnd || !m_source.read || size <= 0)
            return 0;
        if (m_size >= 0)
            size = std::min(size, m_size - m_pos);
        if (size <= 0)
            return 0;
        const int64_t got = m_source.read(buffer, size);
        if (got <= 0) {
            m_atEnd = true;
            return 0;
        }
        m_pos += std::min(got, size);
        return std::min(got, size);
    }
    bool seek(int64_t offset) override
    {
        if (offset < 0 || (m_size >= 0 && offset > m_size))
            return false;
        if (offset == m_pos && !m_atEnd)
            return true;
        if (m_size >= 0 && offset == m_size) {
            m_pos = offset;
            m_atEnd = true;
            return true;
        }
        if (!m_source.seek || !m_source.seek(offset))
            return false;
        m_pos = offset;
        m_atEnd = false;
        return true;
    }
    int64_t position() const override { return m_pos; }
    int64_t size() const override { return m_size; }

private:
    ByteSource m_source;
    int64_t m_size = -1;
    int64_t m_pos = 0;
    bool m_atEnd = false;
};

}  // namespace

std::unique_ptr<ByteReader> ByteReader::file(const std::string& utf8Path, int64_t offset, int64_t length,
                                             DecodeError* error)
{
    auto fail = [&](DecodeError e) -> std::unique_ptr<ByteReader> {
        if (error)
            *error = e;
        return nullptr;
    };
    if (utf8Path.empty() || offset < 0 || length < 0)
        return fail(DecodeError::FileOpen);
    const int fd = ::open(utf8Path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return fail(DecodeError::FileOpen);
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || offset > st.st_size) {
        ::close(fd);
        return fail(DecodeError::FileOpen);
    }
    int64_t size = int64_t(st.st_size) - offset;
    if (length > 0)
        size = std::min(size, length);
    return std::make_unique<FileReader>(fd, offset, size);
}

std::unique_ptr<ByteReader> ByteReader::memory(const void* data, int64_t size)
{
    if (!data || size < 0)
        return nullptr;
    return std::make_unique<MemoryReader>(data, size);
}

std::unique_ptr<ByteReader> ByteReader::procedures(ByteSource source)
{
    if (!source.read)
        return nullptr;
    return std::make_unique<ProcedureReader>(std::move(source));
}

}  // namespace quvara::codec
