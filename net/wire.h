#ifndef NET_WIRE_H
#define NET_WIRE_H

#include <cstddef>
#include <cstdint>

class VNetCallParams;

// The 16 bytes in front of every message payload, four little-endian words on the wire.
struct MessageHeader
{
    uint32_t reserved; // 0 in a new request, echoed in its reply
    uint32_t kind;     // a MessageKind
    uint32_t requestId;
    uint32_t callId;
};

enum MessageKind : uint32_t
{
    KindCall = 1,
    KindRequest = 2,
    KindReply = 3
};

enum FramingMode : int32_t
{
    FramingStuffed = 0,
    FramingText = 1,
    FramingRawText = 2,
    FramingBer = 4,
    FramingLength16 = 5,
    FramingLength24 = 6,
    FramingAuto = 7
};

const size_t kMessageHeaderSize = 16;

// Stuffed frames: start and end bytes, and the escape byte that opens a pair in the body.
const unsigned char kFrameStart = 0xEF;
const unsigned char kFrameEnd = 0xEE;
const unsigned char kFrameEscape = 0xED;

// Largest total a Length24 prefix can express (the prefix counted).
const uint32_t kMaxLength24Frame = 0xFFFFFF;

// Bytes a receive buffer keeps at most between chunks; beyond it they are dropped.
const size_t kMaxReceiveBuffer = 16u * 1024u * 1024u;

// The checksum of a stuffed frame over the unescaped header and parameter block:
// the sum of (b(k) + k + 1) modulo 256.
unsigned char FrameChecksum(const unsigned char* data, size_t length);

// One encoded frame in a buffer of its own, sized up front for the worst case.
class VWireFrame
{
public:
    VWireFrame() = default;
    ~VWireFrame();
    VWireFrame(const VWireFrame&) = delete;
    VWireFrame& operator=(const VWireFrame&) = delete;

    // Encodes header and params in FramingStuffed or FramingLength24. False for any other
    // mode, a Length24 frame longer than kMaxLength24Frame, or no memory.
    bool Encode(const MessageHeader& header, const VNetCallParams& params, int mode);

    const unsigned char* Data() const { return m_pData; }
    int Length() const { return m_nLength; }

private:
    unsigned char* m_pData = nullptr;
    int m_nLength = 0;
};

// Turns a received payload into its header and parameters (entries with L = 0 stay
// absent). False, with params in an unspecified state, when the payload is shorter than
// a header or an entry runs past its end: such a message is dropped whole. Nothing
// outside the payload is read.
bool DecodePayload(const unsigned char* payload, size_t length, MessageHeader& header,
                   VNetCallParams& params);

#endif
