/*
 * Implements the front-cut buffer: the live bytes are m_pData[m_nStart, m_nEnd) inside m_nCapacity
 * allocated bytes.
 */
#include "net/bytebuffer.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

VByteBuffer::~VByteBuffer()
{
    std::free(m_pData);
}

bool VByteBuffer::Append(const void* data, size_t length)
{
    if (length == 0) {
        return true;
    }
    // Reclaims the consumed front before growing, so a buffer read as fast as it fills never
    // reallocates.
    if (length > m_nCapacity - m_nEnd) {
        Compact();
    }
    if (length > m_nCapacity - m_nEnd) {
        // Keeps m_nEnd + length at most half of SIZE_MAX, so the doubling below cannot overflow.
        if (length > SIZE_MAX / 2 - m_nEnd) {
            return false;
        }
        // Doubles from at least 256: appending 300 bytes to an empty buffer tries 256, then
        // settles on 512.
        size_t capacity = m_nCapacity < 256 ? 256 : m_nCapacity;
        while (capacity < m_nEnd + length) {
            capacity *= 2;
        }
        unsigned char* grown = static_cast<unsigned char*>(std::realloc(m_pData, capacity));
        if (!grown) {
            return false;
        }
        m_pData = grown;
        m_nCapacity = capacity;
    }
    std::memcpy(m_pData + m_nEnd, data, length);
    m_nEnd += length;
    return true;
}

void VByteBuffer::Consume(size_t count)
{
    m_nStart += count < Size() ? count : Size();
    // Rewinds both offsets to 0 once empty, so later appends start at the front again.
    if (m_nStart == m_nEnd) {
        m_nStart = m_nEnd = 0;
    }
}

void VByteBuffer::Truncate(size_t length)
{
    if (length < Size()) {
        m_nEnd = m_nStart + length;
    }
}

void VByteBuffer::Clear()
{
    m_nStart = m_nEnd = 0;
}

void VByteBuffer::Compact()
{
    if (m_nStart == 0) {
        return;
    }
    std::memmove(m_pData, m_pData + m_nStart, Size());
    m_nEnd -= m_nStart;
    m_nStart = 0;
}
