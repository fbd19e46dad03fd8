/*
 * Checks right-angle turns, flips, moved points, tone curves and the opacity test against values
 * worked out in the tests themselves. The pixel tests fill a source with repeatable noise, run the
 * operation into a target the caller has allocated, and compare pixels through the inverse
 * mapping. Turns and flips answer 1 when done and 0 when refused or stopped, so a target of the
 * wrong size or depth is a case of its own. The thread limit outlasts a test and has to be set
 * back.
 */
#include "imaging/AlphaUtilities.h"
#include "imaging/PixelRotation.h"
#include "platform/win/ParallelRows.h"
#include "tests/imaging/ImagingTestSupport.h"

#include <cstring>
#include <gtest/gtest.h>
#include <random>
#include <vector>

namespace {

class OrientationTest : public FactoryTest {
protected:
    // The seed comes from size and depth, so the same arguments give the same picture on each run.
    // The fill covers the whole image buffer, row padding included, so source padding is noisy
    // too.
    CDIBPtr Noise(int w, int h, int bits) {
        CDIBPtr dib = Make(w, h, bits);
        std::mt19937 rng(unsigned(w * 31 + h * 7 + bits));
        BYTE* p = dib->GetBits();
        for (UINT i = 0; i < dib->GetImageSize(); ++i)
            p[i] = BYTE(rng());
        return dib;
    }
};

// The vector is filled without a lock, so this callback relies on being called from one thread at
// a time. Returning 1 lets the work go on.
int CollectOfHundred(void* user, UINT done, UINT total) {
    EXPECT_EQ(total, 100u);
    static_cast<std::vector<UINT>*>(user)->push_back(done);
    return 1;
}

TEST_F(OrientationTest, TurnsMovePixelByPixelAtEveryDepthOnOddSizes) {
    for (int bits : {1, 4, 8, 16, 24, 32, 64})
        for (int angle : {0, 90, 180, 270}) {
            SCOPED_TRACE(testing::Message() << bits << " bits, " << angle << " degrees");
            // Odd sizes leave rows that end inside a byte: 13 pixels take 13 bits at 1 bit each,
            // and 7 pixels take 28 bits at 4 bits each.
            const int w = 13, h = 7;
            CDIBPtr source = Noise(w, h, bits);
            const bool turned = angle % 180 != 0;
            CDIBPtr target = Make(turned ? h : w, turned ? w : h, bits);
            // Starting from all ones makes padding bits that the turn fails to clear visible to
            // the check below.
            std::memset(target->GetBits(), 0xFF, target->GetImageSize());
            ASSERT_EQ(RotateDIBRightAngleInto(source, target, angle, nullptr, nullptr, 0, 1), 1);
            for (int ty = 0; ty < target->GetHeight(); ++ty)
                for (int tx = 0; tx < target->GetWidth(); ++tx) {
                    // clockwise: source (x, y) lands at (h - 1 - y, x) at 90
                    int sx = tx, sy = ty;
                    // This is the inverse of the clockwise move: for each target pixel it finds
                    // the source pixel. At 90 with h = 7, target (6, 0) reads source (0, 7 - 1 -
                    // 6) = (0, 0).
                    if (angle == 90)
                        sx = ty, sy = h - 1 - tx;
                    else if (angle == 180)
                        sx = w - 1 - tx, sy = h - 1 - ty;
                    else if (angle == 270)
                        sx = w - 1 - ty, sy = tx;
                    ASSERT_EQ(PixelValueAt(target, tx, ty), PixelValueAt(source, sx, sy))
                        << tx << "," << ty;
                }
            if (bits < 8 && angle != 0) { // a turn's padding bits are zero; 0 copies rows
                const int used = target->GetWidth() * bits;
                if (used % 8) {
                    // The mask keeps the unused low bits of the last, partly filled byte. A 1-bit
                    // row of 13 pixels uses 5 bits of byte 1, so the mask is 0xFF >> 5 = 0x07.
                    EXPECT_EQ(target->GetRow(0)[used / 8] & (0xFF >> (used % 8)), 0);
                }
            }
        }
}

TEST_F(OrientationTest, FlipsMovePixelByPixelAtEveryDepth) {
    for (int bits : {1, 4, 8, 16, 24, 32, 64})
        for (int mirror : {0, 1})
            for (int upsideDown : {0, 1}) {
                SCOPED_TRACE(testing::Message() << bits << " bits " << mirror << upsideDown);
                // Nine pixels at 1 bit spill into a second byte, so mirroring has to shift bits as
                // well as reverse bytes. With both flags 0 the call is a plain copy.
                const int w = 9, h = 5;
                CDIBPtr source = Noise(w, h, bits);
                CDIBPtr target = Make(w, h, bits);
                ASSERT_EQ(
                    CopyDIBFlipped(source, target, mirror, upsideDown, nullptr, nullptr, 0, 1), 1);
                for (int y = 0; y < h; ++y)
                    for (int x = 0; x < w; ++x)
                        ASSERT_EQ(PixelValueAt(target, x, y),
                                  PixelValueAt(source, mirror ? w - 1 - x : x,
                                               upsideDown ? h - 1 - y : y));
            }
}

TEST_F(OrientationTest, NineOneBitPixelsMirrorAcrossTheByte) {
    CDIBPtr source = Make(9, 1, 1);
    std::memset(source->GetBits(), 0, source->GetImageSize());
    source->GetRow(0)[0] = 0x80; // pixel 0
    CDIBPtr target = Make(9, 1, 1);
    ASSERT_EQ(CopyDIBFlipped(source, target, 1, 0, nullptr, nullptr, 0, 1), 1);
    EXPECT_EQ(target->GetRow(0)[0], 0);
    EXPECT_EQ(target->GetRow(0)[1], 0x80); // pixel 8
    // Now the other way: pixel 8, the top bit of byte 1, must land on pixel 0. The target is
    // reused, so its byte 0 has to change from 0 to 0x80.
    source->GetRow(0)[0] = 0;
    source->GetRow(0)[1] = 0x80;
    ASSERT_EQ(CopyDIBFlipped(source, target, 1, 0, nullptr, nullptr, 0, 1), 1);
    EXPECT_EQ(target->GetRow(0)[0], 0x80);
}

TEST_F(OrientationTest, AnglesNormaliseWithTheDividendsSign) {
    CDIBPtr source = Noise(3, 2, 24);
    const struct {
        int angle, as; // as: the turn it equals, or -1 for a refusal
    } cases[] = {{-90, 270}, {450, 90}, {-270, 90}, {-450, -1}, {45, -1}, {-360, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.angle);
        const SIZE size = GetRotatedSize(SIZE{3, 2}, c.angle);
        CDIBPtr target = Make(size.cx, size.cy, 24);
        const int done = RotateDIBRightAngleInto(source, target, c.angle, nullptr, nullptr, 0, 1);
        if (c.as < 0) {
            EXPECT_EQ(done, 0);
            // For a refused angle the size comes back unturned, so the width is still 3.
            EXPECT_EQ(size.cx, 3);
            continue;
        }
        ASSERT_EQ(done, 1);
        CDIBPtr expected = Make(size.cx, size.cy, 24);
        ASSERT_EQ(RotateDIBRightAngleInto(source, expected, c.as, nullptr, nullptr, 0, 1), 1);
        // Rows are compared over their 3 bytes per pixel, leaving padding out.
        for (int y = 0; y < size.cy; ++y)
            EXPECT_EQ(std::memcmp(target->GetRow(y), expected->GetRow(y), 3 * std::size_t(size.cx)),
                      0);
    }
    // the top-left pixel of a 3 x 2 picture ends at the top right of the 2 x 3 turn
    const SIZE turned = GetRotatedSize(SIZE{3, 2}, 90);
    EXPECT_EQ(turned.cx, 2);
    EXPECT_EQ(turned.cy, 3);
    CDIBPtr target = Make(2, 3, 24);
    ASSERT_EQ(RotateDIBRightAngleInto(source, target, 90, nullptr, nullptr, 0, 1), 1);
    EXPECT_EQ(PixelValueAt(target, 1, 0), PixelValueAt(source, 0, 0));
}

TEST_F(OrientationTest, QuarterTurnsReportFromOneThreadAndStopOnRefusal) {
    CDIBPtr source = Noise(40, 200, 24);
    CDIBPtr target = Make(200, 40, 24);
    std::vector<UINT> seen;
    ASSERT_EQ(RotateDIBRightAngleInto(source, target, 90, CollectOfHundred, &seen, 0, 1), 1);
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.back(), 100u);
    // Strictly rising values mean that no percentage is reported twice or out of order, which
    // calls from competing threads could not promise.
    for (std::size_t i = 1; i < seen.size(); ++i)
        EXPECT_GT(seen[i], seen[i - 1]);
    EXPECT_EQ(RotateDIBRightAngleInto(source, target, 270, RefuseProgress, nullptr, 0, 1), 0);
    seen.clear();
    // A turn by 0 succeeds without calling the callback at all, so code that waits for a final 100
    // would not get it here.
    ASSERT_EQ(RotateDIBRightAngleInto(source, Make(40, 200, 24), 0, CollectOfHundred, &seen, 0, 1),
              1);
    EXPECT_TRUE(seen.empty());
    EXPECT_EQ(CopyDIBFlipped(source, Make(40, 200, 24), 1, 1, RefuseProgress, nullptr, 0, 1), 0);
}

