// The canvas view on a real window over a scene of the layer renderer, under the offscreen
// platform: coordinates and scroll limits, painting (margin bands, frame, the tool), hit tests
// and click selection, pan, wheel zoom, arrow keys, the ready flag, and the playback controller
// presenting into the view and the snapshot of what it shows.
#include "RendererTestSupport.h"
#include "canvas/CaptionTextRenderer.h"
#include "canvas/LayerOutline.h"
#include "canvas/RFEditablePreviewWnd.h"
#include "canvas/RFLayerViewTool.h"
#include "controls/UITheme.h"
#include "imaging/DIB.h"
#include "platform/d2d/Dxgi.h"
#include "platform/d2d/WindowPresenter.h"
#include "platform/mfc/TestSupport.h"
#include "platform/mfc/WindowClass.h"
#include "playback/PreviewEngine.h"
#include "playback/RFEditablePreviewController.h"
#include "playback/SnapshotFrame.h"
#include "properties/PropertyController.h"
#include "settings/CanvasPresets.h"

#include <cstdio>
#include <filesystem>
#include <png.h>

namespace {

using rf::mfc::test::Button;

// The pane stand-in: it records what the view tells it.
class RecordingParent : public CWnd {
public:
    // The two canvas messages are recorded and end here; the rest goes to CWnd. The cast to int
    // turns the -1 of a deselection back into a plain -1, which the tests compare with.
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        if (message == kMsgCanvasSelectionChanged || message == kMsgCanvasRelayout) {
            got.push_back({message, int(wParam), int(lParam)});
            return 0;
        }
        return CWnd::WindowProc(message, wParam, lParam);
    }
    int Count(UINT message) const {
        int n = 0;
        for (const auto& m : got)
            n += m.message == message ? 1 : 0;
        return n;
    }
    struct Message {
        UINT message;
        int wParam;
        int lParam;
    };
    // Kept in order of arrival. SetUp empties it after the window is built, so counts in a test
    // start from zero.
    std::vector<Message> got;
};

// A tool that counts what reaches it and draws one magenta square at (300, 300).
class RecordingTool : public CRFLayerViewTool {
public:
    RecordingTool() : CRFLayerViewTool(kMoveTool) {}
    // The comma expression counts the call and then returns 1, so a key that arrives is always
    // reported as handled. The wheel does the same.
    int OnKeyDown(UINT, UINT, UINT) override { return ++keysDown, 1; }
    int OnKeyUp(UINT, UINT, UINT) override { return ++keysUp, 1; }
    // Returns handlePress instead of a fixed 1, which lets a test choose between a press the tool
    // takes and one that falls through to the view's own selection.
    int OnLButtonDown(UINT, CPoint) override { return ++presses, handlePress; }
    int OnMouseWheel(UINT, short, CPoint) override { return ++wheels, 1; }
    void SyncWithSelection() override { ++syncs; }
    void DrawOverlay(const std::shared_ptr<CDirect2DContextWrapper>& context) override {
        ++draws;
        ComPtr<ID2D1SolidColorBrush> brush;
        context->GetDeviceContext()->CreateSolidColorBrush(D2D1::ColorF(1, 0, 1, 1), &brush);
        // Covers pixels 300 to 305 in both directions; the painting test samples (302, 302), well
        // inside it.
        context->GetDeviceContext()->FillRectangle({300, 300, 306, 306}, brush.Get());
    }
    void SetAlignees(std::vector<std::shared_ptr<CRFImageAlignee>> list) override {
        alignees = std::move(list);
    }
    int keysDown = 0, keysUp = 0, presses = 0, wheels = 0, syncs = 0, draws = 0;
    int handlePress = 0;
    std::vector<std::shared_ptr<CRFImageAlignee>> alignees;
};

// Open reports success but drops the callback, so the controller can be built without a sound
// device and nothing ever asks it for audio data.
class SilentAudio final : public IPreviewAudioBackend {
public:
    bool Open(int, int, int, PreviewAudioCallbackFunction, void*) override { return true; }
    void Close() override {}
    void Pause(int) override {}
};

// The window pixel has red in bits 16 to 23, a COLORREF has it in the lowest byte. The channels
// are swapped and alpha is dropped: 0xFF00C000 becomes RGB(0, 0xC0, 0).
COLORREF Rgb(DWORD argb) {
    return RGB((argb >> 16) & 0xFF, (argb >> 8) & 0xFF, argb & 0xFF);
}

class LayerViewTest : public RendererTest {
protected:
    // The pixel positions written out in the tests rest on this client size: a 400 x 300 canvas at
    // 100 % leaves a margin of 50 on each side.
    static constexpr int kClientW = 500;
    static constexpr int kClientH = 400;

