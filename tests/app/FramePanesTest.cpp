// The main frame's panes: what it creates, the rectangles of every layout at two DPI steps, the
// splitters, the library and property toggles, the caption pane, the timeline's horizontal
// scrolling and the document observers.
#include "app/EditWnd.h"
#include "app/ReelforgeFrame.h"
#include "canvas/CanvasWnd.h"
#include "canvas/RFEditablePreviewWnd.h"
#include "controls/DpiScale.h"
#include "controls/RFScrollControl.h"
#include "controls/WndLayoutManager.h"
#include "document/AppServices.h"
#include "document/CurrentDocument.h"
#include "document/TCaption.h"
#include "document/TDocument.h"
#include "document/Timeline.h"
#include "platform/mfc/ScrollBar.h"
#include "platform/mfc/TestSupport.h"
#include "platform/mfc/WinApp.h"
#include "playback/PlayerToolBarWnd.h"
#include "playback/PreviewAudioDevice.h"
#include "playback/RFEditablePreviewController.h"
#include "settings/GenericOptions.h"
#include "settings/Options.h"
#include "tests/app/AppTestSupport.h"
#include "tests/platform/mfc/Harness.h"
#include "timeline_view/TimelineMessages.h"
#include "timeline_view/TrackViewer.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace test = rf::mfc::test;

namespace {

// Tests that open the real main frame over a new document and check where its panes stand after
// layouts, splitter moves and toggles, then how the timeline scrolls and who hears of document
// changes. PaneFrame replaces the parts that would ask the user or play sound, and it logs calls
// meant for the library and caption editor. Open sets the DPI and drops the old layout sizes
// before it creates the frame, because the sizes depend on both. Tests usually call FreshSizes,
// lay out, act, pump the queue and compare the frame's rectangles with the windows' real places.
// Document, options, layout sizes, DPI and zoom level are process-wide, so fixture and guard put
// them back.
class SilentAudio final : public IPreviewAudioBackend {
public:
    // Reports success but drops the callback, so no sound data is ever asked for.
    bool Open(int, int, int, PreviewAudioCallbackFunction, void*) override { return true; }
    void Close() override {}
    void Pause(int) override {}
};

class SilentCanvas : public CCanvasWnd {
protected:
    // The controller is built here with the silent backend, so the preview can be driven without
    // an audio device.
    std::shared_ptr<CRFEditablePreviewController> MakeController() override {
        return std::make_shared<CRFEditablePreviewController>(std::make_shared<SilentAudio>());
    }
};

// An observer pane that writes its name down when told.
class ObservingPlainPane : public CWnd, public CObserver {
public:
    // The log is borrowed: the vector must outlive the pane. Several panes share one log, which is
    // how their order shows.
    ObservingPlainPane(std::string name, std::vector<std::string>* log)
        : m_name(std::move(name)), m_log(log) {}
    int Notify(CObservable*, CObserverNotificationData*) override {
        m_log->push_back(m_name);
        return 0;
    }

private:
    std::string m_name;
    std::vector<std::string>* m_log;
};

class KindRecorder : public CObserver {
public:
    std::vector<int> kinds;
    int Notify(CObservable*, CObserverNotificationData* data) override {
        // The data is read without a null check, so a notification to this observer must carry
        // one.
        kinds.push_back(data->kind);
        return 0;
    }
};

// The frame with a silent canvas and the other subsystems' pane answers scripted.
class PaneFrame : public CReelforgeFrame {
public:
    // Tests set this to play the part of an open caption editor in the library.
    bool captionEditingOpen = false;
    // One entry for each logged call, in order, such as "library page 2" or "editor caption 1".
    std::vector<std::string> calls;
    // Null means that the frame's own notifications are not logged. It points to a test's local
    // vector, so the test sets it back before that vector goes.
    std::vector<std::string>* observed = nullptr;

