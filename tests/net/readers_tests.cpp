/*
 * Tests the receive readers of VWireCodec, one per framing, fed chunk by chunk through the
 * CodecTest fixture's Feed while its RecordingSink collects lines, messages and mode switches.
 * Text splits lines on CR or LF and drops empty ones, Length16 and Length24 cut frames by a
 * four-byte prefix, and BER cuts units from their tag and length octets. Each reader keeps a
 * partial unit in the receive buffer between chunks. Cases also cover the buffer bound, streams
 * that fall out of step, message mode where each chunk is delivered whole, modes with no reader,
 * and the sink's delivery hooks.
 */
#include "net/codec.h"
#include "net/wire.h"

#include "tests/support/wire_sink.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using ReadersTest = CodecTest;

// Turns text into bytes with no terminating 0, so a Text chunk is exactly its characters.
Bytes Text(const std::string& text)
{
    return Bytes(text.begin(), text.end());
}

TEST_F(ReadersTest, TextLines)
{
    struct Case
    {
        const char* name;
        std::vector<std::string> chunks;
        std::vector<std::string> lines;
    };
    // A 0 byte in a chunk with no line end cuts that chunk there, so "a", 0, "b" followed by "c\n"
    // gives "ac"; a 0 inside a chunk that also finishes the line is kept.
    const Case cases[] = {
        {"a line end in a later chunk", {"ab", "\r\nc"}, {"ab"}},
        {"CR and LF each end a line, empty lines are skipped", {"a\r\n\r\nb\n"}, {"a", "b"}},
        {"a 0 byte ends the unfinished line", {std::string("a\0b", 3), "c\n"}, {"ac"}},
        {"a 0 byte inside a finished line stays", {std::string("a\0b\n", 4)}, {std::string("a\0b", 3)}},
        {"one byte per chunk", {"x", "y", "\r", "z", "\n"}, {"xy", "z"}},
        {"an empty chunk", {"", "q\n"}, {"q"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both the recorded lines and the codec's unfinished line are cleared, so no case sees the
        // tail of the one before it.
        sink.lines.clear();
        codec.ClearTextLine();
        for (const std::string& chunk : c.chunks) {
            Feed(FramingText, Text(chunk));
        }
        EXPECT_EQ(c.lines, sink.lines);
    }
}

TEST_F(ReadersTest, TextLineWaitsUntilItsEnd)
{
    // The first line is delivered only once its CR LF arrives; the "c" waits in the codec until
    // "d\n" completes "cd".
    Feed(FramingText, Text("ab"));
    Feed(FramingText, Text("\r\nc"));
    EXPECT_EQ(std::vector<std::string>{"ab"}, sink.lines);
    Feed(FramingText, Text("d\n"));
    EXPECT_EQ((std::vector<std::string>{"ab", "cd"}), sink.lines);
}

TEST_F(ReadersTest, TextChunkWithAFrameStartSwitchesToStuffed)
{
    Feed(FramingText, Text("waiting"));
    // The frame is followed by two more bytes; the test expects one switch to stuffed and one
    // message, which is the frame without its first byte and its last two.
    const Bytes frame = Hex("EF 00 00 00 00 02 00 00 00 00 00 00 00 10 00 00 00 9A EE");
    Feed(FramingText, Concat({frame, Bytes{0xEF, 0x00}}));
    EXPECT_EQ(std::vector<int>{FramingStuffed}, sink.modes);
    ASSERT_EQ(1u, sink.messages.size());
    EXPECT_EQ(Bytes(frame.begin() + 1, frame.end() - 2), sink.messages[0]);
    EXPECT_TRUE(sink.lines.empty()) << "the waiting line is not delivered";
    EXPECT_EQ(2u, codec.ReceiveBuffered()) << "the rest was read as stuffed";
}

TEST_F(ReadersTest, TextMessageFormDeliversEachChunkAsOneLine)
{
    // In message mode the text reader looks for no line ends: each chunk, even an empty one,
    // becomes one line with CR LF kept.
    sink.messageMode = true;
    Feed(FramingText, Text("a\r\nb"));
    Feed(FramingText, {});
    EXPECT_EQ((std::vector<std::string>{"a\r\nb", ""}), sink.lines);
}

TEST_F(ReadersTest, Length16Frames)
{
    struct Case
    {
        const char* name;
        std::vector<std::string> chunks;
        std::vector<std::string> frames;
    };
    // In these cases the last two prefix bytes hold the frame's total length, prefix included, so
    // 00 00 00 06 41 42 is one six-byte frame and 00 00 00 04 is a frame with no payload; a first
    // byte pair other than 00 00, or a total below 4, puts the stream out of step and nothing is
    // delivered.
    const Case cases[] = {
        {"one frame", {"00 00 00 06 41 42"}, {"00 00 00 06 41 42"}},
        {"a frame completed later", {"00 00 00 06 41", "42"}, {"00 00 00 06 41 42"}},
        {"two frames in one chunk", {"00 00 00 04 00 00 00 05 43"}, {"00 00 00 04", "00 00 00 05 43"}},
        {"a prefix cut across chunks", {"00", "00 00", "05 44"}, {"00 00 00 05 44"}},
        {"out of step: 00 01", {"00 01 00 04 00 00 00 04"}, {}},
        {"out of step: 01 00", {"01 00 00 04 00 00 00 04"}, {}},
        {"out of step: total 3", {"00 00 00 03 00 00 00 04"}, {}},
        {"out of step: total 0", {"00 00 00 00", "00 00 00 04"}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sink.messages.clear();
        // Clearing the receive buffer also ends any out-of-step state left by an earlier case, as
        // the next test shows.
        codec.ClearReceive();
        for (const std::string& chunk : c.chunks) {
            Feed(FramingLength16, Hex(chunk));
        }
        std::vector<Bytes> frames;
        for (const std::string& frame : c.frames) {
            frames.push_back(Hex(frame));
        }
        EXPECT_EQ(frames, sink.messages);
    }
}

TEST_F(ReadersTest, Length16OutOfStepHoldsUntilTheBufferIsEmptied)
{
    // The bytes 00 01 put the stream out of step, so the following frame is only buffered (2 + 4 =
    // 6 bytes); the same frame is delivered once ClearReceive has emptied the buffer.
    Feed(FramingLength16, Hex("00 01"));
    Feed(FramingLength16, Hex("00 00 00 04"));
    EXPECT_TRUE(sink.messages.empty());
    EXPECT_EQ(6u, codec.ReceiveBuffered());
    codec.ClearReceive();
    Feed(FramingLength16, Hex("00 00 00 04"));
    EXPECT_EQ(1u, sink.messages.size());
}

TEST_F(ReadersTest, LengthStreamsStayOutOfStepPastTheBufferBound)
{
    struct Case
    {
        const char* name;
        int mode;
        Bytes frame;
    };
    const Case cases[] = {
        {"Length24", FramingLength24, Hex("00 00 00 14 00 00 00 00 02 00 00 00 00 00 00 00 10 00 00 00")},
        {"Length16", FramingLength16, Hex("00 00 00 05 41")},
    };
    // Each stream starts out of step through its 01 first byte and then takes sixteen 1 MiB
    // chunks; the buffered size must stay within the bound after every chunk and be 0 after the
    // last one.
    const Bytes mebibyte(1024 * 1024, 0x55);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sink.messages.clear();
        codec.ClearReceive();
        Feed(c.mode, Hex("01 00 00 05 41"));
        for (int i = 0; i < 16; ++i) {
            Feed(c.mode, mebibyte);
            EXPECT_LE(codec.ReceiveBuffered(), kMaxReceiveBuffer);
        }
        EXPECT_EQ(0u, codec.ReceiveBuffered()) << "the bound dropped the buffer";
        // A well-formed frame at the front of the empty buffer is still no sign of step.
        Feed(c.mode, c.frame);
        EXPECT_TRUE(sink.messages.empty());
        codec.ClearReceive();
        Feed(c.mode, c.frame);
        EXPECT_EQ(1u, sink.messages.size()) << "emptying the buffer puts the stream back in step";
    }
}

TEST_F(ReadersTest, BerUnits)
{
    struct Case
    {
        const char* name;
        Bytes head;        // tag and length octets
        size_t content;    // content bytes that follow
        size_t unitLength; // 0: nothing delivered yet
    };
    // Total length is head plus content: 30 03 gives 2 + 3 = 5, 04 82 01 00 gives 4 + 256 = 260,
    // and 0x80 and 0x85 are read as lengths themselves, so 30 85 gives 2 + 133 = 135 = 0x87; an
    // incomplete unit, or one whose length octets are still arriving, stays in the buffer whole.
    const Case cases[] = {
        {"short length", Hex("30 03"), 3, 5},
        {"0x81", Hex("04 81 80"), 128, 131},
        {"0x82", Hex("04 82 01 00"), 256, 260},
        {"0x83", Hex("04 83 00 01 00"), 256, 261},
        {"0x84", Hex("04 84 00 00 01 00"), 256, 262},
        {"0x80 is a length of its own", Hex("30 80"), 128, 130},
        {"0x85 is a length of its own", Hex("30 85"), 0x85, 0x87},
        {"zero length", Hex("05 00"), 0, 2},
        {"content still missing", Hex("04 82 01 00"), 255, 0},
        {"length octets still missing", Hex("04 84 00 00 00"), 0, 0},
        {"a length no buffer can hold", Hex("04 84 FF FF FF FF"), 1000, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sink.messages.clear();
        codec.ClearReceive();
        const Bytes unit = Concat({c.head, Bytes(c.content, 0x55)});
        Feed(FramingBer, unit);
        // A unitLength of 0 marks a case that must leave every byte fed waiting in the receive
        // buffer.
        if (c.unitLength == 0) {
            EXPECT_TRUE(sink.messages.empty());
            EXPECT_EQ(unit.size(), codec.ReceiveBuffered());
        } else {
            ASSERT_EQ(1u, sink.messages.size());
            EXPECT_EQ(c.unitLength, sink.messages[0].size());
            EXPECT_EQ(unit, sink.messages[0]);
        }
    }
}

TEST_F(ReadersTest, BerUnitsAcrossChunks)
{
    // The head 30 82 00 02 comes over four chunks and its content 01 02 is split across the last
    // two, so nothing is delivered until the fifth chunk; that chunk also holds the empty unit 30
    // 00 and leaves the lone 31 buffered.
    Feed(FramingBer, Hex("30"));
    Feed(FramingBer, Hex("82"));
    Feed(FramingBer, Hex("00"));
    Feed(FramingBer, Hex("02 01"));
    EXPECT_TRUE(sink.messages.empty());
    Feed(FramingBer, Hex("02 30 00 31"));
    ASSERT_EQ(2u, sink.messages.size());
    EXPECT_EQ(Hex("30 82 00 02 01 02"), sink.messages[0]);
    EXPECT_EQ(Hex("30 00"), sink.messages[1]);
    EXPECT_EQ(1u, codec.ReceiveBuffered());
}

TEST_F(ReadersTest, BerLengthBeyondTheBoundIsDroppedWithTheBuffer)
{
    // This head declares a content of 0x7FFFFFFF bytes; while 16 MiB follow, the buffer must stay
    // within the bound, and the unit 30 01 02 fed after them must come out whole, so the oversized
    // unit no longer holds the reader.
    Feed(FramingBer, Hex("04 84 7F FF FF FF"));
    const Bytes mebibyte(1024 * 1024, 0x55);
    for (int i = 0; i < 16; ++i) {
        Feed(FramingBer, mebibyte);
        EXPECT_LE(codec.ReceiveBuffered(), kMaxReceiveBuffer);
    }
    Feed(FramingBer, Hex("30 01 02"));
    ASSERT_EQ(1u, sink.messages.size());
    EXPECT_EQ(Hex("30 01 02"), sink.messages[0]);
}

TEST_F(ReadersTest, TextLineBeyondTheBoundIsDropped)
{
    const Bytes mebibyte(1024 * 1024, 'x');
    // Seventeen 1 MiB chunks arrive with no line end; the single line delivered at "end\n" must be
    // under 2 MiB, so most of the overlong line was dropped on the way.
    for (int i = 0; i < 17; ++i) {
        Feed(FramingText, mebibyte);
    }
    Feed(FramingText, Text("end\n"));
    ASSERT_EQ(1u, sink.lines.size());
    EXPECT_LT(sink.lines[0].size(), 2 * mebibyte.size());
}

TEST_F(ReadersTest, MessageFormDeliversEachChunkWhole)
{
    // In message mode the BER and Length16 readers hand on each chunk as it is, even an incomplete
    // head like 30 84, and keep nothing buffered.
    sink.messageMode = true;
    for (int mode : {FramingBer, FramingLength16}) {
        sink.messages.clear();
        Feed(mode, Hex("01 02 03"));
        Feed(mode, Hex("30 84"));
        EXPECT_EQ((std::vector<Bytes>{Hex("01 02 03"), Hex("30 84")}), sink.messages) << mode;
        EXPECT_EQ(0u, codec.ReceiveBuffered());
    }
}

TEST_F(ReadersTest, ModesWithoutAReaderDropEveryChunk)
{
    // The stuffed frame and the text line are both fed in every one of these modes; none may
    // produce a line or a message, or leave bytes buffered.
    for (int mode : std::initializer_list<int>{FramingRawText, 3, FramingAuto, -1, 8}) {
        Feed(mode, Hex("EF 00 00 00 00 02 00 00 00 00 00 00 00 10 00 00 00 9A EE"));
        Feed(mode, Text("line\n"));
    }
    EXPECT_TRUE(sink.messages.empty());
    EXPECT_TRUE(sink.lines.empty());
    EXPECT_EQ(0u, codec.ReceiveBuffered());
}

// A framing that hands units elsewhere sees every unit of these readers through the
// delivery hooks, and stuffed payloads still straight at OnMessage.
class HandingSink : public RecordingSink
{
public:
    // Records each handed unit in this sink's own lists, so the test can check RecordingSink's
    // lists for what did not come through these hooks.
    void DeliverFrame(const unsigned char* data, int length) override
    {
        handedFrames.emplace_back(data, data + length);
    }
    void DeliverTextLine(const char* text, int length) override { handedLines.emplace_back(text, length); }

    std::vector<Bytes> handedFrames;
    std::vector<std::string> handedLines;
};

TEST(ReadersDelivery, UnitsGoThroughTheDeliveryHooks)
{
    HandingSink sink;
    VWireCodec codec(sink);
    const Bytes stuffed = Hex("EF 00 00 00 00 02 00 00 00 00 00 00 00 10 00 00 00 9A EE");
    // Length16 hands on the whole frame with its prefix and BER the whole unit, while Length24
    // hands on only the bytes after its four-byte prefix, here 41; the text line reaches
    // DeliverTextLine without its LF.
    codec.ReceiveLength16(Hex("00 00 00 04").data(), 4);
    codec.ReceiveBer(Hex("30 00").data(), 2);
    // The clear gives the Length24 read an empty receive buffer, with nothing left over from the
    // earlier readers.
    codec.ClearReceive();
    codec.ReceiveLength24(Hex("00 00 00 05 41").data(), 5);
    codec.ReceiveText(Text("a\n").data(), 2);
    EXPECT_EQ((std::vector<Bytes>{Hex("00 00 00 04"), Hex("30 00"), Hex("41")}), sink.handedFrames);
    EXPECT_EQ(std::vector<std::string>{"a"}, sink.handedLines);

    // The stuffed reader still delivers to the sink's message list and adds no text line.
    codec.ReceiveStuffed(stuffed.data(), int(stuffed.size()));
    EXPECT_EQ(1u, sink.messages.size());
    EXPECT_TRUE(sink.lines.empty());
}

} // namespace