TEST_F(OrientationTest, QuarterTurnsDoNotDependOnTheThreadCount) {
    // At 4 bits a target row of 203 pixels ends in the middle of a byte.
    CDIBPtr source = Noise(301, 203, 4);
    std::vector<CDIBPtr> results;
    for (int threads : {1, 4}) {
        rfpar::SetThreadLimit(threads);
        results.push_back(Make(203, 301, 4));
        // EXPECT rather than ASSERT lets the test carry on after a failure, so the limit is still
        // set back below.
        EXPECT_EQ(RotateDIBRightAngleInto(source, results.back(), 270, nullptr, nullptr, 0, 1), 1);
    }
    rfpar::SetThreadLimit(0);
    // The whole buffer is compared, so padding must not depend on the thread count either.
    EXPECT_EQ(std::memcmp(results[0]->GetBits(), results[1]->GetBits(), results[0]->GetImageSize()),
              0);
}

TEST_F(OrientationTest, WrongTargetsAndDepthsAreRefused) {
    CDIBPtr source = Noise(5, 3, 24);
    // In turn: the unturned size for a quarter turn, the right size at another depth, a height off
    // by one, and an empty source handle.
    EXPECT_EQ(RotateDIBRightAngleInto(source, Make(5, 3, 24), 90, nullptr, nullptr, 0, 1), 0);
    EXPECT_EQ(RotateDIBRightAngleInto(source, Make(3, 5, 32), 90, nullptr, nullptr, 0, 1), 0);
    EXPECT_EQ(CopyDIBFlipped(source, Make(5, 4, 24), 0, 0, nullptr, nullptr, 0, 1), 0);
    EXPECT_EQ(CopyDIBFlipped(CDIBPtr(), Make(5, 3, 24), 0, 0, nullptr, nullptr, 0, 1), 0);
}

