/*
 * Keeps a Direct2D device context together with a cache of its bitmaps, and moves pixels between
 * image buffers in memory and the GPU. Requests made with reuse look for a free cached bitmap of
 * the same size, format and options before creating one, and new ones join the cache as lent out.
 * A bitmap handed back is only noted at first; ending the draw makes it free, because queued
 * drawing may still read it until then. One mutex guards the cache, the handed-back set and the
 * upload counter. Read-back goes through a temporary CPU-readable bitmap.
 */
#include "effects/Direct2DContextWrapper.h"

#include "effects/Direct2DUtils.h"
#include "imaging/AlphaUtilities.h"
#include "imaging/DIB.h"
#include "imaging/DIBFactory.h"
#include "imaging/PixelConversion.h"
#include "imaging/PixelFormat.h"
#include "imaging/VectorRows.h"
#include "platform/d2d/BitmapRows.h"
#include "platform/win/DebugOutput.h"
#include "platform/win/ParallelRows.h"

#include <atomic>
#include <cstring>
#include <memory>

namespace {

constexpr char kFile[] = "Direct2DContextWrapper";

// Both creation paths that feed the cache take their properties from here, so cached bitmaps share
// one alpha mode and FindFree need not compare it.
D2D1_BITMAP_PROPERTIES1 DrawingProperties(DXGI_FORMAT format, D2D1_BITMAP_OPTIONS options) {
    return {{format, D2D1_ALPHA_MODE_PREMULTIPLIED}, 0.f, 0.f, options, nullptr};
}

// An image's pixels as a shared bitmap reads them; holds the image while the bitmap lives.
class CDIBPixelLock final : public IWICBitmapLock {
public:
    explicit CDIBPixelLock(CDIBPtr image) : m_image(std::move(image)) {}
    HRESULT QueryInterface(REFIID iid, void** out) override {
        if (!out)
            return E_POINTER;
        *out = nullptr;
        if (!(iid == rf_uuidof<IUnknown>()) && !(iid == rf_uuidof<IWICBitmapLock>()))
            return E_NOINTERFACE;
        *out = static_cast<IWICBitmapLock*>(this);
        AddRef();
        return S_OK;
    }
    ULONG AddRef() override { return ++m_refs; }
    ULONG Release() override {
        // The new count is kept in a local because m_refs no longer exists once the object has
        // deleted itself.
        const ULONG n = --m_refs;
        if (n == 0)
            delete this;
        return n;
    }
    HRESULT GetSize(UINT* width, UINT* height) override {
        if (!width || !height)
            return E_POINTER;
        *width = UINT(m_image->GetWidth());
        *height = UINT(m_image->GetHeight());
        return S_OK;
    }
    HRESULT GetStride(UINT* stride) override {
        if (!stride)
            return E_POINTER;
        *stride = UINT(m_image->GetStride());
        return S_OK;
    }
    // Hands out the image's own memory from row 0, not a copy, so the pointer is good only while
    // m_image is held.
    HRESULT GetDataPointer(UINT* bufferSize, BYTE** data) override {
        if (!bufferSize || !data)
            return E_POINTER;
        *bufferSize = m_image->GetImageSize();
        *data = m_image->GetRow(0);
        return S_OK;
    }

private:
    // Private, so the object can only end through Release and cannot be placed on the stack.
    ~CDIBPixelLock() = default;
    CDIBPtr m_image;
    // Starts at 1: whoever creates the lock owns a reference and must release it.
    std::atomic<ULONG> m_refs{1};
};

} // namespace

CDirect2DContextWrapper::CDirect2DContextWrapper(ID2D1Factory1* factory,
                                                 ID2D1DeviceContext* context, ID3D11Device* device)
    : m_deviceContext(context), m_factory(factory), m_d3dDevice(device), m_cache(8) {
    // With at least eight buckets and a load factor of 1, eight entries fit before the table
    // rehashes.
    m_cache.max_load_factor(1.0f);
}

CDirect2DContextWrapper::~CDirect2DContextWrapper() {
    // The bitmaps first, while the context they were made on still lives.
    m_handedBack.clear();
    m_cache.clear();
    m_deviceContext.Reset();
    m_d3dDevice.Reset();
    m_factory.Reset();
}

std::shared_ptr<CDirect2DContextWrapper> MakeDirect2DContextWrapper(ID2D1Factory1* factory,
                                                                    ID2D1DeviceContext* context,
                                                                    ID3D11Device* device) {
    return std::make_shared<CDirect2DContextWrapper>(factory, context, device);
}

void CDirect2DContextWrapper::BeginDraw() {
    if (m_deviceContext)
        m_deviceContext->BeginDraw();
}

