// One pointer step of a drag-move in a project of 2,000 clips over two tracks, snapping on: the
// step runs on every mouse move, so it must stay far below a millisecond. Reported beside a
// copy of the document's clip list made in the same run ("over_copy").
#include "bench/StatedContext.h"
#include "document/ElementFactories.h"
#include "document/TDocument.h"
#include "document/TTrack.h"
#include "document/Timeline.h"
#include "editing/DragMoveData.h"

#include <benchmark/benchmark.h>
#include <chrono>
#include <memory>
#include <vector>

namespace {

const rfbench::StatedContext kStated("drag move",
                                     "none: a copy of the document's clip list in the same run",
                                     "2,000 clips over two tracks, snapping on");

constexpr int kClips = 2000;

// A plain clip: the times and the rectangle are all a drag-move looks at.
class BenchClip : public CTElement {
public:
    BenchClip(CTContainer* parent, CTDocument* document) : CTElement(parent, document) {
        m_type = kElementImage;
    }
};

// Half a second long with half a second between clips, alternating over the two tracks.
std::unique_ptr<CTDocument> MakeProject() {
    auto document = std::make_unique<CTDocument>();
    document->NewDocument();
    document->AddChild(CreateTrackElement(document.get(), 0));
    for (int n = 0; n < kClips; ++n) {
        auto& track = *std::dynamic_pointer_cast<CTTrack>(document->GetChildAt(1 + n % 2));
        auto clip = std::make_shared<BenchClip>(&track, document.get());
        const int at = n / 2 * 30;
        clip->SetBegin(CTimeStamp(at / 30, at % 30));
        clip->SetEnd(CTimeStamp(at / 30, 15));
        track.AddChild(clip);
    }
    CTimeline::GetInstance().SetZoomLevel(3); // a frame is 3 1/3 pixels
    document->LayoutOnTrack(RECT{0, 0, 100000, 1000});
    return document;
}

double MicrosecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start)
        .count();
}

void BM_DragMoveStepOf2000Clips(benchmark::State& state) {
    const auto document = MakeProject();
    auto& track = *std::dynamic_pointer_cast<CTTrack>(document->GetChildAt(1));
    const std::shared_ptr<CTElement> grabbed = track.GetChildAt(track.GetChildCount() / 2);
    grabbed->SetSelected(1);
    CDragMoveData& engine = *document->GetDragMoveData();
    const CRect rect = grabbed->GetTrackRect();
    const POINT press{rect.left + 5, (rect.top + rect.bottom) / 2};
    engine.BeginMove(grabbed.get(), press);
    // Three frames right and back, inside the gaps beside the clip.
    const POINT steps[2] = {{press.x + 10, press.y}, press};
    int step = 0;
    double stepUs = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(engine.Move(0, steps[step]));
        stepUs += MicrosecondsSince(start);
        step ^= 1;
    }
    document->EndDragOperation();

    CTContainer::ElementList all;
    document->CollectAllElements(all);
    double copyUs = 0;
    constexpr int kCopies = 200;
    for (int i = 0; i < kCopies; ++i) {
        const auto start = std::chrono::steady_clock::now();
        CTContainer::ElementList copy = all;
        benchmark::DoNotOptimize(copy.data());
        copyUs += MicrosecondsSince(start);
    }
    const double perStep = stepUs / static_cast<double>(state.iterations());
    const double perCopy = copyUs / kCopies;
    state.counters["step_us"] = perStep;
    state.counters["copy_us"] = perCopy;
    state.counters["over_copy"] = perCopy > 0 ? perStep / perCopy : 0;
}
BENCHMARK(BM_DragMoveStepOf2000Clips)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
