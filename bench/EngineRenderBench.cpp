// Rendering a 60-second 1920 x 1080 two-track timeline with a 4-second cross-fade in the
// middle to H.264, by the engine's produce job with a simple composition callback, beside
// melt rendering the same timeline and ffmpeg encoding the same frames from a filter graph.
// All three use libx264 at the veryfast preset and 8 Mbit/s. The counters give our time as a
// ratio to each (below 1 is faster); the aims are below 1 for melt and 1.2 for ffmpeg.
#include "engine/MediaFile.h"
#include "engine_api/ComPtr.h"
#include "engine_api/Engine.h"
#include "engine_api/FormatIds.h"
#include "engine_api/JobOptions.h"
#include "tests/engine/TestMediaWriter.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

namespace {

using namespace QorVE;

constexpr int kClipFrames = 960;  // 32 s at 30 per second
constexpr int kFadeFrames = 120;  // 4 s
constexpr double kFadeStart = 28; // seconds

struct Clips {
    std::string folder;
    std::string a;
    std::string b;
    std::string reason;
    Clips() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "rf-engine-render-XXXXXX").string();
        if (!mkdtemp(pattern.data()))
            return;
        folder = pattern;
        rf::testmedia::MediaSpec spec;
        spec.width = 1920;
        spec.height = 1080;
        spec.frameCount = kClipFrames;
        spec.keyFrameInterval = 60;
        spec.withSound = false;
        if (rf::testmedia::WriteMedia(folder + "/a.mp4", spec, &reason) &&
            rf::testmedia::WriteMedia(folder + "/b.mp4", spec, &reason)) {
            a = folder + "/a.mp4";
            b = folder + "/b.mp4";
        }
    }
    ~Clips() {
        std::error_code ignored;
        if (!folder.empty())
            std::filesystem::remove_all(folder, ignored);
    }
};

const Clips& SourceClips() {
    static const Clips clips;
    return clips;
}

VETimeStamp Seconds(double s) {
    return TimeStampFromSeconds(s, 30);
}

// The upper layer fades in over the lower one during the cross-fade.
int CrossFade(int engineModel, QorVEMediaSample** out, const EngineFrameSetRecord* set,
              INT32* width, INT32* height, void*) {
    QorVEMediaSample* frame = CreateVideoSample(1920, 1080, 32, engineModel);
    if (!frame)
        return -1;
    QorVEMediaSample* lower = set->images.size() > 0 ? set->images[0] : nullptr;
    QorVEMediaSample* upper = set->images.size() > 1 ? set->images[1] : nullptr;
    const size_t bytes = frame->ByteLength();
    auto fits = [&](QorVEMediaSample* s) { return s && s->ByteLength() == bytes; };
    if (fits(lower) && fits(upper)) {
        const double t = TimeStampToSeconds(set->time);
        const int alpha = std::clamp(static_cast<int>((t - kFadeStart) / 4.0 * 256), 0, 256);
        const BYTE* l = lower->Pixels();
        const BYTE* u = upper->Pixels();
        BYTE* d = frame->Pixels();
        for (size_t i = 0; i < bytes; ++i)
            d[i] = static_cast<BYTE>((u[i] * alpha + l[i] * (256 - alpha)) >> 8);
    } else if (fits(upper) || fits(lower)) {
        std::memcpy(frame->Pixels(), (fits(upper) ? upper : lower)->Pixels(), bytes);
    }
    *out = frame;
    *width = 1920;
    *height = 1080;
    return 0;
}

ComPtr<layer::QorVELayer> LayerWith(const std::string& path, double begin, double length) {
    ComPtr<layer::QorVECell> cell(CreateCell(), kAdopt);
    ComPtr<layer::QorVECellMedia> media(CreateCellMedia(), kAdopt);
    const std::wstring wide = impl::Utf8ToWideText(path.c_str());
    media->SetKind(layer::kMediaKindVideo);
    media->SetPath(wide.c_str());
    cell->SetCellMedia(media.Get());
    cell->SetBegin(Seconds(begin));
    cell->SetDuration(Seconds(length));
    ComPtr<layer::QorVELayer> l(CreateLayer(), kAdopt);
    l->SetCells({cell.Get()});
    return l;
}

