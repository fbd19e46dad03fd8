// Processor feature tests that choose vectorised code paths.
#pragma once

enum CpuFeature {
    CPU_MMX = 0,
    CPU_SSE = 1,
    CPU_SSE2 = 2,
    CPU_SSE3 = 3,
    CPU_SSSE3 = 4,
    CPU_SSE41 = 5,
    CPU_SSE42 = 6,
    CPU_SSE4A = 7,
    CPU_AVX = 8,
    CPU_XOP = 9,
    CPU_FMA = 10,
    CPU_FMA4 = 11,
    CPU_LONG_MODE = 12,
};

// The processor's own answer (no operating-system support test); false for unknown kinds and
// on processors without CPUID.
bool IsCPUFeatureSupported(int kind);
