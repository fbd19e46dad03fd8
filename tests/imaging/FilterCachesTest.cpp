/*
 * Checks the holders that let a filter reuse earlier results: single images under a numeric key,
 * and hue, saturation and lightness planes built from a whole image. An image slot is valid from a
 * non-empty Store until Release, which also puts the key back to -99999. Planes reach their holder
 * once the build has finished, so a refusing progress callback leaves it empty. The last test
 * covers two small record helpers.
 */
#include "imaging/FilterCaches.h"

#include "imaging/ColorSpace.h"
#include "tests/imaging/ImagingTestSupport.h"

using FilterCachesTest = FactoryTest;

TEST_F(FilterCachesTest, SlotKeyToleranceAndEmptyStates) {
    CFilterCacheSlot slot;
    // The empty key itself is among the values tried: without an image, even a request for -99999
    // must miss.
    for (const float x : {-99999.0f, 0.0f, 5.0f})
        EXPECT_FALSE(slot.IsValidFor(x)) << "a fresh slot is valid for nothing, " << x;
    slot.Store(Make(2, 2, 24), 5.0f);
    // Near 5 a float step is about 0.0000005, so 5.000001 is a different number and an exact
    // comparison would miss.
    EXPECT_TRUE(slot.IsValidFor(5.000001f));
    EXPECT_FALSE(slot.IsValidFor(5.1f));
    slot.Store(CDIBPtr(), 7.0f);
    EXPECT_EQ(slot.Key(), CFilterCacheSlot::kEmptyKey) << "an empty result leaves the key empty";
    slot.Store(Make(2, 2, 24), 1.0f);
    slot.Release();
    EXPECT_FALSE(slot.Image());
    EXPECT_EQ(slot.Key(), -99999.0f);

    CFilterCacheSlotInt one;
    CFilterCacheSlot3 three;
    EXPECT_EQ(one.key, -99999);
    EXPECT_EQ(three.keys[2], -99999);
    one.image = Make(1, 1, 24);
    one.key = 4;
    one.Release();
    EXPECT_FALSE(one.image);
    EXPECT_EQ(one.key, -99999);
}

TEST_F(FilterCachesTest, HSLPlanesInStorageOrder) {
    for (const int bits : {24, 32, 64}) {
        SCOPED_TRACE(bits);
        CDIBPtr image = Make(2, 2, bits);
        std::memset(image->GetBits(), 0, image->GetImageSize());
        if (bits == 64) {
            Samples(image, 0, 0, 4)[0] = 65535; // red
        } else {
            image->GetRow(0)[2] = 255; // the bottom-left pixel's red byte
        }
        const std::unique_ptr<CHSLPlanes> planes = BuildHSLPlanes(image, nullptr, nullptr);
        ASSERT_TRUE(planes);
        float h, s, l;
        RGBToHSL8(255, 0, 0, h, s, l);
        // Index 0 is the left pixel of the first stored row, the bottom one; in a 2x2 image index
        // 3 is the right pixel of the top row.
        EXPECT_EQ(planes->triples[0].hue, h);
        EXPECT_EQ(planes->triples[0].saturation, 1.0f);
        EXPECT_EQ(planes->triples[0].lightness, 0.5f);
        EXPECT_EQ(planes->triples[3].hue, -1.0f) << "black has no hue";
    }
}

TEST_F(FilterCachesTest, HSLPlanesStopOnARefusalAndRefuseOtherFormats) {
    std::unique_ptr<CHSLPlanes> holder;
    const CDIBPtr image = Make(4, 40, 24);
    EXPECT_FALSE(GetHSLPlanes(
        holder, image, [](void*, UINT, UINT) { return 0; }, nullptr));
    EXPECT_FALSE(holder);
    EXPECT_FALSE(BuildHSLPlanes(Make(4, 4, 8), nullptr, nullptr));
    int reports = 0;
    ASSERT_TRUE(GetHSLPlanes(
        holder, image,
        [](void* user, UINT done, UINT total) {
            ++*static_cast<int*>(user);
            return done <= total ? 1 : 0;
        },
        &reports));
    EXPECT_GE(reports, 1);
    FreeSmallRecord(holder);
    EXPECT_FALSE(holder);
    FreeSmallRecord(holder);
}

TEST(RecordUtilities, ClearAndCopy) {
    Record48 record;
    // Starting from all ones makes a word that the clear skips show up.
    record.words.fill(~0ull);
    EXPECT_EQ(&ClearRecord48(record), &record);
    for (const auto w : record.words)
        EXPECT_EQ(w, 0u);
    static_assert(sizeof(Record48) == 48);
    FiveDoublesTwoInts a{{1, 2, 3, 4, 5}, {6, 7}}, b{};
    CopyFiveDoublesTwoInts(b, a);
    EXPECT_EQ(b.values[4], 5.0);
    EXPECT_EQ(b.counts[1], 7);
}
