// What the media bin list reaches outside the model: the windows it posts to and the cache that
// decodes thumbnails. The application installs the real ones; tests install recorders.
#pragma once

#include "platform/win/WinTypes.h"

#include <cstdint>
#include <memory>

constexpr UINT kMsgMediaItemsRemoved = 1234;
constexpr UINT kMsgMediaItemsAdded = 1236;
constexpr UINT kMsgMediaSortChanged = 1248;
constexpr UINT kMsgMediaImportStarting = 1268;
constexpr UINT kMsgFrameCached = 1269;

// Posting is queued and callable from any thread; a window that is gone takes nothing.
class IWindowPoster {
public:
    virtual ~IWindowPoster() = default;
    virtual BOOL Exists(HWND window) = 0;
    virtual BOOL Post(HWND window, UINT message, WPARAM wParam, LPARAM lParam) = 0;
};

// The thumbnail cache: decodes the frame of a key (media id and time) at a size (width in the
// low, height in the high 32 bits) and keeps it. Called from the frame-cache worker.
class CMediaFrameCacheManager {
public:
    virtual ~CMediaFrameCacheManager() = default;
    virtual bool DecodeAndCache(std::int64_t key, std::uint64_t size) = 0;
    virtual void SetFrameSize(int width, int height) = 0;
    virtual void SetCapacity(std::int64_t frames) = 0;
    virtual std::int64_t GetMemoryBudget() const = 0;
    virtual void RemoveAll() = 0;
};

// Everything a media bin list is made with. A null prober leaves items unprobed (state 0 after
// the file check), a null cache serves no thumbnails, a null poster posts nothing.
struct CMediaBinServices {
    std::shared_ptr<class IMediaProber> prober;
    std::shared_ptr<CMediaFrameCacheManager> thumbnailCache;
    std::shared_ptr<IWindowPoster> poster;
    HWND mainWindow = nullptr;
};

// The services new documents give their media bin list.
CMediaBinServices GetDefaultMediaBinServices();
void SetDefaultMediaBinServices(const CMediaBinServices& services);
