/*
 * Encodes messages into one of two wire frames and decodes a received payload. A payload is the
 * header as four little-endian words, then each parameter as a little-endian 4-byte length and its
 * bytes. Stuffed frames wrap it between start and end bytes, escaping those bytes and appending a
 * checksum. Length-24 frames prefix it with a zero byte and a 3-byte big-endian total length.
 * DecodePayload reads the payload alone, without either framing.
 */
#include "net/wire.h"

#include "net/params.h"

#include <algorithm>
#include <climits>
#include <cstdlib>

namespace {

void PutLittleEndian(unsigned char* out, uint32_t value)
{
    out[0] = static_cast<unsigned char>(value);
    out[1] = static_cast<unsigned char>(value >> 8);
    out[2] = static_cast<unsigned char>(value >> 16);
    out[3] = static_cast<unsigned char>(value >> 24);
}

uint32_t GetLittleEndian(const unsigned char* in)
{
    return uint32_t(in[0]) | uint32_t(in[1]) << 8 | uint32_t(in[2]) << 16 | uint32_t(in[3]) << 24;
}

void PutHeader(unsigned char* out, const MessageHeader& header)
{
    PutLittleEndian(out, header.reserved);
    PutLittleEndian(out + 4, header.kind);
    PutLittleEndian(out + 8, header.requestId);
    PutLittleEndian(out + 12, header.callId);
}

// Writes the stuffed body bytes of one piece of the message and adds them to the byte sum.
class StuffedWriter
{
public:
    explicit StuffedWriter(unsigned char* out) : m_pOut(out) {}

    void Put(const unsigned char* data, size_t length)
    {
        for (size_t i = 0; i < length; ++i) {
            PutByte(data[i]);
        }
        m_nCount += length;
    }

    void PutByte(unsigned char byte)
    {
        // The sum takes the original byte before escaping, so the checksum covers the unstuffed
        // payload.
        m_nSum += byte;
        if (byte == kFrameEscape || byte == kFrameEnd || byte == kFrameStart) {
            *m_pOut++ = kFrameEscape;
            // 0xED stays 0xED; 0xEE and 0xEF become 0xEB and 0xEC.
            *m_pOut++ = byte == kFrameEscape ? kFrameEscape : static_cast<unsigned char>(byte - 3);
        } else {
            *m_pOut++ = byte;
        }
    }

    // (sum of the bytes + n(n + 1) / 2) modulo 256 equals the sum of (b(k) + k + 1).
    unsigned char Checksum() const
    {
        const uint64_t n = m_nCount;
        // For example, bytes 1 and 2 give a sum of 3 plus 2 × 3 / 2 = 6, the same as (1 + 1) + (2
        // + 2).
        return static_cast<unsigned char>(m_nSum + n * (n + 1) / 2);
    }

    unsigned char* End() const { return m_pOut; }

private:
    unsigned char* m_pOut;
    uint32_t m_nSum = 0;
    uint64_t m_nCount = 0;
};

uint64_t ParameterBlockLength(const VNetCallParams& params)
{
    uint64_t length = 0;
    for (uint32_t i = 0; i < params.GetCount(); ++i) {
        // Each entry adds its 4-byte length prefix; one 3-byte parameter gives 7.
        length += 4 + uint64_t(params.GetParam(i).length);
    }
    return length;
}

} // namespace

// Gives the same value as StuffedWriter's checksum over the same bytes, so a receiver can check an
// unstuffed payload with it.
unsigned char FrameChecksum(const unsigned char* data, size_t length)
{
    // Only the sum modulo 256 counts, so a wrapping byte sum is exact (and vectorises).
    unsigned char sum = 0;
    for (size_t i = 0; i < length; ++i) {
        sum += data[i];
    }
    const uint64_t n = length;
    return static_cast<unsigned char>(sum + n * (n + 1) / 2);
}

VWireFrame::~VWireFrame()
{
    std::free(m_pData);
}

