/*
 * Keeps the main frame's pane sizes during a run and moves them, with the frame's placement, to
 * and from the registry under the product key. LoadLayoutSizes fills the base sizes, which have to
 * be there before EditHeightFor or LibraryWidthFor can hand out a useful value. Those two give the
 * restored and the maximised window separate copies. Placement is handled apart from the sizes,
 * and a stored one that cannot be used ends in a maximised window.
 */
#include "controls/WndLayoutManager.h"

#include "controls/DpiScale.h"
#include "platform/mfc/WinUser.h"
#include "platform/mfc/Wnd.h"
#include "platform/win/Log.h"
#include "shell/FallbackRegKey.h"
#include "shell/ProductName.h"

#include <cstring>

std::unique_ptr<CWndLayoutManager>& CWndLayoutManager::Instance() {
    static std::unique_ptr<CWndLayoutManager> instance;
    return instance;
}

CWndLayoutManager* CWndLayoutManager::GetInstance() {
    std::unique_ptr<CWndLayoutManager>& instance = Instance();
    if (!instance)
        instance.reset(new CWndLayoutManager());
    return instance.get();
}

void CWndLayoutManager::DeleteInstance() {
    Instance().reset();
}

// Zero means not taken yet. Once a state has its own height, later changes of the base no longer
// reach it; while the base is 0, each call tries again.
int CWndLayoutManager::EditHeightFor(int maximized) {
    int& height = maximized ? m_maximizedEditHeight : m_restoredEditHeight;
    if (height == 0)
        height = m_editHeight;
    return height;
}

int CWndLayoutManager::LibraryWidthFor(int maximized) {
    int& width = maximized ? m_maximizedLibraryWidth : m_restoredLibraryWidth;
    if (width == 0)
        width = m_libraryWidth;
    return width;
}

int CWndLayoutManager::RestoreFramePlacement(CWnd* frame) {
    if (!frame || !frame->GetSafeHwnd())
        return 0;
    WINDOWPLACEMENT placement{};
    bool stored = false;
    {
        const CFallbackRegKey key(HKEY_CURRENT_USER, kProductRegistryKey);
        DWORD size = 0;
        const std::unique_ptr<BYTE[]> data = key.QueryValueAlloc(kFramePlacementValue, &size);
        // A value of any other length is not a placement: it is never read past its end.
        if (data && size == sizeof(WINDOWPLACEMENT)) {
            std::memcpy(&placement, data.get(), sizeof(WINDOWPLACEMENT));
            stored = true;
        } else if (data) {
            LogWarning("app", "the stored window placement has %u bytes, not %zu: ignored",
                       static_cast<unsigned>(size), sizeof(WINDOWPLACEMENT));
        }
    }
    if (stored && placement.showCmd != SW_SHOWMAXIMIZED) {
        // A frame closed while minimised or hidden would otherwise start out of sight.
        if (placement.showCmd == SW_HIDE || placement.showCmd == SW_SHOWMINIMIZED ||
            placement.showCmd == SW_MINIMIZE)
            placement.showCmd = SW_SHOWNORMAL;
        if (SetWindowPlacement(frame->GetSafeHwnd(), &placement))
            return static_cast<int>(placement.showCmd);
        // A placement the window refuses would leave the frame unseen.
        LogWarning("app", "the stored window placement was refused: the window opens maximised");
    }
    frame->ShowWindow(SW_SHOWMAXIMIZED);
    return SW_SHOWMAXIMIZED;
}

void CWndLayoutManager::SaveFramePlacement(CWnd* frame) {
    if (!frame || !frame->GetSafeHwnd())
        return;
    WINDOWPLACEMENT placement{};
    placement.length = sizeof(WINDOWPLACEMENT);
    if (!GetWindowPlacement(frame->GetSafeHwnd(), &placement)) {
        LogWarning("app", "the window placement cannot be read: not stored");
        return;
    }
    CRect window;
    frame->GetWindowRect(&window);
    MONITORINFO monitor{};
    monitor.cbSize = sizeof(MONITORINFO);
    // GetWindowRect gives screen coordinates, but rcNormalPosition counts from the work area. With
    // a taskbar 60 pixels wide at the left, the offset is 0 - 60, so a window at x 300 is stored
    // as 240.
    if (GetMonitorInfo(MonitorFromWindow(frame->GetSafeHwnd(), MONITOR_DEFAULTTONEAREST), &monitor))
        window.OffsetRect(monitor.rcMonitor.left - monitor.rcWork.left,
                          monitor.rcMonitor.top - monitor.rcWork.top);
    // The two can differ while the window counts as normal: a snapped window keeps its earlier
    // rectangle in rcNormalPosition. The visible one is stored.
    if (placement.showCmd == SW_SHOWNORMAL && window != CRect(placement.rcNormalPosition))
        placement.rcNormalPosition = window;
    CFallbackRegKey key(HKEY_CURRENT_USER, kProductRegistryKey);
    if (key.SetBinary(kFramePlacementValue, reinterpret_cast<const BYTE*>(&placement),
                      sizeof(WINDOWPLACEMENT)) != ERROR_SUCCESS)
        LogWarning("app", "the window placement cannot be stored");
}

void CWndLayoutManager::LoadLayoutSizes() {
    const CFallbackRegKey key(HKEY_CURRENT_USER, kProductRegistryKey);
    m_editHeight = CDpiScale::ScaleYByStep(
        static_cast<int>(key.GetDword(kEditHeightValue, kDefaultEditHeight)));
    m_tabTitleWidth = CDpiScale::ScaleXByStep(
        static_cast<int>(key.GetDword(kTabTitleWidthValue, kDefaultTabTitleWidth)));
    // Derived, not stored: at 96 DPI the defaults give 160 + 296 = 456. The tab width has to be
    // loaded first.
    m_libraryWidth = m_tabTitleWidth + CDpiScale::ScaleXByStep(kLibraryWidthBesideTabs);
}

void CWndLayoutManager::SaveLayoutSizes() {
    m_editHeight = CDpiScale::UnscaleYByStep(m_editHeight);
    m_tabTitleWidth = CDpiScale::UnscaleXByStep(m_tabTitleWidth);
    CFallbackRegKey key(HKEY_CURRENT_USER, kProductRegistryKey);
    // The two writes are independent; if one fails, it is logged and the other is still tried.
    if (key.SetDword(kEditHeightValue, static_cast<DWORD>(m_editHeight)) != ERROR_SUCCESS)
        LogWarning("app", "the edit pane's height cannot be stored");
    if (key.SetDword(kTabTitleWidthValue, static_cast<DWORD>(m_tabTitleWidth)) != ERROR_SUCCESS)
        LogWarning("app", "the library's tab strip width cannot be stored");
}
