#include "controls/DpiScale.h"

#include <atomic>

namespace {

std::atomic<int> g_dpiX{96};
std::atomic<int> g_dpiY{96};

} // namespace

void CDpiScale::SetScreenDpi(int dpiX, int dpiY) noexcept {
    g_dpiX = dpiX > 0 ? dpiX : 96;
    g_dpiY = dpiY > 0 ? dpiY : 96;
}

int CDpiScale::ScaleX(int value) noexcept {
    return static_cast<int>(static_cast<long long>(value) * g_dpiX / 96);
}

int CDpiScale::ScaleY(int value) noexcept {
    return static_cast<int>(static_cast<long long>(value) * g_dpiY / 96);
}

double CDpiScale::StepFactor(int dpi) noexcept {
    if (dpi >= 192)
        return 2.0;
    if (dpi >= 144)
        return 1.5;
    if (dpi >= 120)
        return 1.25;
    return 1.0;
}

int CDpiScale::ScaleXByStep(int value) noexcept {
    return static_cast<int>(value * StepFactor(g_dpiX));
}

int CDpiScale::ScaleYByStep(int value) noexcept {
    return static_cast<int>(value * StepFactor(g_dpiY));
}
