#include "app/AppShellServices.h"

#include "app/AppServices.h"
#include "app/MediaImport.h"
#include "platform/mfc/WinApp.h"
#include "platform/mfc/Wnd.h"

namespace {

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
    if (CWnd* frame = AfxGetMainWnd())
        frame->Invalidate(FALSE);
}
