/*
 * Asks VA-API drivers what they can encode and picks among the answers. A probe opens a device
 * node, starts the driver on it, classifies the vendor string and queries the encoding entry
 * points; scope guards then shut the driver down and close the node. What remains is plain data,
 * so choosing a node later needs no open device. A node that encodes neither codec still probes
 * successfully, so callers have to look at the codec flags.
 */
#include "engine/HardwareEncoderProbe.h"

#include "engine_api/FormatIds.h"
#include "platform/win/Log.h"

#include <algorithm>
#include <fcntl.h>
#include <filesystem>
#include <initializer_list>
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

// The match is case-sensitive and tries the Intel words first. A string with none of the words,
// such as the "VA-API" used when a driver names no vendor, gives 2.
int KindForVendor(std::string_view vendor) {
    auto has = [&](std::string_view word) { return vendor.find(word) != std::string_view::npos; };
    if (has("Intel") || has("intel") || has("iHD") || has("i965"))
        return 1;
    if (has("AMD") || has("Radeon") || has("radeonsi"))
        return 3;
    return 2;
}

bool OffersEncoding(VADisplay display, std::initializer_list<VAProfile> profiles) {
    // The query below writes into the caller's array, which must have room for the largest count
    // the driver can report.
    const int max = vaMaxNumEntrypoints(display);
    if (max <= 0)
        return false;
    std::vector<VAEntrypoint> entrypoints(static_cast<size_t>(max));
    for (VAProfile profile : profiles) {
        int count = 0;
        // A driver that lacks one profile may still encode another, so a failed query only moves
        // on to the next.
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

bool ProbeVaapiNode(const std::string& devicePath, VaapiNode* node, std::string* why) {
    const auto fail = [&](const char* reason) {
        if (why)
            *why = reason;
        return false;
    };
    std::error_code error;
    // The error_code form answers false for a path that cannot be examined, where the other form
    // would throw.
    if (devicePath.empty() || !std::filesystem::is_character_file(devicePath, error))
        return fail("no device");
    FdCloser fd{::open(devicePath.c_str(), O_RDWR | O_CLOEXEC)};
    if (fd.fd < 0)
        return fail("cannot open");
    VADisplay raw = vaGetDisplayDRM(fd.fd);
    if (!raw)
        return fail("no VA-API display");
    int major = 0;
    int minor = 0;
    // Null callbacks silence libva's info messages; this comes first because vaInitialize already
    // prints some.
    vaSetInfoCallback(raw, nullptr, nullptr);
    if (vaInitialize(raw, &major, &minor) != VA_STATUS_SUCCESS)
        return fail("driver did not start");
    // Declared after fd and so destroyed before it: the display uses the descriptor, which must
    // still be open when it is terminated.
    VaDisplayPtr display(raw);
    const char* vendor = vaQueryVendorString(raw);
    // node is written only from here on, so a failed probe leaves it as it was.
    node->path = devicePath;
    node->vendor = vendor ? vendor : "VA-API";
    node->kind = KindForVendor(node->vendor);
    node->h264 = OffersEncoding(
        raw, {VAProfileH264Main, VAProfileH264High, VAProfileH264ConstrainedBaseline});
    node->h265 = OffersEncoding(raw, {VAProfileHEVCMain});
    return true;
}

const VaapiNode* ChooseVaapiNode(const std::vector<VaapiNode>& nodes, int codecId, int kind) {
    const VaapiNode* first = nullptr;
    for (const VaapiNode& node : nodes) {
        // A codec id other than these two matches no node, which makes the answer null.
        if (!(codecId == kCodecH264 ? node.h264 : codecId == kCodecH265 && node.h265))
            continue;
        // With two H.264 nodes of kinds 1 and 3, asking for 3 gives the second and asking for 2
        // falls back to the first. The pointer leads into nodes and lasts only as long as its
        // elements stay in place.
        if (node.kind == kind)
            return &node;
        if (!first)
            first = &node;
    }
    return first;
}

void ProbeVaapiEncoder(const std::string& devicePath, std::vector<HardwareEncoderEntry>& out) {
    VaapiNode node;
    std::string why;
    if (!ProbeVaapiNode(devicePath, &node, &why)) {
        LogVerdict(devicePath, ("not available (" + why + ")").c_str());
        return;
    }
    if (!node.h264) {
        LogVerdict(devicePath, "not available (no H.264 encoding)");
        return;
    }
    HardwareEncoderEntry entry;
    entry.kind = node.kind;
    // Long names are cut so that the loop never writes the last element. Each non-ASCII byte
    // becomes a question mark, so a two-byte UTF-8 letter shows as two.
    const size_t n = std::min(node.vendor.size(), std::size(entry.name) - 1);
    for (size_t i = 0; i < n; ++i)
        entry.name[i] = static_cast<unsigned char>(node.vendor[i]) < 0x80 ? node.vendor[i] : u'?';
    out.push_back(entry);
    LogVerdict(devicePath, node.h265 ? "available (H.264 and H.265)" : "available (H.264)");
}

std::vector<std::string> RenderNodes(const std::string& driFolder) {
    std::vector<std::string> nodes;
    std::error_code error;
    // DRM numbers render nodes from 128. Eight names are tried, renderD128 to renderD135, and a
    // gap does not end the search.
    for (int minor = 128; minor < 136; ++minor) {
        const std::string path = driFolder + "/renderD" + std::to_string(minor);
        if (std::filesystem::exists(path, error))
            nodes.push_back(path);
    }
    return nodes;
}

} // namespace QorVE::impl
