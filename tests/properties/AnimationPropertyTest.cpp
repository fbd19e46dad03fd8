/*
 * Checks a timed animation range between two key frame images: interpolation, presets, JSON
 * storage, copying, rescaling, and its bar on the timeline. Most tests build a range with
 * MakeRange on the controller of the shared clip, change its key frames, and then read back what
 * one call did. Bar geometry depends on order: the element is placed first, CalcLayout then
 * derives the rectangles, and hit tests and drawing work from that stored layout. The drawing
 * tests at the end paint into a memory bitmap and compare single pixels with theme colours blended
 * over white.
 */
#include "AnimationTestSupport.h"
#include "controls/UITheme.h"
#include "document/TimeCode.h"
#include "platform/mfc/DC.h"
#include "platform/mfc/TestSupport.h"
#include "shell/MultiLanguage.h"
#include "tests/settings/LanguageFile.h"

#include <cstdlib>

namespace {

// Fixture with a clip running from 0 to 10 seconds. The clip is declared before the controller
// reference because members are initialised in that order and the reference is taken from the
// clip.
class AnimationPropertyTest : public PropertyTest {
protected:
    TestElement clip{1, Sec(0), Sec(10)};
    CPropertyController& controller = clip.Controller();
};

TEST_F(AnimationPropertyTest, ARangeOwnsTwoKeyFramesAndCopiesIntoThem) {
    // The constructor argument 3 comes back from GetKind, while GetType gives 33 for a range
    // whatever its kind. Both key frame images exist from construction and are separate objects,
    // so callers can edit one without touching the other.
    CAnimationProperty range(&controller, 3);
    EXPECT_EQ(range.GetType(), 33);
    EXPECT_EQ(range.GetKind(), 3);
    EXPECT_EQ(range.GetEasingId(), 0);
    EXPECT_EQ(range.IsKeyMarked(), 0);
    const auto start = range.GetStartImageProperty();
    ASSERT_TRUE(start);
    ASSERT_TRUE(range.GetEndImageProperty());
    EXPECT_NE(start, range.GetEndImageProperty());

    auto source = std::make_shared<CImageProperty>();
    source->m_opacity = 12;
    range.SetStartImageProperty(source);
    EXPECT_EQ(range.GetStartImageProperty(), start) << "values copied, object kept";
    EXPECT_EQ(start->m_opacity, 12);
    // Changing the source after the set must not reach the range. A shared pointer would show 99
    // here instead of 12.
    source->m_opacity = 99;
    EXPECT_EQ(start->m_opacity, 12);
    // Null does not remove the key frame: the end image stays present and reads opacity 100.
    range.SetEndImageProperty(nullptr);
    EXPECT_EQ(range.GetEndImageProperty()->m_opacity, 100);
}

TEST_F(AnimationPropertyTest, EvaluateEasesFromStartToEndAndHoldsOutside) {
    auto range = MakeRange(controller, Sec(2), Sec(4), 100);
    range->GetStartImageProperty()->m_opacity = 0;
    range->GetEndImageProperty()->m_transform.xoffset = 40;
    // Easing 1 gives linear values here. At 2 s 15 frames the range from 2 s to 4 s is a quarter
    // done, so opacity is 0 + 0.25 * 100 = 25 and xoffset is 0.25 * 40 = 10.
    range->SetEasingId(1);

    struct Case {
        CTimeStamp t;
        int opacity;
        float xoffset;
    };
    const Case cases[] = {{Sec(0), 0, 0},   {Sec(2), 0, 0},    {Sec(2, 15), 25, 10},
                          {Sec(3), 50, 20}, {Sec(4), 100, 40}, {Sec(7), 100, 40}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.t.ToFrameCount());
        const auto image = range->Evaluate(c.t);
        ASSERT_TRUE(image);
        EXPECT_EQ(image->m_opacity, c.opacity);
        EXPECT_FLOAT_EQ(image->m_transform.xoffset, c.xoffset);
    }
    // Outside the range Evaluate returns the key frame object itself, not an equal copy, so a
    // caller that edits such a result edits the key frame.
    EXPECT_EQ(range->Evaluate(Sec(1)), range->GetStartImageProperty());
    EXPECT_EQ(range->Evaluate(Sec(5)), range->GetEndImageProperty());
}

