// The timeline pane and its edit toolbar inside a frame stand-in: the bands, the toolbar's
// layout, zoom, seeking and enabled looks, the wheel's routing, the splitter and the drop tests.
#include "TimelineWindowFixture.h"
#include "app/EditToolbarWnd.h"
#include "app/EditWnd.h"
#include "document/AppServices.h"
#include "document/MediaInfo.h"
#include "document/TVideo.h"
#include "document/TimelineItems.h"
#include "editing/Command.h"
#include "editing/CopyPasteController.h"
#include "platform/mfc/ScrollBar.h"
#include "platform/mfc/TipWindow.h"
#include "platform/win/NativePath.h"
#include "settings/GenericOptions.h"
#include "timeline_view/TrackTitleWnd.h"
#include "timeline_view/TrackViewerAccessory.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

namespace {

using namespace rf::mfc::test;

// The frame's side of the pane: the splitter offsets it is sent and a child standing for its
// horizontal timeline scroll bar.
class PaneFrame : public FrameStandIn {
public:
    // One entry for each kMsgEditPaneSplitter that carries a point. Tests clear it before a drag,
    // so its size tells how often that drag was reported.
    std::vector<POINT> splitterOffsets;

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        // The offset arrives as a pointer in lParam, so the point is copied while the sender's
        // call is still running. The message then goes on to the base class like the others.
        if (message == kMsgEditPaneSplitter && lParam)
            splitterOffsets.push_back(*reinterpret_cast<const POINT*>(lParam));
        return FrameStandIn::WindowProc(message, wParam, lParam);
    }
};

// Swaps the base fixture's frame for a PaneFrame and gives each test a document with five tracks.
// The pane itself is not made in SetUp: a test first arranges scale, language or clips and then
// calls MakePane. Toolbar() and Viewer() dereference the pane, so they need that call first.
class EditPaneTest : public TimelineWindowTest {
protected:
    static constexpr int kPaneWidth = 1000;
    static constexpr int kPaneHeight = 400;
    // At this level one second is 100 pixels wide, which the seeking and drop tests use to turn
    // positions into times.
    static constexpr int kZoom = 40;

    void SetUp() override {
        TimelineWindowTest::SetUp();
        // The base class has already made its own frame. It is destroyed here, and the main window
        // pointer and the document link move to paneFrame, so that what the pane sends reaches the
        // recording frame.
        frame.DestroyWindow();
        ASSERT_TRUE(paneFrame.CreatePopup(RECT{0, 0, 1100, 900}));
        app.m_pMainWnd = &paneFrame;
        paneFrame.document = &document;
        // The wheel test compares this window's handle with the lParam of the forwarded
        // WM_HSCROLL, so it needs the id by which the frame's scroll bar is found.
        ASSERT_TRUE(scrollBar.Create(nullptr, L"", WS_CHILD | WS_VISIBLE, CRect(0, 880, 1100, 900),
                                     &paneFrame, kFrameTimelineScrollBarId));
        // The slider, the scale and the stored zoom start equal.
        WithOptionsGroup<CGenericOptions>(&COptions::GetGenericOptions,
                                          [](CGenericOptions& g) { g.timeLineZoomFactor = kZoom; });
        CTimeline::GetInstance().SetZoomLevel(kZoom);
        AddTracks(5);
    }
    void DestroyWindows() override {
        // The pane is a child window of paneFrame, so it goes before its parent does.
        pane.reset();
        scrollBar.DestroyWindow();
        paneFrame.DestroyWindow();
    }
    // The default rectangle runs from y 100 to y 500 in the frame. A failed ASSERT here leaves
    // only this helper, not the calling test.
    void MakePane(const CRect& rect = CRect(0, 500 - kPaneHeight, kPaneWidth, 500)) {
        pane = std::make_unique<CEditWnd>();
        ASSERT_TRUE(pane->Create(&paneFrame, rect));
        paneFrame.viewer = pane->GetTrackViewer();
        ASSERT_NE(pane->GetTrackViewer(), nullptr);
        // The viewer asks this query whether playback is stopped. The tests have no player, so the
        // answer is fixed to yes.
        pane->GetTrackViewer()->SetPlaybackStoppedQuery([] { return true; });
        PumpMessages();
    }
    CEditToolbarWnd& Toolbar() { return *pane->GetEditToolbar(); }
    CTrackViewer& Viewer() { return *pane->GetTrackViewer(); }
    // What the window shows at a client point, as a colour reference.
    static COLORREF Shown(const CWnd& window, int x, int y) {
        // The pixel comes as 0xAARRGGBB while a COLORREF keeps red in its lowest byte, so the
        // channels are taken apart and put together again. The alpha byte is dropped to make the
        // result comparable with theme colours.
        const DWORD argb = WindowPixel(window.GetSafeHwnd(), x, y);
        return RGB((argb >> 16) & 0xFF, (argb >> 8) & 0xFF, argb & 0xFF);
    }
    // Goes through screen coordinates, so it also works when the child is not a direct child of
    // the given parent.
    static CRect WindowIn(const CWnd& child, const CWnd& parent) {
        CRect r;
        child.GetWindowRect(&r);
        parent.ScreenToClient(&r);
        return r;
    }
    int StoredZoom() {
        // Stays -1 if the options callback is not run, a value no zoom test expects.
        int level = -1;
        WithOptionsGroup<CGenericOptions>(&COptions::GetGenericOptions, [&](CGenericOptions& g) {
            level = g.timeLineZoomFactor;
        });
        return level;
    }
    // Brings the slider, the scale and the stored option to one level without going through a
    // toolbar command, so a case starts from a known state whatever the case before it left
    // behind.
    void SetZoomEverywhere(int level) {
        Toolbar().GetZoomSlider().SetPosition(level);
        CTimeline::GetInstance().SetZoomLevel(level);
        WithOptionsGroup<CGenericOptions>(&COptions::GetGenericOptions, [&](CGenericOptions& g) {
            g.timeLineZoomFactor = level;
        });
    }
    void Command(UINT id) {
        // Sends what a clicked button would send to its parent. The pump afterwards lets posted
        // follow-up messages arrive before the test looks at the result.
        Toolbar().SendMessage(WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0);
        PumpMessages();
    }
    // Puts a video clip on a track with the given begin and end. The clip receives a plain pointer
    // to its media item, so the item has to be kept somewhere for the clip's use.
    std::shared_ptr<CTVideo> AddVideo(int track, CTimeStamp begin, CTimeStamp end) {
        auto item = std::make_unique<CVideoInfo>(CString(L"clip.mp4"));
        auto clip = std::make_shared<CTVideo>(Track(track).get(), &document, item.get());
        clip->SetBegin(begin);
        clip->SetEnd(end);
        Track(track)->AddChild(clip);
        // Moving the unique_ptr moves the ownership and not the object, so the pointer handed to
        // the clip above stays valid.
        items.push_back(std::move(item));
        return clip;
    }
    // The middle of a clip as a screen point, after the viewer laid the document out.
    POINT ScreenPointOf(const CTElement& element) {
        // Clip rectangles are in the viewer's client coordinates, while the drop tests take screen
        // points.
        CPoint p = element.GetClientRect().CenterPoint();
        Viewer().ClientToScreen(&p);
        return p;
    }

