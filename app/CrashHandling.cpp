/*
 * Prepares everything a crash will need while the program is still healthy, and starts a separate
 * message program once a crash report is written. InstallCrashHandling has to run first: it builds
 * the report settings and the finished argument list. SetTopLevelExceptionFilter then arms the
 * reporting with them. At a crash the callback only fills in the report's path and starts the
 * program, because allocating memory or looking up texts is not allowed in a signal handler.
 */
#include "app/CrashHandling.h"

#include "platform/win/CrashReport.h"
#include "platform/win/FileVersion.h"
#include "platform/win/Log.h"
#include "platform/win/NativePath.h"
#include "platform/win/Paths.h"
#include "platform/win/TextConversion.h"
#include "shell/MultiLanguage.h"
#include "shell/ProductName.h"

#include <cstdio>
#include <unistd.h>

// POSIX leaves this declaration to the program; the message program inherits the environment
// through it.
extern char** environ;

namespace {

// Prepared by InstallCrashHandling; read inside the signal handler only.
struct PreparedCrashHandling {
    bool ready = false;
    CrashReportSetup report;
    std::vector<std::string> arguments; // the command, then "--caption" ... "--report"
    std::vector<char*> argv;            // over arguments; the report slot is set by the handler
    size_t reportSlot = 0;
};

PreparedCrashHandling& Prepared() {
    // Never deleted, so the record outlives static destruction and a crash during exit still finds
    // it.
    static PreparedCrashHandling* prepared = new PreparedCrashHandling;
    return *prepared;
}

void AfterReport(const char* reportPath) {
    TopLevelExceptionFilter(reportPath);
}

// In the user's cache folder: a folder in the machine's shared temporary folder belongs to the
// first user who made it, and every other user's reports would be refused.
std::wstring DefaultFolder() {
    return GetUserFolder(UserFolder::Cache) + L"/" + kCrashDumpFolder + L"/" + kCrashDumpSubFolder;
}

} // namespace

CrashFileVersion ReadProgramFileVersion() {
    CrashFileVersion version;
    wchar_t path[MAX_PATH] = {};
    if (GetModuleFileNameW(nullptr, path, MAX_PATH) == 0)
        return version;
    DWORD handle = 0;
    const DWORD size = GetFileVersionInfoSizeW(path, &handle);
    if (size == 0)
        return version;
    std::vector<unsigned char> block(size);
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    // The fixed block is used only if it is long enough and has the right signature; any failure
    // returns the version as it was default-constructed. The pointer leads into block, which
    // therefore has to live until the numbers are read.
    if (!GetFileVersionInfoW(path, handle, size, block.data()) ||
        !VerQueryValueW(block.data(), L"\\", reinterpret_cast<LPVOID*>(&fixed), &length) ||
        !fixed || length < sizeof *fixed || fixed->dwSignature != kFixedFileInfoSignature)
        return version;
    // Each DWORD packs two 16-bit numbers, the higher one first: 0x00030002 gives major 3 and
    // minor 2.
    version.major = fixed->dwFileVersionMS >> 16;
    version.minor = fixed->dwFileVersionMS & 0xFFFF;
    version.build = fixed->dwFileVersionLS >> 16;
    version.revision = fixed->dwFileVersionLS & 0xFFFF;
    return version;
}

std::string CrashReportNamePrefix(const CrashFileVersion& version) {
    char numbers[64];
    std::snprintf(numbers, sizeof numbers, "_%u.%u.%u.%u", version.major, version.minor,
                  version.build, version.revision);
    return WideToUtf8(kProductName) + numbers;
}

// Called while preparing, so the message keeps the language that was in use then.
CString CrashMessageText() {
    const CString text = CreateProgramMultiLanguage()->GetString(
        L"ReelforgeDlg", L"IDS_PROJECT_SYSTEM_ERROR",
        L"%s has encountered a system error and will close now.");
    return FillTextPlaceholders(text, {kProductName});
}

void InstallCrashHandling(const CrashHandlingSetup& setup) {
    PreparedCrashHandling& prepared = Prepared();
    const std::wstring folder = setup.folder.empty() ? DefaultFolder() : setup.folder;
    prepared.report.folder = NativePath(folder).string();
    prepared.report.namePrefix = CrashReportNamePrefix(ReadProgramFileVersion());
    prepared.report.afterReport = &AfterReport;
    // A given command may bring arguments of its own; the fixed options are added behind them.
    prepared.arguments = setup.messageCommand;
    if (prepared.arguments.empty())
        prepared.arguments.push_back(
            (NativePath(GetProgramFolder()) / kCrashMessageProgram).string());
    prepared.arguments.insert(prepared.arguments.end(),
                              {"--caption", WideToUtf8(kProductName), "--text",
                               WideToUtf8(CrashMessageText().view()), "--report", ""});
    // argv points into the strings of arguments, so it is built after the last insertion. Changing
    // arguments later would leave these pointers dangling.
    prepared.argv.clear();
    for (std::string& argument : prepared.arguments)
        prepared.argv.push_back(argument.data());
    prepared.argv.push_back(nullptr);
    // The slot before the closing null is the value of "--report". With the default command there
    // are 7 arguments and 8 slots, so it is slot 6.
    prepared.reportSlot = prepared.argv.size() - 2;
    prepared.ready = true;
}

bool SetTopLevelExceptionFilter() {
    PreparedCrashHandling& prepared = Prepared();
    if (!prepared.ready)
        return false;
    // Nothing is armed until this call succeeds; a refused folder is logged and leaves the program
    // running without crash reports.
    if (!InstallCrashReporting(prepared.report)) {
        LogError("app", "crash reports not armed: the folder %s is refused",
                 prepared.report.folder.c_str());
        return false;
    }
    return true;
}

int TopLevelExceptionFilter(const char* reportPath) {
    PreparedCrashHandling& prepared = Prepared();
    if (!prepared.ready || prepared.argv.empty())
        return 1;
    // Only the pointer is stored, with no copy made. The child gets its own image of the memory,
    // so the path stays readable there until execve.
    prepared.argv[prepared.reportSlot] = const_cast<char*>(reportPath);
    // fork and execve are async-signal-safe; the message program outlives this process.
    const pid_t child = fork();
    if (child == 0) {
        execve(prepared.argv[0], prepared.argv.data(), environ);
        // Reached only if execve fails. _exit skips the exit handlers and stream buffers copied
        // from the crashed parent. If fork itself fails, no child exists and the parent simply
        // goes on.
        _exit(127);
    }
    return 1;
}
