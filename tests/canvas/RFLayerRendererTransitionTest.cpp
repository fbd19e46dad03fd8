/*
 * Checks transitions between two clips, from the numbers the renderer derives up to finished
 * pixels. A fixture sets a red and a green clip end to end with half a transition on each side of
 * the cut; equal connection keys make the halves partners. The first tests read the state built
 * for one half at one time, the next render whole frames around the cut, and two more compare
 * composed bitmaps byte for byte. The last suite runs each type through a separate rig at evenly
 * spaced moments and checks colours and direction. Clips must be removed from both scene and track
 * before a new pair is built.
 */
#include "RendererTestSupport.h"
#include "TransitionCurveRig.h"
#include "canvas/CaptionTextRenderer.h"
#include "effects/AdjustmentLayerSettings.h"
#include "platform/d2d/BitmapRows.h"
#include "platform/d2d/ContextOptions.h"
#include "properties/FilterProperty.h"
#include "properties/PropertyTypes.h"
#include "properties/TransitionProperty.h"
#include "properties/TransitionPropertyController.h"

#include <cmath>
#include <initializer_list>

namespace {

// Clip a [0, 2 s] red and clip b [2 s, 6 s] green, end to end on track 1 and in group 0; each
// with a one-second half of the transition at the cut.
class TransitionRenderTest : public RendererTest {
protected:
    // Puts a and b on the track and into the scene. The order of the two Add calls matters: it
    // makes a layer 0 and b layer 1 of group 0, the addresses used later for the state. The
    // outgoing half carries the key "cut"; the incoming one shares it only when paired, and
    // otherwise the two halves run alone.
    void Build(int type, bool paired) {
        auto track = std::static_pointer_cast<CTTrack>(document.GetChildAt(1));
        a = std::make_shared<TransitionClipElement>(&document, kElementImage, CTimeStamp(0, 0),
                                                    CTimeStamp(2, 0));
        b = std::make_shared<TransitionClipElement>(&document, kElementImage, CTimeStamp(2, 0),
                                                    CTimeStamp(6, 0));
        track->AddChild(a);
        track->AddChild(b);
        out = Half(*a, 1, type, L"cut");
        in = Half(*b, 0, type, paired ? L"cut" : L"other");
        Add(kLayerKindImage, a, 0, MakeImage(kW, kH, kRed));
        Add(kLayerKindImage, b, 0, MakeImage(kW, kH, kGreen));
    }
    // Makes a one-second half of the given type through the property factory and hangs it on the
    // clip: direction 0 at the clip's begin, 1 at its end. The key is what the search for a
    // partner goes by.
    static std::shared_ptr<CTransitionProperty> Half(TestClip& clip, int direction, int type,
                                                     const wchar_t* key) {
        auto half = std::dynamic_pointer_cast<CTransitionProperty>(
            CPropertyController::CreateProperty(&clip.Controller(), kTransitionPropertyType, type));
        half->SetDirection(direction);
        half->SetPending(0);
        half->ApplyDuration(CTimeStamp(1, 0));
        half->SetConnectionKey(CString(key));
        if (direction == 0)
            clip.Controller().GetTransitionController()->SetBegin(half);
        else
            clip.Controller().GetTransitionController()->SetEnd(half);
        return half;
    }
    // Clears the scene and takes the last pair off the track, since the track keeps its clips when
    // the scene is emptied. Before the first build both pointers are null and are skipped.
    // Afterwards they still hold the removed clips until the next build replaces them.
    void Reset() {
        scene->Clear();
        auto track = std::static_pointer_cast<CTTrack>(document.GetChildAt(1));
        if (a)
            track->RemoveChild(a);
        if (b)
            track->RemoveChild(b);
    }
    // Builds the drawing state for one side. The layer number and the half have to belong
    // together: layer 0 with the outgoing half, layer 1 with the incoming one, as they were added.
    TransitionDrawState State(bool outgoing, const CTimeStamp& time) {
        TransitionDrawState state;
        renderer.BuildTransitionState(wrapper, LayerAddress::Make(0, outgoing ? 0 : 1),
                                      outgoing ? *out : *in, 1.f, SIZE{kW, kH}, time, state);
        return state;
    }