    void SetUp() override {
        RendererTest::SetUp();
        CUITheme::Initialize(0);
        InstallD2DWindowPresenter();
        ASSERT_TRUE(parent.CreateEx(0, AfxRegisterWndClass(0), L"pane", WS_POPUP | WS_VISIBLE,
                                    CRect(0, 0, kClientW, kClientH), nullptr, 0));
        view = std::make_shared<CRFEditablePreviewWnd>();
        ASSERT_TRUE(view->CreateView(&parent, WS_CHILD | WS_VISIBLE,
                                     CRect(0, 0, kClientW, kClientH), 59648));
        // Without the client edge the client area equals the full 500 x 400. SWP_FRAMECHANGED
        // makes the window recalculate its frame, since a style change alone does not.
        view->ModifyStyleEx(WS_EX_CLIENTEDGE, 0);
        view->SetWindowPos(nullptr, 0, 0, kClientW, kClientH, SWP_NOZORDER | SWP_FRAMECHANGED);
        shared = std::make_shared<CRFLayerRenderer>();
        shared->SetScene(scene);
        view->SetRenderer(shared);
        // Zoom is counted in ten-thousandths, so 10000 is 100 %. Fit is switched off next, so that
        // stepping starts from the stored level.
        view->SetZoom(10000);
        document.GetCanvasSettings().fitChecked = 0;
        // Creating and zooming the view posts messages to the parent. They are delivered first and
        // then discarded; clearing without the pump would let them turn up in the first count of a
        // test.
        rf::mfc::test::PumpMessages();
        parent.got.clear();
    }
    void TearDown() override {
        // The recording tools are locals of the test bodies and no longer exist here, so the view
        // has to let go of its pointer before its window is destroyed.
        view->SetTool(nullptr);
        if (view->GetSafeHwnd())
            view->DestroyWindow();
        view.reset();
        parent.DestroyWindow();
        // Both windows are gone by now, so nothing can present through the presenter while it is
        // removed.
        SetD2DWindowPresenter(nullptr);
        RendererTest::TearDown();
    }

    // An image layer of size w x h at the canvas offset, in the group.
    std::shared_ptr<TestClip> Layer(int group, int w, int h, POINT offset, UINT32 argb) {
        auto clip = Clip(kElementImage);
        LayerDescription d;
        d.kind = kLayerKindImage;
        d.image = MakeImage(w, h, argb);
        d.offset = offset;
        d.element = clip;
        // A negative result means the layer was not added. EXPECT is used because ASSERT can't
        // leave a function that returns a value.
        EXPECT_GE(scene->AddLayer(d, group, 0), 0);
        return clip;
    }
    POINT Screen(int x, int y) const {
        POINT p{x, y};
        view->ClientToScreen(&p);
        return p;
    }
    void Click(int x, int y) {
        const POINT p = Screen(x, y);
        rf::mfc::test::MoveMouse(p, clock += 100);
        // The press comes a full second after the move, so two clicks in a row on the same spot
        // are further apart than the usual double-click time and stay two single clicks.
        rf::mfc::test::PressMouse(Button::Left, p, clock += 1000);
        rf::mfc::test::ReleaseMouse(Button::Left, p, clock += 10);
        rf::mfc::test::PumpMessages();
    }
    void Paint() {
        // RDW_UPDATENOW paints before the call returns, so pixels can be read straight after
        // Paint; the pump then delivers what the painting posted.
        view->RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
        rf::mfc::test::PumpMessages();
    }
    COLORREF At(int x, int y) const {
        return Rgb(rf::mfc::test::WindowPixel(view->GetSafeHwnd(), x, y));
    }
    LayerAddress Selected() const { return scene->FindSelectedLayer(); }

    RecordingParent parent;
    std::shared_ptr<CRFEditablePreviewWnd> view;
    std::shared_ptr<CRFLayerRenderer> shared;
    // Time stamp for the injected mouse events. It is only ever moved forward, so later events
    // never appear older than earlier ones.
    DWORD clock = 300000;
};

void ExpectNear(COLORREF got, int r, int g, int b, int tolerance = 2) {
    EXPECT_NEAR(GetRValue(got), r, tolerance);
    EXPECT_NEAR(GetGValue(got), g, tolerance);
    EXPECT_NEAR(GetBValue(got), b, tolerance);
}

// --- coordinates and scrolling ------------------------------------------------------------------

TEST_F(LayerViewTest, ScrollLimitsAndCentringFollowTheZoomedSize) {
    // The limits rectangle holds two ranges: left to right for x, top to bottom for y. Equal ends
    // mean there is nothing to scroll. The area's top left is the negated scroll position, so
    // scroll (150, 100) puts it at (-150, -100).
    const struct {
        int zoom;
        int canvasW, canvasH;
        CRect limits;
        CPoint scroll;
        CRect area;
    } cases[] = {
        // 400 x 300 in 500 x 400: equal margins of 50.
        {10000, 400, 300, CRect(-50, -50, -50, -50), CPoint(-50, -50), CRect(50, 50, 450, 350)},
        // 401 x 301: the odd pixel goes right and bottom.
        {10000, 401, 301, CRect(-49, -49, -49, -49), CPoint(-49, -49), CRect(49, 49, 450, 350)},
        // 800 x 600 at 100 %: the middle in the middle, scrolling from 0 to 300 x 200.
        {10000, 800, 600, CRect(0, 0, 300, 200), CPoint(150, 100), CRect(-150, -100, 650, 500)},
        // 800 x 600 at 50 %: 400 x 300 again.
        {5000, 800, 600, CRect(-50, -50, -50, -50), CPoint(-50, -50), CRect(50, 50, 450, 350)},
    };
    for (const auto& c : cases) {
        SetCanvas(c.canvasW, c.canvasH);
        view->SetZoom(c.zoom);
        // Called explicitly because several cases keep the zoom at 10000, and setting an unchanged
        // zoom does not centre the canvas again after its size changed.
        view->CenterCanvas();
        EXPECT_EQ(view->GetScrollLimits(), c.limits) << c.canvasW << " at " << c.zoom;
        EXPECT_EQ(view->GetScroll(), c.scroll) << c.canvasW << " at " << c.zoom;
        EXPECT_EQ(view->GetDisplayAreaRect(), c.area) << c.canvasW << " at " << c.zoom;
    }
    // Centring on a far corner stays inside the limits.
    SetCanvas(800, 600);
    view->SetZoom(10000);
    // Unlimited, the scroll would be 800 - 250 = 550 and 600 - 200 = 400; the limits cut it to
    // (300, 200). The opposite corner would give (-250, -200) and is cut to zero.
    view->CenterOn(CPoint(800, 600));
    EXPECT_EQ(view->GetScroll(), CPoint(300, 200));
    view->CenterOn(CPoint(0, 0));
    EXPECT_EQ(view->GetScroll(), CPoint(0, 0));
}

