// Offscreen renders of the clip-speed bar, the freeze-frame marks and the behaviour bar.
#include "PropertyTestSupport.h"
#include "document/BehaviorPresetManager.h"
#include "document/TDocument.h"
#include "document/TTrack.h"
#include "platform/mfc/DC.h"
#include "platform/mfc/TestSupport.h"
#include "properties/BehaviorProperty.h"
#include "properties/ClipSpeedProperty.h"
#include "properties/FreezeFrameProperty.h"
#include "properties/FreezeFramePropertyController.h"

#include <vector>

namespace {

// The probes compare these colours exactly, so the paper and the pictures are flat fills with no
// shading.
constexpr COLORREF kPaper = RGB(255, 255, 255);
constexpr COLORREF kGrip = RGB(255, 0, 0);
constexpr COLORREF kMark = RGB(0, 200, 0);

// An opaque picture whose columns have the given colours in turn; the slot owns it.
void GiveSlot(CThemeImage* slot, int width, int height, const std::vector<COLORREF>& columns) {
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = width;
    // A negative height makes the bitmap top-down, so row 0 is first in memory and y * width + x
    // addresses it from the top. At 32 bits a pixel the rows need no padding.
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    void* p = nullptr;
    HBITMAP bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &p, nullptr, 0);
    auto* bits = static_cast<DWORD*>(p);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // Integer division splits the width into equal bands: with 48 pixels and three
            // colours, x 0 to 15 gives index 0, 16 to 31 gives 1 and 32 to 47 gives 2.
            const COLORREF c =
                columns[static_cast<size_t>(x * static_cast<int>(columns.size()) / width)];
            // COLORREF keeps red in its lowest byte, while the bitmap's pixel keeps blue there, so
            // the channels are swapped; the top byte is full alpha. RGB(250, 160, 0) becomes
            // 0xFFFAA000.
            bits[y * width + x] =
                0xFF000000u | (GetRValue(c) << 16) | (GetGValue(c) << 8) | GetBValue(c);
        }
    slot->SetBitmap(bitmap);
    slot->SetSize(width, height);
    slot->SetStateCount(1);
    slot->SetHorizontal(1);
}

class ClipOnTrack : public CTElement {
public:
    ClipOnTrack(CTContainer* track, CTDocument* document, CTimeStamp begin, CTimeStamp end)
        : CTElement(track, document) {
        m_begin = begin;
        m_end = end;
        m_internalEnd = end.Minus(begin);
        // Controller() dereferences this pointer without a check, so it has to be set before a
        // test uses the clip.
        SetPropertyController(std::make_unique<CPropertyController>(this));
    }
    int HasImageProperty() const override { return 1; }
    CPropertyController& Controller() const { return *GetPropertyController(); }
    int SupportsFreezeFrame() const override { return 1; }
};

// A 1100 x 140 white surface; the clip [0 s, 10 s] spans 0 to 1000 on its track row 0 to 60.
class BarRenderTest : public PropertyTest {
protected:
    void SetUp() override {
        PropertyTest::SetUp();
        rf::mfc::test::EnsureApplication();
        dc.CreateCompatibleDC(nullptr);
        bitmap.CreateCompatibleBitmap(&dc, 1100, 140);
        previous = dc.SelectObject(&bitmap);
        dc.FillSolidRect(0, 0, 1100, 140, kPaper);
        document.NewDocument();
        // The document's child at index 1 has to be a track: the cast gives null for another type,
        // and the lines below dereference the result.
        track = std::dynamic_pointer_cast<CTTrack>(document.GetChildAt(1));
        clip = std::make_shared<ClipOnTrack>(track.get(), &document, Sec(0), Sec(10));
        track->AddChild(clip);
        clip->LayoutOnTrack(RECT{0, 0, 100000, 64});
    }
    void TearDown() override {
        // The bitmap member is destroyed before dc, and GDI cannot delete a bitmap that is still
        // selected, so the previous one goes back in first.
        dc.SelectObject(previous);
        // The preset manager is a singleton that outlives the fixture; clearing it keeps one
        // test's preset ids out of the next.
        CBehaviorPresetManager::Instance().RemoveAll();
        PropertyTest::TearDown();
    }
    COLORREF At(int x, int y) const { return dc.GetPixel(x, y); }

    CTDocument document;
    std::shared_ptr<CTTrack> track;
    std::shared_ptr<ClipOnTrack> clip;
    CDC dc;
    CBitmap bitmap;
    CBitmap* previous = nullptr;
};