    PaneFrame paneFrame;
    CWnd scrollBar;
    // The media items outlive the clips that point at them.
    std::vector<std::unique_ptr<CVideoInfo>> items;
    // Declared after paneFrame and scrollBar, so it is destroyed before them even if the windows
    // were not taken down earlier.
    std::unique_ptr<CEditWnd> pane;
};

// --- the pane's bands --------------------------------------------------------------------------

TEST_F(EditPaneTest, CreationMakesTheChildrenWithTheirIds) {
    MakePane();
    EXPECT_EQ(pane->GetDlgCtrlID(), static_cast<int>(kEditWndId));
    EXPECT_TRUE(pane->IsSplitterEnabled());
    EXPECT_EQ(pane->GetSplitterSide(), CCustomWnd::kSideTop);
    EXPECT_EQ(Toolbar().GetDlgCtrlID(), static_cast<int>(kEditToolbarId));
    EXPECT_EQ(Viewer().GetDlgCtrlID(), static_cast<int>(kTrackViewerId));
    EXPECT_EQ(pane->GetViewerAccessory()->GetDlgCtrlID(),
              static_cast<int>(kTrackViewerAccessoryId));
    EXPECT_EQ(pane->GetTrackTitles()->GetDlgCtrlID(), static_cast<int>(kTrackTitleId));
    EXPECT_EQ(Toolbar().GetZoomSlider().GetDlgCtrlID(), static_cast<int>(kEditZoomSliderId));
    // The transport bar fills its band under the splitter edge.
    ASSERT_NE(pane->GetPlayerToolbar(), nullptr);
    EXPECT_EQ(pane->GetPlayerToolbar()->GetDlgCtrlID(), static_cast<int>(kPlayerToolbarId));
    CRect transport;
    pane->GetPlayerToolbar()->GetWindowRect(&transport);
    pane->ScreenToClient(&transport);
    // The band starts at y 4 because the splitter edge takes the first four rows, and it ends at
    // 50 where the edit toolbar begins.
    EXPECT_EQ(transport, CRect(0, 4, kPaneWidth, 50));
    // The viewer is the document's view and finds the title column as its sibling.
    EXPECT_EQ(document.GetView(), static_cast<CTrackViewerLink*>(&Viewer()));
    // The lookup by id has to give the very window the pane reports, since the viewer reaches the
    // title column through its parent and this id.
    EXPECT_EQ(pane->GetDlgItem(static_cast<int>(kTrackTitleId)), pane->GetTrackTitles());
}

