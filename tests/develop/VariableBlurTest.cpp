// The variable blur against a direct reference: box averages summed straight from the line,
// the radius rules of the mask and detail passes as the steps give them.
#include "develop/VariableBlur.h"

#include "develop/VariableBlurPasses.h"
#include "imaging/BlendModes.h"
#include "imaging/DIB.h"
#include "imaging/DIBFactory.h"
#include "imaging/DevelopParams.h"
#include "imaging/PixelConversion.h"
#include "imaging/PixelFormat.h"
#include "platform/win/ParallelRows.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <random>
#include <vector>

namespace {

// An image as plain samples: v[(y w + x) stride + k], y the storage row.
struct PlainPlane {
    // Here stride is the number of samples per pixel, and blurred is how many of them, counted
    // from the first, a pass changes. A 64-bit pixel has 4 samples of which 3 are blurred.
    int w = 0, h = 0, stride = 1, blurred = 1;
    std::vector<int> v;
    int& At(int x, int y, int k) { return v[std::size_t((y * w + x) * stride + k)]; }
    int At(int x, int y, int k) const { return v[std::size_t((y * w + x) * stride + k)]; }
};

// Copies the samples out, so a plane taken before a pass that runs in place still holds the old
// values afterwards.
PlainPlane FromDIB(const CDIBPtr& image) {
    const CDIB& d = image.Deref();
    PlainPlane p;
    p.w = d.GetWidth(), p.h = d.GetHeight();
    const int bits = d.GetBitCount();
    p.stride = bits == 64 ? 4 : bits == 24 ? 3 : 1;
    p.blurred = bits == 64 ? 3 : p.stride;
    p.v.resize(std::size_t(p.w * p.h * p.stride));
    // Rows are fetched one by one through GetRow, because the plane is packed without gaps while
    // an image may pad its rows.
    for (int y = 0; y < p.h; ++y)
        for (int i = 0; i < p.w * p.stride; ++i)
            p.v[std::size_t(y * p.w * p.stride + i)] =
                bits == 64 || bits == 16 ? reinterpret_cast<const WORD*>(d.GetRow(y))[i]
                                         : d.GetRow(y)[i];
    return p;
}

CDIBPtr MakeImage(int w, int h, int bits, unsigned seed) {
    CDIBPtr d = bits == 8 ? GetDIBFactory()->GetGrayDIB(w, h, nullptr)
                          : GetDIBFactory()->GetDIB(w, h, bits, 0, nullptr, nullptr,
                                                    bits == 16 ? TRUE : FALSE, 0);
    // A fixed seed makes each image repeatable. All samples get noise, including the fourth of a
    // 64-bit pixel, so a pass that disturbed it could be noticed.
    std::mt19937 random(seed);
    const int stride = bits == 64 ? 4 : bits == 24 ? 3 : 1;
    for (int y = 0; y < h; ++y)
        for (int i = 0; i < w * stride; ++i) {
            if (bits == 64 || bits == 16)
                reinterpret_cast<WORD*>(d->GetRow(y))[i] = WORD(random() & 0xFFFF);
            else
                d->GetRow(y)[i] = BYTE(random() & 0xFF);
        }
    return d;
}

// From column zeroColumnsFrom on, the mask is zero. The default -1 leaves noise everywhere, and 0
// empties the whole mask.
CDIBPtr MakeMask(int w, int h, unsigned seed, int zeroColumnsFrom = -1) {
    CDIBPtr m = GetDIBFactory()->GetGrayDIB(w, h, nullptr);
    std::mt19937 random(seed);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            m->GetRow(y)[x] = zeroColumnsFrom >= 0 && x >= zeroColumnsFrom ? 0 : BYTE(random());
    return m;
}

int MaskAt(const CDIBPtr& m, int x, int y) {
    return m->GetRow(y)[x];
}

// The box average of whole radius rho at i, summed straight.
unsigned Box(const std::vector<int>& line, int i, int rho) {
    const int n = int(line.size());
    // The run covers i - rho to i + rho, is cut at both ends of the line, and is divided by the
    // samples really taken. The unsigned sum holds lines of up to 65537 samples at 65535, which
    // add up to exactly 2^32 - 1.
    const int lo = std::max(i - rho, 0), hi = std::min(i + rho + 1, n);
    unsigned sum = 0;
    for (int j = lo; j < hi; ++j)
        sum += unsigned(line[std::size_t(j)]);
    return sum / unsigned(hi - lo);
}
int Mixed(const std::vector<int>& line, int i, int R, float r) {
    // Blends the averages of radius R - 1 and R, where R is r rounded up and at least 1. With
    // averages 25 and 50, R = 2 and r = 1.5 this gives -25 x 0.5 + 50 = 37.5, cut to 37. The
    // difference is taken in double because an unsigned one would wrap when the wider average is
    // larger.
    const float d = float(double(Box(line, i, R - 1)) - double(Box(line, i, R)));
    return int(d * (float(R) - r) + float(Box(line, i, R)));
}
// Copies n samples of channel k starting at column x0, so the end cuts of Box fall at the edges of
// the region and not at those of the whole image.
std::vector<int> RowLine(const PlainPlane& p, int y, int k, int x0, int n) {
    std::vector<int> line(static_cast<std::size_t>(n));
    for (int x = 0; x < n; ++x)
        line[std::size_t(x)] = p.At(x0 + x, y, k);
    return line;
}
// The copy keeps the old column while the caller overwrites the plane it came from. The down pass
// of the detail reference depends on that.
std::vector<int> ColumnLine(const PlainPlane& p, int x, int k) {
    std::vector<int> line(static_cast<std::size_t>(p.h));
    for (int y = 0; y < p.h; ++y)
        line[std::size_t(y)] = p.At(x, y, k);
    return line;
}

// One iteration of a mask pass.
PlainPlane MaskReference(const PlainPlane& src, const CDIBPtr& mask, float amount, int iterations) {
    // The amount is shared out over the iterations, and a negative one counts as zero. An amount
    // of 23 over 2 iterations gives 8.05 as the radius at mask 255.
    const float step = std::max(amount, 0.0f) * 0.7f / float(iterations);
    const auto radius = [&](int m) { return float(m) * step * (1.0f / 255.0f); };
    // Starting from a copy leaves pixels of radius 0, and samples that are not blurred, at their
    // source value.
    PlainPlane out = src;
    for (int y = 0; y < src.h; ++y)
        for (int k = 0; k < src.blurred; ++k) {
            const std::vector<int> line = RowLine(src, y, k, 0, src.w);
            for (int x = 0; x < src.w; ++x) {
                const float r = radius(MaskAt(mask, x, y));
                const int R = int(std::ceil(r));
                if (R > 0)
                    out.At(x, y, k) = Mixed(line, x, R, r);
            }
        }
    // The down pass reads the finished across pass from out and writes to its own plane. Both
    // passes look up the same mask pixel for the radius.
    PlainPlane down = out;
    for (int x = 0; x < src.w; ++x)
        for (int k = 0; k < src.blurred; ++k) {
            const std::vector<int> line = ColumnLine(out, x, k);
            for (int y = 0; y < src.h; ++y) {
                const float r = radius(MaskAt(mask, x, y));
                const int R = int(std::ceil(r));
                if (R > 0)
                    down.At(x, y, k) = Mixed(line, y, R, r);
            }
        }
    return down;
}

// A negative sharpness blurs in proportion to the mask level.
struct DetailLayer {
    CDIBPtr mask;
    int sharpness;
};
// The scenario shared by the reference and the code under test: AttachLayers turns layers and
// globalAmount into develop settings, while DetailReference reads them directly. The geometry g
// has to be filled in before the reference runs.
struct DetailCase {
    std::vector<DetailLayer> layers;
    int globalAmount = 0;
    float scaleValue = 1.0f; // the record's scale; s' = 1 / scale
    DetailBlurGeometry g;
};

// Sums sharpness times mask share over the layers and adds a third of the global amount. One layer
// of -50 at mask 255 with a global amount of 3 gives -50 + 1 = -49. A sum below zero means blur.
float DetailValue(const DetailCase& c, int x, int y) {
    float d = 0.0f;
    for (const DetailLayer& l : c.layers) {
        const int mw = l.mask->GetWidth(), mh = l.mask->GetHeight();
        // The mask is read at the nearest lower pixel without interpolation: at scale 0.5, column
        // 42 reads mask column 21. Clamping after the offset is added keeps the index inside the
        // mask.
        const int mx = std::clamp(int(x * c.g.scale) + c.g.maskColumn, 0, mw - 1);
        const int my = std::clamp(int(y * c.g.scale) + c.g.maskRow, 0, mh - 1);
        const int v = MaskAt(l.mask, mx, my);
        if (v != 0)
            d += float(l.sharpness) * float(v) * (1.0f / 255.0f);
    }
    return d + float(c.globalAmount) * 0.33333334f;
}

// One iteration of a detail pass; inPlace when the source is the output of the previous one.
PlainPlane DetailReference(const PlainPlane& src, const DetailCase& c, bool inPlace) {
    const double sPrime = 1.0 / double(c.scaleValue);
    // One unit of negative sharpness gives 0.2 pixels of radius, divided by the record's scale. A
    // value of -50 makes r = 10 at scale 1 and r = 20 at scale 0.5.
    const float ks = float(0.2 * sPrime);
    const int w = c.g.outputWidth, h = c.g.outputHeight;
    PlainPlane out;
    out.w = w, out.h = h, out.stride = src.stride, out.blurred = src.blurred;
    out.v.assign(std::size_t(w * h * src.stride), 0);
    for (int y = 0; y < h; ++y) {
        // The region is copied first with all its samples, so whatever the two passes skip keeps
        // its source value.
        for (int x = 0; x < w; ++x)
            for (int k = 0; k < src.stride; ++k)
                out.At(x, y, k) = src.At(x + c.g.sourceColumn, y + c.g.sourceRow, k);
        for (int k = 0; k < src.blurred; ++k) {
            const std::vector<int> line = RowLine(src, y + c.g.sourceRow, k, c.g.sourceColumn, w);
            for (int x = 0; x < w; ++x) {
                const float D = DetailValue(c, x, y);
                // For a value of zero or more, r comes out as zero or negative, so the 0.01 limit
                // below also skips every pixel that is not to be blurred.
                const float r = D < 0 ? -D * ks : -D;
                if (double(r) < 0.01)
                    continue;
                // Small radii inside the line blend the pixel with the mean of its two neighbours,
                // at weight r / 2. The first and last pixel lack a neighbour and go to the mixed
                // box average even when r is small.
                if (r < 2.0f && x > 0 && x < w - 1) {
                    // In place the left neighbour already holds its new value.
                    const int left = inPlace ? out.At(x - 1, y, k) : line[std::size_t(x - 1)];
                    const float wt = r * 0.5f;
                    // The neighbours' mean is halved as an integer before the float blend, and the
                    // sum is then cut to int. Comparing for exact equality needs this order of
                    // operations.
                    out.At(x, y, k) = int(float((left + line[std::size_t(x + 1)]) >> 1) * wt +
                                          float(line[std::size_t(x)]) * (1.0f - wt));
                } else {
                    out.At(x, y, k) = Mixed(line, x, int(std::ceil(r)), r);
                }
            }
        }
    }
    // The down pass differs from the one across: it has no lower limit of 0.01, its blend ends at
    // 1.99 instead of 2, and larger radii are rounded to whole ones.
    for (int x = 0; x < w; ++x)
        for (int k = 0; k < src.blurred; ++k) {
            const std::vector<int> line = ColumnLine(out, x, k);
            for (int y = 0; y < h; ++y) {
                const float D = DetailValue(c, x, y);
                if (D >= 0)
                    continue;
                const float r = -D * ks;
                if (double(r) <= 1.99 && y > 0 && y < h - 1) {
                    const float wt = r * 0.5f;
                    // The pixel above is read from out and so already has its new value, whether
                    // or not the pass runs in place. The pixel itself and the one below come from
                    // the saved column.
                    out.At(x, y, k) =
                        int(float((out.At(x, y - 1, k) + line[std::size_t(y + 1)]) >> 1) * wt +
                            float(line[std::size_t(y)]) * (1.0f - wt));
                    continue;
                }
                // Rounds to the nearest whole radius, with ties going to the even one in the
                // default rounding mode, so 2.5 becomes 2. An end pixel with r = 0.4 gets radius 0
                // and stays as it is.
                const int R = int(std::nearbyint(float(double(-D) * 0.2 * sPrime)));
                if (R != 0)
                    out.At(x, y, k) = int(Box(line, y, R));
            }
        }
    return out;
}

// The largest difference of the blurred samples, and where.
struct BlurDifference {
    // With no difference at all, most stays 0 and the position stays at -1, -1.
    int most = 0, x = -1, y = -1;
};
BlurDifference BlurCompare(const PlainPlane& a, const PlainPlane& b) {
    BlurDifference d;
    // Planes of different size give a huge difference with the first plane's size as the position,
    // so a test that expects 0 fails and prints that size.
    if (a.w != b.w || a.h != b.h)
        return BlurDifference{1 << 30, a.w, a.h};
    for (int y = 0; y < a.h; ++y)
        for (int x = 0; x < a.w; ++x)
            for (int k = 0; k < a.blurred; ++k) {
                const int e = std::abs(a.At(x, y, k) - b.At(x, y, k));
                // The strict comparison keeps the first place, in row order, where the largest
                // difference occurs.
                if (e > d.most)
                    d = BlurDifference{e, x, y};
            }
    return d;
}

// Makes an image of the same format and palette for a pass to write into. A width or height of 0
// takes that of the model image.
CDIBPtr Blank(const CDIBPtr& like, int w = 0, int h = 0) {
    return GetDIBFactory()->GetDIB(w ? w : like->GetWidth(), h ? h : like->GetHeight(),
                                   like->GetBitCount(), like->GetPaletteSize(), like->GetPalette(),
                                   nullptr, like->GetPixelFormat() == PF_GRAY16, 0);
}

// Develop settings whose Detail lists hold the case's layers, brushes then gradients.
void AttachLayers(CDevelopParams& develop, const DetailCase& c) {
    LocalAdjustmentList* lists[2] = {&develop.DetailBrushes, &develop.DetailGradients};
    for (std::size_t i = 0; i < c.layers.size(); ++i) {
        // Layers alternate between the two lists: layer 0 is the first brush, layer 1 the first
        // gradient, layer 2 the second brush. The reference adds them all up, so which list holds
        // a layer makes no difference to it.
        LocalAdjustmentList& list = *lists[i % 2];
        list.Active = 1;
        LocalAdjustmentEntry& e = list.Entries[i / 2];
        e.Mask = c.layers[i].mask;
        e.Active = e.Enabled = 1;
        e.Sharpness = c.layers[i].sharpness;
    }
    develop.Sharpening->Amount = c.globalAmount;
}

class VariableBlurTest : public ::testing::Test {
protected:
    // The factory has to exist before a test makes its first image, and MakeImage, MakeMask and
    // Blank all go through it.
    void SetUp() override { CreateDIBFactory(); }
    void TearDown() override {
        // Tests change the thread limit, so it goes back to 0 here and doesn't carry over into the
        // next one. Images held by locals of the test body are gone by the time the factory is
        // destroyed.
        rfpar::SetThreadLimit(0);
        DestroyDIBFactory();
    }
};

} // namespace

