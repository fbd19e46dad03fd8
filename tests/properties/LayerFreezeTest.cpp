/*
 * Checks how the filters in a clip's layer move when freeze frames are added, removed, all
 * removed, or changed in length. A test puts filters of type 1 on a clip, calls one of the layer's
 * Apply methods with the freeze frame and the clip's new range and speeds, then compares each
 * filter's new range and dock state as short text. The Apply methods report replaced filters
 * through two lists, the old ones out and the new ones in, while some filters are changed in place
 * or left alone. Times are in seconds and frames at 30 per second.
 */
#include "PropertyTestSupport.h"
#include "properties/FilterProperty.h"
#include "properties/FreezeFrameProperty.h"

#include <string>
#include <vector>

namespace {

std::string ShortTime(const CTimeStamp& t) {
    std::string text = std::to_string(t.seconds);
    if (t.frames || t.thousandths)
        text += "s" + std::to_string(t.frames);
    if (t.thousandths)
        text += "." + std::to_string(t.thousandths);
    return text;
}

// In spite of its name it holds the range of a filter in this document's tables and in Fill, not
// that of a freeze frame.
struct FreezeSpan {
    CTimeStamp begin, end;
};

// The filters of one layer of a clip [0 s, 10 s] at 30 per second.
class LayerFreezeTest : public PropertyTest {
protected:
    // Adds one filter per span, then looks up the layer that holds them. A test that does not call
    // this has a null layer and must find its own row.
    void Fill(const std::vector<FreezeSpan>& spans) {
        for (const FreezeSpan& span : spans) {
            auto filter = CPropertyController::CreateFilterProperty(&clip.Controller(), 1);
            filter->SetRange(span.begin, span.end);
            clip.Controller().AddLayerProperty(filter, -1);
        }
        layer = clip.Controller().FindLayer(FilterLayerType(1));
    }
    // Gives "begin-end/dock" for each filter in layer order. In the tables dock 1 means the filter
    // touches the clip's begin, 2 its end, 3 both and 0 neither.
    std::vector<std::string> Ranges() const {
        std::vector<std::string> out;
        for (const auto& p : layer->GetProperties())
            out.push_back(ShortTime(p->m_begin) + "-" + ShortTime(p->m_end) + "/" +
                          std::to_string(p->GetDockState()));
        return out;
    }
    static CFreezeFrameProperty Freeze(CTimeStamp begin, CTimeStamp end) {
        CFreezeFrameProperty freeze;
        freeze.SetRange(begin, end);
        return freeze;
    }