// Checks the pane's division into transport band, toolbar, viewer, accessory and title column at
// 100 and 150 percent. The pane rectangle stays 1000 by 400 pixels in both cases; only the fixed
// bands grow, and the viewer and the titles take what remains.
TEST_F(EditPaneTest, TheBandsAtTwoScales) {
    struct Case {
        int dpi;
        int top, column, strip, toolbar;
    };
    // top: the transport band's bottom (50), toolbar 38, column 105, accessory 46 (the height of
    // the viewer's ruler band).
    const Case cases[] = {{96, 50, 105, 46, 38}, {144, 75, 157, 69, 57}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dpi);
        // Set before the pane is made, so that the children are created and placed at this scale.
        CDpiScale::SetScreenDpi(c.dpi, c.dpi);
        MakePane(CRect(0, 100, kPaneWidth, 100 + kPaneHeight));
        const int below = c.top + c.toolbar;
        EXPECT_EQ(WindowIn(Toolbar(), *pane), CRect(0, c.top, kPaneWidth, below));
        EXPECT_EQ(WindowIn(Viewer(), *pane), CRect(c.column, below, kPaneWidth, kPaneHeight));
        EXPECT_EQ(WindowIn(*pane->GetTrackTitles(), *pane),
                  CRect(0, below + c.strip, c.column, kPaneHeight));
        EXPECT_EQ(WindowIn(*pane->GetViewerAccessory(), *pane),
                  CRect(0, below, c.column, below + c.strip));
        EXPECT_EQ(pane->GetSplitterRect(), CRect(0, 0, kPaneWidth, c.dpi == 96 ? 4 : 6));
        // The pane goes before the scale returns to 96, so no window of one scale lives on under
        // the other. The scale is shared by the whole process and must not leak into the next
        // case.
        pane.reset();
        CDpiScale::SetScreenDpi(96, 96);
    }
    // 1000 x 400 at 96 dpi: viewer at (105, 88) sized 895 x 312, titles at (0, 134) sized
    // 105 x 266, accessory at (0, 88) sized 105 x 46.
    MakePane(CRect(0, 100, 1000, 500));
    EXPECT_EQ(WindowIn(Viewer(), *pane), CRect(105, 88, 1000, 400));
    EXPECT_EQ(WindowIn(*pane->GetTrackTitles(), *pane), CRect(0, 134, 105, 400));
    EXPECT_EQ(WindowIn(*pane->GetViewerAccessory(), *pane), CRect(0, 88, 105, 134));
}

TEST_F(EditPaneTest, PaintFillsThePaneWithALineAcrossTheTop) {
    MakePane();
    // The transport bar's band shows the pane's own paint.
    EXPECT_EQ(Shown(*pane, 500, 0), CUITheme::GetColor027());
    EXPECT_EQ(Shown(*pane, 500, 20), CUITheme::GetColor025());
}

// --- the splitter ------------------------------------------------------------------------------

TEST_F(EditPaneTest, TheSplitterKeepsThePaneBetweenItsLimits) {
    struct Case {
        int frameHeight;
        int paneHeight;
        int pullTo; // pane-client y of the pointer after the press
        int reportedDy;
    };
    // Frame 900: heights 263 to 600. Frame 390: two thirds are 260, below the minimum, so the
    // lower limit wins and every drag ends at 263.
    const Case cases[] = {
        {900, 343, -1000, -(600 - 343)}, {900, 343, 1000, 343 - 263}, {900, 343, -57, -57 - 2 + 2},
        {390, 300, -200, 300 - 263},     {390, 300, 200, 300 - 263},
    };
    for (const Case& c : cases) {
        // Combines frame height and pull into one number that differs for every case, so a failure
        // can be traced to its row.
        SCOPED_TRACE(c.frameHeight * 10000 + c.pullTo);
        paneFrame.MoveWindow(0, 0, 1100, c.frameHeight);
        // The pane's bottom edge sits on the frame's bottom edge, so its height follows from where
        // its top edge lies.
        MakePane(CRect(0, c.frameHeight - c.paneHeight, kPaneWidth, c.frameHeight));
        paneFrame.splitterOffsets.clear();
        const POINT press = [&] {
            // Row 2 is inside the four-pixel splitter edge. The point is turned into screen
            // coordinates once, before the drag, because the mouse helpers take screen points.
            CPoint p(300, 2);
            pane->ClientToScreen(&p);
            return p;
        }();
        // Gives the three mouse events rising times: press at 6000, move at 6010, release at 6020.
        DWORD clock = 5000;
        PressMouse(Button::Left, press, clock += 1000);
        PumpMessages();
        // Without a started drag the offsets below would say nothing, so the test stops here.
        ASSERT_TRUE(pane->IsDragging());
        MoveMouse(POINT{press.x, press.y + c.pullTo}, clock += 10);
        PumpMessages();
        ReleaseMouse(Button::Left, POINT{press.x, press.y + c.pullTo}, clock += 10);
        PumpMessages();
        // One whole drag, from press to release, must produce exactly one report.
        ASSERT_EQ(paneFrame.splitterOffsets.size(), 1u);
        EXPECT_EQ(paneFrame.splitterOffsets[0].x, 0);
        EXPECT_EQ(paneFrame.splitterOffsets[0].y, c.reportedDy);
        pane.reset();
    }
}

