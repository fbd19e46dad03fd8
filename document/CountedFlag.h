// An int flag whose every change is counted, and the flags of its kind that are set: a question
// over many objects' flags ("which clip is expanded", "is any snap point highlighted") keeps its
// answer until one changes. Counts are shared by all flags of a Tag, any thread.
#pragma once

#include <atomic>
#include <cstdint>

template <typename Tag>
class CCountedFlag {
public:
    CCountedFlag() = default;
    CCountedFlag(const CCountedFlag& other) : m_value(other.m_value) { Counted(0, m_value); }
    CCountedFlag& operator=(const CCountedFlag& other) { return *this = other.m_value; }
    CCountedFlag& operator=(int value) {
        const int before = m_value;
        m_value = value;
        Counted(before, value);
        return *this;
    }
    ~CCountedFlag() { Counted(m_value, 0); }
    operator int() const { return m_value; }

    // Counts one change from outside, as of an object holding such a flag arriving.
    static void Changed() { Counts().changes.fetch_add(1, std::memory_order_relaxed); }
    static std::uint64_t GetChanges() { return Counts().changes.load(std::memory_order_relaxed); }
    static long long GetSetCount() { return Counts().set.load(std::memory_order_relaxed); }

private:
    struct Shared {
        std::atomic<std::uint64_t> changes{0};
        std::atomic<long long> set{0};
    };
    static Shared& Counts() {
        static Shared shared;
        return shared;
    }
    static void Counted(int before, int after) {
        if (before == after)
            return;
        Changed();
        if ((before != 0) != (after != 0))
            Counts().set.fetch_add(after != 0 ? 1 : -1, std::memory_order_relaxed);
    }

    int m_value = 0;
};