TEST_F(VariableBlurTest, TheRadiusTableFollowsTheAmountAndTheIterations) {
    // 50 x 0.7 / 2 makes the full radius 17.5, rounded up to 18. Level 1 gives about 0.069 and
    // still has R = 1, so only level 0 leaves a pixel out at this amount.
    const VariableBlurRadii t = MakeVariableBlurRadii(50.0f, 2);
    EXPECT_EQ(t.r[0], 0.0f);
    EXPECT_EQ(t.R[0], 0);
    EXPECT_EQ(t.R[1], 1);
    EXPECT_NEAR(t.r[255], 17.5f, 1e-5f);
    EXPECT_EQ(t.R[255], 18);
    // Compared for exact equality, so the table must multiply level, step and 1/255 in this same
    // order.
    EXPECT_EQ(t.r[128], 128.0f * 17.5f * (1.0f / 255.0f));
    const VariableBlurRadii none = MakeVariableBlurRadii(-4.0f, 2);
    EXPECT_TRUE(std::all_of(none.R.begin(), none.R.end(), [](int R) { return R == 0; }));
    EXPECT_NEAR(MakeVariableBlurRadii(30.0f, 3).r[255], 7.0f, 1e-5f);
}

TEST(VariableBlurQuotient, TheReciprocalGivesTheIntegerQuotientOfEveryRunLength) {
    const std::vector<double> inverse = RunReciprocals(kExactReciprocalRuns);
    // Entries are indexed by run length, which needs one more than the longest run.
    ASSERT_EQ(inverse.size(), std::size_t(kExactReciprocalRuns) + 1);
    // A longer run gets an empty table and not an inexact one, so a caller has to check for it
    // before indexing.
    EXPECT_TRUE(RunReciprocals(kExactReciprocalRuns + 1).empty());
    std::mt19937 random(4);
    for (std::uint32_t count = 1; count <= std::uint32_t(kExactReciprocalRuns); ++count) {
        // Whole quotients, the totals just below and above them, and the largest totals.
        const std::uint32_t top = 0xFFFFFFFFu / count;
        // Keeps q between 1 and top, so q * count fits in 32 bits and q * count - 1 can't drop
        // below zero. Short runs, below 700, use quotients close to the top, where the totals are
        // largest.
        const std::uint32_t q = count < 700 ? top - count % 7 : std::uint32_t(random()) % top + 1;
        const std::uint32_t totals[] = {q * count, q * count - 1, q * count + count - 1,
                                        top * count, 0xFFFFFFFFu};
        // The total q * count + count - 1 can wrap past 32 bits when q is near top. That does no
        // harm, because both sides divide the same wrapped t.
        for (const std::uint32_t t : totals)
            ASSERT_EQ(QuotientByReciprocal(t, inverse[count]), t / count) << t << " / " << count;
    }
}

