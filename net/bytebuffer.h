#ifndef NET_BYTEBUFFER_H
#define NET_BYTEBUFFER_H

#include <cstddef>

// A growing byte buffer that readers cut from the front. Cutting only moves a start
// offset, so reading many frames out of one chunk costs no copy per frame; what is left
// moves to the front when an append needs the room. Neither cutting nor Clear() gives
// memory back, so bytes a reader is delivering stay valid while a handler empties the
// buffer; only the next Append may move them.
class VByteBuffer
{
public:
    VByteBuffer() = default;
    ~VByteBuffer();
    VByteBuffer(const VByteBuffer&) = delete;
    VByteBuffer& operator=(const VByteBuffer&) = delete;

    // False when memory runs out; the buffer is then unchanged.
    bool Append(const void* data, size_t length);
    // Removes count bytes (at most Size()) from the front.
    void Consume(size_t count);
    // Keeps the first length bytes (at most Size()).
    void Truncate(size_t length);
    void Clear();

    unsigned char* Data() { return m_pData + m_nStart; }
    size_t Size() const { return m_nEnd - m_nStart; }

private:
    void Compact();

    unsigned char* m_pData = nullptr;
    size_t m_nStart = 0;
    size_t m_nEnd = 0;
    size_t m_nCapacity = 0;
};

#endif
