#ifndef TESTS_SUPPORT_PEER_CODEC_H
#define TESTS_SUPPORT_PEER_CODEC_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The loopback peer's own small codec of stuffed admin frames. It shares no code with
// the library's codec, so that each checks the other.

// Parameter entries by index; an empty entry is an absent one.
using PeerParams = std::vector<std::string>;

struct PeerMessage
{
    uint32_t reserved = 0;
    uint32_t kind = 0;
    uint32_t requestId = 0;
    uint32_t callId = 0;
    PeerParams params;
};

// A parameter entry holding a little-endian 32-bit number.
std::string PeerInt(uint32_t value);

// The whole stuffed frame of message: start byte, escaped body with checksum, end byte.
std::string EncodePeerFrame(const PeerMessage& message);

// Header and parameters of one unescaped payload; false when it is not a whole message.
bool DecodePeerPayload(const std::string& payload, PeerMessage& message);

// Cuts stuffed frames out of a byte stream that may arrive in any pieces.
class PeerFrameDecoder
{
public:
    // Adds bytes and appends every message they complete to out.
    void Feed(const char* data, size_t length, std::vector<PeerMessage>& out);

    // Frames dropped for a wrong checksum, a bad escape or a body that is no message.
    int BadFrames() const { return m_nBadFrames; }

private:
    void Frame(const std::string& body, std::vector<PeerMessage>& out);

    std::string m_buffer;
    int m_nBadFrames = 0;
};

#endif
