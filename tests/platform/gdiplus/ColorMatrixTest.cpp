#include "tests/platform/gdiplus/GdiplusTestSupport.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

using namespace Gdiplus;

namespace {

ColorMatrix Identity() {
    ColorMatrix m{};
    for (int i = 0; i < 5; ++i)
        m.m[i][i] = 1;
    return m;
}

ColorMatrix AlphaTimes(REAL k) {
    ColorMatrix m = Identity();
    m.m[3][3] = k;
    return m;
}

TEST(ColorMatrixTest, RowVectorsTimesTheMatrixGiveExactBytes) {
    ColorMatrix swap = Identity(); // red and blue trade places
    swap.m[0][0] = swap.m[2][2] = 0;
    swap.m[0][2] = swap.m[2][0] = 1;
    ColorMatrix brighten = Identity(); // the fifth row adds a constant
    brighten.m[4][0] = 0.25f;
    ColorMatrix grey = Identity(); // red from all three, 1/3 each
    grey.m[0][0] = grey.m[1][0] = grey.m[2][0] = 1.0f / 3;
    struct Case {
        const char* name;
        ColorMatrix m;
        ARGB in, out;
    };
    const Case cases[] = {
        {"identity", Identity(), 0x80123456, 0x80123456},
        {"alpha 0.34 of 200", AlphaTimes(0.34f), 0xc8102030, 0x44102030},
        {"alpha 0.34 of 255", AlphaTimes(0.34f), 0xff102030, 0x57102030},
        {"alpha 1.0", AlphaTimes(1.0f), 0xc8102030, 0xc8102030},
        {"swap red and blue", swap, 0xff112233, 0xff332211},
        {"offset clamps at 255", brighten, 0xffc00000, 0xffff0000},
        {"offset adds 64", brighten, 0xff100000, 0xff500000},
        {"average into red", grey, 0xff306090, 0xff606090},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ApplyColorMatrix(c.m, c.in), c.out);
    }
}

class DrawWithMatrixTest : public GdiplusTest {};

TEST_F(DrawWithMatrixTest, AlphaFactorScalesEveryPremultipliedChannelOfTheSource) {
    struct Case {
        const char* name;
        Color source; // straight
        REAL factor;
        DWORD backdrop; // premultiplied
        DWORD expected; // premultiplied, within 1 per channel
    };
    const Case cases[] = {
        // Opaque red at 0.34 over opaque black: 255 * 0.34 = 86.7 of red.
        {"opaque over black", Color(255, 255, 0, 0), 0.34f, 0xff000000, 0xff570000},
        // Half-transparent white (premultiplied 128) at 0.34 over nothing: 44 of 128.
        {"translucent over nothing", Color(128, 255, 255, 255), 0.34f, 0x00000000, 0x2c2c2c2c},
        // At 1.0 the source is drawn as it is.
        {"factor one", Color(128, 255, 255, 255), 1.0f, 0x00000000, 0x80808080},
        // Over white: 0.34 of green plus 0.66 of white.
        {"opaque over white", Color(255, 0, 255, 0), 0.34f, 0xffffffff, 0xffa8ffa8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bitmap source(4, 4, PixelFormat32bppARGB);
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x)
                source.SetPixel(x, y, c.source);
        Bitmap target(4, 4, PixelFormat32bppPARGB);
        {
            Graphics g(&target);
            g.SetCompositingMode(CompositingModeSourceCopy);
            SolidBrush backdrop(Color(c.backdrop));
            // Solid brushes take straight colours; the backdrops here are opaque or empty.
            g.FillRectangle(&backdrop, 0, 0, 4, 4);
        }
        Graphics g(&target);
        g.SetInterpolationMode(InterpolationModeNearestNeighbor);
        g.SetPixelOffsetMode(PixelOffsetModeHalf);
        ImageAttributes attributes;
        attributes.SetWrapMode(WrapModeTileFlipXY, Color(0xff000000));
        const ColorMatrix m = AlphaTimes(c.factor);
        attributes.SetColorMatrix(&m);
        ASSERT_EQ(g.DrawImage(&source, Rect(0, 0, 4, 4), 0, 0, 4, 4, UnitPixel, &attributes), Ok);
        const DWORD got = RawPixel(target, 2, 2);
        for (int shift : {24, 16, 8, 0}) {
            const int a = int((got >> shift) & 0xff), e = int((c.expected >> shift) & 0xff);
            EXPECT_LE(std::abs(a - e), 1) << "channel at bit " << shift << ": " << a << " vs " << e;
        }
    }
}

// Every premultiplied byte value, drawn 1:1 by source copy: a matrix that only scales alpha
// gives round(v x min(k, 1)) in every channel, whether the whole picture or a part of it is
// drawn, and one that leaves pixels as they are (k of 1 or more) gives the source bytes.
TEST_F(DrawWithMatrixTest, AlphaOnlyMatricesGiveTheRoundedProductOfEveryByte) {
    constexpr int kW = 64, kH = 4; // 256 pixels: pixel i holds (i, i, i, i) premultiplied
    std::vector<DWORD> pixels(kW * kH);
    for (int i = 0; i < kW * kH; ++i)
        pixels[i] = DWORD(i) * 0x01010101u;
    Bitmap source(kW, kH, kW * 4, PixelFormat32bppPARGB, reinterpret_cast<BYTE*>(pixels.data()));
    struct Region {
        const char* name;
        Rect rect;
    };
    const Region regions[] = {{"whole", Rect(0, 0, kW, kH)}, {"part", Rect(8, 1, 40, 3)}};
    for (const REAL factor : {0.0f, 0.34f, 0.5f, 1.0f, 2.0f}) {
        for (const Region& part : regions) {
            SCOPED_TRACE(testing::Message() << "factor " << factor << ", " << part.name);
            const Rect& r = part.rect;
            Bitmap target(r.Width, r.Height, PixelFormat32bppPARGB);
            Graphics g(&target);
            g.SetCompositingMode(CompositingModeSourceCopy);
            g.SetInterpolationMode(InterpolationModeNearestNeighbor);
            g.SetPixelOffsetMode(PixelOffsetModeHalf);
            ImageAttributes attributes;
            const ColorMatrix m = AlphaTimes(factor);
            attributes.SetColorMatrix(&m);
            ASSERT_EQ(g.DrawImage(&source, Rect(0, 0, r.Width, r.Height), r.X, r.Y, r.Width,
                                  r.Height, UnitPixel, &attributes),
                      Ok);
            const double k = std::min(1.0, double(factor));
            int wrong = 0;
            for (int y = 0; y < r.Height; ++y)
                for (int x = 0; x < r.Width; ++x) {
                    const long v = std::lround(double((r.Y + y) * kW + r.X + x) * k);
                    wrong += RawPixel(target, x, y) != DWORD(v) * 0x01010101u;
                }
            EXPECT_EQ(wrong, 0);
        }
    }
}

} // namespace
