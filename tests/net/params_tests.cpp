/*
 * Unit tests for VNetCallParams, an indexed list of byte blocks. SetParam copies a block to an
 * index and grows the list up to that index, while GetParam returns a view that is null and empty
 * for gaps and for indices past the end. GetInt, GetStringA and GetStringW read an entry as a
 * number or as text, each with its own rule for short or odd lengths. CopyTo is checked against
 * empty, filled, null and self targets.
 */
#include "net/params.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

// Wraps SetParam for tests that store only valid entries; a non-zero return fails the test at
// once.
void Set(VNetCallParams& params, uint32_t index, const Bytes& bytes)
{
    ASSERT_EQ(0, params.SetParam(index, bytes.data(), uint32_t(bytes.size())));
}

// An entry counts as absent when its view has a null pointer and zero length, the same shape that
// a gap or an index past the end gives.
bool Absent(const VNetCallParams& params, uint32_t index)
{
    const VNetParamView view = params.GetParam(index);
    return view.data == nullptr && view.length == 0;
}

TEST(CallParams, SettingAnIndexBeyondTheEndLeavesTheGapAbsent)
{
    VNetCallParams params;
    Set(params, 3, {1, 2, 3});
    // Setting index 3 on an empty list makes the count 4, with indices 0 to 2 absent.
    EXPECT_EQ(4u, params.GetCount());
    for (uint32_t i = 0; i < 3; ++i) {
        EXPECT_TRUE(Absent(params, i)) << i;
    }
    const VNetParamView view = params.GetParam(3);
    EXPECT_EQ((Bytes{1, 2, 3}), Bytes(view.data, view.data + view.length));
    EXPECT_TRUE(Absent(params, 4));
    EXPECT_TRUE(Absent(params, UINT32_MAX));
}

TEST(CallParams, ReplacingAndEmptyingAnEntry)
{
    VNetCallParams params;
    Set(params, 0, {1, 2, 3, 4, 5});
    Set(params, 0, {9});
    EXPECT_EQ(1u, params.GetParam(0).length);
    EXPECT_EQ(9, params.GetParam(0).data[0]);

    // A null block of length 0 empties the entry and returns 0 rather than failing.
    EXPECT_EQ(0, params.SetParam(0, nullptr, 0));
    EXPECT_TRUE(Absent(params, 0));
    EXPECT_EQ(1u, params.GetCount()) << "the list only grows";
}

TEST(CallParams, AnIndexThatWouldWrapTheSizeFails)
{
    VNetCallParams params;
    Set(params, 1, {7});
    const unsigned char byte = 1;
    // Index UINT32_MAX would need a count of UINT32_MAX + 1, which wraps to 0 in 32 bits; the call
    // returns -1 and the list keeps its two entries untouched.
    EXPECT_EQ(-1, params.SetParam(UINT32_MAX, &byte, 1));
    EXPECT_EQ(2u, params.GetCount());
    EXPECT_EQ(7, params.GetParam(1).data[0]);
}

TEST(CallParams, GetIntReadsExactlyFourLittleEndianBytes)
{
    struct Case
    {
        Bytes bytes;
        int32_t expected;
    };
    // Only an entry of exactly four bytes is read, low byte first, so 78 56 34 12 gives
    // 0x12345678; shorter, longer and empty entries, and a missing index, all give the default -7.
    const Case cases[] = {
        {{0x2A, 0, 0, 0}, 42},
        {{0xFF, 0xFF, 0xFF, 0xFF}, -1},
        {{0x78, 0x56, 0x34, 0x12}, 0x12345678},
        {{1, 0}, -7},
        {{1, 0, 0}, -7},
        {{1, 0, 0, 0, 0}, -7},
        {{1, 0, 0, 0, 0, 0, 0, 0}, -7},
        {{}, -7},
    };
    for (const Case& c : cases) {
        VNetCallParams params;
        params.SetParam(0, c.bytes.data(), uint32_t(c.bytes.size()));
        EXPECT_EQ(c.expected, params.GetInt(0, -7)) << c.bytes.size() << " bytes";
    }
    VNetCallParams empty;
    EXPECT_EQ(-7, empty.GetInt(5, -7));
}

