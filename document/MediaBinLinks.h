// What the media bin list reaches outside the model: the windows it posts to and the engine its
// thumbnail cache decodes video with. The application installs the real ones; tests install
// recorders.
#pragma once

#include "platform/win/WinTypes.h"

#include <cstdint>
#include <memory>

namespace QorVE {
class IQorVideoEngine;
}

constexpr UINT kMsgMediaItemProbed = 1233;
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

// Everything a media bin list is made with. A null prober leaves items unprobed (state 0 after
// the file check), a null engine decodes no video thumbnails (stills still decode), a null
// poster posts nothing.
struct CMediaBinServices {
    std::shared_ptr<class IMediaProber> prober;
    // The instance whose player service decodes the thumbnail cache's video frames (not owned).
    QorVE::IQorVideoEngine* decodeEngine = nullptr;
    std::shared_ptr<IWindowPoster> poster;
    HWND mainWindow = nullptr;
};

// The services new documents give their media bin list.
CMediaBinServices GetDefaultMediaBinServices();
void SetDefaultMediaBinServices(const CMediaBinServices& services);
