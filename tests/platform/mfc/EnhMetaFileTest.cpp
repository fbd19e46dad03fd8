// Enhanced metafiles: fills and ellipses drawn on a metafile DC are recorded, not painted, and
// are played back scaled from the frame into any rectangle.
#include "platform/mfc/EnhMetaFile.h"

#include "platform/mfc/DC.h"
#include "platform/mfc/TestSupport.h"
#include "platform/mfc/WinGdiDib.h"

#include <gtest/gtest.h>

namespace {

class EnhMetaFileTest : public ::testing::Test {
protected:
    void SetUp() override { rf::mfc::test::EnsureApplication(); }
};

// A 32-bit top-down section in a memory DC, first filled white.
struct Canvas {
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP bitmap = nullptr;
    HGDIOBJ old = nullptr;
    DWORD* bits = nullptr;
    int width;
    Canvas(int w, int h) : width(w) {
        BITMAPINFO info{};
        // The negative height makes the rows run top-down, so row y starts at y * width. Rows of
        // 32-bit pixels need no padding.
        info.bmiHeader = {sizeof(BITMAPINFOHEADER), w, -h, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
        void* p = nullptr;
        bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &p, nullptr, 0);
        bits = static_cast<DWORD*>(p);
        old = SelectObject(dc, bitmap);
        CDC painter;
        painter.Attach(dc);
        painter.FillSolidRect(0, 0, w, h, RGB(255, 255, 255));
        // A CDC deletes the DC it still holds when it is destroyed, so the canvas takes its DC
        // back here.
        painter.Detach();
    }
    ~Canvas() {
        // The bitmap must be out of the DC before it is deleted, so the original object goes back
        // in first.
        SelectObject(dc, old);
        DeleteObject(bitmap);
        DeleteDC(dc);
    }
    // Masks off the top byte. What remains is 0xRRGGBB, the reverse of the byte order RGB() gives,
    // so red reads as 0xFF0000.
    DWORD At(int x, int y) const { return bits[y * width + x] & 0xFFFFFF; }
};

} // namespace

TEST_F(EnhMetaFileTest, RecordedCallsPlayBackScaledIntoTheTarget) {
    // Ten units square played into 40 by 20 scales x by 4 and y by 2. The red half becomes columns
    // 0 to 19, and the ellipse fills the box from 20 to 40 with its middle at (30, 10).
    const RECT frame{0, 0, 10, 10};
    HDC recording = CreateEnhMetaFileW(nullptr, nullptr, &frame, nullptr);
    ASSERT_NE(recording, nullptr);
    CDC dc;
    dc.Attach(recording);
    dc.FillSolidRect(0, 0, 5, 10, RGB(255, 0, 0)); // the left half red
    HBRUSH blue = CreateSolidBrush(RGB(0, 0, 255));
    HGDIOBJ old = SelectObject(recording, blue);
    dc.Ellipse(5, 0, 10, 10); // a blue ellipse in the right half
    // The brush must be deselected before it can be deleted.
    SelectObject(recording, old);
    DeleteObject(blue);
    // Closing the metafile ends the recording DC, so the wrapper must let go of it first or it
    // would delete it again.
    dc.Detach();
    const HENHMETAFILE metafile = CloseEnhMetaFile(recording);
    ASSERT_NE(metafile, nullptr);
    EXPECT_EQ(CloseEnhMetaFile(recording), nullptr) << "the DC is gone";

    Canvas canvas(40, 20);
    const RECT target{0, 0, 40, 20};
    ASSERT_TRUE(PlayEnhMetaFile(canvas.dc, metafile, &target));
    EXPECT_EQ(canvas.At(0, 0), 0xFF0000u);
    EXPECT_EQ(canvas.At(19, 19), 0xFF0000u);
    EXPECT_EQ(canvas.At(30, 10), 0x0000FFu) << "the ellipse's middle";
    EXPECT_EQ(canvas.At(21, 1), 0xFFFFFFu) << "outside the ellipse nothing is drawn";
    EXPECT_TRUE(DeleteEnhMetaFile(metafile));
}

TEST_F(EnhMetaFileTest, OnlyMetafilesPlayAndAreDeleted) {
    EXPECT_EQ(CreateEnhMetaFileW(nullptr, L"/tmp/picture.emf", nullptr, nullptr), nullptr)
        << "metafiles stay in memory";
    // A live memory block that is no metafile. Playing and deleting must both refuse it, which
    // leaves it for the test to free.
    void* block = GlobalAlloc(GPTR, 64);
    Canvas canvas(4, 4);
    const RECT target{0, 0, 4, 4};
    EXPECT_FALSE(PlayEnhMetaFile(canvas.dc, static_cast<HENHMETAFILE>(block), &target));
    EXPECT_FALSE(DeleteEnhMetaFile(static_cast<HENHMETAFILE>(block)));
    GlobalFree(block);
    // Without a frame the frame is the bounds of what was drawn.
    HDC recording = CreateEnhMetaFileW(nullptr, nullptr, nullptr, nullptr);
    CDC dc;
    dc.Attach(recording);
    // The bounds run from 2 to 4 both ways, so they scale by 2 to cover the whole 4 by 4 canvas.
    // Had the frame begun at 0, the pixel at (0, 0) would have stayed white.
    dc.FillSolidRect(2, 2, 2, 2, RGB(0, 255, 0));
    dc.Detach();
    const HENHMETAFILE metafile = CloseEnhMetaFile(recording);
    ASSERT_TRUE(PlayEnhMetaFile(canvas.dc, metafile, &target));
    EXPECT_EQ(canvas.At(0, 0), 0x00FF00u);
    EXPECT_EQ(canvas.At(3, 3), 0x00FF00u);
    EXPECT_TRUE(DeleteEnhMetaFile(metafile));
}
