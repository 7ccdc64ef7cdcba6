#include "net/codec.h"

#include "net/params.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

namespace {

// Position of the first CR or LF in data[from, length), or length.
size_t FindLineEnd(const unsigned char* data, size_t from, size_t length)
{
    for (size_t i = from; i < length; ++i) {
        if (data[i] == '\r' || data[i] == '\n') {
            return i;
        }
    }
    return length;
}

} // namespace

int VWireCodec::WriteFrame(const MessageHeader& header, const VNetCallParams& params, bool wait, int mode)
{
    VWireFrame frame;
    if (!frame.Encode(header, params, mode)) {
        return -1;
    }
    return m_sink.SendRaw(frame.Data(), frame.Length(), wait);
}

void VWireCodec::Receive(int mode, const unsigned char* data, int length)
{
    switch (mode) {
    case FramingStuffed:
        ReceiveStuffed(data, length);
        break;
    case FramingText:
        ReceiveText(data, length);
        break;
    case FramingBer:
        ReceiveBer(data, length);
        break;
    case FramingLength16:
        ReceiveLength16(data, length);
        break;
    case FramingLength24:
        ReceiveLength24(data, length);
        break;
    default:
        break;
    }
}

void VWireCodec::ReceiveStuffed(const unsigned char* data, int length)
{
    if (m_sink.IsMessageMode()) {
        // The chunk is one frame: its start and end bytes are not examined.
        if (length < 4) {
            return;
        }
        VByteBuffer body;
        if (body.Append(data + 1, size_t(length) - 2)) {
            UnstuffFrame(body.Data(), length - 2);
        }
        return;
    }

    if (m_strReceive.Size() == 0) {
        // Frames that lie whole in the chunk are read where they are, without a copy; an
        // unfinished one waits in the buffer with the bytes in front of its start byte.
        const size_t used = ReadWholeFrames(data, size_t(length));
        if (used < size_t(length) && !m_strReceive.Append(data + used, size_t(length) - used)) {
            m_strReceive.Clear();
        }
        Bound(m_strReceive);
        return;
    }

    // Bytes already waiting hold no end byte after their first start byte, so the end is
    // looked for among the new bytes only: a frame trickling in costs no rescans.
    size_t endSearchFrom = m_strReceive.Size();
    if (!m_strReceive.Append(data, size_t(length))) {
        m_strReceive.Clear();
        return;
    }
    for (;;) {
        unsigned char* buffer = m_strReceive.Data();
        size_t startAt;
        size_t endAt;
        const FrameSearch found = FindFrame(buffer, m_strReceive.Size(), endSearchFrom, startAt, endAt);
        if (found == NoStart) {
            m_strReceive.Clear();
            break;
        }
        if (found == NoEnd) {
            break;
        }
        endSearchFrom = 0;
        m_strReceive.Consume(endAt + 1);
        if (endAt > startAt + 1) {
            UnstuffFrame(buffer + startAt + 1, int(endAt - startAt - 1));
        }
    }
    Bound(m_strReceive);
}

size_t VWireCodec::ReadWholeFrames(const unsigned char* data, size_t size)
{
    const unsigned cleared = m_nReceiveCleared;
    size_t used = 0;
    for (;;) {
        // A handler that set the mode emptied the buffer, and with it the rest of the chunk.
        if (m_nReceiveCleared != cleared) {
            return size;
        }
        size_t startAt;
        size_t endAt;
        const FrameSearch found = FindFrame(data + used, size - used, 0, startAt, endAt);
        if (found == NoStart) {
            return size;
        }
        if (found == NoEnd) {
            return used;
        }
        const unsigned char* body = data + used + startAt + 1;
        const size_t bodyLength = endAt - startAt - 1;
        used += endAt + 1;
        if (bodyLength < 2) {
            continue;
        }
        if (!std::memchr(body, kFrameEscape, bodyLength)) {
            CheckAndDeliver(body, bodyLength);
        } else if (m_strReceive.Append(body, bodyLength)) {
            // Un-escaping needs a copy of its own: the empty buffer lends its memory.
            UnstuffFrame(m_strReceive.Data(), int(bodyLength));
            m_strReceive.Clear();
        }
    }
}

VWireCodec::FrameSearch VWireCodec::FindFrame(const unsigned char* data, size_t size, size_t endSearchFrom,
                                              size_t& startAt, size_t& endAt)
{
    const void* start = size ? std::memchr(data, kFrameStart, size) : nullptr;
    if (!start) {
        return NoStart;
    }
    startAt = static_cast<const unsigned char*>(start) - data;
    const size_t from = startAt + 1 > endSearchFrom ? startAt + 1 : endSearchFrom;
    const void* end = from < size ? std::memchr(data + from, kFrameEnd, size - from) : nullptr;
    if (!end) {
        return NoEnd;
    }
    endAt = static_cast<const unsigned char*>(end) - data;
    return Found;
}

void VWireCodec::CheckAndDeliver(const unsigned char* frame, size_t length)
{
    const size_t payload = length - 1;
    if (FrameChecksum(frame, payload) == frame[payload]) {
        m_sink.OnMessage(frame, int(payload));
    } else {
        m_sink.OnChecksumError();
    }
}

