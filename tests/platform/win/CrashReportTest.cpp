/*
 * Starts a helper program that arms crash reporting and crashes in a chosen way, then examines
 * what it left in its folder: the report's name, mode and contents, and the path recorded by the
 * callback. The crash needs a process of its own because the signal still ends it.
 * PrepareCrashFolder is instead called directly, on folders the test prepares with various owners,
 * modes and links. Some of those checks need root and are passed over for other users.
 */
#include "platform/win/CrashReport.h"

#include "platform/win/Process.h"
#include "tests/platform/win/FileSystemTop.h"
#include "tests/platform/win/TempFolder.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <regex>
#include <signal.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// Picks out the .dmp files only, since the helper's after-report file lies in the same folder.
// Directory order is unspecified, so callers first make sure that there is exactly one report. A
// missing folder makes the iterator throw, which fails the test.
std::vector<std::string> Reports(const std::string& folder) {
    std::vector<std::string> found;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        if (entry.path().extension() == ".dmp")
            found.push_back(entry.path().string());
    }
    return found;
}

TEST(CrashReport, AProgramThatCrashesLeavesAReportWithABacktrace) {
    struct Case {
        const char* how;
        int signal;
        const char* name;
    };
    const Case cases[] = {
        {"segv", SIGSEGV, "SIGSEGV"},
        {"abort", SIGABRT, "SIGABRT"},
        {"throw", SIGABRT, "SIGABRT"}, // an uncaught exception ends in abort
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        TempFolder temp;
        // The test makes neither of these two levels, so the helper has to create both before it
        // can write.
        const std::string folder = temp.File("KestraCrashDumps/KestraReelforge4");
        auto child = CChildProcess::Start(RF_CRASHING_PROGRAM, {folder, c.how});
        ASSERT_NE(child, nullptr);
        // The files and the signal are looked at only once the child has ended; before that the
        // report could be incomplete.
        ASSERT_TRUE(child->Wait(30000));
        // The signal still ends the program after the report.
        EXPECT_EQ(child->TermSignal(), c.signal);

        const auto reports = Reports(folder);
        ASSERT_EQ(reports.size(), 1u);
        const std::string name = std::filesystem::path(reports[0]).filename().string();
        // Readable prefix, local date and time, process and thread ids, then 16 random digits.
        EXPECT_TRUE(std::regex_match(
            name,
            std::regex("Kestra Reelforge 4_4\\.0\\.0\\.933_\\d{4}-\\d{2}-\\d{2}_\\d{2}-\\d{2}-"
                       "\\d{2}_" +
                       std::to_string(child->Pid()) + "_\\d+_[0-9a-f]{16}\\.dmp")))
            << name;
        struct stat info {};
        ASSERT_EQ(stat(reports[0].c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0600u);

        const std::string report = ReadAll(reports[0]);
        EXPECT_NE(report.find(std::string("(") + c.name + ")"), std::string::npos);
        EXPECT_NE(report.find("backtrace:\n"), std::string::npos);
        // The backtrace can name this function because the helper exports it. On failure the first
        // 2000 characters of the report are shown.
        EXPECT_NE(report.find("CrashOnPurposeNow"), std::string::npos) << report.substr(0, 2000);
        EXPECT_NE(report.find("memory map:\n"), std::string::npos);
        EXPECT_NE(report.find("[stack]"), std::string::npos);
        // The callback ran after the report was complete, and was told where it is.
        EXPECT_EQ(ReadAll(folder + "/after-report"), reports[0]);
    }
}

TEST(CrashReport, TheFaultAddressIsReported) {
    TempFolder temp;
    // Here the folder exists already, so this also covers arming reports in a folder that need not
    // be created.
    auto child = CChildProcess::Start(RF_CRASHING_PROGRAM, {temp.Path(), "segv"});
    ASSERT_NE(child, nullptr);
    ASSERT_TRUE(child->Wait(30000));
    const auto reports = Reports(temp.Path());
    ASSERT_EQ(reports.size(), 1u);
    // The helper writes through a null pointer.
    EXPECT_NE(ReadAll(reports[0]).find("address: 0x0\n"), std::string::npos);
}

TEST(CrashReport, TheFolderIsCreatedPrivateAndForeignOrLinkedFoldersAreRefused) {
    TempFolder temp;
    const std::string folder = temp.File("KestraCrashDumps/KestraReelforge4");
    ASSERT_TRUE(PrepareCrashFolder(folder));
    // Each level that was created must be private, not just the last one.
    for (const std::string& level : {temp.File("KestraCrashDumps"), folder}) {
        struct stat info {};
        ASSERT_EQ(stat(level.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0700u) << level;
    }
    // An existing folder of ours that others may enter is closed.
    chmod(folder.c_str(), 0777);
    EXPECT_TRUE(PrepareCrashFolder(folder));
    struct stat info {};
    ASSERT_EQ(stat(folder.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);

    // The link leads to the folder that was accepted just above, so the refusal is due to the link
    // in the path and not to its target.
    const std::string link = temp.File("linked");
    ASSERT_EQ(symlink(folder.c_str(), link.c_str()), 0);
    EXPECT_FALSE(PrepareCrashFolder(link + "/KestraReelforge4"));
    EXPECT_FALSE(PrepareCrashFolder("relative/folder"));
    if (geteuid() == 0) {
        // The top of the file system is never a crash folder, nor closed to other users.
        TempFolder top;
        // The top starts as 0755, so a call that closed it would show up as a changed mode.
        ASSERT_EQ(chmod(top.Path().c_str(), 0755), 0);
        // Both spellings name the root; comparing the text with a single slash would miss the
        // second.
        for (const char* folder : {"/", "//"}) {
            SCOPED_TRACE(folder);
            EXPECT_EQ(RunWithFileSystemTopAt(top.Path(),
                                             [folder] {
                                                 const bool taken = PrepareCrashFolder(folder);
                                                 // The two failures are separate bits, so a result of
                                                 // 3 means that both happened.
                                                 return (taken ? 1 : 0) |
                                                        (FileSystemTopMode() == 0755 ? 0 : 2);
                                             }),
                      0)
                << "1: taken; 2: the top was closed";
        }
    }

    if (geteuid() == 0) {
        // Only root can hand a folder to another user here.
        const std::string foreign = temp.File("foreign");
        ASSERT_EQ(mkdir(foreign.c_str(), 0777), 0);
        // The owner is now a user other than the root user running the test. The folder below does
        // not exist yet, so only the owner of its parent can be the reason for the refusal.
        ASSERT_EQ(chown(foreign.c_str(), 65534, 65534), 0);
        EXPECT_FALSE(PrepareCrashFolder(foreign + "/KestraReelforge4"));
    }
}

} // namespace
