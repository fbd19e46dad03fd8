#include "app/AppShellServices.h"

#include "app/AppServices.h"
#include "app/MediaImport.h"

namespace {

IAppShellServices* g_services = nullptr;

} // namespace

IAppShellServices* GetAppShellServices() {
    return g_services;
}

void SetAppShellServices(IAppShellServices* services) {
    g_services = services;
}

void CAppShellServices::ImportMediaFiles(const std::vector<CString>& paths) {
    ::ImportMediaFiles(paths, 0, 0, 0);
}

CString CAppShellServices::GetThemeSoundFolder() const {
    return ::GetThemeSoundFolder();
}
