// animation_tip_gallery [dpi]: the warning balloon of a refused animation paste as the user meets
// it: a track area with the playhead at 4 s, nothing selected, and Paste pressed. The balloon
// stands above the track area, its tail on the playhead. tools/shot photographs it.
#include "controls/DpiScale.h"
#include "controls/PopupMouseHook.h"
#include "controls/UITheme.h"
#include "document/CurrentDocument.h"
#include "document/ElementFactories.h"
#include "document/TDocument.h"
#include "document/Timeline.h"
#include "document/TimelineItems.h"
#include "document/TrackViewerLink.h"
#include "platform/mfc/DC.h"
#include "platform/mfc/Monitor.h"
#include "platform/mfc/WinApp.h"
#include "platform/mfc/WindowClass.h"
#include "platform/mfc/Wnd.h"
#include "platform/win/Paths.h"

#include <cstdlib>
#include <memory>

namespace {

// The track area: the rows' background and the playhead line.
class CTrackAreaWnd : public CWnd {
public:
    // In client pixels. InitInstance sets it once the document has its view, and OnPaint reads it
    // at the next paint.
    int playheadX = 0;

protected:
    void OnPaint() override {
        CPaintDC dc(this);
        CRect client;
        GetClientRect(&client);
        dc.FillSolidRect(&client, CUITheme::GetColor021());
        const int row = CDpiScale::ScaleYByStep(60);
        // The first line is drawn one row down, not at the top edge: with rows of 60 in an area
        // 200 high, the lines are at 60, 120 and 180.
        for (int y = row; y < client.bottom; y += row)
            dc.FillSolidRect(CRect(0, y, client.right, y + 1), RGB(0x50, 0x50, 0x50));
        // Drawn last, so that the playhead crosses over the row lines.
        dc.FillSolidRect(CRect(playheadX, 0, playheadX + CDpiScale::ScaleXByStep(2), client.bottom),
                         RGB(0xE0, 0x40, 0x40));
    }
    // OnPaint covers the whole client area, so the background is reported as erased and nothing
    // flashes between erasing and painting.
    BOOL OnEraseBkgnd(CDC*) override { return TRUE; }
};

// What the document asks of the track view: here only its window.
class CGalleryViewLink : public CTrackViewerLink {
public:
    // Keeps a reference, not ownership: the area window object has to outlive the link.
    explicit CGalleryViewLink(CWnd& area) : m_area(area) {}
    int Notify(CObservable*, CObserverNotificationData*) override { return 0; }
    void LayoutDocument() override {}
    // The rectangle is ignored and the whole area repainted, which costs little with so few lines
    // to draw.
    void Invalidate(const RECT&, int) override { m_area.Invalidate(); }
    void PopupTimeSelectionMenu(POINT) override {}
    void InvalidateRect(const RECT&) override { m_area.Invalidate(); }
    CRect GetClientRect() const override {
        CRect client;
        m_area.GetClientRect(&client);
        return client;
    }
    // This view has no scrolling or margins, so the view rectangle and the client rectangle are
    // the same.
    CRect GetViewRect() const override { return GetClientRect(); }
    // Gives the document a real window handle for the track area, so the area must be created
    // before the link is put to use.
    HWND GetWindowHandle() const override { return m_area.GetSafeHwnd(); }
    void SetDragMode(int) override {}
    int GetDragMode() const override { return kDragNone; }
    void SetPressedProperty(CLayerProperty*) override {}
    void SetPressedTransition(CTransitionProperty*, int) override {}
    void SetGrabbedAnimation(std::shared_ptr<CAnimationProperty>, int) override {}
    POINT GetButtonDownPoint() const override { return POINT{0, 0}; }
    int HasDragMoved() const override { return 0; }
    void PopupTrackMenu(int, POINT) override {}
    void PopupElementMenu(CTElement&) override {}
    void PopupEffectMenu(CTElement&, CLayerProperty*) override {}
    void PopupTransitionMenu(CTElement&, CTransitionProperty*) override {}
    void PopupAnimationMenu(CTElement&, std::shared_ptr<CAnimationProperty>) override {}
    void PopupAudioPointMenu(CTElement&) override {}
    void ShowToolTip(const CString&, POINT, const RECT&, int) override {}

private:
    CWnd& m_area;
};

class CFrameWnd2 : public CWnd {
protected:
    void OnPaint() override {
        CPaintDC dc(this);
        CRect client;
        GetClientRect(&client);
        dc.FillSolidRect(&client, RGB(0x2B, 0x2B, 0x2B));
    }
    BOOL OnEraseBkgnd(CDC*) override { return TRUE; }
    // Closing the frame has to end the program: the base class finishes its own clean-up first,
    // then the quit message stops the message loop.
    void OnNcDestroy() override {
        CWnd::OnNcDestroy();
        PostQuitMessage(0);
    }
};

class CAnimationTipGalleryApp : public CWinApp {
public:
    explicit CAnimationTipGalleryApp(int dpi) : CWinApp(L"animation_tip_gallery"), m_dpi(dpi) {}

