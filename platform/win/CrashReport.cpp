/*
 * Turns a fatal signal into a report file and then lets that signal end the process. Installing
 * checks the folder, stores the path prefix, time offset and callback in globals, loads the
 * unwinder and sets the alternate stack, all before arming the handlers, since a signal may arrive
 * at once and the handler reads those globals. The handler first deals with shortened file views
 * and guarded calls; after that, only the first crash creates a file, fills it and runs the
 * callback. Text is built in fixed buffers on the stack.
 */
#include "platform/win/CrashReport.h"

#include "platform/win/CrashGuard.h"
#include "platform/win/FileMapping.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <execinfo.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

namespace {

// Everything the handler needs is prepared at install time: it may not allocate.
constexpr size_t kPathCapacity = 1024;
// The report path, the frame list and the buffer for the memory map all take their room from this
// stack when the handler runs on it.
constexpr size_t kAltStackSize = 128 * 1024;
constexpr int kMaxFrames = 64;
constexpr int kSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};

char g_prefixPath[kPathCapacity]; // "<folder>/<prefix>"
// Seconds east of UTC, taken once at install time; a later change to or from daylight saving does
// not reach the report names.
long g_utcOffsetSeconds = 0;
void (*g_afterReport)(const char*) = nullptr;
// Set by the first crash and never cleared, so one process writes at most one report.
std::atomic<bool> g_handling{false};
alignas(16) char g_altStack[kAltStackSize];

// --- async-signal-safe text building ------------------------------------------------------------

class Text {
public:
    // The capacity counts the terminating zero and must be at least 1, as the buffer is ended
    // right here.
    Text(char* buffer, size_t capacity) : m_buffer(buffer), m_capacity(capacity) {
        m_buffer[0] = '\0';
    }
    // Text that does not fit is cut without notice; the last place stays free for the terminating
    // zero.
    Text& Add(const char* text) {
        while (*text != '\0' && m_length + 1 < m_capacity)
            m_buffer[m_length++] = *text++;
        m_buffer[m_length] = '\0';
        return *this;
    }
    // Digits come out lowest first and are then turned round. Zero still gives one digit, and
    // width pads with zeros, so 7 with width 2 gives "07". A 64-bit value needs at most 20 decimal
    // or 16 hexadecimal digits, which fits the 24 places.
    Text& Number(unsigned long long value, int width = 1, int base = 10) {
        char digits[24];
        int count = 0;
        do {
            digits[count++] = "0123456789abcdef"[value % static_cast<unsigned>(base)];
            value /= static_cast<unsigned>(base);
        } while (value != 0 && count < 24);
        while (count < width && count < 24)
            digits[count++] = '0';
        char reversed[25];
        for (int i = 0; i < count; ++i)
            reversed[i] = digits[count - 1 - i];
        reversed[count] = '\0';
        return Add(reversed);
    }
    const char* c_str() const { return m_buffer; }
    size_t size() const { return m_length; }

private:
    char* m_buffer;
    size_t m_capacity;
    size_t m_length = 0;
};

// Continues after a short write and repeats one that a signal interrupted; any other failure gives
// up and leaves the report as far as it got.
void WriteAll(int fd, const char* data, size_t size) {
    while (size > 0) {
        const ssize_t done = write(fd, data, size);
        if (done < 0 && errno == EINTR)
            continue;
        if (done <= 0)
            return;
        data += done;
        size -= static_cast<size_t>(done);
    }
}

void WriteText(int fd, const Text& text) {
    WriteAll(fd, text.c_str(), text.size());
}

const char* SignalName(int signal) {
    switch (signal) {
    case SIGSEGV:
        return "SIGSEGV";
    case SIGBUS:
        return "SIGBUS";
    case SIGILL:
        return "SIGILL";
    case SIGFPE:
        return "SIGFPE";
    case SIGABRT:
        return "SIGABRT";
    default:
        return "signal";
    }
}

