/*
 * Checks how a property layer of a ten-second clip works out its free spans and how it moves,
 * saves, loads and paints. Most tests build a layer from a list of occupied ranges with LayerWith,
 * act on it, and compare the free spans that SegmentsOf reads back. The fixture's clip supplies
 * the controller from which the layers and properties are created. The base fixture resets
 * colours, screen scale and zoom around each test, so the pixel figures in the drawing test hold
 * whatever ran before.
 */
#include "PropertyTestSupport.h"
#include "platform/mfc/DC.h"
#include "platform/mfc/TestSupport.h"
#include "properties/FilterProperties.h"

#include <utility>
#include <vector>

namespace {

using LayerRanges = std::vector<std::pair<CTimeStamp, CTimeStamp>>;

class PropertyLayerTest : public PropertyTest {
protected:
    // A filter layer of the clip [0 s, 10 s] holding the given ranges.
    std::shared_ptr<CPropertyLayer> LayerWith(const LayerRanges& ranges) {
        // The 4 is the layer type; it comes back as layertype when such a layer is saved.
        auto layer = CPropertyController::CreatePropertyLayer(&clip.Controller(), 4);
        for (const auto& [begin, end] : ranges) {
            auto property = CPropertyController::CreateFilterProperty(&clip.Controller(), 1);
            // The range is set before the property is added, so the layer takes it in with its
            // final span.
            property->SetRange(begin, end);
            layer->AddProperty(property);
        }
        return layer;
    }

    // Flattens the segments to plain pairs, so one EXPECT_EQ compares their number, order and
    // bounds together.
    static LayerRanges SegmentsOf(const CPropertyLayer& layer) {
        LayerRanges out;
        for (const LayerSegment& segment : layer.GetSegments())
            out.emplace_back(segment.begin, segment.end);
        return out;
    }