    // Answers yes at once, so closing a frame never waits for a question.
    bool PromptSaveCurrentProject() override { return true; }
    bool IsLibraryCaptionEditingOpen() override { return captionEditingOpen; }
    void RefreshLibraryPage(int index) override {
        calls.push_back("library page " + std::to_string(index));
    }
    void SetEditorCaption(CTCaption* caption, int force) override {
        calls.push_back(std::string("editor ") + (caption ? "caption" : "none") + " " +
                        std::to_string(force));
    }
    void RelayoutCaptionEditor() override { calls.push_back("editor relayout"); }
    int Notify(CObservable* source, CObserverNotificationData* data) override {
        // The name is written before the base class acts, so the log shows the order in which
        // observers were told, whatever the handling sets off.
        if (observed)
            observed->push_back("frame");
        return CReelforgeFrame::Notify(source, data);
    }

protected:
    CCanvasWnd* MakeCanvasPane() override { return new SilentCanvas(); }
};

// The five pane rectangles are the ones the frame remembers; the bar's is measured from its
// window.
struct Rects {
    CRect edit, library, caption, canvas, property, bar;
};

class FramePanes : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        UseBuiltTheme();
        options = std::make_unique<COptions>(CString(kProductRegistryKey));
        SetOptions(options.get());
    }
    // The frame is destroyed first, while the document and the options it uses still exist. The
    // DPI returns to 96 because it is shared by the tests of the process.
    void TearDown() override {
        Close();
        SetCurrentDocument(nullptr);
        SetOptions(nullptr);
        options.reset();
        CWndLayoutManager::DeleteInstance();
        CDpiScale::SetScreenDpi(96, 96);
        WindowTest::TearDown();
    }
    // A new frame over a new document: observers are never removed, so a document outlives no
    // frame that observed it.
    void Open(int dpi, const CRect& rect = CRect(0, 0, 1300, 900)) {
        // The order matters: the old frame goes, then the current-document slot is emptied, and
        // only then does the assignment below delete the old document.
        Close();
        SetCurrentDocument(nullptr);
        document = std::make_unique<CTDocument>();
        document->NewDocument();
        SetCurrentDocument(document.get());
        // The DPI is set and the layout manager dropped before the frame is created, so that the
        // new manager works out its sizes for this DPI: an edit height of 343 at 96 and 514 at
        // 144.
        CDpiScale::SetScreenDpi(dpi, dpi);
        CWndLayoutManager::DeleteInstance();
        frame = new PaneFrame();
        ASSERT_TRUE(frame->LoadFrame(kMainFrameResource, kMainFrameStyle));
        hwnd = frame->GetSafeHwnd();
        app.m_pMainWnd = frame;
        frame->SetWindowPos(nullptr, rect.left, rect.top, rect.Width(), rect.Height(),
                            SWP_NOZORDER);
        frame->ShowWindow(SW_SHOWNORMAL);
        test::PumpMessages();
    }
    // May be called again when nothing is open, since the pointer is null by then. TearDown relies
    // on this after a test that closed its own frame.
    void Close() {
        app.m_pMainWnd = nullptr;
        if (frame && ::IsWindow(hwnd))
            frame->DestroyWindow();
        test::PumpMessages();
        frame = nullptr;
    }
    // The field is given as a pointer to member, so one helper serves every int option of the
    // group.
    static void SetOption(int CGenericOptions::*field, int value) {
        WithOptionsGroup<CGenericOptions>(&COptions::GetGenericOptions,
                                          [&](CGenericOptions& o) { o.*field = value; });
    }
    static int Option(int CGenericOptions::*field) {
        // Stays -1 if the callback does not run, a value that no test expects.
        int value = -1;
        WithOptionsGroup<CGenericOptions>(&COptions::GetGenericOptions,
                                          [&](CGenericOptions& o) { value = o.*field; });
        return value;
    }
    // The sizes as loaded, before any layout stored its own.
    static void FreshSizes() {
        CWndLayoutManager* sizes = CWndLayoutManager::GetInstance();
        sizes->LoadLayoutSizes();
        // Zeroed, the sizes of both window states are filled from the loaded ones by the next
        // layout. Otherwise a height of 300, clamped by a small window in one case, would carry
        // over to the next.
        sizes->m_restoredEditHeight = sizes->m_maximizedEditHeight = 0;
        sizes->m_restoredLibraryWidth = sizes->m_maximizedLibraryWidth = 0;
    }
    CRect Client() const {
        CRect client;
        frame->GetClientRect(&client);
        return client;
    }
    // Where a child window stands in the frame's client coordinates.
    CRect Placed(CWnd* child) const {
        CRect r;
        child->GetWindowRect(&r);
        // The window rectangle comes in screen coordinates, while the frame's stored rectangles
        // count from its client corner.
        frame->ScreenToClient(&r);
        return r;
    }
    Rects PaneRects() const {
        return Rects{frame->GetPaneRect(CReelforgeFrame::kEditRect),
                     frame->GetPaneRect(CReelforgeFrame::kLibraryRect),
                     frame->GetPaneRect(CReelforgeFrame::kCaptionRect),
                     frame->GetPaneRect(CReelforgeFrame::kCanvasRect),
                     frame->GetPaneRect(CReelforgeFrame::kPropertyRect),
                     Placed(Bar())};
    }
    // The rectangles match the windows' places.
    void ExpectWindowsPlaced() const {
        // Hidden panes are checked as well: their windows are moved with the rest, so showing one
        // needs no new layout.
        EXPECT_EQ(Placed(frame->m_timelinePane), frame->GetPaneRect(CReelforgeFrame::kEditRect));
        EXPECT_EQ(Placed(frame->m_libraryPane), frame->GetPaneRect(CReelforgeFrame::kLibraryRect));
        EXPECT_EQ(Placed(frame->m_canvasPane), frame->GetPaneRect(CReelforgeFrame::kCanvasRect));
        EXPECT_EQ(Placed(frame->m_captionPane), frame->GetPaneRect(CReelforgeFrame::kCaptionRect));
        EXPECT_EQ(Placed(frame->m_propertiesPane),
                  frame->GetPaneRect(CReelforgeFrame::kPropertyRect));
    }
    CWnd* Bar() const { return &frame->m_scrollControl; }
    // Reads the pane's own style bit. IsWindowVisible would also depend on whether the parent is
    // shown.
    static bool Visible(CWnd* pane) { return (pane->GetStyle() & WS_VISIBLE) != 0; }
    void Layout(UINT type) {
        // Uses the real client area. Tests with fixed numbers call LayoutPanes themselves with a
        // rectangle of their own.
        frame->LayoutPanes(type, Client());
        test::PumpMessages();
    }

    AppFolders folders;
    CWinApp app{L"test_app"};
    std::unique_ptr<COptions> options;
    // Owned here and deleted only after its frame is closed, since the frame and its panes observe
    // it.
    std::unique_ptr<CTDocument> document;
    // Not owned: the window's destruction ends the object, and Close then clears the pointer.
    PaneFrame* frame = nullptr;
    HWND hwnd = nullptr;
};

// One check for each rectangle, so a failure names the pane that is wrong.
void ExpectRects(const Rects& actual, const Rects& expected) {
    EXPECT_EQ(actual.edit, expected.edit);
    EXPECT_EQ(actual.library, expected.library);
    EXPECT_EQ(actual.caption, expected.caption);
    EXPECT_EQ(actual.canvas, expected.canvas);
    EXPECT_EQ(actual.property, expected.property);
    EXPECT_EQ(actual.bar, expected.bar);
}

// --- creation

TEST_F(FramePanes, TheFramesMakesItsFivePanesAndTheScrollBar) {
    Open(96);
    const struct {
        CWnd* pane;
        const wchar_t* className;
        UINT id;
        bool visible;
    } panes[] = {{frame->m_libraryPane, kLibraryPaneClass, kLibraryPaneId, true},
                 {frame->m_canvasPane, kCanvasPaneClass, kCanvasPaneId, true},
                 {frame->m_timelinePane, kEditPaneClass, kEditPaneId, true},
                 {frame->m_captionPane, kCaptionPaneClass, kCaptionPaneId, false},
                 {frame->m_propertiesPane, kPropertyPaneClass, kPropertyPaneId, false}};
    for (const auto& p : panes) {
        SCOPED_TRACE(p.id);
        ASSERT_NE(p.pane, nullptr);
        ASSERT_TRUE(p.pane->GetSafeHwnd());
        wchar_t name[64] = {};
        ::GetClassNameW(p.pane->GetSafeHwnd(), name, 64);
        EXPECT_EQ(std::wstring(name), std::wstring(p.className));
        EXPECT_EQ(static_cast<UINT>(p.pane->GetDlgCtrlID()), p.id);
        EXPECT_EQ(p.pane->GetParent(), frame);
        const DWORD style = p.pane->GetStyle();
        // The mask leaves out WS_VISIBLE, which differs between the panes and is checked on the
        // next line.
        EXPECT_EQ(style & (WS_CHILD | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | 0x100),
                  WS_CHILD | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | 0x100);
        EXPECT_EQ(Visible(p.pane), p.visible);
    }
    // The canvas and edit panes are their own classes; the canvas's view is the layer view.
    ASSERT_NE(frame->GetCanvasWnd(), nullptr);
    ASSERT_NE(frame->GetEditWnd(), nullptr);
    // The layer view is the same object as the canvas pane's view and not a second one.
    EXPECT_EQ(frame->GetLayerView(), frame->GetCanvasWnd()->GetView().get());
    EXPECT_NE(frame->GetEditWnd()->GetTrackViewer(), nullptr);
    // The scroll bar: child 2045, range 0 to the document's width.
    ASSERT_TRUE(Bar()->GetSafeHwnd());
    EXPECT_EQ(Bar()->GetDlgCtrlID(), static_cast<int>(kTimelineScrollBarId));
    EXPECT_TRUE(Visible(Bar()));
}