// The civil date of a day count since 1970-01-01 (Howard Hinnant's days-from-civil inverse);
// localtime is not safe inside a signal handler.
void CivilFromDays(long long days, long long* year, unsigned* month, unsigned* day) {
    // Counts from 0000-03-01 instead, so that each year starts in March and the leap day comes
    // last. Day 0 becomes 719468, which is era 4, day 135080 in it, year 369 and day 306 of that
    // year: 1970-01-01.
    days += 719468;
    // An era is 400 years or 146097 days. Division cuts towards zero, so negative counts are moved
    // down first: -1 gives era -1, not 0.
    const long long era = (days >= 0 ? days : days - 146096) / 146097;
    const unsigned dayOfEra = static_cast<unsigned>(days - era * 146097);
    const unsigned yearOfEra =
        (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const unsigned dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    // Month 0 is March and 10 is January; five months from March on have 153 days. January and
    // February therefore belong to the next civil year, which the last line adds.
    const unsigned shiftedMonth = (5 * dayOfYear + 2) / 153;
    *day = dayOfYear - (153 * shiftedMonth + 2) / 5 + 1;
    *month = shiftedMonth < 10 ? shiftedMonth + 3 : shiftedMonth - 9;
    *year = static_cast<long long>(yearOfEra) + era * 400 + (*month <= 2 ? 1 : 0);
}

void AddLocalTime(Text& name) {
    const long long seconds = static_cast<long long>(time(nullptr)) + g_utcOffsetSeconds;
    long long days = seconds / 86400;
    long long rest = seconds % 86400;
    // Before 1970 the remainder is negative: -1 second becomes 86399 seconds into day -1.
    if (rest < 0) {
        rest += 86400;
        --days;
    }
    long long year = 0;
    unsigned month = 0, day = 0;
    CivilFromDays(days, &year, &month, &day);
    name.Number(static_cast<unsigned long long>(year), 4)
        .Add("-")
        .Number(month, 2)
        .Add("-")
        .Number(day, 2);
    name.Add("_").Number(static_cast<unsigned long long>(rest / 3600), 2).Add("-");
    name.Number(static_cast<unsigned long long>(rest / 60 % 60), 2).Add("-");
    name.Number(static_cast<unsigned long long>(rest % 60), 2);
}

// Tries up to eight names, and only a name already taken leads to another try. When getrandom
// gives nothing, the time and the attempt number are mixed in, so tries within one second still
// differ.
int CreateReportFile(char* path, size_t capacity) {
    for (int attempt = 0; attempt < 8; ++attempt) {
        unsigned long long random = 0;
        if (getrandom(&random, sizeof random, GRND_NONBLOCK) != sizeof random)
            random ^=
                static_cast<unsigned long long>(time(nullptr)) * 0x9E3779B97F4A7C15ull + attempt;
        Text name(path, capacity);
        name.Add(g_prefixPath).Add("_");
        AddLocalTime(name);
        name.Add("_").Number(static_cast<unsigned long long>(getpid()));
        name.Add("_").Number(static_cast<unsigned long long>(syscall(SYS_gettid)));
        name.Add("_").Number(random, 16, 16).Add(".dmp");
        // O_EXCL refuses an existing file or link, so a report never overwrites anything.
        const int fd = open(path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    return -1;
}

// The map lets the addresses in the backtrace be matched to loaded modules. If it cannot be
// opened, the report just ends after the title.
void CopyMemoryMap(int fd) {
    const int maps = open("/proc/self/maps", O_RDONLY | O_CLOEXEC);
    if (maps < 0)
        return;
    char buffer[4096];
    ssize_t count = 0;
    while ((count = read(maps, buffer, sizeof buffer)) > 0)
        WriteAll(fd, buffer, static_cast<size_t>(count));
    close(maps);
}

void WriteCrashDump(int fd, int signal, const siginfo_t* info) {
    char line[256];
    Text header(line, sizeof line);
    header.Add("signal: ")
        .Number(static_cast<unsigned>(signal))
        .Add(" (")
        .Add(SignalName(signal))
        .Add(")\n");
    header.Add("code: ")
        .Number(static_cast<unsigned>(info != nullptr ? info->si_code : 0))
        .Add("\n");
    header.Add("address: 0x")
        .Number(reinterpret_cast<unsigned long long>(info != nullptr ? info->si_addr : nullptr), 1,
                16)
        .Add("\n");
    header.Add("process: ").Number(static_cast<unsigned long long>(getpid()));
    header.Add("\nthread: ")
        .Number(static_cast<unsigned long long>(syscall(SYS_gettid)))
        .Add("\n\nbacktrace:\n");
    // Written before the backtrace, so the signal and address are already in the file if walking a
    // damaged stack faults again.
    WriteText(fd, header);
    void* frames[kMaxFrames];
    const int depth = backtrace(frames, kMaxFrames);
    // Writes straight to the file, whereas backtrace_symbols would allocate its result.
    backtrace_symbols_fd(frames, depth, fd);
    const char mapTitle[] = "\nmemory map:\n";
    WriteAll(fd, mapTitle, sizeof mapTitle - 1);
    CopyMemoryMap(fd);
}

void OnCrash(int signal, siginfo_t* info, void* /*context*/) {
    // A file shortened under its view is a read failure for its reader to notice.
    if (signal == SIGBUS && CoverShortenedFileViewPage(info->si_addr))
        return;
    // A fault inside a guarded plug-in call goes back to its guard and is no crash.
    if (signal != SIGABRT)
        ReturnToCrashGuard(signal);
    // A second fault while reporting (or on another thread) ends the process the default way.
    if (!g_handling.exchange(true)) {
        char path[kPathCapacity];
        const int fd = CreateReportFile(path, sizeof path);
        // Without a file there is no path to pass on, so the callback is left out; the signal
        // still ends the process.
        if (fd >= 0) {
            WriteCrashDump(fd, signal, info);
            close(fd);
            if (g_afterReport != nullptr)
                g_afterReport(path);
        }
    }
    // The default action must be back before the raise below, or the signal would enter this
    // handler again.
    struct sigaction standard {};
    standard.sa_handler = SIG_DFL;
    sigemptyset(&standard.sa_mask);
    sigaction(signal, &standard, nullptr);
    // Unblock and raise again so that the signal ends the process with its own status.
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, signal);
    pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
    raise(signal);
}

} // namespace

// Walks down from the top: "/home/a/crash" is checked as "/home", "/home/a" and then the whole
// path. A refusal halfway leaves the levels created so far in place.
bool PrepareCrashFolder(const std::string& folder) {
    // Never the file system's top, which would be closed to every other user.
    if (folder.empty() || folder.front() != '/' ||
        folder.find_first_not_of('/') == std::string::npos)
        return false;
    const uid_t self = geteuid();
    size_t position = 0;
    while (position != std::string::npos) {
        position = folder.find('/', position + 1);
        const std::string level = position == 0 ? "/" : folder.substr(0, position);
        struct stat info {};
        // A missing level is created and then looked up again, so that the checks below judge what
        // really stands there.
        if (lstat(level.c_str(), &info) != 0) {
            if (errno != ENOENT || mkdir(level.c_str(), 0700) != 0 ||
                lstat(level.c_str(), &info) != 0)
                return false;
        }
        // Links are refused (lstat sees them as such), and so is any level of another user
        // than us or the system: such a user could swap what lies below it.
        if (!S_ISDIR(info.st_mode) || (info.st_uid != self && info.st_uid != 0))
            return false;
        // No further slash means this is the folder itself. It must belong to us, not merely to
        // the system, and loses all access for group and others; the modes of the levels above are
        // left alone.
        if (position == std::string::npos) {
            if (info.st_uid != self)
                return false;
            if ((info.st_mode & 077) != 0 && chmod(level.c_str(), 0700) != 0)
                return false;
        }
    }
    return true;
}

bool InstallCrashReporting(const CrashReportSetup& setup) {
    if (!PrepareCrashFolder(setup.folder))
        return false;
    const std::string prefix = setup.folder + "/" + setup.namePrefix;
    // Room for the date, the ids, the random part and ".dmp".
    if (prefix.size() + 96 >= kPathCapacity || setup.namePrefix.find('/') != std::string::npos)
        return false;
    // The extra byte is the terminating zero, which Text::Add needs to find the end.
    std::memcpy(g_prefixPath, prefix.c_str(), prefix.size() + 1);
    g_afterReport = setup.afterReport;
    const time_t now = time(nullptr);
    struct tm local {};
    localtime_r(&now, &local);
    g_utcOffsetSeconds = local.tm_gmtoff;
    // The first backtrace loads the unwinder; that must not happen inside the handler.
    void* frames[2];
    backtrace(frames, 2);

    // After a stack overflow the normal stack has no room left for a handler; SA_ONSTACK below
    // moves it here.
    stack_t stack{};
    stack.ss_sp = g_altStack;
    stack.ss_size = sizeof g_altStack;
    if (sigaltstack(&stack, nullptr) != 0)
        return false;
    struct sigaction action {};
    action.sa_sigaction = OnCrash;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    for (const int signal : kSignals)
        sigaction(signal, &action, nullptr);
    return true;
}
