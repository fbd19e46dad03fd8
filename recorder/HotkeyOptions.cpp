/*
 * Keeps the two hotkeys in the registry: the six modifier flags go through one table, the two key
 * texts are read and written by name.
 */
#include "recorder/HotkeyOptions.h"

namespace recorder {

CHotkeyOptions::CHotkeyOptions(const CString& registryKey) : COptionsTemplate(registryKey) {
    // Filled at construction, so the getters have stored values or defaults from the start.
    Load();
}

// Load and Save share this table, so a flag added here is both read and written.
std::span<const IntValue<CHotkeyOptions>> CHotkeyOptions::Numbers() {
    static constexpr IntValue<CHotkeyOptions> kNumbers[] = {
        {L"ScreenCaptureHotkeyStartCtrl", &CHotkeyOptions::m_startCtrl, 0},
        {L"ScreenCaptureHotkeyStartShift", &CHotkeyOptions::m_startShift, 0},
        {L"ScreenCaptureHotkeyStartAlt", &CHotkeyOptions::m_startAlt, 0},
        {L"ScreenCaptureHotkeySaveCtrl", &CHotkeyOptions::m_saveCtrl, 0},
        {L"ScreenCaptureHotkeySaveShift", &CHotkeyOptions::m_saveShift, 0},
        {L"ScreenCaptureHotkeySaveAlt", &CHotkeyOptions::m_saveAlt, 0},
    };
    return kNumbers;
}

void CHotkeyOptions::Load() {
    const CFallbackRegKey key = OpenKey();
    LoadInts(*this, key, Numbers());
    // The defaults F9 and F10 differ, so the hotkeys do not clash without stored values.
    m_startKey = ReadText(key, L"ScreenCaptureHotkeyStartKey", L"F9");
    m_saveKey = ReadText(key, L"ScreenCaptureHotkeySaveKey", L"F10");
}

void CHotkeyOptions::Save() {
    CFallbackRegKey key = OpenKey();
    SaveInts(*this, key, Numbers());
    rf::options::WriteString(key, L"ScreenCaptureHotkeyStartKey", m_startKey);
    rf::options::WriteString(key, L"ScreenCaptureHotkeySaveKey", m_saveKey);
}

} // namespace recorder
