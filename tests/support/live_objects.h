#ifndef TESTS_SUPPORT_LIVE_OBJECTS_H
#define TESTS_SUPPORT_LIVE_OBJECTS_H

#include "net/unknown.h"

#include <gtest/gtest.h>

// Fixture that fails a test which leaves reference-counted objects alive behind it.
class LiveObjectsTest : public ::testing::Test
{
protected:
    void SetUp() override { m_lLiveAtStart = VUnknown::LiveObjects(); }
    void TearDown() override { EXPECT_EQ(VUnknown::LiveObjects(), m_lLiveAtStart) << "objects left alive"; }

private:
    LONG m_lLiveAtStart = 0;
};

#endif
