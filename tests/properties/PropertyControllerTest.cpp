/*
 * Checks how an element's property controller builds, orders, searches, copies and clears its
 * stack of layers. Properties come from the factory and enter through AddLayerProperty, which puts
 * filters of one type on a shared layer and keeps the clip speed layer last. The fixture's helpers
 * only create properties; a test has to add them itself before layout, hit tests or collecting can
 * see them. Drop previews add temporary placeholders to the same stack and have to be cleared
 * before the stack is back to its real content.
 */
#include "PropertyTestSupport.h"
#include "properties/FilterProperties.h"
#include "properties/ImageProperty.h"

#include <vector>

namespace {

class PropertyControllerTest : public PropertyTest {
protected:
    // The range is set here so that the filter can be added at once; its layer type will be sub-id
    // plus 3.
    std::shared_ptr<CLayerProperty> Filter(int subId, CTimeStamp begin, CTimeStamp end) {
        auto property = CPropertyController::CreateFilterProperty(&controller(), subId);
        property->SetRange(begin, end);
        return property;
    }
    // The speed property spans the whole clip. Setting the factor directly does not change the
    // clip's length, so a clip with factor 2 still lasts 4 s.
    std::shared_ptr<CClipSpeedProperty> Speed(double factor) {
        auto speed = std::dynamic_pointer_cast<CClipSpeedProperty>(
            CPropertyController::CreateProperty(&controller(), 32, -1));
        speed->SetRange(clip.GetBegin(), clip.GetEnd());
        speed->m_speedFactor = factor;
        return speed;
    }
    std::vector<int> LayerTypes() const {
        std::vector<int> types;
        for (const auto& layer : clip.Controller().m_layers)
            types.push_back(layer->GetType());
        return types;
    }
    CPropertyController& controller() { return clip.Controller(); }