TEST_F(FramePanes, TheCanvasPaneIsLaidOutWithTheOthers) {
    Open(96);
    Layout(SIZE_RESTORED);
    ExpectWindowsPlaced();
    const CRect canvas = frame->GetPaneRect(CReelforgeFrame::kCanvasRect);
    EXPECT_FALSE(canvas.IsRectEmpty());
    // The view fills the canvas pane.
    CRect view;
    frame->GetCanvasWnd()->GetView()->GetClientRect(&view);
    EXPECT_EQ(view.Width(), canvas.Width());
    EXPECT_EQ(view.Height(), canvas.Height());
    // The track viewer lies in the edit pane, which spans the client width.
    const CRect viewer = Placed(frame->GetEditWnd()->GetTrackViewer());
    // IntersectRect answers whether the two overlap; the common part itself is written to a
    // temporary and not used.
    EXPECT_TRUE(CRect().IntersectRect(&viewer, &frame->GetPaneRect(CReelforgeFrame::kEditRect)));
    EXPECT_EQ(frame->GetPaneRect(CReelforgeFrame::kEditRect).Width(), Client().Width());
}

// --- layout

TEST_F(FramePanes, RectanglesFollowTheFormulasAtTwoDpiSteps) {
    // Each case hands the frame a client rectangle directly, so the expected numbers do not depend
    // on borders or on the window's real size.
    struct Case {
        int dpi;
        UINT type;
        int property;
        CRect client;
        Rects expected;
    };
    // First case traced: the bar takes the lowest 17 of 800, so its top is 783, and the edit pane
    // above starts at 783 - 343 = 440. The library ends at 160 + 296 = 456, where the canvas
    // starts. The caption is 193 high and ends one pixel above the edit pane, from 246 to 439. In
    // the low window, 450 high, that puts its top at 132 - 193 = -61, which is accepted because
    // the pane is hidden.
    const Case cases[] = {
        // 96 DPI: edit 343 high, library 160 + 296 wide, bar 17 high from x 105 (the title column).
        {96,
         SIZE_RESTORED,
         0,
         CRect(0, 0, 1200, 800),
         {CRect(0, 440, 1200, 783), CRect(0, 1, 456, 440), CRect(456, 246, 1200, 439),
          CRect(456, 1, 1200, 440), CRect(1200, 1, 1200, 440), CRect(105, 783, 1200, 800)}},
        {96,
         SIZE_MAXIMIZED,
         1,
         CRect(0, 0, 1000, 600),
         {CRect(0, 240, 1000, 583), CRect(0, 1, 456, 240), CRect(456, 46, 1000, 239),
          CRect(456, 1, 680, 240), CRect(680, 1, 1000, 240), CRect(105, 583, 1000, 600)}},
        // Too low and too narrow: two thirds of 450 and 800 - 420.
        {96,
         SIZE_RESTORED,
         0,
         CRect(0, 0, 800, 450),
         {CRect(0, 133, 800, 433), CRect(0, 1, 380, 133), CRect(380, -61, 800, 132),
          CRect(380, 1, 800, 133), CRect(800, 1, 800, 133), CRect(105, 433, 800, 450)}},
        // 144 DPI (step 1.5): edit 514, library 240 + 444, bar 25 high from x 157, the
        // property pane exactly 480 wide.
        {144,
         SIZE_RESTORED,
         0,
         CRect(0, 0, 1800, 1100),
         {CRect(0, 561, 1800, 1075), CRect(0, 1, 684, 561), CRect(684, 271, 1800, 560),
          CRect(684, 1, 1800, 561), CRect(1800, 1, 1800, 561), CRect(157, 1075, 1800, 1100)}},
        {144,
         SIZE_MAXIMIZED,
         1,
         CRect(0, 0, 1600, 900),
         {CRect(0, 361, 1600, 875), CRect(0, 1, 684, 361), CRect(684, 71, 1600, 360),
          CRect(684, 1, 1120, 361), CRect(1120, 1, 1600, 361), CRect(157, 875, 1600, 900)}},
        // Two thirds of 700 and 1100 - 630.
        {144,
         SIZE_RESTORED,
         0,
         CRect(0, 0, 1100, 700),
         {CRect(0, 209, 1100, 675), CRect(0, 1, 470, 209), CRect(470, -81, 1100, 208),
          CRect(470, 1, 1100, 209), CRect(1100, 1, 1100, 209), CRect(157, 675, 1100, 700)}},
    };
    // Zero matches no case, so the first one opens a frame. Cases of equal DPI stand together and
    // share a frame, which gives two frames for the six cases.
    int openDpi = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.dpi) + " " + std::to_string(c.client.Width()));
        if (c.dpi != openDpi) {
            Open(c.dpi);
            openDpi = c.dpi;
        }
        // The option has to be set before the layout, which decides by it whether the canvas gives
        // up 320 pixels, or 480 at 144 DPI, to the property pane.
        SetOption(&CGenericOptions::showPropertyWnd, c.property);
        // Needed because the frame is shared: the narrow case stores its clamped 300 and 380.
        FreshSizes();
        frame->LayoutPanes(c.type, c.client);
        test::PumpMessages();
        ExpectRects(PaneRects(), c.expected);
        ExpectWindowsPlaced();
        EXPECT_TRUE(Visible(frame->m_libraryPane));
        EXPECT_TRUE(Visible(frame->m_canvasPane));
        EXPECT_TRUE(Visible(frame->m_timelinePane));
        // The caption pane gets a rectangle in every layout but stays hidden until a caption is
        // edited.
        EXPECT_FALSE(Visible(frame->m_captionPane));
        EXPECT_EQ(Visible(frame->m_propertiesPane), c.property != 0);
    }
}

