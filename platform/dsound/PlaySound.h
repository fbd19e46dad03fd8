// PlaySound of the multimedia API over SDL2 audio: a WAV file played once, asynchronously.
#pragma once

#include "platform/win/WinTypes.h"

inline constexpr DWORD SND_ASYNC = 0x0001;
inline constexpr DWORD SND_FILENAME = 0x00020000;

// Plays the WAV file named by sound (flags SND_FILENAME; with SND_ASYNC the call returns at
// once and the sound plays on a thread of its own). FALSE when the file cannot be read or no
// audio device opens; other flags are ignored. A null sound plays nothing and answers TRUE.
BOOL PlaySoundW(LPCWSTR sound, HMODULE module, DWORD flags);
