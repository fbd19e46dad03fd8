// Which vector instructions the row loops may use, asked of the processor once (the checks also
// tell whether the system saves the wide registers).
#pragma once

namespace rfcpu {

#if defined(__x86_64__) || defined(__i386__)
inline bool HasAvx2() {
    static const bool has = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") != 0;
    }();
    return has;
}
inline bool HasFma() {
    static const bool has = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("fma") != 0;
    }();
    return has;
}
inline bool HasAvx512F() {
    static const bool has = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx512f") != 0;
    }();
    return has;
}
inline bool HasAvx512Bw() {
    static const bool has = HasAvx512F() && __builtin_cpu_supports("avx512bw");
    return has;
}
// F, DQ, BW and VL.
inline bool HasAvx512Full() {
    static const bool has =
        HasAvx512Bw() && __builtin_cpu_supports("avx512dq") && __builtin_cpu_supports("avx512vl");
    return has;
}
inline bool HasAvx512Vbmi() {
    static const bool has = HasAvx512Full() && __builtin_cpu_supports("avx512vbmi");
    return has;
}
#else
inline bool HasAvx2() {
    return false;
}
inline bool HasFma() {
    return false;
}
inline bool HasAvx512F() {
    return false;
}
inline bool HasAvx512Bw() {
    return false;
}
inline bool HasAvx512Full() {
    return false;
}
inline bool HasAvx512Vbmi() {
    return false;
}
#endif

} // namespace rfcpu
