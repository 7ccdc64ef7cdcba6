/*
 * Checks how message blocks copy data and how outgoing blocks report their end: SetData keeps a
 * zero-terminated copy and, on an outgoing block, resets the send cursor, while Complete and
 * Abandon set a status and signal the completion event when one was made.
 */
#include "net/message.h"

#include "tests/support/live_objects.h"

#include <gtest/gtest.h>

namespace {

class MessageTest : public LiveObjectsTest
{
};

TEST_F(MessageTest, ACopyIsFollowedByTwoZeroBytes)
{
    VNetMessage* block = new VNetMessage;
    const BYTE bytes[] = {'a', 'b', 'c'};
    ASSERT_EQ(block->SetData(bytes, 3), 0);
    EXPECT_EQ(block->m_nLength, 3);
    // Five bytes are compared: the three copied and the two zeros appended past m_nLength.
    EXPECT_EQ(memcmp(block->m_pData, "abc\0\0", 5), 0);
    Release(block);
}

TEST_F(MessageTest, AnEmptyCopyStillEndsInZeroBytes)
{
    VNetMessage* block = new VNetMessage;
    ASSERT_EQ(block->SetData(nullptr, 0), 0);
    EXPECT_EQ(block->m_nLength, 0);
    ASSERT_NE(block->m_pData, nullptr);
    EXPECT_EQ(block->m_pData[0], 0);
    EXPECT_EQ(block->m_pData[1], 0);
    Release(block);
}

TEST_F(MessageTest, AFailedCopyLeavesNoData)
{
    VNetMessageOut* block = new VNetMessageOut(false);
    ASSERT_EQ(block->SetData("abc", 3), 0);
    // A negative length fails with -1 and drops the earlier copy, length, cursor and byte count,
    // not just the new one.
    EXPECT_EQ(block->SetData("abc", -1), -1);
    EXPECT_EQ(block->m_pData, nullptr);
    EXPECT_EQ(block->m_nLength, 0);
    EXPECT_EQ(block->m_pCursor, nullptr);
    EXPECT_EQ(block->m_nBytesLeft, 0u);
    Release(block);
}

TEST_F(MessageTest, AnOutgoingBlockStartsItsCursorAtTheFirstByte)
{
    VNetMessageOut* block = new VNetMessageOut(false);
    ASSERT_EQ(block->SetData("xyz", 3), 0);
    EXPECT_EQ(block->m_pCursor, block->m_pData);
    EXPECT_EQ(block->m_nBytesLeft, 3u);
    EXPECT_EQ(block->m_nStatus, 0);
    Release(block);
}

struct EndCase
{
    const char* name;
    bool abandon;
    int status;
};

class MessageOutEnd : public LiveObjectsTest, public ::testing::WithParamInterface<EndCase>
{
};

TEST_P(MessageOutEnd, SignalsTheSenderWithItsStatus)
{
    // Passing true makes the block create m_hEventDone, unsignalled until the block ends.
    VNetMessageOut* block = new VNetMessageOut(true);
    ASSERT_NE(block->m_hEventDone, nullptr);
    EXPECT_EQ(WaitForSingleObject(block->m_hEventDone, 0), static_cast<DWORD>(WAIT_TIMEOUT));
    if (GetParam().abandon)
        block->Abandon();
    else
        block->Complete();
    EXPECT_EQ(WaitForSingleObject(block->m_hEventDone, 0), static_cast<DWORD>(WAIT_OBJECT_0));
    EXPECT_EQ(block->m_nStatus, GetParam().status);
    Release(block);
}

// Complete reports 0 and Abandon -1; either signals the event.
INSTANTIATE_TEST_SUITE_P(Ends, MessageOutEnd,
                         ::testing::Values(EndCase{"written", false, 0},
                                           EndCase{"refused or given up", true, -1}));

TEST_F(MessageTest, ABlockWithoutEventEndsQuietly)
{
    VNetMessageOut* block = new VNetMessageOut(false);
    EXPECT_EQ(block->m_hEventDone, nullptr);
    // With no event, both calls still set the status; Abandon runs last, so -1 stands.
    block->Complete();
    block->Abandon();
    EXPECT_EQ(block->m_nStatus, -1);
    Release(block);
}

} // namespace