    std::shared_ptr<TransitionClipElement> a, b;
    std::shared_ptr<CTransitionProperty> out, in;
};

// One object's expected values: progress < 0 means the object is not made.
struct Side {
    float progress = -1;
    int extent = 0;
    int direction = 0;
};
constexpr Side kNone{};

struct StateRow {
    std::initializer_list<int> types;
    // OP out with partner (p 0.125), IP in with partner (0.625), OA out alone (0.25), IA in
    // alone (0.25): the clocks stand a quarter into each half.
    char kase[3];
    Side a, b;
    // The opacities are in percent, the other two are flags. Rectangles left empty in a row are
    // expected to be all zero.
    int currentOpacity, partnerOpacity, incomingBelow, background;
    RECT incomingRect, outgoingRect;
};

// Types that make a single object whose side follows the half: A for the outgoing clip, B for the
// incoming one. They share the same flags and need no extent, so four rows serve them all.
const std::initializer_list<int> kOneSide = {2, 3, 4, 5, 6, 7, 9, 11, 14, 15, 16, 17, 21, 23};

const StateRow kStateRows[] = {
    {kOneSide, "OP", {0.125f}, kNone, 100, 100, 1, 1, {}, {}},
    {kOneSide, "IP", kNone, {0.625f}, 100, 100, 1, 1, {}, {}},
    {kOneSide, "OA", {0.25f}, kNone, 100, 100, 1, 1, {}, {}},
    {kOneSide, "IA", kNone, {0.25f}, 100, 100, 1, 1, {}, {}},
    {{0, 1}, "OP", {0.125f, 400}, kNone, 100, 100, 1, 0, {}, {}},
    {{0, 1}, "IP", kNone, {0.625f, 400}, 100, 100, 1, 0, {}, {}},
    {{0, 1}, "OA", {0.25f, 400}, kNone, 100, 100, 1, 0, {}, {}},
    {{0, 1}, "IA", kNone, {0.25f, 400}, 100, 100, 1, 0, {}, {}},
    {{18, 19}, "OP", {0.125f, 300}, kNone, 100, 100, 1, 0, {}, {}},
    {{18, 19}, "IA", kNone, {0.25f, 300}, 100, 100, 1, 0, {}, {}},
    // Fold: cos(0.125 pi) x 200 = 184.8; cos(0.375 pi) x 200 = 76.5; cos(0.75 pi) x 200 = -141.4
    {{8}, "OP", {0.125f, 0, 1}, kNone, 100, 100, 1, 0, {384, 0, 400, 300}, {}},
    {{8}, "OA", {0.25f, 0, 1}, kNone, 100, 100, 1, 0, {341, 0, 400, 300}, {}},
    {{8}, "IP", {0.625f, 123, 0}, kNone, 100, 100, 0, 0, {}, {0, 0, 123, 300}},
    {{8}, "IA", {0.25f, 341, 0}, kNone, 100, 100, 0, 0, {}, {0, 0, 341, 300}},
    {{10}, "OP", {0.125f}, {0.875f}, 100, 100, 1, 1, {}, {}},
    {{10}, "IP", {0.375f}, {0.625f}, 100, 100, 1, 1, {}, {}},
    {{26}, "OA", {0.25f}, {0.75f}, 100, 100, 0, 0, {}, {}},
    {{26}, "IA", {0.75f}, {0.25f}, 100, 100, 0, 0, {}, {}},
    {{12}, "OP", {0.125f}, {0.125f}, 87, 13, 0, 0, {}, {}},
    {{12}, "IP", {0.625f}, {0.625f}, 62, 38, 0, 0, {}, {}},
    {{12}, "OA", {0.25f}, {0.25f}, 75, 25, 0, 0, {}, {}},
    {{12}, "IA", {0.25f}, {0.25f}, 25, 75, 0, 0, {}, {}},
    {{13}, "OP", {0.25f}, {0.875f}, 100, 0, 0, 1, {}, {}},
    {{13}, "IP", {0.75f}, {0.75f}, 100, 0, 0, 1, {}, {}},
    {{13}, "OA", {0.5f}, {0.75f}, 100, 0, 0, 1, {}, {}},
    {{13}, "IA", {1.5f}, {0.5f}, 0, 0, 0, 1, {}, {}}, // through black: the clip is gone
    {{25}, "OP", {0.25f}, kNone, 100, 0, 0, 0, {}, {}},
    {{25}, "IA", {0.5f}, kNone, 0, 0, 0, 0, {}, {}},
    {{20}, "OP", kNone, {0.875f}, 100, 100, 0, 0, {}, {}},
    {{20}, "IP", {0.375f, 0, 0}, kNone, 100, 100, 0, 0, {}, {}},
    {{20}, "OA", {0.25f, 0, 1}, kNone, 100, 100, 0, 0, {}, {}},
    {{20}, "IA", {0.75f, 0, 0}, kNone, 100, 100, 0, 0, {}, {}},
    {{22}, "OP", {0.125f, 0, 1}, {0.125f, 0, 0}, 100, 100, 0, 0, {}, {}},
    {{22}, "IP", {0.625f, 0, 0}, {0.625f, 0, 1}, 100, 100, 0, 0, {}, {}},
    {{22}, "OA", {0.25f, 0, 1}, kNone, 100, 100, 0, 0, {}, {}},
    {{22}, "IA", {0.25f, 0, 0}, kNone, 100, 100, 0, 0, {}, {}},
    {{24}, "OP", {0.125f}, {0.5f}, 100, 100, 0, 0, {}, {}},
    {{24}, "IP", {0.625f}, {0.5f}, 100, 100, 0, 0, {}, {}},
    {{24}, "OA", {0.25f}, kNone, 100, 100, 0, 0, {}, {}},
    {{24}, "IA", {0.5f}, kNone, 100, 100, 0, 0, {}, {}}, // held at the middle
    {{27}, "OP", {0.125f, 0, 0}, {0.125f, 0, 1}, 100, 100, 0, 0, {}, {}},
    {{27}, "IA", {0.25f, 0, 1}, {0.25f, 0, 0}, 100, 100, 0, 0, {}, {}},
    {{28}, "OP", {0.125f, 0, 1}, {0.125f, 0, 0}, 100, 100, 0, 0, {}, {}},
    {{28}, "IP", {0.625f, 0, 0}, {0.625f, 0, 1}, 100, 100, 0, 0, {}, {}},
    {{28}, "OA", {0.25f, 0, 1}, kNone, 100, 100, 0, 0, {}, {}},
    {{28}, "IA", {0.25f, 0, 0}, kNone, 100, 100, 0, 0, {}, {}},
    {{29}, "OP", {0.125f, 0, 1}, {0.875f, 0, 0}, 100, 100, 0, 0, {}, {}},
    {{29}, "IP", {0.375f, 0, 0}, {0.625f, 0, 1}, 100, 100, 0, 0, {}, {}},
    {{29}, "OA", {0.25f, 0, 1}, {0.75f, 0, 0}, 100, 100, 0, 0, {}, {}},
    {{29}, "IA", {0.75f, 0, 0}, {0.75f, 0, 1}, 100, 100, 0, 0, {}, {}},
    {{30}, "OP", kNone, kNone, 100, 100, 1, 0, {}, {}}, // no such type: no objects
};

void ExpectSide(const std::shared_ptr<CD2DTransition>& object, const Side& side, const char* name) {
    SCOPED_TRACE(name);
    // A row without this side demands that no object was made, and there is nothing further to
    // compare.
    if (side.progress < 0) {
        EXPECT_FALSE(object);
        return;
    }
    // This leaves the helper only, before the null pointer would be used; the calling test goes on
    // with its other checks.
    ASSERT_TRUE(object);
    EXPECT_NEAR(object->GetProgress(), side.progress, 1e-5);
    EXPECT_EQ(object->GetExtent(), side.extent);
    EXPECT_EQ(object->GetDirection(), side.direction);
}

// RECT has no comparison operator, and separate checks name the edge that is wrong.
void ExpectRect(const RECT& got, const RECT& expected) {
    EXPECT_EQ(got.left, expected.left);
    EXPECT_EQ(got.top, expected.top);
    EXPECT_EQ(got.right, expected.right);
    EXPECT_EQ(got.bottom, expected.bottom);
}

// Walks the table and builds a new pair of clips for each type in a row, so no state is carried
// from one combination to the next.
TEST_F(TransitionRenderTest, StateValuesForEveryTypeSideAndPartner) {
    // One counter for each type from 0 to 30. They guard the table itself: a type dropped from it
    // by mistake would otherwise pass unnoticed.
    int checked[31] = {};
    for (const StateRow& row : kStateRows) {
        const bool outgoing = row.kase[0] == 'O';
        const bool paired = row.kase[1] == 'P';
        for (int type : row.types) {
            SCOPED_TRACE(std::to_string(type) + " " + row.kase);
            scene->Clear();
            Reset();
            Build(type, paired);
            ASSERT_TRUE(out && in);
            // Confirms the premise of the row before its numbers are checked: the halves find each
            // other exactly when their keys are equal.
            ASSERT_EQ(in->FindPartnerTransition() != nullptr, paired);
            // Frame 7 and 500 thousandths is 7.5 frames, or 0.25 s at rate 30. The outgoing half
            // began at 1 s and the incoming one at 2 s, so both clocks stand a quarter into their
            // half.
            const TransitionDrawState s =
                State(outgoing, outgoing ? CTimeStamp(1, 7, 500) : CTimeStamp(2, 7, 500));
            EXPECT_EQ(s.out, outgoing ? 1 : 0);
            ExpectSide(s.objectA, row.a, "A");
            ExpectSide(s.objectB, row.b, "B");
            // A chain goes with each object and is missing without it, so a caller may test either
            // one.
            EXPECT_EQ(bool(s.currentChain), bool(s.objectA));
            EXPECT_EQ(bool(s.partnerChain), bool(s.objectB));
            EXPECT_EQ(s.currentOpacity, row.currentOpacity);
            EXPECT_EQ(s.partnerOpacity, row.partnerOpacity);
            EXPECT_EQ(s.incomingBelow, row.incomingBelow);
            EXPECT_EQ(s.background, row.background);
            ExpectRect(s.incomingRect, row.incomingRect);
            ExpectRect(s.outgoingRect, row.outgoingRect);
            // The partner's picture comes from its still-image layer.
            EXPECT_EQ(bool(s.partnerFrame), paired);
            // The partner of the outgoing half is b in layer 1, that of the incoming half is a in
            // layer 0. A lone half reports -1 for both group and layer, which is no valid address.
            EXPECT_EQ(s.partnerGroup, paired ? 0 : -1);
            EXPECT_EQ(s.partnerLayer, paired ? (outgoing ? 1 : 0) : -1);
            if (type >= 0 && type < 31)
                ++checked[type];
        }
    }
    // Type 30 is left out because it stands for a number without a transition and has a single
    // row. Each real type needs at least two combinations.
    for (int type = 0; type < 30; ++type)
        EXPECT_GE(checked[type], 2) << type;
}

// At the cut the incoming card stands half a frame's turn past edge-on, at any frame rate; the
// outgoing half keeps p, and the partner stays edge-on.
TEST_F(TransitionRenderTest, FlipShowsTheIncomingCardAtTheCutFrame) {
    Build(24, true);
    // The pair lasts 60 frames at rate 30, so p moves by 1/60 a frame. At the cut p is 0.5, where
    // a card is edge-on and would show nothing; half a frame is added, 1/120 at rate 30 and 1/240
    // at rate 60. One frame later p is 31/60 with nothing added, and the last outgoing frame has
    // 29/60.
    struct Probe {
        bool outgoing;
        CTimeStamp t;
        float a;
    } const probes[] = {
        {false, CTimeStamp(2, 0), 0.5f + 1 / 120.f},
        {false, CTimeStamp(2, 0, 0, 60), 0.5f + 1 / 240.f},
        {false, CTimeStamp(2, 1), 0.5f + 1 / 60.f},
        {true, CTimeStamp(1, 29), 0.5f - 1 / 60.f},
    };
    for (const Probe& probe : probes) {
        SCOPED_TRACE(std::to_string(probe.t.frames) + " at " + std::to_string(probe.t.rate));
        const TransitionDrawState s = State(probe.outgoing, probe.t);
        ASSERT_TRUE(s.objectA && s.objectB);
        EXPECT_NEAR(s.objectA->GetProgress(), probe.a, 1e-5);
        // The partner is compared more tightly because it is held at the middle and does not move
        // with the clock.
        EXPECT_FLOAT_EQ(s.objectB->GetProgress(), 0.5f);
    }
}

} // namespace