TEST_F(VariableBlurTest, EveryMaskPassMatchesTheReferenceAtOneThreadAndMany) {
    struct Case {
        int bits;
        int (*pass)(CVariableBlur&, const CDIBPtr&, const CDIBPtr&, const CDIBPtr&,
                    const CVariableBlurParams&);
        const char* name;
    };
    const Case cases[] = {
        {8, &VariableBlurByMask8, "mask8"},
        {16, &VariableBlurByMask16, "mask16"},
        {24, &VariableBlurByMask24, "mask24"},
        {64, &VariableBlurByMask64, "mask64"},
        {24, &VariableBlurByMask24Banded, "mask24 banded"},
        {64, &VariableBlurByMask64Banded, "mask64 banded"},
    };
    for (const Case& c : cases)
        for (const int threads : {1, 4})
            for (const bool inPlace : {false, true}) {
                SCOPED_TRACE(testing::Message()
                             << c.name << " threads " << threads << " in place " << inPlace);
                rfpar::SetThreadLimit(threads);
                const CDIBPtr src = MakeImage(37, 29, c.bits, 11);
                // Zero columns at the right: whole lines are skipped there.
                const CDIBPtr mask = MakeMask(37, 29, 5, 33);
                CVariableBlurParams p;
                p.strength = 23.0f;
                // Worked out before the pass runs, since with inPlace the pass overwrites src. A
                // single call performs one iteration, but its step is already the amount divided
                // by the 2 iterations of the record.
                const PlainPlane expected = MaskReference(FromDIB(src), mask, 23.0f, 2);
                CVariableBlur filter;
                const CDIBPtr out = inPlace ? src : Blank(src);
                ASSERT_EQ(c.pass(filter, out, src, mask, p), 1);
                const BlurDifference d = BlurCompare(FromDIB(out), expected);
                EXPECT_EQ(d.most, 0) << "at " << d.x << ", " << d.y;
                // Each row of the across pass and each column of the down pass counts once,
                // skipped lines included.
                EXPECT_EQ(filter.linesDone.load(), 37 + 29);
            }
}

