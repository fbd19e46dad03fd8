// The memory behind a bitmap's pixels, a block of the shared pixel-block pool (KeptBlocks): stores
// of the sizes a frame's drawing makes and drops many times over are handed out again.
#pragma once

#include <cstddef>
#include <memory>
#include <utility>

namespace rfd2d {

class PixelStore {
public:
    PixelStore() = default;
    // bytes of undefined content.
    explicit PixelStore(std::size_t bytes);
    ~PixelStore();
    PixelStore(PixelStore&& other) noexcept;
    PixelStore& operator=(PixelStore&& other) noexcept;
    PixelStore(const PixelStore&) = delete;
    PixelStore& operator=(const PixelStore&) = delete;

    unsigned char* data() const { return data_; }
    // Gives the block up to the caller, who hands it back to the pool (rfmem::GiveBlock) or to
    // an owner that will; the store is left empty.
    unsigned char* TakeBlock() {
        size_ = 0;
        return std::exchange(data_, nullptr);
    }
    std::size_t size() const { return size_; }

    // For tests: the bytes kept for reuse now.
    static std::size_t KeptBytes();

private:
    void Release();
    unsigned char* data_ = nullptr;
    std::size_t size_ = 0;
};

} // namespace rfd2d