// --- the wheel ---------------------------------------------------------------------------------

TEST_F(EditPaneTest, TheWheelIsRoutedByItsKeyState) {
    // Twenty more tracks make the content tall enough for a scroll offset of 100 with room to move
    // one line further down.
    for (int t = 0; t < 20; ++t)
        document.AddChild(CreateTrackElement(&document, 0));
    MakePane();
    struct Case {
        WPARAM keys;
        WPARAM code;
        int horizontal; // WM_HSCROLL messages to the frame, naming its bar
        int zoom;       // zoom level change
        int vertical;   // vertical scroll change
    };
    const int line = CDpiScale::ScaleY(20);
    // Code 0 is line up and 1 is line down. With no key, or with just the left or the right
    // button, the view moves one line, so 100 becomes 80 or 120. Control turns the same codes into
    // one zoom step in or out, and Shift hands the code to the frame unchanged, end-scroll
    // included. Shift with Control does both, and neither moves the view vertically. The middle
    // button, or left and right together, does nothing.
    const Case cases[] = {
        {0, 0, 0, 0, -line},
        {0, 1, 0, 0, line},
        {0, SB_ENDSCROLL, 0, 0, 0},
        {MK_LBUTTON, 1, 0, 0, line},
        {MK_RBUTTON, 1, 0, 0, line},
        {MK_MBUTTON, 1, 0, 0, 0},
        {MK_LBUTTON | MK_RBUTTON, 1, 0, 0, 0},
        {MK_SHIFT, 0, 1, 0, 0},
        {MK_SHIFT, SB_ENDSCROLL, 1, 0, 0},
        {MK_CONTROL, 0, 0, 1, 0},
        {MK_CONTROL, 1, 0, -1, 0},
        {MK_CONTROL, SB_ENDSCROLL, 0, 0, 0},
        {MK_SHIFT | MK_CONTROL, 1, 1, -1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.keys * 100 + c.code));
        SetZoomEverywhere(kZoom);
        // Starting from 100 instead of 0 lets a line up and a line down both show as a change.
        Viewer().SetVerticalScroll(100);
        const int before = document.GetScrollY();
        ASSERT_EQ(before, 100);
        // Cleared right before the message, so that messages caused by preparing the case are not
        // counted.
        paneFrame.log.clear();
        EXPECT_EQ(pane->SendMessage(kMsgEditPaneViewerWheel, c.code, c.keys), 1);
        int horizontal = 0;
        for (const Received& r : paneFrame.log)
            if (r.message == WM_HSCROLL) {
                ++horizontal;
                EXPECT_EQ(LOWORD(r.wParam), c.code);
                EXPECT_EQ(reinterpret_cast<HWND>(r.lParam), scrollBar.GetSafeHwnd());
            }
        EXPECT_EQ(horizontal, c.horizontal);
        EXPECT_EQ(CTimeline::GetInstance().GetZoomLevel(), kZoom + c.zoom);
        EXPECT_EQ(document.GetScrollY() - before, c.vertical);
    }
}

// --- the toolbar -------------------------------------------------------------------------------

TEST_F(EditPaneTest, TheToolbarLaysItsControlsOutFromTheButtonFrames) {
    MakePane();
    // 24-pixel frames at 96 dpi: 36-pixel squares at y 1, the slider 110 wide after Zoom out.
    const int xs[CEditToolbarWnd::kButtonCount] = {16,  162, 231, 275, 344, 388, 432,
                                                   476, 545, 589, 633, 702, 746};
    for (int i = 0; i < CEditToolbarWnd::kButtonCount; ++i) {
        SCOPED_TRACE(i);
        const CRFButton& button = Toolbar().GetButton(i);
        // All the numbers above rest on this frame height, so another height ends the test instead
        // of producing thirteen misleading failures.
        ASSERT_EQ(button.GetFrameHeight(), 24);
        EXPECT_EQ(WindowIn(button, Toolbar()), CRect(xs[i], 1, xs[i] + 36, 37));
        EXPECT_EQ(button.GetDlgCtrlID(), static_cast<int>(CEditToolbarWnd::CommandOf(i)));
    }
    EXPECT_EQ(WindowIn(Toolbar().GetZoomSlider(), Toolbar()), CRect(52, 1, 162, 25));
    // Each separator stands 16 pixels after the button before it: 311 + 16 is 327, 512 + 16 is 528
    // and 669 + 16 is 685.
    const int separators[] = {214, 327, 528, 685};
    for (int i = 0; i < CEditToolbarWnd::kSeparatorCount; ++i)
        EXPECT_EQ(Toolbar().GetSeparatorRects()[static_cast<size_t>(i)],
                  CRect(separators[i], 4, separators[i] + 1, 34));
}