TEST_F(VariableBlurTest, AnAmountOfZeroOrAnEmptyMaskGivesTheSourceAndStillCountsEveryLine) {
    for (const int bits : {8, 24, 64}) {
        const CDIBPtr src = MakeImage(21, 15, bits, 2);
        for (const bool emptyMask : {false, true}) {
            CVariableBlurParams p;
            // One cause at a time: either the amount is zero with a noisy mask, or the amount is
            // 50 with an empty mask.
            p.strength = emptyMask ? 50.0f : 0.0f;
            const CDIBPtr mask = MakeMask(21, 15, 3, emptyMask ? 0 : -1);
            CVariableBlur filter;
            // The pass is called directly here, so the test sets the total itself: 21 columns + 15
            // rows.
            filter.linesTotal = 36;
            const CDIBPtr out = Blank(src);
            const int done = bits == 8    ? VariableBlurByMask8(filter, out, src, mask, p)
                             : bits == 24 ? VariableBlurByMask24(filter, out, src, mask, p)
                                          : VariableBlurByMask64(filter, out, src, mask, p);
            ASSERT_EQ(done, 1);
            const PlainPlane a = FromDIB(out), b = FromDIB(src);
            // Compares the complete sample vectors, so the fourth sample of 64-bit pixels is
            // checked too, which BlurCompare leaves out.
            EXPECT_EQ(a.v, b.v) << bits << " bits, empty mask " << emptyMask;
            EXPECT_EQ(filter.linesDone.load(), 36);
        }
    }
}

