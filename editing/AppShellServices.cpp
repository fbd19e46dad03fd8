/*
 * Keeps the installed services in one file-local pointer; setting another deletes nothing.
 */
#include "editing/AppShellServices.h"

namespace {

IAppShellServices* g_services = nullptr;

} // namespace

IAppShellServices* GetAppShellServices() {
    return g_services;
}

void SetAppShellServices(IAppShellServices* services) {
    g_services = services;
}
