/*
 * Checks crash handling from outside: a helper process arms it and crashes, and the test then
 * reads what is left behind. That is the ending signal, the report with its access bits, and the
 * arguments that the message program, the same helper in another role, writes to a record file.
 * Refusing a linked folder and building the report's name are checked in the test process itself.
 */
#include "app/CrashHandling.h"

#include "platform/win/TextConversion.h"
#include "shell/ProductName.h"
#include "tests/app/AppTestSupport.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

// A child ended by a signal returns -1 and sets signal; one that exits returns its code and sets
// signal to 0. When starting fails, signal is left alone, so callers set it beforehand.
int RunChild(const std::vector<std::string>& arguments, int* signal) {
    const pid_t child = SpawnChild(arguments);
    if (child < 0)
        return -1;
    int status = 0;
    waitpid(child, &status, 0);
    *signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::vector<std::string> ReadLines(const std::string& path) {
    std::vector<std::string> lines;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// lstat reports on a link itself, not on its target. For a missing path the zeroed record gives
// mode 0, which fails the comparison.
unsigned Mode(const fs::path& path) {
    struct stat info {};
    lstat(path.c_str(), &info);
    return info.st_mode & 0777;
}

TEST(CrashHandling, ACrashLeavesOnePrivateReportAndStartsTheMessageProgram) {
    AppFolders folders;
    const std::string record = folders.File("message-program");
    int signal = 0;
    RunChild({RF_TEST_CRASH_CHILD, "crash", record}, &signal);
    EXPECT_EQ(signal, SIGSEGV);

    const fs::path dumps = fs::path(folders.Cache()) / "KestraCrashDumps";
    const fs::path folder = dumps / "KestraReelforge4";
    EXPECT_EQ(Mode(dumps), 0700u);
    EXPECT_EQ(Mode(folder), 0700u);
    std::vector<fs::path> reports;
    for (const auto& entry : fs::directory_iterator(folder))
        reports.push_back(entry.path());
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(Mode(reports[0]), 0600u);
    // A program without a version record gives 0.0.0.0.
    EXPECT_EQ(reports[0].filename().string().rfind("Kestra Reelforge 4_0.0.0.0_", 0), 0u);

    // The message program outlives the crashed process; wait for what it recorded.
    for (int i = 0; i < 500 && ReadLines(record).size() < 6; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // The helper writes one argument a line, so three options with their values make the six lines
    // waited for above.
    const std::vector<std::string> expected = {
        "--caption", "Kestra Reelforge 4",
        "--text",    "Kestra Reelforge 4 has encountered a system error and will close now.",
        "--report",  reports[0].string()};
    EXPECT_EQ(ReadLines(record), expected);
}

TEST(CrashHandling, RefusesAReportFolderBehindALink) {
    AppFolders folders;
    const fs::path elsewhere = fs::path(folders.Cache()) / "elsewhere";
    fs::create_directory(elsewhere);
    fs::create_directory_symlink(elsewhere, fs::path(folders.Cache()) / "KestraCrashDumps");
    // No crash is needed here, so this runs in the test process: the refusal shows in the return
    // value, and the empty target shows that nothing was made through the link.
    InstallCrashHandling();
    EXPECT_FALSE(SetTopLevelExceptionFilter());
    EXPECT_TRUE(fs::is_empty(elsewhere));
}

// The machine's temporary folder is shared: another user who made the report folder there
// first must not stop this user's reports.
TEST(CrashHandling, AReportFolderAnotherUserMadeInTheSharedTemporaryFolderIsNotOurs) {
    if (geteuid() != 0)
        GTEST_SKIP() << "handing a folder to another user takes root";
    AppFolders folders;
    const fs::path theirs = fs::path(folders.Temp()) / "KestraCrashDumps";
    fs::create_directories(theirs / "KestraReelforge4");
    // Both levels change hands, so neither belongs to the user the crashing helper runs as.
    for (const fs::path& level : {theirs, theirs / "KestraReelforge4"})
        ASSERT_EQ(chown(level.c_str(), 64123, 64123), 0);
    int signal = 0;
    // 3 is the helper's exit code when arming fails; the expected crash gives -1.
    EXPECT_NE(RunChild({RF_TEST_CRASH_CHILD, "crash", folders.File("message-program")}, &signal), 3)
        << "crash reports not armed";
    EXPECT_EQ(signal, SIGSEGV);
    const fs::path ours = fs::path(folders.Cache()) / "KestraCrashDumps" / "KestraReelforge4";
    EXPECT_EQ(Mode(ours), 0700u);
    EXPECT_FALSE(fs::is_empty(ours)) << "the report";
    EXPECT_TRUE(fs::is_empty(theirs / "KestraReelforge4"));
}

TEST(CrashHandling, NamesReportsAfterTheProductAndItsVersion) {
    EXPECT_EQ(CrashReportNamePrefix({4, 0, 0, 933}), "Kestra Reelforge 4_4.0.0.933");
    EXPECT_EQ(CrashReportNamePrefix({}), "Kestra Reelforge 4_0.0.0.0");
    EXPECT_EQ(CrashMessageText(),
              L"Kestra Reelforge 4 has encountered a system error and will close now.");
}

} // namespace
