/*
 * Checks how one shared manager cuts theme bitmaps into memory device contexts: four frames for
 * each scroll bar, plus two tiled track patterns. Tests put solid-colour strips into the theme's
 * image slots, call Initialize with a reference context, then read sizes and pixels back. The
 * order matters, because a second Initialize keeps the contexts it finds, so images have to be in
 * their slots first. Manager and slots outlive a single test, so the fixture's teardown deletes
 * the one and empties the others.
 */
#include "controls/DpiScale.h"
#include "controls/GlobalMemoryDCManager.h"
#include "controls/UITheme.h"
#include "platform/mfc/DC.h"
#include "platform/mfc/GdiObject.h"
#include "platform/mfc/WinControls.h"
#include "tests/controls/ControlFixture.h"

#include <gtest/gtest.h>
#include <vector>

namespace {

// An opaque strip of solid frames; the theme slot it is given to owns it.
HBITMAP SolidStrip(int frameWidth, int frameHeight, const std::vector<COLORREF>& colors,
                   bool sideBySide) {
    // Only one direction grows with the number of colours: four 16 by 16 frames make a 64 by 16
    // strip side by side and a 16 by 64 strip when stacked.
    const int n = static_cast<int>(colors.size());
    const int w = sideBySide ? frameWidth * n : frameWidth;
    const int h = sideBySide ? frameHeight : frameHeight * n;
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = w;
    // A negative height makes the bitmap top-down, so row 0 in memory is the top row. With a
    // positive one the stacked frames would come out in reverse order.
    info.bmiHeader.biHeight = -h;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    void* p = nullptr;
    // GDI allocates the pixels and returns their address through p. The memory belongs to the
    // bitmap and lives as long as it does.
    HBITMAP bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &p, nullptr, 0);
    auto* bits = static_cast<DWORD*>(p);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const COLORREF c = colors[sideBySide ? x / frameWidth : y / frameHeight];
            // A COLORREF keeps red in its low byte while a 32-bit DIB keeps blue there, so the
            // channels are swapped: RGB(10, 20, 30) is stored as 0xFF0A141E. The top byte makes
            // the pixel opaque. At 32 bits a row has no padding, so y * w + x is the right index.
            bits[y * w + x] =
                0xFF000000u | (GetRValue(c) << 16) | (GetGValue(c) << 8) | GetBValue(c);
        }
    return bitmap;
}

// The width and height are those of the whole strip, not of one frame. The state count and
// direction say how it divides: 16 by 64 with 4 stacked states gives frames of 16 by 16.
void GiveSlot(CThemeImage* slot, HBITMAP bitmap, int width, int height, int states,
              bool sideBySide) {
    slot->SetBitmap(bitmap);
    slot->SetSize(width, height);
    slot->SetStateCount(states);
    slot->SetHorizontal(sideBySide ? 1 : 0);
}

// Measures the bitmap selected into the context. A new memory context holds a 1 by 1 bitmap, so a
// larger size also shows that a real one was selected.
CSize BitmapSize(CDC* dc) {
    BITMAP info{};
    dc->GetCurrentBitmap()->GetBitmap(&info);
    return CSize(info.bmWidth, info.bmHeight);
}

// The four colours all differ, so a frame cut from the wrong place or put in the wrong order shows
// in a single pixel.
const COLORREF kFrameColors[4] = {RGB(10, 20, 30), RGB(200, 0, 0), RGB(0, 200, 0), RGB(0, 0, 200)};

