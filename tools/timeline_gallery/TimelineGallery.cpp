// timeline_gallery [dpi] [trim|trackmenu|elementmenu]: the timeline of a synthetic project in the
// timeline pane: the player's transport bar, the edit toolbar, the accessory strip, the track
// title column and the track viewer with its ruler, time selection, playhead, tracks and clips. A
// window standing in for the main frame applies the viewer's horizontal scroll requests. With
// "trim" a scripted pointer holds a trim of a clip's right edge on a snap point, with its guide
// line and time tooltip; with "trackmenu" or "elementmenu" a scripted right click opens the track
// menu on empty track space or the element menu of a video clip. Escape closes it.
#include "app/EditToolbarWnd.h"
#include "app/EditWnd.h"
#include "controls/DpiScale.h"
#include "controls/GlobalMemoryDCManager.h"
#include "controls/ToolTipDlg.h"
#include "controls/UITheme.h"
#include "document/AppServices.h"
#include "document/CurrentDocument.h"
#include "document/ElementFactories.h"
#include "document/MediaInfo.h"
#include "document/TCaption.h"
#include "document/TDocument.h"
#include "document/TTrack.h"
#include "document/TVideo.h"
#include "document/Timeline.h"
#include "document/TimelineItems.h"
#include "platform/mfc/DC.h"
#include "platform/mfc/Monitor.h"
#include "platform/mfc/WinApp.h"
#include "platform/mfc/WindowClass.h"
#include "platform/mfc/Wnd.h"
#include "platform/win/Paths.h"
#include "playback/PlayerToolBarWnd.h"
#include "timeline_view/TimelineMessages.h"
#include "timeline_view/TrackViewer.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace {

int X(int n) {
    return CDpiScale::ScaleXByStep(n);
}
int Y(int n) {
    return CDpiScale::ScaleYByStep(n);
}

CTimeStamp Sec(int seconds, int frames = 0) {
    return CTimeStamp(seconds, frames, 0, 30);
}

// The main frame's part: the timeline pane fills the window, and horizontal scroll requests
// move the document's offset.
// Posted once the window shows: a scripted right click on the client point in lParam.
constexpr UINT kMsgRightClick = WM_APP + 1;

class CTimelineFrame : public CWnd {
public:
    CTDocument* m_document = nullptr;
    CEditWnd m_pane;

    void Build() {
        m_pane.Create(this, CRect(0, 0, 0, 0));
        if (CEditToolbarWnd* toolbar = m_pane.GetEditToolbar())
            toolbar->GetZoomSlider().SetPosition(CTimeline::GetInstance().GetZoomLevel());
        // The transport bar follows the project as the frame's observers do.
        if (CPlayerToolBarWnd* player = m_pane.GetPlayerToolBarWnd(); player && m_document) {
            m_document->Register(player);
            // The document's extent, as the frame's layout step takes it.
            m_document->MoveTo(CTimeStamp(0, 0));
            CObserverNotificationData layout;
            layout.kind = 25;
            m_document->Notify(&layout);
        }
        Place();
    }

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        if (message == kMsgSetTimelineScrollX) {
            if (m_document)
                m_document->SetScroll(static_cast<int>(wParam), m_document->GetScrollY());
            if (CTrackViewer* viewer = m_pane.GetTrackViewer())
                viewer->PostMessage(kMsgTimelineScrolled);
            return 0;
        }
        if (message == kMsgRightClick) {
            RightClick(POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
            return 0;
        }
        if (message == WM_KEYDOWN && wParam == VK_ESCAPE) {
            DestroyWindow();
            return 0;
        }
        return CWnd::WindowProc(message, wParam, lParam);
    }
    void OnSize(UINT type, int cx, int cy) override {
        CWnd::OnSize(type, cx, cy);
        Place();
    }
    void OnDestroy() override {
        CWnd::OnDestroy();
        PostQuitMessage(0);
    }
    BOOL OnEraseBkgnd(CDC* dc) override {
        CRect client;
        GetClientRect(&client);
        dc->FillSolidRect(client, CUITheme::GetColor056());
        return TRUE;
    }

private:
    // The menu opens at the cursor, so the cursor goes to the point first.
    void RightClick(POINT point) {
        CTrackViewer* viewer = m_pane.GetTrackViewer();
        if (!viewer)
            return;
        CPoint screen = point;
        viewer->ClientToScreen(&screen);
        SetCursorPos(screen.x, screen.y);
        viewer->SendMessage(WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(point.x, point.y));
        viewer->SendMessage(WM_RBUTTONUP, 0, MAKELPARAM(point.x, point.y));
    }
    void Place() {
        if (!m_pane.GetSafeHwnd())
            return;
        CRect client;
        GetClientRect(&client);
        m_pane.MoveWindow(0, 0, client.Width(), client.Height());
    }
};

