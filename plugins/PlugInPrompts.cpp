/*
 * Runs a callable on the thread that made a popup window of zero size, by sending that window a
 * private message with the callable's address in lParam. The functions share the window pointer
 * and thread id under one mutex, which is let go before a message is sent or the window destroyed,
 * so a call that takes long does not block the others.
 */
#include "plugins/PlugInPrompts.h"

#include "platform/mfc/Wnd.h"
#include "platform/win/Log.h"
#include "platform/win/Thread.h"

#include <memory>
#include <mutex>

namespace {

constexpr UINT kRunPrompt = WM_APP + 0x3F1;

class CPromptWindow : public CWnd {
public:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        if (message == kRunPrompt) {
            (*reinterpret_cast<const std::function<void()>*>(lParam))();
            return 0;
        }
        return CWnd::WindowProc(message, wParam, lParam);
    }
};

std::mutex g_mutex;
std::unique_ptr<CPromptWindow> g_window;
DWORD g_mainThread = 0;

} // namespace

void InstallPlugInPromptWindow() {
    std::lock_guard lock(g_mutex);
    if (g_window)
        return;
    auto window = std::make_unique<CPromptWindow>();
    if (!window->CreateEx(0, nullptr, L"", WS_POPUP, 0, 0, 0, 0, nullptr, 0)) {
        LogError("plugins", "prompt window: not created; questions stay on the calling thread");
        return;
    }
    g_window = std::move(window);
    g_mainThread = GetCurrentThreadId();
}

void RemovePlugInPromptWindow() {
    std::unique_ptr<CPromptWindow> window;
    {
        std::lock_guard lock(g_mutex);
        window = std::move(g_window);
    }
    if (window)
        window->DestroyWindow();
}

void RunPlugInPrompt(const std::function<void()>& call) {
    HWND window = nullptr;
    {
        std::lock_guard lock(g_mutex);
        if (g_window && GetCurrentThreadId() != g_mainThread)
            window = g_window->GetSafeHwnd();
    }
    if (window == nullptr) {
        call();
        return;
    }
    // SendMessage returns after WindowProc has handled the message, so the caller's function
    // object outlives its use on the other thread, although its address alone is passed.
    SendMessage(window, kRunPrompt, 0, reinterpret_cast<LPARAM>(&call));
}

bool HasPlugInPromptWindow() {
    std::lock_guard lock(g_mutex);
    return g_window != nullptr;
}
