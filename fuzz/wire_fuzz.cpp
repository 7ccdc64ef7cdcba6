// Feeds arbitrary chunk sequences to the codec's readers and to a reference reader written
// plainly from the frame formats (append the chunk, then cut units off the front one by
// one), and requires the same deliveries, checksum errors, text lines and mode switches
// from both, in the same order. Every payload is decoded by the codec and by a reference
// decoder, and written back by the codec's writer and by reference writers; the Length16
// and BER units round-trip through small writers of their own.
//
// Input: one byte choosing the reader (low bits) and message form (0x80), one byte planning
// what the sink does from inside its deliveries, then chunks, each a length byte followed
// by that many bytes.

#include "net/codec.h"
#include "net/params.h"
#include "net/wire.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

const int kModes[] = {FramingStuffed, FramingText, FramingBer, FramingLength16, FramingLength24};
const size_t kModeCount = sizeof(kModes) / sizeof(kModes[0]);

void Check(bool condition)
{
    if (!condition) {
        std::abort();
    }
}

uint32_t LittleEndian(const unsigned char* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

void PutLittleEndian(Bytes& out, uint32_t value)
{
    for (int i = 0; i < 4; ++i) {
        out.push_back(static_cast<unsigned char>(value >> (8 * i)));
    }
}

// What a reader did, in the order it did it.
struct Event
{
    enum Kind
    {
        Message,
        ChecksumError,
        TextLine,
        ModeSet,
        Sent
    };
    Kind kind;
    Bytes bytes;

    bool operator==(const Event& other) const { return kind == other.kind && bytes == other.bytes; }
};

// Payloads as the wire format defines them, decoded and written without the codec.
struct ReferenceMessage
{
    uint32_t header[4];
    std::vector<Bytes> entries; // an empty entry is absent
};

bool ReferenceDecode(const Bytes& payload, ReferenceMessage& message)
{
    if (payload.size() < 16) {
        return false;
    }
    for (int i = 0; i < 4; ++i) {
        message.header[i] = LittleEndian(&payload[4 * i]);
    }
    size_t offset = 16;
    while (offset < payload.size()) {
        if (payload.size() - offset < 4) {
            return false;
        }
        const uint64_t length = LittleEndian(&payload[offset]);
        offset += 4;
        if (length > payload.size() - offset) {
            return false;
        }
        message.entries.emplace_back(payload.begin() + offset, payload.begin() + offset + length);
        offset += length;
    }
    return true;
}

Bytes ReferencePayload(const ReferenceMessage& message)
{
    Bytes payload;
    for (uint32_t word : message.header) {
        PutLittleEndian(payload, word);
    }
    for (const Bytes& entry : message.entries) {
        PutLittleEndian(payload, uint32_t(entry.size()));
        payload.insert(payload.end(), entry.begin(), entry.end());
    }
    return payload;
}

unsigned char ReferenceChecksum(const Bytes& bytes, size_t count)
{
    unsigned sum = 0;
    for (size_t k = 0; k < count; ++k) {
        sum += bytes[k] + k + 1;
    }
    return static_cast<unsigned char>(sum % 256);
}

Bytes ReferenceStuffed(const Bytes& payload)
{
    Bytes body = payload;
    body.push_back(ReferenceChecksum(payload, payload.size()));
    Bytes frame{0xEF};
    for (unsigned char b : body) {
        if (b == 0xED) {
            frame.insert(frame.end(), {0xED, 0xED});
        } else if (b == 0xEE) {
            frame.insert(frame.end(), {0xED, 0xEB});
        } else if (b == 0xEF) {
            frame.insert(frame.end(), {0xED, 0xEC});
        } else {
            frame.push_back(b);
        }
    }
    frame.push_back(0xEE);
    return frame;
}

Bytes ReferenceLength24(const Bytes& payload)
{
    const size_t total = payload.size() + 4;
    Bytes frame{0, static_cast<unsigned char>(total >> 16), static_cast<unsigned char>(total >> 8),
                static_cast<unsigned char>(total)};
    frame.insert(frame.end(), payload.begin(), payload.end());
    return frame;
}

Bytes WriteLength16(const Bytes& content)
{
    const size_t total = content.size() + 4;
    Bytes frame{0, 0, static_cast<unsigned char>(total >> 8), static_cast<unsigned char>(total)};
    frame.insert(frame.end(), content.begin(), content.end());
    return frame;
}

// A BER unit around content: the one-octet length where the content fits it, else the
// long form with the given number of length octets (1 to 4).
Bytes WriteBer(unsigned char tag, const Bytes& content, int octets)
{
    Bytes unit{tag};
    const size_t length = content.size();
    if (octets == 0 && length <= 0xFF && !(length >= 0x81 && length <= 0x84)) {
        unit.push_back(static_cast<unsigned char>(length));
    } else {
        if (octets == 0 || (octets < 4 && length >> (8 * octets) != 0)) {
            octets = 4;
        }
        unit.push_back(static_cast<unsigned char>(0x80 + octets));
        for (int i = octets - 1; i >= 0; --i) {
            unit.push_back(static_cast<unsigned char>(length >> (8 * i)));
        }
    }
    unit.insert(unit.end(), content.begin(), content.end());
    return unit;
}

// What the sink does from inside a delivery, as a framing's handler may: on every period-th
// delivery it sets a mode (which empties that mode's buffer) or writes a frame in the
// current mode.
struct Plan
{
    enum Action
    {
        None,
        SetStuffed,
        SetText,
        SetBer,
        SetLength16,
        SetLength24,
        SetSameMode,
        WriteFrame
    };
    Action action;
    unsigned period;

    explicit Plan(unsigned char byte) : action(static_cast<Action>(byte & 7)), period((byte >> 3) + 1u) {}

    Action Due(unsigned delivery) const { return (delivery + 1) % period == 0 ? action : None; }

    // The mode an action sets, or -1.
    static int ModeOf(Action action, int current)
    {
        return action == SetSameMode                           ? current
               : action >= SetStuffed && action <= SetLength24 ? kModes[action - 1]
                                                               : -1;
    }
};

// The message a WriteFrame action sends: a reply carrying what was delivered.
ReferenceMessage ReplyTo(unsigned delivery, const Bytes& delivered)
{
    ReferenceMessage reply{{7, KindReply, delivery, 16}, {delivered}};
    return reply;
}

void FillParams(const ReferenceMessage& message, MessageHeader& header, VNetCallParams& params)
{
    header = {message.header[0], message.header[1], message.header[2], message.header[3]};
    for (uint32_t i = 0; i < message.entries.size(); ++i) {
        params.SetParam(i, message.entries[i].data(), uint32_t(message.entries[i].size()));
    }
}

// The readers of every mode as the frame formats define them, with the framing's SetMode:
// modes with a receive buffer empty it, the text modes empty the unfinished line.
class ReferenceReader
{
public:
    ReferenceReader(int mode, bool messageMode, Plan plan)
        : m_mode(mode), m_messageMode(messageMode), m_plan(plan)
    {
    }

    void Receive(const Bytes& chunk)
    {
        switch (m_mode) {
        case FramingStuffed:
            Stuffed(chunk);
            break;
        case FramingText:
            Text(chunk);
            break;
        case FramingBer:
            Ber(chunk);
            break;
        case FramingLength16:
            Length(chunk, 2, false);
            break;
        case FramingLength24:
            Length(chunk, 1, true);
            break;
        default:
            break;
        }
    }

    void Unstuff(const Bytes& body)
    {
        if (body.size() < 2) {
            return;
        }
        Bytes out;
        for (size_t i = 0; i < body.size(); ++i) {
            if (body[i] != 0xED) {
                out.push_back(body[i]);
                continue;
            }
            if (i + 1 == body.size()) {
                break;
            }
            const unsigned char next = body[++i];
            if (next == 0xEB) {
                out.push_back(0xEE);
            } else if (next == 0xEC) {
                out.push_back(0xEF);
            } else if (next == 0xED) {
                out.push_back(0xED);
            } else {
                return;
            }
        }
        const size_t count = out.size() - 1;
        if (ReferenceChecksum(out, count) == out[count]) {
            out.pop_back();
            Deliver(Event::Message, out);
        } else {
            Deliver(Event::ChecksumError, {});
        }
    }

    int Mode() const { return m_mode; }
    size_t Buffered() const { return m_buffer.size(); }

    std::vector<Event> events;

private:
    void Stuffed(const Bytes& chunk)
    {
        if (m_messageMode) {
            if (chunk.size() >= 4) {
                Unstuff(Bytes(chunk.begin() + 1, chunk.end() - 1));
            }
            return;
        }
        m_buffer.insert(m_buffer.end(), chunk.begin(), chunk.end());
        for (;;) {
            size_t start = 0;
            while (start < m_buffer.size() && m_buffer[start] != 0xEF) {
                ++start;
            }
            if (start == m_buffer.size()) {
                m_buffer.clear();
                return;
            }
            size_t end = start + 1;
            while (end < m_buffer.size() && m_buffer[end] != 0xEE) {
                ++end;
            }
            if (end == m_buffer.size()) {
                return;
            }
            const Bytes body(m_buffer.begin() + start + 1, m_buffer.begin() + end);
            m_buffer.erase(m_buffer.begin(), m_buffer.begin() + end + 1);
            if (!body.empty()) {
                Unstuff(body);
            }
        }
    }

    // Length24 (one zero byte, payload behind the prefix) and Length16 (two zero bytes,
    // the whole frame). A total below the prefix's own size is out of step.
    void Length(const Bytes& chunk, size_t zeros, bool payloadOnly)
    {
        if (m_messageMode) {
            if (!payloadOnly) {
                Deliver(Event::Message, chunk);
            } else if (chunk.size() >= 4) {
                Deliver(Event::Message, Bytes(chunk.begin() + 4, chunk.end()));
            }
            return;
        }
        m_buffer.insert(m_buffer.end(), chunk.begin(), chunk.end());
        while (m_buffer.size() >= 4) {
            for (size_t i = 0; i < zeros; ++i) {
                if (m_buffer[i] != 0) {
                    return;
                }
            }
            size_t total = 0;
            for (size_t i = zeros; i < 4; ++i) {
                total = total * 256 + m_buffer[i];
            }
            if (total < 4 || total > m_buffer.size()) {
                return;
            }
            const Bytes unit(m_buffer.begin() + (payloadOnly ? 4 : 0), m_buffer.begin() + total);
            m_buffer.erase(m_buffer.begin(), m_buffer.begin() + total);
            Deliver(Event::Message, unit);
        }
    }

    void Ber(const Bytes& chunk)
    {
        if (m_messageMode) {
            Deliver(Event::Message, chunk);
            return;
        }
        m_buffer.insert(m_buffer.end(), chunk.begin(), chunk.end());
        while (m_buffer.size() >= 2) {
            const unsigned char first = m_buffer[1];
            const size_t octets = first >= 0x81 && first <= 0x84 ? first - 0x80 : 0;
            if (m_buffer.size() < 2 + octets) {
                return;
            }
            uint64_t content = octets == 0 ? first : 0;
            for (size_t i = 0; i < octets; ++i) {
                content = content * 256 + m_buffer[2 + i];
            }
            const uint64_t total = 2 + octets + content;
            if (total > m_buffer.size()) {
                return;
            }
            const Bytes unit(m_buffer.begin(), m_buffer.begin() + total);
            m_buffer.erase(m_buffer.begin(), m_buffer.begin() + total);
            Deliver(Event::Message, unit);
        }
    }

    void Text(const Bytes& chunk)
    {
        if (!chunk.empty() && chunk[0] == 0xEF) {
            SetMode(FramingStuffed);
            Stuffed(chunk);
            return;
        }
        if (m_messageMode) {
            Deliver(Event::TextLine, chunk);
            return;
        }
        for (size_t i = 0; i < m_line.size(); ++i) {
            if (m_line[i] == 0) {
                m_line.resize(i);
                break;
            }
        }
        m_line.insert(m_line.end(), chunk.begin(), chunk.end());
        for (;;) {
            size_t end = 0;
            while (end < m_line.size() && m_line[end] != '\r' && m_line[end] != '\n') {
                ++end;
            }
            if (end == m_line.size()) {
                return;
            }
            const Bytes line(m_line.begin(), m_line.begin() + end);
            m_line.erase(m_line.begin(), m_line.begin() + end + 1);
            if (!line.empty()) {
                Deliver(Event::TextLine, line);
            }
        }
    }

    void SetMode(int mode)
    {
        events.push_back({Event::ModeSet, {static_cast<unsigned char>(mode)}});
        if (mode == FramingText) {
            m_line.clear();
        } else {
            m_buffer.clear();
        }
        m_mode = mode;
    }

    void Deliver(Event::Kind kind, const Bytes& bytes)
    {
        events.push_back({kind, bytes});
        const unsigned delivery = m_deliveries++;
        const Plan::Action action = m_plan.Due(delivery);
        if (action == Plan::WriteFrame) {
            const Bytes payload = ReferencePayload(ReplyTo(delivery, bytes));
            if (m_mode == FramingStuffed) {
                events.push_back({Event::Sent, ReferenceStuffed(payload)});
            } else if (m_mode == FramingLength24) {
                events.push_back({Event::Sent, ReferenceLength24(payload)});
            }
        } else if (action != Plan::None) {
            SetMode(Plan::ModeOf(action, m_mode));
        }
    }

    int m_mode;
    bool m_messageMode;
    Plan m_plan;
    unsigned m_deliveries = 0;
    Bytes m_buffer;
    Bytes m_line;
};

// Collects the one payload a freshly written frame gives back.
class EchoSink : public VWireSink
{
public:
    int SendRaw(const unsigned char*, int, bool) override { return 0; }
    void OnMessage(const unsigned char* data, int length) override
    {
        units.emplace_back(data, data + length);
    }
    void OnChecksumError() override { Check(false); }
    void OnTextLine(const char*, int) override { Check(false); }
    bool IsMessageMode() override { return false; }
    void SetMode(int) override { Check(false); }

    std::vector<Bytes> units;
};

// A written unit read back by the codec in mode gives exactly the expected unit.
void CheckReadBack(int mode, const Bytes& written, const Bytes& expected)
{
    EchoSink echo;
    VWireCodec codec(echo);
    codec.Receive(mode, written.data(), int(written.size()));
    Check(echo.units.size() == 1 && echo.units[0] == expected && codec.ReceiveBuffered() == 0);
}

void CheckParams(const ReferenceMessage& message, const VNetCallParams& params)
{
    uint32_t count = uint32_t(message.entries.size());
    while (count > 0 && message.entries[count - 1].empty()) {
        --count;
    }
    Check(params.GetCount() == count);
    for (uint32_t i = 0; i <= count; ++i) {
        const Bytes entry = i < count ? message.entries[i] : Bytes();
        const VNetParamView view = params.GetParam(i);
        Check(
            view.length == entry.size() &&
            (entry.empty() ? view.data == nullptr : std::memcmp(view.data, entry.data(), entry.size()) == 0));
        Check(params.GetInt(i, -5) == (entry.size() == 4 ? int32_t(LittleEndian(entry.data())) : -5));
        std::string narrow;
        for (size_t k = 0; k < entry.size() && entry[k] != 0; ++k) {
            narrow.push_back(static_cast<char>(entry[k]));
        }
        Check(params.GetStringA(i) == narrow);
        std::wstring wide;
        for (size_t k = 0; k + 1 < entry.size() && (entry[k] | entry[k + 1]) != 0; k += 2) {
            wide.push_back(static_cast<wchar_t>(entry[k] | entry[k + 1] << 8));
        }
        Check(params.GetStringW(i) == wide);
    }
}

// Decodes the payload with the codec's decoder and the reference, then writes it back.
void CheckPayload(const Bytes& payload)
{
    ReferenceMessage expected;
    const bool decodes = ReferenceDecode(payload, expected);
    MessageHeader header{};
    VNetCallParams params;
    Check(DecodePayload(payload.data(), payload.size(), header, params) == decodes);
    if (!decodes) {
        return;
    }
    const uint32_t words[4] = {header.reserved, header.kind, header.requestId, header.callId};
    Check(std::memcmp(words, expected.header, sizeof(words)) == 0);
    CheckParams(expected, params);

    // Entries past the last present one leave no trace in the list, so none is written.
    while (!expected.entries.empty() && expected.entries.back().empty()) {
        expected.entries.pop_back();
    }
    const Bytes canonical = ReferencePayload(expected);
    VWireFrame stuffed;
    Check(stuffed.Encode(header, params, FramingStuffed));
    const Bytes stuffedBytes(stuffed.Data(), stuffed.Data() + stuffed.Length());
    Check(stuffedBytes == ReferenceStuffed(canonical));
    CheckReadBack(FramingStuffed, stuffedBytes, canonical);
    VWireFrame length24;
    Check(length24.Encode(header, params, FramingLength24));
    const Bytes length24Bytes(length24.Data(), length24.Data() + length24.Length());
    Check(length24Bytes == ReferenceLength24(canonical));
    CheckReadBack(FramingLength24, length24Bytes, canonical);
}

// Any bytes make a Length16 frame and a BER unit that read back whole.
void CheckReceiveOnlyRoundTrip(const Bytes& content, unsigned char choice)
{
    if (content.size() + 4 <= 0xFFFF) {
        const Bytes frame = WriteLength16(content);
        CheckReadBack(FramingLength16, frame, frame);
    }
    const Bytes unit = WriteBer(choice, content, choice % 5);
    CheckReadBack(FramingBer, unit, unit);
}

// Plays the framing around the codec: records what it delivers and acts on the plan.
class FuzzSink : public VWireSink
{
public:
    FuzzSink(int mode, bool messageMode, Plan plan) : m_mode(mode), m_messageMode(messageMode), m_plan(plan)
    {
    }

    int SendRaw(const unsigned char* data, int length, bool wait) override
    {
        Check(!wait && length > 0);
        events.push_back({Event::Sent, Bytes(data, data + length)});
        return 0;
    }
    void OnMessage(const unsigned char* data, int length) override
    {
        Check(length >= 0);
        Delivered(Event::Message, Bytes(data, data + length));
    }
    void OnChecksumError() override { Delivered(Event::ChecksumError, {}); }
    void OnTextLine(const char* text, int length) override
    {
        Check(length >= 0 && text[length] == 0);
        Delivered(Event::TextLine, Bytes(text, text + length));
    }
    bool IsMessageMode() override { return m_messageMode; }
    void SetMode(int mode) override
    {
        events.push_back({Event::ModeSet, {static_cast<unsigned char>(mode)}});
        if (mode == FramingText) {
            codec->ClearTextLine();
        } else {
            codec->ClearReceive();
        }
        m_mode = mode;
    }

    int Mode() const { return m_mode; }

    VWireCodec* codec = nullptr;
    std::vector<Event> events;

private:
    void Delivered(Event::Kind kind, const Bytes& bytes)
    {
        events.push_back({kind, bytes});
        const unsigned delivery = m_deliveries++;
        const Plan::Action action = m_plan.Due(delivery);
        if (action == Plan::WriteFrame) {
            MessageHeader header;
            VNetCallParams params;
            FillParams(ReplyTo(delivery, bytes), header, params);
            const bool sends = m_mode == FramingStuffed || m_mode == FramingLength24;
            Check((codec->WriteFrame(header, params, false, m_mode) == 0) == sends);
        } else if (action != Plan::None) {
            SetMode(Plan::ModeOf(action, m_mode));
        }
    }

    int m_mode;
    bool m_messageMode;
    Plan m_plan;
    unsigned m_deliveries = 0;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2) {
        return 0;
    }
    const int mode = kModes[(data[0] & 0x7F) % kModeCount];
    const bool messageMode = (data[0] & 0x80) != 0;
    const Plan plan(data[1]);

    FuzzSink sink(mode, messageMode, plan);
    VWireCodec codec(sink);
    sink.codec = &codec;
    ReferenceReader reference(mode, messageMode, plan);
    Bytes stream;
    size_t offset = 2;
    while (offset < size) {
        const size_t wanted = data[offset++];
        const size_t length = wanted < size - offset ? wanted : size - offset;
        // A copy per chunk, so that a read past the chunk shows.
        const Bytes chunk(data + offset, data + offset + length);
        codec.Receive(sink.Mode(), chunk.data(), int(chunk.size()));
        reference.Receive(chunk);
        Check(sink.events == reference.events && sink.Mode() == reference.Mode());
        Check(codec.ReceiveBuffered() == reference.Buffered());
        stream.insert(stream.end(), chunk.begin(), chunk.end());
        offset += length;
    }

    for (const Event& event : reference.events) {
        if (event.kind == Event::Message) {
            CheckPayload(event.bytes);
        }
    }
    CheckPayload(stream);
    CheckReceiveOnlyRoundTrip(stream, data[1]);

    // The un-escaping step on its own, over the whole stream as one body.
    FuzzSink bodySink(FramingStuffed, false, Plan(0));
    VWireCodec bodyCodec(bodySink);
    bodySink.codec = &bodyCodec;
    ReferenceReader bodyReference(FramingStuffed, false, Plan(0));
    Bytes body = stream;
    bodyCodec.UnstuffFrame(body.data(), int(body.size()));
    bodyReference.Unstuff(stream);
    Check(bodySink.events == bodyReference.events);
    return 0;
}