    TestElement clip{5, Sec(0), Sec(4)};
};

TEST_F(PropertyControllerTest, TheFactoryMakesTheClassOfEachTypeAndSubId) {
    // The argument is the sub-id and matters for type 3, where the object reports 3 plus the
    // sub-id: 3/23 gives 26. Sub-ids 0, 5, 7 and 29 have no class. Passing the resulting type
    // directly, as with 4 or 31, makes nothing.
    struct Case {
        int type;
        int argument;
        int expectedType; // 0: no object
    } const cases[] = {
        {1, -1, 1},  {3, 1, 4},   {3, 4, 7},   {3, 5, 0},   {3, 7, 0},
        {3, 23, 26}, {3, 28, 31}, {3, 0, 0},   {3, 29, 0},  {32, -1, 32},
        {0, -1, 0},  {4, -1, 0},  {31, -1, 0}, {38, -1, 0}, {-3, -1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.type << "/" << c.argument);
        auto property = CPropertyController::CreateProperty(&controller(), c.type, c.argument);
        EXPECT_EQ(property ? property->GetType() : 0, c.expectedType);
    }
    // The type number alone would not show which class was built, so the cast checks it.
    EXPECT_TRUE(std::dynamic_pointer_cast<CColorLUTProperty>(
        CPropertyController::CreateProperty(&controller(), 3, 23)));
}

TEST_F(PropertyControllerTest, AnElementWithAnImageGetsOneAndOthersDoNot) {
    EXPECT_TRUE(controller().GetImageProperty());
    // The last argument 0 turns the image off, and then both ways of asking for the image property
    // return null.
    TestElement caption(6, Sec(0), Sec(1), 0);
    EXPECT_FALSE(caption.Controller().GetImageProperty());
    EXPECT_FALSE(caption.Controller().GetImagePropertyAt(Sec(0)));
}

TEST_F(PropertyControllerTest, TheClipSpeedLayerStaysLast) {
    controller().AddLayerProperty(Speed(2.0), -1);
    // The layer count is the position behind the speed layer, yet the filter goes in front of it.
    controller().AddLayerProperty(Filter(1, Sec(0), Sec(1)), controller().GetLayerCount());
    EXPECT_EQ(LayerTypes(), (std::vector<int>{4, 32}));
    controller().AddLayerProperty(Filter(2, Sec(0), Sec(1)), 0);
    EXPECT_EQ(LayerTypes(), (std::vector<int>{5, 4, 32}));
    controller().AddLayerProperty(Filter(3, Sec(0), Sec(1)), -1);
    EXPECT_EQ(LayerTypes(), (std::vector<int>{5, 4, 6, 32}));
    // The layer for type 4 already exists, so the property joins it and position 0 does not move
    // that layer.
    controller().AddLayerProperty(Filter(1, Sec(2), Sec(3)), 0);
    EXPECT_EQ(LayerTypes(), (std::vector<int>{5, 4, 6, 32})) << "one layer per type";
    EXPECT_EQ(controller().CountFilterLayers(), 3);
    int index = 0;
    EXPECT_TRUE(controller().FindLayer(6, &index));
    EXPECT_EQ(index, 2);
    // A failed search also writes the index, replacing the 2 left by the search before.
    EXPECT_FALSE(controller().FindLayer(9, &index));
    EXPECT_EQ(index, -1);
}

TEST_F(PropertyControllerTest, RemovingFilterLayersKeepsTheSpeedAndRemovingAllResetsIt) {
    controller().AddLayerProperty(Filter(1, Sec(0), Sec(1)), -1);
    controller().AddLayerProperty(Speed(2.0), -1);
    controller().m_rowsExpanded = 1;
    // Key 3 stands for all filter layers here and key 0 for the whole stack, speed layer included.
    // Only the second changes the clip's length.
    controller().RemoveLayers(3);
    EXPECT_EQ(LayerTypes(), (std::vector<int>{32}));
    EXPECT_EQ(clip.GetEnd(), Sec(4));

    // 4 s at factor 2 play 8 s of media, which last 8 s at the normal speed.
    controller().RemoveLayers(0);
    EXPECT_TRUE(LayerTypes().empty());
    EXPECT_EQ(clip.GetBegin(), Sec(0));
    EXPECT_EQ(clip.GetEnd(), Sec(8));
    EXPECT_EQ(controller().m_rowsExpanded, 0);
}

TEST_F(PropertyControllerTest, RemovingTheLastPropertyOfALayerRemovesTheLayer) {
    auto first = Filter(1, Sec(0), Sec(1));
    auto second = Filter(1, Sec(2), Sec(3));
    controller().AddLayerProperty(first, -1);
    controller().AddLayerProperty(second, -1);
    controller().AddLayerProperty(Filter(2, Sec(0), Sec(1)), -1);
    controller().m_rowsExpanded = 1;
    // The layer still holds the second filter, so it stays until that one is removed too.
    controller().RemoveLayerProperty(first);
    EXPECT_EQ(LayerTypes(), (std::vector<int>{4, 5}));
    controller().RemoveLayerProperty(second);
    EXPECT_EQ(LayerTypes(), (std::vector<int>{5}));
    // The expanded flag survives while a layer remains and is cleared with the last one.
    EXPECT_EQ(controller().m_rowsExpanded, 1);
    // A layer's own type also works as the key and removes just that layer.
    controller().RemoveLayers(5);
    EXPECT_TRUE(LayerTypes().empty());
    EXPECT_EQ(controller().m_rowsExpanded, 0);
}

TEST_F(PropertyControllerTest, HitTestSearchesOnlyTheFirstRowContainingThePoint) {
    auto a = Filter(1, Sec(0), Sec(1));
    auto b = Filter(1, Sec(2), Sec(3));
    controller().AddLayerProperty(a, -1);
    controller().AddLayerProperty(b, -1);
    controller().AddLayerProperty(Filter(2, Sec(0), Sec(4)), -1);
    // Rows are 17 pixels high and stack down from the top of the rectangle: 100 to 117, then 117
    // to 134. At 100 pixels per second, a covers x 0 to 100 and b 200 to 300.
    controller().LayoutLayers(RECT{0, 100, 1000, 200});
    EXPECT_EQ(controller().GetLayerRowsHeight(), 34);
    EXPECT_EQ(controller().m_layers[1]->m_rowRect, CRect(0, 117, 1000, 134));
    EXPECT_EQ(controller().HitTestLayerProperty(POINT{50, 105}), a.get());
    EXPECT_EQ(controller().HitTestLayerProperty(POINT{250, 105}), b.get());
    // x 150 falls in the gap between a and b. The filter one row down covers that x, but the
    // search does not go on to other rows.
    EXPECT_EQ(controller().HitTestLayerProperty(POINT{150, 105}), nullptr);
    EXPECT_EQ(controller().HitTestLayerProperty(POINT{150, 120}),
              controller().m_layers[1]->GetProperties()[0].get());
    EXPECT_EQ(controller().HitTestLayerProperty(POINT{150, 140}), nullptr);
}

TEST_F(PropertyControllerTest, AFilterDropPreviewTakesTheFreeSegmentUnderThePointer) {
    controller().AddLayerProperty(Filter(1, Sec(1), Sec(2)), -1);
    controller().AddLayerProperty(Speed(1.0), -1);
    bool propertyCreated = false;
    bool layerCreated = false;
    // No layer of type 9 exists yet, so the preview creates one in front, and its placeholder
    // takes the whole clip.
    EXPECT_TRUE(controller().PreviewFilterDrop(6, Sec(3), propertyCreated, layerCreated));
    EXPECT_TRUE(propertyCreated);
    EXPECT_TRUE(layerCreated);
    EXPECT_TRUE(clip.IsDropTarget());
    EXPECT_EQ(LayerTypes(), (std::vector<int>{9, 4, 32}));
    const auto preview = controller().GetPreviewLayerProperty();
    ASSERT_TRUE(preview);
    EXPECT_EQ(preview->m_begin, Sec(0));
    EXPECT_EQ(preview->m_end, Sec(4));

    // Over the existing filter's layer the placeholder fits into the gap it leaves.
    controller().ClearDropPreview(4);
    EXPECT_EQ(LayerTypes(), (std::vector<int>{4, 32}));
    // The flags still hold true from the first preview; without this reset the check on
    // layerCreated would see the old value.
    propertyCreated = layerCreated = false;
    EXPECT_TRUE(controller().PreviewFilterDrop(1, Sec(3), propertyCreated, layerCreated));
    EXPECT_FALSE(layerCreated);
    // The filter at [1 s, 2 s] leaves the gaps [0 s, 1 s] and [2 s, 4 s], and 3 s lies in the
    // second.
    EXPECT_EQ(controller().GetPreviewLayerProperty()->m_begin, Sec(2));
    // Ten frames further on, the pointer is still in the same gap, so nothing changes and the call
    // returns false. Moving to the first gap counts as a change again.
    EXPECT_FALSE(controller().PreviewFilterDrop(1, Sec(3, 10), propertyCreated, layerCreated));
    EXPECT_TRUE(controller().PreviewFilterDrop(1, Sec(0, 10), propertyCreated, layerCreated));
    EXPECT_EQ(controller().GetPreviewLayerProperty()->m_end, Sec(1));
    controller().ClearDropPreview(4);
    // Clearing removes the placeholder only; the layer stays because it holds a real filter.
    EXPECT_EQ(controller().FindLayer(4)->GetProperties().size(), 1u);
    EXPECT_EQ(clip.GetEnd(), Sec(4));
}

TEST_F(PropertyControllerTest, ASpeedPreviewOnlyWithoutASpeedLayerAndNeverTheClipsSpeed) {
    bool created = false;
    EXPECT_TRUE(controller().PreviewClipSpeedDrop(created));
    EXPECT_TRUE(created);
    EXPECT_EQ(LayerTypes(), (std::vector<int>{32}));
    // The placeholder occupies a speed layer but is not reported as the clip's speed, so code
    // asking for the factor does not pick up a preview.
    EXPECT_EQ(controller().FindClipSpeedProperty(), nullptr);
    controller().ClearDropPreview(6);
    EXPECT_TRUE(LayerTypes().empty());

    controller().AddLayerProperty(Speed(1.5), -1);
    created = false;
    // With a real speed in place the preview is refused, and its factor of 1.5 stays as it was.
    EXPECT_FALSE(controller().PreviewClipSpeedDrop(created));
    EXPECT_FALSE(created);
    ASSERT_NE(controller().FindClipSpeedProperty(), nullptr);
    EXPECT_DOUBLE_EQ(controller().FindClipSpeedProperty()->m_speedFactor, 1.5);
}

TEST_F(PropertyControllerTest, CopyFromRebuildsTheStackWithNewIdsAndTheSameValues) {
    controller().GetImageProperty()->m_opacity = 40;
    controller().SetBlendMode(3);
    auto mirror = Filter(20, Sec(1), Sec(2));
    std::static_pointer_cast<CFilterPropertyMirror>(mirror)->Record()->Horizontal = 0;
    controller().AddLayerProperty(mirror, -1);
    controller().AddLayerProperty(Speed(2.0), -1);

    TestElement copy(9, Sec(0), Sec(4));
    // The target starts with a filter of its own. The layer count of 2 below shows that copying
    // replaces the old stack instead of adding to it.
    copy.Controller().AddLayerProperty(
        CPropertyController::CreateFilterProperty(&copy.Controller(), 2), -1);
    copy.Controller().CopyFrom(controller());
    EXPECT_EQ(copy.Controller().GetImageProperty()->m_opacity, 40);
    EXPECT_EQ(copy.Controller().GetBlendMode(), 3);
    ASSERT_EQ(copy.Controller().GetLayerCount(), 2);
    const auto& copied = copy.Controller().m_layers[0]->GetProperties();
    ASSERT_EQ(copied.size(), 1u);
    EXPECT_NE(copied[0], mirror);
    // Ids are the element id times 1000 plus a counter, so the division gives 9, the copy's
    // element, and not the source's 5.
    EXPECT_EQ(copied[0]->GetID() / 1000, 9);
    EXPECT_EQ(copied[0]->m_begin, Sec(1));
    // The copied property has to point to the new layer; a pointer to the source's layer would tie
    // it to another element.
    EXPECT_EQ(copied[0]->GetLayer(), copy.Controller().m_layers[0].get());
    const auto copiedMirror = std::dynamic_pointer_cast<CFilterPropertyMirror>(copied[0]);
    ASSERT_TRUE(copiedMirror);
    EXPECT_EQ(copiedMirror->Record()->Horizontal, 0);
    ASSERT_NE(copy.Controller().FindClipSpeedProperty(), nullptr);
    EXPECT_DOUBLE_EQ(copy.Controller().FindClipSpeedProperty()->m_speedFactor, 2.0);
}

TEST_F(PropertyControllerTest, SelectionReachesEveryLayerProperty) {
    auto a = Filter(1, Sec(0), Sec(1));
    controller().AddLayerProperty(a, -1);
    controller().AddLayerProperty(Speed(1.0), -1);
    // Selection includes the speed property, which is why two are collected, while the non-speed
    // list leaves it out. The list of all properties adds the image and puts it first.
    controller().SetAllSelected(1);
    std::vector<std::shared_ptr<CLayerProperty>> selected;
    controller().CollectSelectedLayerProperties(selected);
    EXPECT_EQ(selected.size(), 2u);
    std::vector<std::shared_ptr<CLayerProperty>> nonSpeed;
    controller().CollectNonSpeedLayerProperties(nonSpeed);
    EXPECT_EQ(nonSpeed, (std::vector<std::shared_ptr<CLayerProperty>>{a}));
    std::vector<std::shared_ptr<CPropertyBase>> all;
    controller().CollectAllProperties(all);
    EXPECT_EQ(all.size(), 3u);
    EXPECT_EQ(all.front(), controller().GetImageProperty());
}

TEST_F(PropertyControllerTest, CanAddAFilterWhileItsLayerHasRoom) {
    EXPECT_TRUE(controller().CanAddFilterLayer(1));
    // Half the clip is still free after this filter. The next one fills [2 s, 4 s], and with no
    // gap left the answer turns to false.
    controller().AddLayerProperty(Filter(1, Sec(0), Sec(2)), -1);
    EXPECT_TRUE(controller().CanAddFilterLayer(1));
    controller().AddLayerProperty(Filter(1, Sec(2), Sec(4)), -1);
    EXPECT_FALSE(controller().CanAddFilterLayer(1));
}

} // namespace

