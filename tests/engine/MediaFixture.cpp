/*
 * Makes the engine tests' media on first request and keeps it for the run. SharedMedia turns a
 * name into a spec, writes the file into the scratch folder and remembers the outcome; the folder
 * is removed when the program exits normally.
 */
#include "tests/engine/MediaFixture.h"

#include <cstdlib>
#include <filesystem>
#include <mutex>

namespace rf::testmedia {

namespace {

// Removes the run's folder when the test program ends.
struct ScratchOwner {
    std::string folder;
    ScratchOwner() {
        // mkdtemp replaces the X's in place, so it needs a writable string. If it fails, folder
        // stays empty and nothing is removed later.
        std::string pattern =
            (std::filesystem::temp_directory_path() / "rf-engine-XXXXXX").string();
        if (mkdtemp(pattern.data()))
            folder = pattern;
    }
    ~ScratchOwner() {
        // The error code overload keeps a failed removal from throwing out of a destructor.
        std::error_code ignored;
        if (!folder.empty())
            std::filesystem::remove_all(folder, ignored);
    }
};

} // namespace

const std::string& ScratchFolder() {
    static const ScratchOwner owner;
    static const std::string fallback = "/tmp";
    return owner.folder.empty() ? fallback : owner.folder;
}

const MediaFile& SharedMedia(const std::string& name) {
    static std::mutex mutex;
    static std::map<std::string, MediaFile> files;
    // Held while the file is written, so two threads asking for one name cannot both write it.
    std::lock_guard lock(mutex);
    auto it = files.find(name);
    if (it != files.end())
        return it->second;

    MediaFile file;
    std::string extension = ".mp4";
    if (name == "mp4") {
        file.spec.frameCount = 60;
        file.spec.keyFrameInterval = 12;
    } else if (name == "mp4rotated") {
        file.spec.frameCount = 16;
        file.spec.rotation = 90;
    } else if (name == "webm") {
        file.spec.container = Container::WebmVp8Vorbis;
        file.spec.frameCount = 45;
        file.spec.keyFrameInterval = 10;
        extension = ".webm";
    } else if (name == "mp3") {
        file.spec.container = Container::Mp3;
        file.spec.withVideo = false;
        file.spec.sampleRate = 44100;
        file.spec.frameCount = 60;
        extension = ".mp3";
    } else if (name == "wav") {
        file.spec.container = Container::Wav;
        file.spec.withVideo = false;
        file.spec.sampleRate = 48000;
        file.spec.frameCount = 60;
        extension = ".wav";
    }
    const std::string path = ScratchFolder() + "/" + name + extension;
    if (WriteMedia(path, file.spec, &file.reason))
        file.path = path;
    // Failures are stored too and not retried. Map entries do not move, so returned references
    // stay valid as more are added.
    return files.emplace(name, file).first->second;
}

} // namespace rf::testmedia
