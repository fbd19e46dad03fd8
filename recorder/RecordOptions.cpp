/*
 * Ties each recording setting's registry name to its member in one table, which both Load and Save
 * walk, so the two cannot disagree on names.
 */
#include "recorder/RecordOptions.h"

namespace recorder {

CRecordOptions::CRecordOptions(const CString& registryKey) : COptionsTemplate(registryKey) {
    // During construction this virtual call reaches this class's own Load, even for a derived
    // object.
    Load();
}

std::span<const IntValue<CRecordOptions>> CRecordOptions::Numbers() {
    // The last column repeats the member initialisers in the class, so change both together. The
    // array is static because the returned span only points at it.
    static constexpr IntValue<CRecordOptions> kNumbers[] = {
        {L"ScreenCaptureDimensionSel", &CRecordOptions::m_dimensionSel, 0},
        {L"ScreenCaptureLastSrcX", &CRecordOptions::m_lastSrcX, 0},
        {L"ScreenCaptureLastSrcY", &CRecordOptions::m_lastSrcY, 0},
        {L"ScreenCaptureLastRecordWidth", &CRecordOptions::m_lastRecordWidth, 0},
        {L"ScreenCaptureLastRecordHeight", &CRecordOptions::m_lastRecordHeight, 0},
        {L"ScreenCaptureIsFullScreen", &CRecordOptions::m_isFullScreen, 1},
        {L"ScreenCaptureIsSystemAudio", &CRecordOptions::m_isSystemAudio, 1},
        {L"ScreenCaptureIsMicrophone", &CRecordOptions::m_isMicrophone, 1},
        {L"ScreenCaptureWndLinkedRegionWnd", &CRecordOptions::m_wndLinkedRegionWnd, 0},
    };
    return kNumbers;
}

void CRecordOptions::Load() {
    LoadInts(*this, OpenKey(), Numbers());
}

void CRecordOptions::Save() {
    CFallbackRegKey key = OpenKey();
    SaveInts(*this, key, Numbers());
}

} // namespace recorder
