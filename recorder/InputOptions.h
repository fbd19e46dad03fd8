// recorder::CInputOptions: frame rate and audio format choices of the input page. Values are kept
// as stored, without range checks. Used only under its holder's lock.
#pragma once

#include "recorder/OptionsTemplate.h"

namespace recorder {

class CInputOptions : public COptionsTemplate {
public:
    explicit CInputOptions(const CString& registryKey);

    void Load() override;
    void Save() override;

    int GetVideoFrameRateSel() const { return m_videoFrameRateSel; }
    void SetVideoFrameRateSel(int value) { m_videoFrameRateSel = value; }
    int GetAudioFormatSel() const { return m_audioFormatSel; }
    void SetAudioFormatSel(int value) { m_audioFormatSel = value; }
    int GetAudioPropertySel() const { return m_audioPropertySel; }
    void SetAudioPropertySel(int value) { m_audioPropertySel = value; }
    int GetAudioChannel() const { return m_audioChannel; }
    void SetAudioChannel(int value) { m_audioChannel = value; }
    int GetAudioBitPerSample() const { return m_audioBitPerSample; }
    void SetAudioBitPerSample(int value) { m_audioBitPerSample = value; }
    int GetAudioSamplePerSecond() const { return m_audioSamplePerSecond; }
    void SetAudioSamplePerSecond(int value) { m_audioSamplePerSecond = value; }

private:
    static std::span<const IntValue<CInputOptions>> Numbers();

    int m_videoFrameRateSel = 2;
    int m_audioFormatSel = 0;
    int m_audioPropertySel = 35;
    int m_audioChannel = 1;
    int m_audioBitPerSample = 16;
    int m_audioSamplePerSecond = 44100;
};

} // namespace recorder
