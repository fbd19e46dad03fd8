// Test helper: arms crash reporting into <folder>, then crashes the way <how> says
// ("segv", "abort", "throw"). The callback records the report's path in <folder>/after-report.
#include "platform/win/CrashReport.h"

#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <string>
#include <unistd.h>

namespace {

std::string g_marker;

void RecordReport(const char* reportPath) {
    const int fd = open(g_marker.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        return;
    const ssize_t ignored = write(fd, reportPath, std::strlen(reportPath));
    (void)ignored;
    close(fd);
}

} // namespace

// Exported (the program is linked with -rdynamic) so that the backtrace can name it.
extern "C" __attribute__((noinline)) void CrashOnPurposeNow(const char* how) {
    if (std::strcmp(how, "abort") == 0)
        std::abort();
    if (std::strcmp(how, "throw") == 0)
        throw std::runtime_error("nobody catches this");
    volatile int* nowhere = nullptr;
    *nowhere = 1;
}

int main(int argc, char** argv) {
    if (argc != 3)
        return 2;
    g_marker = std::string(argv[1]) + "/after-report";
    CrashReportSetup setup;
    setup.folder = argv[1];
    setup.namePrefix = "Kestra Reelforge 4_4.0.0.933";
    setup.afterReport = RecordReport;
    if (!InstallCrashReporting(setup))
        return 3;
    CrashOnPurposeNow(argv[2]);
    return 0;
}
