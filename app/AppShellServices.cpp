#include "app/AppShellServices.h"

#include "app/AppServices.h"
#include "app/MediaImport.h"
#include "canvas/CanvasWnd.h"
#include "platform/mfc/FrameWnd.h"
#include "platform/mfc/Menu.h"
#include "platform/mfc/WinApp.h"
#include "platform/mfc/Wnd.h"

namespace {

constexpr UINT kFitMenuItem = 10007;
IAppShellServices* g_services = nullptr;

} // namespace

IAppShellServices* GetAppShellServices() {
    return g_services;
}

void SetAppShellServices(IAppShellServices* services) {
    g_services = services;
}

void CAppShellServices::ImportMediaFiles(const std::vector<CString>& paths, int itemFlag,
                                         int rememberFolder, int checkDrives) {
    ::ImportMediaFiles(paths, itemFlag, rememberFolder, checkDrives);
}

CString CAppShellServices::GetThemeSoundFolder() const {
    return ::GetThemeSoundFolder();
}

void CAppShellServices::RefreshCanvasDisplayArea() {
    if (CCanvasWnd* pane = GetCanvasPane()) {
        pane->OnDisplayAreaChanged();
        return;
    }
    if (CWnd* frame = AfxGetMainWnd())
        frame->Invalidate(FALSE);
}

void CAppShellServices::SetTitleBarZoomText(const CString& text) {
    m_zoomText = text;
    if (CWnd* frame = AfxGetMainWnd())
        frame->Invalidate(FALSE);
}

void CAppShellServices::CheckCanvasFitMenuItem(bool checked) {
    const auto* frame = dynamic_cast<CFrameWnd*>(AfxGetMainWnd());
    if (CMenu* menu = frame ? frame->GetMenu() : nullptr)
        menu->CheckMenuItem(kFitMenuItem, MF_BYCOMMAND | (checked ? MF_CHECKED : MF_UNCHECKED));
}
