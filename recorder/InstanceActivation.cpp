#include "recorder/InstanceActivation.h"

#include "platform/mfc/MessageMap.h"
#include "platform/mfc/WinApp.h"
#include "platform/mfc/WindowClass.h"
#include "platform/win/Clock.h"
#include "platform/win/InstanceChannel.h"
#include "platform/win/Log.h"

namespace recorder {

namespace {

constexpr int kAnswerTimeoutMs = 5000;

LPCWSTR RegisteredClass() {
    WNDCLASS existing{};
    if (!GetClassInfo(AfxGetInstanceHandle(), kRecorderWindowClassName, &existing)) {
        WNDCLASS wc{};
        wc.hInstance = AfxGetInstanceHandle();
        wc.lpszClassName = kRecorderWindowClassName;
        RegisterClass(&wc);
    }
    return kRecorderWindowClassName;
}

} // namespace

BEGIN_MESSAGE_MAP(CRecorderInstanceReceiver, CWnd)
ON_MESSAGE(WM_RC_ACTIVATE_INSTANCE, OnActivateInstance)
END_MESSAGE_MAP()

CRecorderInstanceReceiver::CRecorderInstanceReceiver() = default;

CRecorderInstanceReceiver::~CRecorderInstanceReceiver() {
    m_listener.Stop();
    if (GetSafeHwnd())
        DestroyWindow();
}

bool CRecorderInstanceReceiver::Start() {
    if (!GetSafeHwnd() &&
        !CreateEx(0, RegisteredClass(), L"", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, nullptr))
        return false;
    return m_listener.Start(GetSafeHwnd());
}

LRESULT CRecorderInstanceReceiver::OnActivateInstance(WPARAM, LPARAM) {
    CWnd* main = AfxGetMainWnd();
    if (!main || !main->GetSafeHwnd())
        return 0;
    RestoreAndRaise(main->GetSafeHwnd());
    return 1;
}

void RestoreAndRaise(HWND window) {
    ShowWindow(window, SW_RESTORE);
    SetForegroundWindow(window);
    if (const HWND popup = GetLastActivePopup(window); popup && popup != window)
        SetForegroundWindow(popup);
}

bool ActivateRunningRecorder(int attempts, DWORD pauseMs) {
    ChannelMessage request;
    request.message = WM_RC_ACTIVATE_INSTANCE;
    for (int attempt = 1; attempt <= attempts; ++attempt) {
        LRESULT raised = 0;
        if (SendToInstanceChannel(kRecorderWindowClassName, request, &raised, kAnswerTimeoutMs) &&
            raised == 1)
            return true;
        if (attempt < attempts)
            Sleep(pauseMs);
    }
    LogInfo("recorder", "no running recorder raised its panel after %d tries", attempts);
    return false;
}

} // namespace recorder
