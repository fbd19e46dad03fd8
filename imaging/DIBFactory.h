// CDIBFactory: the one process-wide maker of image buffers. It registers every buffer under
// its pixel address, so that buffers describing the same memory know each other.
#pragma once

#include "imaging/DIBAliasList.h"
#include "imaging/DIBPtr.h"
#include "platform/win/BitmapInfo.h"
#include "platform/win/GlobalMemory.h"

#include <map>
#include <memory>
#include <mutex>

class CDIBFactory {
public:
    CDIBFactory() = default;
    CDIBFactory(const CDIBFactory&) = delete;
    CDIBFactory& operator=(const CDIBFactory&) = delete;
    // Reports every buffer still registered to the debugger output and releases the
    // registry's handles, so that nothing it holds outlives it unseen.
    ~CDIBFactory();

    // A new buffer, or over registered memory the alias of that shape or a view of it.
    // Given pixels become the buffer's own (they must come from AllocatePixelMemory) unless
    // they are registered already. Empty when memory is short, after writing the failure
    // message and the report to the debugger output.
    CDIBPtr GetDIB(int width, int height, int bitCount, int colorCount, const RGBQUAD* colorTable,
                   BYTE* pixels, BOOL gray16, DWORD flags);
    // An 8-bit buffer with the 256-entry grey table.
    CDIBPtr GetGrayDIB(int width, int height, BYTE* pixels);
    CDIBPtr CreateViewDIB(int width, int height, int bitCount, int colorCount,
                          const RGBQUAD* colorTable, BOOL gray16, const CDIBPtr& parent,
                          std::size_t byteOffset);
    // Takes the header over; the pixels too unless they are registered already.
    CDIBPtr GetDIBOverMemory(std::unique_ptr<BYTE[]> header, BYTE* pixels);
    CDIBPtr GetDIBFromGlobal(HGLOBAL block, BOOL copy);
    CDIBPtr GetDIBFromBitmap(HBITMAP bitmap);
    // A deep copy with the source's processing flags.
    CDIBPtr Duplicate(const CDIBPtr& source);
    // The handle to use from now on for a new buffer: an alias already registered over the
    // same memory at the same shape wins, and the new buffer then gives up its memory.
    CDIBPtr Register(const CDIBPtr& handle);
    // Drops the registry's handle of the first buffer of that size under the address.
    void Unregister(const void* address, UINT size);
    // As Unregister, preferring the entry that holds the given buffer; called by CDIBPtr.
    void UnregisterBuffer(const void* address, UINT size, const void* buffer);
    // Writes the count and total size of the distinct registered memory to the debugger output.
    void Report();

    std::recursive_mutex& Lock() { return m_lock; }
    bool IsRegistered(const void* address);
    std::size_t GetRegistrySize();

private:
    void Enter(const CDIBPtr& handle);
    CDIBAliasList* Find(const void* address);

    std::recursive_mutex m_lock;
    std::map<const void*, std::unique_ptr<CDIBAliasList>> m_registry;
};

// Makes the factory when there is none; true in every case.
bool CreateDIBFactory();
// A counted reference to the factory; empty when there is none.
std::shared_ptr<CDIBFactory> GetDIBFactory();
// Drops the global reference; the factory goes when its last reference does. True.
bool DestroyDIBFactory();
