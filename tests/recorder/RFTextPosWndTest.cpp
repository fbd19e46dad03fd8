/*
 * Checks where the preview window places its text and picture for the positions 1 to 9, and what
 * it then paints. For each test the fixture creates a fresh 160 x 120 static control and lets the
 * preview subclass it. Layout tests compare the rectangles of GetTextRect and GetImageRect, while
 * painting tests read pixels back from the window once its pending messages have run. Pictures are
 * plain one-colour bitmaps written to the test's temporary folder, so a single pixel tells picture
 * from black fill.
 */
#include "recorder/RFTextPosWnd.h"

#include "platform/mfc/DC.h"
#include "platform/mfc/GdiObject.h"
#include "platform/mfc/Static.h"
#include "platform/mfc/WinControls.h"
#include "tests/controls/ControlFixture.h"
#include "tests/platform/win/TempFolder.h"
#include "tests/recorder/RectPrinter.h"

#include <cstdint>
#include <cstring>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace recorder {
namespace {

// A 24-bit bitmap file of one colour.
void WriteBmp(const std::string& path, int w, int h, COLORREF c) {
    // Bitmap rows are padded to a multiple of four bytes: a width of 30 needs 90 bytes and takes
    // 92.
    const int row = (w * 3 + 3) / 4 * 4;
    // The 54 bytes are the file header of 14 and the info header of 40; the fields not set below
    // stay 0, which for the compression means none.
    std::vector<std::uint8_t> file(54 + row * h, 0);
    // Fields such as the one at offset 2 are not aligned for a 32-bit write, hence the memcpy.
    auto put32 = [&](int at, std::uint32_t v) { std::memcpy(&file[at], &v, 4); };
    file[0] = 'B';
    file[1] = 'M';
    put32(2, static_cast<std::uint32_t>(file.size()));
    put32(10, 54);
    put32(14, 40);
    put32(18, static_cast<std::uint32_t>(w));
    put32(22, static_cast<std::uint32_t>(h));
    file[26] = 1;
    file[28] = 24;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            std::uint8_t* p = &file[54 + y * row + x * 3];
            // Bitmap pixels are stored as blue, green, red.
            p[0] = GetBValue(c);
            p[1] = GetGValue(c);
            p[2] = GetRValue(c);
        }
    // The temporary stream closes at the end of the statement, so the file is complete when the
    // function returns.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(file.data()),
               static_cast<std::streamsize>(file.size()));
}

LOGFONTW TestFont() {
    LOGFONTW f{};
    // A negative height asks for a character height of 14, not a cell height.
    f.lfHeight = -14;
    f.lfWeight = 400;
    std::wcscpy(f.lfFaceName, L"DejaVu Sans");
    return f;
}

const COLORREF kPicture = RGB(220, 0, 0);

class RFTextPosWndTest : public ControlTest {
protected:
    void SetUp() override {
        ControlTest::SetUp();
        ASSERT_TRUE(
            plain.Create(L"", WS_CHILD | WS_VISIBLE | SS_LEFT, RECT{0, 0, 160, 120}, &parent));
        // Subclassing takes over an existing window, so the plain control has to be created first.
        ASSERT_TRUE(preview.SubclassWindow(plain.GetSafeHwnd()));
        preview.SetFont(TestFont());
    }
    // The one-line extent of the text in the preview's font.
    CSize Extent(const CString& text) {
        CClientDC dc(&preview);
        CFont font;
        const LOGFONTW f = TestFont();
        font.CreateFontIndirect(&f);
        CFont* old = dc.SelectObject(&font);
        const CSize size = dc.GetTextExtent(text);
        // The font is destroyed before the device context, being declared after it, so it must be
        // deselected first.
        dc.SelectObject(old);
        return size;
    }
    CRect TextRect() {
        CClientDC dc(&preview);
        return preview.GetTextRect(&dc, CRect(0, 0, 160, 120));
    }
    COLORREF At(int x, int y) {
        // Runs the pending paint before the pixel is read.
        rf::mfc::test::PumpMessages();
        return Pixel(preview.GetSafeHwnd(), x, y);
    }
    CString Picture(int w, int h) {
        // The name holds only the width, so a second picture of the same width in one test
        // replaces the first.
        const std::string path = folder.File("picture_" + std::to_string(w) + ".bmp");
        WriteBmp(path, w, h, kPicture);
        return CString(path.c_str());
    }

    TempFolder folder;
    CStatic plain;
    CRFTextPosWnd preview;
};

TEST_F(RFTextPosWndTest, TheTextSitsInItsCellFiveUnitsFromTheEdges) {
    const CString text = L"Caption";
    preview.SetText(text);
    const CSize e = Extent(text);
    const int W = 160, H = 120;
    struct Expect {
        int left, top, bottom;
    };
    // One row per position, left to right and then top to bottom. Centring halves the window and
    // the text separately: a text 41 wide starts at 80 - 20 = 60, where halving the difference
    // would give 59.
    const Expect table[9] = {
        {5, 5, 5 + e.cy},
        {W / 2 - e.cx / 2, 5, 5 + e.cy},
        {W - e.cx - 5, 5, 5 + e.cy},
        {5, H / 2 - e.cy / 2, H / 2 - e.cy / 2 + e.cy},
        {W / 2 - e.cx / 2, H / 2 - e.cy / 2, H / 2 - e.cy / 2 + e.cy},
        {W - e.cx - 5, H / 2 - e.cy / 2, H / 2 - e.cy / 2 + e.cy},
        // Bottom left stands 10 above the bottom edge, its neighbours 5.
        {5, H - e.cy - 10, H - 5},
        {W / 2 - e.cx / 2, H - e.cy - 5, H - 5},
        {W - e.cx - 5, H - e.cy - 5, H - 5},
    };
    for (int position = 1; position <= 9; ++position) {
        preview.SetPosition(position);
        const CRect t = TextRect();
        const Expect& x = table[position - 1];
        EXPECT_EQ(t, CRect(x.left, x.top, x.left + e.cx, x.bottom)) << "position " << position;
    }
    // A position beyond 9 has no cell and yields an empty rectangle.
    preview.SetPosition(10);
    EXPECT_TRUE(TextRect().IsRectEmpty());
}

