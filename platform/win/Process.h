// Starting programs, opening things for the user, and the user's running programs. Programs are
// started with posix_spawn and an argument vector, never through a shell.
#pragma once

#include "platform/win/WinTypes.h"

#include <memory>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

// A started child process. Destroying it does not stop the child; one that was not waited for
// is reaped in the background, so no zombie is left.
class CChildProcess {
public:
    // Starts program (an absolute path: no search path is consulted) with args after argv[0],
    // in workingFolder when it is not empty. Null when the program cannot be started.
    static std::unique_ptr<CChildProcess> Start(const std::string& program,
                                                const std::vector<std::string>& args,
                                                const std::string& workingFolder = {});
    ~CChildProcess();
    CChildProcess(const CChildProcess&) = delete;
    CChildProcess& operator=(const CChildProcess&) = delete;

    pid_t Pid() const { return m_pid; }
    // Waits up to timeoutMs (INFINITE: no limit); true once the child has ended.
    bool Wait(DWORD timeoutMs);
    // After a successful Wait: the exit code, or -1 when a signal ended the child.
    int ExitCode() const { return m_exitCode; }
    // After a successful Wait: the signal that ended the child, or 0.
    int TermSignal() const { return m_signal; }

private:
    explicit CChildProcess(pid_t pid);
    bool Ended(int status);

    pid_t m_pid;
    bool m_ended = false;
    int m_exitCode = -1;
    int m_signal = 0;
};

// Starts program without waiting for it.
bool StartDetached(const std::string& program, const std::vector<std::string>& args);
// A regular file this process may run.
bool IsExecutableFile(const std::string& path);

// What may be opened for the user: an http or https address, or an existing local file or
// folder. Everything else (other schemes, relative or missing paths) is refused.
bool IsOpenableForUser(std::wstring_view target);
constexpr const char* kDesktopOpener = "/usr/bin/xdg-open";
// Opens target with the desktop's opener, given the target as its one argument, without waiting
// for it. False when the target is refused or the opener cannot be started.
bool OpenForUser(std::wstring_view target);
// Another opener program for OpenForUser (tests record what would be opened); empty restores the
// desktop's.
void SetDesktopOpener(const std::string& program);
// The same with another opener program, returning the started opener (null when refused).
std::unique_ptr<CChildProcess> StartOpener(std::wstring_view target, const std::string& opener);

enum class ProgramSearch { Running, NotRunning, Failed };
// Whether a process of this user in this graphical session (the same display, see
// NamedObjects.h) runs the program of that file name (the exact, case-sensitive base name of its
// executable). Failed when the process list cannot be read.
ProgramSearch FindRunningProgram(const std::string& executableName);

// The running program's own arguments, the program name first, as wide strings (the runtime's
// wide argument vector): read from the system's record of the process, decoded from UTF-8. Empty
// when that record cannot be read.
std::vector<std::wstring> GetProgramArgumentsW();

// The Windows command-line splitting of a parameter text: blanks separate, double quotes group,
// a backslash before a quote escapes it.
std::vector<std::string> SplitCommandLine(std::wstring_view parameters);

constexpr INT_PTR SE_ERR_FNF = 2;
constexpr INT_PTR SE_ERR_ACCESSDENIED = 5;
constexpr INT_PTR SE_ERR_NOASSOC = 31;

// The shell's "open": a program file (executable) is started with the split parameters in
// folder; an http/https address or another existing file or folder goes to OpenForUser. The
// result is above 32 on success, else SE_ERR_FNF (nothing there), SE_ERR_ACCESSDENIED (refused
// target) or SE_ERR_NOASSOC (a verb other than "open"). The show flag (SW_*) is accepted and
// ignored.
HINSTANCE ShellExecuteW(HWND window, LPCWSTR verb, LPCWSTR file, LPCWSTR parameters, LPCWSTR folder,
                        INT show);
