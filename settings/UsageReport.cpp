/*
 * Loads the usage-report library on demand, fills one record and passes it to two exports in turn.
 * The module handle stays in g_library between calls, so a later report reuses the loaded library
 * even when it names another folder, until FreeUsageReportLibrary lets it go.
 */
#include "settings/UsageReport.h"

#include "platform/win/Log.h"
#include "platform/win/Module.h"
#include "platform/win/Paths.h"
#include "platform/win/TextConversion.h"
#include "settings/UsageReportRecord.h"
#include "shell/ProductName.h"

#include <string>

namespace {

HMODULE g_library = nullptr;

void CallEntry(const char* name, const UsageReportRecord& record) {
    if (const FARPROC proc = GetProcAddress(g_library, name))
        reinterpret_cast<UsageReportEntry>(proc)(&record);
}

} // namespace

int SendStartupUsageReport() {
    return SendStartupUsageReportFrom(GetProgramFolder());
}

int SendStartupUsageReportFrom(const std::wstring& folder) {
    if (!g_library) {
        g_library = LoadLibraryFromFolder(kUsageReportLibrary, folder);
        // A failed load leaves the handle null, so the next call tries again.
        if (!g_library) {
            LogInfo("settings", "usage report: no %s in %s, skipped",
                    WideToUtf8(kUsageReportLibrary).c_str(), WideToUtf8(folder).c_str());
            return 0;
        }
    }
    // The copies live until both calls have returned.
    const std::u16string key = WideToUtf16(kUsageReportProductKey);
    const std::string name = WideToWindows1252(kProductName);
    const std::string version = WideToWindows1252(kUsageReportVersion);
    // The empty braces zero the reserved and unused fields, which are not set below.
    UsageReportRecord record{};
    record.kind = kUsageReportKind;
    record.productKey = key.c_str();
    record.productName = name.c_str();
    record.productVersion = version.c_str();
    CallEntry("fnSendPendingPosts", record);
    CallEntry("fnSendFirstLaunch", record);
    return 0;
}

void FreeUsageReportLibrary() {
    if (g_library)
        FreeLibrary(g_library);
    // Clearing the handle makes a second call harmless and lets a later report load the library
    // anew.
    g_library = nullptr;
}
