// The sound rates the engine falls back on when an option or stream asks for none.
#pragma once

namespace QorVE {

// Playback, rendering and decoding: 16-bit stereo at this rate.
inline constexpr int kDefaultSampleRate = 44100;
// A sound mix (the recorder's mixed sound track) whose stream names no rate.
inline constexpr int kMixDefaultSampleRate = 48000;

} // namespace QorVE
