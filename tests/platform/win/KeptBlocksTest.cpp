#include "platform/win/KeptBlocks.h"

#include <cstdint>
#include <cstring>
#include <gtest/gtest.h>
#include <vector>

namespace {

constexpr std::size_t kMiB = std::size_t(1) << 20;

bool Aligned(const unsigned char* p) {
    return reinterpret_cast<std::uintptr_t>(p) % 64 == 0;
}

TEST(KeptBlocks, BlocksOfEverySizeAreAlignedAndWhollyUsable) {
    for (std::size_t bytes :
         {std::size_t(0), std::size_t(1), rfmem::kKeptFrom - 1, rfmem::kKeptFrom, 4 * kMiB - 1,
          4 * kMiB, 4 * kMiB + 1, 33 * kMiB + 7}) {
        SCOPED_TRACE(bytes);
        unsigned char* block = rfmem::TakeBlock(bytes);
        ASSERT_NE(block, nullptr);
        EXPECT_TRUE(Aligned(block));
        const std::size_t n = bytes ? bytes : 1;
        std::memset(block, 0x5A, n);
        EXPECT_EQ(block[n - 1], 0x5A);
        rfmem::GiveBlock(block);
    }
    rfmem::GiveBlock(nullptr);
}

TEST(KeptBlocks, ALargeBlockGivenBackIsTheNextOneOfItsSizeAndSmallOnesAreNotKept) {
    const std::size_t large = rfmem::kKeptFrom + 4096 * 3 + 64; // a size no other test uses
    unsigned char* first = rfmem::TakeBlock(large);
    ASSERT_NE(first, nullptr);
    const std::size_t keptBefore = rfmem::KeptBytes();
    rfmem::GiveBlock(first);
    EXPECT_EQ(rfmem::KeptBytes(), keptBefore + large);
    // Another size does not take it.
    unsigned char* other = rfmem::TakeBlock(large + 64);
    EXPECT_NE(other, first);
    unsigned char* again = rfmem::TakeBlock(large);
    EXPECT_EQ(again, first);
    EXPECT_EQ(rfmem::KeptBytes(), keptBefore);
    rfmem::GiveBlock(again);
    rfmem::GiveBlock(other);

    const std::size_t kept = rfmem::KeptBytes();
    rfmem::GiveBlock(rfmem::TakeBlock(rfmem::kKeptFrom - 64));
    EXPECT_EQ(rfmem::KeptBytes(), kept);
}

TEST(KeptBlocks, TheKeptBytesStayBoundedAndTheOldestGoFirst) {
    // Blocks are not written, so the system maps no pages for them.
    const std::size_t big = 48 * kMiB + 64;
    std::vector<unsigned char*> blocks;
    for (int i = 0; i < 8; ++i)
        blocks.push_back(rfmem::TakeBlock(big));
    for (unsigned char* b : blocks) {
        ASSERT_NE(b, nullptr);
        rfmem::GiveBlock(b);
    }
    EXPECT_LE(rfmem::KeptBytes(), std::size_t(256) * kMiB);
    // The last given back is kept; the first went to make room.
    unsigned char* newest = rfmem::TakeBlock(big);
    EXPECT_EQ(newest, blocks.back());
    rfmem::GiveBlock(newest);
}

} // namespace
