/*
 * Checks how a filter's time range on a layer behaves when it is dragged, docked, trimmed, saved
 * or limited in speed. The fixture puts two ranges on one layer and lays them out first, because
 * the mouse works in pixels while the expected results are times. Edge drags need a hit test to
 * pick the edge and body drags need a saved anchor; after the move each case puts the old range
 * back, since the cases share the two properties. The docking and trimming tests build elements of
 * their own, so the fixture's ranges are not neighbours there.
 */
#include "PropertyTestSupport.h"
#include "properties/FilterProperties.h"

namespace {

class LayerPropertyTest : public PropertyTest {
protected:
    // A clip over [0 s, 10 s] with filter ranges A [2 s, 4 s] and B [6 s, 8 s] laid out in a
    // row 2000 pixels wide.
    void SetUp() override {
        PropertyTest::SetUp();
        a = Add(Sec(2), Sec(4));
        b = Add(Sec(6), Sec(8));
        // Bars lie at 100 pixels per second, which is not the row width divided by the clip's 10
        // s. A therefore covers x 200 to 400 and B 600 to 800, and the x values in the tests
        // depend on this.
        clip.Controller().LayoutLayers(RECT{0, 0, 2000, 17});
    }

    // Sub-id 1 is used for each range, so they share one layer and limit each other's drags. The
    // range is set before the property is added, because adding derives the dock state from it.
    std::shared_ptr<CLayerProperty> Add(CTimeStamp begin, CTimeStamp end) {
        auto property = CPropertyController::CreateFilterProperty(&clip.Controller(), 1);
        property->SetRange(begin, end);
        clip.Controller().AddLayerProperty(property, -1);
        return property;
    }

    TestElement clip{7, Sec(0), Sec(10)};
    std::shared_ptr<CLayerProperty> a;
    std::shared_ptr<CLayerProperty> b;
};

TEST_F(LayerPropertyTest, IdsAreTheElementIdTimesAThousandPlusTheRunningCounter) {
    // The last argument 0 makes an element without an image, so the counter is still at 0 for the
    // first property: 7 * 1000 + 0. GenerateID takes the next counter value and also stores it as
    // the property's id.
    TestElement element(7, Sec(0), Sec(10), 0);
    auto first = CPropertyController::CreateProperty(&element.Controller(), 3, 1);
    auto second = CPropertyController::CreateProperty(&element.Controller(), 32, -1);
    EXPECT_EQ(first->GetID(), 7000);
    EXPECT_EQ(second->GetID(), 7001);
    EXPECT_EQ(first->GenerateID(), 7002);
    EXPECT_EQ(first->GetID(), 7002);
}

TEST_F(LayerPropertyTest, APropertyMadeWithoutAControllerHasIdZero) {
    auto image = CPropertyController::CreateProperty(nullptr, 1, -1);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->GetID(), 0);
    EXPECT_EQ(image->GenerateID(), 0);
}

