/*
 * Answers processor feature questions by running CPUID afresh on each call. The feature words of
 * the basic and the extended leaf are gathered first, then the switch picks the bit for the
 * requested kind.
 */
#include "imaging/CpuFeatures.h"

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

bool IsCPUFeatureSupported(int kind) {
#if defined(__x86_64__) || defined(__i386__)
    unsigned a = 0, b = 0, c = 0, d = 0;
    unsigned ecx1 = 0, edx1 = 0, ecxExt = 0, edxExt = 0;
    __cpuid(0, a, b, c, d);
    // Leaf 0 returns the highest basic leaf. If leaf 1 is not offered, its words stay 0 and each
    // test on them answers false.
    if (a >= 1) {
        __cpuid(1, a, b, c, d);
        ecx1 = c;
        edx1 = d;
    }
    // The extended range reports its own highest leaf in the same way, so it needs a separate
    // check.
    __cpuid(0x80000000u, a, b, c, d);
    if (a >= 0x80000001u) {
        __cpuid(0x80000001u, a, b, c, d);
        ecxExt = c;
        edxExt = d;
    }
    auto bit = [](unsigned word, int n) { return ((word >> n) & 1u) != 0; };
    switch (kind) {
    case CPU_MMX:
        return bit(edx1, 23);
    case CPU_SSE:
        return bit(edx1, 25);
    case CPU_SSE2:
        return bit(edx1, 26);
    case CPU_SSE3:
        return bit(ecx1, 0);
    case CPU_SSSE3:
        return bit(ecx1, 9);
    case CPU_SSE41:
        return bit(ecx1, 19);
    case CPU_SSE42:
        return bit(ecx1, 20);
    case CPU_SSE4A:
        return bit(ecxExt, 6);
    case CPU_AVX:
        return bit(ecx1, 28);
    case CPU_XOP:
        return bit(ecxExt, 11);
    case CPU_FMA:
        return bit(ecx1, 12);
    case CPU_FMA4:
        return bit(ecxExt, 16);
    case CPU_LONG_MODE:
        return bit(edxExt, 29);
    default:
        return false;
    }
#else
    (void)kind;
    return false;
#endif
}
