/*
 * Maps each pixel address to the buffers over it, so that a request for known memory gives the
 * existing buffer or a view instead of a second owner. GetDIB and GetDIBOverMemory look up, build
 * and enter under one lock; the other makers build first and pass the result to Register, or go
 * through GetDIB. The registry holds counted handles, so a buffer stays alive until it is
 * unregistered or the factory dies. The lock must be recursive: GetDIB calls Report while holding
 * it, and releasing a handle may lead back into the registry.
 */
#include "imaging/DIBFactory.h"

#include "imaging/DIB.h"
#include "imaging/PixelFormat.h"
#include "imaging/PixelMemory.h"
#include "platform/win/DebugOutput.h"
#include "platform/win/ParallelRows.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <new>
#include <utility>
#include <vector>

namespace {

// Being a shared pointer, it lets a caller that fetched the factory go on using it after
// DestroyDIBFactory has emptied this holder.
std::atomic<std::shared_ptr<CDIBFactory>> g_factory;

// Formats into the debugger output; the texts here are our own, never outside input.
void DebugFormat(const wchar_t* format, auto... args) {
    wchar_t buffer[256];
    std::swprintf(buffer, 256, format, args...);
    OutputDebugStringW(buffer);
}

const void* PixelKey(const CDIBPtr& handle) {
    return handle ? handle->GetBits() : nullptr;
}

} // namespace

bool CreateDIBFactory() {
    std::shared_ptr<CDIBFactory> expected;
    auto created = std::make_shared<CDIBFactory>();
    // The exchange succeeds just while the holder is empty. A second call leaves the first factory
    // in place, discards its own and still returns true.
    g_factory.compare_exchange_strong(expected, created);
    return true;
}

std::shared_ptr<CDIBFactory> GetDIBFactory() {
    return g_factory.load();
}

bool DestroyDIBFactory() {
    // The factory may die here; take it out of the holder first so that the handles it
    // releases on the way count without it.
    std::shared_ptr<CDIBFactory> old = g_factory.exchange(nullptr);
    old.reset();
    return true;
}

CDIBFactory::~CDIBFactory() {
    // The map is moved out first, so a nested call during the releases cannot alter the one being
    // walked.
    auto registry = std::move(m_registry);
    for (auto& [address, list] : registry) {
        for (const auto& entry : list->Entries()) {
            if (const CDIB* dib = entry->handle.Get()) {
                DebugFormat(L"CDIBFactory: DIB still registered at exit (%d x %d x %d "
                            L"BPP)\n",
                            dib->GetWidth(), dib->GetHeight(), dib->GetBitCount());
            }
        }
    }
    // Releasing waits until the report is done, so the buffers are still held while their shapes
    // are printed.
    for (auto& [address, list] : registry)
        list->Clear();
}

// The caller must hold m_lock where other threads can reach the registry, and the returned list is
// valid just until its address is erased.
CDIBAliasList* CDIBFactory::Find(const void* address) {
    auto it = m_registry.find(address);
    return it == m_registry.end() ? nullptr : it->second.get();
}

void CDIBFactory::Enter(const CDIBPtr& handle) {
    // This replaces a list already stored under the address, so callers look for usable entries
    // first.
    m_registry[PixelKey(handle)] = std::make_unique<CDIBAliasList>(handle);
}

bool CDIBFactory::IsRegistered(const void* address) {
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    return Find(address) != nullptr;
}

std::size_t CDIBFactory::GetRegistrySize() {
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    // This counts addresses, not buffers: an image and a view at offset 0 share one list and count
    // once.
    return m_registry.size();
}

// Null pixels skip the lookup and give a new buffer. For known pixels the order is: same shape,
// existing buffer; other shape, a view of the first held one; nothing held, a new owner. When an
// existing buffer is returned, the colour table, gray16 and flags of the call are ignored.
CDIBPtr CDIBFactory::GetDIB(int width, int height, int bitCount, int colorCount,
                            const RGBQUAD* colorTable, BYTE* pixels, BOOL gray16, DWORD flags) {
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    if (pixels) {
        if (CDIBAliasList* list = Find(pixels)) {
            if (CDIBAliasList::Entry* alias = list->FindBySize(width, height, bitCount))
                return alias->handle;
            if (CDIBAliasList::Entry* first = list->First()) {
                // A handle of our own keeps the parent alive while the view is built.
                CDIBPtr parent = first->handle;
                CDIBPtr view;
                try {
                    view.Reset(CDIB::ConstructView(width, height, bitCount, colorCount, colorTable,
                                                   gray16, parent, 0)
                                   .release());
                } catch (const std::bad_alloc&) {
                    return CDIBPtr();
                }
                list->Add(view);
                return view;
            }
            // The list holds no live buffer. It leaves the registry before it is cleared, so that
            // nested calls find nothing under this address.
            auto orphan = std::move(m_registry[pixels]);
            m_registry.erase(pixels);
            orphan->Clear();
        }
    }
    CDIBPtr handle;
    try {
        handle.Reset(CDIB::ConstructAllocated(width, height, bitCount, colorCount, colorTable,
                                              pixels, gray16, flags)
                         .release());
    } catch (const std::bad_alloc&) {
        // 8192 is 8 bits times 1024, giving kilobytes: 1024 x 1024 at 32 bits is 32768 * 1024 /
        // 8192 = 4096 KB. MulDiv keeps the product in 64 bits.
        const int kilobytes = MulDiv(bitCount * width, height, 8192);
        DebugFormat(L"CDIBFactory::GetDIB: DIB allocation failed (%d x %d x %d BPP - "
                    L"%d KB)\n",
                    width, height, bitCount, kilobytes);
        Report();
        return CDIBPtr();
    }
    Enter(handle);
    return handle;
}