class GlobalMemoryDCTest : public ControlTest {
protected:
    void SetUp() override {
        ControlTest::SetUp();
        // A null argument gives a memory context compatible with the screen, which is enough for
        // Initialize to work from.
        reference.CreateCompatibleDC(nullptr);
    }
    void TearDown() override {
        // With the instance gone, the next GetInstance starts from an empty manager, which
        // FirstUseIsEmpty relies on.
        CGlobalMemoryDCManager::DeleteInstance();
        for (CThemeImage* slot :
             {CUITheme::GetHorizontalScrollImage(), CUITheme::GetVerticalScrollImage(),
              CUITheme::GetTrackLockEffectImage(), CUITheme::GetFreezeFrameEffectImage()}) {
            slot->Release();
            // The size is cleared along with the bitmap, because MissingImagesStillGiveFourFrames
            // expects sizes of zero from slots that were given nothing.
            slot->SetSize(0, 0);
        }
        ControlTest::TearDown();
    }
    void GiveScrollStrips() {
        const std::vector<COLORREF> colors(kFrameColors, kFrameColors + 4);
        // The horizontal bar's frames are stacked rows, the vertical bar's side-by-side columns.
        GiveSlot(CUITheme::GetHorizontalScrollImage(), SolidStrip(16, 16, colors, false), 16, 64, 4,
                 false);
        GiveSlot(CUITheme::GetVerticalScrollImage(), SolidStrip(16, 16, colors, true), 64, 16, 4,
                 true);
    }
    // Neither tile height, 7 or 11, divides any of the pattern heights tested, so the bottom row
    // of tiles is cut. At 205 rows, 29 tiles of 7 cover 203 and the last two rows come from a
    // thirtieth.
    void GiveTiles(int lockWidth, int lockHeight) {
        GiveSlot(CUITheme::GetTrackLockEffectImage(),
                 SolidStrip(lockWidth, lockHeight, {RGB(250, 0, 0)}, true), lockWidth, lockHeight,
                 1, true);
        GiveSlot(CUITheme::GetFreezeFrameEffectImage(), SolidStrip(9, 11, {RGB(0, 250, 0)}, true),
                 9, 11, 1, true);
    }
    CDC reference;
};

TEST_F(GlobalMemoryDCTest, FirstUseIsEmpty) {
    CGlobalMemoryDCManager* manager = CGlobalMemoryDCManager::GetInstance();
    EXPECT_EQ(manager, CGlobalMemoryDCManager::GetInstance());
    EXPECT_EQ(manager->GetSkin().horizontalFrames, nullptr);
    EXPECT_EQ(manager->GetSkin().verticalSizes, nullptr);
    EXPECT_EQ(manager->GetLockedTrackPattern(), nullptr);
    EXPECT_EQ(manager->GetFreezeFramePattern(), nullptr);
    // Eight sizes: four for the horizontal frames, then four for the vertical ones.
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(manager->GetFrameSizes()[i], CSize(0, 0));
}

TEST_F(GlobalMemoryDCTest, ScrollFramesAreTheStripsStatesInOrder) {
    GiveScrollStrips();
    GiveTiles(40, 7);
    CGlobalMemoryDCManager* manager = CGlobalMemoryDCManager::GetInstance();
    manager->Initialize(&reference);
    const RFScrollBarSkin& skin = manager->GetSkin();
    ASSERT_NE(skin.horizontalFrames, nullptr);
    ASSERT_NE(skin.verticalFrames, nullptr);
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(skin.horizontalSizes[i], CSize(16, 16));
        EXPECT_EQ(skin.verticalSizes[i], CSize(16, 16));
        EXPECT_EQ(BitmapSize(skin.horizontalFrames[i]), CSize(16, 16));
        // Two opposite corners and one inner point: a cut that is off by a pixel would pick up the
        // neighbouring frame's colour at a corner.
        for (POINT at : {POINT{0, 0}, POINT{15, 15}, POINT{8, 3}}) {
            EXPECT_EQ(skin.horizontalFrames[i]->GetPixel(at.x, at.y), kFrameColors[i]);
            EXPECT_EQ(skin.verticalFrames[i]->GetPixel(at.x, at.y), kFrameColors[i]);
        }
    }
    // Both size pointers lead into one array of eight, so the vertical sizes start at index 4.
    EXPECT_EQ(skin.horizontalSizes, manager->GetFrameSizes());
    EXPECT_EQ(skin.verticalSizes, manager->GetFrameSizes() + 4);
}

TEST_F(GlobalMemoryDCTest, SecondInitializeKeepsTheContexts) {
    GiveScrollStrips();
    GiveTiles(40, 7);
    CGlobalMemoryDCManager* manager = CGlobalMemoryDCManager::GetInstance();
    manager->Initialize(&reference);
    // The addresses are kept from before the second call, so a rebuild that handed out new
    // contexts would be noticed.
    CDC* horizontal = manager->GetSkin().horizontalFrames[2];
    CDC* vertical = manager->GetSkin().verticalFrames[1];
    CDC* locked = manager->GetLockedTrackPattern();
    CDC* freeze = manager->GetFreezeFramePattern();
    manager->Initialize(&reference);
    EXPECT_EQ(manager->GetSkin().horizontalFrames[2], horizontal);
    EXPECT_EQ(manager->GetSkin().verticalFrames[1], vertical);
    EXPECT_EQ(manager->GetLockedTrackPattern(), locked);
    EXPECT_EQ(manager->GetFreezeFramePattern(), freeze);
}

