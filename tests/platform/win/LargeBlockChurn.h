// A large block taken and freed again while a small block made after it stays: what the C heap
// then keeps from the system shows whether large blocks are mapped for themselves.
#pragma once

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <malloc.h>

namespace rftest {

// Bytes the C heap holds from the system: its arenas and its mapped blocks.
inline std::size_t HeapHeldBytes() {
    const struct mallinfo2 info = mallinfo2();
    return info.arena + info.hblkhd;
}

// The heap's bytes held after the churn above those held before it.
inline std::size_t HeldAfterALargeBlockIsFreed() {
    constexpr std::size_t kLarge = std::size_t(8) << 20;
    const auto touch = [](void* p) {
        std::memset(p, 1, kLarge);
        asm volatile("" : : "r"(p) : "memory"); // the compiler may not drop the block
    };
    // Freed once: a heap left to itself raises its mapping threshold above this size.
    void* first = std::malloc(kLarge);
    touch(first);
    std::free(first);
    const std::size_t before = HeapHeldBytes();
    void* block = std::malloc(kLarge);
    touch(block);
    void* small = std::malloc(64);
    asm volatile("" : : "r"(small) : "memory");
    std::free(block);
    const std::size_t after = HeapHeldBytes();
    std::free(small);
    return after > before ? after - before : 0;
}

} // namespace rftest