double RenderOurs(const Clips& clips, const std::string& output) {
    ComPtr<options::QorVELayerMergeOption> option(CreateLayerMergeOption(), kAdopt);
    option->SetJobKind(options::kJobProduce);
    const std::wstring wide = impl::Utf8ToWideText(output.c_str());
    option->SetOutputPath(wide.c_str());
    option->SetTimeRange({Seconds(0), {}, Seconds(60)});
    option->SetDuration(Seconds(60));
    option->SetOutputWidth(1920);
    option->SetOutputHeight(1080);
    option->SetContainerId(kContainerMp4);
    ComPtr<codecs::QorVEVideoStreamInfo> video(CreateVideoStreamInfo(), kAdopt);
    video->SetCodecId(kCodecH264);
    video->SetBitRate(8000000);
    video->SetWidth(1920);
    video->SetHeight(1080);
    video->SetFrameRate(30);
    option->SetVideoStreamInfo(video.Get());
    auto lower = LayerWith(clips.a, 0, 32);
    auto upper = LayerWith(clips.b, kFadeStart, 32);
    option->SetLayers({lower.Get(), upper.Get()});
    option->SetCompositionCallback({CrossFade, nullptr, 0, nullptr});
    ComPtr<QorVETranscoder> transcoder(GetQorVedioEngine(kEngineModelMain)->GetTranscoder(),
                                       kAdopt);
    transcoder->SetCallback(nullptr);
    const auto start = std::chrono::steady_clock::now();
    const bool ok = transcoder->Run(option.Get());
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    return ok ? took.count() : 0;
}

// Seconds a command line took, 0 when it failed (or the program is not installed).
double TimeCommand(const std::string& command) {
    const auto start = std::chrono::steady_clock::now();
    if (std::system((command + " >/dev/null 2>&1").c_str()) != 0)
        return 0;
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    return took.count();
}

void RenderCrossFadeTimeline(benchmark::State& state) {
    const Clips& clips = SourceClips();
    if (clips.a.empty()) {
        state.SkipWithError(("no source clips: " + clips.reason).c_str());
        return;
    }
    double ours = 0;
    for (auto _ : state)
        ours = RenderOurs(clips, clips.folder + "/ours.mp4");
    if (ours <= 0) {
        state.SkipWithError("the produce job failed");
        return;
    }
    state.counters["ours_s"] = ours;
    const double melt = TimeCommand(
        "melt -quiet '" + clips.a + "' in=0 out=" + std::to_string(kClipFrames - 1) + " '" +
        clips.b + "' in=0 out=" + std::to_string(kClipFrames - 1) + " -mix " +
        std::to_string(kFadeFrames) + " -mixer luma -consumer avformat:'" + clips.folder +
        "/melt.mp4' vcodec=libx264 preset=veryfast vb=8M an=1 real_time=-3");
    const double ffmpeg = TimeCommand(
        "ffmpeg -nostdin -y -v quiet -i '" + clips.a + "' -i '" + clips.b +
        "' -filter_complex '[0:v][1:v]xfade=transition=fade:duration=4:offset=28,format=yuv420p'"
        " -c:v libx264 -preset veryfast -b:v 8M -an '" +
        clips.folder + "/ffmpeg.mp4'");
    std::string missing;
    if (melt > 0) {
        state.counters["melt_s"] = melt;
        state.counters["ratio_to_melt"] = ours / melt;
    } else {
        missing += " melt";
    }
    if (ffmpeg > 0) {
        state.counters["ffmpeg_s"] = ffmpeg;
        state.counters["ratio_to_ffmpeg"] = ours / ffmpeg;
    } else {
        missing += " ffmpeg";
    }
    if (!missing.empty())
        state.SetLabel("not compared (missing or failed):" + missing);
}
BENCHMARK(RenderCrossFadeTimeline)->Unit(benchmark::kSecond)->Iterations(1);

} // namespace