HRESULT CDirect2DContextWrapper::EndDraw(D2D1_TAG* tag1, D2D1_TAG* tag2) {
    // Without a context nothing was drawn, and the caller gets E_POINTER.
    const HRESULT hr = m_deviceContext ? m_deviceContext->EndDraw(tag1, tag2) : E_POINTER;
    if (FAILED(hr))
        ReportD2DFailure(hr, kFile, __LINE__, "CDirect2DContextWrapper::EndDraw");
    // Runs after a failed EndDraw too; otherwise the bitmaps handed back in that frame would stay
    // marked in use and could not be lent again.
    ReleaseFrameBitmaps();
    return hr;
}

void CDirect2DContextWrapper::ReleaseFrameBitmaps() {
    std::lock_guard lock(m_lock);
    for (const Entry& entry : m_handedBack)
        entry->m_inUse = 0;
    m_handedBack.clear();
}

bool CDirect2DContextWrapper::Supports16Bit() const {
    return m_deviceContext &&
           m_deviceContext->IsBufferPrecisionSupported(D2D1_BUFFER_PRECISION_16BPC_UNORM);
}

// Call with m_lock held. The entry comes back still marked free, so the caller must set m_inUse
// before unlocking, or a second request could get the same bitmap. With two 640x480 entries of
// which one is lent out, the other is returned if its format and options match exactly.
CDirect2DContextWrapper::Entry CDirect2DContextWrapper::FindFree(D2D1_SIZE_U size,
                                                                 DXGI_FORMAT format,
                                                                 D2D1_BITMAP_OPTIONS options) {
    const auto [first, last] = m_cache.equal_range(size);
    for (auto it = first; it != last; ++it) {
        const Entry& entry = it->second;
        if (entry->m_inUse || !entry->m_bitmap)
            continue;
        if (entry->m_bitmap->GetPixelFormat().format == format &&
            entry->m_bitmap->GetOptions() == options)
            return entry;
    }
    return nullptr;
}

ComPtr<ID2D1Bitmap1> CDirect2DContextWrapper::GetBlankD2DBitmap(D2D1_SIZE_U size,
                                                                DXGI_FORMAT format,
                                                                D2D1_BITMAP_OPTIONS options,
                                                                bool reuse) {
    if (!m_deviceContext)
        return {};
    // Done before the lookup, so that a 16-bit request on such a context also finds the 8-bit
    // bitmaps that earlier requests left in the cache.
    if (format == DXGI_FORMAT_R16G16B16A16_UNORM && !Supports16Bit())
        format = DXGI_FORMAT_B8G8R8A8_UNORM;
    std::lock_guard lock(m_lock);
    if (reuse) {
        // A reused bitmap still holds the pixels of its last use; nothing here clears it.
        if (Entry entry = FindFree(size, format, options)) {
            entry->m_inUse = 1;
            ++m_uploads;
            return entry->m_bitmap;
        }
    }
    const D2D1_BITMAP_PROPERTIES1 properties = DrawingProperties(format, options);
    ComPtr<ID2D1Bitmap1> bitmap;
    const HRESULT hr = m_deviceContext->CreateBitmap(size, nullptr, 0, &properties, &bitmap);
    if (FAILED(hr)) {
        ReportD2DFailure(hr, kFile, __LINE__, "CDirect2DContextWrapper::GetBlankD2DBitmap");
        return {};
    }
    // The entry starts with m_inUse at 1, so it is not lent again before it is handed back.
    // Without reuse the bitmap stays outside the cache and lives only as long as its holders.
    if (reuse)
        m_cache.emplace(size, std::make_shared<CDirect2DReusableBitmap>(bitmap.Get()));
    ++m_uploads;
    return bitmap;
}

