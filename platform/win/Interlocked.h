// The Interlocked* operations on 32-bit values, over std::atomic_ref. Each returns what Windows
// returns: the new value for Increment and Decrement, the old value for the others.
#pragma once

#include "platform/win/WinTypes.h"

#include <atomic>

namespace interlocked_detail {
// Windows declares the targets volatile; the atomic view makes the access itself atomic.
inline std::atomic_ref<LONG> Ref(LONG volatile* target) {
    return std::atomic_ref<LONG>(const_cast<LONG&>(*target));
}
// Wrap-around as Windows' two's complement arithmetic, without signed overflow.
inline LONG Wrap(LONG value, LONG add) {
    return static_cast<LONG>(static_cast<ULONG>(value) + static_cast<ULONG>(add));
}
} // namespace interlocked_detail

inline LONG InterlockedIncrement(LONG volatile* target) {
    return interlocked_detail::Wrap(interlocked_detail::Ref(target).fetch_add(1), 1);
}

inline LONG InterlockedDecrement(LONG volatile* target) {
    return interlocked_detail::Wrap(interlocked_detail::Ref(target).fetch_sub(1), -1);
}

inline LONG InterlockedExchange(LONG volatile* target, LONG value) {
    return interlocked_detail::Ref(target).exchange(value);
}

inline LONG InterlockedExchangeAdd(LONG volatile* target, LONG value) {
    return interlocked_detail::Ref(target).fetch_add(value);
}

// Stores `exchange` when the target equals `comparand`; returns the value found.
inline LONG InterlockedCompareExchange(LONG volatile* target, LONG exchange, LONG comparand) {
    interlocked_detail::Ref(target).compare_exchange_strong(comparand, exchange);
    return comparand;
}
