/*
 * Hosts the recorder pane as a child window below the page header and passes layout, repaint,
 * device changes and closing on to it. Each of these checks the pane's window first, since a
 * failed creation is only logged and the page opens anyway.
 */
#include "library/AudioRecorderWnd.h"

#include "platform/mfc/DeviceNotification.h"
#include "platform/win/Log.h"

#include <algorithm>

CAudioRecorderWnd::CAudioRecorderWnd() = default;

CAudioRecorderWnd::~CAudioRecorderWnd() = default;

int CAudioRecorderWnd::OnCreate(LPCREATESTRUCT cs) {
    if (!m_pane) {
        m_pane = std::make_unique<CAudioRecorderLibrarySubWnd>();
        if (!m_pane->Create(nullptr, L"", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, CRect(), this,
                            kAudioRecorderPaneId))
            LogError("library", "audio recorder: the pane could not be made");
    }
    return CTabPageItemBaseWnd::OnCreate(cs);
}

void CAudioRecorderWnd::Refresh() {
    if (!m_pane || !m_pane->GetSafeHwnd())
        return;
    m_pane->Invalidate();
    m_pane->UpdateWindow();
}

void CAudioRecorderWnd::OnAppClosing() {
    if (m_pane && m_pane->GetSafeHwnd())
        m_pane->Shutdown();
}

void CAudioRecorderWnd::LayoutChildren(const RECT& client) {
    // With a header of 30 and a client bottom of 20 the height would be -10; the max makes it 0.
    if (m_pane && m_pane->GetSafeHwnd())
        m_pane->MoveWindow(client.left, GetHeaderHeight(), client.right - client.left,
                           std::max(0, static_cast<int>(client.bottom) - GetHeaderHeight()), TRUE);
}

LRESULT CAudioRecorderWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_DEVICECHANGE) {
        if (m_pane && m_pane->GetSafeHwnd())
            m_pane->OnDeviceChange(wParam, lParam);
        // Answered here even without a pane, so the base class never sees device changes.
        return TRUE;
    }
    return CTabPageItemBaseWnd::WindowProc(message, wParam, lParam);
}
