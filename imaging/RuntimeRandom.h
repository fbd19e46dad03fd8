// The seeded pseudo-random sequence of the filters that promise repeatable noise: srand and
// rand of the Windows C runtime, with one state per thread. glibc's rand has another sequence,
// a larger range and shared state, so no seeded result could match it.
#pragma once

#include <cstdint>

namespace rfrand {

inline thread_local std::uint32_t state = 1;

// Starts this thread's sequence anew.
inline void Seed(std::uint32_t seed) {
    state = seed;
}

// The next value of this thread's sequence, 0 .. 32767.
inline int Next() {
    state = state * 214013u + 2531011u;
    return int((state >> 16) & 0x7FFFu);
}

} // namespace rfrand
