// The engine's numeric ids of codecs and containers.
#pragma once

namespace QorVE {

// Video codecs lie in 0x2000-0x20FF, audio codecs in 0x1000-0x10FF, containers in
// 0x3000-0x30FF, animated-image output in 0x4000-0x40FF.
enum QorVEFormatId : int {
    kFormatNone = 0,
    kCodecH265 = 0x200E,
    kCodecH264 = 0x2007,
    kCodecMpeg4 = 0x2004,
    kCodecVp8 = 0x200C,
    kCodecAac = 0x1009,
    kCodecAc3 = 0x1005,
    kCodecVorbis = 0x1008,
    kCodecMp3 = 0x1007,
    kContainerMp4 = 0x3002,
    kContainerWebm = 0x300A,
    kContainerMp3 = 0x1007, // the MP3 output shares the codec's id
    kOutputAnimatedGif = 0x4005,
};

// The pixel-format code that every play option and produce stream carries: 32-bit BGRA.
inline constexpr int kPixelFormatBgra32 = 21;

} // namespace QorVE
