// What the timeline window tests share: a main window standing in for the frame (it applies the
// horizontal offsets the viewer sends, as the frame does, and posts the repaint back), a current
// document of several tracks with caption clips, the theme, and the three timeline windows.
#pragma once

#include "controls/DpiScale.h"
#include "controls/GlobalMemoryDCManager.h"
#include "controls/UITheme.h"
#include "document/CurrentDocument.h"
#include "document/ElementFactories.h"
#include "document/TCaption.h"
#include "document/TDocument.h"
#include "document/TTrack.h"
#include "document/Timeline.h"
#include "editing/CommandHistory.h"
#include "platform/mfc/DC.h"
#include "platform/mfc/GdiObject.h"
#include "platform/mfc/TestSupport.h"
#include "platform/mfc/WinApp.h"
#include "platform/win/Registry.h"
#include "settings/Options.h"
#include "shell/MultiLanguage.h"
#include "tests/platform/mfc/Harness.h"
#include "tests/platform/mfc/RecordingWnd.h"
#include "tests/platform/win/TempFolder.h"
#include "timeline_view/TimelineMessages.h"
#include "timeline_view/TrackViewer.h"

#include <memory>
#include <vector>

// The frame's part in horizontal scrolling: 1249 sets the document's offset and posts 1255.
class FrameStandIn : public RecordingWnd {
public:
    std::vector<int> offsets;
    // lParam of each 1249: 1 while a drag may grow the content.
    std::vector<LPARAM> growFlags;
    CTDocument* document = nullptr;
    CWnd* viewer = nullptr;

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        if (message == kMsgSetTimelineScrollX) {
            offsets.push_back(static_cast<int>(wParam));
            growFlags.push_back(lParam);
            if (document)
                document->SetScroll(static_cast<int>(wParam), document->GetScrollY());
            if (viewer && viewer->GetSafeHwnd())
                viewer->PostMessage(kMsgTimelineScrolled);
            return 0;
        }
        return RecordingWnd::WindowProc(message, wParam, lParam);
    }
};

// A time at 30 frames a second.
inline CTimeStamp Sec(int seconds, int frames = 0) {
    return CTimeStamp(seconds, frames, 0, 30);
}

// A memory DC of the given size.
class Canvas {
public:
    Canvas(int width, int height) {
        dc.CreateCompatibleDC(nullptr);
        bitmap.CreateCompatibleBitmap(&dc, width, height);
        previous = dc.SelectObject(&bitmap);
    }
    ~Canvas() { dc.SelectObject(previous); }
    CDC dc;
    CBitmap bitmap;
    CBitmap* previous = nullptr;
};

// A caption that notes each time it draws.
class CountingCaption : public CTCaption {
public:
    CountingCaption(CTContainer* parent, CTDocument* document, std::vector<const CTElement*>& drawn)
        : CTCaption(parent, document), m_drawn(drawn) {}
    void Draw(CDC& dc, POINT origin) override {
        m_drawn.push_back(this);
        CTCaption::Draw(dc, origin);
    }

private:
    std::vector<const CTElement*>& m_drawn;
};

// The colour of a shown 0xAARRGGBB pixel.
inline COLORREF ToColorRef(DWORD argb) {
    return RGB((argb >> 16) & 0xFF, (argb >> 8) & 0xFF, argb & 0xFF);
}

// The colour a window shows at a client point.
inline COLORREF Pixel(const CWnd& window, int x, int y) {
    return ToColorRef(rf::mfc::test::WindowPixel(window.GetSafeHwnd(), x, y));
}

// The viewer with a record of each paint's update rectangle and region.
class ProbeViewer : public CTrackViewer {
public:
    std::vector<CRect> paints;
    std::vector<std::unique_ptr<CRgn>> regions;

protected:
    void OnPaint() override {
        CRect update;
        GetUpdateRect(&update, FALSE);
        paints.push_back(update);
        auto region = std::make_unique<CRgn>();
        region->CreateRectRgn(0, 0, 0, 0);
        GetUpdateRgn(region.get(), FALSE);
        regions.push_back(std::move(region));
        CTrackViewer::OnPaint();
    }
};

class TimelineWindowTest : public WindowTest {
protected:
    static constexpr int kTitleWidth = 160;
    static constexpr int kViewWidth = 800;
    static constexpr int kViewHeight = 300;

    void SetUp() override {
        WindowTest::SetUp();
        CDpiScale::SetScreenDpi(96, 96);
        if (!CUITheme::Initialized) {
            CUITheme::SetThemeFolder(CString(RF_TEST_THEME_DIR));
            CUITheme::Initialize(0);
        }
        // 3 frames in 10 pixels: 100 pixels a second.
        CTimeline::GetInstance().SetZoomLevel(40);
        SetMultiLanguage(nullptr);
        RegistryCloseStore();
        env = std::make_unique<ScopedEnv>("QOR_REGISTRY_PATH", registry.File("registry.sqlite3"));
        settings = std::make_unique<COptions>(L"Software\\Qor Systems\\Kestra Reelforge\\40");
        SetOptions(settings.get());
        CCommandHistory::Destroy();

        ASSERT_TRUE(frame.CreatePopup(RECT{0, 0, kTitleWidth + kViewWidth, kViewHeight + 60}));
        app.m_pMainWnd = &frame;
        {
            CClientDC dc(&frame);
            CGlobalMemoryDCManager::GetInstance()->Initialize(&dc);
        }
        document.NewDocument();
        SetCurrentDocument(&document);
        frame.document = &document;
    }
    void TearDown() override {
        DestroyWindows();
        SetCurrentDocument(nullptr);
        app.m_pMainWnd = nullptr;
        frame.DestroyWindow();
        rf::mfc::test::PumpMessages();
        CCommandHistory::Destroy();
        SetOptions(nullptr);
        settings.reset();
        RegistryCloseStore();
        env.reset();
        WindowTest::TearDown();
        CDpiScale::SetScreenDpi(96, 96);
    }
    virtual void DestroyWindows() { viewer.DestroyWindow(); }

    // Appends real tracks until the document has count children.
    void AddTracks(int count) {
        while (document.GetChildCount() < count)
            document.AddChild(CreateTrackElement(&document, 0));
    }
    std::shared_ptr<CTTrack> Track(int index) const {
        return std::dynamic_pointer_cast<CTTrack>(document.GetChildAt(index));
    }
    // A caption clip from begin to end seconds on the track.
    std::shared_ptr<CTCaption> AddCaption(int track, int begin, int end) {
        auto clip = CreateCaptionElement(&document, Track(track).get());
        clip->SetBegin(CTimeStamp(begin, 0, 0, 30));
        clip->SetEnd(CTimeStamp(end, 0, 0, 30));
        Track(track)->AddChild(clip);
        return clip;
    }
    void MakeViewer() {
        ASSERT_TRUE(
            viewer.Create(&frame, RECT{kTitleWidth, 0, kTitleWidth + kViewWidth, kViewHeight}));
        frame.viewer = &viewer;
        viewer.SetPlaybackStoppedQuery([this] { return stopped; });
        rf::mfc::test::PumpMessages();
    }

    CWinApp app{L"test_timeline_view"};
    TempFolder registry;
    std::unique_ptr<ScopedEnv> env;
    std::unique_ptr<COptions> settings;
    FrameStandIn frame;
    CTDocument document;
    ProbeViewer viewer;
    bool stopped = false;
};
