// Writing and reading a project of 2,000 clips over three tracks.
#include "bench/StatedContext.h"
#include "document/JsonRead.h"
#include "document/MediaInfoManager.h"
#include "document/ProjectFile.h"
#include "document/TDocument.h"
#include "document/TMedia.h"
#include "document/TTrack.h"
#include "document/TrackElementFactory.h"
#include "platform/win/Clock.h"

#include <benchmark/benchmark.h>
#include <condition_variable>
#include <cstdio>
#include <fstream>
#include <unistd.h>

namespace {

const rfbench::StatedContext kStated("project", "none",
                                     "2,000 clips over three tracks, written and read");

// Setting the type here makes each clip count as a video element, whatever item it is given.
class BenchClip : public CTMedia {
public:
    BenchClip(CTContainer* parent, CTDocument* document, CMediaInfo* item)
        : CTMedia(parent, document, item) {
        m_type = kElementVideo;
    }
};

class BenchFactory : public ITrackElementFactory {
public:
    // The factory receives the document before the track, while the clip's constructor takes its
    // parent first, so the two change places in this call.
    std::shared_ptr<CTElement> CreateMediaElement(CTDocument* d, CTTrack* t,
                                                  CMediaInfo* i) override {
        return std::make_shared<BenchClip>(t, d, i);
    }
    // This creator and the ones below hand back null: the timeline built here holds media clips
    // alone, so no other kind of element is needed.
    std::shared_ptr<CTElement> CreateAudioElementFromMedia(CTDocument*, CTTrack*,
                                                           CMediaInfo*) override {
        return {};
    }
    std::shared_ptr<CTElement> CreateCaptionElement(CTDocument*, CTTrack*) override { return {}; }
    std::shared_ptr<CTElement> CreateOverlayElement(CTDocument*, CTTrack*, int) override {
        return {};
    }
    std::shared_ptr<CTElement> CreateAnnotationElement(CTDocument*, CTTrack*, int) override {
        return {};
    }
};

class BenchProber : public IMediaProber {
public:
    // Reports an hour for any item without opening its file, which lets a one-byte media.mp4 serve
    // as the source.
    bool Probe(const CMediaInfo&, CMediaProbeResult& out) override {
        out.duration = 3600.0;
        return true;
    }
};

// The loader's progress pauses pace the user interface; they are not the work measured here.
class NoPauseClock final : public IClock {
public:
    std::chrono::nanoseconds Now() const override { return std::chrono::nanoseconds(0); }
    // The deadline is ignored, so this returns on a notification or a spurious wake-up, never
    // because time ran out. A wait that relies on its timeout alone would hang under this clock.
    void WaitUntil(std::condition_variable& wake, std::unique_lock<std::mutex>& lock,
                   std::chrono::nanoseconds) override {
        wake.wait(lock);
    }
    void SleepUntil(std::chrono::nanoseconds) override {}
};

struct Fixture {
    Fixture() {
        // mkdtemp writes the folder's name over the X characters, so this has to be a writable
        // array, not a pointer to a literal.
        char pattern[] = "/tmp/rf-bench-XXXXXX";
        folder = mkdtemp(pattern);
        media = folder + "/media.mp4";
        std::ofstream(media) << "x";
        CMediaBinServices services;
        services.prober = std::make_shared<BenchProber>();
        SetDefaultMediaBinServices(services);
        // Registers the address of a member, so the fixture must outlive every use of the factory;
        // the destructor clears the registration before the member goes away.
        SetTrackElementFactory(&factory);
    }
    ~Fixture() {
        SetTrackElementFactory(nullptr);
        SetDefaultMediaBinServices(CMediaBinServices());
        std::remove(media.c_str());
        // rmdir removes only an empty folder, hence the media file goes first.
        rmdir(folder.c_str());
    }
    std::unique_ptr<CTDocument> Build() const {
        auto document = std::make_unique<CTDocument>();
        document->NewDocument();
        document->AddChild(std::make_shared<CTTrack>(document.get()));
        CMediaInfoManager::ItemList items;
        std::vector<CString> rejected;
        document->GetMediaInfoManager()->CreateItemsForFiles({CString(media.c_str())}, 0, items,
                                                             rejected);
        items[0]->ProbeWith(*services());
        document->GetMediaInfoManager()->AddItems(items);
        for (int i = 0; i < 2000; ++i) {
            // Clips alternate between children 1 and 2 and last one second each: clip 0 takes 0 to
            // 1 s on child 1, clip 1 takes 1 to 2 s on child 2, clip 1999 ends at 2000 s. Each
            // track thus gets 1,000 clips with one-second gaps. The cast is unchecked, so both
            // children must be tracks.
            auto track = std::static_pointer_cast<CTTrack>(document->GetChildAt(1 + i % 2));
            auto clip = std::make_shared<BenchClip>(track.get(), document.get(), items[0].get());
            clip->SetBegin(CTimeStamp(i, 0));
            clip->SetEnd(CTimeStamp(i + 1, 0));
            track->AddChild(clip);
        }
        return document;
    }
    // Returned by value, so the caller's copy keeps the prober alive for the whole probe.
    static std::shared_ptr<IMediaProber> services() { return GetDefaultMediaBinServices().prober; }
    std::string folder;
    std::string media;
    BenchFactory factory;
};

void BM_WriteProject(benchmark::State& state) {
    NoPauseClock clock;
    CClockOverride useClock(clock);
    Fixture fixture;
    // Built outside the loop, so only the writing is timed; declared after the fixture, so the
    // document is destroyed first.
    const std::unique_ptr<CTDocument> document = fixture.Build();
    for (auto _ : state)
        benchmark::DoNotOptimize(WriteProjectText(*document, 0, 0));
}

void BM_ReadProject(benchmark::State& state) {
    NoPauseClock clock;
    CClockOverride useClock(clock);
    Fixture fixture;
    const std::string text = WriteProjectText(*fixture.Build(), 0, 0);
    for (auto _ : state) {
        // A fresh document for every pass, so its construction and destruction are timed along
        // with the load.
        CTDocument document;
        if (LoadProjectText(text, document, nullptr, nullptr, L"/tmp/p.rfpjx") !=
            ProjectLoadResult::kLoaded)
            state.SkipWithError("the project did not load");
        benchmark::DoNotOptimize(document.GetChildCount());
    }
}

} // namespace

BENCHMARK(BM_WriteProject)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadProject)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