ComPtr<ID2D1Bitmap1> CDirect2DContextWrapper::GetD2DBitmapFromDIB(const CDIBPtr& source, bool reuse,
                                                                  bool grey16ToGrey8,
                                                                  bool premultiply) {
    if (!source || !m_deviceContext)
        return {};
    CDIBPtr image = source;
    const int code = image->GetPixelFormat();
    // Opaque images skip this step, since multiplying by full alpha changes nothing and would cost
    // a second image.
    if (premultiply && (code == PF_BGRA32 || code == PF_RGBA64) && !IsDIBFullyOpaque(image)) {
        image = PremultiplyDIB(image);
        if (!image)
            return {};
    }
    int target = PF_NONE;
    if (Supports16Bit()) {
        static const int kWith16[] = {PF_BGRA32, PF_GRAY8, PF_RGBA64};
        // The grey switch bypasses the nearest-format search, so PF_GRAY16 goes straight to
        // PF_GRAY8 instead of whichever candidate the search would pick.
        target = (grey16ToGrey8 && code == PF_GRAY16) ? PF_GRAY8
                                                      : FindNearestPixelFormat(code, kWith16, 3);
    } else {
        static const int kWithout16[] = {PF_BGRA32, PF_GRAY8};
        target = FindNearestPixelFormat(code, kWithout16, 2);
    }
    // With no target found the image goes on unconverted, and the check below decides whether it
    // can be uploaded as it is.
    if (target != PF_NONE && target != image->GetPixelFormat())
        image = ConvertDIB(image, target);
    if (!image || !IsD2DUploadableFormat(image->GetPixelFormat()))
        return {};

    const DXGI_FORMAT format = PixelFormatToDXGIFormat(image->GetPixelFormat());
    const D2D1_SIZE_U size{UINT32(image->GetWidth()), UINT32(image->GetHeight())};
    // These point into the image's own buffer, so the local reference must last until the upload
    // is done.
    const BYTE* rows = image->GetRow(0);
    const UINT32 pitch = UINT32(image->GetStride());

    std::lock_guard lock(m_lock);
    if (reuse) {
        if (Entry entry = FindFree(size, format, D2D1_BITMAP_OPTIONS_NONE)) {
            const D2D1_RECT_U all{0, 0, size.width, size.height};
            // Overwrites the whole bitmap, so nothing of its former content remains. The entry is
            // marked in use only after the copy succeeds; on failure it stays free.
            if (FAILED(entry->m_bitmap->CopyFromMemory(&all, rows, INT32(pitch))))
                return {};
            entry->m_inUse = 1;
            ++m_uploads;
            return entry->m_bitmap;
        }
    }
    const D2D1_BITMAP_PROPERTIES1 properties = DrawingProperties(format, D2D1_BITMAP_OPTIONS_NONE);
    ComPtr<ID2D1Bitmap1> bitmap;
    HRESULT hr = m_deviceContext->CreateBitmap(size, rows, pitch, &properties, &bitmap);
    // When memory runs out, cached bitmaps that nobody has borrowed are dropped and the creation
    // is tried once more. Entries handed back in the current frame still count as in use and
    // survive.
    if (hr == E_OUTOFMEMORY) {
        DebugPrint(L"   *** CreateBitmap failed! Not enough VRAM available!  About to try freeing "
                   L"up some memory ***\n");
        for (auto it = m_cache.begin(); it != m_cache.end();) {
            if (it->second->m_inUse) {
                ++it;
                continue;
            }
            // erase returns the next iterator; advancing the old one would be invalid.
            it = m_cache.erase(it);
            DebugPrint(L"   *** Deleted an unused GPU bitmap ***\n");
        }
        hr = m_deviceContext->CreateBitmap(size, rows, pitch, &properties, &bitmap);
    }
    if (FAILED(hr)) {
        ReportD2DFailure(hr, kFile, __LINE__, "CDirect2DContextWrapper::GetD2DBitmapFromDIB");
        return {};
    }
    if (reuse)
        m_cache.emplace(size, std::make_shared<CDirect2DReusableBitmap>(bitmap.Get()));
    ++m_uploads;
    return bitmap;
}

ComPtr<ID2D1Bitmap1> CDirect2DContextWrapper::ShareD2DBitmapWithDIB(const CDIBPtr& image) {
    if (!image || !m_deviceContext)
        return {};
    // Rows padded to their alignment cannot be read in place.
    if (image->GetPixelFormat() != PF_BGRA32 || image->GetHeight() < 1 ||
        image->GetStride() != 4 * image->GetWidth())
        return GetD2DBitmapFromDIB(image, true, false, false);
    auto* lock = new CDIBPixelLock(image);
    const D2D1_BITMAP_PROPERTIES properties{
        {DXGI_FORMAT_B8G8R8A8_UNORM, D2D1_ALPHA_MODE_PREMULTIPLIED}, 0.f, 0.f};
    ComPtr<ID2D1Bitmap> shared;
    const HRESULT hr = m_deviceContext->CreateSharedBitmap(rf_uuidof<IWICBitmapLock>(), lock,
                                                           &properties, &shared);
    // Drops the creator's reference. On success the bitmap keeps its own, which holds the lock and
    // so the image; on failure this deletes the lock.
    lock->Release();
    ComPtr<ID2D1Bitmap1> bitmap;
    if (FAILED(hr) || FAILED(shared.As(&bitmap))) {
        ReportD2DFailure(FAILED(hr) ? hr : E_NOINTERFACE, kFile, __LINE__,
                         "CDirect2DContextWrapper::ShareD2DBitmapWithDIB");
        return {};
    }
    if (image->KnownOpaque())
        MarkD2DBitmapSharedPixelsOpaque(bitmap.Get());
    // Taken only for the counter: a shared bitmap never enters the cache, so handing it back
    // simply drops the reference.
    std::lock_guard guard(m_lock);
    ++m_uploads;
    return bitmap;
}

