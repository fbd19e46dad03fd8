// Repainting the track viewer over a 2,000-clip project 1920 pixels wide, beside a plain BitBlt
// of the same area in the same run ("paint_over_bitblt": how many copies one repaint costs):
// the whole window, as after a scroll, and one handle area, as during playback. Each repaint is
// what a paint message does: the layers into an off-screen bitmap of the area, then one copy.
#include "bench/StatedContext.h"
#include "controls/DpiScale.h"
#include "controls/GlobalMemoryDCManager.h"
#include "controls/UITheme.h"
#include "document/CurrentDocument.h"
#include "document/ElementFactories.h"
#include "document/TCaption.h"
#include "document/TDocument.h"
#include "document/TTrack.h"
#include "document/Timeline.h"
#include "document/TimelineItems.h"
#include "platform/mfc/DC.h"
#include "platform/mfc/GdiObject.h"
#include "platform/mfc/MemoryCanvas.h"
#include "platform/mfc/TestSupport.h"
#include "platform/mfc/WinApp.h"
#include "platform/mfc/WindowClass.h"
#include "timeline_view/TrackViewer.h"

#include <benchmark/benchmark.h>
#include <chrono>
#include <memory>

namespace {

const rfbench::StatedContext
    kStated("timeline paint", "none: a plain BitBlt of the same area in the same run",
            "2,000-clip project, 1920 pixels wide: the whole window and one handle area");

constexpr int kWidth = 1920;
constexpr int kHeight = 420;
constexpr int kTracks = 10;
constexpr int kClipsPerTrack = 200;

CTimeStamp Sec(int seconds, int frames = 0) {
    return CTimeStamp(seconds, frames, 0, 30);
}

// The project, the viewer over it and the two memory DCs a paint uses.
struct Scene {
    Scene() {
        rf::mfc::test::EnsureApplication();
        CDpiScale::SetScreenDpi(96, 96);
        CUITheme::SetThemeFolder(CString(RF_THEME_DIR));
        CUITheme::Initialize(0);
        CTimeline::GetInstance().SetZoomLevel(40);
        document.NewDocument();
        while (document.GetChildCount() < kTracks + 1)
            document.AddChild(CreateTrackElement(&document, 0));
        for (int t = 1; t <= kTracks; ++t) {
            auto track = std::dynamic_pointer_cast<CTTrack>(document.GetChildAt(t));
            for (int i = 0; i < kClipsPerTrack; ++i) {
                auto clip = CreateCaptionElement(&document, track.get());
                clip->SetName(L"Caption");
                clip->SetBegin(Sec(i * 2 + t % 2));
                clip->SetEnd(Sec(i * 2 + t % 2 + 1, 20));
                track->AddChild(clip);
            }
        }
        document.SetPlayheadCoupling(0);
        document.GetLeftHandle()->SetTime(Sec(100));
        document.GetRightHandle()->SetTime(Sec(106));
        document.GetPlayhead()->SetTime(Sec(103));
        document.SetScroll(9500, 0);
        SetCurrentDocument(&document);
        frame.CreateEx(0, AfxRegisterWndClass(CS_DBLCLKS), L"bench", WS_POPUP, 0, 0, kWidth,
                       kHeight, nullptr, nullptr);
        {
            CClientDC dc(&frame);
            CGlobalMemoryDCManager::GetInstance()->Initialize(&dc);
        }
        viewer.Create(&frame, CRect(0, 0, kWidth, kHeight));
        viewer.SetPlaybackStoppedQuery([] { return false; });
        viewer.LayoutDocument();
        screen.CreateCompatibleDC(nullptr);
        screenBitmap.CreateCompatibleBitmap(&screen, kWidth, kHeight);
        screen.SelectObject(&screenBitmap);
        source.CreateCompatibleDC(nullptr);
        sourceBitmap.CreateCompatibleBitmap(&source, kWidth, kHeight);
        source.SelectObject(&sourceBitmap);
    }
    ~Scene() {
        viewer.DestroyWindow();
        frame.DestroyWindow();
        SetCurrentDocument(nullptr);
    }
    // One paint of the area: the layers into a fresh bitmap of its size, then the copy.
    void Paint(const CRect& area) {
        CMemoryCanvas buffer(screen, area.Width(), area.Height());
        viewer.PaintArea(buffer.DC(), area);
        screen.BitBlt(area.left, area.top, area.Width(), area.Height(), &buffer.DC(), 0, 0,
                      SRCCOPY);
    }
    void Copy(const CRect& area) {
        screen.BitBlt(area.left, area.top, area.Width(), area.Height(), &source, area.left,
                      area.top, SRCCOPY);
    }
    // The playhead's line and its time label over the full height, as the playback repaint
    // invalidates them.
    CRect HandleArea() const {
        const int x = document.GetPlayhead()->GetX() - document.GetScrollX();
        return CRect(x - 8, 0, x + 90, kHeight);
    }

    CTDocument document;
    CWnd frame;
    CTrackViewer viewer;
    CDC screen;
    CBitmap screenBitmap;
    CDC source;
    CBitmap sourceBitmap;
};

Scene& TheScene() {
    static Scene scene;
    return scene;
}

double Ms(std::chrono::steady_clock::time_point from) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - from)
        .count();
}

// Alternates the repaint and the copy so that both see the same machine state.
void Measure(benchmark::State& state, const CRect& area) {
    Scene& scene = TheScene();
    double paint = 0;
    double copy = 0;
    std::int64_t runs = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        scene.Paint(area);
        paint += Ms(start);
        start = std::chrono::steady_clock::now();
        scene.Copy(area);
        copy += Ms(start);
        ++runs;
    }
    state.counters["paint_ms"] = paint / static_cast<double>(runs);
    state.counters["bitblt_ms"] = copy / static_cast<double>(runs);
    state.counters["paint_over_bitblt"] = copy > 0 ? paint / copy : 0;
    state.counters["clips"] = scene.document.GetTotalElementCount();
}

void BM_WholeTimeline(benchmark::State& state) {
    Measure(state, CRect(0, 0, kWidth, kHeight));
}

void BM_PlayheadArea(benchmark::State& state) {
    Measure(state, TheScene().HandleArea());
}

BENCHMARK(BM_WholeTimeline)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);
BENCHMARK(BM_PlayheadArea)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);

} // namespace

BENCHMARK_MAIN();
