// Produces a stack of full-frame clips, one a track (the first clip at the bottom, the last on
// top, each over the whole length), to MP4 through the editor's own produce path and exits: our
// side of the stacked produce comparison. H.264 under x264's own rate control (constant quality
// 23, preset veryfast, a key frame every two seconds) and AAC at 128 kbit/s, 48000 Hz stereo,
// 30 fps. "every" turns the production's occlusion test off, so that every layer is decoded for
// every frame (the way before the test); "skip" leaves it on.
#include "document/CurrentDocument.h"
#include "document/ElementFactories.h"
#include "document/EngineMediaProber.h"
#include "document/MediaInfo.h"
#include "document/TDocument.h"
#include "document/TTrack.h"
#include "document/TVideo.h"
#include "effects/Direct2DManager.h"
#include "engine_api/Engine.h"
#include "imaging/DIBFactory.h"
#include "platform/mfc/TestSupport.h"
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

std::unique_ptr<CVideoInfo> ProbedItem(const std::string& path) {
    auto item = std::make_unique<CVideoInfo>(CString(Utf8ToWide(path).c_str()));
    CEngineMediaProber prober(QorVE::GetQorVedioEngine(QorVE::kEngineModelMain), nullptr);
    item->CMediaInfo::RefreshFileState();
    if (!item->ProbeWith(prober)) {
        std::fprintf(stderr, "produce_stack: %s does not probe\n", path.c_str());
        return nullptr;
    }
    return item;
}

bool Produce(const std::vector<std::string>& clips, const std::string& output, int seconds,
             bool skip) {
    rf::mfc::test::EnsureApplication();
    CreateDIBFactory();
    CDirect2DManager::CreateInstance();
    InstallElementFactories();
    // The media outlive the document whose clips refer to them.
    std::vector<std::unique_ptr<CVideoInfo>> items;
    for (const std::string& clip : clips) {
        items.push_back(ProbedItem(clip));
        if (!items.back())
            return false;
    }
    CTDocument document;
    SetCurrentDocument(&document);
    document.NewDocument();
    document.GetCanvasSettings().width = 1920;
    document.GetCanvasSettings().height = 1080;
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

    CProduceSettings settings;
    settings.container = L"MP4";
    settings.videoCodec = L"H264";
    settings.audioCodec = L"AAC";
    settings.outputPath = CString(Utf8ToWide(output).c_str());
    settings.frameRate = L"30";
    settings.width = 1920;
    settings.height = 1080;
    settings.videoBitrate = 0;
    settings.audioBitrate = 128;
    settings.audioSampleRate = 48000;
    settings.audioChannels = 2;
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
