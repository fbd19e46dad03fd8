// Writes small media files for tests and benchmarks: pictures that carry their frame number as
// a pattern of blocks (or, for benchmarks, pictures with detail that moves), and a steady tone.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace rf::testmedia {

// The muxer follows the path's extension (an Mkv file may be .mkv, an Ogg Vorbis one .ogg or .oga).
enum class Container { Mp4H264Aac, WebmVp8Vorbis, Mp3, Wav, MkvH264Aac, Flac, OggOpus, OggVorbis };

// FrameNumber: the blocks ReadFrameNumber reads. Detail: DetailPicture's frames, costing a
// decoder, a compositor and an encoder what filmed pictures cost, where blocks cost next to
// nothing.
enum class Picture { FrameNumber, Detail };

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
    Picture picture = Picture::FrameNumber;
    unsigned detailSeed = 1; // which texture and which way it moves (Picture::Detail)
    int videoBitRate = 400000;
    // Sound that begins this long after the picture, and a stretch of no sound packets at all
    // (gapSeconds long from gapAtSeconds of the sound's own time).
    double soundStartSeconds = 0;
    double soundGapAtSeconds = 0;
    double soundGapSeconds = 0;
    // The pixel aspect written into the stream (and the container where it has one).
    int sampleAspectNum = 1;
    int sampleAspectDen = 1;
    // Pictures at uneven times in a 1/90000 time base, averaging framesPerSecond.
    bool variableRate = false;
    // Colour tags (AVColorSpace, AVColorRange, AVColorPrimaries, AVColorTransferCharacteristic
    // values; 2 and 0 leave them unspecified) and a picture of colour bars instead of blocks.
    int colorSpace = 2;
    int colorRange = 0;
    int colorPrimaries = 2;
    int colorTransfer = 2;
    bool colourBars = false;
};

// The bars of a colour-bar picture, left to right, as 8-bit RGB.
constexpr int kColourBarCount = 6;
extern const std::uint8_t kColourBars[kColourBarCount][3];

// Frames with detail at every scale, of our own making: a texture of several octaves of value
// noise panning across the picture (a moving camera), a gradient drifting through it, coloured
// texture in the chroma planes and fresh grain on every frame. The same seed gives the same
// frames.
class DetailPicture {
public:
    explicit DetailPicture(unsigned seed);

    // Frame `number` as 8-bit 4:2:0 planes of the given size.
    void Draw(int number, int width, int height, std::uint8_t* y, int yPitch, std::uint8_t* u,
              std::uint8_t* v, int chromaPitch) const;

private:
    static constexpr int kTileBits = 11; // a 2048-pixel square, wider than a 1080p frame
    static constexpr int kTileMask = (1 << kTileBits) - 1;
    static constexpr int kGrainMask = (1 << 16) - 1;

    std::uint8_t Texture(int x, int y) const {
        return m_texture[(std::size_t(y & kTileMask) << kTileBits) | std::size_t(x & kTileMask)];
    }

    std::vector<std::uint8_t> m_texture;
    std::vector<std::int8_t> m_grain;
    int m_panX, m_panY;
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
