/*
 * Checks the noise filter byte for byte against a slow reference that draws from the same
 * generator in the same order. ReferenceNoise clamps the parameters, then walks the picture row by
 * row with a single generator, so one draw too many or too few would shift the pixels after it.
 * The fixture supplies a patterned 24-bit card and the comparisons. Further tests cover parameter
 * limits, thread count, formats, cancelling and the filter's entry in the kind table.
 */
#include "imaging/AddNoise.h"

#include "imaging/FilterKindTable.h"
#include "imaging/PixelFormat.h"
#include "platform/win/ParallelRows.h"
#include "tests/imaging/ImagingTestSupport.h"

#include <algorithm>
#include <cstdlib>

namespace {

// The reference: the runtime generator and the order of draws written out again here, one
// pixel at a time, from the description of the noise.
struct Generator {
    unsigned state;
    int operator()() {
        // Unsigned arithmetic wraps at 32 bits, as the sequence needs. State 1 becomes 2745024,
        // whose bits from 16 up give the first draw, 41.
        state = state * 214013u + 2531011u;
        return int((state >> 16) & 0x7FFF);
    }
};

int ClampByte(int v) {
    return std::min(255, std::max(0, v));
}

void ReferenceNoise(const CDIBPtr& in, const CDIBPtr& out, const CAddNoiseParams& p) {
    Generator rand{unsigned(std::min(999, std::max(1, p.seed)))};
    const int P = std::min(1000, std::max(1, p.density));
    const int A = std::min(255, std::max(1, p.range));
    // Turns a tint byte into a divisor that spreads the draws from 0 to about that byte: 40 gives
    // 819, and a draw of 32767 then adds 40. A byte of 0 is raised to 1 to avoid a division by
    // zero.
    const int tR = 32767 / std::max(1, int(p.tint & 0xFF));
    const int tG = 32767 / std::max(1, int((p.tint >> 8) & 0xFF));
    const int tB = 32767 / std::max(1, int((p.tint >> 16) & 0xFF));
    // Maps a draw to about -A to A: for A = 32 the step is 511, so draws 0 to 32767 give -32 to
    // 32. The integer step can overshoot by one, as A = 255 reaches 256.
    const auto n = [&](int k) { return k / (32767 / (2 * A)) - A; };
    for (int y = 0; y < in->GetHeight(); ++y)
        for (int x = 0; x < in->GetWidth(); ++x) {
            const BYTE* s = in->GetRow(y) + 3 * x;
            BYTE* d = out->GetRow(y) + 3 * x;
            const int B = s[0], G = s[1], R = s[2];
            // Each channel's distance counts three times, so a pixel 10 levels off in one channel
            // adds 30 to its draw and is more likely to be copied.
            const int dist = p.limitToColor
                                 ? 3 * (std::abs(int(p.referenceColor & 0xFF) - R) +
                                        std::abs(int((p.referenceColor >> 8) & 0xFF) - G) +
                                        std::abs(int((p.referenceColor >> 16) & 0xFF) - B))
                                 : 0;
            // The draw is taken for copied pixels too. A copied pixel uses one draw, a monochrome
            // one two, a coloured one four and a tinted one seven; any other count would move the
            // rest of the sequence.
            if (rand() / 32 + dist > P) {
                d[0] = BYTE(B), d[1] = BYTE(G), d[2] = BYTE(R);
                continue;
            }
            if (p.monochrome) {
                d[0] = d[1] = d[2] = BYTE(ClampByte(R + n(rand())));
                continue;
            }
            // Separate statements fix the order red, green, blue; within one expression C++ might
            // evaluate the draws in another order.
            int r = R + n(rand());
            int g = G + n(rand());
            int b = B + n(rand());
            if (p.useTint) {
                r += rand() / tR;
                g += rand() / tG;
                b += rand() / tB;
            }
            d[0] = BYTE(ClampByte(b)), d[1] = BYTE(ClampByte(g)), d[2] = BYTE(ClampByte(r));
        }
}

class AddNoiseTest : public FactoryTest {
protected:
    CDIBPtr Card(int width, int height) {
        CDIBPtr image = Make(width, height, 24);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width * 3; ++x)
                image->GetRow(y)[x] = BYTE((x * 37 + y * 11) & 0xFF);
        return image;
    }
    static bool Same(const CDIBPtr& a, const CDIBPtr& b) {
        for (int y = 0; y < a->GetHeight(); ++y)
            if (std::memcmp(a->GetRow(y), b->GetRow(y), std::size_t(a->GetWidth()) * 3))
                return false;
        return true;
    }
    static int Changed(const CDIBPtr& a, const CDIBPtr& b) {
        int count = 0;
        for (int y = 0; y < a->GetHeight(); ++y)
            for (int x = 0; x < a->GetWidth(); ++x)
                count += std::memcmp(a->GetRow(y) + 3 * x, b->GetRow(y) + 3 * x, 3) != 0;
        return count;
    }
};

} // namespace

