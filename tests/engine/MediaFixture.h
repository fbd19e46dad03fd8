// The media files the engine tests share, written once per test run into a fresh folder.
#pragma once

#include "tests/engine/TestMediaWriter.h"

#include <filesystem>
#include <map>
#include <string>

namespace rf::testmedia {

struct MediaFile {
    MediaSpec spec;
    std::string path;   // empty when it could not be made
    std::string reason; // why not
};

// "mp4" (60 pictures, key frame every 12, AAC), "mp4rotated" (turned 90 degrees), "webm" (45
// pictures, key frame every 10, Vorbis), "mp3" (2 s at 44100 Hz), "wav" (2 s at 48000 Hz).
const MediaFile& SharedMedia(const std::string& name);

// A folder of its own for files a test makes.
const std::string& ScratchFolder();

// An empty folder of that name in the scratch folder.
inline std::filesystem::path FreshFolder(const std::string& name) {
    const std::filesystem::path folder = std::filesystem::path(ScratchFolder()) / name;
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    return folder;
}

} // namespace rf::testmedia

// Skips the test, naming the missing encoder, when the file could not be made.
#define RF_REQUIRE_MEDIA(file)                                                                     \
    do {                                                                                           \
        if ((file).path.empty())                                                                   \
            GTEST_SKIP() << "test media not made: " << (file).reason;                              \
    } while (0)
