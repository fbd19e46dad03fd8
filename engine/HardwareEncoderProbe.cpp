#include "engine/HardwareEncoderProbe.h"

#include "platform/win/Log.h"

#include <algorithm>
#include <fcntl.h>
#include <filesystem>
#include <memory>
#include <string_view>
#include <unistd.h>
#include <va/va.h>
#include <va/va_drm.h>
#include <vector>

namespace QorVE::impl {
namespace {

struct FdCloser {
    int fd;
    ~FdCloser() {
        if (fd >= 0)
            ::close(fd);
    }
};
struct VaTerminator {
    void operator()(void* display) const { vaTerminate(display); }
};
using VaDisplayPtr = std::unique_ptr<void, VaTerminator>;

void LogVerdict(const std::string& device, const char* verdict) {
    LogInfo("engine", "hardware encoder %s: %s", device.c_str(), verdict);
}

int KindForVendor(std::string_view vendor) {
    auto has = [&](std::string_view word) { return vendor.find(word) != std::string_view::npos; };
    if (has("Intel") || has("intel") || has("iHD") || has("i965"))
        return 1;
    if (has("AMD") || has("Radeon") || has("radeonsi"))
        return 3;
    return 2;
}

bool OffersH264Encoding(VADisplay display) {
    const int max = vaMaxNumEntrypoints(display);
    if (max <= 0)
        return false;
    std::vector<VAEntrypoint> entrypoints(static_cast<size_t>(max));
    for (VAProfile profile :
         {VAProfileH264Main, VAProfileH264High, VAProfileH264ConstrainedBaseline}) {
        int count = 0;
        if (vaQueryConfigEntrypoints(display, profile, entrypoints.data(), &count) !=
            VA_STATUS_SUCCESS)
            continue;
        for (int i = 0; i < count; ++i) {
            if (entrypoints[i] == VAEntrypointEncSlice || entrypoints[i] == VAEntrypointEncSliceLP)
                return true;
        }
    }
    return false;
}

} // namespace

void ProbeVaapiEncoder(const std::string& devicePath, std::vector<HardwareEncoderEntry>& out) {
    std::error_code error;
    if (devicePath.empty() || !std::filesystem::is_character_file(devicePath, error)) {
        LogVerdict(devicePath, "not available (no device)");
        return;
    }
    FdCloser fd{::open(devicePath.c_str(), O_RDWR | O_CLOEXEC)};
    if (fd.fd < 0) {
        LogVerdict(devicePath, "not available (cannot open)");
        return;
    }
    VADisplay raw = vaGetDisplayDRM(fd.fd);
    if (!raw) {
        LogVerdict(devicePath, "not available (no VA-API display)");
        return;
    }
    int major = 0;
    int minor = 0;
    vaSetInfoCallback(raw, nullptr, nullptr);
    if (vaInitialize(raw, &major, &minor) != VA_STATUS_SUCCESS) {
        LogVerdict(devicePath, "not available (driver did not start)");
        return;
    }
    VaDisplayPtr display(raw);
    if (!OffersH264Encoding(raw)) {
        LogVerdict(devicePath, "not available (no H.264 encoding)");
        return;
    }
    const char* vendor = vaQueryVendorString(raw);
    const std::string_view name = vendor ? vendor : "VA-API";
    HardwareEncoderEntry entry;
    entry.kind = KindForVendor(name);
    const size_t n = std::min(name.size(), std::size(entry.name) - 1);
    for (size_t i = 0; i < n; ++i)
        entry.name[i] = static_cast<unsigned char>(name[i]) < 0x80 ? name[i] : u'?';
    out.push_back(entry);
    LogVerdict(devicePath, "available");
}

std::vector<std::string> RenderNodes(const std::string& driFolder) {
    std::vector<std::string> nodes;
    std::error_code error;
    for (int minor = 128; minor < 136; ++minor) {
        const std::string path = driFolder + "/renderD" + std::to_string(minor);
        if (std::filesystem::exists(path, error))
            nodes.push_back(path);
    }
    return nodes;
}

} // namespace QorVE::impl
