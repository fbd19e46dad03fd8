#include "recorder/InputOptions.h"

namespace recorder {

CInputOptions::CInputOptions(const CString& registryKey) : COptionsTemplate(registryKey) {
    Load();
}

std::span<const IntValue<CInputOptions>> CInputOptions::Numbers() {
    static constexpr IntValue<CInputOptions> kNumbers[] = {
        {L"ScreenCaptureVideoFrameRateSel", &CInputOptions::m_videoFrameRateSel, 2},
        {L"ScreenCaptureAudioFormatSel", &CInputOptions::m_audioFormatSel, 0},
        {L"ScreenCaptureAudioPropertySel", &CInputOptions::m_audioPropertySel, 35},
        {L"ScreenCaptureAudioChannel", &CInputOptions::m_audioChannel, 1},
        {L"ScreenCaptureAudioBitPerSample", &CInputOptions::m_audioBitPerSample, 16},
        {L"ScreenCaptureAudioSamplePerSecond", &CInputOptions::m_audioSamplePerSecond, 44100},
    };
    return kNumbers;
}

void CInputOptions::Load() {
    LoadInts(*this, OpenKey(), Numbers());
}

void CInputOptions::Save() {
    CFallbackRegKey key = OpenKey();
    SaveInts(*this, key, Numbers());
}

} // namespace recorder
