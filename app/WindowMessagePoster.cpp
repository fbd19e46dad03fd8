#include "app/WindowMessagePoster.h"

#include "platform/mfc/WinUser.h"

#include <memory>

BOOL CWindowMessagePoster::Exists(HWND window) {
    return window && ::IsWindow(window);
}

BOOL CWindowMessagePoster::Post(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // A null window would make a thread message of the caller's; workers have no queue.
    if (!Exists(window))
        return FALSE;
    return ::PostMessage(window, message, wParam, lParam);
}

void InstallMediaBinPoster(HWND mainWindow) {
    CMediaBinServices services = GetDefaultMediaBinServices();
    services.poster = std::make_shared<CWindowMessagePoster>();
    services.mainWindow = mainWindow;
    SetDefaultMediaBinServices(services);
}
