// The sound library as the recorder meets it: loaded from the program folder, driven through
// its entry points with a record of the test's own; and the wave files it leaves.
#pragma once

#include "capture/CaptureRecord.h"

#include <atomic>
#include <cstdint>
#include <cstring>
#include <dlfcn.h>
#include <fstream>
#include <string>
#include <vector>

class SoundLibrary {
public:
    SoundLibrary() : m_handle(dlopen(RF_PROGRAM_DIR "/" RF_SOUND_CAPTURE_LIBRARY, RTLD_NOW)) {
        if (!m_handle)
            return;
        Init = reinterpret_cast<RecorderInitProc>(dlsym(m_handle, RF_EXPORT_INIT_AUDIO_RECORDER));
        Start = Step(RF_EXPORT_START_AUDIO_RECORDER);
        Pause = Step(RF_EXPORT_PAUSE_AUDIO_RECORDER);
        Stop = Step(RF_EXPORT_STOP_AUDIO_RECORDER);
        Wait = Step(RF_EXPORT_WAIT_AUDIO_STOP_EVENT_END);
    }
    // As the host does: no free call, the unload ends the library's use.
    ~SoundLibrary() {
        if (m_handle)
            dlclose(m_handle);
    }
    SoundLibrary(const SoundLibrary&) = delete;
    SoundLibrary& operator=(const SoundLibrary&) = delete;

    bool Loaded() const { return m_handle && Init && Start && Pause && Stop && Wait; }

    RecorderInitProc Init = nullptr;
    RecorderStepProc Start = nullptr;
    RecorderStepProc Pause = nullptr;
    RecorderStepProc Stop = nullptr;
    RecorderStepProc Wait = nullptr;

private:
    RecorderStepProc Step(const char* name) {
        return reinterpret_cast<RecorderStepProc>(dlsym(m_handle, name));
    }
    void* m_handle;
};

// A record as the session fills it for sound, with the microphone-lost flag behind its callback.
struct SoundTestRecord {
    SoundTestRecord(const std::string& folder, int microphone, bool recordMicrophone,
                    bool recordSystemSound)
        : folderText(folder.begin(), folder.end()) {
        std::memset(&record, 0, sizeof record);
        std::memset(&sound, 0, sizeof sound);
        record.tempFolder = Units(folderText);
        record.targetPath = Units(empty);
        record.thirdString = Units(empty);
        record.audio = recordMicrophone || recordSystemSound;
        record.sound = &sound;
        record.microphoneLostCallback = &Lost;
        record.microphoneLostContext = &lost;
        sound.microphoneDevice = microphone;
        sound.channels = 2;
        sound.bitsPerSample = 16;
        sound.samplesPerSecond = 48000;
        sound.recordMicrophone = recordMicrophone;
        sound.recordSystemSound = recordSystemSound;
        sound.microphoneFile = Units(empty);
        sound.systemSoundFile = Units(empty);
    }

    static std::string Text(const std::uint16_t* units) {
        std::string text;
        for (; *units; ++units)
            text.push_back(static_cast<char>(*units)); // the tests' paths are ASCII
        return text;
    }

    std::u16string folderText;
    std::u16string empty;
    std::atomic<std::int32_t> lost{0};
    RecorderAudioBlock sound;
    RecorderSettingsRecord record;

private:
    static const std::uint16_t* Units(const std::u16string& s) {
        return reinterpret_cast<const std::uint16_t*>(s.c_str());
    }
    static std::int32_t Lost(std::int32_t* lost, void* context) {
        *lost = static_cast<std::atomic<std::int32_t>*>(context)->load();
        return *lost;
    }
};

// A wave file as it lies on disk: its header's sizes and its frames.
struct WaveFile {
    explicit WaveFile(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        if (bytes.size() < 44)
            return;
        riffSize = Read32(4);
        dataSize = Read32(40);
        channels = bytes[22] | bytes[23] << 8;
        rate = static_cast<int>(Read32(24));
        bits = bytes[34] | bytes[35] << 8;
        const std::size_t end = std::min<std::size_t>(bytes.size(), 44 + dataSize);
        frames.resize((end - 44) / 2);
        std::memcpy(frames.data(), bytes.data() + 44, frames.size() * 2);
    }
    std::uint32_t Read32(std::size_t at) const {
        return static_cast<std::uint32_t>(static_cast<std::uint8_t>(bytes[at]) |
                                          static_cast<std::uint8_t>(bytes[at + 1]) << 8 |
                                          static_cast<std::uint8_t>(bytes[at + 2]) << 16 |
                                          static_cast<std::uint8_t>(bytes[at + 3]) << 24);
    }
    std::size_t FrameCount() const { return frames.size() / 2; }
    // Whole: the header's sizes say what the file holds.
    bool Whole() const {
        return bytes.size() >= 44 && dataSize == bytes.size() - 44 && riffSize == dataSize + 36;
    }

    std::vector<char> bytes;
    std::uint32_t riffSize = 0;
    std::uint32_t dataSize = 0;
    int channels = 0;
    int rate = 0;
    int bits = 0;
    std::vector<std::int16_t> frames;
};