TEST_F(VariableBlurTest, AtTheEndsOfALineTheRunIsCut) {
    // One row: x = 0 with R = 2 averages pixels 0 to 2.
    const CDIBPtr src = GetDIBFactory()->GetGrayDIB(6, 1, nullptr);
    const BYTE values[6] = {10, 40, 100, 7, 7, 7};
    std::memcpy(src->GetRow(0), values, 6);
    const CDIBPtr mask = GetDIBFactory()->GetGrayDIB(6, 1, nullptr);
    std::memset(mask->GetRow(0), 0, 6);
    mask->GetRow(0)[0] = 255;
    CVariableBlurParams p;
    // Dividing by 0.7 undoes the factor in the radius formula, so one iteration at mask 255 gives
    // a radius of 2.
    p.strength = 2.0f / 0.7f; // r[255] = 2 at one iteration
    p.passes = 1;
    ASSERT_EQ(MakeVariableBlurRadii(p.strength, 1).R[255], 2);
    CVariableBlur filter;
    const CDIBPtr out = Blank(src);
    ASSERT_EQ(VariableBlurByMask8(filter, out, src, mask, p), 1);
    const float r = MakeVariableBlurRadii(p.strength, 1).r[255];
    // The averages of the cut runs are 50 / 2 = 25 and 150 / 3 = 50. With r at 2 the blend is 25
    // less 50, times 0, plus 50. The table's own r is used in case it is not exactly 2. The down
    // pass changes nothing in a single row.
    const int expected = int(float(int((10 + 40) / 2) - int((10 + 40 + 100) / 3)) * (2.0f - r) +
                             float((10 + 40 + 100) / 3));
    EXPECT_EQ(out->GetRow(0)[0], expected);
    EXPECT_EQ(out->GetRow(0)[1], 40);
}

TEST_F(VariableBlurTest, SixteenBitPassesRefuseLinesPastTheirSums) {
    // 70000 samples of 65535 add up to 4587450000, more than an unsigned 32-bit sum can hold. At 8
    // bits the same line reaches only 17850000.
    const CDIBPtr wide = GetDIBFactory()->GetDIB(70000, 1, 64, 0, nullptr, nullptr, FALSE, 0);
    const CDIBPtr mask = MakeMask(70000, 1, 1);
    const CDIBPtr out = Blank(wide);
    // The marker shows that a refused pass has written nothing to the start of the output.
    std::memset(out->GetRow(0), 0xAB, 16);
    CVariableBlurParams p;
    CVariableBlur filter;
    EXPECT_EQ(VariableBlurByMask64(filter, out, wide, mask, p), 0);
    CDevelopParams develop;
    develop.DetailBrushes.Active = 1;
    develop.DetailBrushes.Entries[0].Mask = MakeMask(100, 1, 2);
    develop.DetailBrushes.Entries[0].Active = develop.DetailBrushes.Entries[0].Enabled = 1;
    develop.DetailBrushes.Entries[0].Sharpness = -50;
    p.developSettings = &develop;
    EXPECT_EQ(VariableBlurByDetail64(filter, out, wide, p), 0);
    const CDIBPtr grey = GetDIBFactory()->GetDIB(70000, 1, 16, 0, nullptr, nullptr, TRUE, 0);
    EXPECT_EQ(VariableBlurByMask16(filter, Blank(grey), grey, mask, p), 0);
    EXPECT_EQ(out->GetRow(0)[0], 0xAB);
    // A refused pass must not count lines either.
    EXPECT_EQ(filter.linesDone.load(), 0);
    // A 24-bit image of the same width has 8-bit sums and is blurred.
    const CDIBPtr narrow = GetDIBFactory()->GetDIB(70000, 1, 24, 0, nullptr, nullptr, FALSE, 0);
    p.developSettings = nullptr;
    EXPECT_EQ(VariableBlurByMask24(filter, Blank(narrow), narrow, mask, p), 1);
}

TEST_F(VariableBlurTest, TheDetailPassesMatchTheReferenceOnBothSidesOfEachBlendLimit) {
    // Mask levels 0..255 under sharpness -50 give r in steps of 0.039 up to 10 (both sides of
    // 2 and 1.99); under -1 they give r of a few thousandths (both sides of 0.01).
    struct Case {
        int bits;
        int threads;
        int globalAmount;
        float scaleValue;
        bool halfMask;
    };
    const Case cases[] = {
        {24, 1, 0, 1.0f, false},  {64, 1, 0, 1.0f, false}, {24, 4, 3, 1.0f, true},
        {64, 4, -2, 0.5f, false}, {24, 3, 0, 2.0f, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.bits << " bits, " << c.threads << " threads, "
                                        << c.globalAmount << ", scale " << c.scaleValue);
        rfpar::SetThreadLimit(c.threads);
        const int w = 43, h = 31;
        const CDIBPtr src = MakeImage(w, h, c.bits, 17);
        DetailCase dc;
        // For 43 x 31 pixels the half-size mask is rounded up to 22 x 16, so the last column still
        // maps inside it: 42 x 0.5 = 21.
        const int mw = c.halfMask ? 22 : w, mh = c.halfMask ? 16 : h;
        dc.layers = {{MakeMask(mw, mh, 8), -50}, {MakeMask(mw, mh, 9), -1}};
        // A global amount of 3 adds 1 to every value, so pixels with weak masks turn positive and
        // stay sharp. An amount of -2 blurs a little even where both masks are zero.
        dc.globalAmount = c.globalAmount;
        dc.scaleValue = c.scaleValue;
        CDevelopParams develop;
        AttachLayers(develop, dc);
        CVariableBlurParams p;
        p.developSettings = &develop;
        p.scale = c.scaleValue;
        // An image size of twice the mask is what makes the geometry come out at a scale of 0.5.
        if (c.halfMask)
            p.imageSize = SIZE{2 * mw, 2 * mh};
        dc.g.outputWidth = w, dc.g.outputHeight = h;
        dc.g.scale = c.halfMask ? 0.5 : 1.0;
        dc.g.mask = SIZE{mw, mh};
        DetailBlurGeometry g;
        // The geometry built by the code is compared with the one set by hand, so a wrong mapping
        // shows up here before it shows up as wrong pixels.
        ASSERT_TRUE(MakeDetailBlurGeometry(src.Deref(), src.Deref(), p, g));
        EXPECT_EQ(g.scale, dc.g.scale);
        EXPECT_EQ(g.outputWidth, w);
        EXPECT_EQ(g.maskColumn + g.maskRow + g.sourceColumn + g.sourceRow, 0);

        const PlainPlane expected = DetailReference(FromDIB(src), dc, false);
        CVariableBlur filter;
        const CDIBPtr out = Blank(src);
        ASSERT_EQ(c.bits == 24 ? VariableBlurByDetail24(filter, out, src, p)
                               : VariableBlurByDetail64(filter, out, src, p),
                  1);
        const BlurDifference d = BlurCompare(FromDIB(out), expected);
        EXPECT_EQ(d.most, 0) << "at " << d.x << ", " << d.y;
        // Equality with the reference would mean little if nothing had been blurred, so the output
        // must also differ from the source.
        EXPECT_GT(BlurCompare(FromDIB(out), FromDIB(src)).most, 0);
        // In place: the left and lower neighbours are the new values.
        const PlainPlane inPlaceExpected = DetailReference(expected, dc, true);
        ASSERT_EQ(c.bits == 24 ? VariableBlurByDetail24(filter, out, out, p)
                               : VariableBlurByDetail64(filter, out, out, p),
                  1);
        const BlurDifference e = BlurCompare(FromDIB(out), inPlaceExpected);
        EXPECT_EQ(e.most, 0) << "in place at " << e.x << ", " << e.y;
    }
}

