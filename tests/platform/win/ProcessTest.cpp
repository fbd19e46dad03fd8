/*
 * Checks how child processes are started, waited for and ended, which targets may be opened for
 * the user, how running programs are found and how command lines are split. The child tests start
 * a helper program or a small script by its full path, wait for it with a time limit, and only
 * then read its exit code, its signal or the file it wrote. Files go into a temporary folder that
 * each such test makes for itself.
 */
#include "platform/win/Process.h"

#include "platform/win/TextConversion.h"
#include "tests/platform/win/TempFolder.h"

#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <signal.h>
#include <string>
#include <sys/stat.h>

namespace {

// The child writes each argument after the file name on its own line. A shell would have replaced
// $HOME, split at the semicolon and the bar, and expanded the star, so the exact text shows that
// none took part.
TEST(Process, ArgumentsReachTheChildUnchangedWithoutAShell) {
    TempFolder folder;
    const std::string out = folder.File("args.txt");
    auto child = CChildProcess::Start(RF_NAMED_OBJECT_PEER,
                                      {"args-to", out, "two words", "$HOME", "a;b|c", "*"});
    ASSERT_NE(child, nullptr);
    ASSERT_TRUE(child->Wait(20000));
    EXPECT_EQ(child->ExitCode(), 0);
    EXPECT_EQ(child->TermSignal(), 0);
    EXPECT_EQ(ReadAll(out), "two words\n$HOME\na;b|c\n*\n");
}

TEST(Process, WaitTellsTheExitCodeOrTheEndingSignal) {
    auto failing = CChildProcess::Start(RF_NAMED_OBJECT_PEER, {"no-such-command"});
    ASSERT_NE(failing, nullptr);
    ASSERT_TRUE(failing->Wait(INFINITE));
    EXPECT_EQ(failing->ExitCode(), 3);

    // The process id in the event name keeps test runs side by side from meeting on one event. The
    // child's own wait of 60000 is longer than the 20000 allowed below, so its end comes from the
    // signal.
    auto waiting = CChildProcess::Start(
        RF_NAMED_OBJECT_PEER, {"event-wait", "NeverSet" + std::to_string(getpid()), "60000"});
    ASSERT_NE(waiting, nullptr);
    // A timeout of zero only asks: false means the child is still running, so the signal has a
    // living target.
    EXPECT_FALSE(waiting->Wait(0));
    ASSERT_EQ(kill(waiting->Pid(), SIGTERM), 0);
    ASSERT_TRUE(waiting->Wait(20000));
    // A child ended by a signal has no exit code, so -1 stands in its place; after a normal exit
    // TermSignal is 0 instead.
    EXPECT_EQ(waiting->ExitCode(), -1);
    EXPECT_EQ(waiting->TermSignal(), SIGTERM);
}

TEST(Process, OnlyAbsoluteProgramPathsStart) {
    EXPECT_EQ(CChildProcess::Start("named_object_peer", {}), nullptr);
    EXPECT_EQ(CChildProcess::Start("", {}), nullptr);
    EXPECT_EQ(CChildProcess::Start("/nonexistent/program", {}), nullptr);
}

TEST(Process, OnlyWebAddressesAndExistingLocalFilesOpenForTheUser) {
    TempFolder folder;
    const std::string file = folder.File("Kestra Reelforge 4.0 EULA.rtf");
    // The temporary stream closes at the end of the statement, so the file exists before the cases
    // run.
    std::ofstream(file) << "licence";
    struct Case {
        std::wstring target;
        bool openable;
    };
    // The scheme compares without case and needs something after the slashes. A local target must
    // be an absolute path that exists, and a folder counts too; a file: address is refused even
    // where it names an existing file.
    const Case cases[] = {
        {L"https://help.example.com/reelforge?page=1", true},
        {L"HTTP://example.com/", true},
        {Utf8ToWide(file), true},
        {Utf8ToWide(folder.Path()), true},
        {L"file:///etc/passwd", false},
        {L"javascript:alert(1)", false},
        {L"ftp://example.com/", false},
        {L"mailto:someone@example.com", false},
        {L"https://", false},
        {L"https://example.com/\nsecond line", false},
        {Utf8ToWide(folder.File("missing.rtf")), false},
        {L"relative/file.txt", false},
        {L"-opt", false},
        {L"", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(WideToUtf8(c.target));
        EXPECT_EQ(IsOpenableForUser(c.target), c.openable);
    }
}

TEST(Process, TheOpenerGetsTheTargetAsItsOneArgument) {
    TempFolder folder;
    // A stand-in opener that records how it was called.
    const std::string opener = folder.File("opener");
    const std::string out = folder.File("called.txt");
    // The script writes its argument count first, so the leading 1 proves that the blank and the
    // semicolon in the address split nothing.
    std::ofstream(opener) << "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" > '" << out << "'\n";
    // Without the execute bit the script could not be started as a program.
    chmod(opener.c_str(), 0700);

    auto child = StartOpener(L"https://example.com/a b;c", opener);
    ASSERT_NE(child, nullptr);
    ASSERT_TRUE(child->Wait(20000));
    EXPECT_EQ(ReadAll(out), "1\nhttps://example.com/a b;c\n");
    // The opener has just worked, so nullptr here comes from the refused target.
    EXPECT_EQ(StartOpener(L"file:///etc/passwd", opener), nullptr);
}

TEST(Process, FindsRunningProgramsByTheirExactExecutableName) {
    // The search finds this very test process, so the test depends on its executable being named
    // test_win.
    EXPECT_EQ(FindRunningProgram("test_win"), ProgramSearch::Running);
    EXPECT_EQ(FindRunningProgram("TEST_WIN"), ProgramSearch::NotRunning);
    EXPECT_EQ(FindRunningProgram("test_wi"), ProgramSearch::NotRunning);
    EXPECT_EQ(FindRunningProgram("reelforge-not-running"), ProgramSearch::NotRunning);
}

TEST(Process, ParametersSplitAsTheWindowsCommandLineDoes) {
    struct Case {
        const wchar_t* parameters;
        std::vector<std::string> expected;
    };
    // An empty pair of quotes yields one empty argument, while an empty string yields none.
    const Case cases[] = {
        {L"/start", {"/start"}},
        {L"  /showui   /quiet ", {"/showui", "/quiet"}},
        {L"\"two words\" next", {"two words", "next"}},
        {L"say\\\"hi\\\"", {"say\"hi\""}},
        {L"\"\"", {""}},
        {L"", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(WideToUtf8(c.parameters));
        EXPECT_EQ(SplitCommandLine(c.parameters), c.expected);
    }
}

TEST(Process, ShellExecuteRefusesWhatItMustNotOpen) {
    TempFolder folder;
    // ShellExecuteW returns its status dressed as a handle; the cast makes it comparable with the
    // SE_ERR codes.
    auto code = [](HINSTANCE result) { return reinterpret_cast<INT_PTR>(result); };
    EXPECT_EQ(code(ShellExecuteW(nullptr, L"print", L"https://example.com", nullptr, nullptr, 1)),
              SE_ERR_NOASSOC);
    EXPECT_EQ(code(ShellExecuteW(nullptr, L"open", Utf8ToWide(folder.File("missing")).c_str(),
                                 nullptr, nullptr, 1)),
              SE_ERR_FNF);
    EXPECT_EQ(code(ShellExecuteW(nullptr, nullptr, L"file:///etc/passwd", nullptr, nullptr, 10)),
              SE_ERR_ACCESSDENIED);
    EXPECT_EQ(code(ShellExecuteW(nullptr, L"open", L"calc.exe", nullptr, nullptr, 1)), SE_ERR_FNF);
}

} // namespace

TEST(Process, TheProgramsOwnArgumentsBeginWithItsPath) {
    const std::vector<std::wstring> args = GetProgramArgumentsW();
    ASSERT_FALSE(args.empty());
    EXPECT_TRUE(args.front().ends_with(L"test_win")) << WideToUtf8(args.front());
    for (const std::wstring& arg : args)
        EXPECT_EQ(arg.find(L'\0'), std::wstring::npos);
}
