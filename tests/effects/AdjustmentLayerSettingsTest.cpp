/*
 * Checks the XML-style element names of the adjustment layer settings classes from one table,
 * built by Rows() through RowOf and RF_ROW. A row carries typed-in expectations next to the name
 * constant and name test taken from the class itself, so a test can compare the two or cross one
 * class's name test with another's element. Rows() builds a new vector on each call, and the tests
 * share no other state, so they can run in any order.
 */
#include "effects/AdjustmentLayerSettings.h"

#include <gtest/gtest.h>
#include <string>
#include <type_traits>
#include <vector>

namespace {

// One row per settings class: its kind, its element name and its own name test.
struct ElementRow {
    int kind;
    const wchar_t* expectedName;
    const wchar_t* className;
    const wchar_t* elementName;
    // Plain function pointer, so IsOwnElementName has to be a static member. From C++17 on
    // noexcept is part of the pointer type, so dropping it from one class stops its row from
    // compiling.
    bool (*isOwn)(std::wstring_view) noexcept;
};

// T supplies the element name and the name test, while the kind is just the number typed in the
// table; it is not read from the class.
template <class T>
ElementRow RowOf(const wchar_t* className, int kind, const wchar_t* expectedName) {
    return {kind, expectedName, className, T::kElementName, &T::IsOwnElementName};
}

// The class name is turned into a wide string from the macro argument itself, so the type and its
// className text cannot drift apart when a row is edited.
#define RF_ROW(Class, Kind, Name) RowOf<Class>(L## #Class, Kind, Name)

std::vector<ElementRow> Rows() {
    return {
        RF_ROW(CAdjustmentLayerExposureSettings, 1, L"AdjustmentLayerExposure"),
        RF_ROW(CAdjustmentLayerBlurSettings, 2, L"AdjustmentLayerBlur"),
        RF_ROW(CAdjustmentLayerBlackAndWhiteSettings, 9, L"AdjustmentLayerBlackAndWhite"),
        RF_ROW(CAdjustmentLayerRGBSettings, 12, L"AdjustmentLayerRGB"),
        RF_ROW(CAdjustmentLayerVignetteSettings, 15, L"AdjustmentLayerVignette"),
        RF_ROW(CAdjustmentLayerSharpenSettings, 16, L"AdjustmentLayerSharpen"),
        RF_ROW(CAdjustmentLayerVibranceSettings, 18, L"AdjustmentLayerVibrance"),
        RF_ROW(CAdjustmentLayerLCESettings, 20, L"AdjustmentLayerLCE"),
        RF_ROW(CAdjustmentLayerPhotoEffectSettings, 23, L"AdjustmentLayerPhotoEffect"),
        RF_ROW(CAdjustmentLayerWhiteBalanceSettings, 24, L"AdjustmentLayerWhiteBalance"),
        RF_ROW(CAdjustmentLayerReflectionSettings, 29, L"AdjustmentLayerReflection"),
        RF_ROW(CAdjustmentLayerTVWallSettings, 30, L"AdjustmentLayerTVWall"),
        RF_ROW(CAdjustmentLayerVerticalDivideSettings, 31, L"AdjustmentLayerVerticalDivide"),
        RF_ROW(CAdjustmentLayerPartialMosaicSettings, 32, L"AdjustmentLayerPartialMosaic"),
        RF_ROW(CAdjustmentLayerEmbossSettings, 33, L"AdjustmentLayerEmboss"),
        RF_ROW(CAdjustmentLayerHueShiftSettings, 34, L"AdjustmentLayerHueShift"),
        RF_ROW(CAdjustmentLayerMorphologySettings, 35, L"AdjustmentLayerMorphology"),
        RF_ROW(CAdjustmentLayerMirrorSettings, 36, L"AdjustmentLayerMirror"),
        RF_ROW(CAdjustmentLayerColorFenceSettings, 37, L"AdjustmentLayerColorFence"),
        RF_ROW(CAdjustmentLayerSeasonSettings, 38, L"AdjustmentLayerSeason"),
        RF_ROW(CAdjustmentLayerPortionMosaicSettings, 39, L"AdjustmentLayerPortionMosaic"),
        RF_ROW(CAdjustmentLayerColorLUTSettings, 40, L"AdjustmentLayerColorLUT"),
        RF_ROW(CAdjustmentLayerRemoveColorSettings, 41, L"AdjustmentLayerRemoveColor"),
        RF_ROW(CAdjustmentLayerShakeSettings, 42, L"AdjustmentLayerShake"),
        RF_ROW(CAdjustmentLayerPaneSettings, 43, L"AdjustmentLayerPane"),
        RF_ROW(CAdjustmentLayerBlurrSettings, 44, L"AdjustmentLayerBlurr"),
    };
}

#undef RF_ROW

// Narrows one wchar_t to one char, which keeps the text only for ASCII; the result is used for
// failure messages and never compared.
std::string Utf8(std::wstring_view text) {
    return std::string(text.begin(), text.end()); // the names are ASCII
}

} // namespace

