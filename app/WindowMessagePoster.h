// The window layer's message queue as the model's workers reach it.
#pragma once

#include "document/MediaBinLinks.h"

// Posts through PostMessage, which any thread may call; a window that is gone (or never was)
// takes nothing and the post answers FALSE. Messages that name an object carry its id.
class CWindowMessagePoster : public IWindowPoster {
public:
    BOOL Exists(HWND window) override;
    BOOL Post(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;
};

// Gives the media bin lists of documents made from now on the window poster and the main window
// that their thumbnail worker tells (kMsgFrameCached). Main thread only.
void InstallMediaBinPoster(HWND mainWindow);
