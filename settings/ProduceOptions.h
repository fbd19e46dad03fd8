// CProduceOptions: the last production's choices of output type, format, codecs, sizes and
// rates, so that the next production starts with them.
#pragma once

#include "settings/OptionsTemplate.h"

// Used only under its holder's lock. The numeric choices are texts exactly as the output
// profiles list them. "Reset to Default" leaves every value as it is.
class CProduceOptions : public COptionsTemplate {
public:
    // Empty texts and zero integers, then Load.
    explicit CProduceOptions(const CString& registryKey);

    void Load() override;
    void Save() override;
    void ResetToDefaults() override {}

    int outputType = 0;            // "OutputType", index among the profile categories
    int outputLoopCount = 0;       // "OutputLoopCount", of an animated GIF
    CString outputFormat;          // "OutputFormat", the format's display text
    CString outputVideoCodec;      // "OutputVideoCodec"
    CString outputVideoFrameSize;  // "OutputVideoFrameSize", "<width>x<height>"
    CString outputVideoBitrate;    // "OutputVideoBitrate", kbit/s
    CString outputVideoFrameRate;  // "OutputVideoFrameRate"
    CString outputAudioCodec;      // "OutputAudioCodec"
    CString outputAudioSampleRate; // "OutputAudioSampleRate", Hz
    CString outputAudioChannel;    // "OutputAusioChannel" (so spelled); "5.1" is six channels
    CString outputAudioBitrate;    // "OutputAudioBitrate", kbit/s
};