bool VWireFrame::Encode(const MessageHeader& header, const VNetCallParams& params, int mode)
{
    // Any earlier frame is dropped first, so on every false return m_pData is null and m_nLength
    // is 0.
    std::free(m_pData);
    m_pData = nullptr;
    m_nLength = 0;

    const uint64_t paramLength = ParameterBlockLength(params);
    uint64_t capacity;
    if (mode == FramingStuffed) {
        // This is the worst case, where every payload byte and the checksum are escaped to two
        // bytes, plus the start and end bytes; the real length is set from the writer's end.
        capacity = 2 * (kMessageHeaderSize + paramLength + 1) + 2;
    } else if (mode == FramingLength24) {
        // The total counts the 4-byte prefix itself; with one 3-byte parameter it is 4 +
        // kMessageHeaderSize + 7.
        capacity = 4 + kMessageHeaderSize + paramLength;
        if (capacity > kMaxLength24Frame) {
            return false;
        }
    } else {
        return false;
    }
    // The frame goes to SendRaw with a signed 32-bit length.
    if (capacity > uint64_t(INT_MAX)) {
        return false;
    }
    unsigned char* frame = static_cast<unsigned char*>(std::malloc(size_t(capacity)));
    if (!frame) {
        return false;
    }

    unsigned char head[kMessageHeaderSize];
    PutHeader(head, header);
    unsigned char* end;
    if (mode == FramingStuffed) {
        frame[0] = kFrameStart;
        StuffedWriter writer(frame + 1);
        writer.Put(head, sizeof(head));
        for (uint32_t i = 0; i < params.GetCount(); ++i) {
            const VNetParamView entry = params.GetParam(i);
            unsigned char length[4];
            PutLittleEndian(length, entry.length);
            writer.Put(length, sizeof(length));
            writer.Put(entry.data, entry.length);
        }
        // The checksum is taken before its own byte is written, and that byte is escaped like any
        // other.
        writer.PutByte(writer.Checksum());
        end = writer.End();
        *end++ = kFrameEnd;
    } else {
        const uint32_t total = uint32_t(capacity);
        frame[0] = 0;
        // For example, a total of 0x012345 gives the bytes 00 01 23 45.
        frame[1] = static_cast<unsigned char>(total >> 16);
        frame[2] = static_cast<unsigned char>(total >> 8);
        frame[3] = static_cast<unsigned char>(total);
        std::copy(head, head + sizeof(head), frame + 4);
        end = frame + 4 + sizeof(head);
        for (uint32_t i = 0; i < params.GetCount(); ++i) {
            const VNetParamView entry = params.GetParam(i);
            PutLittleEndian(end, entry.length);
            end = std::copy(entry.data, entry.data + entry.length, end + 4);
        }
    }
    m_pData = frame;
    m_nLength = int(end - frame);
    return true;
}

bool DecodePayload(const unsigned char* payload, size_t length, MessageHeader& header, VNetCallParams& params)
{
    if (length < kMessageHeaderSize) {
        return false;
    }
    header.reserved = GetLittleEndian(payload);
    header.kind = GetLittleEndian(payload + 4);
    header.requestId = GetLittleEndian(payload + 8);
    header.callId = GetLittleEndian(payload + 12);

    size_t offset = kMessageHeaderSize;
    // Each entry takes the next index even when it is empty, so a zero-length entry leaves its
    // index unset and later entries keep their positions.
    for (uint32_t index = 0; offset < length; ++index) {
        // Fewer than four bytes left cannot hold a length, so trailing bytes fail the decode.
        if (length - offset < 4) {
            return false;
        }
        const uint32_t entryLength = GetLittleEndian(payload + offset);
        offset += 4;
        // Compared against the bytes remaining rather than added to the offset, so a huge length
        // cannot overflow.
        if (entryLength > length - offset) {
            return false;
        }
        if (entryLength != 0) {
            params.SetParam(index, payload + offset, entryLength);
        }
        offset += entryLength;
    }
    // A payload of only the header gives no parameters; on a false return, entries already set
    // stay in params.
    return true;
}