CDIBPtr CDIBFactory::GetGrayDIB(int width, int height, BYTE* pixels) {
    // Entry i is the grey (i, i, i), so a pixel's value is also its brightness.
    RGBQUAD ramp[256];
    for (int i = 0; i < 256; ++i)
        ramp[i] = RGBQUAD{static_cast<BYTE>(i), static_cast<BYTE>(i), static_cast<BYTE>(i), 0};
    return GetDIB(width, height, 8, 256, ramp, pixels, FALSE, 0);
}

CDIBPtr CDIBFactory::CreateViewDIB(int width, int height, int bitCount, int colorCount,
                                   const RGBQUAD* colorTable, BOOL gray16, const CDIBPtr& parent,
                                   std::size_t byteOffset) {
    if (!parent)
        return CDIBPtr();
    CDIBPtr view;
    try {
        view.Reset(CDIB::ConstructView(width, height, bitCount, colorCount, colorTable, gray16,
                                       parent, byteOffset)
                       .release());
    } catch (const std::bad_alloc&) {
        return CDIBPtr();
    }
    // The view is filed under its own first byte. At offset 0 that is the parent's address, so a
    // view of the same shape as a registered buffer there gives that buffer instead.
    return Register(view);
}

CDIBPtr CDIBFactory::GetDIBOverMemory(std::unique_ptr<BYTE[]> header, BYTE* pixels) {
    if (!pixels || !header)
        return CDIBPtr();
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    try {
        if (CDIBAliasList* list = Find(pixels)) {
            const auto* info = reinterpret_cast<const BITMAPINFOHEADER*>(header.get());
            // The header must be read before it is moved below. On a match it is freed on return,
            // and the pixels stay with the buffer that already has them.
            if (CDIBAliasList::Entry* alias = list->FindByHeader(info))
                return alias->handle;
            if (CDIBAliasList::Entry* first = list->First()) {
                CDIBPtr shared(
                    CDIB::ConstructSharedHeader(std::move(header), first->handle).release());
                list->Add(shared);
                return shared;
            }
        }
        CDIBPtr handle(CDIB::ConstructOverMemory(std::move(header), pixels).release());
        Enter(handle);
        return handle;
    } catch (const std::bad_alloc&) {
        return CDIBPtr();
    }
}

CDIBPtr CDIBFactory::GetDIBFromGlobal(HGLOBAL block, BOOL copy) {
    if (!block)
        return CDIBPtr();
    CDIBPtr handle;
    try {
        if (copy) {
            handle.Reset(CDIB::ConstructFromPackedDIB(block, FALSE, TRUE).release());
        } else {
            // The constructor copies 32-bit blocks even without the copy flag, so such a block is
            // freed afterwards unless a registered buffer still lies in it. Other depths use the
            // block in place, and the flag stays FALSE.
            BOOL freeAfterCopy = FALSE;
            const auto* header = static_cast<const BITMAPINFOHEADER*>(GlobalLock(block));
            if (header && GlobalSize(block) >= sizeof(BITMAPINFOHEADER) &&
                header->biBitCount == 32) {
                // The pixels of a packed DIB follow the header and the colour table at 4 bytes an
                // entry: with a 40-byte header and 256 entries they start at byte 1064.
                const BYTE* address = reinterpret_cast<const BYTE*>(header) + header->biSize +
                                      GetColorTableSize(header) * 4;
                freeAfterCopy = IsRegistered(address) ? FALSE : TRUE;
            }
            GlobalUnlock(block);
            handle.Reset(CDIB::ConstructFromPackedDIB(block, freeAfterCopy, FALSE).release());
        }
    } catch (const std::bad_alloc&) {
        return CDIBPtr();
    }
    return Register(handle);
}

