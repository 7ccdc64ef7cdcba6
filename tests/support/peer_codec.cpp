/*
 * Encodes and decodes the stuffed frames of a loopback peer. A message becomes four little-endian
 * header words, then each parameter as a length word followed by its bytes, then a one-byte
 * checksum. Every start, end and escape byte inside is escaped, and the whole sits between a start
 * and an end byte. PeerFrameDecoder keeps unconsumed bytes in m_buffer across Feed calls, cuts out
 * each start-to-end span and hands it to Frame. Frame unescapes the span, checks the checksum and
 * calls DecodePeerPayload. A dropped frame only raises m_nBadFrames.
 */
#include "tests/support/peer_codec.h"

namespace {

const unsigned char kStart = 0xEF;
const unsigned char kEnd = 0xEE;
const unsigned char kEscape = 0xED;

// Writes the least significant byte first, so 0x01020304 goes out as 04 03 02 01.
void PutWord(std::string& out, uint32_t value)
{
    for (int shift = 0; shift < 32; shift += 8)
        out.push_back(static_cast<char>((value >> shift) & 0xFF));
}

uint32_t GetWord(const std::string& in, size_t offset)
{
    uint32_t value = 0;
    // Reads from offset+3 down to offset, which undoes PutWord; the caller must make sure four
    // bytes are there.
    for (int i = 3; i >= 0; --i)
        value = (value << 8) | static_cast<unsigned char>(in[offset + i]);
    return value;
}

unsigned char Checksum(const std::string& plain)
{
    unsigned sum = 0;
    for (size_t k = 0; k < plain.size(); ++k)
        sum += static_cast<unsigned char>(plain[k]) + static_cast<unsigned>(k) + 1;
    return static_cast<unsigned char>(sum & 0xFF);
}

void PutEscaped(std::string& out, unsigned char byte)
{
    switch (byte) {
    // The escape byte must be doubled, or the decoder would take the byte after it for an escape
    // code.
    case kEscape:
        out += "\xED\xED";
        break;
    case kEnd:
        out += "\xED\xEB";
        break;
    case kStart:
        out += "\xED\xEC";
        break;
    default:
        out.push_back(static_cast<char>(byte));
    }
}

} // namespace

std::string PeerInt(uint32_t value)
{
    std::string entry;
    PutWord(entry, value);
    return entry;
}

std::string EncodePeerFrame(const PeerMessage& message)
{
    std::string plain;
    PutWord(plain, message.reserved);
    PutWord(plain, message.kind);
    PutWord(plain, message.requestId);
    PutWord(plain, message.callId);
    for (const std::string& entry : message.params) {
        PutWord(plain, static_cast<uint32_t>(entry.size()));
        plain += entry;
    }
    // The body can hold no raw start or end byte, so the decoder can find frame edges by a plain
    // search.
    std::string frame(1, static_cast<char>(kStart));
    for (char byte : plain)
        PutEscaped(frame, static_cast<unsigned char>(byte));
    // The checksum byte is escaped as well, because it can equal any of the three special bytes.
    PutEscaped(frame, Checksum(plain));
    frame.push_back(static_cast<char>(kEnd));
    return frame;
}

bool DecodePeerPayload(const std::string& payload, PeerMessage& message)
{
    if (payload.size() < 16)
        return false;
    message.reserved = GetWord(payload, 0);
    message.kind = GetWord(payload, 4);
    message.requestId = GetWord(payload, 8);
    message.callId = GetWord(payload, 12);
    message.params.clear();
    size_t offset = 16;
    while (offset < payload.size()) {
        // Every parameter needs a whole length word, so one to three trailing bytes fail the
        // payload.
        if (payload.size() - offset < 4)
            return false;
        uint32_t length = GetWord(payload, offset);
        offset += 4;
        // The check subtracts rather than adding offset and length, so a huge length word cannot
        // wrap the sum.
        if (payload.size() - offset < length)
            return false;
        message.params.push_back(payload.substr(offset, length));
        offset += length;
    }
    return true;
}

void PeerFrameDecoder::Feed(const char* data, size_t length, std::vector<PeerMessage>& out)
{
    m_buffer.append(data, length);
    for (;;) {
        // Bytes before the first start byte are noise and are dropped. With no start byte at all,
        // the whole buffer goes.
        size_t start = m_buffer.find(static_cast<char>(kStart));
        if (start == std::string::npos) {
            m_buffer.clear();
            return;
        }
        // The search for the end byte begins at the start byte, so an end byte left over from
        // earlier noise is not taken.
        size_t end = m_buffer.find(static_cast<char>(kEnd), start);
        if (end == std::string::npos) {
            // A frame without its end yet is kept from its start byte, so the next Feed can
            // complete it.
            m_buffer.erase(0, start);
            return;
        }
        // The body excludes both edge bytes; the buffer is cut before Frame runs, so a bad frame
        // cannot stall the loop.
        std::string body = m_buffer.substr(start + 1, end - start - 1);
        m_buffer.erase(0, end + 1);
        Frame(body, out);
    }
}

void PeerFrameDecoder::Frame(const std::string& body, std::vector<PeerMessage>& out)
{
    std::string plain;
    for (size_t i = 0; i < body.size(); ++i) {
        unsigned char byte = static_cast<unsigned char>(body[i]);
        if (byte != kEscape) {
            plain.push_back(static_cast<char>(byte));
            continue;
        }
        // An escape as the last body byte yields 0, which is no valid code, so the frame counts as
        // bad.
        unsigned char next = i + 1 < body.size() ? static_cast<unsigned char>(body[++i]) : 0;
        if (next == 0xED || next == 0xEB || next == 0xEC) {
            plain.push_back(static_cast<char>(next == 0xED ? kEscape : next == 0xEB ? kEnd : kStart));
            continue;
        }
        ++m_nBadFrames;
        return;
    }
    PeerMessage message;
    // A frame needs the checksum byte plus a payload; DecodePeerPayload then requires at least the
    // 16 header bytes.
    if (plain.size() < 2 ||
        static_cast<unsigned char>(plain.back()) != Checksum(plain.substr(0, plain.size() - 1)) ||
        !DecodePeerPayload(plain.substr(0, plain.size() - 1), message)) {
        ++m_nBadFrames;
        return;
    }
    out.push_back(message);
}
