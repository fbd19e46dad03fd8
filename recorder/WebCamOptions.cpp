/*
 * Loads and saves the two webcam numbers through one shared table, so that both directions cover
 * the same registry values.
 */
#include "recorder/WebCamOptions.h"

namespace recorder {

CWebCamOptions::CWebCamOptions(const CString& registryKey) : COptionsTemplate(registryKey) {
    // A virtual call made in a constructor runs this class's own Load, even for a derived object.
    Load();
}

std::span<const IntValue<CWebCamOptions>> CWebCamOptions::Numbers() {
    // The last number in each row equals the member's initial value in the class; change the two
    // together.
    static constexpr IntValue<CWebCamOptions> kNumbers[] = {
        {L"ScreenCaptureWebCamPosition", &CWebCamOptions::m_position, 4},
        {L"ScreenCaptureWebCamSize", &CWebCamOptions::m_size, 10},
    };
    return kNumbers;
}

void CWebCamOptions::Load() {
    LoadInts(*this, OpenKey(), Numbers());
}

void CWebCamOptions::Save() {
    CFallbackRegKey key = OpenKey();
    SaveInts(*this, key, Numbers());
}

} // namespace recorder
