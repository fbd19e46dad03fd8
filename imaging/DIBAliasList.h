// CDIBAliasList: the buffers registered under one pixel address, in the order they came.
#pragma once

#include "imaging/DIBPtr.h"
#include "platform/win/BitmapInfo.h"

#include <memory>
#include <vector>

class CDIBAliasList {
public:
    struct Entry {
        CDIBPtr handle; // the registry's handle
        UINT size;      // image size when added
    };

    explicit CDIBAliasList(const CDIBPtr& first);

    // Appends a copy of the handle with its current image size; returns the new entry.
    Entry* Add(const CDIBPtr& handle);
    // The entry of that shape; matching by size alone would hand out a buffer of another
    // layout over the same bytes.
    Entry* FindBySize(int width, int height, int bitCount);
    Entry* FindByHeader(const BITMAPINFOHEADER* header);
    // The first entry whose handle is still held, or null.
    Entry* First();
    // Releases the first entry of that size and only then unlinks it. With a buffer given,
    // the entry holding that buffer is preferred.
    void RemoveBySize(UINT size, const void* buffer = nullptr);
    // An entry of the same shape as the handle's buffer, or a new one for it.
    Entry* AddOrFind(const CDIBPtr& handle, bool* found);
    void Clear();
    bool IsEmpty() const { return m_entries.empty(); }
    const std::vector<std::unique_ptr<Entry>>& Entries() const { return m_entries; }

private:
    std::vector<std::unique_ptr<Entry>> m_entries;
};
