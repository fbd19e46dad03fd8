/*
 * Keeps the buffers that share one pixel address and finds them by shape. A lookup compares the
 * size stored at Add first and then asks the live buffer, so an entry whose handle was dropped
 * matches no shape. Entries are separate heap objects, so a returned Entry pointer survives growth
 * of the vector but not removal of that entry. The list takes no lock of its own.
 */
#include "imaging/DIBAliasList.h"

#include "imaging/DIB.h"
#include "imaging/PixelFormat.h"

#include <algorithm>
#include <cstdlib>

namespace {

bool HasShape(const CDIBPtr& handle, int width, int height, int bitCount) {
    const CDIB* dib = handle.Get();
    return dib && dib->GetWidth() == width && dib->GetHeight() == height &&
           dib->GetBitCount() == bitCount;
}

UINT RequestSize(int width, int height, int bitCount) {
    // A negative height counts by its absolute value: -100 rows need as many bytes as 100.
    return static_cast<UINT>(GetDIBStride(width, bitCount)) * static_cast<UINT>(std::abs(height));
}

} // namespace

CDIBAliasList::CDIBAliasList(const CDIBPtr& first) {
    Add(first);
}

CDIBAliasList::Entry* CDIBAliasList::Add(const CDIBPtr& handle) {
    const UINT size = handle ? handle->GetImageSize() : 0;
    m_entries.push_back(std::make_unique<Entry>(Entry{handle, size}));
    return m_entries.back().get();
}

CDIBAliasList::Entry* CDIBAliasList::FindBySize(int width, int height, int bitCount) {
    const UINT size = RequestSize(width, height, bitCount);
    for (auto& entry : m_entries) {
        if (entry->size == size &&
            HasShape(entry->handle, std::abs(width), std::abs(height), bitCount))
            return entry.get();
    }
    return nullptr;
}

CDIBAliasList::Entry* CDIBAliasList::FindByHeader(const BITMAPINFOHEADER* header) {
    if (!header)
        return nullptr;
    return FindBySize(header->biWidth, header->biHeight, header->biBitCount);
}

CDIBAliasList::Entry* CDIBAliasList::First() {
    for (auto& entry : m_entries) {
        if (entry->handle)
            return entry.get();
    }
    return nullptr;
}

void CDIBAliasList::RemoveBySize(UINT size, const void* buffer) {
    Entry* victim = nullptr;
    // A named buffer that no entry holds leaves the list untouched; the size does not step in for
    // it.
    if (buffer) {
        for (auto& entry : m_entries) {
            if (entry->handle && entry->handle.Holds(static_cast<const CDIB*>(buffer))) {
                victim = entry.get();
                break;
            }
        }
        if (!victim)
            return;
    } else {
        for (auto& entry : m_entries) {
            if (entry->handle && entry->size == size) {
                victim = entry.get();
                break;
            }
        }
    }
    if (!victim)
        return;
    // Releasing may re-enter this list (a view's parent under the same address); the entry
    // stays linked, with an empty handle, until that has finished.
    victim->handle.DropRef();
    // Nested removals may have shifted the vector, so the entry is looked up again by its address.
    auto it = std::find_if(m_entries.begin(), m_entries.end(),
                           [victim](const auto& entry) { return entry.get() == victim; });
    if (it != m_entries.end())
        m_entries.erase(it);
}

CDIBAliasList::Entry* CDIBAliasList::AddOrFind(const CDIBPtr& handle, bool* found) {
    const CDIB* dib = handle.Get();
    // On a match the given handle is not stored, and the caller has to settle which buffer owns
    // the memory.
    Entry* existing =
        dib ? FindBySize(dib->GetWidth(), dib->GetHeight(), dib->GetBitCount()) : nullptr;
    if (found)
        *found = existing != nullptr;
    return existing ? existing : Add(handle);
}

void CDIBAliasList::Clear() {
    while (!m_entries.empty()) {
        // The entry leaves the list before its handle is dropped, so a nested call cannot meet it;
        // later additions go first.
        std::unique_ptr<Entry> entry = std::move(m_entries.back());
        m_entries.pop_back();
        entry->handle.DropRef();
    }
}
