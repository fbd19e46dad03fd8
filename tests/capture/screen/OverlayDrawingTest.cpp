/*
 * Checks the overlay drawing without a screen or an encoder. The cell functions are given plain
 * sizes and compared with positions worked out by hand. The cursor and the ring are drawn into a
 * small grey or black picture in memory, whose bytes are then read back at chosen points. Drawing
 * partly or wholly off that picture is covered as well.
 */
#include "capture/screen/FrameOverlays.h"
#include "capture/screen/PointerOverlay.h"

#include <gtest/gtest.h>
#include <vector>

namespace rf::capture {
namespace {

// A picture of four bytes a pixel with its rows packed and the top row first. View() points into
// the vector, so the canvas must outlive the view.
struct Canvas {
    Canvas(int w, int h, uint8_t grey) : pixels(size_t(w) * h * 4, grey), width(w), height(h) {}
    FrameView View() { return {pixels.data(), width, height, width * 4}; }
    const uint8_t* At(int x, int y) const { return &pixels[(size_t(y) * width + x) * 4]; }
    std::vector<uint8_t> pixels;
    int width, height;
};

// Positions run 1 to 9, row by row from the top left. The bottom left cell lies at 240 - 20 - 5 -
// 5 = 210, while its two neighbours lie at 215.
TEST(OverlayCellsTest, TextSitsFivePixelsInTheBottomLeftFiveHigher) {
    struct Case {
        int position, left, top;
    } const cases[] = {
        {1, 5, 5},     {2, 160 - 20, 5}, {3, 320 - 40 - 5, 5},   {4, 5, 110},   {5, 140, 110},
        {6, 275, 110}, {7, 5, 210},      {8, 140, 240 - 20 - 5}, {9, 275, 215},
    };
    for (const Case& c : cases) {
        const CellRect cell = TextCell(c.position, 320, 240, 40, 20);
        EXPECT_EQ(cell.left, c.left) << c.position;
        EXPECT_EQ(cell.top, c.top) << c.position;
        EXPECT_EQ(cell.width, 40);
        EXPECT_EQ(cell.height, 20);
    }
    // Positions outside 1 to 9 give a cell of no width.
    EXPECT_EQ(TextCell(0, 320, 240, 40, 20).width, 0);
    EXPECT_EQ(TextCell(10, 320, 240, 40, 20).width, 0);
}

TEST(OverlayCellsTest, PicturesSitTwoPixelsIn) {
    EXPECT_EQ(PictureCell(1, 320, 240, 30, 20).left, 2);
    EXPECT_EQ(PictureCell(3, 320, 240, 30, 20).left, 320 - 2 - 30);
    EXPECT_EQ(PictureCell(5, 320, 240, 30, 20).top, 110);
    EXPECT_EQ(PictureCell(9, 320, 240, 30, 20).top, 240 - 2 - 20);
    EXPECT_EQ(PictureCell(-1, 320, 240, 30, 20).width, 0);
}

TEST(OverlayTextTest, TheCaptionIsItsFirstLineAndTheStampIsLocalTime) {
    const std::u16string text = u"First \u00e9\r\nsecond";
    EXPECT_EQ(FirstLine(reinterpret_cast<const uint16_t*>(text.c_str())), L"First \u00e9");
    EXPECT_EQ(FirstLine(nullptr), L"");
    // std::tm counts years from 1900 and months from 0, so month 2 is March.
    std::tm local{};
    local.tm_year = 2026 - 1900;
    local.tm_mon = 2;
    local.tm_mday = 4;
    local.tm_hour = 5;
    local.tm_min = 6;
    local.tm_sec = 7;
    // Leaves it to mktime to work out whether summer time applies, so the test holds in any time
    // zone.
    local.tm_isdst = -1;
    EXPECT_EQ(TimeStampText(std::mktime(&local)), L"2026-03-04 05:06:07");
}

TEST(PointerDrawingTest, TheCursorIsBlendedWithItsAlphaAndClippedAtTheEdges) {
    Canvas canvas(8, 8, 100);
    // Premultiplied: opaque white, half-transparent black, fully transparent.
    const uint32_t cursor[] = {0xFFFFFFFF, 0x80000000, 0x00000000, 0xFFFF0000};
    DrawCursor(canvas.View(), 6, 6, cursor, 2, 2);
    EXPECT_EQ(canvas.At(6, 6)[0], 255);
    EXPECT_EQ(canvas.At(7, 6)[0], 50); // 100 x (1 - 128 / 255), rounded
    EXPECT_EQ(canvas.At(6, 7)[0], 100);
    EXPECT_EQ(canvas.At(7, 7)[2], 255); // red in the R byte
    EXPECT_EQ(canvas.At(7, 7)[0], 0);
    // Off the frame on every side: nothing written, nothing read past the rows.
    DrawCursor(canvas.View(), -1, -1, cursor, 2, 2);
    // Drawn at (-1, -1), only the cursor's last pixel, the opaque red one, lands on the frame.
    EXPECT_EQ(canvas.At(0, 0)[2], 255);
    DrawCursor(canvas.View(), 20, 20, cursor, 2, 2);
    DrawCursor(canvas.View(), -5, 3, cursor, 2, 2);
    EXPECT_EQ(canvas.At(0, 3)[0], 100);
}

TEST(PointerDrawingTest, TheRingFadesWithItsAgeAndStaysOnTheFrame) {
    Canvas full(80, 80, 0), half(80, 80, 0), none(80, 80, 0);
    DrawRing(full.View(), 40, 40, 1.0);
    DrawRing(half.View(), 40, 40, 0.5);
    DrawRing(none.View(), 40, 40, 0.0);
    // On the ring, 18 pixels out: the ring's yellow; at the centre and far out: untouched.
    EXPECT_EQ(full.At(58, 40)[2], 255);
    EXPECT_EQ(full.At(58, 40)[1], 0xD8);
    EXPECT_EQ(full.At(58, 40)[0], 0);
    EXPECT_NEAR(half.At(58, 40)[2], 128, 1);
    EXPECT_EQ(none.pixels, std::vector<uint8_t>(none.pixels.size(), 0));
    EXPECT_EQ(full.At(40, 40)[2], 0);
    EXPECT_EQ(full.At(40, 70)[2], 0);
    // Round a pointer at the corner: clipped, no write outside.
    Canvas corner(10, 10, 0);
    DrawRing(corner.View(), 0, 0, 1.0);
    // (9, 9) is about 12.7 pixels from the ring's centre, well inside its radius of 18.
    EXPECT_EQ(corner.At(9, 9)[2], 0);
}

} // namespace
} // namespace rf::capture
