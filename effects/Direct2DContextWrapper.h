// CDirect2DContextWrapper: one drawing context with the factory and device it was made on, and
// its cache of GPU bitmaps, lent out per frame and reusable once the frame's drawing has ended.
#pragma once

#include "imaging/DIBPtr.h"
#include "platform/d2d/D2DInterfaces.h"
#include "platform/d2d/Dxgi.h"

#include <memory>
#include <mutex>
#include <set>
#include <unordered_map>

// One cached bitmap and whether it is lent out.
class CDirect2DReusableBitmap {
public:
    explicit CDirect2DReusableBitmap(ID2D1Bitmap1* bitmap) : m_bitmap(bitmap) {}
    virtual ~CDirect2DReusableBitmap() = default;

    ComPtr<ID2D1Bitmap1> m_bitmap;
    int m_inUse = 1;
};

struct D2DSizeHash {
    std::size_t operator()(const D2D1_SIZE_U& s) const noexcept {
        return (std::size_t(s.width) << 20) ^ std::size_t(s.height) * 0x9E3779B1u;
    }
};
struct D2DSizeEqual {
    bool operator()(const D2D1_SIZE_U& a, const D2D1_SIZE_U& b) const noexcept {
        return a.width == b.width && a.height == b.height;
    }
};

class CDirect2DContextWrapper {
public:
    CDirect2DContextWrapper(ID2D1Factory1* factory, ID2D1DeviceContext* context,
                            ID3D11Device* device);
    ~CDirect2DContextWrapper();
    CDirect2DContextWrapper(const CDirect2DContextWrapper&) = delete;
    CDirect2DContextWrapper& operator=(const CDirect2DContextWrapper&) = delete;

    ComPtr<ID2D1DeviceContext> GetDeviceContext() const { return m_deviceContext; }
    ComPtr<ID2D1Factory1> GetFactory() const { return m_factory; }
    ComPtr<ID3D11Device> GetD3DDevice() const { return m_d3dDevice; }

    void BeginDraw();
    // Ends the drawing (a failure is reported and returned as it is) and frees the bitmaps
    // handed back during the frame.
    HRESULT EndDraw(D2D1_TAG* tag1 = nullptr, D2D1_TAG* tag2 = nullptr);
    void ReleaseFrameBitmaps();

    // A bitmap without content; R16G16B16A16 becomes B8G8R8A8 on a context without 16-bit
    // precision. With reuse it comes from (or joins) the cache.
    ComPtr<ID2D1Bitmap1> GetBlankD2DBitmap(D2D1_SIZE_U size, DXGI_FORMAT format,
                                           D2D1_BITMAP_OPTIONS options, bool reuse);
    // The image's pixels on the GPU, rows in storage order, declared premultiplied.
    ComPtr<ID2D1Bitmap1> GetD2DBitmapFromDIB(const CDIBPtr& image, bool reuse, bool grey16ToGrey8,
                                             bool premultiply);
    // A video frame's picture for the drawings of one frame, declared premultiplied: a 32-bit
    // image is read in place (kept alive by the bitmap, never written through it), anything
    // else is uploaded as GetD2DBitmapFromDIB does with reuse.
    ComPtr<ID2D1Bitmap1> ShareD2DBitmapWithDIB(const CDIBPtr& image);
    // A GPU bitmap read back into a new image buffer (rows in storage order).
    CDIBPtr CopyD2DBitmapToDIB(ID2D1Bitmap1* bitmap, bool unpremultiply);
    // Hands a bitmap obtained with reuse back; it stays in use until the next EndDraw. The
    // holder is emptied in every case.
    void ReleaseD2DBitmap(ComPtr<ID2D1Bitmap1>& holder);

    // For tests and diagnostics: the entries in the cache, and how many images have been put
    // on the GPU by GetD2DBitmapFromDIB.
    std::size_t GetCachedBitmapCount() const;
    std::size_t GetUploadCount() const;

private:
    using Entry = std::shared_ptr<CDirect2DReusableBitmap>;
    bool Supports16Bit() const;
    // The bitmap of a free entry of that size, format and options, marked in use; null if none.
    Entry FindFree(D2D1_SIZE_U size, DXGI_FORMAT format, D2D1_BITMAP_OPTIONS options);

    mutable std::mutex m_lock;
    ComPtr<ID2D1DeviceContext> m_deviceContext;
    ComPtr<ID2D1Factory1> m_factory;
    ComPtr<ID3D11Device> m_d3dDevice;
    std::unordered_multimap<D2D1_SIZE_U, Entry, D2DSizeHash, D2DSizeEqual> m_cache;
    std::set<Entry> m_handedBack;
    std::size_t m_uploads = 0; // guarded by m_lock
};

std::shared_ptr<CDirect2DContextWrapper> MakeDirect2DContextWrapper(ID2D1Factory1* factory,
                                                                    ID2D1DeviceContext* context,
                                                                    ID3D11Device* device);