TEST_F(EditPaneTest, TheToolbarPaintsItsBandLinesAndSeparators) {
    MakePane();
    // Column 900 is to the right of the last button, which ends at 782, so the band shows there
    // without any control on it. Rows 0 and 37 are the first and last of the 38-pixel toolbar,
    // which the buttons, from 1 to 37, leave free.
    EXPECT_EQ(Shown(Toolbar(), 900, 0), CUITheme::GetColor027());
    EXPECT_EQ(Shown(Toolbar(), 900, 37), CUITheme::GetColor027());
    EXPECT_EQ(Shown(Toolbar(), 900, 20), CUITheme::GetColor026());
    // The separator is a single column: 214 has its colour and 215 is background again.
    EXPECT_EQ(Shown(Toolbar(), 214, 20), CUITheme::GetColor053());
    EXPECT_EQ(Shown(Toolbar(), 215, 20), CUITheme::GetColor026());
}

TEST_F(EditPaneTest, ZoomStopsAtBothEndsAndKeepsTheThreePlacesEqual) {
    MakePane();
    struct Case {
        int start;
        UINT command;
        int expected;
    };
    // The levels run from 0 to 49. A step at either end changes nothing, a step next to an end
    // reaches it, and one in the middle moves by one.
    const Case cases[] = {
        {49, kCmdEditZoomIn, 49}, {0, kCmdEditZoomOut, 0},  {48, kCmdEditZoomIn, 49},
        {1, kCmdEditZoomOut, 0},  {25, kCmdEditZoomIn, 26}, {25, kCmdEditZoomOut, 24},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.start * 10000 + static_cast<int>(c.command));
        SetZoomEverywhere(c.start);
        Command(c.command);
        EXPECT_EQ(Toolbar().GetZoomSlider().GetPos(), c.expected);
        EXPECT_EQ(CTimeline::GetInstance().GetZoomLevel(), c.expected);
        EXPECT_EQ(StoredZoom(), c.expected);
    }
}

// Checks that repeated notifications of one slider position are ignored until the position
// changes. Otherwise late repeats would overwrite a zoom set from elsewhere in the meantime.
TEST_F(EditPaneTest, RepeatedSliderMessagesOfOnePositionChangeTheScaleOnce) {
    MakePane();
    CRFSlider& slider = Toolbar().GetZoomSlider();
    slider.SetPos(30);
    EXPECT_EQ(Toolbar().SendMessage(WM_RFSLIDER_POSITION, 30, 0), 1);
    EXPECT_EQ(CTimeline::GetInstance().GetZoomLevel(), 30);
    EXPECT_EQ(StoredZoom(), 30);
    // Somebody else moves the scale: further messages of the same position leave it alone.
    CTimeline::GetInstance().SetZoomLevel(12);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(Toolbar().SendMessage(WM_RFSLIDER_POSITION, 30, 0), 1);
    EXPECT_EQ(CTimeline::GetInstance().GetZoomLevel(), 12);
    // A new position changes all three again.
    slider.SetPos(31);
    EXPECT_EQ(Toolbar().SendMessage(WM_RFSLIDER_POSITION, 31, 0), 1);
    EXPECT_EQ(CTimeline::GetInstance().GetZoomLevel(), 31);
    EXPECT_EQ(StoredZoom(), 31);
}

