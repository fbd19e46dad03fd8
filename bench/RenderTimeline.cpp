// Renders the benchmark's 60-second two-track timeline (clip a from 0 s, clip b from 28 s, a
// 4-second cross-fade between them, sound of both mixed) to H.264 and AAC in MP4 through the
// engine's produce job with a simple composition callback, and exits: our side of the
// whole-process render comparison. The encoder settings are the engine's own: libx264
// veryfast, a key frame every 2 s, 8 Mbit/s; AAC 128 kbit/s at 44100 Hz.
#include "bench/EngineJobs.h"
#include "engine/MediaFile.h"
#include "engine_api/ComPtr.h"
#include "engine_api/Engine.h"
#include "engine_api/FormatIds.h"
#include "engine_api/JobOptions.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

using namespace QorVE;

constexpr double kFadeStart = 28; // seconds

VETimeStamp Seconds(double s) {
    return TimeStampFromSeconds(s, 30);
}

// The upper layer fades in over the lower one during the cross-fade.
int CrossFade(int engineModel, QorVEMediaSample** out, const EngineFrameSetRecord* set,
              INT32* width, INT32* height, void*) {
    QorVEMediaSample* lower = set->images.size() > 0 ? set->images[0] : nullptr;
    QorVEMediaSample* upper = set->images.size() > 1 ? set->images[1] : nullptr;
    const size_t bytes = size_t(1920) * 1080 * 4;
    auto fits = [&](QorVEMediaSample* s) { return s && s->ByteLength() == bytes; };
    // One clip alone is handed on as it was decoded, as the editor's composition hands on a clip
    // drawn whole over nothing.
    if (fits(lower) != fits(upper)) {
        *out = (fits(upper) ? upper : lower)->Keep();
        *width = 1920;
        *height = 1080;
        return 0;
    }
    // Every byte is written below, as the editor's composition of two layers does.
    QorVEMediaSample* frame = CreateVideoSampleToOverwrite(1920, 1080, 32, engineModel);
    if (!frame)
        return -1;
    if (fits(lower) && fits(upper)) {
        const double t = TimeStampToSeconds(set->time);
        const int alpha = std::clamp(static_cast<int>((t - kFadeStart) / 4.0 * 256), 0, 256);
        const BYTE* l = lower->ReadOnlyPixels();
        const BYTE* u = upper->ReadOnlyPixels();
        BYTE* d = frame->Pixels();
        // Sixteen bytes at a time in 16-bit lanes (255 x 256 fits), as any composition would.
        typedef BYTE Bytes __attribute__((vector_size(16)));
        typedef uint16_t Words __attribute__((vector_size(32)));
        const Words up = Words{} + uint16_t(alpha), low = Words{} + uint16_t(256 - alpha);
        size_t i = 0;
        for (; i + 16 <= bytes; i += 16) {
            Bytes a, b;
            std::memcpy(&a, u + i, 16);
            std::memcpy(&b, l + i, 16);
            const Words mixed = (__builtin_convertvector(a, Words) * up +
                                 __builtin_convertvector(b, Words) * low) >>
                                8;
            const Bytes result = __builtin_convertvector(mixed, Bytes);
            std::memcpy(d + i, &result, 16);
        }
        for (; i < bytes; ++i)
            d[i] = static_cast<BYTE>((u[i] * alpha + l[i] * (256 - alpha)) >> 8);
    } else {
        std::memset(frame->Pixels(), 0, bytes);
    }
    *out = frame;
    *width = 1920;
    *height = 1080;
    return 0;
}

bool RenderOurs(const std::string& a, const std::string& b, const std::string& output) {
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
    ComPtr<codecs::QorVEAudioStreamInfo> audio(CreateAudioStreamInfo(), kAdopt);
    audio->SetCodecId(kCodecAac);
    audio->SetBitRate(128000);
    audio->SetChannels(2);
    audio->SetSampleRate(44100);
    option->SetAudioStreamInfo(audio.Get());
    auto lower = rfbench::VideoLayer(a, Seconds(0), Seconds(32));
    auto upper = rfbench::VideoLayer(b, Seconds(kFadeStart), Seconds(32));
    option->SetLayers({lower.Get(), upper.Get()});
    option->SetCompositionCallback({CrossFade, nullptr, 0, nullptr});
    return rfbench::RunTranscoder(option.Get());
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: engine_render_timeline <clip a> <clip b> <output.mp4>\n");
        return 2;
    }
    if (!RenderOurs(argv[1], argv[2], argv[3])) {
        std::fprintf(stderr, "engine_render_timeline: the produce job failed for %s\n", argv[3]);
        return 1;
    }
    return 0;
}
