/*
 * Gives the engine sources it cannot play, or can play only in part, and expects a null or false
 * answer instead of a crash or a hang. The helpers put damaged files into the scratch folder, and
 * the tests pass their paths to the media information call, the player and the VAAPI probe.
 */
#include "engine/HardwareEncoderProbe.h"
#include "engine/MediaFile.h"
#include "engine/PlayerService.h"
#include "engine_api/ComPtr.h"
#include "engine_api/Engine.h"
#include "engine_api/PlayOptions.h"
#include "tests/engine/MediaFixture.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <sys/stat.h>

namespace {

using namespace QorVE;
using rf::testmedia::ScratchFolder;
using rf::testmedia::SharedMedia;

std::string WriteBytes(const std::string& name, const std::string& bytes) {
    const std::string path = ScratchFolder() + "/" + name;
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
}

// Keeps at most the first keep bytes; the min stops resize from padding a shorter source with
// zeros.
std::string TruncatedCopy(const std::string& source, size_t keep, const std::string& name) {
    std::ifstream in(source, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    bytes.resize(std::min(keep, bytes.size()));
    return WriteBytes(name, bytes);
}

// Nobody writes to this FIFO, so a plain blocking open for reading would wait for ever; the case
// also shows that the engine does not get stuck on it.
std::string MakeFifo() {
    const std::string path = ScratchFolder() + "/pipe.mp4";
    ::mkfifo(path.c_str(), 0600);
    return path;
}

TEST(BadInputTest, NothingButReadableMediaFilesGiveMediaInformationOrPlay) {
    const auto& mp4 = SharedMedia("mp4");
    RF_REQUIRE_MEDIA(mp4);
    struct Case {
        const char* what;
        std::string path;
    };
    // /dev/zero never reaches an end, so a reader that loads or probes without a limit would not
    // return. The last case starts like a real MP4 but stops after 600 bytes.
    const Case cases[] = {
        {"missing file", ScratchFolder() + "/missing.mp4"},
        {"empty path", ""},
        {"directory", ScratchFolder()},
        {"FIFO", MakeFifo()},
        {"endless device", "/dev/zero"},
        {"text file", WriteBytes("notes.mp4", "these are not moving pictures\n")},
        {"empty file", WriteBytes("empty.mp4", "")},
        {"header only", TruncatedCopy(mp4.path, 600, "header.mp4")},
    };
    IQorVideoEngine* engine = GetQorVedioEngine(kEngineModelMain);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::wstring wide = impl::Utf8ToWideText(c.path.c_str());
        ComPtr<QorVEMediaInfo> info(engine->OpenMediaInfo(wide.c_str(), 1), kAdopt);
        EXPECT_FALSE(info);
        impl::PlayerService player;
        ComPtr<options::QorVESinglePlayOption> option(CreateSinglePlayOption(), kAdopt);
        option->SetSourcePath(wide.c_str());
        EXPECT_FALSE(player.Open(option.Get()));
        // A failed Open must leave the player answering false to reads, not holding a half-open
        // source.
        EngineSampleRecord record;
        EXPECT_FALSE(player.ReadVideoSample(&record));
        EXPECT_FALSE(player.ReadSoundSample(&record));
    }
}

// WebM can be read from the front without an index at the end, so half a file may still give
// pictures; Open may also refuse it.
TEST(BadInputTest, TruncatedFilePlaysWhatItHasAndThenEnds) {
    const auto& mp4 = SharedMedia("webm");
    RF_REQUIRE_MEDIA(mp4);
    const auto size = std::filesystem::file_size(mp4.path);
    const std::string path = TruncatedCopy(mp4.path, size / 2, "half.webm");
    impl::PlayerService player;
    ComPtr<options::QorVESinglePlayOption> option(CreateSinglePlayOption(), kAdopt);
    const std::wstring wide = impl::Utf8ToWideText(path.c_str());
    option->SetSourcePath(wide.c_str());
    if (!player.Open(option.Get()))
        return; // refusing the half file is as good as playing it
    int pictures = 0;
    EngineSampleRecord record;
    // The loop ends only when a read answers false, so the cut end has to be reported as an end
    // and not retried.
    while (player.ReadVideoSample(&record))
        ++pictures;
    EXPECT_LT(pictures, mp4.spec.frameCount);
}

// No file is opened here, so the null record meets a player that has nothing to read.
TEST(BadInputTest, ReadsWithoutARecordOrWithoutAnOpenFileAnswerFalse) {
    impl::PlayerService player;
    EngineSampleRecord record;
    EXPECT_FALSE(player.ReadVideoSample(&record));
    EXPECT_FALSE(player.ReadVideoSample(nullptr));
    EXPECT_FALSE(player.Seek(nullptr));
    EXPECT_FALSE(player.Open(nullptr));
}

// Three paths that are no render node: a name this test never creates, an empty path and a regular
// file of one byte. Each must leave the list as it was.
TEST(HardwareEncoderTest, NoDeviceGivesNoEncoders) {
    std::vector<HardwareEncoderEntry> encoders;
    impl::ProbeVaapiEncoder(ScratchFolder() + "/renderD128", encoders);
    impl::ProbeVaapiEncoder("", encoders);
    impl::ProbeVaapiEncoder(WriteBytes("renderD129", "x"), encoders); // not a device
    EXPECT_TRUE(encoders.empty());
    EXPECT_TRUE(impl::RenderNodes(ScratchFolder() + "/no-dri").empty());
}

} // namespace
