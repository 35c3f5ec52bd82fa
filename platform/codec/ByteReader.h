#pragma once

// The byte sources a decoder reads from: a window of a file, a memory block that is not
// copied, or caller-supplied procedures. Positions are relative to the start of the source.

#include "platform/codec/AudioDecoder.h"

#include <cstdint>
#include <memory>
#include <string>

namespace quvara::codec {

class ByteReader
{
public:
    virtual ~ByteReader() = default;

    // Bytes read into `buffer`; 0 at the end; negative on a read error.
    virtual int64_t read(void* buffer, int64_t size) = 0;
    // False when the offset can't be reached; `offset == size()` is the end and allowed.
    virtual bool seek(int64_t offset) = 0;
    virtual int64_t position() const = 0;
    virtual int64_t size() const = 0;  // -1 when unknown

    static std::unique_ptr<ByteReader> file(const std::string& utf8Path, int64_t offset, int64_t length,
                                            DecodeError* error);
    static std::unique_ptr<ByteReader> memory(const void* data, int64_t size);
    static std::unique_ptr<ByteReader> procedures(ByteSource source);
};

}  // namespace quvara::codec
