/*
 * Tests the wire codec's two sending modes, byte-stuffed frames with a checksum and
 * length-prefixed frames, and the payload decoder that turns a delivered body into a MessageHeader
 * and its parameter entries. A table of golden frames pins the exact bytes WriteFrame hands to the
 * sink, and Receive, fed through the fixture's Feed, must deliver each frame's payload back. The
 * sink from CodecTest records sent frames, delivered payloads and checksum errors. Other tests
 * cover chunking, damaged and out-of-step input, the receive bound, handlers that clear the buffer
 * during a delivery, and a seeded round trip. Delivered payloads become headers and entries only
 * through DecodePayload.
 */
#include "net/codec.h"
#include "net/params.h"
#include "net/wire.h"

#include "tests/support/wire_sink.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

// Entries 0 .. GetCount() - 1; an empty block stands for an absent entry.
std::vector<Bytes> Entries(const VNetCallParams& params)
{
    std::vector<Bytes> entries;
    for (uint32_t i = 0; i < params.GetCount(); ++i) {
        const VNetParamView view = params.GetParam(i);
        entries.emplace_back(view.data, view.data + view.length);
    }
    return entries;
}

bool SameHeader(const MessageHeader& a, const MessageHeader& b)
{
    // All four fields must match; used wherever a decoded header is compared with the one written.
    return a.reserved == b.reserved && a.kind == b.kind && a.requestId == b.requestId && a.callId == b.callId;
}

// Decodes to the header {0, KindRequest, 0, 16}, as PayloadDecoder checks; those tests append
// their parameter bytes after it.
const char kHeaderRequest0[] = "00 00 00 00 02 00 00 00 00 00 00 00 10 00 00 00";

// The messages of the golden frames below.
struct Golden
{
    const char* name;
    MessageHeader header;
    std::vector<Bytes> params;
    // FramingStuffed or FramingLength24, the mode the frame is written and read in.
    int mode;
    // Space-separated hex bytes, made into Bytes by Hex.
    const char* frame;
};

// Each frame must be written exactly and read back to the same header and entries; frames 0, 1, 8
// and 9 are also used by index below.
const Golden kGolden[] = {
    {"request without parameters",
     {0, KindRequest, 0, 16},
     {},
     FramingStuffed,
     "EF 00 00 00 00 02 00 00 00 00 00 00 00 10 00 00 00 9A EE"},
    {"request with 239, escaped data",
     {0, KindRequest, 1, 16},
     {{0xEF, 0, 0, 0}},
     FramingStuffed,
     "EF 00 00 00 00 02 00 00 00 01 00 00 00 10 00 00 00 04 00 00 00 ED EC 00 00 00 32 EE"},
    {"reply with the integer 0",
     {0, KindReply, 0, 16},
     {{0, 0, 0, 0}},
     FramingStuffed,
     "EF 00 00 00 00 03 00 00 00 00 00 00 00 10 00 00 00 04 00 00 00 00 00 00 00 43 EE"},
    {"checksum 0xED goes out as a pair",
     {0, KindRequest, 0, 0x63},
     {},
     FramingStuffed,
     "EF 00 00 00 00 02 00 00 00 00 00 00 00 63 00 00 00 ED ED EE"},
    {"checksum 0xEE goes out as a pair",
     {0, KindRequest, 0, 0x64},
     {},
     FramingStuffed,
     "EF 00 00 00 00 02 00 00 00 00 00 00 00 64 00 00 00 ED EB EE"},
    {"checksum 0xEF goes out as a pair",
     {0, KindRequest, 0, 0x65},
     {},
     FramingStuffed,
     "EF 00 00 00 00 02 00 00 00 00 00 00 00 65 00 00 00 ED EC EE"},
    {"header bytes 0xED, 0xEE and 0xEF are escaped",
     {0xEFEEED, KindCall, 0, 1001},
     {},
     FramingStuffed,
     "EF ED ED ED EB ED EC 00 01 00 00 00 00 00 00 00 E9 03 00 00 3F EE"},
    {"an empty entry goes out as L = 0",
     {0, KindRequest, 2, 7},
     {{}, {0x41, 0}},
     FramingStuffed,
     "EF 00 00 00 00 02 00 00 00 02 00 00 00 07 00 00 00 00 00 00 00 02 00 00 00 41 00 AD EE"},
    {"Length24 request without parameters",
     {0, KindRequest, 0, 16},
     {},
     FramingLength24,
     "00 00 00 14 00 00 00 00 02 00 00 00 00 00 00 00 10 00 00 00"},
    {"Length24 request with 239",
     {0, KindRequest, 1, 16},
     {{0xEF, 0, 0, 0}},
     FramingLength24,
     "00 00 00 1C 00 00 00 00 02 00 00 00 01 00 00 00 10 00 00 00 04 00 00 00 EF 00 00 00"},
};