TEST_F(BarRenderTest, TheSpeedBarHasHandlesWithGripsAndTheFactorInItsText) {
    GiveSlot(CUITheme::GetClipSpeedResizeImage(), 12, 16, {kGrip});
    auto speed = std::make_shared<CClipSpeedProperty>(&clip->Controller());
    speed->SetRange(Sec(0), Sec(10));
    speed->m_speedFactor = 1.5;
    clip->Controller().AddLayerProperty(speed, -1);
    // The row 20 to 37: the bar spans 0 to 1000 and, below the 46-pixel ruler, 66 to 82.
    clip->Controller().LayoutLayers(RECT{0, 20, 1000, 37});
    ASSERT_TRUE(speed->Draw(dc, POINT{0, 0}));

    const COLORREF handle = CUITheme::GetColor135();
    const COLORREF bar = CUITheme::GetColor133();
    // Grips are centred in both 14-pixel handles: 12 pixels from x 1 and from 987.
    EXPECT_EQ(At(7, 74), kGrip);
    EXPECT_EQ(At(993, 74), kGrip);
    // One column past each grip: the left handle covers 0 to 13 with its grip on 1 to 12, the
    // right one 986 to 999 with its grip on 987 to 998.
    EXPECT_EQ(At(13, 74), handle);
    EXPECT_EQ(At(986, 74), handle);
    EXPECT_NE(At(0, 66), handle) << "the handle's outer corner is rounded";
    EXPECT_EQ(At(500, 74), bar);
    EXPECT_EQ(At(500, 65), kPaper);
    EXPECT_EQ(At(500, 82), kPaper);

    // The label starts at the inner rectangle's left, in light ink on the bar.
    int inked = 0;
    int rightmost = 0;
    // Any pixel that differs from the bar colour counts as ink, so the scan stays right of the
    // left handle and inside the bar's top and bottom rows.
    for (int x = 24; x < 300; ++x)
        for (int y = 67; y < 81; ++y)
            if (At(x, y) != bar) {
                ++inked;
                rightmost = std::max(rightmost, x);
            }
    EXPECT_GT(inked, 40);
    EXPECT_GT(rightmost, 60) << "name and factor are one line";
    EXPECT_LT(rightmost, 250);

    // A wider factor text reaches further right.
    dc.FillSolidRect(0, 0, 1100, 140, kPaper);
    speed->m_speedFactor = 12.5;
    // Selection changes the bar's fill as well as the ink, so the second scan compares with the
    // selected colour.
    speed->SetSelected(1);
    ASSERT_TRUE(speed->Draw(dc, POINT{0, 0}));
    EXPECT_EQ(At(500, 74), CUITheme::GetColor134());
    int selectedRight = 0;
    bool darkInk = false;
    for (int x = 24; x < 300; ++x)
        for (int y = 67; y < 81; ++y) {
            const COLORREF c = At(x, y);
            if (c != CUITheme::GetColor134()) {
                selectedRight = std::max(selectedRight, x);
                // One pixel with both red and green under 150 is enough to show that the selected
                // label is not in light ink.
                darkInk = darkInk || (GetRValue(c) < 150 && GetGValue(c) < 150);
            }
        }
    EXPECT_GT(selectedRight, rightmost);
    EXPECT_TRUE(darkInk);
}

TEST_F(BarRenderTest, FreezeFramesDrawTheirColumnsAndHandleImages) {
    GiveSlot(CUITheme::GetFreezeFrameEffectImage(), 16, 16, {kMark});
    CFreezeFramePropertyController& freezes = *clip->Controller().m_freezeFrameController;
    auto freeze = std::dynamic_pointer_cast<CFreezeFrameProperty>(
        CPropertyController::CreateProperty(&clip->Controller(), kFreezeFrameType, -1));
    freeze->SetRange(Sec(2), Sec(4));
    freezes.AddFreezeFrame(freeze);
    // The clip's body 2 to 62: 48 to 108 on the surface.
    freezes.LayoutAll(clip->GetBodyRect());
    freezes.DrawAll(dc, RECT{0, 0, 1100, 140});

    EXPECT_EQ(At(300, 70), CUITheme::GetColor077());
    // Begin handle at 200 + 1 - 8 - 1 = 192, end handle at 400 - 8 - 1 = 391, 16 wide.
    for (int x : {192, 200, 207, 391, 398, 406}) {
        SCOPED_TRACE(x);
        EXPECT_EQ(At(x, 55), kMark);
    }
    EXPECT_EQ(At(200, 70), CUITheme::GetColor149()) << "below the picture the column shows";
    EXPECT_EQ(At(191, 55), kPaper);
    // Column 208 is just past the begin picture but inside the freeze, which covers 200 to 399, so
    // its fill shows; 191 and 407 are outside both.
    EXPECT_EQ(At(208, 55), CUITheme::GetColor077());
    EXPECT_EQ(At(407, 55), kPaper);
    EXPECT_EQ(At(300, 47), kPaper);

    // The columns show where no handle covers them: without a handle picture.
    dc.FillSolidRect(0, 0, 1100, 140, kPaper);
    CUITheme::GetFreezeFrameEffectImage()->Release();
    freezes.DrawAll(dc, RECT{0, 0, 1100, 140});
    // Both edges are a pair of columns in the same left-to-right order, 200 and 201 at the begin,
    // 398 and 399 at the end.
    EXPECT_EQ(At(200, 70), CUITheme::GetColor149());
    EXPECT_EQ(At(201, 70), CUITheme::GetColor150());
    EXPECT_EQ(At(399, 70), CUITheme::GetColor150());
    EXPECT_EQ(At(398, 70), CUITheme::GetColor149());

    // Nothing outside the clip rectangle given.
    dc.FillSolidRect(0, 0, 1100, 140, kPaper);
    freezes.DrawAll(dc, RECT{0, 0, 250, 140});
    EXPECT_EQ(At(240, 70), CUITheme::GetColor077());
    EXPECT_EQ(At(300, 70), kPaper);
}

