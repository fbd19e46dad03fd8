/*
 * Pins the memory layout of the caption block and its font record by copying each object into a
 * byte array and reading the fields back at fixed offsets. The remaining test checks that the text
 * is held as UTF-16 code units and that a copied or assigned block gets text of its own.
 */
#include "library/RecorderCaptionBlock.h"

#include <cstring>
#include <gtest/gtest.h>

namespace {

template <typename T>
T ReadAt(const unsigned char* bytes, std::size_t offset) {
    // Copying the bytes keeps the read valid for an offset that is not aligned for T, where a cast
    // pointer would not be; T must be trivially copyable.
    T value;
    std::memcpy(&value, bytes + offset, sizeof(T));
    return value;
}

TEST(RecorderCaptionBlock, AFreshBlockHoldsTheDefaultsAtTheirOffsets) {
    const RecorderCaptionBlock block;
    unsigned char bytes[sizeof(RecorderCaptionBlock)];
    std::memcpy(bytes, &block, sizeof(bytes));
    // With an eight-byte pointer at 16, the font runs from 24 to 116 and the two colours end at
    // 124; alignment to eight rounds that up to 128.
    EXPECT_EQ(sizeof(bytes), 128u);
    EXPECT_EQ(ReadAt<std::int32_t>(bytes, 0), 0);  // shown
    EXPECT_EQ(ReadAt<std::int32_t>(bytes, 4), 0);  // background transparent
    EXPECT_EQ(ReadAt<std::int32_t>(bytes, 8), 0);  // reserved
    EXPECT_EQ(ReadAt<std::int32_t>(bytes, 12), 1); // position
    // The text: one pointer to an empty NUL-terminated UTF-16 string, never null.
    const auto* text = ReadAt<const std::uint16_t*>(bytes, 16);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text[0], 0);
    for (std::size_t i = 24; i < 116; ++i)
        ASSERT_EQ(bytes[i], 0) << "font byte " << i;
    EXPECT_EQ(ReadAt<std::uint32_t>(bytes, 116), 0x00FF00u); // green
    EXPECT_EQ(ReadAt<std::uint32_t>(bytes, 120), 0u);        // black
}

TEST(RecorderCaptionBlock, TheTextIsKeptAsUtf16AndCopiedDeeply) {
    RecorderCaptionBlock block;
    block.text.Set(L"Hi \u00E9\U0001F600");
    // U+1F600 lies beyond 16 bits and takes a surrogate pair: 0x1F600 - 0x10000 = 0xF600, whose
    // upper ten bits give 0xD83D and lower ten 0xDE00.
    const std::uint16_t expected[] = {'H', 'i', ' ', 0x00E9, 0xD83D, 0xDE00, 0};
    unsigned char bytes[sizeof(RecorderCaptionBlock)];
    std::memcpy(bytes, &block, sizeof(bytes));
    const auto* units = ReadAt<const std::uint16_t*>(bytes, 16);
    for (std::size_t i = 0; i < std::size(expected); ++i)
        ASSERT_EQ(units[i], expected[i]) << "unit " << i;
    EXPECT_EQ(block.text.Get(), CString(L"Hi \u00E9\U0001F600"));

    RecorderCaptionBlock copy = block;
    EXPECT_NE(copy.text.Units(), block.text.Units());
    block.text.Set(L"changed");
    EXPECT_EQ(copy.text.Get(), CString(L"Hi \u00E9\U0001F600"));
    // Assignment is checked apart from copy construction, since here the target already holds text
    // that must be replaced.
    copy = block;
    EXPECT_EQ(copy.text.Get(), CString(L"changed"));
}

TEST(RecorderCaptionBlock, TheFontRecordLayoutIsWindows) {
    CaptionFontRecord font{};
    font.height = -16;
    font.weight = 700;
    font.italic = 1;
    font.faceName[0] = 'A';
    unsigned char bytes[sizeof(CaptionFontRecord)];
    std::memcpy(bytes, &font, sizeof(bytes));
    EXPECT_EQ(ReadAt<std::int32_t>(bytes, 0), -16);
    EXPECT_EQ(ReadAt<std::int32_t>(bytes, 16), 700);
    EXPECT_EQ(bytes[20], 1);
    EXPECT_EQ(ReadAt<std::uint16_t>(bytes, 28), 'A');
}

} // namespace