CDIBPtr CDirect2DContextWrapper::CopyD2DBitmapToDIB(ID2D1Bitmap1* bitmap, bool unpremultiply) {
    if (!bitmap || !m_deviceContext)
        return {};
    const std::shared_ptr<CDIBFactory> factory = GetDIBFactory();
    if (!factory)
        return {};
    const D2D1_SIZE_U size = bitmap->GetPixelSize();
    const D2D1_PIXEL_FORMAT pixelFormat = bitmap->GetPixelFormat();
    // Bits per pixel of the image to allocate, which must match the GPU format because rows are
    // copied byte for byte. Other formats give an empty result.
    int bits = 0;
    switch (pixelFormat.format) {
    case DXGI_FORMAT_B8G8R8A8_UNORM:
        bits = 32;
        break;
    case DXGI_FORMAT_R16G16B16A16_UNORM:
        bits = 64;
        break;
    case DXGI_FORMAT_A8_UNORM:
        bits = 8;
        break;
    default:
        return {};
    }
    CDIBPtr image =
        factory->GetDIB(int(size.width), int(size.height), bits, 0, nullptr, nullptr, FALSE, 0);
    if (!image)
        return {};
    // Direct2D lets only a CPU_READ bitmap be mapped, and that option requires CANNOT_DRAW, so the
    // pixels are first copied into a temporary one.
    const D2D1_BITMAP_PROPERTIES1 properties{
        pixelFormat, 0.f, 0.f, D2D1_BITMAP_OPTIONS_CANNOT_DRAW | D2D1_BITMAP_OPTIONS_CPU_READ,
        nullptr};
    ComPtr<ID2D1Bitmap1> readable;
    if (FAILED(m_deviceContext->CreateBitmap(size, nullptr, 0, &properties, &readable)))
        return {};
    const D2D1_POINT_2U origin{0, 0};
    const D2D1_RECT_U all{0, 0, size.width, size.height};
    if (FAILED(readable->CopyFromBitmap(&origin, bitmap, &all)))
        return {};
    D2D1_MAPPED_RECT mapped{};
    if (FAILED(readable->Map(D2D1_MAP_OPTIONS_READ, &mapped)))
        return {};
    // Only pixel bytes are copied, as the mapped pitch may be larger: a 32-bit row of 3 pixels
    // takes 12 bytes even if mapped rows lie 256 apart.
    const std::size_t rowBytes = std::size_t(bits / 8) * size.width;
    const int code = image->GetPixelFormat();
    // 32-bit rows are unpremultiplied on their way out: the same bytes as UnpremultiplyDIB,
    // without a second image.
    const bool unpremultiplyRows = unpremultiply && code == PF_BGRA32 && image->HasAlpha();
    rfpar::ForEach(0, int(size.height), 8, [&](int r) {
        const BYTE* from = mapped.bits + std::size_t(r) * mapped.pitch;
        if (unpremultiplyRows)
            rfrows::UnpremultiplyBgra32(from, image->GetRow(r), int(size.width));
        else
            std::memcpy(image->GetRow(r), from, rowBytes);
    });
    // The mapped memory is valid only until here, so every row must have been copied before.
    readable->Unmap();
    // Returns early so that the alpha is not divided out twice.
    if (unpremultiplyRows)
        return image;
    if (unpremultiply && (code == PF_BGRA32 || code == PF_RGBA64))
        return UnpremultiplyDIB(image);
    return image;
}

// The cache is keyed by size, so the entry is found by comparing bitmap pointers. It stays marked
// in use until the frame's bitmaps are released, and the set absorbs a second hand-back of the
// same bitmap. A bitmap that is not in the cache is just let go.
void CDirect2DContextWrapper::ReleaseD2DBitmap(ComPtr<ID2D1Bitmap1>& holder) {
    if (holder) {
        std::lock_guard lock(m_lock);
        for (const auto& [size, entry] : m_cache)
            if (entry->m_bitmap.Get() == holder.Get()) {
                m_handedBack.insert(entry);
                break;
            }
    }
    holder.Reset();
}

std::size_t CDirect2DContextWrapper::GetCachedBitmapCount() const {
    std::lock_guard lock(m_lock);
    return m_cache.size();
}

// The counter also rises when a cached bitmap is reused, and for blank and shared bitmaps.
std::size_t CDirect2DContextWrapper::GetUploadCount() const {
    std::lock_guard lock(m_lock);
    return m_uploads;
}
