/*
 * Holds one process-wide override: the constructor installs it, the destructor clears it, and a
 * mutex guards each access. A second object replaces the first one's values, and whichever is
 * destroyed first clears them for both.
 */
#include "platform/net/ConnectionOverride.h"

#include <mutex>

namespace {

std::mutex g_mutex;
std::optional<rf::net::detail::ConnectionOverride> g_override;

} // namespace

CInternetConnectionOverride::CInternetConnectionOverride(std::string caFile, int localPort) {
    std::lock_guard lock(g_mutex);
    g_override = rf::net::detail::ConnectionOverride{std::move(caFile), localPort, {}};
}

CInternetConnectionOverride::~CInternetConnectionOverride() {
    std::lock_guard lock(g_mutex);
    g_override.reset();
}

void CInternetConnectionOverride::SetTrace(std::function<void(const std::string&)> trace) {
    std::lock_guard lock(g_mutex);
    if (g_override)
        g_override->trace = std::move(trace);
}

namespace rf::net::detail {

// The copy is made under the lock, so the caller can use it after the override is gone.
std::optional<ConnectionOverride> CurrentConnectionOverride() {
    std::lock_guard lock(g_mutex);
    return g_override;
}

} // namespace rf::net::detail
