// The little of a DNG negative that the camera colour code needs: how many colour planes the
// camera has. The host makes negatives; its allocator is the process's heap.
#pragma once

#include <cstdint>
#include <memory>

class dng_negative {
public:
    std::uint32_t ColorChannels() const { return fColorChannels; }
    void SetColorChannels(std::uint32_t channels) { fColorChannels = channels; }

private:
    std::uint32_t fColorChannels = 0;
};

class dng_memory_allocator {};

inline dng_memory_allocator& gDefaultDNGMemoryAllocator() {
    static dng_memory_allocator allocator;
    return allocator;
}

class dng_host {
public:
    explicit dng_host(dng_memory_allocator* allocator = &gDefaultDNGMemoryAllocator())
        : fAllocator(allocator) {}
    dng_memory_allocator* Allocator() const { return fAllocator; }
    std::unique_ptr<dng_negative> Make_dng_negative() const {
        return std::make_unique<dng_negative>();
    }

private:
    dng_memory_allocator* fAllocator;
};
