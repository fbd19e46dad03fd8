#include "canvas/RFImageAligner.h"

#include "canvas/LayerOutline.h"
#include "canvas/RFLayerView.h"

#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace {

class FixedAlignee : public CRFImageAlignee {
public:
    FixedAlignee(int id, std::vector<D2D1_POINT_2F> points)
        : m_id(id), m_points(std::move(points)) {}
    int GetAlignId() const override { return m_id; }
    std::vector<D2D1_POINT_2F> GetAlignPoints() const override { return m_points; }

private:
    int m_id;
    std::vector<D2D1_POINT_2F> m_points;
};

std::shared_ptr<CRFImageAlignee> Target(int id, std::vector<D2D1_POINT_2F> points) {
    return std::make_shared<FixedAlignee>(id, std::move(points));
}

// A point far from everything used below on the other axis.
constexpr float kFar = 5000.0f;

TEST(RFImageAligner, EmptyListFindsNothing) {
    CRFImageAligner aligner;
    D2D1_POINT_2F offset{7, 7};
    EXPECT_FALSE(aligner.Snap({{10, 10}}, offset, -1));
    EXPECT_EQ(offset.x, 0.0f);
    EXPECT_EQ(offset.y, 0.0f);
    std::vector<AlignGuide> guides(3);
    EXPECT_FALSE(aligner.ComputeGuides({{10, 10}}, guides, -1));
    EXPECT_TRUE(guides.empty());
}

