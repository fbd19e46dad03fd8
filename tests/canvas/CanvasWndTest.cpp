// The canvas pane over a real view and playback controller (silent sound): creation, the fit and
// level zoom, the zoom text, the view's messages, the tool switch and document notifications.
#include "canvas/CanvasWnd.h"

#include "RendererTestSupport.h"
#include "canvas/RFEditablePreviewWnd.h"
#include "canvas/RFLayerViewTool.h"
#include "controls/UITheme.h"
#include "document/NotificationKinds.h"
#include "platform/d2d/Dxgi.h"
#include "platform/d2d/WindowPresenter.h"
#include "platform/mfc/TestSupport.h"
#include "platform/mfc/WindowClass.h"
#include "playback/RFEditablePreviewController.h"
#include "properties/PropertyController.h"
#include "settings/CanvasPresets.h"

namespace {

// Reports every open as successful and drops the callback it is given, so the controller goes
// through its audio setup without a device and nothing ever asks it for samples.
class MutedAudio final : public IPreviewAudioBackend {
public:
    bool Open(int, int, int, PreviewAudioCallbackFunction, void*) override { return true; }
    void Close() override {}
    void Pause(int) override {}
};

class TestCanvasWnd : public CCanvasWnd {
protected:
    // The pane gets its controller through this virtual, so overriding it swaps the sound backend
    // while the scene, the renderer and the player stay the real ones.
    std::shared_ptr<CRFEditablePreviewController> MakeController() override {
        return std::make_shared<CRFEditablePreviewController>(std::make_shared<MutedAudio>());
    }
};

class KindRecorder : public CObserver {
public:
    int Notify(CObservable*, CObserverNotificationData* data) override {
        kinds.push_back(data->kind);
        return 0;
    }
    std::vector<int> kinds;
};

// Holds the frame and the pane as members, but only the frame gets a window in SetUp. Each test
// calls Open itself, so it can change the settings or register observers before the pane is
// created.
class CanvasWndTest : public RendererTest {
protected:
    void SetUp() override {
        RendererTest::SetUp();
        CUITheme::Initialize(0);
        InstallD2DWindowPresenter();
        // The frame is larger than any size the tests give the pane, the widest being 1990 x 1190.
        ASSERT_TRUE(frame.CreateEx(0, AfxRegisterWndClass(0), L"frame", WS_POPUP | WS_VISIBLE,
                                   CRect(0, 0, 2000, 1200), nullptr, 0));
        SetCanvas(1920, 1080);
        // Fit is on before the pane exists, so the sizes in the tests decide the zoom. A test of
        // fixed levels has to clear it first.
        document.GetCanvasSettings().fitChecked = 1;
    }
    void TearDown() override {
        // The pane goes first, while its frame and the presenter still exist. WM_CLOSE may or may
        // not destroy the window, so the handle is looked at again before DestroyWindow.
        if (pane.GetSafeHwnd()) {
            pane.SendMessage(WM_CLOSE);
            if (pane.GetSafeHwnd())
                pane.DestroyWindow();
        }
        SetPreviewPlayer(nullptr);
        frame.DestroyWindow();
        SetD2DWindowPresenter(nullptr);
        RendererTest::TearDown();
    }
    void Open(int w, int h) {
        ASSERT_TRUE(pane.Create(L"RFCanvasPane", &frame, CRect(0, 0, w, h), 1999,
                                WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN));
        // Messages posted during creation are handled here, so the checks that follow see the
        // settled layout and zoom.
        rf::mfc::test::PumpMessages();
    }
    void Resize(int w, int h) {
        pane.SetWindowPos(nullptr, 0, 0, w, h, SWP_NOZORDER | SWP_NOMOVE);
        rf::mfc::test::PumpMessages();
    }
    // The zoom in hundredths of a percent: 10000 is full size and 2500 is 25 %.
    int Zoom() const { return pane.GetView()->GetZoomNumerator(); }

