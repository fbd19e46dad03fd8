// Produces a stack of full-frame clips, one a track (the first clip at the bottom, the last on
// top, each over the whole length), to MP4 through the editor's own produce path and exits: our
// side of the stacked produce comparison. H.264 under x264's own rate control (constant quality
// 23, preset veryfast, a key frame every two seconds) and AAC at 128 kbit/s, 48000 Hz stereo,
// 30 fps. "every" turns the production's occlusion test off, so that every layer is decoded for
// every frame (the way before the test); "skip" leaves it on.
#include "bench/ProduceProgram.h"
#include "document/TDocument.h"
#include "document/TTrack.h"
#include "document/TVideo.h"
#include "platform/win/TextConversion.h"
#include "playback/EngineGraphFactory.h"
#include "playback/EngineGraphs.h"
#include "produce/ProduceSettings.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

bool Produce(const std::vector<std::string>& clips, const std::string& output, int seconds,
             bool skip) {
    rfbench::StartProduceProgram();
    // The media outlive the document whose clips refer to them.
    std::vector<std::unique_ptr<CVideoInfo>> items;
    for (const std::string& clip : clips) {
        items.push_back(rfbench::ProbedItem(clip, "produce_stack"));
        if (!items.back())
            return false;
    }
    CTDocument document;
    rfbench::Start1080pDocument(document);
    const CTimeStamp length(seconds, 0);
    while (document.GetChildCount() < int(items.size()) + 1)
        document.AddChild(CreateTrackElement(&document, 0));
    // Track 1 is the top one.
    for (std::size_t n = 0; n < items.size(); ++n) {
        auto& track = *std::dynamic_pointer_cast<CTTrack>(document.GetChildAt(int(n) + 1));
        auto clip = std::make_shared<CTVideo>(&track, &document, items[items.size() - 1 - n].get());
        clip->SetBegin(CTimeStamp());
        clip->SetEnd(length);
        clip->SetInPoint(CTimeStamp());
        clip->SetInternalEnd(length);
        track.AddChild(clip);
    }
    document.SetSavedRange(CTimeStamp(), length);
    document.MoveTo(CTimeStamp());

    const CProduceSettings settings = rfbench::Mp4Settings(output, 0);
    const auto job = PrepareProduceJob(document, settings, GetEngineGraphFactory());
    if (job && !skip)
        job->GetMergeOption()->SetOcclusionTest({});
    const bool produced = job && RunProduceJob(*job, nullptr, GetEngineGraphFactory());
    SetCurrentDocument(nullptr);
    return produced;
}

} // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 3 ? argv[3] : "";
    if (argc < 5 || (mode != "skip" && mode != "every")) {
        std::fprintf(stderr, "usage: produce_stack <output.mp4> <seconds> skip|every <bottom clip> "
                             "... <top clip>\n");
        return 2;
    }
    const int seconds = std::atoi(argv[2]);
    const std::vector<std::string> clips(argv + 4, argv + argc);
    if (seconds <= 0 || !Produce(clips, argv[1], seconds, mode == "skip")) {
        std::fprintf(stderr, "produce_stack: the produce job failed for %s\n", argv[1]);
        return 1;
    }
    return 0;
}
