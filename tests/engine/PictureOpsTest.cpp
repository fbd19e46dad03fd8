#include "engine/PictureOps.h"

#include "engine/GraphSpec.h"

#include <gtest/gtest.h>

namespace {

using namespace QorVE::impl;
using QorVE::ComPtr;

// A 3 x 2 picture whose pixels hold their top-down (x, y) position.
ComPtr<PictureSample> Numbered() {
    ComPtr<PictureSample> p = PictureSample::Create(3, 2);
    auto* px = reinterpret_cast<uint32_t*>(p->Pixels());
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
            px[(1 - y) * 3 + x] = static_cast<uint32_t>(10 * y + x);
    return p;
}

uint32_t At(PictureSample* p, int x, int y) {
    const auto* px = reinterpret_cast<const uint32_t*>(p->Pixels());
    return px[(p->Height() - 1 - y) * p->Width() + x];
}

TEST(PictureOpsTest, TurningClockwiseMovesTheCornersWhereTheyBelong) {
    ComPtr<PictureSample> source = Numbered();
    struct Case {
        int degrees;
        int width;
        int height;
        uint32_t topLeft;
        uint32_t topRight;
    };
    // Top-left then top-right of the turned picture: source (0,1)/(0,0) at 90 degrees, and so
    // on round.
    for (const Case& c : {Case{90, 2, 3, 10, 0}, Case{180, 3, 2, 12, 10}, Case{270, 2, 3, 2, 12}}) {
        SCOPED_TRACE(c.degrees);
        ComPtr<PictureSample> turned = Rotated(source.Get(), c.degrees);
        ASSERT_TRUE(turned);
        EXPECT_EQ(turned->Width(), c.width);
        EXPECT_EQ(turned->Height(), c.height);
        EXPECT_EQ(At(turned.Get(), 0, 0), c.topLeft);
        EXPECT_EQ(At(turned.Get(), c.width - 1, 0), c.topRight);
    }
}

TEST(PictureOpsTest, FittingKeepsTheShapeAndNeverEnlarges) {
    struct Case {
        PictureSize source, box, expected;
    };
    for (const Case& c :
         {Case{{1920, 1080}, {1920, 1920}, {1920, 1080}},
          Case{{3840, 2160}, {1920, 1920}, {1920, 1080}},
          Case{{1080, 1920}, {1920, 1080}, {608, 1080}}, Case{{160, 120}, {1920, 1920}, {160, 120}},
          Case{{640, 480}, {0, 0}, {640, 480}}}) {
        SCOPED_TRACE(testing::Message() << c.source.width << "x" << c.source.height);
        const PictureSize got = FitInto(c.source, c.box);
        EXPECT_EQ(got.width, c.expected.width);
        EXPECT_EQ(got.height, c.expected.height);
    }
}

TEST(CellTimingTest, SpeedInPointAndFreezesGiveTheSourceTime) {
    CellSpec cell;
    cell.begin = 2.0;
    cell.duration = 10.0;
    cell.inPoint = 1.0;
    cell.speed = 2.0;
    cell.freezes = {{1.0, 0.5}, {3.0, 1.0}};
    struct Case {
        double t;
        double picture;
        bool frozen;
    };
    for (const Case& c : {Case{2.0, 1.0, false}, Case{2.5, 2.0, false}, Case{3.2, 3.0, true},
                          Case{3.5, 3.0, false}, Case{4.0, 4.0, false}, Case{5.5, 6.0, true},
                          Case{6.0, 6.0, false}, Case{7.0, 8.0, false}}) {
        SCOPED_TRACE(c.t);
        EXPECT_NEAR(cell.PictureTime(c.t), c.picture, 1e-9);
        EXPECT_EQ(!cell.SourceTime(c.t).has_value(), c.frozen);
    }
}

} // namespace
