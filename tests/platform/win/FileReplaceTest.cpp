#include "platform/win/FileReplace.h"

#include "platform/win/NativePath.h"
#include "tests/platform/win/TempFolder.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

std::string Contents(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::wstring Wide(const std::string& path) {
    return WidePath(fs::path(path));
}

} // namespace

TEST(FileReplace, ASaveRemovesWhatAKilledSaveOfTheSameFileLeftBehind) {
    TempFolder folder;
    const std::string target = folder.File("film.rfpjx");
    std::ofstream(target) << "old";
    const auto longAgo = fs::file_time_type::clock::now() - std::chrono::hours(1);
    // 999999999 is above every process id the kernel gives out: that process is gone.
    const std::string mine = std::to_string(::getpid());
    const struct {
        std::string name;
        bool old;
        bool removed;
    } planted[] = {
        {".film.rfpjx.999999999.0.0badf00d", true, true},     // a killed save's
        {".film.rfpjx.999999999.1.0badf00d", false, false},   // written since this start
        {".film.rfpjx." + mine + ".2.0badf00d", true, false}, // its process runs
        {".other.rfpjx.999999999.0.0badf00d", true, false},   // another file's
        {".film.rfpjx.x.0.0badf00d", true, false},            // not a name a save makes
        {".film.rfpjx.999999999.0.0badf00", true, false},     // nor this
        {"film.rfpjx.999999999.0.0badf00d", true, false},     // nor this (not hidden)
    };
    for (const auto& p : planted) {
        std::ofstream(folder.File(p.name)) << "partial";
        fs::last_write_time(folder.File(p.name),
                            p.old ? longAgo
                                  : fs::file_time_type::clock::now() + std::chrono::hours(1));
    }

    std::string error;
    ASSERT_TRUE(ReplaceFileContents(Wide(target), "new", error)) << error;
    EXPECT_EQ(Contents(target), "new");
    for (const auto& p : planted)
        EXPECT_EQ(fs::exists(folder.File(p.name)), !p.removed) << p.name;
    // The save's own temporary file is gone too: what is left is the target and the kept ones.
    int files = 0;
    for (const auto& entry : fs::directory_iterator(folder.Path()))
        files += entry.is_regular_file() ? 1 : 0;
    EXPECT_EQ(files, 1 + 6);
}

TEST(FileReplace, AFirstSaveIntoAFolderFindsNothingToRemove) {
    TempFolder folder;
    EXPECT_EQ(RemoveLeftoverTemporaries(fs::path(folder.File("new.rfpjx"))), 0);
    EXPECT_EQ(RemoveLeftoverTemporaries(fs::path(folder.File("missing/new.rfpjx"))), 0);
    std::string error;
    ASSERT_TRUE(ReplaceFileContents(Wide(folder.File("new.rfpjx")), "text", error)) << error;
    EXPECT_EQ(Contents(folder.File("new.rfpjx")), "text");
}