// A clamped size belongs to its own window state: the other state keeps its own.
TEST_F(FramePanes, AClampedLayoutKeepsTheOtherStatesSizes) {
    Open(96);
    SetOption(&CGenericOptions::showPropertyWnd, 0);
    FreshSizes();
    CWndLayoutManager* sizes = CWndLayoutManager::GetInstance();
    // Large enough that nothing is clamped: two thirds of 1000 is 666, above 343, and 1600 - 420
    // is 1180, above 456. Both window states take the loaded sizes.
    frame->LayoutPanes(SIZE_MAXIMIZED, CRect(0, 0, 1600, 1000));
    EXPECT_EQ(sizes->m_restoredEditHeight, 343);
    EXPECT_EQ(sizes->m_maximizedEditHeight, 343);
    EXPECT_EQ(sizes->m_restoredLibraryWidth, 456);
    EXPECT_EQ(sizes->m_maximizedLibraryWidth, 456);

    frame->LayoutPanes(SIZE_RESTORED, CRect(0, 0, 800, 450));
    // Two thirds of 450 is 300 and 800 - 420 is 380. Both go to the restored state and to the
    // sizes in use, while the maximised ones stay.
    EXPECT_EQ(sizes->m_restoredEditHeight, 300);
    EXPECT_EQ(sizes->m_maximizedEditHeight, 343);
    EXPECT_EQ(sizes->m_editHeight, 300);
    EXPECT_EQ(sizes->m_restoredLibraryWidth, 380);
    EXPECT_EQ(sizes->m_maximizedLibraryWidth, 456);
    EXPECT_EQ(sizes->m_libraryWidth, 380);

    // Maximised again: its own sizes.
    frame->LayoutPanes(SIZE_MAXIMIZED, CRect(0, 0, 1600, 1000));
    EXPECT_EQ(frame->GetPaneRect(CReelforgeFrame::kEditRect).Height(), 343);
    EXPECT_EQ(frame->GetPaneRect(CReelforgeFrame::kLibraryRect).Width(), 456);
    // A clamp in the maximised window leaves the restored width alone.
    frame->LayoutPanes(SIZE_MAXIMIZED, CRect(0, 0, 700, 1000));
    // 700 - 420 leaves 280 for the library, less than its 456.
    EXPECT_EQ(sizes->m_maximizedLibraryWidth, 280);
    EXPECT_EQ(sizes->m_restoredLibraryWidth, 456);
}

TEST_F(FramePanes, AMinimisedFrameOrAMissingPaneLaysNothingOut) {
    Open(96);
    FreshSizes();
    Layout(SIZE_RESTORED);
    const Rects before = PaneRects();
    // A minimised window has no useful client area, so the rectangles of the last layout must
    // survive.
    frame->LayoutPanes(SIZE_MINIMIZED, CRect(0, 0, 900, 700));
    ExpectRects(PaneRects(), before);
    // Takes the pane away while keeping its pointer. With one of the panes null, a layout has to
    // return before it changes a single rectangle.
    CWnd* caption = std::exchange(frame->m_captionPane, nullptr);
    frame->LayoutPanes(SIZE_RESTORED, CRect(0, 0, 900, 700));
    ExpectRects(PaneRects(), before);
    // The caption splitter needs its pane.
    POINT offset{0, 10};
    EXPECT_EQ(::SendMessage(hwnd, WM_RF_CAPTION_SPLITTER, 0, reinterpret_cast<LPARAM>(&offset)), 0);
    // Put back before TearDown, so the frame is destroyed with all its panes in place.
    frame->m_captionPane = caption;
}

// --- splitters

TEST_F(FramePanes, SplitterMessagesMoveTheBoundariesAndKeepTheSizes) {
    Open(96);
    SetOption(&CGenericOptions::showPropertyWnd, 0);
    FreshSizes();
    // A fixed rectangle gives the round starting numbers 440 and 456 that the moves below count
    // from.
    frame->LayoutPanes(SIZE_RESTORED, CRect(0, 0, 1200, 800));
    CWndLayoutManager* sizes = CWndLayoutManager::GetInstance();

    // The edit pane 40 pixels higher.
    POINT up{0, -40};
    // The edit splitter passes its offset by address. The local POINT is good enough, because
    // SendMessage returns only after the frame has used it.
    EXPECT_EQ(::SendMessage(hwnd, WM_RF_EDIT_PANE_SPLITTER, 0, reinterpret_cast<LPARAM>(&up)), 1);
    test::PumpMessages();
    Rects r = PaneRects();
    // The top moves from 440 to 400 and the bottom stays at 783, so the height grows from 343 to
    // 383.
    EXPECT_EQ(r.edit, CRect(0, 400, 1200, 783));
    EXPECT_EQ(r.library, CRect(0, 1, 456, 400));
    EXPECT_EQ(r.canvas, CRect(456, 1, 1200, 400));
    // The caption keeps its height of 193 but now ends right at the edit pane's top: 400 - 193 =
    // 207. A full layout leaves one pixel between them and would give 206.
    EXPECT_EQ(r.caption, CRect(456, 207, 1200, 400));
    EXPECT_EQ(r.property.bottom, 400);
    ExpectWindowsPlaced();
    EXPECT_FALSE(Visible(frame->m_captionPane));
    EXPECT_FALSE(Visible(frame->m_propertiesPane));
    // A splitter move is the user's choice and is stored for both window states, unlike a clamp,
    // which belongs to one state.
    for (int height :
         {sizes->m_restoredEditHeight, sizes->m_editHeight, sizes->m_maximizedEditHeight})
        EXPECT_EQ(height, 383);
    for (int width :
         {sizes->m_restoredLibraryWidth, sizes->m_libraryWidth, sizes->m_maximizedLibraryWidth})
        EXPECT_EQ(width, 456);

    // The library 44 pixels wider: the canvas and caption follow.
    EXPECT_EQ(::SendMessage(hwnd, WM_RF_LIBRARY_SPLITTER, 0, 44), 1);
    test::PumpMessages();
    r = PaneRects();
    // The library splitter sends the distance itself as the LPARAM and not an address: 456 + 44 =
    // 500.
    EXPECT_EQ(r.library, CRect(0, 1, 500, 400));
    EXPECT_EQ(r.canvas, CRect(500, 1, 1200, 400));
    EXPECT_EQ(r.caption.left, 500);
    ExpectWindowsPlaced();
    for (int width :
         {sizes->m_restoredLibraryWidth, sizes->m_libraryWidth, sizes->m_maximizedLibraryWidth})
        EXPECT_EQ(width, 500);
    // Narrower again, by a negative distance.
    EXPECT_EQ(::SendMessage(hwnd, WM_RF_LIBRARY_SPLITTER, 0, static_cast<LPARAM>(-20)), 1);
    // The sign must survive the way through LPARAM: 500 - 20 = 480. Read as unsigned, it would be
    // a huge distance to the right.
    EXPECT_EQ(frame->GetPaneRect(CReelforgeFrame::kLibraryRect).right, 480);
    EXPECT_EQ(sizes->m_restoredLibraryWidth, 480);

    // The caption pane 25 pixels lower: the canvas bottom follows, the editor lays out again.
    POINT down{0, 25};
    EXPECT_EQ(::SendMessage(hwnd, WM_RF_CAPTION_SPLITTER, 0, reinterpret_cast<LPARAM>(&down)), 1);
    test::PumpMessages();
    r = PaneRects();
    // The caption's top and the canvas's bottom move by the same 25, from 207 to 232 and from 400
    // to 425. The message also shows the caption pane, which was hidden until now.
    EXPECT_EQ(r.caption.top, 232);
    EXPECT_EQ(r.canvas.bottom, 425);
    EXPECT_TRUE(Visible(frame->m_captionPane));
    // One entry only: the two earlier splitters did not touch the caption editor.
    EXPECT_EQ(frame->calls, std::vector<std::string>{"editor relayout"});
}

