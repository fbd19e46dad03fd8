/*
 * Checks that freed memory leaves the C heap, by the bytes it holds and by the process's resident
 * pages.
 */
#include "platform/win/HeapPolicy.h"

#include "tests/platform/win/HeapChurn.h"

#include <gtest/gtest.h>

namespace {

TEST(HeapPolicy, ALargeBlockFreedAgainGivesItsPagesBack) {
    ASSERT_TRUE(rfmem::SetHeapPolicy());
    EXPECT_LT(rftest::HeldAfterALargeBlockIsFreed(), std::size_t(1) << 20);
}

TEST(HeapPolicy, FreePagesBetweenHeldBlocksGoBackWhenAsked) {
    constexpr std::size_t kFreed = std::size_t(64) << 20;
    const rftest::FreedBlocksBelowAHeldOne freed(kFreed);
    const std::size_t before = rftest::ResidentBytes();
    rfmem::GiveBackFreePages();
    // The 64 MiB were already freed when before was read, so resident memory must now drop by more
    // than 48 MiB.
    EXPECT_LT(rftest::ResidentBytes() + kFreed * 3 / 4, before);
}

} // namespace
