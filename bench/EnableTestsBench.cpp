// One pass of every command enable test over a 2,000-clip project, as the idle update of the
// menus and toolbars runs it, reported as a ratio to one plain walk that collects the clips
// and counts the selected ones ("over_walk"). A few clips at the end of the last track are
// selected, so the tests that stop at their first hit walk nearly everything.
#include "bench/StatedContext.h"
#include "document/CurrentDocument.h"
#include "document/ElementFactories.h"
#include "document/TDocument.h"
#include "document/TImage.h"
#include "document/TTrack.h"
#include "platform/mfc/TestSupport.h"

#include <benchmark/benchmark.h>
#include <chrono>
#include <memory>

namespace {

// Builds a synthetic document and times two functions over it, the enable tests and a plain
// collecting walk, through one shared timing template. The benchmark loop gives the library its
// own figure for the tests. The counters come from separate runs of 200 passes per function, so
// both sides of the ratio are measured alike. The document must be the current one while the tests
// run.
const rfbench::StatedContext kStated("enable tests",
                                     "none: one plain walk over the clips in the same run",
                                     "2,000-clip project, a few clips selected at the end");

constexpr int kClips = 2000;
constexpr int kTracks = 4;

std::unique_ptr<CTDocument> MakeProject() {
    rf::mfc::test::EnsureApplication();
    InstallElementFactories();
    auto document = std::make_unique<CTDocument>();
    document->NewDocument();
    // Starts at 1 because NewDocument already supplies the first clip track; clips go to children
    // 1 to 4, past child 0.
    for (int t = 1; t < kTracks; ++t)
        document->AddChild(CreateTrackElement(document.get(), 0));
    for (int n = 0; n < kClips; ++n) {
        auto& track = *std::dynamic_pointer_cast<CTTrack>(document->GetChildAt(1 + n % kTracks));
        auto clip = std::make_shared<CTImage>(&track, document.get(), nullptr);
        // Clips lie end to end, 15 frames each at 30 frames a second: n = 5 gives at = 15, so it
        // runs from 0 s 15 to 1 s 0 on child 2.
        const int at = n / kTracks * 15;
        clip->SetBegin(CTimeStamp(at / 30, at % 30));
        clip->SetEnd(CTimeStamp((at + 15) / 30, (at + 15) % 30));
        track.AddChild(clip);
        // The last five, 1995 to 1999, fall on children 4, 1, 2, 3 and 4, so every track ends in a
        // selected clip.
        if (n >= kClips - 5)
            clip->SetSelected(1);
    }
    document->MoveTo(CTimeStamp());
    document->SetSavedRange(CTimeStamp(), document->GetEnd());
    return document;
}

int AllEnableTests(const CTDocument& d) {
    // Added with + rather than joined with ||, which would stop at the first true result and leave
    // later tests unrun.
    return d.CanRemoveAllTransitions() + d.CanRemoveAllFilters() + d.CanRemoveAllLayers() +
           d.CanRemoveAllBehaviors() + d.CanRemoveAllAnimations() + d.CanCopyProperties() +
           d.CanPasteProperties() + d.CanRemoveEmptyTracks() + d.CanRemoveAllCaptions() +
           d.CanAddFreezeFrame() + d.CanRemoveAllFreezeFrames() + d.CanSelectNeighbourMedia(1) +
           d.CanSelectNeighbourMedia(0) + d.CanEditVideoAudio() + d.CanAddClipSpeed() +
           d.IsEmpty() + d.HasProducibleContent() + d.HasSelectedAnimations();
}

int PlainWalk(const CTDocument& d) {
    // The list is built afresh on each pass, so its allocation counts in the yardstick.
    CTContainer::ElementList all;
    d.CollectAllElements(all);
    int selected = 0;
    for (const auto& element : all)
        selected += element->IsSelected();
    return selected;
}

template <typename Pass>
double MicrosecondsPerPass(const CTDocument& document, const Pass& pass, int rounds) {
    const auto start = std::chrono::steady_clock::now();
    int sink = 0;
    for (int i = 0; i < rounds; ++i)
        sink += pass(document);
    // Keeps the summed results in use, so the optimizer cannot drop the passes being timed.
    // `rounds` must be above zero for the division below.
    benchmark::DoNotOptimize(sink);
    const std::chrono::duration<double, std::micro> spent =
        std::chrono::steady_clock::now() - start;
    return spent.count() / rounds;
}

void BM_AllEnableTestsOf2000Clips(benchmark::State& state) {
    const auto document = MakeProject();
    SetCurrentDocument(document.get());
    for (auto _ : state)
        benchmark::DoNotOptimize(AllEnableTests(*document));
    const double ours = MicrosecondsPerPass(*document, AllEnableTests, 200);
    const double walk = MicrosecondsPerPass(*document, PlainWalk, 200);
    state.counters["us"] = ours;
    state.counters["walk_us"] = walk;
    state.counters["over_walk"] = ours / walk;
    // Cleared before `document` is destroyed on return, so the global does not keep a dangling
    // pointer.
    SetCurrentDocument(nullptr);
}
BENCHMARK(BM_AllEnableTestsOf2000Clips)->Unit(benchmark::kMicrosecond);

} // namespace
