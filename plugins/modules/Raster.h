// A decoded picture inside a module, and its hand-over to the host as a packed DIB.
#pragma once

#include "plugins/ModuleInterface.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <utility>
#include <vector>

namespace rfmod {

// The layouts a module hands over.
enum class PixelLayout {
    Palette8, // 8-bit indices into the palette
    Grey8,    // 8-bit grey
    Grey16,   // 16-bit grey, little-endian
    Bgr24,    // B, G, R
    Bgra32,   // B, G, R, straight A
    Rgba64,   // 16-bit R, G, B, A, little-endian
};

int BitsOf(PixelLayout layout);

// An allocator whose elements start undefined where a container would clear them, so that a
// store every byte of which a codec writes is not cleared first.
template <class T>
struct UnclearedAllocator : std::allocator<T> {
    template <class U>
    struct rebind {
        using other = UnclearedAllocator<U>;
    };
    UnclearedAllocator() = default;
    template <class U>
    UnclearedAllocator(const UnclearedAllocator<U>&) noexcept {}
    template <class U>
    void construct(U* p) noexcept {
        ::new (static_cast<void*>(p)) U;
    }
    template <class U, class... A>
    void construct(U* p, A&&... a) {
        ::new (static_cast<void*>(p)) U(std::forward<A>(a)...);
    }
};

// Rows top-down, tightly packed.
struct Raster {
    int width = 0;
    int height = 0;
    PixelLayout layout = PixelLayout::Bgr24;
    std::vector<PlugInQuad> palette; // Palette8 only
    std::vector<std::uint8_t, UnclearedAllocator<std::uint8_t>> pixels;

    std::size_t Stride() const { return static_cast<std::size_t>(width) * BitsOf(layout) / 8; }
    std::uint8_t* Row(int y) { return pixels.data() + Stride() * static_cast<std::size_t>(y); }
    const std::uint8_t* Row(int y) const {
        return pixels.data() + Stride() * static_cast<std::size_t>(y);
    }
    // Sizes the pixel store, cleared unless the caller writes every byte itself;
    // kModuleTooLarge beyond the pixel limit, kModuleOutOfMemory.
    std::int32_t Allocate(int w, int h, PixelLayout l, bool cleared = true);
};

// Refuses sizes that are not positive or exceed the module pixel limit.
bool SizeAcceptable(std::int64_t width, std::int64_t height);

// Turns the picture by an EXIF orientation (1 to 8); other values leave it as it is.
void ApplyOrientation(Raster& raster, int orientation);

// The EXIF orientation in a TIFF-structured block (the body of an "Exif\0\0" segment after
// those six bytes); 1 when there is none or the block is malformed.
int ExifOrientation(const std::uint8_t* tiff, std::size_t size);

// A packed DIB in a global block (bottom-up rows, DWORD-aligned) being filled: the header and
// colour table written, the rows addressed top-down. The block is freed unless released.
class PackedDib {
public:
    PackedDib() = default;
    ~PackedDib();
    PackedDib(const PackedDib&) = delete;
    PackedDib& operator=(const PackedDib&) = delete;

    // The block of a picture of this size and layout, its rows undefined; kModuleTooLarge
    // beyond the pixel limit, kModuleOutOfMemory.
    std::int32_t Allocate(int width, int height, PixelLayout layout,
                          const std::vector<PlugInQuad>& palette = {});
    int Width() const { return m_width; }
    int Height() const { return m_height; }
    // The picture's row y counted from the top.
    std::uint8_t* Row(int y) const {
        return m_pixels + m_stride * static_cast<std::size_t>(m_height - 1 - y);
    }
    // Zeroes the bytes of row y past its pixels up to the next DWORD.
    void ClearPadding(int y) const;
    // The block, the caller's to free from now on.
    void* Release();

private:
    void* m_block = nullptr;
    std::uint8_t* m_pixels = nullptr;
    std::size_t m_stride = 0;
    std::size_t m_rowBytes = 0;
    int m_width = 0;
    int m_height = 0;
};

// The picture as a packed DIB in a global block (bottom-up rows, DWORD-aligned), or null.
void* MakePackedDib(const Raster& raster);

// A packed DIB read back into a raster, rows top-down, after checking its header against the
// size given; 8 bits with the grey ramp for a table read as grey. kModuleBadArguments for a
// malformed block, kModuleUnsupported for compressed or 16-bit RGB layouts.
std::int32_t ReadPackedDib(const void* dib, std::uint64_t size, Raster& raster);

// Fills the page information of a decoded or described picture.
void DescribePage(PixelLayout layout, int width, int height, PlugInPageInfo& page);

} // namespace rfmod
