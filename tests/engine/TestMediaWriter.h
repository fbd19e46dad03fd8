// Writes small media files for tests and benchmarks: pictures that carry their frame number as
// a pattern of blocks, and a steady tone.
#pragma once

#include <cstdint>
#include <string>

namespace rf::testmedia {

enum class Container { Mp4H264Aac, WebmVp8Vorbis, Mp3, Wav };

struct MediaSpec {
    Container container = Container::Mp4H264Aac;
    int width = 160;
    int height = 120;
    int framesPerSecond = 30;
    int frameCount = 60; // pictures; for sound-only files the length is frameCount / fps
    int keyFrameInterval = 12;
    bool withVideo = true;
    bool withSound = true;
    int sampleRate = 48000;
    double toneHz = 440.0;
    int rotation = 0; // clockwise degrees recorded for display (MP4 only)
};

// The encoders a container needs ("libx264" ...); the first missing one is named in reason.
bool EncodersAvailable(const MediaSpec& spec, std::string* reason);

// Writes the file; false with a reason when an encoder is missing or writing failed.
bool WriteMedia(const std::string& path, const MediaSpec& spec, std::string* reason);

// The frame number is 16 bits drawn as a 4 x 4 grid of blocks over the whole picture, bit 0
// at the top left, row by row; a white block is a 1. ReadFrameNumber decodes it from a 32-bit
// BGRA picture with bottom-up rows, or -1 when the blocks are not clearly black or white.
int ReadFrameNumber(const std::uint8_t* bgraBottomUp, int width, int height, int pitch);

} // namespace rf::testmedia
