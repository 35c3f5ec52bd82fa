#include "audio/effects/dsp/CStdMemBuffer.h"

#include <algorithm>
#include <cstring>
#include <new>

CStdMemBuffer::CStdMemBuffer(unsigned int capacity)
{
    if (capacity > 0)
        m_storage = new (std::nothrow) unsigned char[capacity];
    m_capacity = m_storage ? capacity : 0;
    m_free = m_capacity;
}

CStdMemBuffer::~CStdMemBuffer()
{
    delete[] m_storage;
}

bool CStdMemBuffer::reserve(unsigned int capacity)
{
    if (capacity <= m_capacity)
        return true;
    auto* storage = new (std::nothrow) unsigned char[capacity];
    if (!storage)
        return false;
    delete[] m_storage;
    m_storage = storage;
    m_capacity = capacity;
    clear();
    return true;
}

void CStdMemBuffer::clear()
{
    m_read = m_write = 0;
    m_free = m_capacity;
}

int CStdMemBuffer::putBlock(const void* src, unsigned int n)
{
    if (n == 0 || m_capacity == 0 || !src)
        return 0;
    const auto* bytes = static_cast<const unsigned char*>(src);
    if (n > m_capacity) {
        clear();
        bytes += n - m_capacity;
        n = m_capacity;
    }
    if (n > m_free)
        dropBlock(n - m_free);
    const unsigned int first = std::min(n, m_capacity - m_write);
    std::memcpy(m_storage + m_write, bytes, first);
    std::memcpy(m_storage, bytes + first, n - first);
    m_write = (m_write + n) % m_capacity;
    m_free -= n;
    return 1;
}

void CStdMemBuffer::copyOut(void* dst, unsigned int from, unsigned int n) const
{
    auto* out = static_cast<unsigned char*>(dst);
    const unsigned int first = std::min(n, m_capacity - from);
    std::memcpy(out, m_storage + from, first);
    std::memcpy(out + first, m_storage, n - first);
}

unsigned int CStdMemBuffer::getBlock(void* dst, unsigned int n)
{
    n = std::min(n, getUsed());
    if (n == 0)
        return 0;
    if (dst)
        copyOut(dst, m_read, n);
    m_read = (m_read + n) % m_capacity;
    m_free += n;
    return n;
}

unsigned int CStdMemBuffer::readBlock(void* dst, unsigned int offset, unsigned int n) const
{
    if (offset >= m_capacity || getUsed() == 0)
        return 0;
    // The count is capped at what is held, not at what lies after the offset: callers
    // read the ring's raw contents there.
    n = std::min(n, getUsed());
    if (dst)
        copyOut(dst, (m_read + offset) % m_capacity, n);
    return n;
}

unsigned int CStdMemBuffer::dropBlock(unsigned int n)
{
    return getBlock(nullptr, n);
}
