// Device notifications: a window hears of devices coming and going as WM_DEVICECHANGE. Two kinds
// of device are watched. Mounted file systems: each change of the process's mount table posts
// DBT_DEVICEARRIVAL when mounts appeared and DBT_DEVICEREMOVECOMPLETE when mounts went (both,
// in that order, when the table changed either way), with lParam 0. Sound sources of the
// PulseAudio server: each one loaded or unloaded is sent as DBT_DEVICEARRIVAL or
// DBT_DEVICEREMOVECOMPLETE with a DEV_BROADCAST_DEVICEINTERFACE, valid during the call, whose
// name holds the source's GUID text (the one DirectSoundCaptureEnumerateW reports) in braces.
// Main thread only.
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
