/*
 * Checks the JSON form of an element's properties: what is written, what is read back, and how the
 * readers treat entries they cannot use. Some tests save one controller and load the result into
 * another, while others build the JSON by hand through the fixture's helper to get unusual orders,
 * types or values. Load reads the current format and LoadV3 the older one, whose layer types are
 * 101 higher. In both, the clip speed layer ends up last and unusable layers are dropped without
 * an error.
 */
#include "PropertyTestSupport.h"
#include "properties/FilterProperties.h"
#include "properties/ImageProperty.h"

#include <limits>
#include <vector>

namespace {

class ProjectFileTest : public PropertyTest {
protected:
    // Returns the types in stack order, so one comparison checks which layers were loaded and
    // where they lie.
    static std::vector<int> LayerTypes(const CPropertyController& controller) {
        std::vector<int> types;
        for (const auto& layer : controller.m_layers)
            types.push_back(layer->GetType());
        return types;
    }
    // Builds one saved layer with a single property; begin and end are frames at 30 per second, so
    // 150 means 5 s. The index is stored as given and need not match the layer's place in the
    // array.
    static Json::Value Layer(int type, int index, int begin, int end) {
        Json::Value layer;
        layer["index"] = index;
        layer["layertype"] = type;
        Json::Value property;
        property["begintimestamp"] = begin;
        property["entimestamp"] = end;
        layer["layerproperties"].append(property);
        return layer;
    }
};

TEST_F(ProjectFileTest, APropertyPartWrittenAndReadBackIsEqual) {
    TestElement source(4, Sec(0), Sec(10));
    CPropertyController& controller = source.Controller();
    controller.SetBlendMode(6);
    controller.GetImageProperty()->m_opacity = 70;
    // -12.5 is exact in both float and double, so the transforms can be compared for equality
    // after the round trip.
    controller.GetImageProperty()->m_transform.xoffset = -12.5f;
    auto vignette = std::dynamic_pointer_cast<CFilterPropertyVignette>(
        CPropertyController::CreateFilterProperty(&controller, 11));
    vignette->SetRange(Sec(1), Sec(3));
    vignette->Record()->Shape = 80;
    controller.AddLayerProperty(vignette, -1);
    auto blur = CPropertyController::CreateFilterProperty(&controller, 6);
    blur->SetRange(Sec(0), Sec(10));
    // Position 0 puts the blur in front of the vignette added before it. A filter's layer type is
    // its sub-id plus 3, so 6 and 11 give the types 9 and 14 expected below.
    controller.AddLayerProperty(blur, 0);
    auto speed = CPropertyController::CreateProperty(&controller, 32, -1);
    std::static_pointer_cast<CLayerProperty>(speed)->SetRange(Sec(0), Sec(10));
    controller.AddLayerProperty(std::static_pointer_cast<CLayerProperty>(speed), -1);

    Json::Value element;
    controller.Save(element);
    EXPECT_EQ(element["attributesLayers"][0]["index"].asInt(), 0);
    EXPECT_EQ(element["attributesLayers"][2]["layertype"].asUInt(), 32u);
    EXPECT_EQ(element["attributesLayers"][1]["propertycount"].asInt(), 1);

    TestElement target(8, Sec(0), Sec(10));
    target.Controller().Load(element);
    EXPECT_EQ(target.Controller().GetBlendMode(), 6);
    EXPECT_EQ(LayerTypes(target.Controller()), (std::vector<int>{9, 14, 32}));
    EXPECT_EQ(target.Controller().GetImageProperty()->m_opacity, 70);
    EXPECT_EQ(target.Controller().GetImageProperty()->m_transform,
              controller.GetImageProperty()->m_transform);
    const auto loaded = std::dynamic_pointer_cast<CFilterPropertyVignette>(
        target.Controller().m_layers[1]->GetProperties().at(0));
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->m_begin, Sec(1));
    EXPECT_EQ(loaded->m_end, Sec(3));
    EXPECT_EQ(loaded->Record()->Shape, 80);
    // The blur covers the whole 10 s of the element, so both dock bits are set after loading.
    EXPECT_EQ(target.Controller().m_layers[0]->GetProperties().at(0)->GetDockState(), 3);

    // Saving the loaded copy and comparing the whole tree also covers the fields not checked one
    // by one above.
    Json::Value again;
    target.Controller().Save(again);
    EXPECT_EQ(again, element);
}

