// Which vector instructions the engine's row loops may use, asked of the processor once.
#pragma once

namespace QorVE::impl {

#if defined(__x86_64__) || defined(__i386__)
inline bool HasAvx2() {
    static const bool has = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") != 0;
    }();
    return has;
}
inline bool HasAvx512Bw() {
    static const bool has = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw");
    }();
    return has;
}
#else
inline bool HasAvx2() {
    return false;
}
inline bool HasAvx512Bw() {
    return false;
}
#endif

} // namespace QorVE::impl