TEST_F(RFTextPosWndTest, AnOpaqueTextBackgroundIsASlightlyLargerFilledRectangle) {
    preview.SetText(L"Hi");
    preview.SetPosition(9);
    preview.SetBkColor(kGreen);
    const CRect t = TextRect();
    EXPECT_EQ(t.right, 155);
    EXPECT_EQ(t.bottom, 115);
    // The text ends at 155, yet column 156 is still filled and column 157 is not: the fill reaches
    // two pixels past the text on the right.
    EXPECT_EQ(At(t.right + 1, t.bottom), kGreen);
    EXPECT_EQ(At(t.left - 2, t.top - 1), kGreen);
    EXPECT_EQ(At(t.right + 2, t.bottom), RGB(0, 0, 0));
    preview.SetTransparent(TRUE);
    EXPECT_EQ(At(t.right + 1, t.bottom), RGB(0, 0, 0));
}

TEST_F(RFTextPosWndTest, APictureKeepsItsAspectInsideItsBox) {
    preview.SetImageFile(Picture(100, 200));
    preview.SetSizePercent(50);
    preview.SetPosition(1);
    CRect r = preview.GetImageRect(CRect(0, 0, 200, 150));
    // The 100 x 200 picture comes out as 50 x 100, which fits a square of half the area's width,
    // and starts 2 units from the edges.
    EXPECT_EQ(r, CRect(2, 2, 52, 102));
    // The default box is 30 x 25: a 100 x 200 picture becomes 12 x 25, here bottom right.
    preview.SetSizePercent(0);
    preview.SetPosition(9);
    r = preview.GetImageRect(CRect(0, 0, 160, 120));
    EXPECT_EQ(r, CRect(146, 93, 158, 118));
    preview.SetPosition(5);
    // Here the whole remainder is halved, unlike for the text: (120 - 25) / 2 = 47 and (160 - 12)
    // / 2 = 74.
    EXPECT_EQ(preview.GetImageRect(CRect(0, 0, 160, 120)), CRect(74, 47, 86, 72));
}

TEST_F(RFTextPosWndTest, WithoutAPictureTheBoxIsTheDefaultOrSquare) {
    preview.SetPosition(3);
    EXPECT_EQ(preview.GetImageRect(CRect(0, 0, 160, 120)), CRect(128, 2, 158, 27));
    preview.SetSizePercent(25);
    // The square's side is 25 % of the width, 40, and its right edge stays at 160 - 2 = 158.
    EXPECT_EQ(preview.GetImageRect(CRect(0, 0, 160, 120)), CRect(118, 2, 158, 42));
    preview.SetImageFile(CString(folder.File("missing.png").c_str()));
    EXPECT_FALSE(preview.HasPicture());
}

TEST_F(RFTextPosWndTest, ThePictureIsDrawnIntoItsCell) {
    // At 30 x 25 the picture fills the default box exactly, so at the bottom left it covers
    // columns 2 to 31 and ends with row 117.
    preview.SetImageFile(Picture(30, 25));
    preview.SetPosition(7);
    EXPECT_EQ(At(2, 94), kPicture);
    EXPECT_EQ(At(31, 117), kPicture);
    EXPECT_EQ(At(32, 117), RGB(0, 0, 0));
    EXPECT_EQ(At(80, 60), RGB(0, 0, 0));
}

TEST_F(RFTextPosWndTest, TheCentredPictureShrinksToFitAndBlendsAtItsOpacity) {
    preview.SetImageFile(Picture(200, 100));
    preview.SetMode(CRFTextPosWnd::kModeCentred);
    preview.SetOpacity(100);
    // Scale 0.79: 158 x 79 at (1, 20).
    EXPECT_EQ(At(1, 20), kPicture);
    EXPECT_EQ(At(158, 98), kPicture);
    EXPECT_EQ(At(0, 20), RGB(0, 0, 0));
    EXPECT_EQ(At(80, 19), RGB(0, 0, 0));
    EXPECT_EQ(At(80, 99), RGB(0, 0, 0));
    preview.SetOpacity(50);
    // 50 % becomes an alpha of 127 in 255, so red 220 over black gives 109; the tolerance of 1
    // allows for rounding.
    EXPECT_NEAR(GetRValue(At(80, 60)), 220 * 127 / 255, 1);
    preview.SetOpacity(0);
    EXPECT_EQ(At(80, 60), RGB(0, 0, 0));
}

TEST_F(RFTextPosWndTest, NothingToShowLeavesTheBlackFillAndTheBackground) {
    EXPECT_EQ(At(80, 60), RGB(0, 0, 0));
    const HBITMAP background = MakeStrip(40, 30, {kBlue});
    preview.SetBackground(background, CSize(40, 30));
    preview.Invalidate();
    EXPECT_EQ(At(10, 10), kBlue);
    // The background is drawn at its own 40 x 30 in the top left corner and not stretched, so
    // column 50 stays black.
    EXPECT_EQ(At(50, 10), RGB(0, 0, 0));
    // Mode 1 without a picture shows only the same.
    preview.SetMode(CRFTextPosWnd::kModeCentred);
    preview.Invalidate();
    EXPECT_EQ(At(10, 10), kBlue);
    EXPECT_EQ(At(80, 60), RGB(0, 0, 0));
}

} // namespace
} // namespace recorder