TEST_F(ProjectFileTest, NoLayersAreWrittenAsNullAndReadAsAnEmptyStack) {
    TestElement source(1, Sec(0), Sec(5));
    Json::Value element;
    source.Controller().Save(element);
    // This check has to come first: operator[] on a non-const Json::Value inserts a null member
    // when the key is absent, so the next line would pass even if nothing had been written.
    ASSERT_TRUE(element.isMember("attributesLayers"));
    EXPECT_TRUE(element["attributesLayers"].isNull());
    EXPECT_EQ(element["blendmode"].asInt(), 0);
    TestElement target(2, Sec(0), Sec(5));
    target.Controller().Load(element);
    EXPECT_TRUE(target.Controller().m_layers.empty());
}

TEST_F(ProjectFileTest, LayersLoadInArrayOrderWithTheSpeedLayerLast) {
    // The stored indexes are 0, 2 and 1. Sorting by them would put type 4 before type 7, but the
    // expected order is 7, 4, so the place in the array decides and only the speed layer is moved.
    Json::Value element;
    element["attributesLayers"].append(Layer(32, 0, 0, 150));
    element["attributesLayers"].append(Layer(7, 2, 30, 60));
    element["attributesLayers"].append(Layer(4, 1, 0, 30));
    TestElement target(3, Sec(0), Sec(5));
    target.Controller().Load(element);
    EXPECT_EQ(LayerTypes(target.Controller()), (std::vector<int>{7, 4, 32}));
    EXPECT_NE(target.Controller().FindClipSpeedProperty(), nullptr);
}

TEST_F(ProjectFileTest, BadEntriesAreSkippedWithoutThrowing) {
    Json::Value element;
    // Text in place of a number leaves the blend mode at 0.
    element["blendmode"] = "multiply";
    Json::Value untyped = Layer(4, 0, 0, 30);
    untyped.removeMember("layertype");
    element["attributesLayers"].append(untyped);
    element["attributesLayers"].append(Layer(8, 1, 0, 30)); // sub-id 5 has no class
    element["attributesLayers"].append(Json::Value("not a layer"));
    element["attributesLayers"].append(Layer(5, 3, 0, 30));
    element["attributesImage"] = 17;
    TestElement target(3, Sec(0), Sec(5));
    EXPECT_NO_THROW(target.Controller().Load(element));
    EXPECT_EQ(target.Controller().GetBlendMode(), 0);
    EXPECT_EQ(LayerTypes(target.Controller()), (std::vector<int>{8, 5}));
    // An unknown filter class costs only the property: layer 8 stays in the stack but is empty.
    // The entries without a type or that are not objects leave no layer at all.
    EXPECT_TRUE(target.Controller().m_layers[0]->GetProperties().empty());
    EXPECT_EQ(target.Controller().m_layers[1]->GetProperties().size(), 1u);
}

TEST_F(ProjectFileTest, LayerTypesOutsideTheKnownRangeAreSkippedByBothReaders) {
    // The accepted types are 4 to 32 in the current format and 105 to 133 in version 3, each
    // tested with the values just outside. A type valid in one format, such as 105 or 4, is
    // rejected by the other.
    struct Case {
        bool version3;
        std::vector<int> stored;
        std::vector<int> loaded;
    };
    // The extreme ints catch arithmetic done before the range check: the lowest int minus 101 does
    // not fit an int.
    const int low = std::numeric_limits<int>::min(), high = std::numeric_limits<int>::max();
    const Case cases[] = {
        {false, {low, -1, 0, 3, 4, 32, 33, 105, high}, {4, 32}},
        {true, {low, -1, 4, 104, 105, 133, 134, high}, {4, 32}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version3 ? "version 3" : "version 4");
        Json::Value element;
        for (size_t i = 0; i < c.stored.size(); ++i)
            element["attributesLayers"].append(Layer(c.stored[i], static_cast<int>(i), 0, 30));
        TestElement target(3, Sec(0), Sec(5));
        if (c.version3)
            target.Controller().LoadV3(element);
        else
            target.Controller().Load(element);
        EXPECT_EQ(LayerTypes(target.Controller()), c.loaded);
    }
}