namespace {

// Shares of the middle row that are mostly red and mostly green.
std::pair<double, double> RedGreenShares(ID2D1Bitmap1* frame) {
    int red = 0, green = 0;
    const int w = int(frame->GetPixelSize().width), h = int(frame->GetPixelSize().height);
    const std::vector<UINT32> pixels = CanvasDrawingTest::Pixels(frame);
    for (int x = 0; x < w; ++x) {
        const UINT32 p = pixels[std::size_t(h / 2) * w + x];
        // Each comparison adds 0 or 1. The limits leave a mixed pixel out of both counts, so a
        // soft seam between the clips lowers the sum of the shares and does not favour either
        // side.
        red += RendererTest::Red(p) > 200 && RendererTest::Green(p) < 55;
        green += RendererTest::Green(p) > 200 && RendererTest::Red(p) < 55;
    }
    return {double(red) / w, double(green) / w};
}

// With p = (t - 1 s) / 2 s, the time 1 s 15 frames gives 0.25: red 255 x 0.75 = 191 and green 64.
// The two halves are drawn from different clips' states, so the even steps across 2 s show that
// they join without a jump.
TEST_F(TransitionRenderTest, AFadeMixesBothClipsAcrossTheCut) {
    Build(10, true);
    struct Probe {
        CTimeStamp t;
        // A straight mix: red goes down as 1 - p while green comes up as p.
        int red, green; // expected, within 2
    } const probes[] = {
        {CTimeStamp(0, 15), 255, 0},  // before the transition
        {CTimeStamp(1, 0), 255, 0},   // p 0
        {CTimeStamp(1, 15), 191, 64}, // p 0.25
        {CTimeStamp(2, 0), 128, 128}, // p 0.5, the incoming half
        {CTimeStamp(2, 15), 64, 191}, // p 0.75
        {CTimeStamp(3, 0), 0, 255},   // after it
    };
    // Starts above the highest channel value so that the first frame passes; from then on red may
    // stay or fall but not rise.
    int lastRed = 256;
    for (const Probe& probe : probes) {
        SCOPED_TRACE(probe.t.seconds * 100 + probe.t.frames);
        ComPtr<ID2D1Bitmap1> frame = Render(probe.t);
        ASSERT_TRUE(frame);
        const UINT32 p = At(frame.Get(), kW / 2, kH / 2);
        EXPECT_NEAR(Red(p), probe.red, 2);
        EXPECT_NEAR(Green(p), probe.green, 2);
        EXPECT_LE(Red(p), lastRed);
        lastRed = Red(p);
    }
}

// The four times are p = 0.1, 0.33, 0.6 and 0.83, two on each side of the cut. Red must shrink
// from each to the next, also where the incoming half takes over.
TEST_F(TransitionRenderTest, ASlideMovesTheCutAcrossThePicture) {
    Build(0, true);
    // A share is at most 1, so this lets the first frame pass the comparison.
    double lastRed = 2;
    for (const CTimeStamp t :
         {CTimeStamp(1, 6), CTimeStamp(1, 20), CTimeStamp(2, 6), CTimeStamp(2, 20)}) {
        SCOPED_TRACE(t.seconds * 100 + t.frames);
        ComPtr<ID2D1Bitmap1> frame = Render(t);
        ASSERT_TRUE(frame);
        const auto [red, green] = RedGreenShares(frame.Get());
        // Both clips must be in sight, each on more than 8 of the 400 columns. Together they must
        // fill over nine tenths of the row, which rules out a gap or a wide blend between them.
        EXPECT_GT(red, 0.02);
        EXPECT_GT(green, 0.02);
        EXPECT_GT(red + green, 0.9); // the two clips side by side
        EXPECT_LT(red, lastRed);
        lastRed = red;
    }
}

// Transition frames keep whole bitmaps they composed instead of copying them: each frame is a
// bitmap of its own that later frames leave as it is, and a frame drawn again is the same.
TEST_F(TransitionRenderTest, TransitionFramesStayAsTheyWereDrawnAndRepeatExactly) {
    const auto bytes = [](ID2D1Bitmap1* frame) {
        const D2D1_SIZE_U s = frame->GetPixelSize();
        std::vector<BYTE> out(std::size_t(s.width) * s.height * 4);
        EXPECT_EQ(ReadD2DBitmapRows(frame, out.data(), s.width * 4, D2DRowOrder::Storage), S_OK);
        return out;
    };
    // One time in the outgoing half, one in the incoming half and one before the transition, so
    // plain frames and transition frames follow each other in the renderer.
    const CTimeStamp times[] = {CTimeStamp(1, 15), CTimeStamp(2, 15), CTimeStamp(0, 15)};
    for (const int type : {10, 0}) {
        SCOPED_TRACE(type == 10 ? "fade" : "slide");
        Reset();
        Build(type, true);
        // Holding the frames keeps their bitmaps alive. Only then does a different pointer for the
        // repeated frame prove a new bitmap, since a released one's address could be used again.
        std::vector<ComPtr<ID2D1Bitmap1>> frames;
        std::vector<std::vector<BYTE>> drawn;
        for (const CTimeStamp& t : times) {
            frames.push_back(Render(t));
            ASSERT_TRUE(frames.back());
            drawn.push_back(bytes(frames.back().Get()));
        }
        for (std::size_t i = 0; i < frames.size(); ++i) {
            SCOPED_TRACE(i);
            // Read again after the later frames were drawn. Had the renderer gone on drawing into
            // a bitmap it already handed out, these bytes would no longer match the first reading.
            EXPECT_EQ(bytes(frames[i].Get()), drawn[i]) << "changed by a later frame";
            const ComPtr<ID2D1Bitmap1> again = Render(times[i]);
            ASSERT_TRUE(again);
            EXPECT_NE(again.Get(), frames[i].Get());
            EXPECT_EQ(bytes(again.Get()), drawn[i]);
        }
        // The fade and the slide must have moved between the two times; if the frames were all
        // alike, an overwritten one would look unchanged.
        EXPECT_NE(drawn[0], drawn[1]);
    }
}

// An incoming clip drawn whole over nothing goes through its filter's chain and the side's in one
// list: its bytes are those of the clip composed over nothing and then placed over nothing
// through the side's chain, the steps it stands for.
TEST_F(TransitionRenderTest, AnIncomingClipOverNothingGivesTheBytesOfItsSteps) {
    auto track = std::static_pointer_cast<CTTrack>(document.GetChildAt(1));
    b = std::make_shared<TransitionClipElement>(&document, kElementImage, CTimeStamp(2, 0),
                                                CTimeStamp(6, 0));
    track->AddChild(b);
    in = Half(*b, 0, 10, L"alone");
    auto filter = CPropertyController::CreateFilterProperty(&b->Controller(), 2);
    ASSERT_TRUE(filter);
    // The settings' type is checked before the values are set. Brightness and contrast away from
    // zero make the filter change the picture, which the last comparisons rely on.
    auto* exposure = dynamic_cast<CAdjustmentLayerExposureSettings*>(filter->GetSettings().get());
    ASSERT_TRUE(exposure);
    exposure->Brightness = 30;
    exposure->Contrast = 20;
    filter->SetRange(CTimeStamp(2, 0), CTimeStamp(6, 0));
    b->Controller().AddLayerProperty(filter, -1);
    CDIBPtr picture = MakeImage(kW, kH);
    for (int y = 0; y < kH; ++y) {
        auto* row = reinterpret_cast<UINT32*>(picture->GetRow(y));
        // Each channel follows its own slope in x and y and wraps at 256. A shift, a mirrored row
        // or swapped channels would thus alter the bytes, which a flat colour would hide. Alpha
        // stays 255.
        for (int x = 0; x < kW; ++x)
            row[x] = 0xFF000000u | UINT32((7 * x + y) & 0xFF) << 16 |
                     UINT32((3 * x + 5 * y) & 0xFF) << 8 | UINT32((x + 11 * y) & 0xFF);
    }
    Add(kLayerKindImage, b, 0, picture);
    const LayerAddress address = LayerAddress::Make(0, 0);
    // Ten frames into a lone half of 30 is p = 1/3, so the fade is really at work and neither at
    // its start nor at its end.
    const CTimeStamp t(2, 10);
    TransitionDrawState state;
    renderer.BuildTransitionState(wrapper, address, *in, 1.f, SIZE{kW, kH}, t, state);
    // Without a chain there is no transition step to compare, and both ways of drawing below need
    // it.
    ASSERT_TRUE(state.currentChain);
    TransitionClipParams p;
    p.context = wrapper;
    p.chain = state.currentChain;
    p.canvasSize = SIZE{kW, kH};
    p.outputRect = RECT{0, 0, kW, kH};
    p.background = state.background;
    p.time = t;
    const auto bytes = [](ID2D1Bitmap1* bitmap) {
        std::vector<BYTE> out(std::size_t(kW) * kH * 4);
        EXPECT_EQ(ReadD2DBitmapRows(bitmap, out.data(), kW * 4, D2DRowOrder::Storage), S_OK);
        return out;
    };
    // Gives a new cleared bitmap at each call, because a composing step may draw into the one it
    // gets.
    const auto transparent = [&] {
        return CreateClearedTargetBitmap(wrapper, kW, kH, D2D1::ColorF(0, 0, 0, 0));
    };
    // Both ways are drawn inside one begin and end pair. The bytes are read after EndDraw, since
    // Direct2D may hold drawing calls back until then.
    wrapper->BeginDraw();
    ComPtr<ID2D1Bitmap1> frame = transparent();
    POINT at{};
    const ComPtr<ID2D1Bitmap1> drawn =
        renderer.DrawTransitionClipB(frame, address, RECT{0, 0, 0, 0}, p, at);
    AdjustmentRenderParams input;
    input.Width = kW;
    input.Height = kH;
    const LayerFilterChains chains =
        renderer.BuildLayerFilterChains(wrapper, address, input, 1.f, t);
    // Exactly one chain, the exposure filter, is expected. With any other number the two steps
    // below would not describe what the renderer has to reproduce.
    ASSERT_EQ(chains.ordinary->size(), 1u);
    LayerRenderContext layerContext;
    layerContext.wrapper = wrapper;
    layerContext.outputSize = SIZE{kW, kH};
    const ComPtr<ID2D1Bitmap1> layer = scene->GetLayerBitmap(address, layerContext);
    ASSERT_TRUE(layer);
    // One step on its own: the image goes through the list of chains and is placed over an empty
    // bitmap of the full canvas size. The result starts as that background, and ComposeLayer takes
    // it by reference and may put another bitmap in its place.
    const auto overNothing = [&](ComPtr<ID2D1Bitmap1> image,
                                 std::shared_ptr<CAdjustmentLayerEffectChainList> list) {
        LayerComposeRequest step;
        step.context = wrapper;
        step.background = transparent();
        step.layerImage = std::move(image);
        step.chains = std::move(list);
        step.destinationRect = RECT{0, 0, kW, kH};
        step.outputRect = RECT{0, 0, kW, kH};
        step.useOutputRect = 1;
        ComPtr<ID2D1Bitmap1> result = step.background;
        ComposeLayer(step, result);
        return result;
    };
    const ComPtr<ID2D1Bitmap1> clip = overNothing(layer, chains.ordinary);
    // The side's chain is wrapped in a list of length one and works on the already filtered clip.
    // Swapping the steps would fade first and then adjust the exposure, which gives other values.
    const ComPtr<ID2D1Bitmap1> steps =
        overNothing(clip, std::make_shared<CAdjustmentLayerEffectChainList>(1, state.currentChain));
    wrapper->EndDraw();
    ASSERT_TRUE(drawn);
    ASSERT_TRUE(steps);
    EXPECT_EQ(bytes(drawn.Get()), bytes(steps.Get()));
    // The filter and the fade both changed the picture.
    EXPECT_NE(bytes(drawn.Get()), bytes(clip.Get()));
    EXPECT_NE(bytes(clip.Get()), bytes(layer.Get()));
}

// A side that hides the whole frame is taken as the frame: source-over of an opaque bitmap that
// covers the frame stores the bitmap's bytes, over any frame, on the fast and the general path.
TEST_F(TransitionRenderTest, AnOpaqueBitmapOverTheWholeFrameLeavesItsOwnBytes) {
    // A fixed start value makes the same pictures in every run, so a failure can be repeated.
    std::uint32_t seed = 5;
    // Unsigned arithmetic wraps at 32 bits by definition, which the generator relies on. Its
    // callers use the top 8 bits because the low bits of such a sequence repeat after a short
    // while.
    const auto next = [&] { return seed = seed * 1664525u + 1013904223u; };
    const auto picture = [&](bool opaque) {
        CDIBPtr image = MakeImage(kW, kH);
        for (int y = 0; y < kH; ++y) {
            auto* row = reinterpret_cast<UINT32*>(image->GetRow(y));
            for (int x = 0; x < kW; ++x) {
                const UINT32 a = opaque ? 255 : next() >> 24;
                // A premultiplied channel may not exceed its alpha. The remainder by a + 1 keeps
                // it in range: alpha 100 gives 0 to 100 and alpha 0 gives only 0.
                const auto channel = [&] { return (next() >> 24) % (a + 1); };
                row[x] = a << 24 | channel() << 16 | channel() << 8 | channel();
            }
        }
        return image;
    };
    const auto bytes = [](ID2D1Bitmap1* bitmap) {
        std::vector<BYTE> out(std::size_t(kW) * kH * 4);
        EXPECT_EQ(ReadD2DBitmapRows(bitmap, out.data(), kW * 4, D2DRowOrder::Storage), S_OK);
        return out;
    };
    // Source-over gives s + d x (1 - alpha), and with alpha 255 the frame's part vanishes. The
    // frame below is therefore filled with random alpha and colours: anything of it that got
    // through, even a rounding step, would change a byte.
    for (const BOOL fast : {TRUE, FALSE}) {
        SCOPED_TRACE(fast ? "fast path" : "general path");
        SetD2DFastPaths(fast);
        wrapper->BeginDraw();
        ComPtr<ID2D1Bitmap1> frame =
            wrapper->GetD2DBitmapFromDIB(picture(false), false, false, true);
        const ComPtr<ID2D1Bitmap1> side =
            wrapper->GetD2DBitmapFromDIB(picture(true), false, false, true);
        ASSERT_TRUE(frame && side);
        ComposeBitmapOntoFrame(wrapper, frame, side.Get(), POINT{0, 0}, 0);
        wrapper->EndDraw();
        // The switch outlives the drawing, so it is put back to TRUE before the results are
        // compared.
        SetD2DFastPaths(TRUE);
        ASSERT_TRUE(frame);
        EXPECT_EQ(bytes(frame.Get()), bytes(side.Get()));
    }
}

} // namespace