// Sets every index 0 to n-1, empty entries included, so an empty entry keeps its place when
// written; the caller owns the result.
VNetCallParams* MakeParams(const std::vector<Bytes>& entries)
{
    VNetCallParams* params = new VNetCallParams;
    for (size_t i = 0; i < entries.size(); ++i) {
        params->SetParam(uint32_t(i), entries[i].data(), uint32_t(entries[i].size()));
    }
    return params;
}

// On receipt an empty entry is absent, and trailing absent entries leave no index.
std::vector<Bytes> Received(std::vector<Bytes> entries)
{
    // Only trailing empties go: an empty entry with later ones after it stays as an empty block,
    // as in the golden "L = 0" frame.
    while (!entries.empty() && entries.back().empty()) {
        entries.pop_back();
    }
    return entries;
}

using WireTest = CodecTest;

TEST_F(WireTest, WritesTheGoldenFrames)
{
    for (const Golden& g : kGolden) {
        SCOPED_TRACE(g.name);
        const std::unique_ptr<VNetCallParams> params(MakeParams(g.params));
        sink.sent.clear();
        // sink.sent is cleared for each frame, so each WriteFrame must make exactly one send.
        EXPECT_EQ(0, codec.WriteFrame(g.header, *params, true, g.mode));
        ASSERT_EQ(1u, sink.sent.size());
        EXPECT_EQ(Hex(g.frame), sink.sent[0].frame);
    }
}

TEST_F(WireTest, ReadsAndDecodesTheGoldenFrames)
{
    for (const Golden& g : kGolden) {
        SCOPED_TRACE(g.name);
        sink.messages.clear();
        Feed(g.mode, Hex(g.frame));
        ASSERT_EQ(1u, sink.messages.size());
        EXPECT_EQ(0, sink.checksumErrors);
        MessageHeader header{};
        VNetCallParams params;
        ASSERT_TRUE(DecodePayload(sink.messages[0].data(), sink.messages[0].size(), header, params));
        EXPECT_TRUE(SameHeader(g.header, header));
        EXPECT_EQ(Received(g.params), Entries(params));
        // A fully delivered frame must leave nothing buffered.
        EXPECT_EQ(0u, codec.ReceiveBuffered());
    }
}

TEST_F(WireTest, TheExampleRequestCarries239AtIndex0)
{
    // Golden frame 1 carries 239 escaped; GetInt reads it back at index 0, with -1 returned only
    // if it were missing.
    Feed(FramingStuffed, Hex(kGolden[1].frame));
    ASSERT_EQ(1u, sink.messages.size());
    MessageHeader header{};
    VNetCallParams params;
    ASSERT_TRUE(DecodePayload(sink.messages[0].data(), sink.messages[0].size(), header, params));
    EXPECT_EQ(239, params.GetInt(0, -1));
    EXPECT_EQ(1u, params.GetCount());
}

TEST_F(WireTest, WriteFrameHandsOverTheSendResultAndWaitFlag)
{
    VNetCallParams none;
    sink.sendResult = 2;
    // WriteFrame returns the sink's send result unchanged and passes the wait flag on in either
    // mode.
    EXPECT_EQ(2, codec.WriteFrame({0, KindReply, 9, 5}, none, false, FramingStuffed));
    EXPECT_EQ(2, codec.WriteFrame({0, KindRequest, 9, 5}, none, true, FramingLength24));
    ASSERT_EQ(2u, sink.sent.size());
    EXPECT_FALSE(sink.sent[0].wait);
    EXPECT_TRUE(sink.sent[1].wait);
}

