// The play option of a 2,000-clip project over two tracks, built through the real engine.
#include "bench/StatedContext.h"
#include "document/CurrentDocument.h"
#include "document/ElementFactories.h"
#include "document/EngineMediaProber.h"
#include "document/MediaInfo.h"
#include "document/TDocument.h"
#include "document/TTrack.h"
#include "document/TVideo.h"
#include "engine_api/Engine.h"
#include "platform/mfc/TestSupport.h"
#include "platform/win/TextConversion.h"
#include "playback/EngineGraphFactory.h"
#include "playback/EngineGraphs.h"
#include "tests/engine/TestMediaWriter.h"

#include <benchmark/benchmark.h>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

namespace {

const rfbench::StatedContext kStated("play graph", "none",
                                     "2,000-clip project over two tracks, through the real engine");

// The member order matters: members are destroyed in reverse, so the document goes before the item
// its clips were given a plain pointer to. The folder on disk is not removed with it; the
// benchmark does that.
struct Project {
    std::string folder;
    std::unique_ptr<CVideoInfo> item;
    std::unique_ptr<CTDocument> document;
};

// Null with the reason in *why when the media cannot be written or probed.
std::unique_ptr<Project> MakeProject(int clips, std::string* why) {
    auto project = std::make_unique<Project>();
    // An array and not a literal, because mkdtemp writes the chosen name over the X's.
    char folder[] = "/tmp/rf_play_graph_XXXXXX";
    if (!mkdtemp(folder)) {
        *why = "no temporary folder";
        return {};
    }
    project->folder = folder;
    const std::string media = project->folder + "/clip.mp4";
    rf::testmedia::MediaSpec spec;
    spec.width = 320;
    spec.height = 240;
    spec.frameCount = 30;
    if (!rf::testmedia::WriteMedia(media, spec, why))
        return {};
    rf::mfc::test::EnsureApplication();
    InstallElementFactories();
    project->document = std::make_unique<CTDocument>();
    SetCurrentDocument(project->document.get());
    project->document->NewDocument();
    // Adds a track so that children 1 and 2, which the loop below fills, are both there.
    project->document->AddChild(CreateTrackElement(project->document.get(), 0));
    project->item = std::make_unique<CVideoInfo>(CString(Utf8ToWide(media).c_str()));
    CEngineMediaProber prober(QorVE::GetQorVedioEngine(QorVE::kEngineModelMain), nullptr);
    project->item->CMediaInfo::RefreshFileState();
    if (!project->item->ProbeWith(prober)) {
        *why = "the media does not probe";
        return {};
    }
    // Even clips go to child 1 and odd ones to child 2, each half a second long and end to end.
    // Clip 5 has at = 30, so it runs from 1 s 0 frames to 1 s 15 frames; the last, 1999, ends at
    // 500 s.
    for (int n = 0; n < clips; ++n) {
        auto& track = *std::dynamic_pointer_cast<CTTrack>(project->document->GetChildAt(1 + n % 2));
        auto clip = std::make_shared<CTVideo>(&track, project->document.get(), project->item.get());
        const int at = n / 2 * 15;
        clip->SetBegin(CTimeStamp(at / 30, at % 30));
        clip->SetEnd(CTimeStamp((at + 15) / 30, (at + 15) % 30));
        clip->SetInPoint(CTimeStamp());
        // 15 frames of the 30-frame media, matching the clip's length on the timeline.
        clip->SetInternalEnd(CTimeStamp(0, 15));
        track.AddChild(clip);
    }
    project->document->MoveTo(CTimeStamp());
    return project;
}

// The project is built before the timed loop, so writing and probing the media do not count.
void BM_PlayGraphOf2000Clips(benchmark::State& state) {
    std::string why;
    const auto project = MakeProject(2000, &why);
    if (!project) {
        state.SkipWithError(why.c_str());
        return;
    }
    for (auto _ : state) {
        // Fresh on each pass, so no selection carries over. Releasing it and the option at the end
        // of the pass is part of the measured time.
        std::shared_ptr<CTElement> selected;
        auto option = MakePlayGraph(*project->document, GetEngineGraphFactory(), selected);
        benchmark::DoNotOptimize(option);
    }
    // The current document is a plain pointer into project, so it is cleared before project is
    // destroyed on return.
    SetCurrentDocument(nullptr);
    std::error_code ignored;
    // The error_code form does not throw on a file system error; a folder that cannot be removed
    // does not fail the benchmark.
    std::filesystem::remove_all(project->folder, ignored);
}
BENCHMARK(BM_PlayGraphOf2000Clips)->Unit(benchmark::kMillisecond);

} // namespace
