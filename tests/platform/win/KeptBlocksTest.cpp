#include "platform/win/KeptBlocks.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <sys/mman.h>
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

TEST(KeptBlocks, OnlyABlockFreshFromTheSystemIsSaidToBeZeroed) {
    rfmem::ReleaseKeptBlocks(); // other tests of this process may have left blocks kept
    EXPECT_EQ(rfmem::KeptBytes(), 0u);
    const std::size_t sizes[] = {rfmem::kKeptFrom + 4096 * 5 + 64, 5 * kMiB + 192};
    for (const std::size_t bytes : sizes) {
        SCOPED_TRACE(bytes);
        bool zeroed = false;
        unsigned char* fresh = rfmem::TakeBlock(bytes, zeroed);
        ASSERT_NE(fresh, nullptr);
        ASSERT_TRUE(zeroed);
        std::size_t nonZero = 0;
        for (std::size_t i = 0; i < bytes; i += 509)
            nonZero += fresh[i] != 0;
        EXPECT_EQ(nonZero, 0u);
        std::memset(fresh, 0x5A, bytes);
        rfmem::GiveBlock(fresh);
        unsigned char* reused = rfmem::TakeBlock(bytes, zeroed);
        EXPECT_EQ(reused, fresh);
        EXPECT_FALSE(zeroed);
        rfmem::GiveBlock(reused);
    }
    bool zeroed = true;
    unsigned char* small = rfmem::TakeBlock(64, zeroed);
    EXPECT_FALSE(zeroed);
    rfmem::GiveBlock(small);
}

TEST(KeptBlocks, ALargeKeptBlockServesSmallerLargeOnesFromItsPages) {
    rfmem::ReleaseKeptBlocks(); // other tests of this process may have left blocks kept
    const std::size_t whole = 40 * kMiB + 64; // 42 MiB of 2 MiB pages
    unsigned char* block = rfmem::TakeBlock(whole);
    ASSERT_NE(block, nullptr);
    std::memset(block, 0x11, whole);
    rfmem::GiveBlock(block);
    struct Piece {
        std::size_t bytes;
        std::ptrdiff_t at; // from the kept block's start; -1 for a block from elsewhere
    };
    // 10 MiB of pages each, the rest kept; 30 MiB finds no room; the last 22 MiB serve a block
    // of exactly their pages.
    const Piece pieces[] = {{8 * kMiB + 5, 0},
                            {8 * kMiB + 5, std::ptrdiff_t(10 * kMiB)},
                            {30 * kMiB, -1},
                            {22 * kMiB - 100, std::ptrdiff_t(20 * kMiB)}};
    std::vector<unsigned char*> taken;
    for (const Piece& piece : pieces) {
        SCOPED_TRACE(piece.bytes);
        bool zeroed = true;
        unsigned char* p = rfmem::TakeBlock(piece.bytes, zeroed);
        ASSERT_NE(p, nullptr);
        if (piece.at < 0) {
            EXPECT_TRUE(p < block || p >= block + whole);
            EXPECT_TRUE(zeroed);
        } else {
            EXPECT_EQ(p, block + piece.at);
            EXPECT_FALSE(zeroed);
            EXPECT_EQ(p[0], 0x11);
        }
        std::memset(p, 0x22, piece.bytes);
        taken.push_back(p);
    }
    for (unsigned char* p : taken)
        rfmem::GiveBlock(p);
    EXPECT_LE(rfmem::KeptBytes(), std::size_t(256) * kMiB);
    // A piece given back is found again by its own size.
    unsigned char* again = rfmem::TakeBlock(8 * kMiB + 5);
    EXPECT_TRUE(again == block || again == block + 10 * kMiB);
    rfmem::GiveBlock(again);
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

// Whether the page at p is mapped in this process (mincore answers ENOMEM for one that is not).
bool Mapped(const unsigned char* p) {
    const auto page = reinterpret_cast<std::uintptr_t>(p) & ~std::uintptr_t(4095);
    unsigned char resident = 0;
    return mincore(reinterpret_cast<void*>(page), 4096, &resident) == 0;
}

TEST(KeptBlocks, ABlockThatIsNotKeptGivesItsPagesBackToTheSystem) {
    // Frames of 1080p: past the bound of kept bytes the oldest go, and with them their pages,
    // whichever thread made them.
    const std::size_t frame = 8 * kMiB + 128; // a size no other test uses
    // As in a running editor, the C heap no longer maps blocks of a frame's size of their own:
    // one larger block was freed already.
    void* volatile larger = std::malloc(16 * kMiB);
    std::free(larger);
    std::vector<unsigned char*> blocks;
    for (int i = 0; i < 40; ++i) {
        blocks.push_back(rfmem::TakeBlock(frame));
        ASSERT_NE(blocks.back(), nullptr);
        std::memset(blocks.back(), 1, frame);
    }
    for (unsigned char* b : blocks)
        rfmem::GiveBlock(b);
    ASSERT_LE(rfmem::KeptBytes(), std::size_t(256) * kMiB);
    int unmapped = 0;
    for (int i = 0; i < 8; ++i)
        unmapped += Mapped(blocks[std::size_t(i)]) ? 0 : 1;
    EXPECT_EQ(unmapped, 8) << "the blocks that went are no longer mapped";
    EXPECT_TRUE(Mapped(blocks.back())) << "the newest is kept";
}

} // namespace
