// drop_gallery [ghosts|transition|filter] [dpi]: a drag over the timeline of a synthetic project
// caught in flight. "ghosts": two media-bin items dragged over the second track, shown as ghost
// clips; "transition": a transition over a clip, previewed on it; "filter": a filter over a
// clip, previewed on it. The drag comes through the window layer's drag events, as one from
// outside would. Escape closes the window.
#include "controls/DpiScale.h"
#include "controls/GlobalMemoryDCManager.h"
#include "controls/UITheme.h"
#include "document/CurrentDocument.h"
#include "document/DragKinds.h"
#include "document/ElementFactories.h"
#include "document/MediaInfo.h"
#include "document/MediaInfoManager.h"
#include "document/TCaption.h"
#include "document/TDocument.h"
#include "document/TTrack.h"
#include "document/TVideo.h"
#include "document/Timeline.h"
#include "document/TimelineItems.h"
#include "platform/mfc/DC.h"
#include "platform/mfc/DragDrop.h"
#include "platform/mfc/Monitor.h"
#include "platform/mfc/TestSupport.h"
#include "platform/mfc/WinApp.h"
#include "platform/mfc/WindowClass.h"
#include "platform/mfc/Wnd.h"
#include "platform/win/Paths.h"
#include "timeline_view/TimelineMessages.h"
#include "timeline_view/TrackTitleWnd.h"
#include "timeline_view/TrackViewer.h"
#include "timeline_view/TrackViewerAccessory.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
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

// Every item a video of a few seconds.
class GalleryProber : public IMediaProber {
public:
    // The info argument is ignored and the result is fixed, so a probe succeeds whatever the file
    // holds; the one-byte files written by ImportItems rely on that.
    bool Probe(const CMediaInfo&, CMediaProbeResult& out) override {
        out.duration = 2.5;
        out.width = 1920;
        out.height = 1080;
        return true;
    }
};

// The edit pane's part: the three windows side by side, and the frame's part in horizontal
// scrolling.
class CDropFrame : public CWnd {
public:
    // Not owned. The application sets it before the window is created and keeps the document alive
    // longer than the frame.
    CTDocument* m_document = nullptr;
    CTrackViewer m_viewer;
    CTrackTitleWnd m_title;
    CTrackViewerAccessory m_accessory;

    // Needs the frame's own window to exist, as the three children take it as parent. They start
    // with empty rectangles and Place gives them their real ones; the viewer comes last because
    // Place takes its handle as the sign that all three exist.
    void Build() {
        m_title.Create(this, CRect(0, 0, 0, 0));
        m_accessory.Create(this, CRect(0, 0, 0, 0));
        m_viewer.Create(this, CRect(0, 0, 0, 0));
        Place();
    }

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        // The new horizontal position is stored first, with the vertical one kept, and only then
        // is the viewer told. The notice is posted, so the viewer handles it from the queue and
        // not inside this call.
        if (message == kMsgSetTimelineScrollX) {
            if (m_document)
                m_document->SetScroll(static_cast<int>(wParam), m_document->GetScrollY());
            if (m_viewer.GetSafeHwnd())
                m_viewer.PostMessage(kMsgTimelineScrolled);
            return 0;
        }
        // Destroying the window leads to OnDestroy, whose quit message ends the message loop.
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
    void Place() {
        // A size message can arrive while the frame is being created, before Build has run; there
        // is nothing to place then.
        if (!m_viewer.GetSafeHwnd())
            return;
        CRect client;
        GetClientRect(&client);
        const int titleWidth = X(160);
        const int strip = Y(48);
        const int ruler = CTrackViewer::RulerHeight();
        // The titles start one ruler height down, so that they line up with the rows under the
        // viewer's ruler. With a client of 1000 by 400, a title width of 160, a strip of 48 and a
        // ruler of 30, the titles get 160 by 322 at y 30, the strip sits at y 352 and the viewer
        // gets 840 by 352 at x 160.
        m_title.MoveWindow(0, ruler, titleWidth, client.Height() - strip - ruler);
        m_accessory.MoveWindow(0, client.Height() - strip, titleWidth, strip);
        m_viewer.MoveWindow(titleWidth, 0, client.Width() - titleWidth, client.Height() - strip);
        m_title.Invalidate(TRUE);
    }
};