TEST(AdjustmentLayerElementNames, EachClassNamesItsElementAfterItsStem) {
    const std::vector<ElementRow> rows = Rows();
    // A new settings class needs a row above and a higher count here. The assertion also keeps the
    // loop below from passing on an empty table.
    ASSERT_EQ(rows.size(), 26u);
    for (const ElementRow& r : rows) {
        SCOPED_TRACE(Utf8(r.className));
        EXPECT_STREQ(r.elementName, r.expectedName);
        // "CAdjustmentLayer" + stem + "Settings" gives "AdjustmentLayer" + stem.
        std::wstring stem(r.className);
        // 16 is the length of "CAdjustmentLayer" and 8 that of "Settings".
        // CAdjustmentLayerRGBSettings has 27 characters, so 27 - 16 - 8 = 3 are taken from index
        // 16, giving "RGB".
        stem = stem.substr(16, stem.size() - 16 - 8);
        EXPECT_EQ(std::wstring(r.elementName), L"AdjustmentLayer" + stem);
    }
}

TEST(AdjustmentLayerElementNames, KindsMatchTheirClasses) {
    EXPECT_EQ(CAdjustmentLayerBlurSettings().GetKind(), 2);
    EXPECT_EQ(CAdjustmentLayerBlurrSettings().GetKind(), 44);
    EXPECT_EQ(CAdjustmentLayerExposureSettings().GetKind(), 1);
    for (const ElementRow& r : Rows())
        EXPECT_GT(r.kind, 0) << Utf8(r.className);
}

TEST(AdjustmentLayerElementNames, EachClassAcceptsOnlyItsOwnName) {
    // The table must be held in one vector here: the inner loop tells a class's own row by its
    // address, and two calls of Rows() would never give equal addresses.
    const std::vector<ElementRow> rows = Rows();
    for (const ElementRow& reader : rows) {
        SCOPED_TRACE(Utf8(reader.className));
        for (const ElementRow& element : rows)
            EXPECT_EQ(reader.isOwn(element.elementName), &reader == &element)
                << Utf8(element.elementName);
    }
}

TEST(AdjustmentLayerElementNames, TheTestIsExactCaseIncluded) {
    const struct {
        const wchar_t* name;
        bool exposure;
    } cases[] = {
        {L"AdjustmentLayerExposure", true},
        {L"adjustmentlayerexposure", false},
        {L"ADJUSTMENTLAYEREXPOSURE", false},
        {L"AdjustmentLayerExposure ", false},
        {L"AdjustmentLayerExposur", false},
        {L"AdjustmentLayerRGB", false},
        {L"", false},
        {L"Exposure", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CAdjustmentLayerExposureSettings::IsOwnElementName(c.name), c.exposure)
            << Utf8(c.name);
    // The two blur kinds differ by one letter and refuse each other's element.
    EXPECT_FALSE(CAdjustmentLayerBlurrSettings::IsOwnElementName(L"AdjustmentLayerBlur"));
    // "AdjustmentLayerBlur" is a prefix of this name, so a test that compared only the leading
    // characters would accept it.
    EXPECT_FALSE(CAdjustmentLayerBlurSettings::IsOwnElementName(L"AdjustmentLayerBlurr"));
    EXPECT_TRUE(CAdjustmentLayerBlurrSettings::IsOwnElementName(L"AdjustmentLayerBlurr"));
}