// A real drag of the edit pane's splitter: the tracking bar stops at its limits, the pane reports
// the offset and the frame moves the boundary by it.
TEST_F(FramePanes, DraggingTheEditSplitterStopsAtItsLimits) {
    Open(96);
    const struct {
        int pull;
        bool up;
    } cases[] = {{-2000, true}, {2000, false}, {-30, true}};
    // Presses far apart in time, so that none counts as a double click.
    DWORD clock = 5000;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pull);
        // Each drag starts from the loaded height, so the order of the cases does not matter.
        FreshSizes();
        Layout(SIZE_RESTORED);
        const CRect client = Client();
        const CRect before = frame->GetPaneRect(CReelforgeFrame::kEditRect);
        // Two pixels below the pane's top edge, where its splitter lies. The mouse helpers work in
        // screen coordinates, hence the conversion.
        CPoint press(300, 2);
        frame->m_timelinePane->ClientToScreen(&press);
        clock += 5000;
        test::PressMouse(test::Button::Left, press, clock += 1000);
        test::PumpMessages();
        // Pulled far beyond both limits in two of the cases, in one single move, so the stop
        // cannot depend on small steps.
        test::MoveMouse(POINT{press.x, press.y + c.pull}, clock += 10);
        test::PumpMessages();
        test::ReleaseMouse(test::Button::Left, POINT{press.x, press.y + c.pull}, clock += 10);
        test::PumpMessages();
        const CRect after = frame->GetPaneRect(CReelforgeFrame::kEditRect);
        // Only the upper edge moves; the bottom stays on the scroll bar.
        EXPECT_EQ(after.bottom, before.bottom);
        // The upper limit is the same two thirds of the client height that a layout clamps to, so
        // the next layout does not change the height again.
        if (c.pull == -2000)
            EXPECT_EQ(after.Height(), 2 * client.Height() / 3);
        else if (c.pull == 2000)
            EXPECT_EQ(after.Height(), CEditWnd::MinimumHeight());
        else
            EXPECT_EQ(after.top, before.top - 30);
        // The canvas has to end exactly where the edit pane begins, or a gap or an overlap would
        // show.
        EXPECT_EQ(frame->GetPaneRect(CReelforgeFrame::kCanvasRect).bottom, after.top);
        EXPECT_EQ(CWndLayoutManager::GetInstance()->m_editHeight, after.Height());
        ExpectWindowsPlaced();
    }
}

// --- toggles

TEST_F(FramePanes, ThePropertyPaneToggledTwiceRestoresEveryRectangle) {
    Open(96);
    SetOption(&CGenericOptions::showPropertyWnd, 0);
    FreshSizes();
    Layout(SIZE_RESTORED);
    const Rects before = PaneRects();
    const CRect client = Client();

    ::SendMessage(hwnd, kMsgTogglePropertyPane, 0, 0);
    test::PumpMessages();
    EXPECT_EQ(Option(&CGenericOptions::showPropertyWnd), 1);
    EXPECT_TRUE(Visible(frame->m_propertiesPane));
    // The property pane takes its 320 pixels from the canvas's right side; the library and the
    // edit pane keep theirs.
    EXPECT_EQ(frame->GetPaneRect(CReelforgeFrame::kCanvasRect).right, client.right - 320);
    EXPECT_EQ(frame->GetPaneRect(CReelforgeFrame::kPropertyRect),
              CRect(client.right - 320, before.property.top, client.right, before.property.bottom));
    ExpectWindowsPlaced();

    ::SendMessage(hwnd, kMsgTogglePropertyPane, 0, 0);
    test::PumpMessages();
    EXPECT_EQ(Option(&CGenericOptions::showPropertyWnd), 0);
    EXPECT_FALSE(Visible(frame->m_propertiesPane));
    // Hiding the pane must give the 320 pixels back in full, so that repeated toggling does not
    // make the canvas drift.
    ExpectRects(PaneRects(), before);
    ExpectWindowsPlaced();
}