TEST(RFImageAligner, SnapThresholdIsTenPixelsInclusive) {
    struct Case {
        const char* name;
        float targetX;
        bool snaps;
        float offsetX;
    };
    // The moving point stands at x = 100.
    const Case cases[] = {
        {"exact", 100.0f, true, 0.0f},           {"ten right", 110.0f, true, 10.0f},
        {"ten left", 90.0f, true, -10.0f},       {"just over", 110.01f, false, 0.0f},
        {"just over left", 89.99f, false, 0.0f}, {"half way", 104.5f, true, 4.5f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CRFImageAligner aligner;
        aligner.AddAlignee(Target(7, {{c.targetX, kFar}}));
        D2D1_POINT_2F offset{};
        EXPECT_EQ(aligner.Snap({{100, 0}}, offset, -1), c.snaps);
        EXPECT_FLOAT_EQ(offset.x, c.offsetX);
        EXPECT_EQ(offset.y, 0.0f);
    }
}

TEST(RFImageAligner, FirstTargetInVisitingOrderWinsOverANearerOne) {
    CRFImageAligner aligner;
    aligner.AddAlignee(Target(1, {{108, kFar}})); // 8 away, visited first
    aligner.AddAlignee(Target(2, {{101, kFar}})); // 1 away
    D2D1_POINT_2F offset{};
    ASSERT_TRUE(aligner.Snap({{100, 0}}, offset, -1));
    EXPECT_FLOAT_EQ(offset.x, 8.0f);
}

TEST(RFImageAligner, TargetPointsAreVisitedBeforeMovingPoints) {
    // Target point t0 is within reach of moving point m1 only; t1 of m0. The loop over target
    // points is the outer one, so t0 with m1 is found first.
    CRFImageAligner aligner;
    aligner.AddAlignee(Target(1, {{205, kFar}, {103, kFar}}));
    D2D1_POINT_2F offset{};
    ASSERT_TRUE(aligner.Snap({{100, -kFar}, {200, -kFar}}, offset, -1));
    EXPECT_FLOAT_EQ(offset.x, 5.0f); // 205 - 200
}

TEST(RFImageAligner, AxesMayComeFromDifferentTargets) {
    CRFImageAligner aligner;
    aligner.AddAlignee(Target(5, {{kFar, 52}}));              // a layer: y only
    aligner.AddAlignee(Target(kCanvasAlignId, {{97, kFar}})); // the canvas: x only
    D2D1_POINT_2F offset{};
    ASSERT_TRUE(aligner.Snap({{100, 50}}, offset, 5 + 1));
    EXPECT_FLOAT_EQ(offset.x, -3.0f);
    EXPECT_FLOAT_EQ(offset.y, 2.0f);
}

TEST(RFImageAligner, ExcludedIdentityAndEmptyEntriesAreSkipped) {
    struct Case {
        const char* name;
        int excluded;
        bool snaps;
        float offsetX;
    };
    // Target 3 is 2 away, the canvas (1024) 6 away, and an empty entry sits between them.
    const Case cases[] = {
        {"nothing excluded", -1, true, 2.0f},
        {"own layer excluded", 3, true, 6.0f},
        // A layer whose element id is also 1024 leaves out the canvas as well as itself.
        {"canvas identity excluded", kCanvasAlignId, true, 2.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CRFImageAligner aligner;
        aligner.AddAlignee(Target(3, {{102, kFar}}));
        aligner.AddAlignee(nullptr);
        aligner.AddAlignee(Target(kCanvasAlignId, {{106, kFar}}));
        D2D1_POINT_2F offset{};
        EXPECT_EQ(aligner.Snap({{100, 0}}, offset, c.excluded), c.snaps);
        EXPECT_FLOAT_EQ(offset.x, c.offsetX);
    }
    CRFImageAligner self;
    self.AddAlignee(Target(3, {{100, 0}}));
    D2D1_POINT_2F offset{};
    EXPECT_FALSE(self.Snap({{100, 0}}, offset, 3));
    std::vector<AlignGuide> guides;
    EXPECT_FALSE(self.ComputeGuides({{100, 0}}, guides, 3));
}

TEST(RFImageAligner, ClearEmptiesTheListAndAddKeepsOrder) {
    CRFImageAligner aligner;
    aligner.AddAlignee(Target(1, {}));
    aligner.AddAlignee(Target(2, {}));
    ASSERT_EQ(aligner.GetAlignees().size(), 2u);
    EXPECT_EQ(aligner.GetAlignees()[1]->GetAlignId(), 2);
    aligner.ClearAlignees();
    EXPECT_TRUE(aligner.GetAlignees().empty());
    aligner.ReplaceAlignees({Target(3, {}), nullptr});
    ASSERT_EQ(aligner.GetAlignees().size(), 2u);
    EXPECT_EQ(aligner.GetAlignees()[0]->GetAlignId(), 3);
}

TEST(RFImageAligner, GuidesNeedHalfAPixelAndListHorizontalFirst) {
    struct Case {
        const char* name;
        D2D1_POINT_2F target;
        std::vector<int> kinds;
    };
    const Case cases[] = {
        {"both axes", {100.5f, 49.5f}, {kAlignGuideHorizontal, kAlignGuideVertical}},
        {"y only", {100.6f, 50.0f}, {kAlignGuideHorizontal}},
        {"x only", {100.0f, 50.51f}, {kAlignGuideVertical}},
        {"neither", {101.0f, 51.0f}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CRFImageAligner aligner;
        aligner.AddAlignee(Target(9, {c.target}));
        std::vector<AlignGuide> guides;
        EXPECT_EQ(aligner.ComputeGuides({{100, 50}}, guides, -1), !c.kinds.empty());
        ASSERT_EQ(guides.size(), c.kinds.size());
        for (std::size_t i = 0; i < guides.size(); ++i) {
            EXPECT_EQ(guides[i].kind, c.kinds[i]);
            EXPECT_EQ(guides[i].movingX, 100.0f);
            EXPECT_EQ(guides[i].movingY, 50.0f);
            EXPECT_EQ(guides[i].targetX, c.target.x);
            EXPECT_EQ(guides[i].targetY, c.target.y);
        }
    }
}

TEST(RFImageAligner, RepeatedGuidesOfOneLineAreDroppedKeepingTheEarliest) {
    // Three layers share the left edge x = 40; the moving layer's left edge is there too.
    CRFImageAligner aligner;
    aligner.AddAlignee(Target(1, {{40, 100}}));
    aligner.AddAlignee(Target(2, {{40, 300}}));
    aligner.AddAlignee(Target(3, {{40, 700}}));
    std::vector<AlignGuide> guides;
    ASSERT_TRUE(aligner.ComputeGuides({{40, 10}, {40, 20}}, guides, -1));
    ASSERT_EQ(guides.size(), 1u);
    EXPECT_EQ(guides[0].kind, kAlignGuideVertical);
    EXPECT_EQ(guides[0].targetY, 100.0f);
    EXPECT_EQ(guides[0].movingY, 10.0f);

    // Two horizontal lines at different moving y stay apart; a vertical one at the same
    // coordinate value is another kind and stays too.
    CRFImageAligner mixed;
    mixed.AddAlignee(Target(1, {{kFar, 10}, {kFar, 20}, {10, kFar}, {kFar, 10}}));
    ASSERT_TRUE(mixed.ComputeGuides({{10, 10}, {-kFar, 20}}, guides, -1));
    ASSERT_EQ(guides.size(), 3u);
    EXPECT_EQ(guides[0].kind, kAlignGuideHorizontal);
    EXPECT_EQ(guides[0].movingY, 10.0f);
    EXPECT_EQ(guides[1].kind, kAlignGuideHorizontal);
    EXPECT_EQ(guides[1].movingY, 20.0f);
    EXPECT_EQ(guides[2].kind, kAlignGuideVertical);
    EXPECT_EQ(guides[2].movingX, 10.0f);
}

TEST(RFImageAligner, OutlinePointsEndWithTheDiagonalMidpoint) {
    // A 40 x 20 outline turned by 90 degrees: the old formula, (p1.x - p0.x) / 2 + p0.x and
    // (p2.y - p1.y) / 2 + p0.y, would give (100, 100) instead of the centre (90, 120).
    const D2D1_POINT_2F corners[4] = {{100, 100}, {100, 140}, {80, 140}, {80, 100}};
    const std::vector<D2D1_POINT_2F> points = OutlineAlignPoints(corners);
    ASSERT_EQ(points.size(), 5u);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(points[i].x, corners[i].x);
        EXPECT_EQ(points[i].y, corners[i].y);
    }
    EXPECT_FLOAT_EQ(points[4].x, 90.0f);
    EXPECT_FLOAT_EQ(points[4].y, 120.0f);
}

} // namespace