void VWireCodec::UnstuffFrame(unsigned char* body, int length)
{
    if (length < 2) {
        return;
    }
    const size_t size = size_t(length);
    size_t in = 0;
    size_t out = 0;
    while (in < size) {
        const void* escape = std::memchr(body + in, kFrameEscape, size - in);
        const size_t run = escape ? static_cast<const unsigned char*>(escape) - (body + in) : size - in;
        if (out != in) {
            std::memmove(body + out, body + in, run);
        }
        in += run;
        out += run;
        // A lone escape byte at the very end is ignored.
        if (!escape || in + 1 == size) {
            break;
        }
        switch (body[in + 1]) {
        case 0xEB:
            body[out] = kFrameEnd;
            break;
        case 0xEC:
            body[out] = kFrameStart;
            break;
        case kFrameEscape:
            body[out] = kFrameEscape;
            break;
        default:
            return;
        }
        in += 2;
        ++out;
    }
    // A body of two or more bytes that got here yields at least one byte: the checksum.
    CheckAndDeliver(body, out);
}

void VWireCodec::ReceiveLength24(const unsigned char* data, int length)
{
    if (m_sink.IsMessageMode()) {
        // The chunk is one frame; its prefix is not examined.
        if (length >= 4) {
            m_sink.OnMessage(data + 4, length - 4);
        }
        return;
    }
    ReadLengthFrames(data, length, 1, 4);
}

void VWireCodec::ReceiveLength16(const unsigned char* data, int length)
{
    if (m_sink.IsMessageMode()) {
        m_sink.DeliverFrame(data, length);
        return;
    }
    ReadLengthFrames(data, length, 2, 0);
}

void VWireCodec::ReadLengthFrames(const unsigned char* data, int length, size_t zeros, size_t unitStart)
{
    if (!m_strReceive.Append(data, size_t(length))) {
        m_strReceive.Clear();
        return;
    }
    while (!m_bOutOfStep && m_strReceive.Size() >= 4) {
        const unsigned char* frame = m_strReceive.Data();
        const bool inStep = std::count(frame, frame + zeros, 0) == std::ptrdiff_t(zeros);
        size_t total = 0;
        for (size_t i = zeros; i < 4; ++i) {
            total = total << 8 | frame[i];
        }
        // A bad prefix, or a total too small to hold the prefix itself, puts the stream out
        // of step: nothing more is delivered until the buffer is emptied.
        if (!inStep || total < 4) {
            m_bOutOfStep = true;
            break;
        }
        if (total > m_strReceive.Size()) {
            break;
        }
        m_strReceive.Consume(total);
        m_sink.DeliverFrame(frame + unitStart, int(total - unitStart));
    }
    Bound(m_strReceive);
}

void VWireCodec::ReceiveBer(const unsigned char* data, int length)
{
    if (m_sink.IsMessageMode()) {
        m_sink.DeliverFrame(data, length);
        return;
    }
    if (!m_strReceive.Append(data, size_t(length))) {
        m_strReceive.Clear();
        return;
    }
    while (m_strReceive.Size() >= 2) {
        const unsigned char* unit = m_strReceive.Data();
        const size_t size = m_strReceive.Size();
        // 0x81 to 0x84 announce 1 to 4 further length octets; any other octet is the length.
        const unsigned char first = unit[1];
        const size_t more = first >= 0x81 && first <= 0x84 ? first - 0x80 : 0;
        if (size < 2 + more) {
            break;
        }
        uint64_t content = more ? 0 : first;
        for (size_t i = 0; i < more; ++i) {
            content = content << 8 | unit[2 + i];
        }
        // Up to 4 GiB: a unit that cannot fit waits until the buffer bound drops it.
        const uint64_t total = 2 + more + content;
        if (total > size) {
            break;
        }
        m_strReceive.Consume(size_t(total));
        m_sink.DeliverFrame(unit, int(total));
    }
    Bound(m_strReceive);
}

void VWireCodec::ReceiveText(const unsigned char* data, int length)
{
    if (length > 0 && data[0] == kFrameStart) {
        m_sink.SetMode(FramingStuffed);
        ReceiveStuffed(data, length);
        return;
    }
    if (m_sink.IsMessageMode()) {
        // The chunk is one line, delivered as it is, even when empty; the copy gives it
        // the 0 byte that follows every line.
        VByteBuffer line;
        const unsigned char nul = 0;
        if (line.Append(data, size_t(length)) && line.Append(&nul, 1)) {
            m_sink.DeliverTextLine(reinterpret_cast<const char*>(line.Data()), length);
        }
        return;
    }

    // The unfinished line holds no line end, so only the new bytes are searched at first.
    size_t from = m_strTextLine.Size();
    if (!m_strTextLine.Append(data, size_t(length))) {
        m_strTextLine.Clear();
        return;
    }
    for (;;) {
        unsigned char* line = m_strTextLine.Data();
        const size_t end = FindLineEnd(line, from, m_strTextLine.Size());
        if (end == m_strTextLine.Size()) {
            break;
        }
        from = 0;
        // The line end becomes the 0 byte behind the line.
        line[end] = 0;
        m_strTextLine.Consume(end + 1);
        if (end > 0) {
            m_sink.DeliverTextLine(reinterpret_cast<const char*>(line), int(end));
        }
    }
    // A 0 byte ends an unfinished line: what follows it never reaches a later line.
    const void* nul =
        m_strTextLine.Size() ? std::memchr(m_strTextLine.Data(), 0, m_strTextLine.Size()) : nullptr;
    if (nul) {
        m_strTextLine.Truncate(static_cast<const unsigned char*>(nul) - m_strTextLine.Data());
    }
    Bound(m_strTextLine);
}

void VWireCodec::Reset()
{
    ClearReceive();
    ClearTextLine();
}

void VWireCodec::Bound(VByteBuffer& buffer)
{
    if (buffer.Size() > kMaxReceiveBuffer) {
        buffer.Clear();
    }
}