TEST_F(WireTest, WriteFrameRefusesTheReceiveOnlyModes)
{
    VNetCallParams none;
    // Only FramingStuffed and FramingLength24 can be written; every other value, out-of-range -1,
    // 3 and 8 included, gets -1 before anything reaches the sink.
    for (int mode : std::initializer_list<int>{-1, FramingText, FramingRawText, 3, FramingBer,
                                               FramingLength16, FramingAuto, 8}) {
        EXPECT_EQ(-1, codec.WriteFrame({0, KindRequest, 0, 16}, none, true, mode)) << mode;
    }
    EXPECT_TRUE(sink.sent.empty());
}

TEST_F(WireTest, Length24FrameLongerThanItsPrefixCanSayIsNotSent)
{
    // Room for one entry's data: the frame bound less the 4-byte prefix, the 16-byte header and
    // the entry's 4-byte length; such a frame fills kMaxLength24Frame exactly, and one byte more
    // makes WriteFrame return -1 without sending.
    const uint32_t largest = kMaxLength24Frame - 4 - 16 - 4;
    const Bytes data(largest + 1, 0x41);
    VNetCallParams params;
    params.SetParam(0, data.data(), largest);
    ASSERT_EQ(0, codec.WriteFrame({0, KindRequest, 0, 16}, params, false, FramingLength24));
    ASSERT_EQ(1u, sink.sent.size());
    EXPECT_EQ(kMaxLength24Frame, sink.sent[0].frame.size());
    EXPECT_EQ(Hex("00 FF FF FF"), Bytes(sink.sent[0].frame.begin(), sink.sent[0].frame.begin() + 4));

    params.SetParam(0, data.data(), largest + 1);
    EXPECT_EQ(-1, codec.WriteFrame({0, KindRequest, 0, 16}, params, false, FramingLength24));
    EXPECT_EQ(1u, sink.sent.size());
}

TEST_F(WireTest, AFrameArrivingOneBytePerChunkIsDeliveredWithItsEndByte)
{
    const Bytes frame = Hex(kGolden[1].frame);
    for (size_t i = 0; i < frame.size(); ++i) {
        EXPECT_TRUE(sink.messages.empty()) << i;
        // Each byte is its own Receive call; nothing may come out before the end byte, and the
        // payload is 24 bytes: the 16-byte header, a 4-byte length and 4 data bytes.
        Feed(FramingStuffed, {frame[i]});
    }
    ASSERT_EQ(1u, sink.messages.size());
    EXPECT_EQ(24u, sink.messages[0].size());
}

TEST_F(WireTest, Length24FrameArrivingOneBytePerChunk)
{
    const Bytes frame = Hex(kGolden[9].frame);
    for (size_t i = 0; i < frame.size(); ++i) {
        EXPECT_TRUE(sink.messages.empty()) << i;
        // Delivery waits until as many bytes as the prefix announces have arrived; the payload is
        // the frame without its 4-byte prefix.
        Feed(FramingLength24, {frame[i]});
    }
    ASSERT_EQ(1u, sink.messages.size());
    EXPECT_EQ(24u, sink.messages[0].size());
}

TEST_F(WireTest, TwoFramesInOneChunkAreDeliveredInOrder)
{
    for (int mode : {FramingStuffed, FramingLength24}) {
        const Golden& first = mode == FramingStuffed ? kGolden[0] : kGolden[8];
        const Golden& second = mode == FramingStuffed ? kGolden[1] : kGolden[9];
        sink.messages.clear();
        // Both frames in one chunk come out in order: the 16-byte payload, then the 24-byte one.
        Feed(mode, Concat({Hex(first.frame), Hex(second.frame)}));
        ASSERT_EQ(2u, sink.messages.size()) << mode;
        EXPECT_EQ(16u, sink.messages[0].size());
        EXPECT_EQ(24u, sink.messages[1].size());
    }
}