    TestElement clip{3, Sec(0), Sec(10)};
};

// No zero-length segment is reported: properties touching at 5 s leave nothing between them, and a
// full layer gives an empty list. In the nested case the free span must start at the furthest end
// seen, 5 s, not at the end of the last property, 2 s.
TEST_F(PropertyLayerTest, SegmentsAreTheFreeSpansOfTheRange) {
    struct Case {
        const char* what;
        LayerRanges properties;
        LayerRanges segments;
    } const cases[] = {
        {"empty layer", {}, {{Sec(0), Sec(10)}}},
        {"one property inside", {{Sec(2), Sec(4)}}, {{Sec(0), Sec(2)}, {Sec(4), Sec(10)}}},
        {"one property over the whole range", {{Sec(0), Sec(10)}}, {}},
        {"two properties",
         {{Sec(0), Sec(2)}, {Sec(5), Sec(6)}},
         {{Sec(2), Sec(5)}, {Sec(6), Sec(10)}}},
        {"touching properties", {{Sec(0), Sec(5)}, {Sec(5), Sec(10)}}, {}},
        {"a property inside another", {{Sec(0), Sec(5)}, {Sec(1), Sec(2)}}, {{Sec(5), Sec(10)}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(SegmentsOf(*LayerWith(c.properties)), c.segments);
    }
}

TEST_F(PropertyLayerTest, ADropPreviewDoesNotOccupyItsRange) {
    auto layer = LayerWith({});
    auto preview = CPropertyController::CreateFilterProperty(&clip.Controller(), 1);
    // The flag is set before the property joins the layer, so the layer never sees it as an
    // ordinary one.
    preview->SetDropPreview(1);
    preview->SetRange(Sec(2), Sec(4));
    layer->AddProperty(preview);
    EXPECT_EQ(SegmentsOf(*layer), (LayerRanges{{Sec(0), Sec(10)}}));

    auto other = CPropertyController::CreateFilterProperty(&clip.Controller(), 1);
    other->SetRange(Sec(6), Sec(7));
    layer->AddProperty(other);
    // The preview over [2 s, 4 s] must still be ignored when an ordinary property splits the
    // range; otherwise the first span would break at 2 s.
    EXPECT_EQ(SegmentsOf(*layer), (LayerRanges{{Sec(0), Sec(6)}, {Sec(7), Sec(10)}}));
}

// Both ends of a segment count as inside, so 2 s gives [0, 2] and 4 s gives [4, 5]. Between
// segments the nearer edge wins: 6 s is one second from 5 and two from 8. At 3 s the distances to
// 2 and 4 are equal and the earlier segment is taken; one frame later the choice flips to [4, 5].
TEST_F(PropertyLayerTest, FindSegmentAtPicksTheContainingOrNearestSegment) {
    // Segments [0, 2], [4, 5] and [8, 10].
    auto layer = LayerWith({{Sec(2), Sec(4)}, {Sec(5), Sec(8)}});
    struct Case {
        CTimeStamp t;
        CTimeStamp begin;
        CTimeStamp end;
    } const cases[] = {
        {Sec(1), Sec(0), Sec(2)},  {Sec(2), Sec(0), Sec(2)},    {Sec(4), Sec(4), Sec(5)},
        {Sec(3), Sec(0), Sec(2)},  {Sec(3, 1), Sec(4), Sec(5)}, {Sec(6), Sec(4), Sec(5)},
        {Sec(7), Sec(8), Sec(10)},
    };
    for (const Case& c : cases) {
        // Names the case by its frame number at 30 frames a second, so Sec(3, 1) shows as 91.
        SCOPED_TRACE(c.t.seconds * 30 + c.t.frames);
        // 99 s lies in no segment, so a call that left its outputs untouched would fail the case.
        CTimeStamp begin(99, 0);
        CTimeStamp end(99, 0);
        layer->FindSegmentAt(c.t, begin, end);
        EXPECT_EQ(begin, c.begin);
        EXPECT_EQ(end, c.end);
    }
}

// With a single segment the position does not matter: 1 s lies in the occupied part, yet [4 s, 10
// s] is returned.
TEST_F(PropertyLayerTest, FindSegmentAtWithOneOrNoSegment) {
    auto single = LayerWith({{Sec(0), Sec(4)}});
    CTimeStamp begin;
    CTimeStamp end;
    single->FindSegmentAt(Sec(1), begin, end);
    EXPECT_EQ(begin, Sec(4));
    EXPECT_EQ(end, Sec(10));

    auto full = LayerWith({{Sec(0), Sec(10)}});
    // Starting from 5 s shows that a layer without segments sets both outputs to zero and does not
    // merely leave them alone.
    begin = end = Sec(5);
    full->FindSegmentAt(Sec(1), begin, end);
    EXPECT_EQ(begin, CTimeStamp());
    EXPECT_EQ(end, CTimeStamp());
}

TEST_F(PropertyLayerTest, RemovingAPropertyThatIsNotThereChangesNothing) {
    auto layer = LayerWith({{Sec(2), Sec(4)}});
    // This property was never added, so the lookup finds nothing and the one stored property
    // stays.
    layer->RemoveProperty(CPropertyController::CreateFilterProperty(&clip.Controller(), 1));
    EXPECT_EQ(layer->GetProperties().size(), 1u);
    layer->RemoveProperty(layer->GetProperties().front());
    EXPECT_TRUE(layer->GetProperties().empty());
    EXPECT_EQ(SegmentsOf(*layer), (LayerRanges{{Sec(0), Sec(10)}}));
}

TEST_F(PropertyLayerTest, MovingTheElementOffsetsEveryProperty) {
    auto layer = LayerWith({{Sec(0), Sec(2)}, {Sec(5), Sec(6)}});
    // The clip itself stays at [0 s, 10 s]; the layer takes its new range from the arguments. Its
    // begin moves from 0 to 3 s, so [5 s, 6 s] becomes [8 s, 9 s].
    layer->OnElementMoved(Sec(3), Sec(13));
    EXPECT_EQ(layer->GetBegin(), Sec(3));
    EXPECT_EQ(layer->GetEnd(), Sec(13));
    EXPECT_EQ(layer->GetProperties()[0]->m_begin, Sec(3));
    EXPECT_EQ(layer->GetProperties()[1]->m_end, Sec(9));
    EXPECT_EQ(SegmentsOf(*layer), (LayerRanges{{Sec(5), Sec(8)}, {Sec(9), Sec(13)}}));
}

TEST_F(PropertyLayerTest, AnEmptyLayerWritesCountZeroAndNullProperties) {
    Json::Value object;
    LayerWith({})->Save(object);
    EXPECT_EQ(object["layertype"].asUInt(), 4u);
    EXPECT_EQ(object["propertycount"].asInt(), 0);
    // Json::Value yields null for an absent name too, so this holds whether the member was written
    // as null or left out.
    EXPECT_TRUE(object["layerproperties"].isNull());
}

TEST_F(PropertyLayerTest, ASpeedLayerLoadsSpeedPropertiesOnlyInTheCurrentFormat) {
    Json::Value object;
    Json::Value entry;
    entry["begintimestamp"] = 0;
    entry["entimestamp"] = 300;
    object["layerproperties"].append(entry);

    auto current = CPropertyController::CreatePropertyLayer(&clip.Controller(), 32);
    current->Load(object);
    ASSERT_EQ(current->GetProperties().size(), 1u);
    EXPECT_EQ(current->GetProperties()[0]->GetType(), 32);
    // Loading must also set the link from the new property back to its layer.
    EXPECT_EQ(current->GetProperties()[0]->GetLayer(), current.get());

    auto version3 = CPropertyController::CreatePropertyLayer(&clip.Controller(), 32);
    // The same object goes through the version 3 loader, which creates no property for a layer of
    // type 32.
    version3->LoadV3(object);
    EXPECT_TRUE(version3->GetProperties().empty());
}

} // namespace

namespace {

TEST_F(PropertyLayerTest, DrawingFillsTheRowBelowTheRulerRelativeToTheOrigin) {
    rf::mfc::test::EnsureApplication();
    CDC dc;
    ASSERT_TRUE(dc.CreateCompatibleDC(nullptr));
    CBitmap bitmap;
    ASSERT_TRUE(bitmap.CreateCompatibleBitmap(&dc, 120, 90));
    CBitmap* previous = dc.SelectObject(&bitmap);
    dc.FillSolidRect(0, 0, 120, 90, RGB(255, 255, 255));

    auto layer = LayerWith({{Sec(0), Sec(1)}});
    layer->m_rowRect = CRect(10, 0, 60, 17);
    // The origin is subtracted from the row and 46 pixels are added for the ruler. Columns 10 to
    // 60 become 5 to 55 and rows 0 to 17 become 46 to 63, with the right and bottom edges left
    // out; the pixels below sit just inside and just outside those bounds.
    layer->Draw(dc, POINT{5, 0});
    const COLORREF row = RGB(0x23, 0x2B, 0x33);
    EXPECT_EQ(dc.GetPixel(5, 46), row);
    EXPECT_EQ(dc.GetPixel(54, 62), row);
    EXPECT_EQ(dc.GetPixel(55, 50), RGB(255, 255, 255));
    EXPECT_EQ(dc.GetPixel(20, 45), RGB(255, 255, 255));
    EXPECT_EQ(dc.GetPixel(20, 63), RGB(255, 255, 255));
    // The bitmap is destroyed before the device context, and GDI cannot delete a bitmap that is
    // still selected.
    dc.SelectObject(previous);
}

} // namespace