TEST_F(BarRenderTest, TheBehaviourBarShowsThePhasesImage) {
    const COLORREF lit = RGB(250, 160, 0);
    const COLORREF dim = RGB(60, 60, 60);
    // Three thirds of a 48 x 16 picture: In, During, Out.
    GiveSlot(CUITheme::GetBehaviorsInOutImage(), 48, 16, {lit, dim, lit});
    // The two pictures differ only in their last third, so the probe at x 36 tells which one was
    // drawn.
    GiveSlot(CUITheme::GetBehaviorsInImage(), 48, 16, {lit, dim, dim});
    auto in = MakeSharedBehaviorData();
    in->id = 1;
    in->type = kBehaviorIn;
    in->duration = 1.0f;
    auto out = MakeSharedBehaviorData();
    out->id = 3;
    out->type = kBehaviorOut;
    out->duration = 1.0f;
    // The properties below name their presets by id, 1 and 3, so both are registered before a
    // behaviour is applied.
    CBehaviorPresetManager::Instance().AddPreset(in);
    CBehaviorPresetManager::Instance().AddPreset(out);
    clip->Controller().ApplyBehavior(std::make_shared<CBehaviorProperty>(&clip->Controller(), 1));
    clip->Controller().LayoutBehaviors();
    const auto behavior = clip->Controller().GetBehaviorProperty();
    ASSERT_NE(behavior, nullptr);
    // Body 0..1000 x 2..62: the bar is 44 wide at the left, 18 high at the bottom.
    EXPECT_EQ(behavior->GetBarRect(), CRect(0, 44, 44, 62));
    ASSERT_TRUE(behavior->Draw(dc, POINT{0, 0}));
    // Shifted below the ruler: 0..44 x 90..108; the picture inside 3 pixels of black at 150.
    EXPECT_EQ(At(8, 100), lit);
    // The picture is drawn unscaled from x 3, so the probes at 8, 24 and 36 read its columns 5, 21
    // and 33, one in each third.
    EXPECT_EQ(At(24, 100), dim);
    EXPECT_EQ(At(36, 100), dim);
    const COLORREF frame = At(1, 100);
    // Black at alpha 150 over white leaves 255 - 150 = 105. This has to be probed before the
    // second draw, which blends the frame over itself again.
    EXPECT_NEAR(GetRValue(frame), 105, 2) << "the frame is black at alpha 150";
    EXPECT_NEAR(GetBValue(frame), 105, 2);
    EXPECT_EQ(At(22, 109), kPaper);
    EXPECT_EQ(At(22, 89), kPaper);

    // The property fetched earlier is drawn again, not a new one: applying the Out preset has to
    // add its phase to the In behaviour already there. The opaque picture covers the first one, so
    // the paper need not be repainted.
    clip->Controller().ApplyBehavior(std::make_shared<CBehaviorProperty>(&clip->Controller(), 3));
    ASSERT_TRUE(behavior->Draw(dc, POINT{0, 0}));
    EXPECT_EQ(At(8, 100), lit);
    EXPECT_EQ(At(24, 100), dim);
    EXPECT_EQ(At(36, 100), lit) << "the picture's top-left 38 x 12 fills the inner rectangle";
}

} // namespace
