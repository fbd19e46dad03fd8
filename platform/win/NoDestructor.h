// A static object that is never destroyed. Process-wide tables of the platform layer use it
// because the destructors of other static objects (and detached threads) may still reach them
// while the program exits.
#pragma once

#include <new>
#include <utility>

template <typename T>
class NoDestructor {
public:
    template <typename... Args>
    explicit NoDestructor(Args&&... args) {
        ::new (static_cast<void*>(m_storage)) T(std::forward<Args>(args)...);
    }
    NoDestructor(const NoDestructor&) = delete;
    NoDestructor& operator=(const NoDestructor&) = delete;

    T& get() noexcept { return *std::launder(reinterpret_cast<T*>(m_storage)); }
    T* operator->() noexcept { return &get(); }

private:
    alignas(T) unsigned char m_storage[sizeof(T)];
};
