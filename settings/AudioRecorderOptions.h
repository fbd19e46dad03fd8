// CAudioRecorderOptions: the sound format of the audio recorder pane's recordings.
#pragma once

#include "settings/OptionsTemplate.h"

// Used only under its holder's lock. Nothing changes the values, and "Reset to Default" leaves
// them.
class CAudioRecorderOptions : public COptionsTemplate {
public:
    // Not loaded here: the settings object loads it right after construction.
    explicit CAudioRecorderOptions(const CString& registryKey) : COptionsTemplate(registryKey) {}

    void Load() override;
    void Save() override;
    void ResetToDefaults() override {}

    int audioRecorderChannel = 2;          // "AudioRecorderChannel"
    int audioRecorderBitsPerSam = 16;      // "AudioRecorderBitsPerSam"
    int audioRecorderSamplePerSec = 44100; // "AudioRecorderSamplePerSec"
};

// The program's group, copied under its lock (the defaults when the settings are not loaded).
struct AudioRecorderFormat {
    int channels = 2;
    int bitsPerSample = 16;
    int samplesPerSecond = 44100;
};
AudioRecorderFormat ReadAudioRecorderFormat();