TEST_F(FramePanes, HidingTheLibraryLeavesItsStripAndShowingRestoresTheRestoredWidth) {
    Open(96);
    SetOption(&CGenericOptions::showTabpageContainer, 1);
    FreshSizes();
    CWndLayoutManager* sizes = CWndLayoutManager::GetInstance();
    // The maximised width is too wide for the window: clamped, it leaves the restored width.
    const int limit = Client().Width() - 420;
    // The two states get different widths on purpose, so the width restored later shows which one
    // was used.
    sizes->m_restoredLibraryWidth = 500;
    sizes->m_maximizedLibraryWidth = limit + 40;
    Layout(SIZE_MAXIMIZED);
    // The stored width was 40 over the limit, so the clamp brings it to client width - 420, and
    // 500 stays stored for the restored state.
    EXPECT_EQ(frame->GetPaneRect(CReelforgeFrame::kLibraryRect).Width(), limit);
    EXPECT_EQ(sizes->m_restoredLibraryWidth, 500);
    const int editTop = frame->GetPaneRect(CReelforgeFrame::kEditRect).top;

    // The answer 1 means that the option changed. Asking for the state already in force gives 0.
    EXPECT_EQ(::SendMessage(hwnd, WM_RF_SHOW_LIBRARY_PANE, 0, 0), 1);
    test::PumpMessages();
    EXPECT_EQ(Option(&CGenericOptions::showTabpageContainer), 0);
    // Only the fixed strip of 160 remains, the first part of the 160 + 296 that make the full
    // width at 96 DPI.
    EXPECT_EQ(frame->GetPaneRect(CReelforgeFrame::kLibraryRect), CRect(0, 1, 160, editTop));
    EXPECT_EQ(frame->GetPaneRect(CReelforgeFrame::kCanvasRect).left, 160);
    EXPECT_EQ(frame->GetPaneRect(CReelforgeFrame::kCanvasRect).bottom, editTop);
    ExpectWindowsPlaced();
    // Asked again to hide: nothing to change.
    EXPECT_EQ(::SendMessage(hwnd, WM_RF_SHOW_LIBRARY_PANE, 0, 0), 0);

    EXPECT_EQ(::SendMessage(hwnd, WM_RF_SHOW_LIBRARY_PANE, 1, 0), 1);
    test::PumpMessages();
    EXPECT_EQ(Option(&CGenericOptions::showTabpageContainer), 1);
    // The library returns at 500, the restored state's width, although the last full layout was
    // the maximised one.
    EXPECT_EQ(frame->GetPaneRect(CReelforgeFrame::kLibraryRect), CRect(0, 1, 500, editTop));
    EXPECT_EQ(frame->GetPaneRect(CReelforgeFrame::kCanvasRect).left, 500);
    EXPECT_TRUE(Visible(frame->m_libraryPane));
    EXPECT_FALSE(Visible(frame->m_captionPane));
    ExpectWindowsPlaced();

    // With caption editing open, the caption pane comes under the canvas.
    frame->captionEditingOpen = true;
    // Gives 0 because the library is shown already, yet the panes are arranged again: this is what
    // brings up the caption pane.
    EXPECT_EQ(::SendMessage(hwnd, WM_RF_SHOW_LIBRARY_PANE, 1, 0), 0);
    test::PumpMessages();
    const CRect caption = frame->GetPaneRect(CReelforgeFrame::kCaptionRect);
    const CRect canvas = frame->GetPaneRect(CReelforgeFrame::kCanvasRect);
    EXPECT_TRUE(Visible(frame->m_captionPane));
    // The canvas is cut short one pixel above the caption pane, where it otherwise reaches down to
    // the edit pane.
    EXPECT_EQ(canvas.bottom, caption.top - 1);
    EXPECT_EQ(caption.left, canvas.left);
    EXPECT_EQ(caption.right, canvas.right);
}

// --- the caption pane

TEST_F(FramePanes, TheCaptionPaneOpensUnderTheCanvasForACaptionAndClosesWithout) {
    Open(96);
    FreshSizes();
    Layout(SIZE_RESTORED);
    const Rects laid = PaneRects();
    // A local object, so the editor has to be closed with null before this test ends.
    CTCaption caption(nullptr, document.get());

    frame->ShowCaptionEditor(&caption, 1);
    test::PumpMessages();
    Rects r = PaneRects();
    EXPECT_TRUE(Visible(frame->m_captionPane));
    // The caption pane opens in the rectangle that the layout had already worked out, and only the
    // canvas has to give way.
    EXPECT_EQ(r.canvas.bottom, laid.caption.top - 1);
    EXPECT_EQ(r.caption,
              CRect(laid.canvas.left, laid.caption.top, laid.canvas.right, laid.caption.bottom));
    ExpectWindowsPlaced();

    frame->ShowCaptionEditor(nullptr, 0);
    test::PumpMessages();
    EXPECT_FALSE(Visible(frame->m_captionPane));
    EXPECT_EQ(frame->GetPaneRect(CReelforgeFrame::kCanvasRect).bottom, laid.edit.top);
    // Closing adds no entry: with a null caption the pane is hidden and the editor is not called.
    EXPECT_EQ(frame->calls, std::vector<std::string>{"editor caption 1"});

    // No selected caption under the playhead: the pane stays closed and the library's Captions
    // page reloads.
    frame->calls.clear();
    frame->RefreshCaptionPane(1);
    EXPECT_FALSE(Visible(frame->m_captionPane));
    EXPECT_EQ(frame->calls, std::vector<std::string>{"library page 2"});
    // While the preview plays nothing happens.
    frame->calls.clear();
    // The state is set directly so that no real playback is needed, and it is put back before the
    // checks and the closing of the frame.
    frame->GetCanvasWnd()->GetPreviewController()->m_playState = 2;
    frame->RefreshCaptionPane(1);
    frame->GetCanvasWnd()->GetPreviewController()->m_playState = 1;
    EXPECT_TRUE(frame->calls.empty());
}

// --- horizontal scrolling

// The zoom level at which one frame is as wide as the pixels asked for, or -1.
int LevelWithFrameWidth(int pixels) {
    // The search works on the shared timeline and leaves it at the level found, so callers hold a
    // ZoomLevelGuard.
    CTimeline& timeline = CTimeline::GetInstance();
    for (int level = 0; level < 50; ++level) {
        timeline.SetZoomLevel(level);
        // The width alone is not enough: positions are rounded to frames only where a frame is
        // wider than a pixel, so the level has to satisfy both.
        if (timeline.GetCurrentUnit().TimeToPixel(CTimeStamp(0, 1, 0, 30)) == pixels &&
            timeline.GetCurrentUnit().IsFrameWiderThanPixel())
            return level;
    }
    return -1;
}

int LevelWithoutFrameRounding() {
    // Finds the first level at which every pixel is a valid position. Like the search above, it
    // leaves the timeline there.
    CTimeline& timeline = CTimeline::GetInstance();
    for (int level = 0; level < 50; ++level) {
        timeline.SetZoomLevel(level);
        if (!timeline.GetCurrentUnit().IsFrameWiderThanPixel())
            return level;
    }
    return -1;
}

class ZoomLevelGuard {
public:
    // Notes the level when constructed, so it must come before any search. The destructor restores
    // it even when a failing ASSERT leaves the test early.
    ZoomLevelGuard() : m_level(CTimeline::GetInstance().GetCurrentUnit().GetLevel()) {}
    ~ZoomLevelGuard() { CTimeline::GetInstance().SetZoomLevel(m_level); }

private:
    int m_level;
};