CDIBPtr CDIBFactory::Duplicate(const CDIBPtr& source) {
    if (!source || !source->GetBits())
        return CDIBPtr();
    const CDIB& src = source.Deref();
    const BOOL gray16 = (src.IsGray() && src.Is16BitPerChannel()) ? TRUE : FALSE;
    CDIBPtr copy;
    // The copy in bands on the row pool: a whole picture copied on one thread held up every other.
    if (src.GetBitCount() == 32) {
        copy = GetDIB(src.GetWidth(), src.GetHeight(), 32, src.GetPaletteSize(), src.GetPalette(),
                      nullptr, gray16, 0);
        if (!copy)
            return CDIBPtr();
        const CDIB& dst = copy.Deref();
        rfpar::ForEach(0, src.GetHeight(), 64,
                       [&](int y) { std::memcpy(dst.GetRow(y), src.GetRow(y), src.GetStride()); });
    } else {
        PixelMemoryPtr pixels(AllocatePixelMemory(src.GetImageSize()));
        if (!pixels)
            return CDIBPtr();
        BYTE* to = pixels.get();
        const BYTE* from = src.GetBits();
        // Ranges may cut through rows, because source and copy have the same shape and are copied
        // as one run of bytes.
        rfpar::ForRanges(std::size_t(0), std::size_t(src.GetImageSize()), std::size_t(1) << 20,
                         [&](std::size_t first, std::size_t last) {
                             std::memcpy(to + first, from + first, last - first);
                         });
        copy = GetDIB(src.GetWidth(), src.GetHeight(), src.GetBitCount(), src.GetPaletteSize(),
                      src.GetPalette(), pixels.get(), gray16, 0);
        if (!copy)
            return CDIBPtr();
        // The new buffer owns the block from here on. Until this point an early return frees it
        // through the local holder.
        pixels.release();
    }
    // GetDIB was called with flags 0, so the source's processing flags are carried over here.
    copy->AddProcessingFlags(src.GetProcessingFlags());
    return copy;
}

// Callers must go on with the returned handle, not their own: it may be another buffer of the same
// shape. A handle without pixels, as left by a failed read, comes back empty.
CDIBPtr CDIBFactory::Register(const CDIBPtr& handle) {
    if (!handle || !handle->GetBits())
        return CDIBPtr();
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    if (CDIBAliasList* list = Find(handle->GetBits())) {
        bool found = false;
        CDIBAliasList::Entry* entry = list->AddOrFind(handle, &found);
        if (found) {
            // Two buffers over one memory must not both free it, so the newcomer lets go.
            // Registering the same buffer twice changes nothing.
            if (entry->handle.IsDifferent(handle))
                handle->DisownMemory();
            return entry->handle;
        }
        // AddOrFind has already appended this new shape to the list.
        return handle;
    }
    Enter(handle);
    return handle;
}

void CDIBFactory::Unregister(const void* address, UINT size) {
    // Without a buffer, the first held entry of that size is released, whatever its shape.
    UnregisterBuffer(address, size, nullptr);
}

void CDIBFactory::UnregisterBuffer(const void* address, UINT size, const void* buffer) {
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    CDIBAliasList* list = Find(address);
    if (!list)
        return;
    list->RemoveBySize(size, buffer);
    // Nested releases may have changed the registry: look the address up again.
    auto it = m_registry.find(address);
    if (it != m_registry.end() && it->second->IsEmpty()) {
        // The list is taken out before the map entry is erased, so it is destroyed after the
        // registry has settled.
        std::unique_ptr<CDIBAliasList> empty = std::move(it->second);
        m_registry.erase(it);
    }
}

void CDIBFactory::Report() {
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    OutputDebugStringW(L"----------------------\n");
    OutputDebugStringW(L"CDIBFactory DIB Report\n");
    OutputDebugStringW(L"----------------------\n");
    // Holds the byte ranges counted so far. A buffer starting inside one is skipped, so a view
    // from byte 4000 of a counted image adds neither to the number nor to the megabytes.
    std::vector<std::pair<const BYTE*, const BYTE*>> counted;
    int count = 0;
    float megabytes = 0.0f;
    for (const auto& [address, list] : m_registry) {
        for (const auto& entry : list->Entries()) {
            const CDIB* dib = entry->handle.Get();
            if (!dib)
                continue;
            const BYTE* start = dib->GetBits();
            bool seen = false;
            for (const auto& [from, to] : counted) {
                if (from <= start && start < to) {
                    seen = true;
                    break;
                }
            }
            if (seen)
                continue;
            ++count;
            // A buffer of 4194304 bytes adds 4.0.
            megabytes += static_cast<float>(dib->GetImageSize()) * (1.0f / 1048576.0f);
            counted.emplace_back(start, start + dib->GetImageSize());
        }
    }
    DebugFormat(L"Total: %d DIBs, %.1f MB\n", count, static_cast<double>(megabytes));
    OutputDebugStringW(L"----------------------\n\n");
}
