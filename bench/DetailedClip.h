// A 20-second 1080p30 H.264 clip with real detail for the decoding benchmarks, made once per run
// in a folder of its own and removed at the end: ffmpeg's testsrc2 encoded with libx264 veryfast
// at 8 Mbit/s with a key frame every second. Without ffmpeg the test-media writer's block
// pictures stand in, and `detailed` says so.
#pragma once

#include "bench/PeerRun.h"
#include "tests/engine/TestMediaWriter.h"

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace rfbench {

struct DetailedClip {
    static constexpr int kFrames = 600;

    std::string folder;
    std::string path;
    std::string reason;
    bool detailed = false;

    DetailedClip(const std::string& folderPrefix, const std::string& fileName) {
        std::string pattern =
            (std::filesystem::temp_directory_path() / (folderPrefix + "-XXXXXX")).string();
        if (!mkdtemp(pattern.data()))
            return;
        folder = pattern;
        const std::string file = folder + "/" + fileName;
        if (TimeProcess({"ffmpeg",   "-nostdin", "-y",
                         "-v",       "error",    "-f",
                         "lavfi",    "-i",       "testsrc2=size=1920x1080:rate=30:duration=20",
                         "-c:v",     "libx264",  "-preset",
                         "veryfast", "-b:v",     "8M",
                         "-g",       "30",       "-pix_fmt",
                         "yuv420p",  file}) > 0) {
            path = file;
            detailed = true;
            return;
        }
        rf::testmedia::MediaSpec spec;
        spec.width = 1920;
        spec.height = 1080;
        spec.frameCount = kFrames;
        spec.keyFrameInterval = 30;
        spec.withSound = false;
        if (rf::testmedia::WriteMedia(file, spec, &reason))
            path = file;
    }
    ~DetailedClip() {
        std::error_code ignored;
        if (!folder.empty())
            std::filesystem::remove_all(folder, ignored);
    }
    DetailedClip(const DetailedClip&) = delete;
    DetailedClip& operator=(const DetailedClip&) = delete;
};

} // namespace rfbench