namespace {

TEST(ClipSpeedProperty, ScaledDurationRoundsToWholeFrames) {
    CClipSpeedProperty speed;
    speed.SetRange(Sec(0), Sec(0, 3));
    // Products are rounded to the nearest frame, with halves going up: 3 frames at 1.5 make 4.5,
    // so 5, and at 0.5 make 1.5, so 2. At 0.1 the result is 0 frames, as no minimum applies here.
    // At 20 it is 60 frames, carried over to 2 s.
    struct Case {
        double factor;
        CTimeStamp expected;
    } const cases[] = {
        {1.0, {0, 3}}, {1.5, {0, 5}}, {2.0, {0, 6}}, {0.5, {0, 2}}, {0.1, {0, 0}}, {20.0, {2, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.factor);
        speed.m_speedFactor = c.factor;
        EXPECT_EQ(speed.GetScaledDuration(), c.expected);
    }
}

TEST(ClipSpeedProperty, ADragStartsFromTheCurrentFactor) {
    CClipSpeedProperty speed;
    speed.m_speedFactor = 3.0;
    // BeginDrag stores the factor at that moment, so the change on the next line leaves the start
    // value at 3.
    speed.BeginDrag();
    speed.m_speedFactor = 1.25;
    EXPECT_DOUBLE_EQ(speed.m_startFactor, 3.0);
    CClipSpeedProperty copy;
    // The copy takes the current factor of 1.25, not the one the drag started from.
    copy.CopyFrom(&speed);
    EXPECT_DOUBLE_EQ(copy.m_speedFactor, 1.25);
}

} // namespace

namespace {

TEST_F(PropertyControllerTest, ASpeedChangeOfTheElementRetimesItsFilters) {
    auto docked = Filter(1, Sec(0), Sec(4));
    auto inside = Filter(2, Sec(1), Sec(3));
    controller().AddLayerProperty(docked, -1);
    controller().AddLayerProperty(inside, -1);
    controller().AddLayerProperty(Speed(1.0), -1);
    // Going from factor 1 to 2 halves the times. The docked filter shrinks with the clip to [0 s,
    // 2 s], and the inner one goes from [1 s, 3 s] to [0.5 s, 1.5 s], which is frame 15 of seconds
    // 0 and 1.
    clip.ApplySpeedChange(1.0, 2.0, 1);
    EXPECT_EQ(clip.GetEnd(), Sec(2));
    EXPECT_EQ(docked->m_begin, Sec(0));
    EXPECT_EQ(docked->m_end, Sec(2));
    EXPECT_EQ(inside->m_begin, Sec(0, 15));
    EXPECT_EQ(inside->m_end, Sec(1, 15));
    EXPECT_EQ(controller().FindLayer(4)->GetEnd(), Sec(2));
}

TEST_F(PropertyControllerTest, CollectLayersByKey) {
    controller().AddLayerProperty(Filter(1, Sec(0), Sec(1)), -1);
    controller().AddLayerProperty(Filter(2, Sec(0), Sec(1)), -1);
    controller().AddLayerProperty(Speed(1.0), -1);
    std::vector<std::shared_ptr<CPropertyLayer>> filters;
    // Key 3 gathers the filter layers, as it does for RemoveLayers, and leaves out the speed
    // layer, which is collected by its own type 32.
    controller().CollectLayers(filters, 3);
    EXPECT_EQ(filters.size(), 2u);
    std::vector<std::shared_ptr<CPropertyLayer>> speed;
    controller().CollectLayers(speed, 32);
    ASSERT_EQ(speed.size(), 1u);
    EXPECT_EQ(speed[0]->GetType(), 32);
}

} // namespace