TEST_F(AnimationPropertyTest, ARangeOfNoLengthIsItsEndKeyFrameEverywhere) {
    // With begin equal to end there is no span to divide the elapsed time by. The end key frame is
    // the answer even at 1 s, before the range begins, where a normal range would give its start.
    auto range = MakeRange(controller, Sec(2), Sec(2), 70);
    range->GetStartImageProperty()->m_opacity = 10;
    for (const CTimeStamp& t : {Sec(1), Sec(2), Sec(3)})
        EXPECT_EQ(range->Evaluate(t), range->GetEndImageProperty());
}

TEST_F(AnimationPropertyTest, PresetsSetTheEndKeyFrameByKind) {
    // Kind 1 resets the end key frame to the controller's own image, so these values, 33 and 15,
    // must differ from those that MakeRange and the other presets leave behind.
    controller.GetImageProperty()->m_opacity = 33;
    controller.GetImageProperty()->m_transform.zrotatevalue = 15;
    struct Case {
        int kind;
        int opacity;
        float xscale;
        float zrotate;
    };
    // The end key frame starts at opacity 50, scales 1 and rotation 0; the start key frame has
    // scales 2.
    const Case cases[] = {{0, 50, 1, 0},  {1, 33, 1, 15},    {2, 0, 1, 0},
                          {3, 100, 1, 0}, {6, 50, 2.96f, 0}, {7, 50, 1.48f, 0},
                          {33, 50, 1, 0}, {-4, 50, 1, 0},    {9, 50, 1, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        auto range = MakeRange(controller, Sec(2), Sec(4), 50, c.kind);
        // Kinds 6 and 7 scale relative to the start key frame, not the end one: 2 * 1.48 = 2.96
        // and 2 * 0.74 = 1.48. A start scale of 1 would hide which key frame is the base.
        range->GetStartImageProperty()->m_transform.xscale = 2;
        range->GetStartImageProperty()->m_transform.yscale = 2;
        range->ApplyPreset();
        const CImageProperty& end = *range->GetEndImageProperty();
        EXPECT_EQ(end.m_opacity, c.opacity);
        EXPECT_FLOAT_EQ(end.m_transform.xscale, c.xscale);
        EXPECT_FLOAT_EQ(end.m_transform.yscale, c.xscale);
        EXPECT_FLOAT_EQ(end.m_transform.zrotatevalue, c.zrotate);
        // A preset touches the end image, never the timing. Kinds without a preset, such as 33, -4
        // and 9, also leave the image as it was.
        EXPECT_EQ(range->m_begin, Sec(2));
        EXPECT_EQ(range->m_end, Sec(4));
    }
}

TEST_F(AnimationPropertyTest, TiltAndFitPresetsUseTheCanvasAndThePictureSize) {
    CTDocument document;
    MediaClip wide(&document, Sec(0), Sec(10), 960, 540);
    // Kind 4 moves the picture left by 480 and turns it 30 degrees about y; kind 5 mirrors both
    // signs. The xrotatevalue of 7 is set beforehand to show that the preset writes selected
    // fields and does not reset the transform.
    auto left = MakeRange(wide.Controller(), Sec(1), Sec(2), 50, 4);
    left->GetEndImageProperty()->m_transform.xrotatevalue = 7;
    left->ApplyPreset();
    const CImageTransform& l = left->GetEndImageProperty()->m_transform;
    EXPECT_FLOAT_EQ(l.xscale, 1);
    EXPECT_FLOAT_EQ(l.yscale, 1);
    EXPECT_FLOAT_EQ(l.xoffset, -480);
    EXPECT_FLOAT_EQ(l.yoffset, 0);
    EXPECT_FLOAT_EQ(l.yrotatevalue, 30);
    EXPECT_FLOAT_EQ(l.xrotatevalue, 7) << "other fields stay";

    auto right = MakeRange(wide.Controller(), Sec(1), Sec(2), 50, 5);
    // An internal zoom of 1/8 makes the picture so small that the wanted scale passes the limit,
    // which leaves 4 as the result.
    right->GetEndImageProperty()->m_internalZoomNum = 1;
    right->GetEndImageProperty()->m_internalZoomDen = 8;
    right->ApplyPreset();
    const CImageTransform& r = right->GetEndImageProperty()->m_transform;
    EXPECT_FLOAT_EQ(r.xscale, 4) << "capped at 4";
    EXPECT_FLOAT_EQ(r.xoffset, 480);
    EXPECT_FLOAT_EQ(r.yrotatevalue, -30);

    MediaClip small(&document, Sec(0), Sec(10), 640, 480);
    // Kind 8 stretches the picture to the canvas, each axis on its own: 640 * 3 = 1920 and 480 *
    // 2.25 = 1080, so the aspect ratio is not kept. Rotation and offset are set first because this
    // preset, unlike the tilts, must clear them.
    auto fit = MakeRange(small.Controller(), Sec(1), Sec(2), 20, 8);
    fit->GetEndImageProperty()->m_transform.zrotatevalue = 45;
    fit->GetEndImageProperty()->m_transform.xoffset = 9;
    fit->ApplyPreset();
    const CImageProperty& f = *fit->GetEndImageProperty();
    EXPECT_FLOAT_EQ(f.m_transform.xscale, 3.0f);
    EXPECT_FLOAT_EQ(f.m_transform.yscale, 2.25f);
    EXPECT_EQ(f.m_opacity, 100);
    EXPECT_FLOAT_EQ(f.m_transform.zrotatevalue, 0);
    EXPECT_FLOAT_EQ(f.m_transform.xoffset, 0);

    // A working size of 0 by 0 would be a zero divisor in the fit, so the scale has to stay at 1.
    MediaClip unknown(&document, Sec(0), Sec(10), 0, 0);
    auto none = MakeRange(unknown.Controller(), Sec(1), Sec(2), 20, 8);
    none->ApplyPreset();
    EXPECT_FLOAT_EQ(none->GetEndImageProperty()->m_transform.xscale, 1)
        << "no picture size: no infinite scale";
}

TEST_F(AnimationPropertyTest, SaveWritesFrameCountsAndLoadReadsThemBack) {
    // The begin is 2 s, 3 frames and 15 thousandths of a frame. At 30 frames per second it is
    // stored as 2 * 30 + 3 = 63, and the end as 4 * 30 + 6 = 126, so a round trip loses the part
    // below a frame.
    auto range = MakeRange(controller, CTimeStamp(2, 3, 15), Sec(4, 6), 40, 6);
    range->SetEasingId(12);
    range->GetStartImageProperty()->m_transform.xoffset = -8;
    Json::Value object(Json::objectValue);
    range->Save(object);
    EXPECT_EQ(object["type"].asUInt(), 6u);
    EXPECT_EQ(object["easingfunc"].asUInt(), 12u);
    EXPECT_EQ(object["begintimestamp"].asInt(), 63) << "thousandths dropped";
    EXPECT_EQ(object["endtimestamp"].asInt(), 126);
    EXPECT_FALSE(object.isMember("entimestamp"));
    EXPECT_TRUE(object["startimageproperty"].isMember("attributesImage"));
    EXPECT_TRUE(object["endimageproperty"].isMember("attributesImage"));

    // This element begins at 1 s, unlike the clip. The stored times are absolute, so Load must
    // work out the relative begin again from the new owner: 2 s 3 frames less 1 s.
    TestElement other{2, Sec(1), Sec(9)};
    CAnimationProperty loaded(&other.Controller(), 0);
    loaded.Load(object);
    EXPECT_EQ(loaded.GetKind(), 6);
    EXPECT_EQ(loaded.GetEasingId(), 12);
    EXPECT_EQ(loaded.m_begin, Sec(2, 3));
    EXPECT_EQ(loaded.m_end, Sec(4, 6));
    EXPECT_EQ(loaded.GetRelativeBegin(), Sec(1, 3));
    EXPECT_EQ(loaded.GetEndImageProperty()->m_opacity, 40);
    EXPECT_FLOAT_EQ(loaded.GetStartImageProperty()->m_transform.xoffset, -8);

    // Loading overwrites rather than merges. Missing keys read as zero, so the kind goes from 5 to
    // 0 and the opacity becomes 0, not the 100 of a fresh image.
    CAnimationProperty empty(&other.Controller(), 5);
    empty.Load(Json::Value(Json::objectValue));
    EXPECT_EQ(empty.GetKind(), 0);
    EXPECT_EQ(empty.m_end, CTimeStamp());
    EXPECT_EQ(empty.GetEndImageProperty()->m_opacity, 0) << "the image reader's missing value";
}

TEST_F(AnimationPropertyTest, CopyFromTakesValuesButNotIdentityOrState) {
    auto source = MakeRange(controller, Sec(2), Sec(3), 10, 7);
    source->SetEasingId(9);
    // These three calls set state that belongs to one range in the editor. Each gets a nonzero
    // value so that a copy taking it over would be noticed.
    source->SetPreviousEasingId(4);
    source->SetSelected(1);
    source->SetKeyMarked(1);
    CAnimationProperty copy(&controller, 0);
    copy.CopyFrom(source.get());
    EXPECT_EQ(copy.GetKind(), 7);
    EXPECT_EQ(copy.GetEasingId(), 9);
    EXPECT_EQ(copy.m_begin, Sec(2));
    EXPECT_EQ(copy.GetRelativeEnd(), Sec(3));
    EXPECT_EQ(copy.GetEndImageProperty()->m_opacity, 10);
    // The key frames are copied by value into the target's own images; sharing them would tie
    // later edits of the two ranges together.
    EXPECT_NE(copy.GetEndImageProperty(), source->GetEndImageProperty());
    EXPECT_NE(copy.GetID(), source->GetID());
    EXPECT_EQ(copy.IsSelected(), 0);
    EXPECT_EQ(copy.IsKeyMarked(), 0);
    EXPECT_EQ(copy.GetPreviousEasingId(), 0);
}

TEST_F(AnimationPropertyTest, ASpeedChangeScalesTheRangeAboutTheElementsBegin) {
    TestElement moved{3, Sec(10), Sec(20)};
    auto range = MakeRange(moved.Controller(), Sec(12), Sec(14, 15));
    // Going from speed 1 to 2 halves the distances from the element's begin at 10 s. The begin
    // moves from 2 s in to 1 s in, and the end from 4.5 s in to 2.25 s in, which is 12 s and 7.5
    // frames. The half frame is kept as 500 thousandths.
    range->OnRangeChanged(Sec(10), Sec(20), Sec(10), Sec(15), 1.0, 2.0);
    EXPECT_EQ(range->m_begin, Sec(11));
    EXPECT_EQ(range->m_end, CTimeStamp(12, 7, 500));
    EXPECT_EQ(range->GetRelativeBegin(), Sec(1));
    // Here the element's begin moves as well, from 10 s to 12 s. Distances double: 1 s becomes 2
    // s, giving 14 s, and 2.25 s becomes 4.5 s, giving 16 s 15 frames. Dropping the half frame in
    // the first step would make this end wrong.
    range->OnRangeChanged(Sec(10), Sec(15), Sec(12), Sec(22), 2.0, 1.0);
    EXPECT_EQ(range->m_begin, Sec(14));
    EXPECT_EQ(range->m_end, Sec(16, 15));
}

TEST_F(AnimationPropertyTest, TheBarEndsSixPixelsRightOfTheRangeAndHasAMinimumWidth) {
    // 1000 pixels for 10 s makes 100 pixels per second. The range from 2 s to 4 s spans x 200 to
    // 400, and the bar reaches from 2 pixels before it to 6 after it.
    clip.Place(0, 0, 1000, 40);
    auto range = MakeRange(controller, Sec(2), Sec(4));
    range->CalcLayout(clip.GetBodyRect());
    EXPECT_EQ(range->GetBarRect(), CRect(198, 11, 406, 29));

    // One frame is about 3 pixels, so the right edge is 203 + 6 = 209. The minimum width of 24
    // then grows the bar to the left, to 185, and the right edge stays tied to the end time.
    auto shortRange = MakeRange(controller, Sec(2), Sec(2, 1));
    shortRange->CalcLayout(clip.GetBodyRect());
    EXPECT_EQ(shortRange->GetBarRect(), CRect(185, 11, 209, 29));

    TestElement later{4, Sec(3), Sec(10)};
    later.Place(300, 0, 700, 40);
    // The position counts from the element's begin, not from zero: 5 s lies 2 s into an element
    // that starts at x 300.
    auto relative = MakeRange(later.Controller(), Sec(4), Sec(5));
    relative->CalcLayout(later.GetBodyRect());
    EXPECT_EQ(relative->GetBarRect().right, 300 + 200 + 6);
}

TEST_F(AnimationPropertyTest, HandlesAndShapeAnswerHitTests) {
    clip.Place(0, 0, 1000, 40);
    auto range = MakeRange(controller, Sec(2), Sec(4));
    range->CalcLayout(clip.GetBodyRect());
    // Bar (198, 11)-(406, 29), middle 20: start handle x 198-201, end handle x 394-405.
    struct Case {
        POINT point;
        bool handle;
        bool shape;
        int left;
        int right;
    };
    // Handles count as part of the shape, but the shape is slimmer than the bar rectangle, so
    // points inside the bar above or below it miss. Right edges are exclusive: 405 hits the end
    // handle and 406 does not.
    const Case cases[] = {
        {{198, 18}, true, true, 1, 0},   {{201, 21}, true, true, 1, 0},
        {{202, 20}, false, true, 0, 0},  {{394, 14}, true, true, 0, 1},
        {{405, 25}, true, true, 0, 1},   {{406, 20}, false, false, 0, 0},
        {{300, 20}, false, true, 0, 0},  {{390, 20}, false, true, 0, 0},
        {{390, 13}, false, false, 0, 0}, {{300, 16}, false, false, 0, 0},
        {{300, 24}, false, false, 0, 0}, {{199, 25}, false, false, 0, 0},
        {{390, 28}, false, false, 0, 0}, {{300, 30}, false, false, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.point.x << ", " << c.point.y);
        EXPECT_EQ(range->HitTest(c.point), c.handle);
        EXPECT_EQ(range->HitTestShape(c.point), c.shape);
        // HitTestEdges stores its answer in the two grab flags. A miss must clear them, as (202,
        // 20) does after the start handle was hit just before.
        range->HitTestEdges(c.point);
        EXPECT_EQ(range->IsLeftEdgeGrabbed(), c.left);
        EXPECT_EQ(range->IsRightEdgeGrabbed(), c.right);
    }
    RECT end;
    range->GetEndHandleRect(end);
    EXPECT_EQ(CRect(end), CRect(394, 14, 406, 26));
    RECT tip;
    // The tooltip area lies 46 pixels below the bar in layout coordinates, the same drop that the
    // drawn bar has on its surface.
    range->GetTooltipRect(tip);
    EXPECT_EQ(CRect(tip), CRect(200, 57, 402, 75));
}

TEST_F(AnimationPropertyTest, TheTooltipJoinsLabelsAndTimeCodes) {
    auto range = MakeRange(controller, Sec(1), Sec(3));
    // Each label is followed by two spaces, and each line, including the last, ends with a line
    // feed. The second time code is the length, 3 s - 1 s = 2 s, not the end time.
    const CString expected = CString(L"Start time:  ") + FormatTimeCode(Sec(1)) + L"\n" +
                             L"Duration:  " + FormatTimeCode(Sec(2)) + L"\n";
    EXPECT_EQ(range->FormatTooltip(), expected);
    EXPECT_EQ(range->GetTooltip(), CString(L"Double-click to edit"));
    EXPECT_EQ(range->GetName(), CString(L"Animations"));
}

TEST_F(AnimationPropertyTest, ALabelWithFormatCodesIsShownAsItStands) {
    // Labels come from the language file and must be joined as plain text. Used as a printf
    // format, %s and %n would read or write through arguments that do not exist. Duration is not
    // in this file, so its English default appears.
    const TestLanguageFile language("[PropertyAnimation]\n"
                                    "IDS_PROPERTY_ANIMATION_START_TIME=%s%n%d\n"
                                    "IDS_PROPERTY_ANIMATION_TOOLTIP=Zum Bearbeiten doppelklicken\n");
    SetMultiLanguage(language.Module());
    auto range = MakeRange(controller, Sec(1), Sec(3));
    const CString text = range->FormatTooltip();
    const CString tooltip = range->GetTooltip();
    // The language module is global, so the texts are fetched first and the module is taken out
    // again before the checks and before the language file object goes out of scope.
    SetMultiLanguage(nullptr);
    EXPECT_EQ(tooltip, CString(L"Zum Bearbeiten doppelklicken"));
    EXPECT_EQ(text, CString(L"%s%n%d  ") + FormatTimeCode(Sec(1)) + L"\nDuration:  " +
                        FormatTimeCode(Sec(2)) + L"\n");
}

TEST_F(AnimationPropertyTest, BeginMoveKeepsTheGrabTimeAndItsDistances) {
    auto range = MakeRange(controller, Sec(2), Sec(4));
    // x 250 stands for 2 s 15 frames. The distances to both ends, 15 frames and 1 s 15 frames, are
    // kept so that the grabbed point can stay under the pointer during a move.
    range->BeginMove(250);
    EXPECT_EQ(range->GetGrabTime(), Sec(2, 15));
    EXPECT_EQ(range->GetGrabToBegin(), Sec(0, 15));
    EXPECT_EQ(range->GetEndToGrab(), Sec(1, 15));
    EXPECT_EQ(range->m_begin, Sec(2));
    range->OnBodyDrag(POINT{-5, 0});
    range->OnBodyDrag(POINT{250, 0});
    EXPECT_EQ(range->m_begin, Sec(2)) << "the range itself moves only through the document";
}

// --- drawing ------------------------------------------------------------------------------------

constexpr COLORREF kWhitePaper = RGB(255, 255, 255);

// What a colour at the alpha gives over the white paper.
COLORREF OverWhite(COLORREF colour, int alpha) {
    // Adding 127 before dividing by 255 rounds to the nearest value. Black at alpha 179 gives (255
    // * 76 + 127) / 255 = 76.
    const auto mix = [alpha](int c) { return (c * alpha + 255 * (255 - alpha) + 127) / 255; };
    return RGB(mix(GetRValue(colour)), mix(GetGValue(colour)), mix(GetBValue(colour)));
}

// Allows 3 steps per channel, so small rounding differences in blending do not fail a test.
bool NearColour(COLORREF a, COLORREF b) {
    return std::abs(GetRValue(a) - GetRValue(b)) <= 3 &&
           std::abs(GetGValue(a) - GetGValue(b)) <= 3 && std::abs(GetBValue(a) - GetBValue(b)) <= 3;
}

// Gives each drawing test a white bitmap with the bar already laid out. The range is built
// together with the fixture, before SetUp runs, so its layout has to wait until SetUp has placed
// the clip.
class AnimationBarDrawTest : public AnimationPropertyTest {
protected:
    void SetUp() override {
        AnimationPropertyTest::SetUp();
        rf::mfc::test::EnsureApplication();
        CUITheme::FillColorTable();
        dc.CreateCompatibleDC(nullptr);
        bitmap.CreateCompatibleBitmap(&dc, 1100, 120);
        previous = dc.SelectObject(&bitmap);
        // OverWhite assumes a white ground, and untouched pixels are compared with the same white.
        dc.FillSolidRect(0, 0, 1100, 120, kWhitePaper);
        clip.Place(0, 0, 1000, 40);
        range->CalcLayout(clip.GetBodyRect());
    }
    void TearDown() override {
        // GDI does not delete a bitmap that is still selected into a device context. The old one
        // goes back in here because the bitmap member is destroyed before the dc.
        dc.SelectObject(previous);
        AnimationPropertyTest::TearDown();
    }
    void ExpectNear(int x, int y, COLORREF expected) {
        const COLORREF seen = dc.GetPixel(x, y);
        EXPECT_TRUE(NearColour(seen, expected))
            << x << ", " << y << ": " << std::hex << seen << " not " << expected;
    }

    // Bar (198, 57)-(406, 75) on the surface, middle 66.
    std::shared_ptr<CAnimationProperty> range = MakeRange(controller, Sec(2), Sec(4));
    CDC dc;
    CBitmap bitmap;
    CBitmap* previous = nullptr;
};

TEST_F(AnimationBarDrawTest, APlainBarShowsTheBarAndHandleColours) {
    ASSERT_TRUE(range->Draw(dc, POINT{0, 0}));
    // Alpha 179 of 255 is about 70 percent. The samples at x 300 and 390 lie on the body, and x
    // 403 lies in the end handle, which begins at 394. The white samples are above the slim shape
    // and right of the bar.
    ExpectNear(300, 66, OverWhite(CUITheme::GetColor140(), 179));
    ExpectNear(390, 66, OverWhite(CUITheme::GetColor140(), 179));
    ExpectNear(403, 66, OverWhite(CUITheme::GetColor142(), 179));
    ExpectNear(300, 61, kWhitePaper);
    ExpectNear(390, 59, kWhitePaper);
    ExpectNear(410, 66, kWhitePaper);
}

TEST_F(AnimationBarDrawTest, ASelectedBarAndAMarkedKeyTakeTheirColours) {
    range->SetSelected(1);
    // Selection and the key mark are independent: the first recolours the body, the second the end
    // handle.
    range->SetKeyMarked(1);
    ASSERT_TRUE(range->Draw(dc, POINT{0, 0}));
    ExpectNear(300, 66, OverWhite(CUITheme::GetColor141(), 179));
    ExpectNear(403, 66, OverWhite(CUITheme::GetColor143(), 179));
}

TEST_F(AnimationBarDrawTest, NothingIsDrawnOutsideTheClip) {
    // The clip moves but CalcLayout is not run again, so the bar stays at 198 to 406 and is cut at
    // the clip's new left edge, 350. Draw still returns true for a partly hidden bar.
    clip.Place(350, 0, 650, 40);
    ASSERT_TRUE(range->Draw(dc, POINT{0, 0}));
    ExpectNear(300, 66, kWhitePaper);
    ExpectNear(390, 66, OverWhite(CUITheme::GetColor140(), 179));
}

TEST_F(AnimationBarDrawTest, TheOriginShiftsTheBar) {
    // The origin is subtracted from the surface position: 300 - 100 = 200 and 66 - 10 = 56. The
    // bar's bottom moves from 75 to 65, which leaves (300, 66) just below it.
    ASSERT_TRUE(range->Draw(dc, POINT{100, 10}));
    ExpectNear(200, 56, OverWhite(CUITheme::GetColor140(), 179));
    ExpectNear(300, 66, kWhitePaper);
}

} // namespace
