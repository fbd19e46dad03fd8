// The 1920 x 1080 clips at 30 fps with tones at 44100 Hz that the timeline benchmarks play and
// produce, written once in a temporary folder of their own and removed with it: the test-media
// writer's frame-number blocks, or its detailed pictures (each clip a texture of its own, at
// 8 Mbit/s, as a camera's clip might be).
#pragma once

#include "tests/engine/TestMediaWriter.h"

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace rfbench {

struct BenchClips {
    std::string folder, why;
    // Empty when a clip could not be written (why says so).
    std::vector<std::string> paths;

    // One clip of the given length per tone (silent clips, one a tone, without sound).
    BenchClips(const char* prefix, int seconds, const std::vector<double>& tones,
               rf::testmedia::Picture picture = rf::testmedia::Picture::FrameNumber,
               bool withSound = true) {
        std::string pattern =
            (std::filesystem::temp_directory_path() / (std::string(prefix) + "-XXXXXX")).string();
        if (!mkdtemp(pattern.data())) {
            why = "no temporary folder";
            return;
        }
        folder = pattern;
        rf::testmedia::MediaSpec spec;
        spec.width = 1920;
        spec.height = 1080;
        spec.framesPerSecond = 30;
        spec.frameCount = seconds * 30;
        spec.keyFrameInterval = 60;
        spec.sampleRate = 44100;
        spec.picture = picture;
        spec.withSound = withSound;
        if (picture == rf::testmedia::Picture::Detail)
            spec.videoBitRate = 8000000;
        for (std::size_t n = 0; n < tones.size(); ++n) {
            spec.toneHz = tones[n];
            spec.detailSeed = unsigned(n + 1);
            const std::string path = folder + "/clip" + std::to_string(n) + ".mp4";
            if (!rf::testmedia::WriteMedia(path, spec, &why)) {
                paths.clear();
                return;
            }
            paths.push_back(path);
        }
    }
    ~BenchClips() {
        std::error_code ignored;
        if (!folder.empty())
            std::filesystem::remove_all(folder, ignored);
    }
    BenchClips(const BenchClips&) = delete;
    BenchClips& operator=(const BenchClips&) = delete;
};

} // namespace rfbench