// Each seek command brings its target into view and leaves the scroll alone if the target can be
// seen already, both view edges included. The frame records the offsets it is asked for, which is
// how a scroll is noticed here.
TEST_F(EditPaneTest, SeekingScrollsOnlyWhenTheTargetIsHidden) {
    MakePane();
    // The far edge depends on the pane's real layout, so the expected values are formed from the
    // measured width.
    const int w = Viewer().GetViewRect().Width();
    ASSERT_GT(w, 400);
    // 100 pixels a second at this zoom: a handle at x is at x / 100 seconds.
    struct Case {
        UINT command;
        int x;
        int scrolled; // -1: no scroll
    };
    // The selection start lands 20 pixels right of the view's left edge, so 5000 gives 4980. The
    // selection end lands 20 pixels short of the right edge, and the playhead in the middle.
    const Case cases[] = {
        {kCmdEditSeekSelectionStart, 5000, 5000 - 20},
        {kCmdEditSeekSelectionStart, 400, -1},
        {kCmdEditSeekSelectionStart, w, -1},
        {kCmdEditSeekSelectionStart, 0, -1},
        {kCmdEditSeekSelectionEnd, 5000, 5000 + 20 - w},
        {kCmdEditSeekSelectionEnd, 300, -1},
        {kCmdEditSeekPlayhead, 7000, 7000 - w / 2},
        {kCmdEditSeekPlayhead, 200, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.command) * 100000 + c.x);
        // With the scroll back at 0, a content position equals its position in the view, so x
        // alone decides whether the target is visible.
        document.SetScroll(0, 0);
        // Splits x into seconds and frames at 30 frames a second. For example 895 becomes 8
        // seconds and 95 * 30 / 100 = 28 frames; the cut remainder puts the handle slightly left
        // of x.
        const CTimeStamp t = Sec(c.x / 100, (c.x % 100) * 30 / 100);
        document.SetPlayheadCoupling(0);
        if (c.command == kCmdEditSeekSelectionStart)
            document.GetLeftHandle()->SetTime(t);
        else if (c.command == kCmdEditSeekSelectionEnd)
            document.GetRightHandle()->SetTime(t);
        else
            document.GetPlayhead()->SetTime(t);
        // Offsets caused by placing the handles are dropped, so the count below belongs to the
        // command.
        paneFrame.offsets.clear();
        Command(c.command);
        if (c.scrolled < 0) {
            EXPECT_TRUE(paneFrame.offsets.empty());
        } else {
            ASSERT_EQ(paneFrame.offsets.size(), 1u);
            EXPECT_EQ(paneFrame.offsets[0], c.scrolled);
        }
    }
}

TEST_F(EditPaneTest, TheHistoryButtonsLookEnabledOnlyWithSomethingToUndoOrRedo) {
    MakePane();
    // Gives the looks of Undo and Redo as a pair of 0 or 1, so both are compared in one step.
    auto looks = [&] {
        return std::vector<int>{Toolbar().GetButton(CEditToolbarWnd::kUndo).IsEnabledLook(),
                                Toolbar().GetButton(CEditToolbarWnd::kRedo).IsEnabledLook()};
    };
    // The tracks added by the fixture leave nothing to undo. The first entry comes from AddTrack
    // below.
    EXPECT_EQ(looks(), (std::vector<int>{0, 0}));
    document.AddTrack();
    Toolbar().UpdateButtonStates();
    EXPECT_EQ(looks(), (std::vector<int>{1, 0}));
    const int tracks = document.GetChildCount();

    // The undo itself tells the frame as every command does; the toolbar tells it once more.
    paneFrame.log.clear();
    // An undo and a redo together leave the document as it was and cause the notifications of two
    // commands. Half of the count is therefore what one command sends without the toolbar, and the
    // expected value need not be written down as a fixed number.
    pane->SendMessage(kMsgEditPaneUndo);
    pane->SendMessage(kMsgEditPaneRedo);
    PumpMessages();
    const int byTheCommand = paneFrame.Count(kMsgDocumentChanged) / 2;
    paneFrame.log.clear();
    Command(kCmdEditUndo);
    // The undone step is the added track, so the document has one track fewer.
    EXPECT_EQ(document.GetChildCount(), tracks - 1);
    EXPECT_EQ(paneFrame.Count(kMsgDocumentChanged), byTheCommand + 1);
    // The frame refreshes the looks after the document-changed message.
    Toolbar().UpdateButtonStates();
    EXPECT_EQ(looks(), (std::vector<int>{0, 1}));

    Command(kCmdEditRedo);
    EXPECT_EQ(document.GetChildCount(), tracks);
    Toolbar().UpdateButtonStates();
    EXPECT_EQ(looks(), (std::vector<int>{1, 0}));
    // The other buttons keep the enabled look.
    for (int i :
         {CEditToolbarWnd::kZoomOut, CEditToolbarWnd::kSeekPlayhead, CEditToolbarWnd::kPlayheadEnd})
        EXPECT_TRUE(Toolbar().GetButton(i).IsEnabledLook());
}