TEST(TimelineScrollClamp, PositionsStayInTheRangeAndOnFrames) {
    ZoomLevelGuard guard;
    // There is no fixture here to set the DPI, so the test does it before it measures frame
    // widths.
    CDpiScale::SetScreenDpi(96, 96);
    const int four = LevelWithFrameWidth(4);
    ASSERT_GE(four, 0);
    const int none = LevelWithoutFrameRounding();
    ASSERT_GE(none, 0);
    struct Case {
        int level;
        int position, maximum, page;
        int expected;
    };
    // With frames at multiples of 4, 7 goes to 8, while 6 lies midway and goes down to 4. The
    // largest position is maximum - page: with 1004 and 100 it is 904, so 903 may go up to 904,
    // but with 1003 it is 903 and the result is 900. A page wider than the range leaves only 0.
    const Case cases[] = {
        // A frame 4 pixels wide: the nearest multiple, a tie to the lower one.
        {four, 7, 1000, 100, 8},
        {four, 5, 1000, 100, 4},
        {four, 6, 1000, 100, 4},
        {four, 8, 1000, 100, 8},
        {four, 2, 1000, 100, 0},
        {four, 1, 1000, 100, 0},
        {four, 3, 1000, 100, 4},
        // Past the end: maximum - page, then a frame's position not beyond it.
        {four, 2000, 1000, 100, 900},
        {four, 950, 1002, 100, 900},
        {four, 903, 1004, 100, 904},
        // The next frame would pass the end: the lower one.
        {four, 903, 1003, 100, 900},
        // Before the start and a page wider than the range.
        {four, -13, 1000, 100, 0},
        {four, 50, 80, 100, 0},
        // A frame no wider than a pixel: every position.
        {none, 7, 1000, 100, 7},
        {none, 5, 1000, 100, 5},
        {none, 1500, 1000, 100, 900},
        {none, -1, 1000, 100, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.level) + ": " + std::to_string(c.position) + " in " +
                     std::to_string(c.maximum) + "/" + std::to_string(c.page));
        CTimeline::GetInstance().SetZoomLevel(c.level);
        // The function changes its argument in place, so the constant case needs a copy.
        int position = c.position;
        ClampTimelineScrollX(position, c.maximum, c.page);
        EXPECT_EQ(position, c.expected);
    }
}

TEST_F(FramePanes, EveryScrollCodeMovesTheTimelineWithinItsRange) {
    ZoomLevelGuard guard;
    Open(96);
    // At such a level no rounding to frames takes part, and the steps can be checked exactly.
    const int level = LevelWithoutFrameRounding();
    ASSERT_GE(level, 0);
    CTimeline::GetInstance().SetZoomLevel(level);
    CTrackViewerLink* view = document->GetView();
    ASSERT_NE(view, nullptr);
    const int contentWidth = document->GetScrollWidth(view->GetViewRect());
    // The content must be wider than the range of 600 set below; a range beyond the content would
    // be shrunk and nMax would change.
    ASSERT_GT(contentWidth, 600);
    // A line is 20 and a page is the bar's page of 100. The last position is 600 - 100 = 500, so a
    // page right from 450 stops at 500, and a line left from 10 stops at 0. The end of a scroll
    // moves nothing.
    const struct {
        WORD code;
        int from;
        int expected;
    } cases[] = {
        {SB_LINELEFT, 300, 280},  {SB_LINERIGHT, 300, 320}, {SB_PAGELEFT, 300, 200},
        {SB_PAGERIGHT, 300, 400}, {SB_PAGERIGHT, 450, 500}, {SB_LINELEFT, 10, 0},
        {SB_LEFT, 300, 0},        {SB_RIGHT, 300, 500},     {SB_ENDSCROLL, 300, 300},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.code) + " from " + std::to_string(c.from));
        // The bar is set up afresh for each code, so no case depends on where the one before it
        // ended.
        SCROLLINFO info{sizeof(SCROLLINFO), SIF_RANGE | SIF_PAGE | SIF_POS, 0, 600, 100, c.from, 0};
        frame->m_scrollControl.SetScrollInfo(&info, FALSE);
        ::SendMessage(hwnd, WM_HSCROLL, MAKEWPARAM(c.code, 0),
                      reinterpret_cast<LPARAM>(Bar()->GetSafeHwnd()));
        SCROLLINFO now{sizeof(SCROLLINFO), SIF_ALL, 0, 0, 0, 0, 0};
        frame->m_scrollControl.GetScrollInfo(&now, SIF_ALL);
        EXPECT_EQ(now.nPos, c.expected);
        EXPECT_EQ(now.nMax, 600);
        // The bar and the document must agree, since the view draws by the document's offset.
        EXPECT_EQ(document->GetScrollX(), c.expected);
    }

    // A range wider than the content shrinks to it, or to what the page needs.
    SCROLLINFO wide{
        sizeof(SCROLLINFO), SIF_RANGE | SIF_PAGE | SIF_POS, 0, contentWidth + 5000, 100, 200, 0};
    // The range starts 5000 beyond the content, as it can after a scroll past the end.
    frame->m_scrollControl.SetScrollInfo(&wide, FALSE);
    ::SendMessage(hwnd, WM_HSCROLL, MAKEWPARAM(SB_PAGERIGHT, 0),
                  reinterpret_cast<LPARAM>(Bar()->GetSafeHwnd()));
    SCROLLINFO now{sizeof(SCROLLINFO), SIF_ALL, 0, 0, 0, 0, 0};
    frame->m_scrollControl.GetScrollInfo(&now, SIF_ALL);
    EXPECT_EQ(now.nPos, 300);
    // The page right goes from 200 to 300, and a page of 100 from there needs a range of 400. The
    // content is wider than 600 here, so its width is the larger value.
    EXPECT_EQ(now.nMax, std::max(contentWidth, 400));
    // The shrunk range also becomes the document's width, which keeps the next scroll from growing
    // it again.
    EXPECT_EQ(document->GetWidth(), now.nMax);
}

// Dragging the thumb to the far right keeps the position at maximum - page.
TEST_F(FramePanes, TheThumbDraggedToTheRightEndStopsAtTheLastPage) {
    ZoomLevelGuard guard;
    Open(96);
    const int level = LevelWithoutFrameRounding();
    ASSERT_GE(level, 0);
    CTimeline::GetInstance().SetZoomLevel(level);
    const int contentWidth = document->GetScrollWidth(document->GetView()->GetViewRect());
    // The page is 300, so the last position is the content width less 300.
    SCROLLINFO info{sizeof(SCROLLINFO), SIF_RANGE | SIF_PAGE | SIF_POS, 0, contentWidth, 300, 0, 0};
    frame->m_scrollControl.SetScrollInfo(&info, TRUE);
    test::PumpMessages();
    auto& bar = frame->m_scrollControl;
    // The press has to hit the thumb itself, because a press beside it would page instead of drag.
    CPoint thumb = bar.ThumbRect().CenterPoint();
    bar.ClientToScreen(&thumb);
    CRect barRect;
    bar.GetWindowRect(&barRect);
    DWORD clock = 9000;
    test::PressMouse(test::Button::Left, thumb, clock += 1000);
    test::PumpMessages();
    // Released 400 pixels beyond the bar's end, so the raw thumb position lies outside the range
    // and has to be clamped.
    test::MoveMouse(POINT{barRect.right + 400, thumb.y}, clock += 10);
    test::PumpMessages();
    test::ReleaseMouse(test::Button::Left, POINT{barRect.right + 400, thumb.y}, clock += 10);
    test::PumpMessages();
    SCROLLINFO now{sizeof(SCROLLINFO), SIF_ALL, 0, 0, 0, 0, 0};
    bar.GetScrollInfo(&now, SIF_ALL);
    EXPECT_EQ(now.nPos, contentWidth - 300);
    EXPECT_EQ(document->GetScrollX(), contentWidth - 300);
}

