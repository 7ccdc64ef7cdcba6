// Feeds arbitrary chunk sequences to the stream readers, in stream and message form, and
// every payload they cut to the decoder, whose result must survive a round trip through
// both writers.
//
// Input: one byte choosing the reader (low bits) and message form (0x80), then chunks,
// each a length byte followed by that many bytes.

#include "net/codec.h"
#include "net/params.h"
#include "net/wire.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

const int kModes[] = {FramingStuffed, FramingText, FramingBer, FramingLength16, FramingLength24};

void Check(bool condition)
{
    if (!condition) {
        std::abort();
    }
}

bool SameParams(const VNetCallParams& a, const VNetCallParams& b)
{
    // Trailing absent entries leave no trace on the wire.
    uint32_t countA = a.GetCount();
    while (countA > 0 && a.GetParam(countA - 1).length == 0) {
        --countA;
    }
    uint32_t countB = b.GetCount();
    while (countB > 0 && b.GetParam(countB - 1).length == 0) {
        --countB;
    }
    if (countA != countB) {
        return false;
    }
    for (uint32_t i = 0; i < countA; ++i) {
        const VNetParamView x = a.GetParam(i);
        const VNetParamView y = b.GetParam(i);
        if (x.length != y.length || (x.length && std::memcmp(x.data, y.data, x.length) != 0)) {
            return false;
        }
    }
    return true;
}

// Collects the one payload a freshly written frame gives back.
class EchoSink : public VWireSink
{
public:
    int SendRaw(const unsigned char*, int, bool) override { return 0; }
    void OnMessage(const unsigned char* data, int length) override
    {
        ++count;
        payload.assign(data, data + length);
    }
    void OnChecksumError() override { Check(false); }
    void OnTextLine(const char*, int) override { Check(false); }
    bool IsMessageMode() override { return false; }
    void SetMode(int) override { Check(false); }

    int count = 0;
    std::vector<unsigned char> payload;
};

void CheckRoundTrip(const MessageHeader& header, const VNetCallParams& params)
{
    for (int mode : {FramingStuffed, FramingLength24}) {
        VWireFrame frame;
        Check(frame.Encode(header, params, mode));
        EchoSink echo;
        VWireCodec codec(echo);
        codec.Receive(mode, frame.Data(), frame.Length());
        Check(echo.count == 1 && codec.ReceiveBuffered() == 0);
        MessageHeader again{};
        VNetCallParams paramsAgain;
        Check(DecodePayload(echo.payload.data(), echo.payload.size(), again, paramsAgain));
        Check(std::memcmp(&again, &header, sizeof(header)) == 0);
        Check(SameParams(params, paramsAgain));
    }
}

void CheckPayload(const unsigned char* data, size_t length)
{
    // A copy of its own, so that a read past the payload shows.
    const std::vector<unsigned char> payload(data, data + length);
    MessageHeader header{};
    VNetCallParams params;
    if (DecodePayload(payload.data(), payload.size(), header, params)) {
        params.GetInt(0, 0);
        params.GetStringA(0);
        params.GetStringW(0);
        CheckRoundTrip(header, params);
    }
}

// Plays the framing: follows the text reader's switch, decodes every payload and keeps
// a record of what was delivered.
class FuzzSink : public VWireSink
{
public:
    int SendRaw(const unsigned char*, int, bool) override { return 0; }
    void OnMessage(const unsigned char* data, int length) override
    {
        Check(length >= 0);
        CheckPayload(data, size_t(length));
        record.emplace_back(data, data + length);
    }
    void OnChecksumError() override { record.push_back({}); }
    void OnTextLine(const char* text, int length) override { Check(length >= 0 && text[length] == 0); }
    bool IsMessageMode() override { return messageMode; }
    void SetMode(int newMode) override
    {
        mode = newMode;
        codec->ClearReceive();
    }

    VWireCodec* codec = nullptr;
    bool messageMode = false;
    int mode = FramingStuffed;
    std::vector<std::vector<unsigned char>> record;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0) {
        return 0;
    }
    const int mode = kModes[(data[0] & 0x7F) % (sizeof(kModes) / sizeof(kModes[0]))];
    const bool messageMode = (data[0] & 0x80) != 0;

    FuzzSink sink;
    VWireCodec codec(sink);
    sink.codec = &codec;
    sink.mode = mode;
    sink.messageMode = messageMode;
    std::vector<unsigned char> stream;
    size_t offset = 1;
    while (offset < size) {
        const size_t wanted = data[offset++];
        const size_t length = wanted < size - offset ? wanted : size - offset;
        // A copy per chunk, so that a read past the chunk shows.
        const std::vector<unsigned char> chunk(data + offset, data + offset + length);
        codec.Receive(sink.mode, chunk.data(), int(chunk.size()));
        Check(codec.ReceiveBuffered() <= kMaxReceiveBuffer);
        stream.insert(stream.end(), chunk.begin(), chunk.end());
        offset += length;
    }

    // The frame readers cut a stream the same way however it is split into chunks (the
    // text reader does not: a chunk that starts with a frame's start byte switches it).
    if (!messageMode && mode != FramingText) {
        FuzzSink whole;
        VWireCodec wholeCodec(whole);
        whole.codec = &wholeCodec;
        whole.mode = mode;
        wholeCodec.Receive(mode, stream.data(), int(stream.size()));
        Check(whole.record == sink.record);
    }

    CheckPayload(data + 1, size - 1);
    std::vector<unsigned char> body(data + 1, data + size);
    codec.UnstuffFrame(body.data(), int(body.size()));
    return 0;
}