TEST_F(LayerViewTest, WindowAndCanvasPointsMapBothWays) {
    SetCanvas(800, 600);
    // The third case traced: at 200 % the canvas is 1600 x 1200, centred at scroll (550, 400).
    // Window point (250, 200) is then zoomed pixel (800, 600), which is canvas (400, 300). A pan
    // is subtracted: with (30, -20) the first case's (150, 100) becomes (120, 120).
    const struct {
        int zoom;
        CPoint pan;
        CPoint window;
        CPoint canvas;
    } cases[] = {
        {10000, CPoint(0, 0), CPoint(0, 0), CPoint(150, 100)},
        {10000, CPoint(30, -20), CPoint(0, 0), CPoint(120, 120)},
        {20000, CPoint(0, 0), CPoint(250, 200), CPoint(400, 300)},
        {5000, CPoint(0, 0), CPoint(50, 50), CPoint(0, 0)},
        {5000, CPoint(0, 0), CPoint(51, 51), CPoint(2, 2)},
    };
    for (const auto& c : cases) {
        view->SetZoom(c.zoom);
        view->CenterCanvas();
        view->SetPan(c.pan);
        EXPECT_EQ(view->WindowToCanvas(c.window), c.canvas) << c.zoom;
        const D2D1_POINT_2F back =
            view->CanvasToWindowF(D2D1_POINT_2F{float(c.canvas.x), float(c.canvas.y)});
        // The float mapping has to return to the starting pixel, while the whole-number one is
        // allowed to be off by a pixel, since it drops the fraction of a canvas point.
        const D2D1_POINT_2F exact = view->WindowToCanvasF(c.window);
        const D2D1_POINT_2F round = view->CanvasToWindowF(exact);
        EXPECT_FLOAT_EQ(round.x, float(c.window.x));
        EXPECT_FLOAT_EQ(round.y, float(c.window.y));
        EXPECT_LE(std::abs(back.x - float(c.window.x)), 1.0f);
    }
    // A zoom of zero has no inverse, so the mapping answers with the origin instead of dividing by
    // it.
    view->SetZoom(0);
    EXPECT_EQ(view->WindowToCanvas(CPoint(10, 10)), CPoint(0, 0));
}

TEST_F(LayerViewTest, SetZoomWithTheCurrentValueNeitherCentresNorNotifies) {
    view->SetZoom(10000);
    // The relayout message is posted rather than sent, so a count is meaningful only after the
    // pump; that goes for the zero here as much as for the one below.
    rf::mfc::test::PumpMessages();
    EXPECT_EQ(parent.Count(kMsgCanvasRelayout), 0);
    view->SetZoom(5000);
    rf::mfc::test::PumpMessages();
    EXPECT_EQ(parent.Count(kMsgCanvasRelayout), 1);
    EXPECT_EQ(view->GetZoomNumerator(), 5000);
    EXPECT_EQ(view->GetZoomDenominator(), 10000);
}

TEST_F(LayerViewTest, TheDisplayAreaIsAnAlignmentTargetWithItsCentre) {
    EXPECT_EQ(view->GetAlignId(), 1024);
    view->SetPan(CPoint(5, 7));
    const std::vector<D2D1_POINT_2F> points = view->GetAlignPoints();
    ASSERT_EQ(points.size(), 5u);
    // The corners run clockwise from the top left and the centre comes last. The unpanned area
    // (50, 50, 450, 350) moved by (5, 7) gives 55 to 455 and 57 to 357, with the middle at (255,
    // 207).
    const D2D1_POINT_2F want[5] = {{55, 57}, {455, 57}, {455, 357}, {55, 357}, {255, 207}};
    for (int i = 0; i < 5; ++i) {
        EXPECT_FLOAT_EQ(points[i].x, want[i].x);
        EXPECT_FLOAT_EQ(points[i].y, want[i].y);
    }
}

