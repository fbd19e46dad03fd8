#include "platform/win/HeapPolicy.h"

#include "tests/platform/win/LargeBlockChurn.h"

#include <gtest/gtest.h>

namespace {

TEST(HeapPolicy, ALargeBlockFreedAgainGivesItsPagesBack) {
    ASSERT_TRUE(rfmem::SetHeapPolicy());
    EXPECT_LT(rftest::HeldAfterALargeBlockIsFreed(), std::size_t(1) << 20);
}

} // namespace
