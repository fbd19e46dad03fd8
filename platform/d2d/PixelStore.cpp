#include "platform/d2d/PixelStore.h"

#include "platform/win/KeptBlocks.h"

#include <new>
#include <utility>

namespace rfd2d {

PixelStore::PixelStore(std::size_t bytes) : data_(rfmem::TakeBlock(bytes)), size_(bytes) {
    if (!data_)
        throw std::bad_alloc();
}

PixelStore::~PixelStore() {
    Release();
}

PixelStore::PixelStore(PixelStore&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)) {}

PixelStore& PixelStore::operator=(PixelStore&& other) noexcept {
    if (this != &other) {
        Release();
        data_ = std::exchange(other.data_, nullptr);
        size_ = std::exchange(other.size_, 0);
    }
    return *this;
}

void PixelStore::Release() {
    rfmem::GiveBlock(data_);
    data_ = nullptr;
    size_ = 0;
}

std::size_t PixelStore::KeptBytes() {
    return rfmem::KeptBytes();
}

} // namespace rfd2d