// Walks through the states in order, since each step builds on the one before: nothing selected, a
// selected clip, a filled clipboard, and a playhead placed for a split.
TEST_F(EditPaneTest, TheClipboardButtonsFollowTheSelectionAndTheClipboard) {
    auto clip = AddCaption(1, 1, 3);
    MakePane();
    auto look = [&](int button) { return Toolbar().GetButton(button).IsEnabledLook(); };
    // No time selection and nothing selected.
    document.SetPlayheadCoupling(0);
    // Both handles at the same time make an empty time selection. A real one could enable Copy
    // without any selected clip, which is why its absence is asserted first.
    document.GetLeftHandle()->SetTime(Sec(0));
    document.GetRightHandle()->SetTime(Sec(0));
    document.SetSelected(0);
    ASSERT_FALSE(document.HasTimeSelection());
    Toolbar().UpdateButtonStates();
    EXPECT_FALSE(look(CEditToolbarWnd::kCopy));
    EXPECT_FALSE(look(CEditToolbarWnd::kPaste));
    clip->SetSelected(1);
    Toolbar().UpdateButtonStates();
    EXPECT_TRUE(look(CEditToolbarWnd::kCopy));
    EXPECT_TRUE(look(CEditToolbarWnd::kCut));
    // Selecting a clip enables Copy and Cut but not Paste, which waits for content in the
    // clipboard.
    EXPECT_FALSE(look(CEditToolbarWnd::kPaste));
    Command(kCmdEditCopy);
    Toolbar().UpdateButtonStates();
    EXPECT_TRUE(look(CEditToolbarWnd::kPaste));
    // Split follows what a split at the playhead would cut.
    document.SetPlayheadCoupling(0);
    document.GetPlayhead()->SetTime(Sec(2));
    Toolbar().UpdateButtonStates();
    // The expected value is the document's own answer, so the test checks that button and document
    // agree and not what the answer is.
    EXPECT_EQ(look(CEditToolbarWnd::kSplit) != 0, document.CanSplitAtPlayhead());
}

TEST_F(EditPaneTest, TipTextsComeFromTheLanguageSectionWithTheirDefaults) {
    MakePane();
    EXPECT_EQ(Toolbar().GetTipText(CEditToolbarWnd::kZoomOut),
              CString(L"Zoom out (Ctrl+Shift+Minus(-))"));
    EXPECT_EQ(Toolbar().GetTipText(CEditToolbarWnd::kPlayheadEnd),
              CString(L"Move playhead to the end of the timeline (Ctrl+End)"));
    // The pane is rebuilt below because the toolbar takes its texts while it is being created.
    pane.reset();
    // A language file's texts take the defaults' place.
    TempFolder folder;
    const std::string file = folder.File("texts.ini");
    {
        std::ofstream out(file, std::ios::binary);
        // Only the Undo text is given. Redo is left out on purpose of the check further down,
        // where a missing entry has to fall back to its default.
        out << "[EditToolbar]\nIDS_EDIT_TOOLBAR_UNDO=Annuler (Ctrl+Z)\n";
    }
    auto language = std::make_shared<CMultiLanguage>();
    language->UseTextFile(CString(WidePath(std::filesystem::path(file)).c_str()));
    SetMultiLanguage(language);
    MakePane();
    // The language is taken away again before the texts are read. The French text still appears,
    // so the toolbar keeps its own copy from creation.
    SetMultiLanguage(nullptr);
    EXPECT_EQ(Toolbar().GetTipText(CEditToolbarWnd::kUndo), CString(L"Annuler (Ctrl+Z)"));
    EXPECT_EQ(Toolbar().GetTipText(CEditToolbarWnd::kRedo), CString(L"Redo (Ctrl+Y)"));
    // A stranger's address is not a button: nothing is shown, the answer is 1.
    int stranger = 0;
    EXPECT_EQ(Toolbar().SendMessage(WM_RFBUTTON_HOVER, reinterpret_cast<WPARAM>(&stranger), 0), 1);
    EXPECT_EQ(Toolbar().SendMessage(WM_RFBUTTON_LEAVE, 0, 0), 1);
}

TEST_F(EditPaneTest, AButtonsTipShowsAtItsLowerRightCornerAfterHalfASecond) {
    MakePane();
    CTipWindow tip;
    ASSERT_TRUE(tip.Create(&paneFrame));
    // Registers a local object as the frame's tip window, so it has to be taken out again before
    // the test ends.
    SetMainFrameTipWindow(&tip);
    // With the manual clock the delay can be tested to the millisecond: 499 shows nothing yet, one
    // more makes 500 and the tip appears.
    UseManualClock(true);
    CRFButton& undo = Toolbar().GetButton(CEditToolbarWnd::kUndo);
    EXPECT_EQ(Toolbar().SendMessage(WM_RFBUTTON_HOVER, reinterpret_cast<WPARAM>(&undo), 0), 1);
    // The text is set as soon as the pointer enters the button, before the tip becomes visible.
    EXPECT_EQ(tip.GetText(), CString(L"Undo (Ctrl+Z)"));
    EXPECT_EQ(tip.GetTitle(), CString());
    AdvanceClock(499);
    EXPECT_FALSE(tip.IsWindowVisible());
    AdvanceClock(1);
    EXPECT_TRUE(tip.IsWindowVisible());
    CRect button;
    undo.GetWindowRect(&button);
    CRect shown;
    tip.GetWindowRect(&shown);
    EXPECT_EQ(shown.TopLeft(), button.BottomRight());
    EXPECT_EQ(Toolbar().SendMessage(WM_RFBUTTON_LEAVE, 0, 0), 1);
    EXPECT_FALSE(tip.IsWindowVisible());
    UseManualClock(false);
    // The tip is a local variable, and the registered pointer must not outlive it.
    SetMainFrameTipWindow(nullptr);
}

