// Produces an animated GIF of the first seconds of a clip through the engine's produce job (one
// layer, the clip scaled to the output size, the engine's palette and dithering), and exits:
// our side of bench_gif.
#include "bench/EngineJobs.h"
#include "engine/MediaFile.h"
#include "engine_api/ComPtr.h"
#include "engine_api/Engine.h"
#include "engine_api/FormatIds.h"
#include "engine_api/JobOptions.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

using namespace QorVE;

bool ProduceGif(const std::string& clip, const std::string& output, int width, int height,
                double fps, double seconds) {
    const auto at = [&](double s) { return TimeStampFromSeconds(s, static_cast<int>(fps)); };
    ComPtr<layer::QorVELayer> layer = rfbench::VideoLayer(clip, at(0), at(seconds));

    ComPtr<options::QorVELayerMergeOption> option(CreateLayerMergeOption(), kAdopt);
    option->SetJobKind(options::kJobProduce);
    const std::wstring wide = impl::Utf8ToWideText(output.c_str());
    option->SetOutputPath(wide.c_str());
    option->SetTimeRange({at(0), {}, at(seconds)});
    option->SetDuration(at(seconds));
    option->SetOutputWidth(width);
    option->SetOutputHeight(height);
    option->SetContainerId(kOutputAnimatedGif);
    ComPtr<codecs::QorVEVideoStreamInfo> video(CreateVideoStreamInfo(), kAdopt);
    video->SetWidth(width);
    video->SetHeight(height);
    video->SetFrameRate(fps);
    option->SetVideoStreamInfo(video.Get());
    option->SetLayers({layer.Get()});
    return rfbench::RunTranscoder(option.Get());
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 7) {
        std::fprintf(stderr,
                     "usage: gif_from_clip <clip> <output.gif> <width> <height> <fps> <seconds>\n");
        return 2;
    }
    if (!ProduceGif(argv[1], argv[2], std::atoi(argv[3]), std::atoi(argv[4]), std::atof(argv[5]),
                    std::atof(argv[6]))) {
        std::fprintf(stderr, "gif_from_clip: the produce job failed for %s\n", argv[2]);
        return 1;
    }
    return 0;
}
