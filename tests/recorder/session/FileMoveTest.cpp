/*
 * Tests moving a file onto an existing target, by a rename within one file system and by a copy
 * with progress reports across two. The second file system is /dev/shm; the tests that need it are
 * skipped where it is missing or on the same device as the temporary folder. The tests put a short
 * old target in place first, so they can see when it is replaced and that a cancelled or failed
 * move leaves it alone.
 */
#include "recorder/FileMove.h"

#include "tests/platform/win/TempFolder.h"

#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <sys/stat.h>

namespace {

namespace fs = std::filesystem;
using recorder::MoveFileWithProgressW;
using recorder::MoveOutcome;

// A file that cannot be opened reads as an empty string, not as an error.
std::string ReadText(const fs::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

void WriteBytes(const fs::path& path, std::size_t size) {
    std::ofstream out(path, std::ios::binary);
    const std::string block(size, 'r');
    out << block;
}

// A folder on another file system than the temporary folder's, where the machine has one.
bool HasOtherFileSystem(const fs::path& here) {
    struct stat a {
    }, b{};
    // Different device numbers mean different file systems. If either path cannot be read the
    // answer is false and the test is skipped.
    return stat(here.c_str(), &a) == 0 && stat("/dev/shm", &b) == 0 && a.st_dev != b.st_dev;
}
struct OtherFolder {
    // Declared before the folder, so TMPDIR already points to /dev/shm when the folder is made,
    // and is put back only after the folder has gone.
    ScopedEnv base{"TMPDIR", "/dev/shm"};
    TempFolder folder;
};

TEST(FileMoveTest, WithinOneFileSystemItIsARenameWithoutReports) {
    TempFolder folder;
    const fs::path from = folder.File("screen.mp4");
    const fs::path to = folder.File("target.mp4");
    WriteBytes(from, 3 << 20);
    std::ofstream(to) << "old";
    int reports = 0;
    // The comma expression counts the report and returns true, which means go on.
    EXPECT_EQ(MoveFileWithProgressW(from, to, [&](auto, auto) { return ++reports, true; }),
              MoveOutcome::Moved);
    EXPECT_EQ(reports, 0);
    EXPECT_FALSE(fs::exists(from));
    EXPECT_EQ(fs::file_size(to), 3u << 20);
}

TEST(FileMoveTest, AcrossFileSystemsItCopiesInChunksThenReplacesTheTarget) {
    TempFolder folder;
    if (!HasOtherFileSystem(folder.Path()))
        GTEST_SKIP() << "no second file system";
    OtherFolder other;
    const fs::path from = other.folder.File("screen.mp4");
    const fs::path to = folder.File("target.mp4");
    // Three chunks of 1 MiB and 5 bytes more, so the last report is for a partial chunk.
    WriteBytes(from, (3 << 20) + 5);
    std::ofstream(to) << "old";
    std::vector<std::uint64_t> seen;
    EXPECT_EQ(MoveFileWithProgressW(from, to,
                                    [&](std::uint64_t done, std::uint64_t total) {
                                        EXPECT_EQ(total, (3u << 20) + 5);
                                        // The old target stays readable during the whole copy and
                                        // is replaced only once that is complete.
                                        EXPECT_EQ(ReadText(to), "old");
                                        seen.push_back(done);
                                        return true;
                                    }),
              MoveOutcome::Moved);
    EXPECT_EQ(seen, (std::vector<std::uint64_t>{1 << 20, 2 << 20, 3 << 20, (3 << 20) + 5}));
    EXPECT_FALSE(fs::exists(from));
    EXPECT_EQ(fs::file_size(to), (3u << 20) + 5);
    // Only the target is left in its folder: no partial copy stays beside it.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder.Path()), fs::directory_iterator()), 1);
}

TEST(FileMoveTest, ACancelledCopyLeavesTheSourceAndTheOldTarget) {
    TempFolder folder;
    if (!HasOtherFileSystem(folder.Path()))
        GTEST_SKIP() << "no second file system";
    OtherFolder other;
    const fs::path from = other.folder.File("screen.mp4");
    const fs::path to = folder.File("target.mp4");
    WriteBytes(from, 3 << 20);
    std::ofstream(to) << "old";
    int reports = 0;
    // The first report returns true, the second false, so the copy stops after two of three
    // chunks.
    EXPECT_EQ(MoveFileWithProgressW(from, to, [&](auto, auto) { return ++reports < 2; }),
              MoveOutcome::Cancelled);
    EXPECT_EQ(reports, 2);
    EXPECT_TRUE(fs::exists(from));
    EXPECT_EQ(ReadText(to), "old");
    EXPECT_EQ(std::distance(fs::directory_iterator(folder.Path()), fs::directory_iterator()), 1);
}

TEST(FileMoveTest, NothingToMoveFails) {
    TempFolder folder;
    std::ofstream(folder.File("target.mp4")) << "old";
    // An empty callback is accepted, and a missing source does not cost the existing target.
    EXPECT_EQ(MoveFileWithProgressW(folder.File("none.mp4"), folder.File("target.mp4"), {}),
              MoveOutcome::Failed);
    EXPECT_EQ(ReadText(folder.File("target.mp4")), "old");
}

} // namespace
