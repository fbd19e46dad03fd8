// The watermark position preview: its defaults, where the thumbnail goes for each position, and
// both previews painted offscreen and probed, with pictures written by the tests.
#include "controls/RFTextPosWnd.h"

#include "settings/ImageFileHelpers.h"
#include "tests/controls/ControlFixture.h"
#include "tests/platform/win/TempFolder.h"

#include <cstdio>
#include <cstdlib>
#include <png.h>
#include <string>
#include <vector>

using rf::canvas::CRFTextPosWnd;

namespace {

constexpr UINT kTextPosId = 32909;
constexpr RECT kControlRect{10, 10, 210, 110}; // 200 x 100
// The expected default of the control, and the colour the probes look for wherever nothing is
// drawn.
const COLORREF kTextPosBackground = RGB(0x11, 0x17, 0x1C);
// The three channels differ clearly, so swapped red and blue show up in a probe.
const COLORREF kPicture = RGB(220, 40, 10);

// A width x height PNG of one colour; with alpha below 255 it carries an alpha channel.
void WriteSolidPng(const std::string& path, int width, int height, COLORREF colour,
                   int alpha = 255) {
    // ASSERT macros return from the function without a value, which is why both picture writers
    // return void.
    FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_init_io(png, file);
    // The choice of format matters to the loading test: an alpha of 255 gives a 24-bit picture and
    // a lower one gives 32 bits.
    const bool withAlpha = alpha < 255;
    png_set_IHDR(png, info, width, height, 8,
                 withAlpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    const int channels = withAlpha ? 4 : 3;
    std::vector<png_byte> row(std::size_t(width) * channels);
    for (int x = 0; x < width; ++x) {
        // The colour is stored straight, not multiplied by alpha, as PNG requires; the loader does
        // the multiplying.
        row[x * channels + 0] = GetRValue(colour);
        row[x * channels + 1] = GetGValue(colour);
        row[x * channels + 2] = GetBValue(colour);
        if (withAlpha)
            row[x * channels + 3] = png_byte(alpha);
    }
    // The picture is one colour, so a single row serves for the full height. libpng expects
    // exactly `height` rows before png_write_end.
    for (int y = 0; y < height; ++y)
        png_write_row(png, row.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    std::fclose(file);
}

// A 32-bit bitmap file whose fourth bytes (declared as alpha) are all `alpha`.
void WriteBmp32(const std::string& path, int width, int height, COLORREF colour, int alpha) {
    std::vector<std::uint8_t> out;
    // Bitmap files are little-endian: the low byte goes first here, and u32 below puts the low
    // half first in the same way.
    const auto u16 = [&](std::uint32_t v) {
        out.push_back(std::uint8_t(v)), out.push_back(std::uint8_t(v >> 8));
    };
    const auto u32 = [&](std::uint32_t v) { u16(v & 0xFFFF), u16(v >> 16); };
    // Four bytes a pixel keep each row a multiple of four, so the rows need no padding. An 8 x 6
    // picture has 192 bytes of pixels.
    const std::uint32_t pixels = std::uint32_t(width) * std::uint32_t(height) * 4;
    // A 14 byte file header and a 108 byte version 4 info header, the one with room for an alpha
    // mask. Pixels therefore start at offset 122, and the 8 x 6 file is 314 bytes long.
    const std::uint32_t headers = 14 + 108;
    out.push_back('B'), out.push_back('M');
    u32(headers + pixels), u32(0), u32(headers);
    // A positive height means the rows run from the bottom up, which makes no difference to a
    // picture of one colour.
    u32(108), u32(std::uint32_t(width)), u32(std::uint32_t(height)), u16(1), u16(32);
    // Compression 3 says that channel masks follow; they are the four values on the next line, in
    // the order red, green, blue and alpha.
    u32(3), u32(pixels), u32(2835), u32(2835), u32(0), u32(0);
    u32(0x00FF0000), u32(0x0000FF00), u32(0x000000FF), u32(0xFF000000);
    u32(0x73524742); // sRGB
    // These 48 bytes of colour endpoints and gamma fill the info header: 40 for the basic fields,
    // 16 for the masks, 4 for the colour space and 48 here make 108.
    for (int i = 0; i < 12; ++i)
        u32(0);
    for (std::uint32_t i = 0; i < pixels / 4; ++i)
        out.push_back(GetBValue(colour)), out.push_back(GetGValue(colour)),
            out.push_back(GetRValue(colour)), out.push_back(std::uint8_t(alpha));
    FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    std::fwrite(out.data(), 1, out.size(), file);
    std::fclose(file);
}

// Straight colour over the background at alpha/255, as AlphaBlend rounds it.
COLORREF Mix(COLORREF top, COLORREF under, int alpha) {
    // Adding 127 before the division rounds to the nearest value. For red at alpha 127, (220 * 127
    // + 17 * 128 + 127) / 255 gives 118.
    const auto mix = [alpha](int a, int b) { return (a * alpha + b * (255 - alpha) + 127) / 255; };
    return RGB(mix(GetRValue(top), GetRValue(under)), mix(GetGValue(top), GetGValue(under)),
               mix(GetBValue(top), GetBValue(under)));
}

bool Near(COLORREF a, COLORREF b, int tolerance = 2) {
    // Each channel must be within the tolerance by itself, so a large error in one is not hidden
    // by the others. The default of 2 leaves room for rounding in scaling and blending.
    return std::abs(GetRValue(a) - GetRValue(b)) <= tolerance &&
           std::abs(GetGValue(a) - GetGValue(b)) <= tolerance &&
           std::abs(GetBValue(a) - GetBValue(b)) <= tolerance;
}

std::string Hex(COLORREF c) {
    char text[16];
    std::snprintf(text, sizeof text, "#%02X%02X%02X", GetRValue(c), GetGValue(c), GetBValue(c));
    return text;
}

class TextPosWndTest : public ControlTest {
protected:
    // SS_OWNERDRAW keeps the static control from drawing its own content. The control is 200 x
    // 100, the size the tests use as their cell.
    void Make(CRFTextPosWnd& control) {
        ASSERT_TRUE(control.Create(L"", WS_CHILD | WS_VISIBLE | SS_OWNERDRAW, kControlRect, &parent,
                                   kTextPosId));
    }
    // Writes the file and returns its path. Reusing a name replaces the earlier picture, as
    // PreviewRectanglesOfEveryPositionAndScale does with fit.png.
    CString Picture(const std::string& name, int width, int height, COLORREF colour,
                    int alpha = 255) {
        const std::string path = folder.File(name);
        WriteSolidPng(path, width, height, colour, alpha);
        return CString(path.c_str());
    }
    COLORREF At(const CRFTextPosWnd& control, int x, int y) const {
        return Pixel(control.GetSafeHwnd(), x, y);
    }
    TempFolder folder;
};

// No window is created: these values must be readable from a freshly constructed object.
TEST(TextPosWnd, StartsWithItsDefaults) {
    const CRFTextPosWnd control;
    EXPECT_EQ(control.m_position, 0);
    EXPECT_EQ(control.m_opacityMode, 0);
    EXPECT_EQ(control.m_opacity, 100);
    EXPECT_EQ(control.GetBackgroundColor(), kTextPosBackground);
    EXPECT_TRUE(control.GetImagePath().IsEmpty());
    EXPECT_TRUE(control.GetImage().IsNull());
    EXPECT_EQ(control.IsAlphaBlend(), 0);
    const BLENDFUNCTION& blend = control.GetBlendFunction();
    EXPECT_EQ(blend.BlendOp, AC_SRC_OVER);
    EXPECT_EQ(blend.BlendFlags, 0);
    EXPECT_EQ(blend.SourceConstantAlpha, 255);
    // The blend record already asks for per-pixel alpha although IsAlphaBlend is 0 until a
    // suitable picture is loaded.
    EXPECT_EQ(blend.AlphaFormat, AC_SRC_ALPHA);
}

TEST_F(TextPosWndTest, PreviewRectanglesOfEveryPositionAndScale) {
    // GetPreviewRect works on the cell it is given, so this test needs no window. Positions 0 to 8
    // run row by row: position 5 is the right column of the middle row, at x = 200 - 2 - 30 = 168
    // and y = (100 - 25) / 2 = 37. Values outside that range yield the whole cell.
    const CRect cell(0, 0, 200, 100);
    const struct {
        int dpi, width, height, position;
        CRect out;
    } cases[] = {
        // No picture: the 30 x 25 box itself.
        {96, 0, 0, 0, {2, 2, 32, 27}},
        {96, 0, 0, 1, {85, 2, 115, 27}},
        {96, 0, 0, 2, {168, 2, 198, 27}},
        {96, 0, 0, 3, {2, 37, 32, 62}},
        {96, 0, 0, 4, {85, 37, 115, 62}},
        {96, 0, 0, 5, {168, 37, 198, 62}},
        {96, 0, 0, 6, {2, 73, 32, 98}},
        {96, 0, 0, 7, {85, 73, 115, 98}},
        {96, 0, 0, 8, {168, 73, 198, 98}},
        {96, 0, 0, 9, {0, 0, 200, 100}},
        {96, 0, 0, -1, {0, 0, 200, 100}},
        // 400 x 100 fits as 30 x 7 (7.5 truncated); a small picture is enlarged.
        {96, 400, 100, 8, {168, 91, 198, 98}},
        {96, 10, 10, 0, {2, 2, 27, 27}},
        {96, 10, 10, 4, {87, 37, 112, 62}},
        {96, 60, 100, 2, {183, 2, 198, 27}},
        // 150 %: a 45 x 37 box, margins of 3.
        {144, 0, 0, 8, {152, 60, 197, 97}},
        {144, 0, 0, 4, {77, 31, 122, 68}},
        // 400 / (400 / 45) is just below 45 in single precision, and truncation keeps 44.
        {144, 400, 100, 0, {3, 3, 47, 14}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.dpi << " dpi, " << c.width << "x" << c.height
                                        << ", position " << c.position);
        // Set before the control is constructed, so that each case starts at its own scale.
        CDpiScale::SetScreenDpi(c.dpi, c.dpi);
        CRFTextPosWnd control;
        if (c.width > 0)
            control.SetImageFile(Picture("fit.png", c.width, c.height, kPicture));
        control.m_position = c.position;
        // Starts at values that no case expects, so an edge left unwritten shows up as a mismatch.
        CRect out(-5, -5, -5, -5);
        control.GetPreviewRect(cell, out);
        EXPECT_EQ(out, c.out) << out.left << "," << out.top << "," << out.right << ","
                              << out.bottom;
    }
}

TEST_F(TextPosWndTest, LoadingTellsWhetherThePictureBlendsWithItsOwnAlpha) {
    // This bitmap has 32 bits and an alpha mask, yet must not blend with its own alpha. A check on
    // the bit depth alone would confuse it with glass.png.
    WriteBmp32(folder.File("alpha.bmp"), 8, 6, kPicture, 128);
    const struct {
        CString path;
        bool loaded;
        int bpp, alphaBlend;
    } cases[] = {
        {Picture("opaque.png", 8, 6, kPicture), true, 24, 0},
        {Picture("glass.png", 8, 6, kPicture, 128), true, 32, 1},
        {Picture("GLASS.PNG", 8, 6, kPicture, 128), true, 32, 1},
        {CString(folder.File("alpha.bmp").c_str()), true, 32, 0},
        {CString(folder.File("missing.png").c_str()), false, 0, 0},
        {CString(), false, 0, 0},
    };
    CRFTextPosWnd control;
    Make(control);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path.ToUtf8());
        // A picture loaded before never lingers.
        control.SetImageFile(Picture("before.png", 3, 3, kPicture, 100));
        LoadWatermarkPreviewBitmap(control, c.path);
        // The path is kept even when the file cannot be loaded.
        EXPECT_EQ(control.GetImagePath(), c.path);
        EXPECT_EQ(!control.GetImage().IsNull(), c.loaded);
        EXPECT_EQ(control.GetImage().GetBPP(), c.bpp);
        EXPECT_EQ(control.IsAlphaBlend(), c.alphaBlend);
    }
    // 32-bit pictures are kept premultiplied: 220 x 128 / 255.
    control.SetImageFile(Picture("glass.png", 8, 6, kPicture, 128));
    // Bytes lie in the order blue, green, red, alpha. The products are truncated: red becomes 110
    // and blue 5.
    const auto* pixel = static_cast<const BYTE*>(control.GetImage().GetPixelAddress(3, 2));
    ASSERT_NE(pixel, nullptr);
    EXPECT_EQ(pixel[3], 128);
    EXPECT_EQ(pixel[2], 220 * 128 / 255);
    EXPECT_EQ(pixel[0], 10 * 128 / 255);
}

TEST_F(TextPosWndTest, PositionPreviewDrawsTheThumbnailAtEachOfTheNinePositions) {
    CRFTextPosWnd control;
    Make(control);
    // 60 x 50 fits the box as 30 x 25.
    control.SetImageFile(Picture("mark.png", 60, 50, kPicture));
    const CRect cell(0, 0, 200, 100);
    for (int position = 0; position < 9; ++position) {
        SCOPED_TRACE(position);
        control.m_position = position;
        // m_position is written directly, so the test asks for the repaint itself.
        control.Invalidate();
        CRect expected;
        control.GetPreviewRect(cell, expected);
        // The loop relies on a thumbnail that fills the box; another size here would mean that the
        // scale or the fit has changed.
        ASSERT_EQ(expected.Width(), 30);
        ASSERT_EQ(expected.Height(), 25);
        const CPoint inside[] = {expected.CenterPoint(),
                                 {expected.left + 1, expected.top + 1},
                                 {expected.right - 2, expected.bottom - 2}};
        for (const CPoint& p : inside)
            EXPECT_TRUE(Near(At(control, p.x, p.y), kPicture))
                << p.x << "," << p.y << " " << Hex(At(control, p.x, p.y));
        // The right and bottom edges are exclusive, so the pixel at right + 1 is the second one
        // outside, while left - 1 is the first.
        const CPoint outside[] = {{expected.left - 1, expected.CenterPoint().y},
                                  {expected.right + 1, expected.CenterPoint().y},
                                  {expected.CenterPoint().x, expected.top - 1},
                                  {expected.CenterPoint().x, expected.bottom + 1}};
        for (const CPoint& p : outside)
            EXPECT_EQ(At(control, p.x, p.y), kTextPosBackground) << p.x << "," << p.y;
        // The cells of the other positions hold only the background.
        for (int other = 0; other < 9; ++other) {
            if (other == position)
                continue;
            // GetPreviewRect reads m_position, so the member is borrowed to find the other cell.
            // It is put back before the next probe, so that a paint from there on still uses the
            // position under test.
            control.m_position = other;
            CRect elsewhere;
            control.GetPreviewRect(cell, elsewhere);
            control.m_position = position;
            CRect overlap;
            // A cell that overlaps the thumbnail is passed over, since its centre could rightly
            // show the picture.
            if (overlap.IntersectRect(&elsewhere, &expected))
                continue;
            EXPECT_EQ(At(control, elsewhere.CenterPoint().x, elsewhere.CenterPoint().y),
                      kTextPosBackground)
                << "position " << other;
        }
    }
}

TEST_F(TextPosWndTest, OpacityPreviewBlendsThePictureCentredAtItsOwnSize) {
    CRFTextPosWnd control;
    Make(control);
    control.m_opacityMode = 1;
    control.SetImageFile(Picture("mark.png", 60, 50, kPicture));
    // Drawn at (70, 25) to (130, 75).
    for (const int opacity : {100, 75, 50, 25, 1, 0}) {
        SCOPED_TRACE(opacity);
        control.m_opacity = opacity;
        control.Invalidate();
        // Percent becomes a 0 to 255 alpha by truncation: 75 gives 191, 50 gives 127 and 1 gives
        // 2. At 0 the expected colour is the background itself.
        const COLORREF expected = Mix(kPicture, kTextPosBackground, opacity * 255 / 100);
        // (129, 74) is the last pixel drawn; the next loop probes (130, 50) and (100, 75), the
        // first ones beyond the right and bottom edges.
        for (const CPoint p : {CPoint(100, 50), CPoint(70, 25), CPoint(129, 74)})
            EXPECT_TRUE(Near(At(control, p.x, p.y), expected))
                << p.x << "," << p.y << " " << Hex(At(control, p.x, p.y)) << " vs "
                << Hex(expected);
        for (const CPoint p : {CPoint(69, 50), CPoint(130, 50), CPoint(100, 24), CPoint(100, 75)})
            EXPECT_EQ(At(control, p.x, p.y), kTextPosBackground) << p.x << "," << p.y;
        // The constant alpha must be the same truncated value, not a rounded one.
        EXPECT_EQ(control.GetBlendFunction().SourceConstantAlpha, opacity * 255 / 100);
    }
    EXPECT_EQ(Mix(kPicture, kTextPosBackground, 127),
              Mix(kPicture, kTextPosBackground, 50 * 255 / 100));
}

TEST_F(TextPosWndTest, OpacityPreviewShrinksALargePictureButNeverEnlarges) {
    CRFTextPosWnd control;
    Make(control);
    control.m_opacityMode = 1;
    // 400 x 100 into 198 x 98: m = 0.495, drawn 198 x 50 at (1, 25).
    control.SetImageFile(Picture("wide.png", 400, 100, kPicture));
    // The scale is the smaller of 198 / 400 and 98 / 100, so the width decides, and one pixel
    // stays free at each side.
    for (const CPoint p : {CPoint(1, 25), CPoint(198, 74), CPoint(100, 50)})
        EXPECT_TRUE(Near(At(control, p.x, p.y), kPicture)) << p.x << "," << p.y;
    for (const CPoint p : {CPoint(0, 50), CPoint(199, 50), CPoint(100, 24), CPoint(100, 75)})
        EXPECT_EQ(At(control, p.x, p.y), kTextPosBackground) << p.x << "," << p.y;
    // 4 x 4 stays 4 x 4, at (98, 48).
    control.SetImageFile(Picture("dot.png", 4, 4, kPicture));
    // No Invalidate comes after SetImageFile, unlike after the members that are written directly.
    // The dot covers 98 to 101 across, and 97 and 102 must stay background.
    EXPECT_TRUE(Near(At(control, 98, 48), kPicture));
    EXPECT_TRUE(Near(At(control, 101, 51), kPicture));
    EXPECT_EQ(At(control, 97, 50), kTextPosBackground);
    EXPECT_EQ(At(control, 102, 50), kTextPosBackground);
}

TEST_F(TextPosWndTest, TranslucentPicturesBlendWithTheirOwnAlphaTimesTheOpacity) {
    CRFTextPosWnd control;
    Make(control);
    control.m_opacityMode = 1;
    control.SetImageFile(Picture("glass.png", 60, 50, kPicture, 128));
    for (const int opacity : {100, 50}) {
        SCOPED_TRACE(opacity);
        control.m_opacity = opacity;
        control.Invalidate();
        // The two alphas multiply: at 100 percent 128 * 255 / 255 stays 128, and at 50 percent 128
        // * 127 / 255 gives 64.
        const int alpha = (128 * (opacity * 255 / 100) + 127) / 255;
        // The tolerance is 3 because premultiplying has already truncated the colour before the
        // blend rounds it again.
        EXPECT_TRUE(Near(At(control, 100, 50), Mix(kPicture, kTextPosBackground, alpha), 3))
            << Hex(At(control, 100, 50)) << " vs " << Hex(Mix(kPicture, kTextPosBackground, alpha));
    }
}

TEST_F(TextPosWndTest, WithoutAPictureBothPreviewsShowOnlyTheBackground) {
    // An empty path and a path to a missing file must look alike in both modes.
    for (const CString& path : {CString(), CString(folder.File("missing.png").c_str())}) {
        for (const int mode : {0, 1}) {
            SCOPED_TRACE(testing::Message() << path.ToUtf8() << " mode " << mode);
            CRFTextPosWnd control;
            Make(control);
            control.m_opacityMode = mode;
            control.m_opacity = 50;
            control.SetImageFile(path);
            // The first two points lie in the box of position 0, the default, where a thumbnail
            // would appear; (100, 50) is the centre, where the opacity preview would draw.
            for (const CPoint p : {CPoint(3, 3), CPoint(16, 14), CPoint(100, 50), CPoint(196, 96)})
                EXPECT_EQ(At(control, p.x, p.y), kTextPosBackground) << p.x << "," << p.y;
            control.DestroyWindow();
        }
    }
}

} // namespace
