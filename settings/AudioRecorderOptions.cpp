/*
 * Loads and saves three integers that describe a recording format, and gives callers a plain copy
 * of them so that they need not hold the options lock.
 */
#include "settings/AudioRecorderOptions.h"

#include "settings/Options.h"

void CAudioRecorderOptions::Load() {
    const CFallbackRegKey key = OpenKey();
    audioRecorderChannel = rf::options::ReadInt(key, L"AudioRecorderChannel", 2);
    audioRecorderBitsPerSam = rf::options::ReadInt(key, L"AudioRecorderBitsPerSam", 16);
    audioRecorderSamplePerSec = rf::options::ReadInt(key, L"AudioRecorderSamplePerSec", 44100);
}

void CAudioRecorderOptions::Save() {
    CFallbackRegKey key = OpenKey();
    rf::options::WriteInt(key, L"AudioRecorderChannel", audioRecorderChannel);
    rf::options::WriteInt(key, L"AudioRecorderBitsPerSam", audioRecorderBitsPerSam);
    rf::options::WriteInt(key, L"AudioRecorderSamplePerSec", audioRecorderSamplePerSec);
}

AudioRecorderFormat ReadAudioRecorderFormat() {
    AudioRecorderFormat format;
    // The callback copies into a local, so nothing refers to the options object once the call
    // returns; if it is not run, the struct's own defaults are the answer.
    WithOptionsGroup<CAudioRecorderOptions>(
        &COptions::GetAudioRecorderOptions, [&](const CAudioRecorderOptions& options) {
            format.channels = options.audioRecorderChannel;
            format.bitsPerSample = options.audioRecorderBitsPerSam;
            format.samplesPerSecond = options.audioRecorderSamplePerSec;
        });
    return format;
}