TEST(OrientationPoints, PointsMoveWithTheTurn) {
    const struct {
        int angle;
        // In a 10 x 5 picture, (2, 3) goes to (5 - 1 - 3, 2) = (1, 2) at 90 and to (3, 10 - 1 - 2)
        // = (3, 7) at 270. At 30 the point stays as it was.
        POINT expected;
    } cases[] = {{90, {1, 2}}, {180, {7, 1}}, {270, {3, 7}}, {-90, {3, 7}}, {30, {2, 3}}};
    for (const auto& c : cases) {
        POINT p{2, 3};
        RotatePointsInImage(SIZE{10, 5}, c.angle, &p, 1);
        EXPECT_EQ(p.x, c.expected.x) << c.angle;
        EXPECT_EQ(p.y, c.expected.y) << c.angle;
    }
}

TEST(OrientationCurves, LogCurveFixesZeroAndOneAndBrightensAboveOne) {
    EXPECT_NEAR(LogCurveValue(0.5, 1), 0.5, 1e-12);
    for (double x : {0.0, 0.3, 1.0})
        EXPECT_EQ(LogCurveValue(x, 0), 0.0) << x;
    // The result is not clamped to 1, so callers that need the unit range must limit it
    // themselves.
    EXPECT_GT(LogCurveValue(1, 1.2), 1.0);
    EXPECT_GT(LogCurveValue(0.4, 1.5), 0.4);
    EXPECT_LT(LogCurveValue(0.4, 0.5), 0.4);
    EXPECT_EQ(LogCurveValue(0.0, 3.0), 0.0);
    // GenericLogCurve inverts g(t) = (B^(t^p) - 1) / (B - 1) applied to a^p g(x)
    const auto g = [](double t) { return (std::pow(20.0, t * t) - 1) / 19.0; };
    // Here g(0.6) is about 0.102; times 0.9^2 = 0.81 that is about 0.083, which gives y of about
    // 0.56. Checking g(y) avoids repeating the inverse formula in the test.
    const double y = GenericLogCurve(0.6, 0.9, 20, 2);
    EXPECT_NEAR(g(y), 0.81 * g(0.6), 1e-12);
}

TEST_F(OrientationTest, FullyOpaqueOnlyWithEveryAlphaFull) {
    CDIBPtr bgra = Make(33, 17, 32);
    std::memset(bgra->GetBits(), 255, bgra->GetImageSize());
    EXPECT_EQ(IsDIBFullyOpaque(bgra), 1);
    // One alpha byte, that of pixel 20 in row 9, is a single step below full; this is enough to
    // change the answer.
    bgra->GetRow(9)[4 * 20 + 3] = 254;
    EXPECT_EQ(IsDIBFullyOpaque(bgra), 0);
    CDIBPtr rgba = Make(5, 5, 64);
    std::memset(rgba->GetBits(), 255, rgba->GetImageSize());
    EXPECT_EQ(IsDIBFullyOpaque(rgba), 1);
    // 65534 is 0xFFFE, whose high byte is still 255, so the test must look at all 16 bits of
    // alpha.
    reinterpret_cast<WORD*>(rgba->GetRow(4))[3] = 65534;
    EXPECT_EQ(IsDIBFullyOpaque(rgba), 0);
    CDIBPtr bgr = Make(4, 4, 24);
    std::memset(bgr->GetBits(), 255, bgr->GetImageSize());
    // A format without alpha answers 0 even with every byte at 255, so 0 does not mean that
    // transparency was found.
    EXPECT_EQ(IsDIBFullyOpaque(bgr), 0);
    EXPECT_EQ(IsDIBFullyOpaque(CDIBPtr()), 0);
}

} // namespace
