/*
 * Steps a per-thread linear congruential state; from seed 1 the first number is 41.
 */
#include "platform/win/CrtRand.h"

#include <cstdint>

namespace {
thread_local std::uint32_t t_state = 1;
}

int CrtRand() {
    t_state = t_state * 214013u + 2531011u;
    return static_cast<int>((t_state >> 16) & 0x7FFF);
}

void CrtSrand(unsigned seed) {
    t_state = seed;
}
