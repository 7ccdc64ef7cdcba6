/*
 * Helpers for codec tests. Hex and Concat build byte vectors. RecordingSink implements VWireSink
 * by appending each call to public vectors the test inspects, and returns a send result the test
 * chooses. CodecTest declares the sink before the codec, so the codec is built with a reference to
 * a sink that already exists; its constructor then points the sink back at the codec, so that
 * SetMode can clear the codec's receive buffer.
 */
#ifndef TESTS_SUPPORT_WIRE_SINK_H
#define TESTS_SUPPORT_WIRE_SINK_H

#include "net/codec.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

using Bytes = std::vector<unsigned char>;

// "EF 00 0a" -> {0xEF, 0x00, 0x0A}.
inline Bytes Hex(const std::string& text)
{
    Bytes bytes;
    // Reads two characters per byte and skips spaces. A lone trailing digit is read on its own:
    // "ABC" gives {0xAB, 0x0C}.
    for (size_t i = 0; i < text.size();) {
        if (text[i] == ' ') {
            ++i;
            continue;
        }
        bytes.push_back(static_cast<unsigned char>(std::strtoul(text.substr(i, 2).c_str(), nullptr, 16)));
        i += 2;
    }
    return bytes;
}

inline Bytes Concat(std::initializer_list<Bytes> parts)
{
    Bytes all;
    for (const Bytes& part : parts) {
        all.insert(all.end(), part.begin(), part.end());
    }
    return all;
}

// Stands in for the framing: records what the codec delivers and sends, and empties the
// receive buffer on SetMode as the framing does.
class RecordingSink : public VWireSink
{
public:
    struct Sent
    {
        Bytes frame;
        bool wait;
    };

    int SendRaw(const unsigned char* data, int length, bool wait) override
    {
        // Each call is recorded whole, together with its wait flag, so tests can check how the
        // frames were split.
        sent.push_back({Bytes(data, data + length), wait});
        // Lets a test choose the result the codec sees, including a failing one.
        return sendResult;
    }
    void OnMessage(const unsigned char* data, int length) override
    {
        messages.emplace_back(data, data + length);
        if (onMessage) {
            // Runs after the message has been recorded, so the callback can already see it in
            // messages.
            onMessage();
        }
    }
    void OnChecksumError() override { ++checksumErrors; }
    void OnTextLine(const char* text, int length) override
    {
        EXPECT_EQ(0, text[length]) << "a line is followed by a 0 byte";
        lines.emplace_back(text, length);
    }
    bool IsMessageMode() override { return messageMode; }
    void SetMode(int mode) override
    {
        modes.push_back(mode);
        if (codec) {
            codec->ClearReceive();
        }
    }

    VWireCodec* codec = nullptr;
    bool messageMode = false;
    int sendResult = 0;
    std::function<void()> onMessage;

    std::vector<Sent> sent;
    std::vector<Bytes> messages;
    std::vector<std::string> lines;
    std::vector<int> modes;
    int checksumErrors = 0;
};

// A codec wired to a recording sink.
class CodecTest : public ::testing::Test
{
protected:
    CodecTest() { sink.codec = &codec; }

    void Feed(int mode, const Bytes& chunk) { codec.Receive(mode, chunk.data(), int(chunk.size())); }

    RecordingSink sink;
    // Members are built in declaration order, so sink exists before the codec takes a reference to
    // it.
    VWireCodec codec{sink};
};

#endif