TEST_F(AddNoiseTest, MatchesTheReferenceOnOddSizes) {
    struct Case {
        int width, height;
        int density, range, useTint, limitToColor, monochrome;
        COLORREF tint, reference;
        int seed;
    };
    // The rows take 21, 39, 15, 3 and 93 bytes, none a multiple of four, and the last case has
    // density, range and seed below their limits, so that each acts as 1.
    const Case cases[] = {
        {7, 5, 1000, 32, 0, 0, 0, 0, 0, 1},
        {13, 3, 400, 255, 1, 0, 0, RGB(40, 0, 255), 0, 17},
        {5, 9, 700, 10, 0, 1, 0, 0, RGB(100, 50, 200), 999},
        {1, 1, 1000, 80, 0, 0, 1, 0, 0, 5000},
        {31, 2, -5, 0, 1, 1, 1, 0, RGB(0, 0, 0), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height << " seed " << c.seed);
        CAddNoiseParams p;
        p.density = c.density, p.range = c.range, p.useTint = c.useTint;
        p.limitToColor = c.limitToColor, p.monochrome = c.monochrome;
        p.tint = c.tint, p.referenceColor = c.reference, p.seed = c.seed;
        const CDIBPtr in = Card(c.width, c.height);
        CAddNoise filter;
        const CDIBPtr out = filter.Run(in, p);
        ASSERT_TRUE(out);
        const CDIBPtr expected = Make(c.width, c.height, 24);
        ReferenceNoise(in, expected, p);
        EXPECT_TRUE(Same(out, expected));
    }
}

TEST_F(AddNoiseTest, SeedsAndDensityLimits) {
    const CDIBPtr in = Card(40, 30);
    CAddNoise filter;
    CAddNoiseParams p;
    p.seed = 0;
    const CDIBPtr zero = filter.Run(in, p);
    p.seed = 1;
    EXPECT_TRUE(Same(zero, filter.Run(in, p))) << "seed 0 behaves as 1";
    p.seed = 5000;
    const CDIBPtr high = filter.Run(in, p);
    p.seed = 999;
    EXPECT_TRUE(Same(high, filter.Run(in, p))) << "seed 5000 behaves as 999";
    p.density = 1000;
    // a pixel is copied only for draws of 32032 and above, about 2 % of them
    EXPECT_GT(Changed(in, filter.Run(in, p)), 40 * 30 * 95 / 100);
    p.density = 1;
    // only draws below 64 add noise, about 0.2 %
    EXPECT_LT(Changed(in, filter.Run(in, p)), 40 * 30 / 100);
}

TEST_F(AddNoiseTest, MonochromeWritesGrayFromTheRedByte) {
    const CDIBPtr in = Card(9, 4);
    CAddNoise filter;
    CAddNoiseParams p;
    p.monochrome = 1;
    p.density = 1000;
    const CDIBPtr out = filter.Run(in, p);
    ASSERT_TRUE(out);
    for (int x = 0; x < 9; ++x) {
        // None of these nine pixels may be a copied one: neighbouring bytes of Card never match,
        // so a copy would not be gray.
        const BYTE* px = out->GetRow(2) + 3 * x;
        EXPECT_EQ(px[0], px[1]);
        EXPECT_EQ(px[1], px[2]);
    }
}

TEST_F(AddNoiseTest, TheSameImageWhateverTheThreadCount) {
    const CDIBPtr in = Card(64, 120);
    CAddNoise filter;
    CAddNoiseParams p;
    rfpar::SetThreadLimit(1);
    // How many draws a row uses depends on its pixels, so rows cannot start from a fixed state;
    // splitting them among threads must still follow the single sequence.
    const CDIBPtr one = filter.Run(in, p);
    rfpar::SetThreadLimit(0);
    const CDIBPtr all = filter.Run(in, p);
    ASSERT_TRUE(one && all);
    EXPECT_TRUE(Same(one, all));
}

TEST_F(AddNoiseTest, ConversionRefusalAndCancel) {
    CDIBPtr wide = Make(6, 6, 32);
    std::memset(wide->GetBits(), 90, wide->GetImageSize());
    CAddNoise filter;
    CAddNoiseParams p;
    const CDIBPtr out = filter.Run(wide, p);
    ASSERT_TRUE(out);
    EXPECT_EQ(out->GetPixelFormat(), PF_BGRA32);
    p.allowFormatConversion = 0;
    EXPECT_FALSE(filter.Run(wide, p)) << "a 32-bit input reaches the kernel and fails";
    EXPECT_EQ(AddNoise24(nullptr, &wide->GetBitmapInfo()->bmiHeader, wide->GetBits(),
                         &wide->GetBitmapInfo()->bmiHeader, wide->GetBits(), p),
              0);
    // With a 24-bit card and conversion allowed again, the callback's 0 is the one reason left to
    // fail.
    p.allowFormatConversion = 1;
    p.progress = [](void*, UINT, UINT) { return 0; };
    EXPECT_FALSE(filter.Run(Card(5, 5), p)) << "a cancel on the first row";
    EXPECT_FALSE(filter.currentInput);
}

TEST_F(AddNoiseTest, SlotsAndKindRow) {
    CAddNoise filter;
    CAddNoiseParams p;
    EXPECT_EQ(filter.GetKind(), 30);
    EXPECT_EQ(filter.GetNameStringId(), 8135);
    EXPECT_EQ(filter.SupportsBanding(), 0);
    EXPECT_EQ(filter.UsesSeparateOutput(), 0);
    EXPECT_EQ(filter.SupportsHighBitDepth(p), 0);
    EXPECT_EQ(filter.supportedFormats, std::vector<int>{40});
    // The kind table must build this class for the same number that GetKind reports.
    const std::unique_ptr<CImageFilter> built = CreateFilterOfKind(30);
    ASSERT_TRUE(built);
    EXPECT_TRUE(dynamic_cast<CAddNoise*>(built.get()));
}