class CTimelineGalleryApp : public CWinApp {
public:
    enum Script { kNone, kTrim, kTrackMenu, kElementMenu };
    CTimelineGalleryApp(int dpi, Script script)
        : CWinApp(L"timeline_gallery"), m_dpi(dpi), m_script(script) {}

    BOOL InitInstance() override {
        SetScreenDpiOverride(m_dpi);
        CDpiScale::SetScreenDpi(m_dpi, m_dpi);
        CUITheme::SetThemeFolder(CString(GetProgramFolder().c_str()) + L"/theme");
        CUITheme::Initialize(0);
        {
            CDC screen;
            screen.CreateCompatibleDC(nullptr);
            CGlobalMemoryDCManager::GetInstance()->Initialize(&screen);
        }
        // A second in 100 pixels.
        CTimeline::GetInstance().SetZoomLevel(40);
        BuildProject();
        SetCurrentDocument(&m_document);

        m_frame = std::make_unique<CTimelineFrame>();
        m_frame->m_document = &m_document;
        if (!m_frame->CreateEx(0, AfxRegisterWndClass(CS_DBLCLKS), L"Timeline gallery",
                               WS_OVERLAPPEDWINDOW | WS_VISIBLE, 10, 10, X(1240), Y(520), nullptr,
                               nullptr))
            return FALSE;
        m_pMainWnd = m_frame.get();
        m_frame->Build();
        m_frame->ShowWindow(SW_SHOW);
        m_frame->UpdateWindow();
        if (m_script == kTrim)
            ScriptTrim();
        else if (m_script == kTrackMenu || m_script == kElementMenu)
            ScriptRightClick();
        return TRUE;
    }
    int ExitInstance() override {
        SetMainFrameToolTip(nullptr);
        SetCurrentDocument(nullptr);
        m_frame.reset();
        return CWinApp::ExitInstance();
    }

private:
    // Presses the right trim handle of the opening title and drags it to 4 pixels short of the
    // harbour clip's begin at 4 s, where it snaps; the button stays down.
    void ScriptTrim() {
        if (m_toolTip.Create(CToolTipDlg::IDD, nullptr))
            SetMainFrameToolTip(&m_toolTip);
        CTrackViewer& viewer = *m_frame->m_pane.GetTrackViewer();
        viewer.LayoutDocument();
        m_document.RebuildSnapPoints();
        const std::shared_ptr<CTElement> clip = Track(3)->GetChildAt(0);
        if (!clip)
            return;
        const CRect rect = clip->GetClientRect();
        const int y = (rect.top + rect.bottom) / 2;
        const auto send = [&viewer](UINT message, int x, int atY) {
            viewer.SendMessage(message, MK_LBUTTON, MAKELPARAM(x, atY));
        };
        send(WM_LBUTTONDOWN, rect.right - X(2), y);
        const int target = CTimeline::GetInstance().GetCurrentUnit().TimeToPixel(Sec(4)) -
                           m_document.GetScrollX() - X(4);
        // On the way the edge passes the playhead, whose snap it leaves again first.
        send(WM_MOUSEMOVE, (rect.right + target) / 2, y);
        send(WM_MOUSEMOVE, target + 1, y);
        send(WM_MOUSEMOVE, target, y);
        viewer.UpdateWindow();
    }
    // The track menu on the empty end of the interview track, or the element menu of the
    // harbour clip, both outside the time selection.
    void ScriptRightClick() {
        CTrackViewer& viewer = *m_frame->m_pane.GetTrackViewer();
        viewer.LayoutDocument();
        const CRect target = m_script == kTrackMenu ? Track(2)->GetClientRect()
                                                    : Track(1)->GetChildAt(1)->GetClientRect();
        const int x = m_script == kTrackMenu ? X(760) : target.left + X(250);
        m_frame->PostMessage(kMsgRightClick, 0, MAKELPARAM(x, (target.top + target.bottom) / 2));
    }
    std::shared_ptr<CTTrack> Track(int index) {
        return std::dynamic_pointer_cast<CTTrack>(m_document.GetChildAt(index));
    }
    void Caption(int track, CTimeStamp begin, CTimeStamp end, const wchar_t* text) {
        auto clip = CreateCaptionElement(&m_document, Track(track).get());
        if (!clip)
            return;
        clip->SetName(text);
        clip->SetBegin(begin);
        clip->SetEnd(end);
        Track(track)->AddChild(clip);
    }
    void Video(int track, CTimeStamp begin, CTimeStamp end, const wchar_t* name) {
        auto item = std::make_unique<CVideoInfo>(CString(name));
        auto clip = std::make_shared<CTVideo>(Track(track).get(), &m_document, item.get());
        clip->SetName(name);
        clip->SetBegin(begin);
        clip->SetEnd(end);
        Track(track)->AddChild(clip);
        m_items.push_back(std::move(item));
    }
    void BuildProject() {
        m_document.NewDocument();
        while (m_document.GetChildCount() < 5)
            m_document.AddChild(CreateTrackElement(&m_document, 0));
        Video(1, Sec(0), Sec(4), L"holiday.mp4");
        Video(1, Sec(4), Sec(9, 15), L"harbour.mp4");
        Video(2, Sec(1, 10), Sec(6), L"interview.mp4");
        Caption(3, Sec(0, 20), Sec(3), L"Opening title");
        Caption(3, Sec(5), Sec(8), L"Lower third");
        Caption(4, Sec(2), Sec(11), L"Credits");
        Track(4)->SetLocked(1);
        m_document.SetPlayheadCoupling(0);
        m_document.GetLeftHandle()->SetTime(Sec(2));
        m_document.GetRightHandle()->SetTime(Sec(5, 10));
        m_document.GetPlayhead()->SetTime(Sec(3, 15));
        m_document.RebuildSnapPoints();
    }

    int m_dpi;
    Script m_script;
    CToolTipDlg m_toolTip;
    // The media items outlive the clips that point at them.
    std::vector<std::unique_ptr<CVideoInfo>> m_items;
    CTDocument m_document;
    std::unique_ptr<CTimelineFrame> m_frame;
};

} // namespace

int main(int argc, char** argv) {
    const int dpi = argc > 1 ? std::atoi(argv[1]) : 96;
    CTimelineGalleryApp::Script script = CTimelineGalleryApp::kNone;
    if (argc > 2 && std::strcmp(argv[2], "trim") == 0)
        script = CTimelineGalleryApp::kTrim;
    else if (argc > 2 && std::strcmp(argv[2], "trackmenu") == 0)
        script = CTimelineGalleryApp::kTrackMenu;
    else if (argc > 2 && std::strcmp(argv[2], "elementmenu") == 0)
        script = CTimelineGalleryApp::kElementMenu;
    CTimelineGalleryApp app(dpi > 0 ? dpi : 96, script);
    return AfxWinMain(argc, argv);
}
