// The start of a presentation clock that follows the sound. It holds until the device mixes its
// first buffer: run time counted before that would be taken back by the buffer, and the picture
// would wait as long as the device took to start. A device that has not started within the wait
// lets the clock run on from there, the sound start moved by as much when it does start.
#pragma once

inline constexpr double kSoundStartWaitMs = 2000.0;

// Seconds the clock has run by itself while waiting for the first buffer: 0 within the wait.
inline double SecondsPastSoundStartWait(double waitedMs) {
    return waitedMs > kSoundStartWaitMs ? (waitedMs - kSoundStartWaitMs) / 1000.0 : 0.0;
}