// One row of input and expected result: height is the pattern height at that dpi, columns the
// number of times the tile repeats across.
struct PatternCase {
    int dpi;
    int tileWidth;
    int height;
    int columns;
};

class PatternSizeTest : public GlobalMemoryDCTest,
                        public ::testing::WithParamInterface<PatternCase> {};

TEST_P(PatternSizeTest, SizeFollowsTheStepAndTheTile) {
    const PatternCase c = GetParam();
    // The dpi has to be set before Initialize, since the pattern height is derived from it.
    CDpiScale::SetScreenDpi(c.dpi, c.dpi);
    GiveTiles(c.tileWidth, 7);
    CGlobalMemoryDCManager* manager = CGlobalMemoryDCManager::GetInstance();
    manager->Initialize(&reference);
    EXPECT_EQ(CGlobalMemoryDCManager::PatternHeight(), c.height);
    CDC* locked = manager->GetLockedTrackPattern();
    ASSERT_NE(locked, nullptr);
    // The width is a whole number of tiles: 40 * 96 = 3840 and 50 * 77 = 3850, so a wider tile
    // needs fewer columns to reach the minimum.
    EXPECT_EQ(BitmapSize(locked), CSize(c.tileWidth * c.columns, c.height));
    EXPECT_GE(BitmapSize(locked).cx, CGlobalMemoryDCManager::kPatternMinWidth);
    // The tiles reach the last row and column.
    EXPECT_EQ(locked->GetPixel(c.tileWidth * c.columns - 1, c.height - 1), RGB(250, 0, 0));
    CDC* freeze = manager->GetFreezeFramePattern();
    ASSERT_NE(freeze, nullptr);
    // This pattern stays one tile wide and repeats only downwards.
    EXPECT_EQ(BitmapSize(freeze), CSize(9, c.height));
    EXPECT_EQ(freeze->GetPixel(8, c.height - 1), RGB(0, 250, 0));
}

// The expected heights are 205 at 96 dpi, 248 at 120, 292 at 144 and 410 at 192. The tile width
// changes the columns but not the height.
INSTANTIATE_TEST_SUITE_P(Steps, PatternSizeTest,
                         ::testing::Values(PatternCase{96, 40, 205, 96},
                                           PatternCase{96, 50, 205, 77},
                                           PatternCase{120, 40, 6 * 30 + 68, 96},
                                           PatternCase{144, 50, 7 * 30 + 82, 77},
                                           PatternCase{192, 40, 410, 96}));

TEST_F(GlobalMemoryDCTest, LockedPatternShowsTheFillWhereTheTileIsClear) {
    // A tile whose pixels are all transparent leaves the fill colour everywhere.
    CThemeImage* tile = CUITheme::GetTrackLockEffectImage();
    HBITMAP clear = SolidStrip(40, 7, {RGB(0, 0, 0)}, true);
    BITMAP info{};
    ::GetObject(clear, sizeof(info), &info);
    auto* bits = static_cast<DWORD*>(info.bmBits);
    // SolidStrip makes each pixel opaque, so the alpha has to be cleared by hand before the slot
    // gets the bitmap.
    for (int i = 0; i < 40 * 7; ++i)
        bits[i] = 0;
    GiveSlot(tile, clear, 40, 7, 1, true);
    CGlobalMemoryDCManager* manager = CGlobalMemoryDCManager::GetInstance();
    manager->Initialize(&reference);
    // The point lies beyond the first 40 by 7 tile, so it tests a repeated one.
    EXPECT_EQ(manager->GetLockedTrackPattern()->GetPixel(100, 100), CUITheme::GetColor062());
}

TEST_F(GlobalMemoryDCTest, MissingImagesStillGiveFourFrames) {
    CGlobalMemoryDCManager* manager = CGlobalMemoryDCManager::GetInstance();
    // No slot was filled, yet the frame contexts must exist, so code that draws from them need not
    // test for null.
    manager->Initialize(&reference);
    ASSERT_NE(manager->GetSkin().horizontalFrames, nullptr);
    for (int i = 0; i < 4; ++i) {
        EXPECT_NE(manager->GetSkin().horizontalFrames[i], nullptr);
        EXPECT_EQ(manager->GetSkin().verticalSizes[i], CSize(0, 0));
    }
}

} // namespace
