/*
 * Builds the switch table at compile time, every entry 1 but for a short list, and serves single
 * entries through a range-checked lookup.
 */
#include "imaging/ImagingSwitches.h"

namespace {

constexpr std::array<std::uint8_t, 124> MakeSwitches() {
    std::array<std::uint8_t, 124> s{};
    s.fill(1);
    for (const int off : {50, 55, 63, 86, 113, 114, 115, 116, 118, 119, 120, 121, 122, 123})
        s[static_cast<std::size_t>(off)] = 0;
    return s;
}

} // namespace

// constinit has the table filled before any constructor of a static object can ask for a switch.
constinit const std::array<std::uint8_t, 124> ImagingSwitches = MakeSwitches();

int GetImagingSwitch(int n) noexcept {
    if (n < 0 || n >= static_cast<int>(ImagingSwitches.size()))
        return 0;
    return ImagingSwitches[static_cast<std::size_t>(n)];
}