TEST(CallParams, GetStringAStopsAtTheFirstNulOrTheEntryEnd)
{
    struct Case
    {
        Bytes bytes;
        std::string expected;
    };
    // Bytes are returned as they are, so 0xE4 and 0x7F come back unchanged, while a leading 0
    // gives an empty string.
    const Case cases[] = {
        {{0x61, 0x62, 0x00, 0x63}, "ab"},
        {{0x61, 0x62}, "ab"},
        {{0x00, 0x61}, ""},
        {{0xE4, 0x7F}, "\xE4\x7F"},
        {{}, ""},
    };
    for (const Case& c : cases) {
        VNetCallParams params;
        params.SetParam(0, c.bytes.data(), uint32_t(c.bytes.size()));
        EXPECT_EQ(c.expected, params.GetStringA(0));
    }
    VNetCallParams empty;
    EXPECT_EQ("", empty.GetStringA(2));
}

TEST(CallParams, GetStringWReadsWholeLittleEndianUnits)
{
    struct Case
    {
        Bytes bytes;
        std::wstring expected;
    };
    // Each unit is two bytes, low byte first, so AC 20 reads as U+20AC; a 00 00 unit ends the
    // text, and a lone trailing byte is dropped, so 41 00 42 reads as "A" and 41 alone as empty.
    const Case cases[] = {
        {{0x41, 0x00, 0x42, 0x00, 0x00, 0x00}, L"AB"},
        {{0x41, 0x00, 0x42}, L"A"},
        {{0x41, 0x00, 0x42, 0x00}, L"AB"},
        {{0xAC, 0x20, 0x00, 0x00, 0x43, 0x00}, L"\u20AC"},
        {{0x41}, L""},
    };
    for (const Case& c : cases) {
        VNetCallParams params;
        params.SetParam(0, c.bytes.data(), uint32_t(c.bytes.size()));
        EXPECT_EQ(c.expected, params.GetStringW(0));
    }
    VNetCallParams empty;
    EXPECT_EQ(L"", empty.GetStringW(0));
}

TEST(CallParams, CopyToCopiesEveryIndexAndKeepsLaterEntries)
{
    VNetCallParams source;
    Set(source, 0, {1});
    Set(source, 2, {3, 2});

    VNetCallParams empty;
    source.CopyTo(&empty);
    EXPECT_EQ(3u, empty.GetCount());
    EXPECT_EQ(1u, empty.GetParam(0).length);
    EXPECT_TRUE(Absent(empty, 1));
    EXPECT_EQ(2u, empty.GetParam(2).length);

    VNetCallParams filled;
    Set(filled, 1, {5});
    Set(filled, 4, {6});
    source.CopyTo(&filled);
    // Indices 0 to 2 of the target are overwritten from the source, including index 1, which the
    // source lacks and the target therefore loses; index 4, past the source's count of 3, keeps
    // its value.
    EXPECT_TRUE(Absent(filled, 1)) << "an absent source entry empties the target's";
    EXPECT_EQ(6, filled.GetParam(4).data[0]) << "entries beyond the source stay";

    // A null target and the source itself are both accepted; copying onto itself leaves entry 2
    // holding 3, 2.
    source.CopyTo(nullptr);
    source.CopyTo(&source);
    EXPECT_EQ(2, source.GetParam(2).data[1]) << "a copy onto itself leaves the list as it was";
}

TEST(CallParams, BlocksAreCopies)
{
    Bytes bytes{1, 2, 3, 4};
    VNetCallParams params;
    Set(params, 0, bytes);
    bytes[0] = 9;
    EXPECT_EQ(1, params.GetParam(0).data[0]);
    // The list keeps its own copy, so a later change to the caller's vector does not reach it.
    EXPECT_NE(bytes.data(), params.GetParam(0).data);
}

} // namespace
