// The Microsoft C runtime's rand and srand: the same sequence for the same seed on every
// platform, kept per thread as that runtime keeps it. Named apart from the C library's own.
#pragma once

constexpr int CRT_RAND_MAX = 0x7FFF;

// The next number in 0 .. CRT_RAND_MAX. A thread that never seeded starts from seed 1.
int CrtRand();
void CrtSrand(unsigned seed);
