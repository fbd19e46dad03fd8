/*
 * Starts child processes by absolute path, hands addresses and files to the desktop's opener, and
 * looks through /proc for running programs. ShellExecuteW picks between running an executable file
 * through CChildProcess::Start and passing the target to OpenForUser, which itself ends in Start.
 * A started child stays a zombie until its status is collected, either by Wait or by a background
 * thread that the destructor launches. The opener's name is shared state, kept behind one mutex.
 */
#include "platform/win/Process.h"

#include "platform/win/CaseMapping.h"
#include "platform/win/Log.h"
#include "platform/win/NamedObjects.h"
#include "platform/win/TextConversion.h"

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <mutex>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <time.h>
#include <unistd.h>

extern char** environ;

namespace {

// Descriptors opened without close-on-exec elsewhere must not leak into the child; the
// platform layer opens its own with O_CLOEXEC, so the spawn needs no closing pass.
bool Spawn(const std::string& program, const std::vector<std::string>& args,
           const std::string& workingFolder, pid_t* pid) {
    // The vector borrows the characters of program and args, which outlive the call. The casts
    // only satisfy the parameter type, as posix_spawn does not change the strings. A null pointer
    // must end the list.
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& arg : args)
        argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The folder change happens in the child alone, so the working folder of this process stays as
    // it is.
    if (!workingFolder.empty())
        posix_spawn_file_actions_addchdir_np(&actions, workingFolder.c_str());
    // posix_spawn returns the error number itself and 0 for success, so errno is not consulted.
    const int result = posix_spawn(pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return result == 0;
}

// The pid is captured by value because the CChildProcess that owned it is being destroyed. The
// detached thread blocks until the child ends and drops the status.
void ReapInBackground(pid_t pid) {
    std::thread([pid] {
        int status = 0;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
}

bool HasScheme(std::wstring_view target, std::wstring_view scheme) {
    if (target.size() <= scheme.size())
        return false;
    for (size_t i = 0; i < scheme.size(); ++i) {
        if (ToLowerInvariant(target[i]) != scheme[i])
            return false;
    }
    return true;
}

} // namespace

// The regular-file test is needed because access with X_OK also succeeds for folders that may be
// entered. stat follows links, so a link to a program counts.
bool IsExecutableFile(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
           access(path.c_str(), X_OK) == 0;
}

CChildProcess::CChildProcess(pid_t pid) : m_pid(pid) {}

// Once Wait has collected the status, the system may give the pid to another process, so it must
// not be waited for again.
CChildProcess::~CChildProcess() {
    if (!m_ended)
        ReapInBackground(m_pid);
}

std::unique_ptr<CChildProcess> CChildProcess::Start(const std::string& program,
                                                    const std::vector<std::string>& args,
                                                    const std::string& workingFolder) {
    if (program.empty() || program.front() != '/')
        return nullptr;
    pid_t pid = 0;
    if (!Spawn(program, args, workingFolder, &pid))
        return nullptr;
    // std::make_unique cannot reach the private constructor, hence the plain new.
    return std::unique_ptr<CChildProcess>(new CChildProcess(pid));
}

// With a limit, the child's end is first awaited, then its status is collected by waitpid. A
// status can be collected only once, so later calls answer from m_ended. A timeout of 0 is a
// single look that does not block.
bool CChildProcess::Wait(DWORD timeoutMs) {
    if (m_ended)
        return true;
    if (timeoutMs != INFINITE) {
        // A pidfd becomes readable when the child ends, so the wait needs no polling loop.
        const int pidfd = static_cast<int>(syscall(SYS_pidfd_open, m_pid, 0));
        if (pidfd >= 0) {
            pollfd entry{pidfd, POLLIN, 0};
            int ready = 0;
            while ((ready = poll(&entry, 1, static_cast<int>(timeoutMs))) < 0 && errno == EINTR) {
            }
            close(pidfd);
            // Zero from poll means the time ran out. Nothing was collected, so Wait can be called
            // again.
            if (ready == 0)
                return false;
        } else {
            // Kernels without pidfds: look again every few milliseconds until the time is up.
            for (DWORD waited = 0; waited < timeoutMs; waited += 5) {
                int status = 0;
                if (waitpid(m_pid, &status, WNOHANG) == m_pid)
                    return Ended(status);
                // 5,000,000 ns are the 5 ms that the loop adds per turn. A timeout of 12 looks at
                // about 0, 5 and 10 ms, and the waitpid after the loop looks a last time.
                const timespec step{0, 5000000};
                nanosleep(&step, nullptr);
            }
        }
    }
    int status = 0;
    pid_t done = 0;
    // Only INFINITE may block here. With WNOHANG a child still running gives 0, which differs from
    // m_pid, so the result is false.
    while ((done = waitpid(m_pid, &status, timeoutMs == INFINITE ? 0 : WNOHANG)) < 0 &&
           errno == EINTR) {
    }
    return done == m_pid && Ended(status);
}

// Splits the wait status: exit code 3 gives 3 and signal 0, death by signal 9 gives -1 and 9. The
// constant true lets Wait return this call directly.
bool CChildProcess::Ended(int status) {
    m_ended = true;
    m_exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    m_signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    return true;
}

bool StartDetached(const std::string& program, const std::vector<std::string>& args) {
    // The temporary object dies at the end of this statement, and its destructor passes the
    // running child to the background reaper.
    return CChildProcess::Start(program, args) != nullptr;
}

bool IsOpenableForUser(std::wstring_view target) {
    for (const wchar_t ch : target) {
        // Control characters have no place in an address or a path handed to another program.
        if (ch < 0x20 || ch == 0x7F)
            return false;
    }
    if (HasScheme(target, L"http://") || HasScheme(target, L"https://"))
        return true;
    if (target.empty() || target.front() != L'/')
        return false;
    // stat follows links, and devices, sockets and pipes are refused even though they exist.
    struct stat info {};
    return stat(WideToUtf8(target).c_str(), &info) == 0 &&
           (S_ISREG(info.st_mode) || S_ISDIR(info.st_mode));
}

std::unique_ptr<CChildProcess> StartOpener(std::wstring_view target, const std::string& opener) {
    if (!IsOpenableForUser(target))
        return nullptr;
    // No "--": xdg-open takes exactly one argument, and a target never starts with '-'
    // (addresses start with their scheme, paths with '/').
    return CChildProcess::Start(opener, {WideToUtf8(target)});
}

namespace {

// A static inside a function is built on first use, and that is thread-safe, so the lock works
// even during static initialization.
std::mutex& OpenerLock() {
    static std::mutex lock;
    return lock;
}

// The reference is to shared state: hold OpenerLock for as long as it is used.
std::string& Opener() {
    static std::string opener = kDesktopOpener;
    return opener;
}

} // namespace

void SetDesktopOpener(const std::string& program) {
    std::lock_guard<std::mutex> hold(OpenerLock());
    Opener() = program.empty() ? std::string(kDesktopOpener) : program;
}

bool OpenForUser(std::wstring_view target) {
    std::string opener;
    {
        // The name is copied so that the lock is not held while the file is checked and the
        // process started.
        std::lock_guard<std::mutex> hold(OpenerLock());
        opener = Opener();
    }
    return StartOpener(target, opener) != nullptr;
}

namespace {

// The display a process of ours shows on, from the environment it started with: the same
// choice as rf::named::SessionDisplay. Empty when unreadable or unset.
std::string DisplayOfProcess(const std::string& procFolder) {
    std::ifstream in(procFolder + "/environ", std::ios::binary);
    std::string wayland, x11;
    for (std::string entry; std::getline(in, entry, '\0');) {
        // Finding the text at position 0 makes this a prefix test, so "DISPLAY=" does not match
        // inside "WAYLAND_DISPLAY=". The offsets 16 and 8 are the lengths of the two prefixes.
        if (entry.rfind("WAYLAND_DISPLAY=", 0) == 0)
            wayland = entry.substr(16);
        else if (entry.rfind("DISPLAY=", 0) == 0)
            x11 = entry.substr(8);
    }
    return wayland.empty() ? x11 : wayland;
}

} // namespace

// Looks at the numbered folders of /proc, one per process. A process that ends during the walk
// fails stat or readlink and is skipped. The calling process is not left out, so it can match too.
ProgramSearch FindRunningProgram(const std::string& executableName) {
    const std::string display = rf::named::SessionDisplay();
    std::unique_ptr<DIR, int (*)(DIR*)> proc(opendir("/proc"), closedir);
    if (proc == nullptr)
        return ProgramSearch::Failed;
    const uid_t self = geteuid();
    while (const dirent* entry = readdir(proc.get())) {
        if (entry->d_name[0] < '0' || entry->d_name[0] > '9')
            continue;
        const std::string folder = std::string("/proc/") + entry->d_name;
        struct stat info {};
        if (stat(folder.c_str(), &info) != 0 || info.st_uid != self)
            continue;
        char target[4096];
        // readlink writes no terminator, so the path is built from the returned length.
        const ssize_t length = readlink((folder + "/exe").c_str(), target, sizeof target - 1);
        if (length <= 0)
            continue;
        std::string path(target, static_cast<size_t>(length));
        // A program replaced on disk while it runs still counts.
        constexpr std::string_view deleted = " (deleted)";
        // The kernel appends the suffix to the link's text: "/opt/tool (deleted)" becomes
        // "/opt/tool" before the base name is compared.
        if (path.size() > deleted.size() &&
            path.compare(path.size() - deleted.size(), deleted.size(), deleted) == 0)
            path.resize(path.size() - deleted.size());
        // Another graphical session's instance is no use to this one (see NamedObjects.h).
        if (path.substr(path.rfind('/') + 1) == executableName &&
            DisplayOfProcess(folder) == display)
            return ProgramSearch::Running;
    }
    return ProgramSearch::NotRunning;
}

// inArgument is kept apart from current so that an empty pair of quotes still yields an empty
// argument: a "b c" "" gives three, the last one empty.
std::vector<std::string> SplitCommandLine(std::wstring_view parameters) {
    std::vector<std::string> args;
    std::wstring current;
    bool inArgument = false, quoted = false;
    for (size_t i = 0; i < parameters.size(); ++i) {
        const wchar_t ch = parameters[i];
        // This test must come before the plain quote case, or the escaped quote would toggle the
        // grouping. A backslash before any other character is kept as it is.
        if (ch == L'\\' && i + 1 < parameters.size() && parameters[i + 1] == L'"') {
            current += L'"';
            inArgument = true;
            ++i;
        } else if (ch == L'"') {
            quoted = !quoted;
            inArgument = true;
        } else if ((ch == L' ' || ch == L'\t') && !quoted) {
            if (inArgument)
                args.push_back(WideToUtf8(current));
            current.clear();
            inArgument = false;
        } else {
            current += ch;
            inArgument = true;
        }
    }
    // The last argument has no blank after it to push it. An unclosed quote runs to the end of the
    // text.
    if (inArgument)
        args.push_back(WideToUtf8(current));
    return args;
}

HINSTANCE ShellExecuteW(HWND /*window*/, LPCWSTR verb, LPCWSTR file, LPCWSTR parameters,
                        LPCWSTR folder, INT /*show*/) {
    auto result = [](INT_PTR code) { return reinterpret_cast<HINSTANCE>(code); };
    constexpr INT_PTR kSuccess = 42;
    if (verb != nullptr && *verb != L'\0' && std::wstring_view(verb) != L"open")
        return result(SE_ERR_NOASSOC);
    if (file == nullptr || *file == L'\0')
        return result(SE_ERR_FNF);
    const std::wstring_view target(file);
    const std::string path = WideToUtf8(target);
    // Executables are tested first, since as existing files they would also pass IsOpenableForUser
    // and go to the opener. Folders fail the regular-file test and do go there.
    if (target.front() == L'/' && IsExecutableFile(path)) {
        const auto child =
            CChildProcess::Start(path, SplitCommandLine(parameters == nullptr ? L"" : parameters),
                                 folder == nullptr ? std::string() : WideToUtf8(folder));
        return result(child != nullptr ? kSuccess : SE_ERR_ACCESSDENIED);
    }
    if (IsOpenableForUser(target))
        return result(OpenForUser(target) ? kSuccess : SE_ERR_ACCESSDENIED);
    struct stat info {};
    const bool exists = target.front() == L'/' && stat(path.c_str(), &info) == 0;
    const bool isAddress = target.find(L':') != std::wstring_view::npos;
    return result(exists || isAddress ? SE_ERR_ACCESSDENIED : SE_ERR_FNF);
}

std::vector<std::wstring> GetProgramArgumentsW() {
    std::vector<std::wstring> args;
    const int fd = ::open("/proc/self/cmdline", O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        LogError("win", "program arguments /proc/self/cmdline: %s", std::strerror(errno));
        return args;
    }
    // One read may return only part of the record, so reading goes on until 0. An error other than
    // EINTR ends the loop with what was read so far.
    std::string raw;
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        raw.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    // Arguments end with a NUL each.
    std::size_t start = 0;
    // Empty arguments are kept: "a", NUL, NUL, "b", NUL gives "a", "" and "b". The final NUL adds
    // no further entry, because start then equals the size.
    while (start < raw.size()) {
        std::size_t end = raw.find('\0', start);
        if (end == std::string::npos)
            end = raw.size();
        args.push_back(Utf8ToWide(std::string_view(raw).substr(start, end - start)));
        start = end + 1;
    }
    return args;
}