    BOOL InitInstance() override {
        SetScreenDpiOverride(m_dpi);
        CDpiScale::SetScreenDpi(m_dpi, m_dpi);
        CUITheme::SetThemeFolder(CString(GetProgramFolder().c_str()) + L"/theme");
        CUITheme::Initialize(0);
        InitPopupHookConfig();
        // The factories are installed before the document below is made and filled by NewDocument.
        InstallElementFactories();

        const int width = CDpiScale::ScaleX(900);
        const int height = CDpiScale::ScaleY(420);
        m_frame = std::make_unique<CFrameWnd2>();
        if (!m_frame->CreateEx(0, AfxRegisterWndClass(CS_DBLCLKS), L"Animation paste",
                               WS_OVERLAPPEDWINDOW | WS_VISIBLE, 20, 20, width, height, nullptr,
                               nullptr))
            return FALSE;
        m_pMainWnd = m_frame.get();
        m_area = std::make_unique<CTrackAreaWnd>();
        // The strip above the track area is left free for the balloon, which would otherwise cover
        // the rows.
        const int top = CDpiScale::ScaleY(170);
        CRect client;
        // The size given to CreateEx includes the caption and borders, so the child is measured
        // against the client area. With a client height of 380 and a top of 170, the track area is
        // 210 high.
        m_frame->GetClientRect(&client);
        if (!m_area->CreateEx(0, AfxRegisterWndClass(0), L"", WS_CHILD | WS_VISIBLE, 0, top,
                              client.Width(), client.Height() - top, m_frame->GetSafeHwnd(),
                              nullptr))
            return FALSE;

        m_document = std::make_unique<CTDocument>();
        m_document->NewDocument();
        // The current document is a global raw pointer; m_document keeps the ownership, and
        // ExitInstance clears the pointer again.
        SetCurrentDocument(m_document.get());
        m_link = std::make_unique<CGalleryViewLink>(*m_area);
        // The view is attached before the playhead is set and the paste is made, so that both find
        // a track window to work with.
        m_document->SetView(m_link.get());
        m_document->SetPlayheadTime(CTimeStamp(4, 0));
        // The same 4 s as the document's playhead, turned into pixels by the timeline's current
        // unit. Change both together, or the red line and the balloon's tail part company. No
        // scroll offset is added, as the area starts at time zero.
        m_area->playheadX = CTimeline::GetInstance().GetCurrentUnit().TimeToPixel(CTimeStamp(4, 0));
        m_frame->ShowWindow(SW_SHOW);
        // Paints now instead of waiting for the message loop, so the frame is already drawn when
        // the paste brings up the balloon.
        m_frame->UpdateWindow();
        // Paste with nothing selected: the balloon asks for a clip.
        m_document->PasteAnimations();
        return TRUE;
    }

    int ExitInstance() override {
        // The document is freed later, with the app object's members, so the global pointer is
        // cleared here before it can dangle.
        SetCurrentDocument(nullptr);
        return CWinApp::ExitInstance();
    }

private:
    int m_dpi;
    std::unique_ptr<CFrameWnd2> m_frame;
    // Members are destroyed in reverse order of declaration. Keep this one above m_link, whose
    // reference points to it.
    std::unique_ptr<CTrackAreaWnd> m_area;
    std::unique_ptr<CTDocument> m_document;
    std::unique_ptr<CGalleryViewLink> m_link;
};

} // namespace

int main(int argc, char** argv) {
    const int dpi = argc > 1 ? std::atoi(argv[1]) : 96;
    CAnimationTipGalleryApp app(dpi > 0 ? dpi : 96);
    return AfxWinMain(argc, argv);
}