namespace {

// Every type from one flat picture to another through the renderer, at the rig's 13 moments
// across both halves.
class TransitionTableTest : public ::testing::Test {
protected:
    static constexpr int kWidth = 160, kHeight = 90;
    static constexpr UINT32 kRed = 0xFFFF0000, kBlue = 0xFF0000FF, kGrey = 0xFF808080;

    // The readings of type's frames from o to i.
    std::vector<TransitionReading> Curve(int type, UINT32 o, UINT32 i) {
        // Collects one reading for each step from 0 to kSteps, both ends included. A type that
        // cannot be built is reported as a failure and gives an empty list. A fatal assertion is
        // not possible here because the function returns a value.
        std::vector<TransitionReading> curve;
        if (!rig.Build(type, o, i)) {
            ADD_FAILURE() << "type " << type << " not built";
            return curve;
        }
        for (int k = 0; k <= TransitionCurveRig::kSteps; ++k) {
            const std::vector<UINT32> pixels = rig.Frame(double(k) / TransitionCurveRig::kSteps);
            EXPECT_EQ(pixels.size(), std::size_t(kWidth) * kHeight) << "type " << type << " " << k;
            curve.push_back(ReadTransitionFrame(pixels, o, i));
        }
        return curve;
    }

    // Made anew for each test, with the size that the pixel counts in Curve are checked against.
    TransitionCurveRig rig{kWidth, kHeight};
};

// The types whose pixels are not mixes of the two pictures: a colour of their own on the way
// (the fades through black and white, the fold's shading of its turning page) or the canvas seen
// beside a picture turned in perspective.
bool HasALookOfItsOwn(int type) {
    return type == 8 || type == 13 || type == 24 || type == 25 || type == 28;
}

TEST_F(TransitionTableTest, MixingTypesKeepEqualPicturesAndMixDifferentOnes) {
    ASSERT_TRUE(rig.Ready());
    for (int type = 0; type < kD2DTransitionTypeCount; ++type) {
        if (HasALookOfItsOwn(type))
            continue;
        // Two equal greys can only mix to the same grey, so any other pixel is shading or canvas
        // that the type brings in. Red and blue then show that each pixel lies on the line between
        // the two pictures.
        const auto equal = Curve(type, kGrey, kGrey);
        const auto different = Curve(type, kRed, kBlue);
        // Limited by the shorter list, because a type that failed to build leaves an empty one.
        for (std::size_t k = 0; k < equal.size() && k < different.size(); ++k) {
            SCOPED_TRACE("type " + std::to_string(type) + " step " + std::to_string(k));
            // Every pixel within a rounding step of the picture, or of a mix of the two.
            EXPECT_EQ(equal[k].offShare, 0) << "worst " << equal[k].offMix;
            EXPECT_EQ(different[k].offShare, 0) << "worst " << different[k].offMix;
        }
    }
}

TEST_F(TransitionTableTest, OnlyFadeThroughBlackDrawsABlackFrame) {
    ASSERT_TRUE(rig.Ready());
    for (int type = 0; type < kD2DTransitionTypeCount; ++type) {
        // Two pairs are tried, red to blue and grey to grey, so a dark frame cannot be put down to
        // one choice of colours.
        for (const UINT32 colour : {kRed, kGrey}) {
            const auto curve = Curve(type, colour, colour == kRed ? kBlue : kGrey);
            for (std::size_t k = 0; k < curve.size(); ++k) {
                SCOPED_TRACE("type " + std::to_string(type) + " step " + std::to_string(k));
                // The fade through black is excused because its middle is meant to be dark; for
                // the others fewer than 99 in 100 may count as dark at any step.
                if (type != 13) {
                    EXPECT_LT(curve[k].dark, 0.99);
                }
            }
            if (type == 25) {
                // The peak of the fade through white is white.
                const TransitionReading& peak = curve[TransitionCurveRig::kSteps / 2];
                EXPECT_GE(std::min({peak.red, peak.green, peak.blue}), 254.0);
            }
        }
    }
}

TEST_F(TransitionTableTest, EveryTypeRunsForwardAcrossTheCut) {
    ASSERT_TRUE(rig.Ready());
    for (int type = 0; type < kD2DTransitionTypeCount; ++type) {
        SCOPED_TRACE("type " + std::to_string(type));
        const auto curve = Curve(type, kRed, kBlue);
        // Stops before the first and last readings are used, which do not exist when the type
        // could not be built.
        ASSERT_EQ(curve.size(), std::size_t(TransitionCurveRig::kSteps + 1));
        EXPECT_NEAR(curve.front().progress, 0.0, 0.01);
        EXPECT_NEAR(curve.back().progress, 1.0, 0.01);
        // Progress may stand still or slip by 0.005 from rounding, but no more. A half that ran
        // backwards, or one that restarted at the cut, would show as a clear drop.
        for (std::size_t k = 1; k < curve.size(); ++k)
            EXPECT_GE(curve[k].progress, curve[k - 1].progress - 0.005) << "step " << k;
    }
}

} // namespace