TEST_F(LayerPropertyTest, EdgeDragsStopAtTheNeighboursTheElementAndOneFrame) {
    // A frame is 1/30 s, so A can shrink to [3 s 29, 4 s] from the left or to [2 s, 2 s 1] from
    // the right. A move of 30 pixels is 0.3 s, which is 9 frames.
    struct Case {
        const char* what;
        CLayerProperty* property;
        int grabX;
        int dragX;
        CTimeStamp begin;
        CTimeStamp end;
    } const cases[] = {
        {"left edge far right stops a frame before the end", a.get(), 201, 1900, Sec(3, 29),
         Sec(4)},
        {"left edge far left stops at the element begin", a.get(), 201, -900, Sec(0), Sec(4)},
        {"left edge far left stops at the previous end", b.get(), 601, -900, Sec(4), Sec(8)},
        {"right edge far right stops at the next begin", a.get(), 399, 1900, Sec(2), Sec(6)},
        {"right edge far right stops at the element end", b.get(), 799, 1900, Sec(6), Sec(10)},
        {"right edge far left stops a frame after the begin", a.get(), 399, -900, Sec(2),
         Sec(2, 1)},
        {"left edge by 30 pixels moves 9 frames", a.get(), 201, 231, Sec(2, 9), Sec(4)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const CTimeStamp begin = c.property->m_begin;
        const CTimeStamp end = c.property->m_end;
        // HitTest also records which edge was grabbed, so it has to succeed before the drag
        // starts; without an edge the steps below would prove nothing.
        ASSERT_TRUE(c.property->HitTest(POINT{c.grabX, 5}));
        c.property->BeginDrag();
        c.property->OnEdgeDrag(POINT{c.dragX, 5});
        EXPECT_EQ(c.property->m_begin, c.begin);
        EXPECT_EQ(c.property->m_end, c.end);
        // Later cases need the old range: B's left edge stops at 4 s only while A ends there.
        c.property->SetRange(begin, end);
    }
}

TEST_F(LayerPropertyTest, BodyDragsKeepTheDurationWithinTheNeighbours) {
    struct Case {
        const char* what;
        CLayerProperty* property;
        int dragX;
        CTimeStamp begin;
        CTimeStamp end;
    } const cases[] = {
        {"right stops at the next begin", a.get(), 2300, Sec(4), Sec(6)},
        {"left stops at the element begin", a.get(), -2000, Sec(0), Sec(2)},
        {"left stops at the previous end", b.get(), -2000, Sec(4), Sec(6)},
        {"right stops at the element end", b.get(), 2300, Sec(8), Sec(10)},
        {"30 pixels right moves 9 frames", a.get(), 330, Sec(2, 9), Sec(4, 9)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const CTimeStamp begin = c.property->m_begin;
        const CTimeStamp end = c.property->m_end;
        // A body drag works from the distance to the last mouse point, so 300 serves for B too,
        // although B's bar starts at 600. Moving to 2300 asks for 20 s, far beyond the free room,
        // and the neighbour or the element's end stops it.
        c.property->SetLastMousePoint(POINT{300, 5});
        c.property->SaveAnchor(1);
        c.property->OnBodyDrag(POINT{c.dragX, 5});
        EXPECT_EQ(c.property->m_begin, c.begin);
        EXPECT_EQ(c.property->m_end, c.end);
        // The anchor keeps the begin from before the drag, even though m_begin has moved.
        EXPECT_EQ(c.property->GetAnchor(), begin);
        c.property->SetRange(begin, end);
    }
}

TEST_F(LayerPropertyTest, OnlyTheHandleZonesGrabAnEdge) {
    // A wide bar (200 to 400 px) grabs 14 px at each end; a narrow one splits at its middle.
    auto narrow = Add(Sec(9), Sec(9, 6));
    // The narrow bar was added after the fixture's layout and has no rectangle until the rows are
    // laid out again. Its 6 frames are 0.2 s, hence 20 pixels.
    clip.Controller().LayoutLayers(RECT{0, 0, 2000, 17});
    const int narrowLeft = narrow->GetBarRect().left;
    ASSERT_EQ(narrow->GetBarRect().Width(), 20);
    // Mode 1 is the left edge, 2 the right and 0 neither; the offset is the distance from the
    // grabbed edge. On A, 213 is the last left handle pixel and 386 (400 - 14) the first right
    // one. On the narrow bar, pixel 9 belongs to the left half and pixel 10 to the right.
    struct Case {
        CLayerProperty* property;
        int x;
        bool grabs;
        int mode;
        int offset;
    } const cases[] = {
        {a.get(), 200, true, 1, 0},
        {a.get(), 213, true, 1, 13},
        {a.get(), 214, false, 0, 0},
        {a.get(), 300, false, 0, 0},
        {a.get(), 386, true, 2, 14},
        {a.get(), 399, true, 2, 1},
        {narrow.get(), narrowLeft + 9, true, 1, 9},
        {narrow.get(), narrowLeft + 10, true, 2, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.x);
        EXPECT_EQ(c.property->HitTest(POINT{c.x, 5}), c.grabs);
        EXPECT_EQ(c.property->GetDragMode(), c.mode);
        EXPECT_EQ(c.property->GetGrabOffset(), c.offset);
    }
}

TEST_F(LayerPropertyTest, DockingComparesFieldByFieldAndNeedsNoNeighbourOnThatSide) {
    TestElement element(1, Sec(0), Sec(10));
    auto whole = CPropertyController::CreateFilterProperty(&element.Controller(), 1);
    whole->SetRange(Sec(0), Sec(10));
    element.Controller().AddLayerProperty(whole, -1);
    // The state is a pair of bits, 1 for the left end and 2 for the right, so 3 means docked at
    // both.
    EXPECT_EQ(whole->GetDockState(), 3);

    // The same instant at 60 per second is not the layer's begin.
    whole->SetRange(CTimeStamp(0, 0, 0, 60), Sec(5));
    whole->UpdateDockState();
    EXPECT_EQ(whole->GetDockState(), 0);

    auto later = CPropertyController::CreateFilterProperty(&element.Controller(), 1);
    later->SetRange(Sec(0), Sec(10));
    whole->SetRange(Sec(0), Sec(2));
    element.Controller().AddLayerProperty(later, -1);
    // Both ranges begin at 0 s, so the layer is asked which one lies second instead of assuming an
    // order. That one touches the layer's begin but has a neighbour before it, so bit 1 stays
    // clear.
    const CLayerProperty* second =
        element.Controller().FindLayer(4)->GetAdjacentProperty(whole.get(), 0) == later.get()
            ? later.get()
            : whole.get();
    EXPECT_EQ(second->GetDockState() & 1, 0);
}

TEST_F(LayerPropertyTest, ApplyDockFollowsTheLayerEnds) {
    struct Case {
        int dock;
        CTimeStamp begin;
        CTimeStamp end;
    } const cases[] = {
        {0, Sec(2), Sec(4)}, {1, Sec(1), Sec(4)}, {2, Sec(2), Sec(9)}, {3, Sec(1), Sec(9)}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dock);
        TestElement element(1, Sec(0), Sec(10));
        auto property = CPropertyController::CreateFilterProperty(&element.Controller(), 1);
        property->SetRange(Sec(2), Sec(4));
        element.Controller().AddLayerProperty(property, -1);
        // The state is forced after adding, because adding would compute 0 for a range inside the
        // layer. With bit 1 the begin follows the trim to 1 s, and with bit 2 the end follows it
        // to 9 s.
        property->SetDockState(c.dock);
        element.Controller().OnElementTrimmed(Sec(1), Sec(9));
        EXPECT_EQ(property->m_begin, c.begin);
        EXPECT_EQ(property->m_end, c.end);
    }
}

TEST_F(LayerPropertyTest, TimesAreWrittenAsFramesAt30AndDockFlagsAsBooleans) {
    auto property = CPropertyController::CreateFilterProperty(&clip.Controller(), 1);
    // 1 s and 30 frames at 60 per second is 1.5 s, or 45 frames at 30. The 500 in the third field
    // of the end does not reach the saved count, so the end is 60.
    property->SetRange(CTimeStamp(1, 30, 0, 60), CTimeStamp(2, 0, 500, 30));
    property->SetDockState(2);
    Json::Value object;
    property->Save(object);
    EXPECT_EQ(object["begintimestamp"].asInt(), 45);
    EXPECT_EQ(object["entimestamp"].asInt(), 60);
    EXPECT_FALSE(object["leftdock"].asBool());
    EXPECT_TRUE(object["rightdock"].asBool());

    auto loaded = CPropertyController::CreateFilterProperty(&clip.Controller(), 1);
    loaded->Load(object);
    EXPECT_EQ(loaded->m_begin, CTimeStamp(1, 15));
    EXPECT_EQ(loaded->m_end, CTimeStamp(2, 0));
    EXPECT_EQ(loaded->GetDockState(), 2);
}

TEST_F(LayerPropertyTest, AnEndUnderTheWrongKeyOrOfTheWrongTypeReadsAsZero) {
    Json::Value object;
    object["begintimestamp"] = 45;
    // The format's key is "entimestamp", so this value is ignored and the end falls back to 0,
    // even though that puts it before the begin.
    object["endtimestamp"] = 90;
    object["leftdock"] = "yes";
    auto property = CPropertyController::CreateFilterProperty(&clip.Controller(), 1);
    property->Load(object);
    EXPECT_EQ(property->m_begin, Sec(1, 15));
    EXPECT_EQ(property->m_end, Sec(0));
    EXPECT_EQ(property->GetDockState(), 0);
    // JsonCpp's asInt throws on an array, so the reader has to check the type before converting.
    object["entimestamp"] = Json::Value(Json::arrayValue);
    EXPECT_NO_THROW(property->Load(object));
}

TEST_F(LayerPropertyTest, SpeedLimitKeepsTheRangeAtLeastOneFrame) {
    auto property = CPropertyController::CreateFilterProperty(&clip.Controller(), 1);
    // The range is 3 frames long. Factor 3 leaves exactly one frame, while factor 4 would leave
    // less than one and is cut back to 3.
    property->SetRange(Sec(0), Sec(0, 3));
    EXPECT_DOUBLE_EQ(property->LimitSpeedFactor(2.0), 2.0);
    EXPECT_DOUBLE_EQ(property->LimitSpeedFactor(3.0), 3.0);
    EXPECT_DOUBLE_EQ(property->LimitSpeedFactor(4.0), 3.0);
}

} // namespace
