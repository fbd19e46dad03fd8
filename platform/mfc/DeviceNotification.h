// Device notifications: a window hears of devices coming and going as WM_DEVICECHANGE. Here a
// device is a mounted file system: the process's mount table is watched, and each change posts
// DBT_DEVICEARRIVAL when mounts appeared and DBT_DEVICEREMOVECOMPLETE when mounts went (both,
// in that order, when the table changed either way). lParam is 0: posted messages carry no
// broadcast header. Main thread only.
#pragma once

#include "platform/mfc/WinUser.h"

#include <string>

constexpr UINT WM_DEVICECHANGE = 0x0219;
constexpr WPARAM DBT_DEVICEARRIVAL = 0x8000;
constexpr WPARAM DBT_DEVICEREMOVECOMPLETE = 0x8004;
constexpr DWORD DBT_DEVTYP_DEVICEINTERFACE = 5;
constexpr DWORD DEVICE_NOTIFY_WINDOW_HANDLE = 0;
constexpr DWORD DEVICE_NOTIFY_ALL_INTERFACE_CLASSES = 4;

struct DEV_BROADCAST_DEVICEINTERFACE {
    DWORD dbcc_size;
    DWORD dbcc_devicetype;
    DWORD dbcc_reserved;
    unsigned char dbcc_classguid[16];
    wchar_t dbcc_name[1];
};

struct HDEVNOTIFY__ {
    int unused;
};
using HDEVNOTIFY = HDEVNOTIFY__*;

// The filter must be a device-interface filter; with DEVICE_NOTIFY_ALL_INTERFACE_CLASSES its
// class is not read. Null when the mount table cannot be watched.
HDEVNOTIFY RegisterDeviceNotification(HANDLE recipient, const void* filter, DWORD flags);
BOOL UnregisterDeviceNotification(HDEVNOTIFY handle);

namespace rf::mfc::test {
// Registrations made from now on watch this file (in the /proc/self/mounts format) instead of
// the process's mount table; empty goes back to it.
void WatchMountTableFile(const std::string& path);
// Reads the watched tables again as if the system had reported a change.
void ReportMountTableChanged();
} // namespace rf::mfc::test