TEST(ResizeCursorSectorTest, AnglesFallIntoTheirSectors) {
    // Sectors are 45 degrees wide and repeat after 180, because opposite handles share a cursor:
    // 23 and 203 both give 1. The step lies at the whole degree, so 22.9 is still in sector 0.
    // Negative angles wrap round, -45 counting as 315 and giving 3.
    const struct {
        double angle;
        int sector;
    } cases[] = {{0, 0},     {22.9, 0}, {23, 1},    {67.9, 1}, {68, 2},   {112.9, 2}, {113, 3},
                 {157.9, 3}, {158, 0},  {202.9, 0}, {203, 1},  {248, 2},  {293, 3},   {337.9, 3},
                 {338, 0},   {359, 0},  {-45, 3},   {-90, 2},  {-315, 1}, {-360, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(GetResizeCursorSector(c.angle), c.sector) << c.angle;
}

TEST(CanvasZoomSteppingTest, TheSettingsStepFromTheLevelOrTheFit) {
    CCanvasDimensionSettings settings;
    // With fit on, stepping starts from the fit percentage and ignores the index: 47 goes to 50 or
    // 35 although index 8 stands for 100 %. At either end the step stays put, 300 going in to 300
    // and 10 going out to 10.
    const struct {
        int fit;
        int fitPercent;
        int index;
        int in;
        int out;
    } cases[] = {
        {1, 47, 8, 50, 35}, {1, 100, 8, 125, 85},  {0, 0, 14, 300, 250}, {0, 0, 1, 25, 10},
        {0, 0, 8, 125, 85}, {1, 300, 8, 300, 250}, {1, 10, 8, 25, 10},
    };
    for (const auto& c : cases) {
        settings.fitChecked = c.fit;
        // Despite its name, this field carries the percentage the fit currently amounts to.
        settings.secondFlag = c.fitPercent;
        settings.SetZoomLevel(GetCanvasZoomLevel(c.index));
        EXPECT_EQ(settings.ZoomInLevel().percent, c.in) << c.fit << " " << c.fitPercent;
        EXPECT_EQ(settings.ZoomOutLevel().percent, c.out) << c.fit << " " << c.fitPercent;
        EXPECT_EQ(settings.GetZoomLevel().index, c.index) << "nothing is stored";
    }
    settings.SetZoomLevel(GetCanvasZoomLevel(12));
    EXPECT_EQ(settings.scaleType, 12);
    EXPECT_EQ(settings.scaleValue, 200);
    EXPECT_EQ(settings.scaleText, CString(L"200%"));
}

TEST(CanvasZoomSteppingTest, InvalidIdsGiveTheInvalidEntries) {
    // 0 and 15 lie just outside the valid ids, 1 to 14. The lookup answers with a labelled entry
    // of 0 percent, so callers can read its fields without testing for a missing result.
    EXPECT_EQ(GetCanvasZoomLevel(0).label, CString(L"Invalid Scale Value"));
    EXPECT_EQ(GetCanvasZoomLevel(15).percent, 0);
    EXPECT_EQ(GetDisplayAreaPreset(7).label, CString(L"Invalid Dim Value"));
    EXPECT_EQ(GetDisplayAreaPreset(3).width, 1280);
}

// --- painting -----------------------------------------------------------------------------------

TEST_F(LayerViewTest, TheMarginIsDimmedOverLayerContentAndTheAreaFramed) {
    // A red layer larger than the 400 x 300 display area on every side.
    Layer(0, 600, 500, POINT{-100, -100}, 0xFFFF0000);
    // Blue behind a red layer: a blue pixel in the middle would show that the layer had not been
    // drawn.
    document.GetCanvasSettings().backgroundColor = RGB(0, 0, 255);
    Paint();
    // Inside the area: the layer itself.
    EXPECT_EQ(At(250, 200), RGB(255, 0, 0));
    // The four bands: 90 % of slot 22 over the red.
    const COLORREF band = CUITheme::GetColor022();
    // Blending 90 % of the band colour leaves 10 % of what lies below. The layer is pure red, so
    // red alone gains 25.5 and the other channels gain nothing.
    const int r = int(GetRValue(band) * 0.9 + 255 * 0.1);
    const int g = int(GetGValue(band) * 0.9);
    const int b = int(GetBValue(band) * 0.9);
    // One point in each band: top, left, bottom and right. The layer spans window -50 to 550 by
    // -50 to 450, so red lies under all four.
    for (const POINT p : {POINT{250, 20}, POINT{20, 200}, POINT{250, 380}, POINT{480, 200}})
        ExpectNear(At(p.x, p.y), r, g, b, 3);
    // The frame: slot 24, 2 pixels wide on the area's edge.
    EXPECT_EQ(At(50, 200), CUITheme::GetColor024());
    EXPECT_EQ(At(250, 49), CUITheme::GetColor024());
    // The tool draws only over a usable selection.
    RecordingTool tool;
    view->SetTool(&tool);
    Paint();
    EXPECT_EQ(tool.draws, 0);
    EXPECT_EQ(At(302, 302), RGB(255, 0, 0));
    // Selected directly on the layer, without a click, so that no press reaches the tool and the
    // counters show the painting alone.
    scene->GetAllLayers().front()->SetSelected(1);
    Paint();
    EXPECT_EQ(tool.draws, 1);
    EXPECT_EQ(tool.syncs, 1) << "synced before drawing while no drag runs";
    EXPECT_EQ(At(302, 302), RGB(255, 0, 255));
    // The layer stays selected, so the unchanged count comes from the switched-off tool and not
    // from a missing selection.
    view->SetToolEnabled(0);
    Paint();
    EXPECT_EQ(tool.draws, 1);
}

TEST_F(LayerViewTest, TheAreaShowsItsBackgroundWithoutLayers) {
    document.GetCanvasSettings().backgroundColor = RGB(0, 0, 255);
    Paint();
    EXPECT_EQ(At(250, 200), RGB(0, 0, 255));
    // The margin: the frame's background seen through 90 % of slot 22.
    const COLORREF band = CUITheme::GetColor022();
    // Here the background colour, not a layer, lies under the band, so the 10 % share of 255 goes
    // to the blue channel.
    ExpectNear(At(10, 10), int(GetRValue(band) * 0.9), int(GetGValue(band) * 0.9),
               int(GetBValue(band) * 0.9 + 255 * 0.1), 3);
}

TEST_F(LayerViewTest, ALostTargetRebuildsTheDeviceResources) {
    Paint();
    ASSERT_TRUE(view->HasDeviceResources());
    // A count of 1 lets just the next EndDraw fail with the code Direct2D uses for a lost target.
    // The colour is changed after that failure, so the green pixel proves that a fresh frame was
    // drawn and not that the old picture survived.
    SetD2DFailureHook(D2DFailurePoint::EndDraw, D2DERR_RECREATE_TARGET, 1);
    Paint();
    document.GetCanvasSettings().backgroundColor = RGB(0, 255, 0);
    Paint();
    EXPECT_TRUE(view->HasDeviceResources());
    EXPECT_EQ(At(250, 200), RGB(0, 255, 0));
}

TEST_F(LayerViewTest, NothingIsPaintedOrClickedWhileNotReady) {
    auto clip = Layer(0, 100, 100, POINT{100, 100}, 0xFF00FF00);
    document.GetCanvasSettings().backgroundColor = RGB(0, 0, 255);
    Paint();
    // The layer covers window 150 to 249 in both directions, so (250, 250) lies just outside it
    // and shows the background whose change the test follows.
    ASSERT_EQ(At(250, 250), RGB(0, 0, 255));
    view->SetReady(0);
    document.GetCanvasSettings().backgroundColor = RGB(255, 255, 0);
    Paint();
    EXPECT_EQ(At(250, 250), RGB(0, 0, 255)) << "the old picture stays";
    // The same click selects the layer once the view is ready again, so the ready flag alone
    // accounts for nothing being selected here.
    Click(200, 200);
    EXPECT_EQ(Selected(), LayerAddress::None());
    EXPECT_FALSE(clip->IsSelected());
    view->SetReady(1);
    Paint();
    EXPECT_EQ(At(250, 250), RGB(255, 255, 0));
    Click(200, 200);
    EXPECT_EQ(Selected(), LayerAddress::Make(0, 0));
}

// --- hit tests and selection --------------------------------------------------------------------

TEST_F(LayerViewTest, TheHitAreaReachesFourWindowPixelsBeyondThePicture) {
    // 100 x 100 at canvas (100, 100): window (150, 150) to (250, 250).
    Layer(0, 100, 100, POINT{100, 100}, 0xFF00FF00);
    Paint();
    const LayerAddress layer = LayerAddress::Make(0, 0);
    EXPECT_EQ(view->HitTestLayers(CPoint(200, 200)), layer);
    // The probes lie 3 and 5 pixels outside the edges at 150 and 250, one on each side of the
    // 4-pixel margin, so rounding at the margin itself does not matter.
    EXPECT_EQ(view->HitTestLayers(CPoint(147, 200)), layer);
    EXPECT_EQ(view->HitTestLayers(CPoint(253, 200)), layer);
    EXPECT_EQ(view->HitTestLayers(CPoint(145, 200)), LayerAddress::None());
    EXPECT_EQ(view->HitTestLayers(CPoint(200, 255)), LayerAddress::None());
    // At 200 % the margin is still 4 window pixels.
    view->SetZoom(20000);
    view->SetPan(CPoint(0, 0));
    view->CenterCanvas();
    // The edge is taken from the view's own mapping. A margin kept in canvas pixels would grow to
    // 8 window pixels at 200 % and wrongly accept the probe 5 pixels out.
    const D2D1_POINT_2F left = view->CanvasToWindowF({100, 150});
    EXPECT_TRUE(view->HitTestLayer(layer, CPoint(int(left.x) - 3, int(left.y))));
    EXPECT_FALSE(view->HitTestLayer(layer, CPoint(int(left.x) - 5, int(left.y))));
}

TEST_F(LayerViewTest, EveryGroupIsTestedAndHiddenOnesAreSkipped) {
    Layer(0, 100, 100, POINT{100, 100}, 0xFF00FF00);
    Layer(1, 100, 100, POINT{100, 100}, 0xFFFF0000);
    Paint();
    EXPECT_EQ(view->HitTestLayers(CPoint(200, 200)), LayerAddress::Make(1, 0));
    // Both layers cover the same square, so hiding the upper group has to bring the hit through to
    // group 0. Visibility belongs to the group, not to the layer.
    scene->GetTrackGroup(1)->visible = 0;
    EXPECT_EQ(view->HitTestLayers(CPoint(200, 200)), LayerAddress::Make(0, 0));
}

TEST_F(LayerViewTest, AClickSelectsTheTopmostLayerAndKeepsASelectedOne) {
    auto bottom = Layer(0, 200, 200, POINT{0, 0}, 0xFF00FF00);
    auto top = Layer(1, 100, 100, POINT{100, 100}, 0xFFFF0000);
    Paint();
    // The overlap: the top group wins.
    Click(200, 200);
    EXPECT_EQ(Selected(), LayerAddress::Make(1, 0));
    EXPECT_TRUE(top->IsSelected());
    ASSERT_EQ(parent.Count(kMsgCanvasSelectionChanged), 1);
    // wParam carries the group and lParam the index within it, the same pair that
    // LayerAddress::Make takes.
    EXPECT_EQ(parent.got.back().wParam, 1);
    EXPECT_EQ(parent.got.back().lParam, 0);
    // Again on it: kept, nothing sent.
    Click(205, 205);
    EXPECT_EQ(parent.Count(kMsgCanvasSelectionChanged), 1);
    // The bottom layer alone (offsets count upwards from the area's bottom: window rows 150 to
    // 350), where the picture shows.
    EXPECT_EQ(At(70, 300), RGB(0, 255, 0));
    EXPECT_EQ(view->HitTestLayers(CPoint(70, 300)), LayerAddress::Make(0, 0));
    // Selecting the lower layer must also clear the flag of the one selected before, since there
    // is one selection for the whole scene.
    Click(70, 300);
    EXPECT_EQ(Selected(), LayerAddress::Make(0, 0));
    EXPECT_TRUE(bottom->IsSelected());
    EXPECT_FALSE(scene->GetLayerAt(LayerAddress::Make(1, 0))->IsSelected());
    // The overlap with the lower one selected: the higher group takes it.
    Click(200, 200);
    EXPECT_EQ(Selected(), LayerAddress::Make(1, 0));
    // Empty canvas deselects, with (-1, -1).
    Click(400, 100);
    EXPECT_EQ(Selected(), LayerAddress::None());
    EXPECT_FALSE(scene->GetLayerAt(LayerAddress::Make(1, 0))->IsSelected());
    EXPECT_EQ(parent.got.back().wParam, -1);
    EXPECT_EQ(parent.got.back().lParam, -1);
}

TEST_F(LayerViewTest, AClickOnACaptionSelectsItAndNotThePictureUnderIt) {
    document.AddChild(std::make_shared<CTTrack>(&document));
    // The new document already has one child, so the track just added is found at index 1.
    auto track = std::static_pointer_cast<CTTrack>(document.GetChildAt(1));
    auto caption = std::make_shared<CTCaption>(track.get(), &document);
    caption->SetBegin(CTimeStamp(0, 0));
    caption->SetEnd(CTimeStamp(10, 0));
    caption->GetTextInfo().Assign(*CanvasDrawingTest::MakeText({L"HH"}));
    track->AddChild(caption);
    // The picture fills the whole display area, so a click there that misses the caption lands on
    // it and never on empty canvas.
    auto picture = Layer(0, kW, kH, POINT{0, 0}, 0xFF00FF00);
    LayerDescription d;
    d.kind = kLayerKindText;
    d.element = caption;
    ASSERT_GE(scene->AddLayer(d, 1, 0), 0);

    IUnknown* unknown = nullptr;
    ASSERT_EQ(
        DWriteCreateFactory(DWRITE_FACTORY_TYPE_SHARED, rf_uuidof<IDWriteFactory>(), &unknown),
        S_OK);
    // DWriteCreateFactory hands its caller a reference; Adopt puts it in the care of the smart
    // pointer, so no Release is written here.
    auto factory = ComPtr<IDWriteFactory>::Adopt(static_cast<IDWriteFactory*>(unknown));
    CaptionTextGeometry g;
    // Measures the same text at the same canvas size as the caption under test, so the click
    // positions follow the installed font instead of fixed numbers.
    ASSERT_TRUE(CCaptionTextRenderer(wrapper, factory.Get(), kW, kH, ReadCaptionTextOptions())
                    .Measure(*CanvasDrawingTest::MakeText({L"HH"}), g));
    // The display area shows at window (50, 50) at 100 %; the caption's bitmap sits at the
    // canvas's bottom, its top or its middle.
    const int boxX = 50 + int((g.box.left + g.box.right) / 2);
    const int boxY = int((g.box.top + g.box.bottom) / 2);
    const struct {
        int position;
        int bitmapTop;
    } cases[] = {{0, kH - g.bitmapHeight}, {1, (kH - g.bitmapHeight) / 2}, {2, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.position);
        {
            // The inner block gives the lock back before Paint and Click, so the drawing never
            // meets options this test still holds.
            LockedHolderGuard<CCaptionOptions> guard(settings->GetCaptionOptions());
            guard.LockOptionsGroup()->position = c.position;
        }
        Paint();
        Click(boxX, 50 + c.bitmapTop + boxY);
        EXPECT_EQ(Selected(), LayerAddress::Make(1, 0));
        EXPECT_TRUE(caption->IsSelected());
        EXPECT_FALSE(scene->GetLayerAt(LayerAddress::Make(0, 0))->IsSelected());
        // Beside the box: the picture.
        Click(50 + int(g.box.left) - 10, 50 + c.bitmapTop + boxY);
        EXPECT_EQ(Selected(), LayerAddress::Make(0, 0));
        EXPECT_TRUE(picture->IsSelected());
        EXPECT_FALSE(caption->IsSelected());
        EXPECT_FALSE(scene->GetLayerAt(LayerAddress::Make(1, 0))->IsSelected());
    }
    // A disabled caption is not drawn and not hit.
    caption->SetEnabled(0);
    // The last case put the bitmap at the top of the canvas, so no further offset is added. The
    // click goes through the disabled caption to the picture below it.
    Click(boxX, 50 + boxY);
    EXPECT_EQ(Selected(), LayerAddress::Make(0, 0));
}

TEST_F(LayerViewTest, ALockedElementsLayerIsNotSelected) {
    auto clip = Layer(0, 100, 100, POINT{100, 100}, 0xFF00FF00);
    clip->SetLocked(1);
    Paint();
    // Nothing was selected before, so a click that finds no selectable layer changes nothing and
    // sends no message.
    Click(200, 200);
    EXPECT_EQ(Selected(), LayerAddress::None());
    EXPECT_FALSE(clip->IsSelected());
    EXPECT_EQ(parent.Count(kMsgCanvasSelectionChanged), 0);
}

TEST_F(LayerViewTest, APressTheToolHandlesSelectsNothing) {
    Layer(0, 100, 100, POINT{100, 100}, 0xFF00FF00);
    RecordingTool tool;
    // With 1 the tool claims the press and the view leaves its selection alone. The press reaches
    // the tool although no layer is selected, unlike the wheel and the arrow keys, which need a
    // usable selection.
    tool.handlePress = 1;
    view->SetTool(&tool);
    Paint();
    Click(200, 200);
    EXPECT_EQ(tool.presses, 1);
    EXPECT_EQ(Selected(), LayerAddress::None());
    EXPECT_FALSE(view->IsCursorConfined()) << "released with the button";
    tool.handlePress = 0;
    Click(200, 200);
    EXPECT_EQ(Selected(), LayerAddress::Make(0, 0));
}

// --- pan, wheel and keys ------------------------------------------------------------------------

TEST_F(LayerViewTest, TheHandMovesTheAreaByTheMouseAndPostsOneRelayout) {
    view->SetPanMode(1);
    // Keeps the drag for the view, so the mouse moves the area and no tool comes between.
    view->SetToolEnabled(0);
    Paint();
    const POINT start = Screen(100, 100);
    rf::mfc::test::MoveMouse(start, clock += 100);
    rf::mfc::test::PressMouse(Button::Left, start, clock += 100);
    rf::mfc::test::MoveMouse(Screen(130, 110), clock += 10);
    rf::mfc::test::MoveMouse(Screen(140, 120), clock += 10);
    rf::mfc::test::PumpMessages();
    EXPECT_TRUE(view->IsPanning());
    EXPECT_EQ(parent.Count(kMsgCanvasRelayout), 0);
    rf::mfc::test::ReleaseMouse(Button::Left, Screen(140, 120), clock += 10);
    rf::mfc::test::PumpMessages();
    // The pan is the distance from the press to the last position, (140 - 100, 120 - 100). Adding
    // up the distances of both moves would give (70, 30).
    EXPECT_EQ(view->GetPan(), CPoint(40, 20));
    EXPECT_EQ(view->GetDisplayAreaRect(), CRect(90, 70, 490, 370));
    EXPECT_EQ(parent.Count(kMsgCanvasRelayout), 1);
    EXPECT_FALSE(view->IsPanning());
}

TEST_F(LayerViewTest, OneWheelMessageZoomsOneLevel) {
    CCanvasDimensionSettings& settings = document.GetCanvasSettings();
    settings.SetZoomLevel(GetCanvasZoomLevel(8));
    // 360 is three notches of 120 in one message, yet the zoom goes up one level from 100 % to 125
    // %. The -720 below is six notches and likewise takes one level back.
    rf::mfc::test::TurnWheel(Screen(200, 200), 360);
    rf::mfc::test::PumpMessages();
    EXPECT_EQ(view->GetZoomNumerator(), 12500);
    EXPECT_EQ(settings.scaleType, 9);
    EXPECT_EQ(settings.scaleText, CString(L"125%"));
    rf::mfc::test::TurnWheel(Screen(200, 200), -720);
    rf::mfc::test::PumpMessages();
    EXPECT_EQ(view->GetZoomNumerator(), 10000);
    // From fit at 47 %: the next level above it.
    settings.fitChecked = 1;
    // The stored level is still 100 %, whose next step would be 125 %. Reaching 50 % shows that
    // the fit percentage was the starting point, and the step then ends the fit.
    settings.secondFlag = 47;
    rf::mfc::test::TurnWheel(Screen(200, 200), 120);
    rf::mfc::test::PumpMessages();
    EXPECT_EQ(view->GetZoomNumerator(), 5000);
    EXPECT_EQ(settings.fitChecked, 0);
}

TEST_F(LayerViewTest, CtrlWheelGoesToTheToolAndNeverZooms) {
    Layer(0, 100, 100, POINT{100, 100}, 0xFF00FF00);
    RecordingTool tool;
    view->SetTool(&tool);
    rf::mfc::test::PressKey(VK_CONTROL);
    // Turned with Ctrl held but no selection: the tool is passed over and the view must not zoom
    // instead. The zoom check at the end covers this turn as well as the next.
    rf::mfc::test::TurnWheel(Screen(200, 200), 120);
    rf::mfc::test::PumpMessages();
    EXPECT_EQ(tool.wheels, 0) << "no usable layer is selected";
    scene->GetAllLayers().front()->SetSelected(1);
    rf::mfc::test::TurnWheel(Screen(200, 200), 120);
    rf::mfc::test::PumpMessages();
    rf::mfc::test::ReleaseKey(VK_CONTROL);
    EXPECT_EQ(tool.wheels, 1);
    EXPECT_EQ(view->GetZoomNumerator(), 10000);
}

TEST_F(LayerViewTest, ArrowKeysReachTheToolOnlyWithAUsableLayer) {
    Layer(0, 100, 100, POINT{100, 100}, 0xFF00FF00);
    RecordingTool tool;
    view->SetTool(&tool);
    // Key messages go to the window with the focus; without it the zero counts would pass for the
    // wrong reason.
    view->SetFocus();
    rf::mfc::test::PressKey(VK_LEFT);
    rf::mfc::test::ReleaseKey(VK_LEFT);
    rf::mfc::test::PumpMessages();
    EXPECT_EQ(tool.keysDown, 0);
    scene->GetAllLayers().front()->SetSelected(1);
    // Four arrows and one letter: the expected counts of 4 show that 'A' does not reach the tool
    // even with a usable layer.
    for (UINT key : {UINT(VK_LEFT), UINT(VK_UP), UINT(VK_RIGHT), UINT(VK_DOWN), UINT('A')}) {
        rf::mfc::test::PressKey(key);
        rf::mfc::test::ReleaseKey(key);
    }
    rf::mfc::test::PumpMessages();
    EXPECT_EQ(tool.keysDown, 4);
    EXPECT_EQ(tool.keysUp, 4);
    view->SetToolEnabled(0);
    rf::mfc::test::PressKey(VK_LEFT);
    rf::mfc::test::PumpMessages();
    EXPECT_EQ(tool.keysDown, 4);
}

// --- the controller's share
// -----------------------------------------------------------------------

TEST_F(LayerViewTest, TheLayoutGivesEachLayerItsOutlineInViewPixels) {
    Layer(0, 100, 100, POINT{100, 100}, 0xFF00FF00);
    CRFEditablePreviewController controller(std::make_shared<SilentAudio>());
    // Attaching gives the view a renderer over the controller's scene. The layer added above stays
    // in the fixture's scene and plays no further part, which is why another is added below.
    controller.Attach(view);
    ASSERT_EQ(view->GetRenderer()->GetScene(), controller.GetScene());
    // The controller's own scene: the layer goes there.
    LayerDescription d;
    d.kind = kLayerKindImage;
    d.image = MakeImage(100, 100);
    d.offset = POINT{100, 100};
    d.element = Clip(kElementImage);
    controller.GetScene()->AddLayer(d, 0, 0);
    // Writes the outlines in window pixels: canvas 100 to 200 plus the margin of 50 gives 150 to
    // 250, with the centre at 200.
    controller.LayoutView();
    const std::vector<D2D1_POINT_2F> points =
        controller.GetScene()->GetAllLayers().front()->GetAlignPoints();
    ASSERT_EQ(points.size(), 5u);
    const D2D1_POINT_2F want[5] = {{150, 150}, {250, 150}, {250, 250}, {150, 250}, {200, 200}};
    for (int i = 0; i < 5; ++i) {
        EXPECT_NEAR(points[i].x, want[i].x, 0.01) << i;
        EXPECT_NEAR(points[i].y, want[i].y, 0.01) << i;
    }
    // The tool kinds that exist get the layers at the playhead and then the view.
    RecordingTool tool;
    view->SetTool(&tool);
    controller.RefreshToolAlignees();
    // One layer at the playhead plus the view itself, which comes last.
    ASSERT_EQ(tool.alignees.size(), 2u);
    EXPECT_EQ(tool.alignees.back().get(), static_cast<CRFImageAlignee*>(view.get()));
    // An unknown kind leaves the view without a tool.
    controller.SetTool(2);
    EXPECT_EQ(view->GetTool(), nullptr);
    // Ends the controller's work while the view it is attached to still exists; TearDown destroys
    // the view afterwards.
    controller.Shutdown();
}

TEST_F(LayerViewTest, TheControllerPresentsAPlayedFrameIntoTheView) {
    CRFEditablePreviewController controller(std::make_shared<SilentAudio>());
    controller.Attach(view);
    auto clip = Clip(kElementVideo);
    LayerDescription d;
    d.kind = kLayerKindMovingImage;
    // The layer starts out black, so the green read at the end can only come from the frame passed
    // to the controller.
    d.image = MakeImage(kW, kH, 0xFF000000);
    d.element = clip;
    controller.GetScene()->AddLayer(d, 0, 1);
    PreviewFrameSet frame;
    // Time zero lies within the clip's span of 0 to 10 seconds, so the layer is live when the
    // frame arrives.
    frame.time = CTimeStamp(0, 0, 0, 30);
    frame.entries.push_back({0, MakeImage(kW, kH, 0xFF00C000), {}});
    controller.SetFrameImages(frame);
    // Delivers whatever the new frame posted before the window is redrawn and its middle pixel
    // read.
    rf::mfc::test::PumpMessages();
    Paint();
    EXPECT_EQ(At(250, 200), RGB(0, 0xC0, 0));
    controller.Shutdown();
}

} // namespace
