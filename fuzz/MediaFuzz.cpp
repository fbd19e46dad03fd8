// Media probe and decode over any file: the probe, then a few pictures and sounds, a seek and a
// few more.
#include "engine/AudioDecoder.h"
#include "engine/StreamInfoImpl.h"
#include "engine/VideoDecoder.h"
#include "fuzz/FuzzSupport.h"

extern "C" {
#include <libavutil/log.h>
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    av_log_set_level(AV_LOG_QUIET);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace QorVE::impl;
    const std::string path = rf::fuzz::WriteInput("media", data, size);
    ProbeMediaFile(path, true);
    VideoDecoder video;
    if (video.Open(path, 64, 48, 30)) {
        for (int i = 0; i < 4 && video.Next(); ++i) {
        }
        video.Seek(0.5);
        for (int i = 0; i < 2 && video.Next(); ++i) {
        }
    }
    AudioDecoder sound;
    if (sound.Open(path, 8000, 2, 30)) {
        for (int i = 0; i < 8 && sound.Next(); ++i) {
        }
        sound.Seek(0.25);
        for (int i = 0; i < 4 && sound.Next(); ++i) {
        }
    }
    return 0;
}
