/*
 * Fills the owner's device list through the DirectSound enumeration callback and searches it; a
 * rebuild invalidates the entry pointers handed out earlier.
 */
#include "library/CaptureDevices.h"

void CCaptureDeviceListOwner::RebuildCaptureDeviceList() {
    m_captureDevices.clear();
    // The result is not looked at: the list says what was found.
    DirectSoundCaptureEnumerateW(CaptureDeviceEnumCallback, this);
}

const CaptureDeviceEntry*
CCaptureDeviceListOwner::FindCaptureDeviceByDescription(const CString& description) const {
    for (const CaptureDeviceEntry& entry : m_captureDevices)
        if (entry.description == description)
            return &entry;
    return nullptr;
}

BOOL CALLBACK CaptureDeviceEnumCallback(LPGUID guid, LPCWSTR description, LPCWSTR, LPVOID context) {
    if (!guid)
        return TRUE;
    CaptureDeviceEntry entry;
    RPC_WSTR text = nullptr;
    // The status is not examined: the pointer alone decides.
    UuidToStringW(guid, &text);
    if (text) {
        entry.guidText = CString(text);
        // The string belongs to the RPC runtime and is freed once the entry holds its own copy.
        RpcStringFreeW(&text);
    }
    entry.description = CString(description);
    static_cast<CCaptureDeviceListOwner*>(context)->GetCaptureDevices().push_back(std::move(entry));
    return TRUE;
}

bool CaptureDeviceMatchesInterface(const CaptureDeviceEntry& entry, const CString& interfaceName) {
    // An empty text would be found at position 0 of a name, hence the first test.
    return !entry.guidText.IsEmpty() && interfaceName.Find(entry.guidText) >= 0;
}