    TestElement clip{1, Sec(0), Sec(10)};
    std::shared_ptr<CPropertyLayer> layer;
    CPropertyLayer::LayerProperties removed, added;
};

using Strings = std::vector<std::string>;

TEST_F(LayerFreezeTest, AddingAFreezeFrameMovesWhatLiesAfterIt) {
    Fill({{Sec(1), Sec(3)}, {Sec(4), Sec(6)}, {Sec(6), Sec(7)}});
    const auto before = layer->GetProperties();
    // The freeze frame lasts 2 s, so the clip's end goes from 10 to 12. The filter over [4, 6]
    // contains the insertion point 5 and only its end moves, to 8; the one at [6, 7] moves whole.
    // The last two arguments are the speeds before and after, equal here.
    layer->ApplyAddFreezeFrame(Freeze(Sec(5), Sec(7)), removed, added, Sec(0), Sec(12), 1.0, 1.0);
    EXPECT_EQ(Ranges(), (Strings{"1-3/0", "4-8/0", "8-9/0"}));
    // The layer takes over the range passed in, not one worked out from its filters.
    EXPECT_EQ(layer->GetBegin(), Sec(0));
    EXPECT_EQ(layer->GetEnd(), Sec(12));
    ASSERT_EQ(removed.size(), 2u);
    // The old filters are reported in layer order, and only those that were replaced.
    EXPECT_EQ(removed[0], before[1]);
    EXPECT_EQ(removed[1], before[2]);
    ASSERT_EQ(added.size(), 2u);
    EXPECT_EQ(layer->GetProperties()[0], before[0]) << "an untouched filter is not replaced";

    // Taking the freeze frame out again restores the filters.
    removed.clear();
    added.clear();
    // The same freeze range is passed, now with the shorter clip end of 10, and every shift of 2 s
    // is undone.
    layer->ApplyRemoveFreezeFrame(Freeze(Sec(5), Sec(7)), removed, added, Sec(0), Sec(10), 1.0,
                                  1.0);
    EXPECT_EQ(Ranges(), (Strings{"1-3/0", "4-6/0", "6-7/0"}));
}

TEST_F(LayerFreezeTest, RemovalDeletesAFilterInsideTheFreezeFrameAndClampsAtTheEnd) {
    // Clip of 12 s whose freeze frame [5 s, 7 s] goes; the clip becomes 10 s.
    clip.SetEnd(Sec(12));
    // The first filter lies wholly inside [5, 7] and goes. The second lasts 5 s 20 f; moved to
    // begin at 5 it would end at 10 s 20 f, so it is cut at the new end of 10 and becomes
    // right-docked.
    Fill({{Sec(5), Sec(6, 15)}, {Sec(6), Sec(11, 20)}});
    layer->ApplyRemoveFreezeFrame(Freeze(Sec(5), Sec(7)), removed, added, Sec(0), Sec(10), 1.0,
                                  1.0);
    // [6 s, 11 s 20 f] starts 1 s into the freeze frame: it keeps its length up to the new end.
    EXPECT_EQ(Ranges(), (Strings{"5-10/2"}));
    EXPECT_EQ(removed.size(), 2u);
    // Two filters leave but one replacement comes in, since the deleted filter has no successor.
    EXPECT_EQ(added.size(), 1u);
}

TEST_F(LayerFreezeTest, RemovalTable) {
    struct Case {
        // The range before the removal. A filter that begins inside the freeze frame is moved to
        // its begin and keeps its length, so [5, 9] becomes [4, 8]; one that is right-docked ends
        // at the new clip end of 12 instead.
        FreezeSpan filter;
        std::string after;
    };
    // Freeze frame [4 s, 6 s] of a clip [0 s, 14 s] that becomes [0 s, 12 s].
    const Case cases[] = {
        {{Sec(1), Sec(3)}, "1-3/0"},
        {{Sec(1), Sec(5)}, "1-4/0"},   // ends inside: cut by the part inside
        {{Sec(1), Sec(8)}, "1-6/0"},   // spans it
        {{Sec(5), Sec(9)}, "4-8/0"},   // starts inside
        {{Sec(4), Sec(6)}, ""},        // wholly inside
        {{Sec(7), Sec(9)}, "5-7/0"},   // after it
        {{Sec(0), Sec(5)}, "0-4/1"},   // left-docked, ends inside
        {{Sec(0), Sec(4)}, "0-4/1"},   // left-docked, K is zero frames: unchanged
        {{Sec(3), Sec(14)}, "3-12/2"}, // right-docked before it
        {{Sec(5), Sec(14)}, "4-12/2"}, // right-docked inside
        {{Sec(8), Sec(14)}, "6-12/2"}, // right-docked after
        {{Sec(0), Sec(14)}, "0-12/3"}, // both docks
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(ShortTime(c.filter.begin) + "-" + ShortTime(c.filter.end));
        // Each case gets a fresh 14 s element, so that a filter ending at 14 counts as
        // right-docked and no case sees the filters of another.
        TestElement element{2, Sec(0), Sec(14)};
        auto filter = CPropertyController::CreateFilterProperty(&element.Controller(), 1);
        filter->SetRange(c.filter.begin, c.filter.end);
        element.Controller().AddLayerProperty(filter, -1);
        auto row = element.Controller().FindLayer(FilterLayerType(1));
        CPropertyLayer::LayerProperties out, in;
        row->ApplyRemoveFreezeFrame(Freeze(Sec(4), Sec(6)), out, in, Sec(0), Sec(12), 1.0, 1.0);
        // Stays empty when the row has no filter left, which is what the wholly-inside case
        // expects.
        std::string after;
        for (const auto& p : row->GetProperties())
            after = ShortTime(p->m_begin) + "-" + ShortTime(p->m_end) + "/" +
                    std::to_string(p->GetDockState());
        EXPECT_EQ(after, c.after);
    }
}

TEST_F(LayerFreezeTest, AddingTable) {
    struct Case {
        FreezeSpan filter;
        // Varies by case to show the rounding: a freeze frame of 1 frame and 600 thousandths
        // shifts a filter by 2 frames, one with 400 thousandths by 1.
        CTimeStamp freezeEnd;
        std::string after;
    };
    // Freeze frame from 5 s; the clip [0 s, 10 s] grows by its whole frames.
    const Case cases[] = {
        {{Sec(0), Sec(3)}, Sec(7), "0-3/1"},                    // left-docked before it
        {{Sec(0), Sec(6)}, Sec(7), "0-8/1"},                    // left-docked across it
        {{Sec(7), Sec(10)}, Sec(7), "9-12/2"},                  // right-docked after it
        {{Sec(2), Sec(10)}, Sec(7), "2-12/2"},                  // right-docked before it: replaced
        {{Sec(0), Sec(10)}, Sec(7), "0-12/3"},                  // both docks
        {{Sec(6), Sec(7)}, CTimeStamp(5, 1, 600), "6s2-7s2/0"}, // 1.6 frames count as 2
        {{Sec(6), Sec(7)}, CTimeStamp(5, 1, 400), "6s1-7s1/0"}, // 1.4 frames as 1
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(ShortTime(c.filter.begin) + "-" + ShortTime(c.filter.end));
        TestElement element{2, Sec(0), Sec(10)};
        auto filter = CPropertyController::CreateFilterProperty(&element.Controller(), 1);
        filter->SetRange(c.filter.begin, c.filter.end);
        element.Controller().AddLayerProperty(filter, -1);
        auto row = element.Controller().FindLayer(FilterLayerType(1));
        const auto original = row->GetProperties()[0];
        // Taken before the call, because the checks at the end depend on how the filter was docked
        // at first.
        const int dock = original->GetDockState();
        CPropertyLayer::LayerProperties out, in;
        const CFreezeFrameProperty freeze = Freeze(Sec(5), c.freezeEnd);
        // The clip grows by the freeze frame's length rounded to whole frames: 10 s becomes 12 s
        // for a 2 s freeze frame, and 10 s 2 f for one of 1.6 frames.
        const CTimeStamp grown = Sec(10).Plus(CTimeStamp::RoundToFrame(c.freezeEnd.Minus(Sec(5))));
        row->ApplyAddFreezeFrame(freeze, out, in, Sec(0), grown, 1.0, 1.0);
        ASSERT_EQ(row->GetProperties().size(), 1u);
        const auto& p = row->GetProperties()[0];
        EXPECT_EQ(ShortTime(p->m_begin) + "-" + ShortTime(p->m_end) + "/" +
                      std::to_string(p->GetDockState()),
                  c.after);
        if (dock == 3) {
            EXPECT_EQ(p, original) << "both docks change in place";
        }
        // This holds even for [2, 10], whose begin does not move.
        if (dock == 2) {
            EXPECT_NE(p, original) << "a right-docked filter is always replaced";
        }
    }
}

TEST_F(LayerFreezeTest, AddingWithASpeedChangeRescalesAboutTheLayersBegin) {
    Fill({{Sec(1), Sec(3)}, {Sec(4), Sec(6)}});
    // The freeze frame lasts 2.5 s, so [4, 6] first becomes [4, 8.5]. Dividing by the new speed
    // 0.8 gives [5, 10.625], and 0.625 s is 18.75 frames. The clip's 12.5 s become 15.625 s,
    // passed as the whole frame 15 s 19 f. The filter before the freeze frame is not rescaled.
    layer->ApplyAddFreezeFrame(Freeze(Sec(5), CTimeStamp(7, 15)), removed, added, Sec(0),
                               Sec(15, 19), 1.0, 0.8);
    EXPECT_EQ(Ranges(), (Strings{"1-3/0", "5-10s18.750/0"}));
}

TEST_F(LayerFreezeTest, RemovingAllFreezeFrames) {
    struct Case {
        FreezeSpan filter;
        std::string after;
    };
    // Freeze frames [2 s, 3 s] and [6 s, 8 s] of a clip [0 s, 13 s] that becomes [0 s, 10 s].
    const std::vector<std::shared_ptr<CFreezeFrameProperty>> freezes = {
        std::make_shared<CFreezeFrameProperty>(), std::make_shared<CFreezeFrameProperty>()};
    freezes[0]->SetRange(Sec(2), Sec(3));
    freezes[1]->SetRange(Sec(6), Sec(8));
    // Times past the first freeze frame lose 1 s, times past both lose 3 s, and a time inside one
    // falls back to where that one began. So [7, 9] begins at 6 - 1 = 5 and ends at 9 - 3 = 6. Its
    // length is not kept, unlike when a single freeze frame is removed.
    const Case cases[] = {
        {{Sec(0, 10), Sec(1)}, "0s10-1/0"}, // before every freeze frame: untouched
        {{Sec(0), Sec(1)}, "0-1/1"},        // left-docked before: untouched
        {{Sec(4), Sec(5)}, "3-4/0"},        // between them
        {{Sec(7), Sec(9)}, "5-6/0"},        // begins inside the second
        {{Sec(9), Sec(13)}, "6-10/2"},      // right-docked after both
        {{Sec(0), Sec(7)}, "0-5/1"},        // left-docked into the second
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(ShortTime(c.filter.begin) + "-" + ShortTime(c.filter.end));
        TestElement element{2, Sec(0), Sec(13)};
        auto filter = CPropertyController::CreateFilterProperty(&element.Controller(), 1);
        filter->SetRange(c.filter.begin, c.filter.end);
        element.Controller().AddLayerProperty(filter, -1);
        auto row = element.Controller().FindLayer(FilterLayerType(1));
        const auto original = row->GetProperties()[0];
        CPropertyLayer::LayerProperties out, in;
        row->ApplyRemoveAllFreezeFrames(freezes, out, in, Sec(0), Sec(10), 1.0, 1.0);
        ASSERT_EQ(row->GetProperties().size(), 1u);
        const auto& p = row->GetProperties()[0];
        EXPECT_EQ(ShortTime(p->m_begin) + "-" + ShortTime(p->m_end) + "/" +
                      std::to_string(p->GetDockState()),
                  c.after);
        // Filters that end before the first freeze frame begins must stay the same objects, not
        // equal copies.
        if (c.filter.end.IsBefore(Sec(2))) {
            EXPECT_EQ(p, original);
        }
    }
    int bi = 0, bIn = 0, ei = 0, eIn = 0;
    // The filter belongs to no controller here; the search needs only its range. The owner has to
    // outlive the reference taken from it.
    const auto probeOwner = CPropertyController::CreateFilterProperty(nullptr, 1);
    CFilterProperty& probe = *probeOwner;
    probe.SetRange(Sec(1), Sec(7));
    EXPECT_TRUE(CPropertyLayer::LocateFreezeFrames(freezes, probe, bi, bIn, ei, eIn));
    // The begin at 1 s lies before both freeze frames, hence -1. The end at 7 s lies inside the
    // second, hence index 1 with the inside flag set.
    EXPECT_EQ(bi, -1);
    EXPECT_EQ(ei, 1);
    EXPECT_EQ(eIn, 1);
    probe.SetRange(Sec(4), Sec(5));
    CPropertyLayer::LocateFreezeFrames(freezes, probe, bi, bIn, ei, eIn);
    // A begin at 4 s comes after the first freeze frame, which has ended by then: index 0, flag 0.
    EXPECT_EQ(bi, 0);
    EXPECT_EQ(bIn, 0);
}

TEST_F(LayerFreezeTest, ChangingAFreezeFramesLength) {
    struct Case {
        FreezeSpan filter;
        std::string after;
    };
    // A freeze frame [4 s, 5 s] grows to [4 s, 6 s]: the clip [0 s, 10 s] becomes 11 s.
    const Case cases[] = {
        {{Sec(1), Sec(3)}, "1-3/0"},   {{Sec(3), Sec(7)}, "4-8/0"}, // the begin moves too
        {{Sec(0), Sec(3)}, "0-3/1"},   {{Sec(0), Sec(7)}, "0-8/1"},
        {{Sec(2), Sec(10)}, "2-11/2"}, {{Sec(6), Sec(10)}, "7-11/2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(ShortTime(c.filter.begin) + "-" + ShortTime(c.filter.end));
        TestElement element{2, Sec(0), Sec(10)};
        auto filter = CPropertyController::CreateFilterProperty(&element.Controller(), 1);
        filter->SetRange(c.filter.begin, c.filter.end);
        element.Controller().AddLayerProperty(filter, -1);
        auto row = element.Controller().FindLayer(FilterLayerType(1));
        CPropertyLayer::LayerProperties out, in;
        // The freeze frame already carries its new range; the separate time is its former end. The
        // shift is the difference, 6 - 5 = 1 s.
        row->ApplyFreezeFrameDuration(Freeze(Sec(4), Sec(6)), Sec(5), out, in, Sec(0), Sec(11), 1.0,
                                      1.0);
        const auto& p = row->GetProperties()[0];
        EXPECT_EQ(ShortTime(p->m_begin) + "-" + ShortTime(p->m_end) + "/" +
                      std::to_string(p->GetDockState()),
                  c.after);
    }
}

} // namespace
