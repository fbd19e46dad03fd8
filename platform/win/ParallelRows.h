// Loops shared out over a process-wide pool of worker threads. Idle workers sleep on a
// condition variable rather than spin, so a busy machine does not starve the thread that
// waits for them; the pool holds one thread fewer than the cores the process may run on
// (the calling thread takes parts itself).
//
// Any thread may start a loop, several at once. A loop started from inside a part runs
// serially on that thread, so nested row loops never wait for each other.
#pragma once

#include <algorithm>
#include <cstdint>
#include <type_traits>

namespace rfpar {

// Cores the process may run on (sched_getaffinity), at least 1.
int UsableCores();

// Threads one loop may use, the caller included: the usable cores, or the limit when one is
// set. Never below 1.
int ThreadCount();

// Caps the threads of every later loop (benchmarks and tests compare fixed counts); 0 lifts
// the cap. Any thread.
void SetThreadLimit(int threads);

// True on a thread that is running a part of a loop.
bool InParallelPart();

// Runs part(context, i) for every i in [0, parts), each exactly once; the caller and up to
// ThreadCount() - 1 workers claim parts one at a time; part 0 always runs on the caller.
// Returns when every part has run.
void RunParts(int parts, void (*part)(void* context, int index), void* context);

// Runs body(i) for i in [0, parts); parts are claimed dynamically, for uneven work (bands).
template <class Body>
void ForEachPart(int parts, Body&& body) {
    using B = std::remove_reference_t<Body>;
    RunParts(
        parts, [](void* c, int i) { (*static_cast<B*>(c))(i); },
        const_cast<std::remove_const_t<B>*>(&body));
}

// Splits [begin, end) into contiguous ranges of at least `grain` items, a few per thread so
// that a thread slowed by other work leaves its share to the others, and runs
// body(first, last) on each. Serial when the range is smaller than two grains.
template <class I, class Body>
void ForRanges(I begin, I end, I grain, Body&& body) {
    static_assert(std::is_integral_v<I>);
    if (end <= begin)
        return;
    const std::int64_t n = std::int64_t(end) - std::int64_t(begin);
    const std::int64_t g = std::max<std::int64_t>(1, grain);
    const int threads = InParallelPart() ? 1 : ThreadCount();
    const std::int64_t parts = std::min<std::int64_t>((n + g - 1) / g, std::int64_t(threads) * 4);
    if (threads <= 1 || parts <= 1) {
        body(begin, end);
        return;
    }
    const std::int64_t step = (n + parts - 1) / parts;
    ForEachPart(int(parts), [&](int i) {
        const std::int64_t first = std::int64_t(begin) + std::int64_t(i) * step;
        const std::int64_t last = std::min<std::int64_t>(first + step, std::int64_t(end));
        if (first < last)
            body(I(first), I(last));
    });
}

// body(i) for every i in [begin, end), over ranges as ForRanges shares them out.
template <class I, class Body>
void ForEach(I begin, I end, I grain, Body&& body) {
    ForRanges(begin, end, grain, [&](I first, I last) {
        for (I i = first; i < last; ++i)
            body(i);
    });
}

} // namespace rfpar