class CDropGalleryApp : public CWinApp {
public:
    CDropGalleryApp(std::string mode, int dpi)
        : CWinApp(L"drop_gallery"), m_mode(std::move(mode)), m_dpi(dpi) {}

    // The order matters: the DPI is set before any length is scaled, the project is built and made
    // current before the windows that show it, and the drag comes last because it needs a viewer
    // to enter.
    BOOL InitInstance() override {
        SetScreenDpiOverride(m_dpi);
        CDpiScale::SetScreenDpi(m_dpi, m_dpi);
        CUITheme::SetThemeFolder(CString(GetProgramFolder().c_str()) + L"/theme");
        CUITheme::Initialize(0);
        {
            CDC screen;
            // A null argument gives a memory DC compatible with the screen. It is released at the
            // end of this block.
            screen.CreateCompatibleDC(nullptr);
            CGlobalMemoryDCManager::GetInstance()->Initialize(&screen);
        }
        CTimeline::GetInstance().SetZoomLevel(40); // a second in 100 pixels
        BuildProject();
        SetCurrentDocument(&m_document);

        m_frame = std::make_unique<CDropFrame>();
        m_frame->m_document = &m_document;
        if (!m_frame->CreateEx(0, AfxRegisterWndClass(CS_DBLCLKS), L"Drop gallery",
                               WS_OVERLAPPEDWINDOW | WS_VISIBLE, 10, 10, X(1240), Y(430), nullptr,
                               nullptr))
            return FALSE;
        m_pMainWnd = m_frame.get();
        m_frame->Build();
        m_frame->ShowWindow(SW_SHOW);
        m_frame->UpdateWindow();
        // Handles the messages still waiting from creation and showing before the drag, which
        // takes its points from the track rectangles.
        rf::mfc::test::PumpMessages();
        StartDrag();
        return TRUE;
    }
    int ExitInstance() override {
        // The drag goes first, while the viewer it entered still exists. The document is a member
        // and outlasts the frame released below.
        m_drag.reset();
        SetCurrentDocument(nullptr);
        m_frame.reset();
        return CWinApp::ExitInstance();
    }

private:
    // Gives null if the child is not a track. Callers use the result directly, so the index must
    // name a real track; BuildProject provides children 0 to 4.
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
    std::shared_ptr<CTElement> Video(int track, CTimeStamp begin, CTimeStamp end,
                                     CMediaInfo* item) {
        auto clip = CreateMediaElement(&m_document, Track(track).get(), item);
        if (!clip)
            return nullptr;
        clip->SetBegin(begin);
        clip->SetEnd(end);
        clip->SetInPoint(CTimeStamp());
        // The internal times count from the clip's own start: a clip from 4 s to 9 s 15 frames
        // runs internally from zero to 5 s 15 frames.
        clip->SetInternalEnd(end.Minus(begin));
        Track(track)->AddChild(clip);
        return clip;
    }
    // Media-bin items of files in the temporary folder.
    void ImportItems() {
        const std::string folder =
            std::string(std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp");
        std::vector<CString> paths;
        for (const char* name : {"harbour.mp4", "interview.mp4", "holiday.mp4"}) {
            const std::string path = folder + "/drop-gallery-" + name;
            // The temporary stream closes at the end of the statement, so the file is on disk
            // before the bin is asked for items. A file left from an earlier run is overwritten.
            std::ofstream(path).put('x');
            paths.push_back(CString(path.c_str()));
        }
        CMediaInfoManager& bin = *m_document.GetMediaInfoManager();
        CMediaInfoManager::ItemList items;
        std::vector<CString> rejected;
        bin.CreateItemsForFiles(paths, 0, items, rejected);
        for (const auto& item : items)
            item->ProbeWith(m_prober);
        bin.AddItems(items);
    }
    void BuildProject() {
        m_document.NewDocument();
        // Tracks that NewDocument already made count towards the five.
        while (m_document.GetChildCount() < 5)
            m_document.AddChild(CreateTrackElement(&m_document, 0));
        // Must come before the clips, which take their media from the bin by position.
        ImportItems();
        CMediaInfoManager& bin = *m_document.GetMediaInfoManager();
        m_target = Video(1, Sec(0), Sec(4), bin.GetAt(2));
        Video(1, Sec(4), Sec(9, 15), bin.GetAt(0));
        Caption(3, Sec(0, 20), Sec(3), L"Opening title");
        Caption(3, Sec(5), Sec(8), L"Lower third");
        Caption(4, Sec(2), Sec(11), L"Credits");
        m_document.SetPlayheadCoupling(0);
        m_document.GetPlayhead()->SetTime(Sec(1, 15));
        // Done last, when the clips and the playhead have their final times.
        m_document.RebuildSnapPoints();
    }
    POINT Screen(CPoint client) {
        m_frame->m_viewer.ClientToScreen(&client);
        return client;
    }
    // A point over the track at x content pixels, in the viewer's client coordinates.
    CPoint OnTrack(int track, int x) {
        const CRect row = Track(track)->GetTrackRect();
        // Halfway down the row, moved below the ruler: a row from 40 to 100 under a ruler of 30
        // gives y 100. No scroll offset is taken off x, so this holds for a timeline that is not
        // scrolled.
        return CPoint(x, (row.top + row.bottom) / 2 + CTrackViewer::RulerHeight());
    }
    void StartDrag() {
        std::vector<std::int32_t> words;
        CPoint at;
        if (m_mode == "transition") {
            words = {kDragKindTransition, 1, 0};
            // At 100 pixels a second this is 3.7 s, near the end of the first clip, which stops at
            // 4 s.
            at = OnTrack(1, 370);
        } else if (m_mode == "filter") {
            words = {kDragKindFilter, 1, 1};
            at = OnTrack(1, 150);
        } else {
            // Any mode other than the two above lands here. The words are the kind, the number of
            // items and then one id for each; track 2 is given no clips, so the ghosts have free
            // room.
            CMediaInfoManager& bin = *m_document.GetMediaInfoManager();
            words = {kDragKindMediaThumbnails, 2, bin.GetAt(0)->GetId(), bin.GetAt(1)->GetId()};
            at = OnTrack(2, 520);
        }
        std::vector<char> bytes(words.size() * sizeof(std::int32_t));
        std::memcpy(bytes.data(), words.data(), bytes.size());
        m_drag = std::make_unique<rf::mfc::test::ExternalDrag>();
        // Registering the same name gives the same format number throughout the system, which is
        // how the receiving side can recognise the data. The bytes are the raw 32-bit words, 16 of
        // them for two media items.
        m_drag->SetFormat(static_cast<CLIPFORMAT>(RegisterClipboardFormat(L"RF_DRAGDROP")), bytes);
        const HWND view = m_frame->m_viewer.GetSafeHwnd();
        // Enters 40 pixels to the left and then moves to the target. Neither a drop nor a leave
        // follows, and m_drag keeps the drag alive, so the preview stays on screen.
        m_drag->Enter(view, Screen(at - CPoint(40, 0)));
        const DROPEFFECT effect = m_drag->Over(view, Screen(at));
        // The main frame's part: a layout change of the timeline lays the view out and repaints.
        m_frame->m_viewer.LayoutDocument();
        m_frame->m_viewer.Invalidate(TRUE);
        m_frame->m_title.Invalidate(TRUE);
        std::fprintf(stderr, "drop_gallery: %s drag, effect %u, %zu ghost clips\n", m_mode.c_str(),
                     static_cast<unsigned>(effect), m_document.GetDropPreviewElements().size());
    }

    std::string m_mode;
    int m_dpi;
    GalleryProber m_prober;
    CTDocument m_document;
    std::shared_ptr<CTElement> m_target;
    std::unique_ptr<CDropFrame> m_frame;
    std::unique_ptr<rf::mfc::test::ExternalDrag> m_drag;
};

} // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "ghosts";
    // Text that is not a number becomes 0, and zero or less falls back to 96 below.
    const int dpi = argc > 2 ? std::atoi(argv[2]) : 96;
    // The application object must exist before AfxWinMain, which finds it through the framework
    // and not through an argument.
    CDropGalleryApp app(mode, dpi > 0 ? dpi : 96);
    return AfxWinMain(argc, argv);
}