TEST_F(VariableBlurTest, AnInteriorPixelOfRadiusOneTakesHalfItsNeighboursAverage) {
    // Sharpness -5 at full mask: r = 1 (to single precision).
    const auto run = [&](int w, int h, const int* values) {
        const CDIBPtr src = GetDIBFactory()->GetDIB(w, h, 24, 0, nullptr, nullptr, FALSE, 0);
        // Gives all three channels of pixel i the same value, so checking a single byte is enough.
        for (int i = 0; i < w * h; ++i)
            std::fill_n(src->GetRow(i / w) + 3 * (i % w), 3, BYTE(values[i]));
        CDevelopParams develop;
        DetailCase dc;
        const CDIBPtr mask = GetDIBFactory()->GetGrayDIB(w, h, nullptr);
        for (int y = 0; y < h; ++y)
            std::memset(mask->GetRow(y), 255, std::size_t(w));
        dc.layers = {{mask, -5}};
        AttachLayers(develop, dc);
        CVariableBlurParams p;
        p.developSettings = &develop;
        CVariableBlur filter;
        const CDIBPtr out = Blank(src);
        EXPECT_EQ(VariableBlurByDetail24(filter, out, src, p), 1);
        return out;
    };
    // Across: half the neighbours' average plus half itself, 80 / 2 + 20 / 2.
    const int row[3] = {100, 20, 60};
    // Byte 3 is the first channel of the middle pixel: (100 + 60) / 2 = 80, blended half and half
    // with 20 gives 50.
    EXPECT_EQ(run(3, 1, row)->GetRow(0)[3], 50);
    // Down: the same blend, with the row below already rewritten to A(1) = 60 of its ends.
    const CDIBPtr column = run(1, 3, row);
    // The first pixel has no neighbour above, so it takes the whole box of radius 1: (100 + 20) /
    // 2 = 60.
    EXPECT_EQ(column->GetRow(0)[0], 60);
    // The upper 60 is the value just written to row 0, and the lower 60 is the untouched source
    // value. The result is 30 + 10 = 40, where the old 100 above would have given 50.
    EXPECT_EQ(column->GetRow(1)[0], (60 + 60) / 2 / 2 + 20 / 2);
}

TEST_F(VariableBlurTest, TheDetailRegionComesFromTheSettingsRectangles) {
    const int W = 40, H = 30, ow = 25, oh = 17;
    const CDIBPtr src = MakeImage(W, H, 24, 4);
    CDevelopParams develop;
    DetailCase dc;
    dc.layers = {{MakeMask(W, H, 6), -60}};
    AttachLayers(develop, dc);
    develop.renderRegion = RECT{6, 4, 6 + ow, 4 + oh};
    develop.maskRenderRegion = develop.renderRegion;
    CVariableBlurParams p;
    p.developSettings = &develop;
    p.regionRect = RECT{0, 0, W, H};
    p.imageSize = SIZE{W, H};
    p.passes = 1;
    CVariableBlur filter;
    const CDIBPtr out = filter.Run(src, p);
    ASSERT_TRUE(out);
    EXPECT_EQ(out->GetWidth(), ow);
    EXPECT_EQ(out->GetHeight(), oh);
    DetailBlurGeometry g;
    ASSERT_TRUE(MakeDetailBlurGeometry(src.Deref(), out.Deref(), p, g));
    EXPECT_EQ(g.outputWidth, ow);
    EXPECT_EQ(g.outputHeight, oh);
    EXPECT_EQ(g.sourceColumn, 6);
    // The rectangle counts lines from the top while storage rows run from the bottom: 30 - (4 +
    // 17) = 9.
    EXPECT_EQ(g.sourceRow, H - (4 + oh));
    EXPECT_EQ(g.maskColumn, 6);
    // The mask offset is one row less than the source offset, 8 against 9 here.
    EXPECT_EQ(g.maskRow, H - (4 + oh) - 1);
    // The reference uses the computed geometry, whose offsets and size have just been checked one
    // by one.
    dc.g = g;
    const BlurDifference d = BlurCompare(FromDIB(out), DetailReference(FromDIB(src), dc, false));
    EXPECT_EQ(d.most, 0) << "at " << d.x << ", " << d.y;
}

