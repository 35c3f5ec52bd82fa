#pragma once

// Fixed-capacity byte ring buffer. Writing more than fits discards the oldest bytes. No
// locking: callers sharing one buffer across threads hold their own lock.
class CStdMemBuffer
{
public:
    explicit CStdMemBuffer(unsigned int capacity);
    ~CStdMemBuffer();
    CStdMemBuffer(const CStdMemBuffer&) = delete;
    CStdMemBuffer& operator=(const CStdMemBuffer&) = delete;

    void clear();
    // Gives a buffer with less room `capacity` bytes of new, empty storage (false when that
    // fails); a buffer with enough room is left as it is. Never call it beside a reader.
    bool reserve(unsigned int capacity);
    unsigned int getFree() const { return m_free; }
    unsigned int getUsed() const { return m_capacity - m_free; }
    unsigned int getTotal() const { return m_capacity; }
    unsigned char* getInternalData() const { return m_storage; }

    // 0 for n == 0 or a buffer without storage, else 1.
    int putBlock(const void* src, unsigned int n);
    // Copies (a null dst only drops) up to n of the oldest bytes and consumes them.
    unsigned int getBlock(void* dst, unsigned int n);
    // Copies up to n bytes starting `offset` bytes after the oldest one, without consuming.
    unsigned int readBlock(void* dst, unsigned int offset, unsigned int n) const;
    unsigned int dropBlock(unsigned int n);

private:
    void copyOut(void* dst, unsigned int from, unsigned int n) const;

    unsigned char* m_storage = nullptr;
    unsigned int m_read = 0;
    unsigned int m_write = 0;
    unsigned int m_free = 0;
    unsigned int m_capacity = 0;
};
