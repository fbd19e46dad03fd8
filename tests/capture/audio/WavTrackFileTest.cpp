/*
 * Checks the wave file writer by reading its file back from disk with a separate parser, both
 * while the writer still has it open and after Close. The first test follows the header's sizes as
 * the data grows, then cuts the track and writes on. The others check that a file already at the
 * path keeps its content and that a long run of failed writes gives one log line. Each test works
 * in a temporary folder of its own.
 */
#include "capture/audio/WavTrackFile.h"

#include "platform/win/DebugOutput.h"
#include "tests/capture/audio/SoundTestRecord.h"
#include "tests/platform/win/SmallFileSystem.h"
#include "tests/platform/win/TempFolder.h"

#include <cstdint>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

TEST(WavTrackFile, WhileItGrowsItsSizesAreNeverMoreThanASecondBehind) {
    TempFolder folder;
    const std::string path = folder.File("track.wav");
    CWavTrackFile file(48000, 2);
    ASSERT_TRUE(file.Create(path));
    std::vector<std::int16_t> piece(480 * 2);
    for (std::size_t i = 0; i < piece.size(); ++i)
        piece[i] = static_cast<std::int16_t>(i);
    // A piece is 480 frames, 10 ms at 48000 a second, so the 300 pieces make three seconds and
    // pass the one-second bound several times.
    for (int n = 1; n <= 300; ++n) {
        ASSERT_TRUE(file.Write(piece.data(), 480));
        // Seven does not divide the 100 pieces of a second, so the reads fall at shifting points
        // within it.
        if (n % 7 != 0)
            continue;
        const WaveFile wave(path);
        const std::uint32_t written = static_cast<std::uint32_t>(n) * 480 * 4;
        ASSERT_EQ(wave.bytes.size(), 44 + written);
        ASSERT_LE(wave.dataSize, written);
        ASSERT_GE(wave.dataSize + 48000 * 4, written) << "after " << n << " pieces";
        ASSERT_EQ(wave.riffSize, wave.dataSize + 36);
    }
    EXPECT_EQ(file.Frames(), 300 * 480);
    ASSERT_TRUE(file.Truncate(48000));
    EXPECT_TRUE(WaveFile(path).Whole());
    ASSERT_TRUE(file.Write(piece.data(), 480));
    ASSERT_TRUE(file.Close());
    const WaveFile wave(path);
    EXPECT_TRUE(wave.Whole());
    EXPECT_EQ(wave.FrameCount(), 48000u + 480u);
    EXPECT_EQ(wave.channels, 2);
    EXPECT_EQ(wave.rate, 48000);
    EXPECT_EQ(wave.bits, 16);
    EXPECT_EQ(wave.Read32(28), 48000u * 4) << "bytes per second";
    // Sample 5 of the piece written after the cut holds 5, so an append at the old end would fail
    // here.
    EXPECT_EQ(wave.frames[48000 * 2 + 5], 5) << "the frames after the cut follow it";
}

TEST(WavTrackFile, AnExistingFileIsNeverTaken) {
    TempFolder folder;
    const std::string path = folder.File("track.wav");
    std::ofstream(path) << "keep";
    CWavTrackFile file(48000, 2);
    EXPECT_FALSE(file.Create(path));
    EXPECT_FALSE(file.Write(nullptr, 0));
    EXPECT_EQ(WaveFile(path).bytes.size(), 4u);
}

// A full disk fails every write from the first on: the log says so once, not once a chunk.
TEST(WavTrackFile, AFullDiskIsLoggedOnce) {
    TempFolder folder;
    SmallFileSystem disk(folder.Path(), "16k");
    if (!disk.Mounted())
        GTEST_SKIP() << disk.Reason();
    CWavTrackFile file(48000, 2);
    ASSERT_TRUE(file.Create(folder.File("track.wav")));
    disk.Fill();
    const std::vector<std::int16_t> chunk(480 * 2, 7);
    CDebugOutputCapture log;
    // The track's own last page may still take a chunk or two.
    int failed = 0;
    for (int i = 0; i < 200; ++i)
        failed += file.Write(chunk.data(), 480) ? 0 : 1;
    EXPECT_GE(failed, 190);
    int lines = 0;
    for (const std::wstring& text : log.Texts())
        lines += text.find(L"writing failed: No space left on device") != std::wstring::npos;
    EXPECT_EQ(lines, 1);
}

} // namespace