TEST_F(VariableBlurTest, OnlyPositiveSharpnessGivesTheRegionUnchanged) {
    const CDIBPtr src = MakeImage(19, 13, 64, 4);
    CDevelopParams develop;
    DetailCase dc;
    dc.layers = {{MakeMask(19, 13, 6), 40}};
    AttachLayers(develop, dc);
    CVariableBlurParams p;
    p.developSettings = &develop;
    CVariableBlur filter;
    const CDIBPtr out = Blank(src);
    ASSERT_EQ(VariableBlurByDetail64(filter, out, src, p), 1);
    // Sharpness 40 makes every value zero or positive, so no pixel qualifies for blurring and all
    // four samples must match.
    EXPECT_EQ(FromDIB(out).v, FromDIB(src).v);
    // Without any Detail mask the pass refuses and leaves the output alone.
    CDevelopParams bare;
    p.developSettings = &bare;
    EXPECT_EQ(
        VariableBlurByDetail24(filter, Blank(MakeImage(4, 4, 24, 1)), MakeImage(4, 4, 24, 1), p),
        0);
}

TEST_F(VariableBlurTest, ApplyRunsTheIterationsFromTheInputThenInPlace) {
    for (const int iterations : {1, 3}) {
        SCOPED_TRACE(iterations);
        const CDIBPtr src = MakeImage(27, 19, 24, 21);
        const CDIBPtr mask = MakeMask(27, 19, 22);
        CVariableBlurParams p;
        p.mask = mask;
        p.passes = iterations;
        p.strength = 30.0f;
        PlainPlane expected = FromDIB(src);
        // Each iteration works on the result of the one before, with the amount divided by the
        // number of iterations: 30 x 0.7 / 3 = 7 pixels at full mask.
        for (int i = 0; i < iterations; ++i)
            expected = MaskReference(expected, mask, 30.0f, iterations);
        CVariableBlur filter;
        const CDIBPtr out = filter.Run(src, p);
        ASSERT_TRUE(out);
        // The first iteration writes to a new image, so the caller's input is never the one handed
        // back.
        EXPECT_FALSE(out.Holds(src.Get()));
        EXPECT_EQ(BlurCompare(FromDIB(out), expected).most, 0);
        EXPECT_EQ(filter.linesTotal, (27 + 19) * iterations);
        EXPECT_EQ(filter.linesDone.load(), filter.linesTotal);
    }
    // Detail mode, three iterations: the first from the input, the others in place.
    const CDIBPtr src = MakeImage(23, 17, 64, 3);
    CDevelopParams develop;
    DetailCase dc;
    dc.layers = {{MakeMask(23, 17, 4), -45}};
    AttachLayers(develop, dc);
    dc.g.outputWidth = 23, dc.g.outputHeight = 17, dc.g.mask = SIZE{23, 17};
    CVariableBlurParams p;
    p.developSettings = &develop;
    p.passes = 3;
    PlainPlane expected = DetailReference(FromDIB(src), dc, false);
    // Only the first iteration reads a separate source. The later ones see left neighbours that
    // are already rewritten, so the reference has to switch to its in-place rule.
    expected = DetailReference(expected, dc, true);
    expected = DetailReference(expected, dc, true);
    CVariableBlur filter;
    const CDIBPtr out = filter.Run(src, p);
    ASSERT_TRUE(out);
    EXPECT_EQ(BlurCompare(FromDIB(out), expected).most, 0);
}

TEST_F(VariableBlurTest, ApplyConvertsGreyAndReturnsTheInputsFormat) {
    // 16-bit grey is blurred as format 48 and comes back as 80.
    const CDIBPtr grey16 = MakeImage(17, 11, 16, 1);
    const CDIBPtr mask = MakeMask(17, 11, 2);
    CVariableBlurParams p;
    p.mask = mask;
    CVariableBlur filter;
    const CDIBPtr out16 = filter.Run(grey16, p);
    ASSERT_TRUE(out16);
    EXPECT_EQ(out16->GetPixelFormat(), PF_GRAY16);
    // The reference on the 64-bit conversion, brought back to grey the same way.
    const CDIBPtr colour = ConvertDIB(grey16, PF_RGBA64);
    // Strength and passes are left at the record's defaults, which the reference takes to be 50
    // and 2.
    const PlainPlane once =
        MaskReference(MaskReference(FromDIB(colour), mask, 50.0f, 2), mask, 50.0f, 2);
    // The expected samples go back into the converted image, so the return to grey runs through
    // the same conversion as in the filter and rounds alike.
    for (int y = 0; y < 11; ++y)
        for (int i = 0; i < 17 * 4; ++i)
            reinterpret_cast<WORD*>(colour->GetRow(y))[i] =
                WORD(once.v[std::size_t(y * 17 * 4 + i)]);
    EXPECT_EQ(FromDIB(out16).v, FromDIB(ConvertDIB(colour, PF_GRAY16)).v);
    EXPECT_NE(FromDIB(out16).v, FromDIB(grey16).v);

    // 8-bit grey with a mask stays 72 throughout.
    const CDIBPtr grey8 = MakeImage(17, 11, 8, 5);
    const CDIBPtr out8 = filter.Run(grey8, p);
    ASSERT_TRUE(out8);
    EXPECT_EQ(out8->GetPixelFormat(), PF_GRAY8);
    EXPECT_EQ(
        BlurCompare(FromDIB(out8),
                    MaskReference(MaskReference(FromDIB(grey8), mask, 50.0f, 2), mask, 50.0f, 2))
            .most,
        0);

    // With develop settings it is blurred as 24-bit and given back as 72.
    CDevelopParams develop;
    DetailCase dc;
    dc.layers = {{MakeMask(17, 11, 7), -40}};
    AttachLayers(develop, dc);
    CVariableBlurParams dp;
    dp.developSettings = &develop;
    dp.passes = 1;
    const CDIBPtr detail8 = filter.Run(grey8, dp);
    ASSERT_TRUE(detail8);
    EXPECT_EQ(detail8->GetPixelFormat(), PF_GRAY8);
    // Only the format and the fact that something changed are checked here. The blur itself is
    // compared with the reference in the tests above.
    EXPECT_NE(FromDIB(detail8).v, FromDIB(grey8).v);
}

