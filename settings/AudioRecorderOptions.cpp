#include "settings/AudioRecorderOptions.h"

void CAudioRecorderOptions::Load() {
    const CFallbackRegKey key = OpenKey();
    audioRecorderChannel = options::ReadInt(key, L"AudioRecorderChannel", 2);
    audioRecorderBitsPerSam = options::ReadInt(key, L"AudioRecorderBitsPerSam", 16);
    audioRecorderSamplePerSec = options::ReadInt(key, L"AudioRecorderSamplePerSec", 44100);
}

void CAudioRecorderOptions::Save() {
    CFallbackRegKey key = OpenKey();
    options::WriteInt(key, L"AudioRecorderChannel", audioRecorderChannel);
    options::WriteInt(key, L"AudioRecorderBitsPerSam", audioRecorderBitsPerSam);
    options::WriteInt(key, L"AudioRecorderSamplePerSec", audioRecorderSamplePerSec);
}
