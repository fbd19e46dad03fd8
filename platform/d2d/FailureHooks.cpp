/*
 * Holds the armed failures, one slot per failure point under a mutex, and a separate atomic
 * precision flag.
 */
#include "platform/d2d/FailureHooks.h"

#include <array>
#include <atomic>
#include <mutex>

namespace {
struct Armed {
    HRESULT result = S_OK;
    int count = 0;
};
std::mutex g_mutex;
std::array<Armed, static_cast<std::size_t>(D2DFailurePoint::Count)> g_armed;
} // namespace

void SetD2DFailureHook(D2DFailurePoint point, HRESULT result, int count) {
    std::lock_guard lock(g_mutex);
    g_armed[static_cast<std::size_t>(point)] = {result, count};
}

HRESULT TakeD2DFailure(D2DFailurePoint point) {
    std::lock_guard lock(g_mutex);
    Armed& a = g_armed[static_cast<std::size_t>(point)];
    // With a count of 2, two calls return the armed result and the third S_OK; zero or negative
    // counts arm nothing.
    if (a.count <= 0)
        return S_OK;
    --a.count;
    return a.result;
}

namespace {
std::atomic<bool> g_hardwarePrecision16{true};
} // namespace

void SetD2DHardwarePrecision16(BOOL supported) {
    g_hardwarePrecision16.store(supported != FALSE);
}

bool HardwarePrecision16Supported() {
    return g_hardwarePrecision16.load();
}