TEST_F(VariableBlurTest, ApplyRefusesAnUnusableRecord) {
    const CDIBPtr src = MakeImage(12, 9, 24, 1);
    const CDIBPtr mask = MakeMask(12, 9, 1);
    CVariableBlur filter;
    struct Case {
        const char* what;
        CDIBPtr mask;
        int passes;
    };
    // Each record has a single flaw. The mask must be 8-bit and exactly the size of the image, and
    // at least one iteration is required.
    const Case cases[] = {
        {"no mask and no settings", CDIBPtr(), 2},
        {"no iterations", mask, 0},
        {"negative iterations", mask, -1},
        {"a 24-bit mask", MakeImage(12, 9, 24, 2), 2},
        {"a mask one pixel narrower", MakeMask(11, 9, 1), 2},
        {"a mask one pixel lower", MakeMask(12, 8, 1), 2},
    };
    for (const Case& c : cases) {
        CVariableBlurParams p;
        p.mask = c.mask;
        p.passes = c.passes;
        EXPECT_FALSE(filter.Run(src, p)) << c.what;
    }
    CVariableBlurParams ok;
    ok.mask = mask;
    // The same filter object has just refused six records and must still work with a usable one.
    EXPECT_TRUE(filter.Run(src, ok));
    EXPECT_EQ(filter.GetKind(), 49);
    EXPECT_EQ(filter.GetNameStringId(), 8152);
    EXPECT_EQ(filter.supportedFormats, (std::vector<int>{40, 48, 72, 80}));
}

TEST_F(VariableBlurTest, ACancelInTheSecondIterationGivesNothing) {
    rfpar::SetThreadLimit(2);
    const CDIBPtr src = MakeImage(30, 20, 24, 1);
    CVariableBlurParams p;
    p.mask = MakeMask(30, 20, 2);
    struct Seen {
        std::vector<UINT> percents;
    } seen;
    p.progressUser = &seen;
    // Returning 1 lets the filter go on and 0 cancels it. The vector is filled without a lock, so
    // this relies on the callback not being entered by two threads at once.
    p.progress = [](void* user, UINT percent, UINT total) -> int {
        auto* s = static_cast<Seen*>(user);
        EXPECT_EQ(total, 100u);
        s->percents.push_back(percent);
        return percent < 60 ? 1 : 0;
    };
    CVariableBlur filter;
    EXPECT_FALSE(filter.Run(src, p));
    ASSERT_FALSE(seen.percents.empty());
    EXPECT_GE(seen.percents.back(), 60u);
    EXPECT_TRUE(std::is_sorted(seen.percents.begin(), seen.percents.end()));
    // More than half of the lines but not all of them: the first iteration was finished and the
    // second was cut short.
    EXPECT_LT(filter.linesDone.load(), filter.linesTotal);
    EXPECT_GT(filter.linesDone.load(), filter.linesTotal / 2);
}

TEST_F(VariableBlurTest, TheDetailMaskOverlayIsDrawnAfterThePassesSoThatItShows) {
    const int w = 21, h = 15;
    const CDIBPtr src = MakeImage(w, h, 24, 9);
    CDevelopParams develop;
    DetailCase dc;
    dc.layers = {{MakeMask(w, h, 3), -30}};
    AttachLayers(develop, dc);
    // The overlay needs both this flag on the entry and useDevelopMasks on the record. Clearing
    // the latter further down gives the plain blurred image.
    develop.DetailBrushes.Entries[0].ShowMask = 1;
    develop.DetailBrushes.OverlayColor = OverlayColorRGB{20, 220, 60, 0};
    dc.g.outputWidth = w, dc.g.outputHeight = h, dc.g.mask = SIZE{w, h};
    CVariableBlurParams p;
    p.developSettings = &develop;
    p.passes = 1;
    p.useDevelopMasks = 1;
    CVariableBlur filter;
    const CDIBPtr out = filter.Run(src, p);
    ASSERT_TRUE(out);
    // The expected image is blurred first and painted afterwards. Painting first would let the
    // blur smear the overlay colour.
    PlainPlane expected = DetailReference(FromDIB(src), dc, false);
    // The overlay colour is set as red 20, green 220, blue 60, while pixels are stored with blue
    // first.
    const BYTE colour[3] = {60, 220, 20}; // B, G, R
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const int m = MaskAt(dc.layers[0].mask, x, y);
            if (m == 0)
                continue;
            BYTE px[3];
            for (int k = 0; k < 3; ++k)
                px[k] = BYTE(expected.At(x, y, k));
            // The opacity follows the mask, up to 150 at full level. Level 128 gives 19200 / 255,
            // cut to 75, and level 1 comes out at 0.
            BlendPixelRGB8(px, colour, m * 150 / 255, BLEND_NORMAL);
            for (int k = 0; k < 3; ++k)
                expected.At(x, y, k) = px[k];
        }
    const BlurDifference d = BlurCompare(FromDIB(out), expected);
    EXPECT_EQ(d.most, 0) << "at " << d.x << ", " << d.y;
    p.useDevelopMasks = 0;
    const CDIBPtr plain = filter.Run(src, p);
    // A difference above 20 levels shows that the overlay is plainly visible and not lost in
    // rounding.
    EXPECT_GT(BlurCompare(FromDIB(out), FromDIB(plain)).most, 20);
}
