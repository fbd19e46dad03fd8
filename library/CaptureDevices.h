// The sound capture device list of the audio recorder pane and the recorder's main window.
#pragma once

#include "platform/dsound/DirectSoundCapture.h"
#include "platform/win/String.h"

#include <vector>

// One sound capture device: its GUID as UuidToStringW writes it (36 characters; empty when the
// conversion gave no string) and its description, copied unchanged.
struct CaptureDeviceEntry {
    CString guidText;
    CString description;
};

// What owns a capture device list: entries in the order the devices were reported, never
// sorted or freed of duplicates. Read and written on the owner's thread only.
class CCaptureDeviceListOwner {
public:
    virtual ~CCaptureDeviceListOwner() = default;

    std::vector<CaptureDeviceEntry>& GetCaptureDevices() { return m_captureDevices; }
    const std::vector<CaptureDeviceEntry>& GetCaptureDevices() const { return m_captureDevices; }

    // Empties the list, then enumerates the devices into it with this owner as the context.
    void RebuildCaptureDeviceList();

    // The first entry whose description equals the text; null when none does.
    const CaptureDeviceEntry* FindCaptureDeviceByDescription(const CString& description) const;

private:
    std::vector<CaptureDeviceEntry> m_captureDevices;
};

// The DirectSound enumeration callback: appends the device to the list of the owner that
// `context` points to (a CCaptureDeviceListOwner) and answers TRUE. The primary driver (null
// guid) is skipped; the module is ignored.
BOOL CALLBACK CaptureDeviceEnumCallback(LPGUID guid, LPCWSTR description, LPCWSTR module,
                                        LPVOID context);

// Whether a device-interface name (of a removal notice) concerns the entry: it contains the
// entry's GUID text, case-sensitively. An entry without GUID text never matches.
bool CaptureDeviceMatchesInterface(const CaptureDeviceEntry& entry, const CString& interfaceName);
