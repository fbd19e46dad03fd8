// waveIn over PulseAudio: device n is the n-th sound source that is not a monitor of an output
// (the order DirectSoundCaptureEnumerateW reports), WAVE_MAPPER the default source. Each open
// device is a record stream of its own, so several may record one source. Filled buffers come
// back as MM_WIM_DATA, posted to the callback window; what is recorded while no buffer is
// queued waits for the next one (up to a second, then the oldest is dropped); a close, or a source
// that went away, posts MM_WIM_CLOSE once. A message whose buffer was unprepared or whose device
// was closed in the meantime is not delivered. A device with a callback window is called from the
// main thread. A device with a callback function may be driven from any one thread of the
// caller's; the function is called on the recording's own thread (MM_WIM_DATA as buffers fill,
// MM_WIM_CLOSE when the source went away) or inside the call that causes the message
// (waveInOpen, waveInReset, waveInAddBuffer, waveInClose), and must not call waveIn itself.
#pragma once

#include "platform/mfc/WinUser.h"

struct HWAVEIN__ {
    int unused;
};
using HWAVEIN = HWAVEIN__*;
using LPHWAVEIN = HWAVEIN*;
using MMRESULT = UINT;

constexpr UINT WAVE_MAPPER = static_cast<UINT>(-1);

constexpr MMRESULT MMSYSERR_NOERROR = 0;
constexpr MMRESULT MMSYSERR_ERROR = 1;
constexpr MMRESULT MMSYSERR_BADDEVICEID = 2;
constexpr MMRESULT MMSYSERR_INVALHANDLE = 5;
constexpr MMRESULT MMSYSERR_NODRIVER = 6;
constexpr MMRESULT MMSYSERR_INVALFLAG = 10;
constexpr MMRESULT MMSYSERR_INVALPARAM = 11;
constexpr MMRESULT WAVERR_BADFORMAT = 32;
constexpr MMRESULT WAVERR_STILLPLAYING = 33;
constexpr MMRESULT WAVERR_UNPREPARED = 34;

constexpr DWORD CALLBACK_TYPEMASK = 0x00070000;
constexpr DWORD CALLBACK_NULL = 0x00000000;
constexpr DWORD CALLBACK_WINDOW = 0x00010000;
constexpr DWORD CALLBACK_FUNCTION = 0x00030000;

constexpr UINT MM_WIM_OPEN = 0x3BE;
constexpr UINT MM_WIM_CLOSE = 0x3BF;
constexpr UINT MM_WIM_DATA = 0x3C0;

constexpr WORD WAVE_FORMAT_PCM = 1;

constexpr DWORD WHDR_DONE = 0x00000001;
constexpr DWORD WHDR_PREPARED = 0x00000002;
constexpr DWORD WHDR_INQUEUE = 0x00000010;

#pragma pack(push, 1)
struct WAVEFORMATEX {
    WORD wFormatTag;
    WORD nChannels;
    DWORD nSamplesPerSec;
    DWORD nAvgBytesPerSec;
    WORD nBlockAlign;
    WORD wBitsPerSample;
    WORD cbSize;
};
#pragma pack(pop)
static_assert(sizeof(WAVEFORMATEX) == 18);
using LPCWAVEFORMATEX = const WAVEFORMATEX*;

struct WAVEHDR {
    LPSTR lpData;
    DWORD dwBufferLength;
    DWORD dwBytesRecorded;
    DWORD_PTR dwUser;
    DWORD dwFlags;
    DWORD dwLoops;
    WAVEHDR* lpNext;
    DWORD_PTR reserved;
};
static_assert(sizeof(WAVEHDR) == 48);
using LPWAVEHDR = WAVEHDR*;

// The callback of CALLBACK_FUNCTION: the message, the instance data given to waveInOpen, and for
// MM_WIM_DATA the header as param1.
using LPWAVEINPROC = void (*)(HWAVEIN handle, UINT message, DWORD_PTR instance, DWORD_PTR param1,
                              DWORD_PTR param2);

// PCM only, 8 or 16 bits, one or two channels, with consistent block and byte rates. The
// device starts stopped; MM_WIM_OPEN is posted.
MMRESULT waveInOpen(LPHWAVEIN handle, UINT deviceId, LPCWAVEFORMATEX format, DWORD_PTR callback,
                    DWORD_PTR instance, DWORD flags);
MMRESULT waveInPrepareHeader(HWAVEIN handle, LPWAVEHDR header, UINT headerSize);
MMRESULT waveInUnprepareHeader(HWAVEIN handle, LPWAVEHDR header, UINT headerSize);
MMRESULT waveInAddBuffer(HWAVEIN handle, LPWAVEHDR header, UINT headerSize);
MMRESULT waveInStart(HWAVEIN handle);
// Stops recording; a partly filled buffer is handed back, marked done; empty ones stay queued.
MMRESULT waveInStop(HWAVEIN handle);
// Stops and hands back every queued buffer, marked done.
MMRESULT waveInReset(HWAVEIN handle);
// WAVERR_STILLPLAYING while buffers are queued.
MMRESULT waveInClose(HWAVEIN handle);