// --- drop tests --------------------------------------------------------------------------------

TEST_F(EditPaneTest, DropTestsAskTheClipUnderThePoint) {
    auto wide = AddVideo(1, Sec(0), Sec(2));
    // One frame: 3 pixels at this zoom, too narrow for the drop zones.
    auto narrow = AddVideo(2, Sec(3), Sec(3, 1));
    auto caption = AddCaption(3, 0, 2);
    auto locked = AddVideo(4, Sec(0), Sec(2));
    Track(4)->SetLocked(1);
    MakePane();
    // The table below reads the clips' rectangles while it is being built, so the layout has to be
    // done before it.
    Viewer().LayoutDocument();
    // One frame is a thirtieth of 100 pixels, cut to 3. If the clip were wider, the narrow cases
    // would test something else.
    ASSERT_EQ(narrow->GetWidth(), 3);

    // A point near the screen's upper left corner, above the pane, which starts at y 100 in the
    // frame.
    const POINT outside{5, 5};
    CRect titles;
    pane->GetTrackTitles()->GetWindowRect(&titles);
    const POINT overTitles = titles.CenterPoint();
    struct Case {
        const char* what;
        int kind;
        POINT point;
        BOOL expected;
    };
    // Transitions and clip speed need an unlocked video that is wide enough. Media is also taken
    // on a caption and over the title column, where a transition is refused. A locked track
    // refuses both, and so does a point outside the pane. A kind the pane does not know is refused
    // even over a clip.
    const Case cases[] = {
        {"transition on a wide video", CEditWnd::kDropTransition, ScreenPointOf(*wide), TRUE},
        {"transition on a narrow video", CEditWnd::kDropTransition, ScreenPointOf(*narrow), FALSE},
        {"transition on a caption", CEditWnd::kDropTransition, ScreenPointOf(*caption), FALSE},
        {"transition on a locked video", CEditWnd::kDropTransition, ScreenPointOf(*locked), FALSE},
        {"transition outside", CEditWnd::kDropTransition, outside, FALSE},
        {"clip speed on a wide video", CEditWnd::kDropClipSpeed, ScreenPointOf(*wide), TRUE},
        {"clip speed on a narrow video", CEditWnd::kDropClipSpeed, ScreenPointOf(*narrow), FALSE},
        {"clip speed on a caption", CEditWnd::kDropClipSpeed, ScreenPointOf(*caption), FALSE},
        {"audio effect on a soundless video", CEditWnd::kDropAudioEffect, ScreenPointOf(*wide),
         FALSE},
        {"media on a caption", 1, ScreenPointOf(*caption), TRUE},
        {"media on a locked video", 2, ScreenPointOf(*locked), FALSE},
        {"media over the title column", 1, overTitles, TRUE},
        {"overlay over the title column", 7, overTitles, TRUE},
        {"media outside", 1, outside, FALSE},
        {"transition over the title column", CEditWnd::kDropTransition, overTitles, FALSE},
        {"an unknown kind", 11, ScreenPointOf(*caption), FALSE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(pane->IsDropTarget(c.kind, c.point, 0), c.expected);
    }
    // The two calls with a fixed kind must give the same answers as the general one.
    EXPECT_EQ(pane->IsTransitionDropTarget(ScreenPointOf(*wide)), TRUE);
    EXPECT_EQ(pane->IsMediaDropTarget(overTitles), TRUE);
}

// The document is scrolled without another LayoutDocument, so the drop test has to take the new
// offset into account by itself.
TEST_F(EditPaneTest, DropTestsFollowTheScrollOffsets) {
    // 300 to 500 content pixels.
    auto clip = AddVideo(1, Sec(3), Sec(5));
    MakePane();
    Viewer().LayoutDocument();
    const POINT at = ScreenPointOf(*clip);
    ASSERT_TRUE(pane->IsTransitionDropTarget(at));
    // Scrolled 300 pixels on, the clip lies 300 pixels further left on the screen.
    document.SetScroll(300, 0);
    // The clip's middle was at content x 400. After the scroll the same screen point stands for
    // 700, beyond the clip's end at 500.
    EXPECT_FALSE(pane->IsTransitionDropTarget(at));
    EXPECT_TRUE(pane->IsTransitionDropTarget(POINT{at.x - 300, at.y}));
}

} // namespace