    CWnd frame;
    TestCanvasWnd pane;
};

TEST_F(CanvasWndTest, CreationMakesTheControllerAndTheViewThatFillsThePane) {
    Open(800, 600);
    ASSERT_TRUE(pane.GetView());
    ASSERT_TRUE(pane.GetPreviewController());
    EXPECT_EQ(GetPreviewPlayer(), pane.GetPreviewController());
    EXPECT_EQ(pane.GetView()->GetDlgCtrlID(), 59648);
    EXPECT_EQ(pane.GetView()->GetRenderer(), pane.GetPreviewController()->GetRenderer());
    EXPECT_EQ(pane.GetView()->GetExStyle() & WS_EX_CLIENTEDGE, 0u);
    EXPECT_EQ(GetCanvasPane(), &pane);
    CRect client;
    pane.GetView()->GetClientRect(&client);
    // Up to 4 of the 800 pixels may be lost to borders; a wider gap means the view does not fill
    // the pane.
    EXPECT_GE(client.Width(), 796);
}

TEST_F(CanvasWndTest, FitZoomsWithATenPixelMarginAndNeverAboveFullSize) {
    // Ten pixels on each side take 20 from both dimensions, and the smaller ratio counts. 980 x
    // 560 leaves 960 x 540, half of 1920 x 1080, so 5000. 1939 leaves 1919 / 1920 = 0.99947, cut
    // to 9994, and the settings get the whole percent, 99.
    const struct {
        int w, h;
        int zoom;
        int fitPercent;
    } cases[] = {
        {1940, 1100, 10000, 100}, // exactly 100 %
        {1990, 1190, 10000, 100}, // never enlarged
        {980, 560, 5000, 50},
        {1939, 1100, 9994, 99}, // 1919 / 1920, truncated
    };
    Open(1940, 1100);
    for (const auto& c : cases) {
        Resize(c.w, c.h);
        EXPECT_EQ(Zoom(), c.zoom) << c.w << " x " << c.h;
        EXPECT_EQ(document.GetCanvasSettings().secondFlag, c.fitPercent) << c.w << " x " << c.h;
    }
    // 20 pixels or less gives zoom 0, which is not applied.
    Resize(20, 300);
    // The value of the last case is still there, which shows that a zoom of 0 leaves the earlier
    // one alone.
    EXPECT_EQ(Zoom(), 9994);
    EXPECT_EQ(pane.GetZoomText(), CString(L"99.9%"));
}

TEST_F(CanvasWndTest, AFixedLevelAppliesItsPercentAndAnInvalidOneFullSize) {
    Open(800, 600);
    CCanvasDimensionSettings& settings = document.GetCanvasSettings();
    settings.fitChecked = 0;
    settings.SetZoomLevel(GetCanvasZoomLevel(2));
    pane.ApplyZoom(false);
    EXPECT_EQ(Zoom(), 2500);
    EXPECT_EQ(pane.GetZoomText(), CString(L"25.0%"));
    // Index 0 yields no usable percentage, and the pane falls back to 10000 instead of keeping the
    // 2500 set above.
    settings.SetZoomLevel(GetCanvasZoomLevel(0));
    pane.ApplyZoom(false);
    EXPECT_EQ(Zoom(), 10000);
    EXPECT_EQ(pane.GetZoomText(), CString(L"100.0%"));
    // The pan goes back when asked.
    pane.GetView()->SetPan(CPoint(30, 40));
    pane.ApplyZoom(false);
    EXPECT_EQ(pane.GetView()->GetPan(), CPoint(30, 40));
    pane.ApplyZoom(true);
    EXPECT_EQ(pane.GetView()->GetPan(), CPoint(0, 0));
}

TEST_F(CanvasWndTest, TheToolSwitchTurnsThePanOffAndTellsTheDocument) {
    KindRecorder recorder;
    document.Register(&recorder);
    Open(800, 600);
    // Both flags start opposite to what SetTool should leave behind, so each check below proves a
    // change and not a default.
    pane.GetView()->SetPanMode(1);
    pane.GetView()->SetToolEnabled(0);
    pane.SetTool(0);
    EXPECT_EQ(pane.GetView()->IsPanMode(), 0);
    EXPECT_EQ(pane.GetView()->IsToolEnabled(), 1);
    ASSERT_FALSE(recorder.kinds.empty());
    EXPECT_EQ(recorder.kinds.back(), int(kNotifyCanvasToolChanged));
    // Kind 2 has no tool at all.
    pane.SetTool(2);
    EXPECT_EQ(pane.GetView()->GetTool(), nullptr);
}

TEST_F(CanvasWndTest, CaptionEditingSelectsTheElementsLayerAndOwnNotificationsAreIgnored) {
    Open(800, 600);
    const std::shared_ptr<CRFMultiLayerManager> scene = pane.GetPreviewController()->GetScene();
    auto clip = Clip(kElementImage);
    LayerDescription d;
    d.kind = kLayerKindImage;
    d.image = MakeImage(100, 100);
    d.element = clip;
    scene->AddLayer(d, 0, 0);
    CObserverNotificationData data;
    data.kind = kNotifySelectionChanged;
    data.objects.push_back(clip);
    data.origin = &pane;
    // Notify is called directly with the same data twice; only the origin differs. The pane must
    // skip what it sent itself, or it would answer its own selection changes.
    pane.Notify(&document, &data);
    EXPECT_EQ(scene->FindSelectedLayer(), LayerAddress::None()) << "sent by the pane itself";
    data.origin = nullptr;
    pane.Notify(&document, &data);
    EXPECT_EQ(scene->FindSelectedLayer(), LayerAddress::Make(0, 0));
}

TEST_F(CanvasWndTest, TheRelayoutMessageLaysTheOutlinesOut) {
    Open(800, 600);
    const std::shared_ptr<CRFMultiLayerManager> scene = pane.GetPreviewController()->GetScene();
    LayerDescription d;
    d.kind = kLayerKindImage;
    d.image = MakeImage(100, 100);
    d.element = Clip(kElementImage);
    scene->AddLayer(d, 0, 0);
    // Adding a layer does not compute its align points, so the five found afterwards come from the
    // message.
    ASSERT_TRUE(scene->GetAllLayers().front()->GetAlignPoints().empty());
    pane.SendMessage(kMsgCanvasRelayout);
    EXPECT_EQ(scene->GetAllLayers().front()->GetAlignPoints().size(), 5u);
}

} // namespace