TEST_F(WireTest, DamagedStuffedFrames)
{
    const Bytes good = Hex(kGolden[0].frame);
    struct Case
    {
        const char* name;
        Bytes chunk;
        int checksumErrors;
        size_t delivered; // of which the last is always the good frame
    };
    // One body byte altered so the checksum no longer matches: one error counted and that frame
    // dropped.
    Bytes changed = good;
    changed[5] = 0x07;
    // In every case only the good frame at the end is delivered; an error is counted only where a
    // whole frame was checked and failed.
    const Case cases[] = {
        {"one body byte changed", Concat({changed, good}), 1, 1},
        {"escape with a foreign byte", Concat({Hex("EF ED 41 00 00 EE"), good}), 0, 1},
        {"empty body", Concat({Hex("EF EE"), good}), 0, 1},
        {"one-byte body", Concat({Hex("EF 05 EE"), good}), 0, 1},
        {"lost end byte swallows the next frame", Concat({Bytes(good.begin(), good.end() - 1), good, good}),
         1, 1},
        {"bytes outside frames", Concat({Hex("01 02 EE 03"), good, Hex("04 EE 05")}), 0, 1},
        {"an escape byte ending the body is ignored",
         Concat({Bytes(good.begin(), good.end() - 1), Hex("ED EE")}), 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sink.messages.clear();
        sink.checksumErrors = 0;
        codec.Reset();
        Feed(FramingStuffed, c.chunk);
        EXPECT_EQ(c.checksumErrors, sink.checksumErrors);
        ASSERT_EQ(c.delivered, sink.messages.size());
        // The payload is the good frame without its start byte, its checksum byte and its end
        // byte.
        EXPECT_EQ(Bytes(good.begin() + 1, good.end() - 2), sink.messages.back());
    }
}

TEST_F(WireTest, StuffedBufferKeepsBytesUntilTheFrameEnds)
{
    Feed(FramingStuffed, Hex("01 02 03"));
    EXPECT_EQ(0u, codec.ReceiveBuffered()) << "no start byte: emptied at once";
    Feed(FramingStuffed, Hex("01 EF 00"));
    EXPECT_EQ(3u, codec.ReceiveBuffered()) << "bytes in front of a start byte wait";
}

TEST_F(WireTest, StuffedMessageForm)
{
    // In message mode each Receive call is one whole frame: its first and last bytes are skipped
    // unexamined, and a chunk under 4 bytes, empty included, is dropped without a checksum error.
    sink.messageMode = true;
    const Bytes good = Hex(kGolden[0].frame);
    Bytes ends = good;
    ends.front() = 0x00;
    ends.back() = 0x00;
    Feed(FramingStuffed, ends);
    ASSERT_EQ(1u, sink.messages.size()) << "first and last byte are not examined";
    Feed(FramingStuffed, Hex("EF 01 02"));
    Feed(FramingStuffed, {});
    EXPECT_EQ(1u, sink.messages.size()) << "chunks under 4 bytes carry no frame";
    EXPECT_EQ(0, sink.checksumErrors);
    EXPECT_EQ(0u, codec.ReceiveBuffered());
}

TEST_F(WireTest, Length24OutOfStep)
{
    struct Case
    {
        const char* name;
        Bytes start;
    };
    const Case cases[] = {
        {"first byte 0x01", Hex("01")},
        {"total 0", Hex("00 00 00 00")},
        {"total 3", Hex("00 00 00 03")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sink.messages.clear();
        codec.ClearReceive();
        // A first byte other than 0, or a total below 4, puts the stream out of step: later frames
        // are appended but never delivered until ClearReceive.
        Feed(FramingLength24, c.start);
        for (int i = 0; i < 3; ++i) {
            Feed(FramingLength24, Hex(kGolden[8].frame));
        }
        EXPECT_TRUE(sink.messages.empty());
        // The start bytes plus three 20-byte golden frames.
        EXPECT_EQ(c.start.size() + 3 * 20, codec.ReceiveBuffered()) << "later chunks are still appended";
    }
    codec.ClearReceive();
    Feed(FramingLength24, Hex(kGolden[8].frame));
    EXPECT_EQ(1u, sink.messages.size()) << "emptying the buffer puts the stream back in step";
}

TEST_F(WireTest, Length24ShortTotalsDeliverTheirFewBytesWhichTheDecoderDrops)
{
    // The total counts its own 4 prefix bytes, so 4 delivers an empty payload and 7 delivers three
    // bytes; the decoder refuses that shorter-than-header payload, and the golden frame behind
    // both still comes through.
    Feed(FramingLength24, Concat({Hex("00 00 00 04"), Hex("00 00 00 07 41 42 43"), Hex(kGolden[8].frame)}));
    ASSERT_EQ(3u, sink.messages.size());
    EXPECT_EQ(Bytes{}, sink.messages[0]);
    EXPECT_EQ(Hex("41 42 43"), sink.messages[1]);
    MessageHeader header{};
    VNetCallParams params;
    EXPECT_FALSE(DecodePayload(sink.messages[1].data(), sink.messages[1].size(), header, params));
}

TEST_F(WireTest, Length24MessageForm)
{
    sink.messageMode = true;
    // In message mode the first 4 bytes of each call are skipped whatever they hold, and the
    // 3-byte chunk after it delivers nothing.
    Feed(FramingLength24, Hex("01 02 03 04 41 42"));
    Feed(FramingLength24, Hex("00 00 14"));
    ASSERT_EQ(1u, sink.messages.size());
    EXPECT_EQ(Hex("41 42"), sink.messages[0]) << "the prefix is not examined";
}

TEST(PayloadDecoder, DropsWhatCannotBeDecodedWhole)
{
    struct Case
    {
        const char* name;
        std::string params; // after the header
        bool decoded;
        std::vector<Bytes> entries;
    };
    // Entries are read as a 4-byte little-endian length followed by that many bytes, until the
    // payload ends exactly; a length of 0 leaves the entry absent, and lengths near 2^32 must be
    // refused without the offset wrapping.
    const Case cases[] = {
        {"no parameters", "", true, {}},
        {"L = 0 at index 1",
         "01 00 00 00 07 00 00 00 00 04 00 00 00 05 00 00 00",
         true,
         {{7}, {}, {5, 0, 0, 0}}},
        {"L = 0 as the last entry", "01 00 00 00 07 00 00 00 00", true, {{7}}},
        {"data running past the end", "05 00 00 00 01 02", false, {}},
        {"length running past the end", "04 00", false, {}},
        {"bytes after the last entry", "01 00 00 00 07 00 00", false, {}},
        {"a length that would wrap the offset", "FF FF FF FF 01", false, {}},
        {"a length just past the end", "FC FF FF FF", false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A payload of its own, so reading past it shows under AddressSanitizer.
        const Bytes payload = Concat({Hex(kHeaderRequest0), Hex(c.params)});
        MessageHeader header{};
        VNetCallParams params;
        ASSERT_EQ(c.decoded, DecodePayload(payload.data(), payload.size(), header, params));
        if (c.decoded) {
            EXPECT_TRUE(SameHeader({0, KindRequest, 0, 16}, header));
            EXPECT_EQ(c.entries, Entries(params));
        }
    }
}

TEST(PayloadDecoder, PayloadsShorterThanAHeaderAreDropped)
{
    const Bytes header = Hex(kHeaderRequest0);
    // Every length from 0 to 15 falls short of the 16-byte header.
    for (size_t length = 0; length < 16; ++length) {
        const Bytes payload(header.begin(), header.begin() + length);
        MessageHeader decoded{};
        VNetCallParams params;
        EXPECT_FALSE(DecodePayload(payload.data(), payload.size(), decoded, params)) << length;
    }
}

TEST_F(WireTest, BufferBeyondTheBoundIsDroppedAndStuffedReadingResynchronises)
{
    // After a start byte, 1 MiB chunks must never push the buffer past kMaxReceiveBuffer; the end
    // byte after the eighteenth mebibyte closes a frame that was dropped unchecked, and the golden
    // frame after it is delivered.
    const Bytes mebibyte(1024 * 1024, 0x41);
    Feed(FramingStuffed, Hex("EF"));
    for (int i = 0; i < 17; ++i) {
        Feed(FramingStuffed, mebibyte);
        EXPECT_LE(codec.ReceiveBuffered(), kMaxReceiveBuffer);
    }
    Feed(FramingStuffed, Concat({mebibyte, Hex("EE"), Hex(kGolden[0].frame)}));
    EXPECT_EQ(0, sink.checksumErrors) << "the overlong frame was dropped, not checked";
    EXPECT_EQ(1u, sink.messages.size());
}

TEST_F(WireTest, LargestLength24FrameFitsTheBound)
{
    VNetCallParams params;
    // One entry of kMaxLength24Frame - 24 bytes gives the largest frame: 4 prefix bytes, a 16-byte
    // header and a 4-byte length.
    const Bytes data(kMaxLength24Frame - 24, 0x41);
    params.SetParam(0, data.data(), uint32_t(data.size()));
    ASSERT_EQ(0, codec.WriteFrame({0, KindRequest, 0, 16}, params, false, FramingLength24));
    const Bytes& frame = sink.sent[0].frame;
    // Fed in 20000-byte chunks so the buffer grows over many calls; the single payload, the frame
    // less its prefix, must still fit the receive bound.
    for (size_t offset = 0; offset < frame.size(); offset += 20000) {
        const size_t length = std::min<size_t>(20000, frame.size() - offset);
        codec.Receive(FramingLength24, frame.data() + offset, int(length));
    }
    ASSERT_EQ(1u, sink.messages.size());
    EXPECT_EQ(frame.size() - 4, sink.messages[0].size());
}

TEST_F(WireTest, AHandlerEmptyingTheBufferDropsTheRestOfTheChunk)
{
    // A derived framing may switch modes from inside a delivery; SetMode empties the
    // receive buffer, and with it what the chunk held after the frame being delivered.
    // Cases: frames read from the chunk itself, escaped ones (un-escaped in the buffer's
    // memory), a partial frame after them, frames behind a waiting partial one (read from
    // the buffer), and Length24 frames.
    const Bytes plain = Hex(kGolden[0].frame);
    const Bytes escaped = Hex(kGolden[1].frame);
    const Bytes length24 = Hex(kGolden[8].frame);
    const Bytes plainPayload(plain.begin() + 1, plain.end() - 2);
    // Golden frame 1's payload as delivered, with the escape undone.
    const Bytes escapedPayload =
        Hex("00 00 00 00 02 00 00 00 01 00 00 00 10 00 00 00 04 00 00 00 EF 00 00 00");
    const Bytes length24Payload(length24.begin() + 4, length24.end());
    struct Case
    {
        const char* name;
        int mode;
        Bytes first;
        Bytes rest;
        Bytes payload;
    };
    const Case cases[] = {
        {"whole frames", FramingStuffed, {}, Concat({plain, plain, plain}), plainPayload},
        {"escaped frames", FramingStuffed, {}, Concat({escaped, escaped, escaped}), escapedPayload},
        {"a partial frame behind",
         FramingStuffed,
         {},
         Concat({plain, plain, Bytes(plain.begin(), plain.begin() + 5)}),
         plainPayload},
        {"frames behind a waiting one", FramingStuffed, Bytes(plain.begin(), plain.begin() + 5),
         Concat({Bytes(plain.begin() + 5, plain.end()), plain}), plainPayload},
        {"Length24 frames", FramingLength24, {}, Concat({length24, length24, length24}), length24Payload},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sink.messages.clear();
        codec.Reset();
        // Every delivery clears the buffer, so only the chunk's first frame may come out, even
        // where later frames would have been read from the chunk itself.
        sink.onMessage = [this] { codec.ClearReceive(); };
        Feed(c.mode, c.first);
        Feed(c.mode, c.rest);
        EXPECT_EQ(std::vector<Bytes>{c.payload}, sink.messages);
        EXPECT_EQ(0u, codec.ReceiveBuffered());
        sink.onMessage = nullptr;
        // With the handler gone, a fresh frame reads normally, showing the clearing left nothing
        // stale.
        Feed(c.mode, c.mode == FramingStuffed ? plain : length24);
        EXPECT_EQ(2u, sink.messages.size()) << "the next chunk is read afresh";
    }
}

TEST_F(WireTest, ResetDropsAPartialFrameOfTheLastConnection)
{
    const Bytes frame = Hex(kGolden[1].frame);
    // Reset drops the 10 buffered bytes, so the whole frame after them reads with no checksum
    // error.
    Feed(FramingStuffed, Bytes(frame.begin(), frame.begin() + 10));
    codec.Reset();
    Feed(FramingStuffed, frame);
    EXPECT_EQ(0, sink.checksumErrors);
    EXPECT_EQ(1u, sink.messages.size());
}

// Random messages full of the bytes that need escaping, written in both modes, sent as
// one stream cut at random places, read back and decoded.
TEST_F(WireTest, SeededRoundTrip)
{
    // Fixed seed, so a failing run repeats exactly.
    std::mt19937 random(20261216);
    const unsigned char special[] = {0xED, 0xEE, 0xEF, 0x00};
    // Half the bytes come from the special values, so escaping is exercised far more often than
    // uniform bytes would exercise it.
    auto randomByte = [&] {
        return std::uniform_int_distribution<int>(0, 1)(random)
                   ? special[std::uniform_int_distribution<int>(0, 3)(random)]
                   : static_cast<unsigned char>(std::uniform_int_distribution<int>(0, 255)(random));
    };
    for (int mode : {FramingStuffed, FramingLength24}) {
        SCOPED_TRACE(mode);
        struct Message
        {
            MessageHeader header;
            std::vector<Bytes> entries;
        };
        std::vector<Message> messages;
        Bytes stream;
        for (int m = 0; m < 300; ++m) {
            Message message;
            message.header = {uint32_t(random()), uint32_t(random() % 5), uint32_t(random()),
                              uint32_t(random())};
            // Odd reserved values stay; even ones all become one fixed constant.
            message.header.reserved = message.header.reserved % 2 ? message.header.reserved : 0xEFEEEDEF;
            const int count = int(random() % 7);
            for (int e = 0; e < count; ++e) {
                // Up to 6 entries per message; about a quarter are empty, the rest up to 299
                // bytes.
                Bytes entry(random() % 4 == 0 ? 0 : random() % 300);
                for (unsigned char& byte : entry) {
                    byte = randomByte();
                }
                message.entries.push_back(entry);
            }
            const std::unique_ptr<VNetCallParams> params(MakeParams(message.entries));
            sink.sent.clear();
            ASSERT_EQ(0, codec.WriteFrame(message.header, *params, false, mode));
            stream.insert(stream.end(), sink.sent[0].frame.begin(), sink.sent[0].frame.end());
            messages.push_back(message);
        }
        sink.messages.clear();
        for (size_t offset = 0; offset < stream.size();) {
            // Chunks of 0 to 699 bytes cut frames at any point; zero-length chunks are fed too.
            const size_t length = std::min<size_t>(stream.size() - offset, random() % 700);
            codec.Receive(mode, stream.data() + offset, int(length));
            offset += length;
        }
        EXPECT_EQ(0, sink.checksumErrors);
        ASSERT_EQ(messages.size(), sink.messages.size());
        for (size_t m = 0; m < messages.size(); ++m) {
            MessageHeader header{};
            VNetCallParams params;
            ASSERT_TRUE(DecodePayload(sink.messages[m].data(), sink.messages[m].size(), header, params));
            EXPECT_TRUE(SameHeader(messages[m].header, header)) << m;
            // Trailing empty entries are absent after decoding, as Received models.
            EXPECT_EQ(Received(messages[m].entries), Entries(params)) << m;
        }
    }
}

} // namespace