TEST_F(ProjectFileTest, ALongLayerLoadsInOrderAndDocksAsAddingItsEntriesOneByOneDoes) {
    // Entries out of order with distinct begins (the order of equal ones was never fixed),
    // some ending at the layer's end (6000 frames), one beginning at its start.
    constexpr int kEntries = 3000;
    Json::Value layer;
    layer["index"] = 0;
    layer["layertype"] = 7;
    for (int i = 0; i < kEntries; ++i) {
        // 7919 shares no factor with 6000, so the 3000 begins are all different. They start 0,
        // 1919, 3838, 5757, 1676, which is far from sorted, and the largest product still fits an
        // int.
        const int begin = (i * 7919) % 6000;
        Json::Value property;
        property["begintimestamp"] = begin;
        // Every fifth entry runs to the layer's end and overlaps those that begin after it; the
        // others last one frame.
        property["entimestamp"] = i % 5 == 0 ? 6000 : begin + 1;
        layer["layerproperties"].append(property);
    }
    Json::Value element;
    element["attributesLayers"].append(layer);
    TestElement loaded(3, Sec(0), Sec(200));
    loaded.Controller().Load(element);
    ASSERT_EQ(LayerTypes(loaded.Controller()), (std::vector<int>{7}));

    TestElement byHand(3, Sec(0), Sec(200));
    // The reference layer is filled through AddProperty, entry by entry, as the slow but plain way
    // to reach the same result. Type 7 matches the sub-id 4 used for its properties.
    auto reference = CPropertyController::CreatePropertyLayer(&byHand.Controller(), 7);
    for (int i = 0; i < kEntries; ++i) {
        auto property = std::dynamic_pointer_cast<CLayerProperty>(
            CPropertyController::CreateProperty(&byHand.Controller(), 3, 4));
        ASSERT_TRUE(property);
        property->SetLayer(reference.get());
        property->Load(layer["layerproperties"][i]);
        reference->AddProperty(property);
    }
    const auto& got = loaded.Controller().m_layers[0]->GetProperties();
    const auto& want = reference->GetProperties();
    ASSERT_EQ(got.size(), want.size());
    // Differences are counted and checked once, so a wrong order gives one failure instead of
    // thousands.
    int different = 0;
    for (size_t i = 0; i < got.size(); ++i)
        if (got[i]->m_begin != want[i]->m_begin || got[i]->m_end != want[i]->m_end ||
            got[i]->GetDockState() != want[i]->GetDockState())
            ++different;
    EXPECT_EQ(different, 0);
    // For the free segments only the number is compared, not their bounds.
    EXPECT_EQ(loaded.Controller().m_layers[0]->GetSegments().size(),
              reference->GetSegments().size());
}

TEST_F(ProjectFileTest, AVersion3ElementUsesTheOldLayerTypesAndTheImagesBlendMode) {
    Json::Value element;
    // Two different blend modes are stored to show which one counts: version 3 takes the image's 4
    // and ignores the element's 9.
    element["blendmode"] = 9;
    element["attributesImage"]["blendmode"] = 4;
    element["attributesImage"]["opacity"] = 60;
    element["attributesLayers"].append(Layer(133, 0, 0, 150));
    element["attributesLayers"].append(Layer(105, 1, 30, 60));
    TestElement target(3, Sec(0), Sec(5));
    target.Controller().LoadV3(element);
    EXPECT_EQ(target.Controller().GetBlendMode(), 4);
    EXPECT_EQ(LayerTypes(target.Controller()), (std::vector<int>{4, 32}));
    // The speed layer stood first in the array and is now last. It is kept without the property
    // stored for it, unlike the filter layer, whose begin of 30 frames is read as 1 s.
    EXPECT_TRUE(target.Controller().m_layers[1]->GetProperties().empty());
    ASSERT_EQ(target.Controller().m_layers[0]->GetProperties().size(), 1u);
    EXPECT_EQ(target.Controller().m_layers[0]->GetProperties()[0]->m_begin, Sec(1));
    EXPECT_EQ(target.Controller().GetImageProperty()->m_opacity, 60);
}

} // namespace

namespace {

TEST_F(ProjectFileTest, TheLayerRecomputesDockingFromWhereAReadFilterLies) {
    // The stored flags contradict the range on purpose. It begins at 1 s, away from the layer's
    // start, and ends at 150 frames, which is the 5 s end, so only the right bit may be set after
    // loading.
    Json::Value layer = Layer(106, 0, 30, 150);
    layer["layerproperties"][0]["leftdock"] = true;
    layer["layerproperties"][0]["rightdock"] = false;
    Json::Value element;
    element["attributesLayers"].append(layer);
    TestElement target(3, Sec(0), Sec(5));
    target.Controller().LoadV3(element);
    ASSERT_EQ(LayerTypes(target.Controller()), (std::vector<int>{5}));
    ASSERT_EQ(target.Controller().m_layers[0]->GetProperties().size(), 1u);
    EXPECT_EQ(target.Controller().m_layers[0]->GetProperties()[0]->GetDockState(), 2);
}

} // namespace