TEST_F(FramePanes, SettingTheScrollOffsetReportsWhetherTheBarChanged) {
    ZoomLevelGuard guard;
    Open(96);
    // Without rounding to frames, 250 is kept as it is.
    CTimeline::GetInstance().SetZoomLevel(LevelWithoutFrameRounding());
    document->SetWidth(3000);
    CRect bar;
    Bar()->GetClientRect(&bar);
    // True means that the bar's range, page or position changed by the call.
    EXPECT_TRUE(frame->SetTimelineScrollX(250, 0));
    EXPECT_EQ(document->GetScrollX(), 250);
    SCROLLINFO now{sizeof(SCROLLINFO), SIF_ALL, 0, 0, 0, 0, 0};
    frame->m_scrollControl.GetScrollInfo(&now, SIF_ALL);
    EXPECT_EQ(now.nMin, 0);
    EXPECT_EQ(now.nMax, 3000);
    // The page is the visible width of the bar in pixels, so one page is as much of the timeline
    // as the bar spans.
    EXPECT_EQ(static_cast<int>(now.nPage), bar.Width());
    EXPECT_EQ(now.nPos, 250);
    // The same again changes nothing.
    EXPECT_FALSE(frame->SetTimelineScrollX(250, 0));
    // Past the end: the last page; then the drag extent lets the range grow.
    EXPECT_TRUE(frame->SetTimelineScrollX(9000, 0));
    // 9000 is beyond the width of 3000, so the offset ends one page before it.
    EXPECT_EQ(document->GetScrollX(), 3000 - bar.Width());
    document->SetDragExtent(5000);
    // With 0 as the second argument the drag extent of 5000 is ignored, nothing changes and the
    // answer is false. With 1, in the next call, the range grows to 5000.
    EXPECT_FALSE(frame->SetTimelineScrollX(3000 - bar.Width(), 0));
    EXPECT_TRUE(frame->SetTimelineScrollX(4000, 1));
    frame->m_scrollControl.GetScrollInfo(&now, SIF_ALL);
    EXPECT_EQ(now.nMax, 5000);
    // 4000 is reached only if a page still fits behind it; with a bar wider than 1000 pixels the
    // limit is lower.
    EXPECT_EQ(document->GetScrollX(), std::min(4000, 5000 - bar.Width()));

    // Message 1249 does the same.
    document->SetDragExtent(0);
    ::SendMessage(hwnd, kMsgSetTimelineScrollX, 120, 0);
    // The message carries the position in WPARAM, and with the drag extent back at 0 the plain
    // width rules again.
    EXPECT_EQ(document->GetScrollX(), 120);
}

// --- the document's observers

TEST_F(FramePanes, TheFrameAndThePanesObserveTheDocumentInTheirOrder) {
    Open(96);
    std::vector<std::string> observed;
    frame->observed = &observed;
    // These panes have no windows; the frame needs only the pointers to register them. They stand
    // in so that each one leaves its name in the log.
    ObservingPlainPane canvas("canvas", &observed), properties("properties", &observed),
        caption("caption", &observed), library("library", &observed);
    // The real panes are kept aside, because the frame must have them back before it closes.
    CWnd* saved[] = {std::exchange(frame->m_canvasPane, &canvas),
                     std::exchange(frame->m_propertiesPane, &properties),
                     std::exchange(frame->m_captionPane, &caption),
                     std::exchange(frame->m_libraryPane, &library)};
    // A second document, so that these registrations do not mix with those on the frame's own. It
    // is declared after the panes and is therefore destroyed before them.
    CTDocument other;
    frame->RegisterDocumentObservers(other);
    CObserverNotificationData data;
    data.kind = 2;
    other.Notify(&data);
    const std::vector<std::string> expected{"frame", "canvas", "properties", "caption", "library"};
    EXPECT_EQ(observed, expected);
    // The frame, the four panes and the player toolbar make six. The toolbar is real and writes no
    // name, so the log has five.
    EXPECT_EQ(other.GetObserverCount(), 6u) << "the player toolbar among them";
    // Without this the frame would keep pointers to local objects that are gone when TearDown
    // closes it; the same holds for the log.
    frame->m_canvasPane = saved[0];
    frame->m_propertiesPane = saved[1];
    frame->m_captionPane = saved[2];
    frame->m_libraryPane = saved[3];
    frame->observed = nullptr;
}

TEST_F(FramePanes, ThePlayerToolbarDrivesTheCanvasPreview) {
    Open(96);
    CPlayerToolBarWnd* toolbar = frame->GetEditWnd()->GetPlayerToolBarWnd();
    ASSERT_NE(toolbar, nullptr);
    EXPECT_EQ(toolbar->GetDlgCtrlID(), 2044);
    EXPECT_NE(toolbar->GetPreviewController(), nullptr);
    // Both must hold the same controller, or the toolbar's buttons would act on a preview that is
    // not the one on the canvas.
    EXPECT_EQ(toolbar->GetPreviewController(), frame->GetCanvasWnd()->GetPreviewController());
}

// Every kind passes the frame, whether it answers it or not, on to the observers after it.
TEST_F(FramePanes, EveryKindReachesTheObserversAfterTheFrame) {
    Open(96);
    FreshSizes();
    Layout(SIZE_RESTORED);
    KindRecorder after;
    // Registered after the frame and its panes, so it is told last and shows whether a kind got
    // past them all.
    document->Register(&after);
    std::vector<int> sent;
    for (int kind = 1; kind <= 73; ++kind) {
        CObserverNotificationData data;
        data.kind = kind;
        document->Notify(&data);
        sent.push_back(kind);
        // Work that a kind posted is finished before the next one is sent, so the kinds do not
        // mix.
        test::PumpMessages();
    }
    // Each kind has to arrive once and in the order sent, from 1 to 73.
    EXPECT_EQ(after.kinds, sent);
    // The recorder goes before the document: nothing may tell it after this test.
    Close();
}

} // namespace
